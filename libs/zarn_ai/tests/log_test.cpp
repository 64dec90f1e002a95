#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_ai/log.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/testing/log_capture.hpp"

namespace {

using zarn_sim::fixed::Fx;

// Counts how often it is formatted.
struct Counted {
  int* formatted;
};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<int> {
  auto format(const Counted& counted, fmt::format_context& context) const {
    return fmt::formatter<int>::format(++*counted.formatted, context);
  }
};

namespace {

TEST(LogTest, DecisionLinesHaveTheirHeadAndAreFormattedOnlyWhenShown) {
  zarn_base::testing::LogCapture capture;
  int formatted = 0;
  zarn_base::log::logger("zarn_ai::economy")->set_level(spdlog::level::info);
  zarn_ai::log::decision("zarn_ai::economy", 3, 1, "builds {} at ({}, {})", Counted{&formatted},
                         zarn_ai::log::whole(Fx::from_real(-0.5)), zarn_ai::log::whole(Fx::from_real(99.9)));
  EXPECT_EQ(formatted, 0);
  zarn_base::log::logger("zarn_ai::economy")->set_level(spdlog::level::debug);
  zarn_ai::log::decision("zarn_ai::economy", 3, 1, "builds {} at ({}, {})", Counted{&formatted},
                         zarn_ai::log::whole(Fx::from_real(-0.5)), zarn_ai::log::whole(Fx::from_real(99.9)));
  zarn_base::log::logger("zarn_ai::navy")->set_level(spdlog::level::debug);
  zarn_ai::log::player_line("zarn_ai::navy", 2, "plans a yard");
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(capture.texts("zarn_ai::economy", spdlog::level::debug),
            std::vector<std::string>{"3 min: P1 builds 1 at (-1, 99)"});
  EXPECT_EQ(capture.texts("zarn_ai::navy", spdlog::level::debug), std::vector<std::string>{"P2 plans a yard"});
}

}  // namespace
