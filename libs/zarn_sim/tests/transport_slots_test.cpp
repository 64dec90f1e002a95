#include "zarn_sim/transport_slots.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim::transport {
namespace {

constexpr std::int64_t kOne = 65536;

// A model of root pieces lying along x at the given whole-unit positions.
defs::ModelDef model_along_x(const std::vector<std::pair<std::string, std::int64_t>>& pieces) {
  defs::ModelDef model;
  for (const auto& [name, x] : pieces) model.pieces.push_back({.name = name, .offset = {x * kOne, 0, 0}});
  return model;
}

zarn_data::unit::UnitDef lifter(std::vector<zarn_data::transport::TransportSlotDef> slots) {
  zarn_data::unit::UnitDef def;
  def.unit_name = "LIFTER";
  def.transport_slots = std::move(slots);
  return def;
}

TEST(TransportSlotsTest, LargerSlotsConflictWithTheSmallSlotsTheyCover) {
  // Two small slots either side of a large one, and a medium slot far off.
  const auto def = lifter({{"left", 1}, {"MIDDLE", 3}, {"right", 1}, {"far", 2}});
  const auto model = model_along_x({{"Left", -10}, {"middle", 0}, {"right", 10}, {"far", 100}});
  const auto slots = compile_slots(def, model, defs::move_kind::kAircraft);
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(slots[1].piece, 1u);
  EXPECT_EQ(slots[1].size, 3);
  EXPECT_EQ(slots[3].position.x, fixed::Fx::from_int(100));
  // Each small slot conflicts with the nearest slot of each larger size (the middle one and, for
  // size 2, the far one); the far slot conflicts with the middle one; same sizes never conflict.
  EXPECT_EQ(slots[0].conflicts, (std::vector<std::uint8_t>{1, 3}));
  EXPECT_EQ(slots[1].conflicts, (std::vector<std::uint8_t>{0, 2, 3}));
  EXPECT_EQ(slots[2].conflicts, (std::vector<std::uint8_t>{1, 3}));
  EXPECT_EQ(slots[3].conflicts, (std::vector<std::uint8_t>{0, 1, 2}));

  struct Case {
    std::vector<std::uint8_t> occupied;
    std::uint32_t size;
    std::optional<std::uint8_t> slot;
  };
  const std::vector<Case> cases = {
      {{}, 1, 0},          {{}, 2, 3},       {{}, 3, 1},           {{}, 4, std::nullopt},
      {{0}, 1, 2},         {{0}, 3, std::nullopt}, {{1}, 1, std::nullopt}, {{0, 2}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slot_for(slots, c.occupied, c.size), c.slot) << "size " << c.size << " with " << c.occupied.size();
  }
}

TEST(TransportSlotsTest, BestFitAndTies) {
  const auto def = lifter({{"a", 3}, {"b", 2}, {"c", 2}});
  // Children offsets add up: "c" sits 5 + 5 units from the root.
  defs::ModelDef model = model_along_x({{"a", 0}, {"b", 50}, {"c", 5}});
  model.pieces[2].parent = 0;
  const auto slots = compile_slots(def, model, defs::move_kind::kAircraft);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[2].position.x, fixed::Fx::from_int(5));
  EXPECT_EQ(slot_for(slots, {}, 2), std::optional<std::uint8_t>(1));
  EXPECT_EQ(slots[1].conflicts, std::vector<std::uint8_t>{0});
  EXPECT_EQ(slots[2].conflicts, std::vector<std::uint8_t>{0});
  EXPECT_EQ(slots[0].conflicts, (std::vector<std::uint8_t>{1, 2}));
}

TEST(TransportSlotsTest, MissingPiecesAndGroundTransports) {
  zarn_base::testing::LogCapture log;
  const auto def = lifter({{"gone", 1}, {"b", 2}});
  const auto model = model_along_x({{"b", 0}});
  const auto slots = compile_slots(def, model, defs::move_kind::kAircraft);
  ASSERT_EQ(slots.size(), 1u);  // renumbered: "b" is slot 0
  EXPECT_EQ(slots[0].size, 2);
  EXPECT_EQ(log.texts("zarn_sim::sim::transport", spdlog::level::warn),
            std::vector<std::string>{"LIFTER: its transport slot names piece gone, which its model has not; left out"});
  EXPECT_TRUE(compile_slots(def, model, defs::move_kind::kGround).empty());
  EXPECT_TRUE(compile_slots(lifter({}), model, defs::move_kind::kAircraft).empty());
  EXPECT_EQ(slot_for({}, {}, 1), std::nullopt);
}

}  // namespace
}  // namespace zarn_sim::sim::transport
