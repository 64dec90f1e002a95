#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_ai/economy.hpp"
#include "zarn_ai/testing/choosers.hpp"
#include "zarn_ai/testing/kit.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/testing/log_capture.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

using zarn_ai::Rect;
using zarn_ai::SkirmishAi;
using zarn_ai::Task;
using zarn_ai::testing::add_unit;
using zarn_ai::testing::at;
using zarn_sim::fixed::Fx;
using zarn_sim::sim::Command;
namespace economy = zarn_ai::economy;
namespace kind = zarn_ai::testing::kind;

// The kit's types, with an advanced factory (6 x 6) that the builder can build and whose
// builder is of tier 2.
constexpr std::uint64_t kAdvancedPlant = 10;
const zarn_sim::testing::UnitData& tech_types() {
  static const auto data = [] {
    auto d = zarn_ai::testing::ai_unit_data();
    d.unit("unitname=advbuilder; builder=1; workertime=200; canmove=1; maxvelocity=1; maxdamage=400; footprintx=2; "
           "footprintz=2; category=LEVEL2; buildcostmetal=300; buildcostenergy=3000;",
           {"mex", "solar"});
    d.unit("unitname=advplant; builder=1; workertime=200; maxdamage=4000; footprintx=6; footprintz=6; "
           "buildcostmetal=1500; buildcostenergy=5000;",
           {"advbuilder"});
    d.unit("unitname=builder; builder=1; workertime=100; canmove=1; maxvelocity=1; maxdamage=300; footprintx=2; "
           "footprintz=2; buildcostmetal=120; buildcostenergy=1200;",
           {"plant", "mex", "solar", "tower", "advplant"});
    return d;
  }();
  return data;
}

struct Base : zarn_ai::testing::HomeBattle {
  Base() : HomeBattle(tech_types(), 260, 200) {}
};

TEST(ConstructionTest, ExitLanesOfFactories) {
  // Heading 0 faces +z: the lane runs 48 to 198 ahead, widened 64 in x and 32 at both ends in z.
  EXPECT_EQ(economy::exit_lane(Fx::from_int(1000), Fx::from_int(1000), 0, 6, 6), (Rect{936, 1016, 1064, 1230}));
  EXPECT_EQ(economy::exit_lane(Fx::from_int(1000), Fx::from_int(1000), 16384, 6, 6), (Rect{984, 968, 1262, 1032}));
  // Every own factory, finished or not, in the census order.
  Base b;
  auto& second = add_unit(b.sim, kind::kPlant, 0, 300, 500);
  second.build_progress = Fx::from_real(0.25);
  add_unit(b.sim, kind::kPlant, 0, 100, 400);
  economy::keep_clear(b.ai, b.sim, b.ai.survey(b.sim));
  EXPECT_EQ(b.ai.keep_clear, (std::vector<Rect>{{252, 508, 348, 706}, {52, 408, 148, 606}}));
}

TEST(ConstructionTest, TechSiteOnItsPeriodUntilAnAdvancedFactoryStands) {
  Base b;
  add_unit(b.sim, kind::kPlant, 0, 100, 400);
  b.sim.frame = 315;
  auto survey = b.ai.survey(b.sim);
  ASSERT_FALSE(survey.factory_types.empty());
  economy::reserve_tech_site(b.ai, b.sim, survey);
  EXPECT_FALSE(b.ai.tech_site);
  b.sim.frame = 600;
  survey = b.ai.survey(b.sim);
  economy::reserve_tech_site(b.ai, b.sim, survey);
  ASSERT_TRUE(b.ai.tech_site);
  EXPECT_EQ(b.ai.tech_site->type, kAdvancedPlant);
  // Its footprint with a margin of 48 and its lane toward +z are kept clear.
  b.ai.keep_clear.clear();
  economy::keep_tech_site_clear(b.ai, b.sim);
  const std::int64_t x = b.ai.tech_site->site.x.floor();
  const std::int64_t z = b.ai.tech_site->site.z.floor();
  ASSERT_EQ(b.ai.keep_clear.size(), 2u);
  EXPECT_EQ(b.ai.keep_clear[0], (Rect{x - 96, z - 96, x + 96, z + 96}));
  EXPECT_EQ(b.ai.keep_clear[1], economy::exit_lane(b.ai.tech_site->site.x, b.ai.tech_site->site.z, 0, 6, 6));
  survey.has_advanced_factory = true;
  economy::reserve_tech_site(b.ai, b.sim, survey);
  EXPECT_FALSE(b.ai.tech_site);
}

TEST(ConstructionTest, ThePassLogsEachAnswerAndSkipsUnitsOrderedThisTurn) {
  zarn_base::testing::LogCapture capture;
  zarn_base::log::logger("zarn_ai::economy")->set_level(spdlog::level::debug);
  Base b;
  b.sim.frame = 1800 * 2 + 30;
  const auto survey = b.ai.survey(b.sim);
  std::vector<Command> commands;
  // With no metal on the map and no vent, the Commander's opening comes to a power plant on the
  // nearest free site; the builder puts up the first factory, one that makes extractor builders.
  economy::construct(b.ai, b.sim, survey, commands);
  EXPECT_EQ(commands.size(), 2u);
  EXPECT_EQ(capture.texts("zarn_ai::economy", spdlog::level::debug),
            (std::vector<std::string>{"2 min 3630: P0 COMM at (200, 200) -> build SOLAR at (80, 80)",
                                      "2 min 3630: P0 BUILDER at (260, 200) -> build PLANT at (128, 400)"}));
  EXPECT_EQ(b.ai.build_orders.size(), 2u);
  // A builder ordered earlier in the turn is not asked; a Build answer is handed out and logged.
  capture.clear();
  zarn_ai::testing::RecordingChoosers record;
  record.answers["extractor"] = Task{Task::Build{kind::kExtractor, at(300, 320)}};
  commands = {Command{Command::Order{0, {b.builder}, zarn_sim::unit::Order::Stop{}, false}}};
  economy::construct(b.ai, b.sim, survey, commands, record.table());
  EXPECT_EQ(capture.texts("zarn_ai::economy", spdlog::level::debug),
            (std::vector<std::string>{"2 min 3630: P0 COMM at (200, 200) -> build MEX at (300, 320)"}));
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(b.ai.build_orders.size(), 3u);
  zarn_base::log::logger("zarn_ai::economy")->set_level(spdlog::level::info);
}

}  // namespace
