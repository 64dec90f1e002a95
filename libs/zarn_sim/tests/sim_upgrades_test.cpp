#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::EnhancementFit;
using zarn_sim::unit::SelfWork;
using Kind = EnhancementFit::Kind;

TEST(EnhancementFitTest, FirstMatchingRuleDecides) {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=com; [Enhancements]{"
            "[a]{name=Armour; slot=Body;}"
            "[b]{name=Plating; slot=body; prerequisite=armour;}"
            "[c]{name=Eye; slot=Head;}}");
  zarn_sim::sim::Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(8, 8), 1);

  struct Case {
    std::string name;
    std::vector<std::uint16_t> installed;
    std::optional<SelfWork> self_work;
    Fx progress;
    bool dead;
    std::uint16_t asked;
    EnhancementFit expected;
  };
  const Fx whole = Fx::from_int(1);
  const std::vector<Case> cases{
      {"an index past the list", {}, std::nullopt, whole, false, 3, {Kind::Unavailable, 0}},
      {"an unfinished unit", {}, std::nullopt, Fx::from_real(0.5), false, 0, {Kind::Unavailable, 0}},
      {"a dying unit", {}, std::nullopt, whole, true, 0, {Kind::Unavailable, 0}},
      {"installed already", {0}, std::nullopt, whole, false, 0, {Kind::Installed, 0}},
      {"being installed", {}, SelfWork{std::uint16_t{2}}, whole, false, 2, {Kind::Installing, 0}},
      {"an upgrade is not that enhancement", {}, SelfWork{std::uint64_t{2}}, whole, false, 2, {Kind::Fits, 0}},
      {"its prerequisite missing", {}, std::nullopt, whole, false, 1, {Kind::NeedsFirst, 0}},
      {"a free slot", {2}, std::nullopt, whole, false, 0, {Kind::Fits, 0}},
      {"the slot taken", {0}, std::nullopt, whole, false, 1, {Kind::Replaces, 0}},
      {"nothing installed", {}, std::nullopt, whole, false, 2, {Kind::Fits, 0}},
  };
  for (const Case& c : cases) {
    auto& com = zarn_sim::testing::place_unit(sim, 0, 0, FxVec3{Fx::from_int(32), Fx(), Fx::from_int(32)});
    com.enhancements = c.installed;
    com.self_work = c.self_work;
    com.build_progress = c.progress;
    com.dead = c.dead;
    EXPECT_EQ(sim.enhancement_fit({com.slot, com.generation}, c.asked), c.expected) << c.name;
  }
  EXPECT_EQ(sim.enhancement_fit({60, 1}, 0), (EnhancementFit{Kind::Unavailable, 0})) << "a missing unit";
}

}  // namespace
