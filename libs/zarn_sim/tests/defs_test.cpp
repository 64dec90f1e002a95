#include "zarn_sim/defs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "zarn_formats/tdf.hpp"
#include "zarn_formats/testing/model3do_writer.hpp"

namespace zarn_sim::defs {
namespace {

using zarn_data::unit::UnitDef;
using zarn_data::weapon::WeaponDef;
constexpr std::int64_t kOne = 65536;

UnitDef unit(std::string name, std::string category) {
  UnitDef def;
  def.unit_name = std::move(name);
  def.category = std::move(category);
  return def;
}

TEST(CategoriesTest, NumbersTokensInOrderOfFirstAppearance) {
  const std::vector<UnitDef> units = {unit("A", "RED TANK"), unit("B", "blue tank"), unit("C", "RED  KBOT\tVTOL")};
  const CategoryNumbers numbers = category_numbers(units);
  const CategoryNumbers want = {{"RED", 0}, {"TANK", 1}, {"BLUE", 2}, {"KBOT", 3}, {"VTOL", 4}};
  EXPECT_EQ(numbers, want);
  TokenSet expected;
  expected.insert(1);
  expected.insert(4);
  EXPECT_EQ(token_set(numbers, "tank vtol"), expected);
  EXPECT_EQ(token_set(numbers, "vtol tank TANK"), expected);
  for (const char* text : {"", " \t ", "SHIP BOAT"}) {
    EXPECT_TRUE(token_set(numbers, text).empty()) << text;
  }
  EXPECT_TRUE(token_set(CategoryNumbers{}, "RED").empty());
  EXPECT_TRUE(token_set(numbers, "tank").intersects(token_set(numbers, "vtol tank")));
  EXPECT_FALSE(token_set(numbers, "tank").intersects(token_set(numbers, "vtol red")));
}

TEST(CategoriesTest, UnicodeWhiteSpaceSeparatesAndOnlyAsciiIsFolded) {
  // A no-break space, an ideographic space and a next-line character separate words; é is not
  // folded, so é and É are different tokens.
  const std::vector<UnitDef> units = {unit("A", "ONE\u00A0TWO\u3000THREE\u0085caf\u00e9 CAF\u00c9")};
  const CategoryNumbers numbers = category_numbers(units);
  const CategoryNumbers want = {{"ONE", 0}, {"TWO", 1}, {"THREE", 2}, {"CAF\u00e9", 3}, {"CAF\u00c9", 4}};
  EXPECT_EQ(numbers, want);
  EXPECT_EQ(split_tokens("\xff\xfe a"), (std::vector<std::string_view>{"\xff\xfe", "a"}));
}

TEST(CategoriesTest, TokensBeyondTheSetCapacityAreIgnored) {
  std::string words;
  for (int i = 0; i < 301; ++i) words += "W" + std::to_string(i) + " ";
  const CategoryNumbers numbers = category_numbers(std::vector<UnitDef>{unit("A", words)});
  ASSERT_EQ(numbers.size(), 301u);
  EXPECT_TRUE(token_set(numbers, "W300").empty());
  EXPECT_TRUE(token_set(numbers, "W256").empty());
  EXPECT_TRUE(token_set(numbers, "W255").contains(255));
}

TEST(CategoriesTest, TargetTags) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{{"CorAh", "  VTOL ", "NOTAIR"},
                                         {"armah", "vtol", "NOTAIR"},
                                         {"CORAH", "VTOL NOTSUB", "VTOL NOTSUB"},
                                         {"ARMAHX", "VTOL", "VTOL"},
                                         {"ARMFLAK", " VTOL ", " VTOL "}}) {
    EXPECT_EQ(target_tags(c.name, c.text), c.want) << c.name << " / " << c.text;
  }
}

zarn_formats::model3do::Model3do parse_model(const std::vector<zarn_formats::testing::PieceFixture>& roots) {
  auto model = zarn_formats::model3do::Model3do::parse(zarn_formats::testing::write_3do(roots));
  EXPECT_TRUE(model.has_value());
  return *model;
}

TEST(ModelDefTest, PiecesHeightAndRadius) {
  const auto one = parse_model({{.name = "base", .offset = {0, 0, 10 * kOne}, .vertices = {{kOne, 2 * kOne, 0}}}});
  const ModelDef def = ModelDef::from_3do(one);
  ASSERT_EQ(def.pieces.size(), 1u);
  EXPECT_EQ(def.pieces[0].name, "base");
  EXPECT_FALSE(def.pieces[0].parent.has_value());
  EXPECT_EQ(def.pieces[0].offset, (std::array<std::int64_t, 3>{0, 0, -655360}));
  EXPECT_EQ(def.pieces[0].top, 131072);
  EXPECT_EQ(def.height.raw(), 131072);
  EXPECT_EQ(def.radius.raw(), static_cast<std::int64_t>(fixed::isqrt(65536ull * 65536 + 655360ull * 655360)));

  const auto below = parse_model({{.name = "base", .vertices = {{0, -kOne, 0}, {kOne, -5, 0}}}});
  EXPECT_EQ(ModelDef::from_3do(below).height.raw(), 0);
  EXPECT_EQ(ModelDef::from_3do(below).pieces[0].top, 0);

  const auto chain = parse_model(
      {{.name = "base", .offset = {4 * kOne, 0, 0}, .children = {{.name = "arm", .offset = {3 * kOne, 0, 0}, .vertices = {{0, 0, 0}}}}}});
  const ModelDef chained = ModelDef::from_3do(chain);
  ASSERT_EQ(chained.pieces.size(), 2u);
  EXPECT_EQ(chained.pieces[1].parent, std::optional<std::uint64_t>(0));
  EXPECT_EQ(chained.radius.raw(), 7 * kOne);
  EXPECT_EQ(ModelDef::from_3do(parse_model({{.name = "empty"}})).radius.raw(), 0);
}

TEST(YardTest, Blocking) {
  struct Case {
    const char* text;
    bool open;
    std::vector<std::uint8_t> want;
  };
  for (const Case& c : std::vector<Case>{{"yyyy", false, {0, 0, 0, 0}},
                                         {"yyyy", true, {0, 0, 0, 0}},
                                         {"c c i y", false, {1, 1, 0, 0}},
                                         {"c c i y", true, {0, 0, 1, 0}},
                                         {"C\tC\nI Y", true, {0, 0, 1, 0}},
                                         {"", false, {1, 1, 1, 1}},
                                         {"yy", false, {0, 0, 1, 1}},
                                         {"yoyyyyyy", false, {0, 1, 0, 0}},
                                         {"y\u00e9yy", false, {0, 1, 0, 0}}}) {
    EXPECT_EQ(yard_blocking(c.text, 2, 2, c.open), c.want) << c.text << " open " << c.open;
  }
}

TEST(ShieldTest, CompiledValues) {
  EXPECT_FALSE(Shield::of(std::nullopt).has_value());
  EXPECT_FALSE(Shield::of(zarn_data::shield::ShieldDef{.health = 0, .radius = 100}).has_value());
  const auto plain = Shield::of(zarn_data::shield::ShieldDef{
      .health = 3000, .regen = 30, .regen_delay = 2, .recharge_time = 0, .radius = 0});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->health.raw(), 3000 * kOne);
  EXPECT_EQ(plain->regen_per_tick.raw(), kOne);
  EXPECT_EQ(plain->regen_delay_ticks, 60u);
  EXPECT_EQ(plain->recharge_ticks, 1u);
  EXPECT_EQ(plain->radius.raw(), 0);
  EXPECT_EQ(plain->height.raw(), 0);
  const auto huge = Shield::of(zarn_data::shield::ShieldDef{.health = 1e300, .regen_delay = 1e9, .energy_use = 60});
  EXPECT_EQ(huge->health.raw(), static_cast<std::int64_t>(1e12) * kOne);
  EXPECT_EQ(huge->regen_delay_ticks, 86400u * 30);
  EXPECT_EQ(huge->recharge_ticks, 300u);
  EXPECT_EQ(huge->energy_per_tick.raw(), 2 * kOne);

  struct Case {
    double radius;
    double height;
    std::int64_t want;
  };
  for (const Case& c : std::vector<Case>{{100, 0, 100 * kOne}, {100, 30, 30 * kOne}, {100, 0.5, kOne}, {0.00001, 0, kOne}}) {
    const auto shield = Shield::of(zarn_data::shield::ShieldDef{.health = 1, .radius = c.radius, .height = c.height});
    EXPECT_EQ(shield->height.raw(), c.want) << c.radius << " / " << c.height;
  }
}

TEST(ToggleTest, OverridesOnlyItsSlots) {
  WeaponSlots slots{1, 2, 3, std::nullopt, 5, 6, 7, 8};
  Toggle toggle;
  toggle.weapons[1] = WeaponSlot{};
  toggle.weapons[3] = WeaponSlot{40};
  toggle.apply(slots);
  EXPECT_EQ(slots, (WeaponSlots{1, std::nullopt, 3, 40, 5, 6, 7, 8}));
}

WeaponDef weapon(std::string name, const std::function<void(WeaponDef&)>& set = {}) {
  WeaponDef def;
  def.name = std::move(name);
  if (set) set(def);
  return def;
}

const WeaponType& compile_single(const WeaponDef& def, WeaponTypes& holder) {
  holder = WeaponTypes::compile(std::vector<WeaponDef>{def}, std::vector<UnitDef>{});
  return holder.types.at(0);
}

TEST(WeaponTypesTest, SpeedsLifetimesAndTicks) {
  struct Case {
    const char* name;
    std::function<void(WeaponDef&)> set;
    std::function<std::int64_t(const WeaponType&)> get;
    std::int64_t want;
  };
  const auto speed = [](const WeaponType& t) { return t.speed.raw(); };
  const auto lifetime = [](const WeaponType& t) { return std::int64_t{t.lifetime_ticks}; };
  const std::vector<Case> cases = {
      {"no velocity: half a unit a tick", {}, speed, kOne / 2},
      {"range 0 lives 10 ticks", {}, lifetime, 10},
      {"range 10000 lives the cap", [](WeaponDef& d) { d.range = 10000; }, lifetime, 18000},
      {"velocity 300", [](WeaponDef& d) { d.weapon_velocity = 300; }, speed, 655360},
      {"velocity 300 range 400", [](WeaponDef& d) { d.weapon_velocity = 300, d.range = 400; }, lifetime, 74},
      {"flighttime 2", [](WeaponDef& d) { d.flight_time = 2, d.range = 9000; }, lifetime, 60},
      {"flighttime 0.1", [](WeaponDef& d) { d.flight_time = 0.1; }, lifetime, 5},
      {"weapontimer 3", [](WeaponDef& d) { d.weapon_timer = 3, d.range = 10000; }, lifetime, 90},
      {"torpedo keeps the longer lifetime",
       [](WeaponDef& d) { d.weapon_timer = 3, d.range = 10000, d.water_weapon = true; }, lifetime, 18000},
      {"torpedo with a short range", [](WeaponDef& d) { d.weapon_timer = 3, d.water_weapon = true; }, lifetime, 90},
      {"vlaunch weapontimer 0.2", [](WeaponDef& d) { d.vlaunch = true, d.weapon_timer = 0.2; },
       [](const WeaponType& t) { return std::int64_t{t.launch_ticks}; }, 12},
      {"vlaunch ignores weapontimer for the lifetime", [](WeaponDef& d) { d.vlaunch = true, d.weapon_timer = 3; }, lifetime, 10},
      {"no vlaunch: no launch", [](WeaponDef& d) { d.weapon_timer = 3; },
       [](const WeaponType& t) { return std::int64_t{t.launch_ticks}; }, 0},
      {"reloadtime 0.01", [](WeaponDef& d) { d.reload_time = 0.01; }, [](const WeaponType& t) { return std::int64_t{t.reload_ticks}; }, 1},
      {"reloadtime missing", {}, [](const WeaponType& t) { return std::int64_t{t.reload_ticks}; }, 30},
      {"burstrate 0.05", [](WeaponDef& d) { d.burst_rate = 0.05; }, [](const WeaponType& t) { return std::int64_t{t.burst_ticks}; }, 2},
      {"burstrate missing", {}, [](const WeaponType& t) { return std::int64_t{t.burst_ticks}; }, 3},
      {"burst 0 becomes 1", [](WeaponDef& d) { d.burst = 0; }, [](const WeaponType& t) { return std::int64_t{t.burst}; }, 1},
      {"areaofeffect 2", [](WeaponDef& d) { d.area_of_effect = 2; }, [](const WeaponType& t) { return t.blast_radius.raw(); }, 4 * kOne},
      {"areaofeffect missing", {}, [](const WeaponType& t) { return t.blast_radius.raw(); }, 4 * kOne},
      {"areaofeffect 48", [](WeaponDef& d) { d.area_of_effect = 48; }, [](const WeaponType& t) { return t.blast_radius.raw(); }, 24 * kOne},
      {"edge 1.5", [](WeaponDef& d) { d.edge_effectiveness = 1.5; }, [](const WeaponType& t) { return t.edge_effect.raw(); }, 64881},
      {"edge -1", [](WeaponDef& d) { d.edge_effectiveness = -1; }, [](const WeaponType& t) { return t.edge_effect.raw(); }, 0},
      {"turnrate -45", [](WeaponDef& d) { d.turn_rate = -45; }, [](const WeaponType& t) { return std::int64_t{t.turn_per_tick}; }, -1},
      {"turnrate 20000", [](WeaponDef& d) { d.turn_rate = 20000; }, [](const WeaponType& t) { return std::int64_t{t.turn_per_tick}; }, 666},
      {"spread never negative", [](WeaponDef& d) { d.accuracy = 100, d.spray_angle = -300; },
       [](const WeaponType& t) { return std::int64_t{t.spread}; }, 0},
      {"spread sums", [](WeaponDef& d) { d.accuracy = 100, d.spray_angle = 50.9; },
       [](const WeaponType& t) { return std::int64_t{t.spread}; }, 150},
      {"range raised to 1", {}, [](const WeaponType& t) { return t.range.raw(); }, kOne},
      {"min range capped", [](WeaponDef& d) { d.min_range = 1e300; }, [](const WeaponType& t) { return t.min_range.raw(); },
       static_cast<std::int64_t>(1e9) * kOne},
      {"NaN velocity: the floor", [](WeaponDef& d) { d.weapon_velocity = std::nan(""); }, speed, kOne / 2},
      {"start speed", [](WeaponDef& d) { d.start_velocity = 60; }, [](const WeaponType& t) { return t.start_speed.raw(); }, 2 * kOne},
      {"acceleration", [](WeaponDef& d) { d.weapon_acceleration = 1800; }, [](const WeaponType& t) { return t.acceleration.raw(); }, 2 * kOne},
  };
  for (const Case& c : cases) {
    WeaponTypes holder;
    EXPECT_EQ(c.get(compile_single(weapon("W", c.set), holder)), c.want) << c.name;
  }
}

TEST(WeaponTypesTest, TrajectoriesAndTargets) {
  struct Case {
    const char* name;
    std::function<void(WeaponDef&)> set;
    Trajectory trajectory;
    bool hits_air;
    bool hits_surface;
    bool underwater_only;
  };
  const std::vector<Case> cases = {
      {"plain cannon", {}, Trajectory::Straight, true, true, false},
      {"ballistic", [](WeaponDef& d) { d.ballistic = true; }, Trajectory::Ballistic, false, true, false},
      {"ballistic anti-air", [](WeaponDef& d) { d.ballistic = true, d.to_air_weapon = true; }, Trajectory::Ballistic, true, false, false},
      {"dropped", [](WeaponDef& d) { d.dropped = true, d.tracks = true; }, Trajectory::Dropped, false, true, false},
      {"tracking", [](WeaponDef& d) { d.tracks = true, d.ballistic = true; }, Trajectory::Guided, true, true, false},
      {"guided by turn rate", [](WeaponDef& d) { d.turn_rate = 10, d.guidance = true, d.ballistic = true; },
       Trajectory::Guided, true, true, false},
      {"turn rate alone", [](WeaponDef& d) { d.turn_rate = 10, d.ballistic = true; }, Trajectory::Ballistic, false, true, false},
      {"torpedo", [](WeaponDef& d) { d.water_weapon = true; }, Trajectory::Straight, false, true, true},
      {"water beam", [](WeaponDef& d) { d.water_weapon = true, d.beam_weapon = true; }, Trajectory::Straight, true, true, false},
      {"water weapon drawn otherwise",
       [](WeaponDef& d) { d.water_weapon = true, d.render_kind = zarn_data::weapon::RenderKind::Kind2; },
       Trajectory::Straight, true, true, false},
      {"torpedo drawn as kind 5",
       [](WeaponDef& d) { d.water_weapon = true, d.render_kind = zarn_data::weapon::RenderKind::Kind5; },
       Trajectory::Straight, false, true, true},
      {"interceptor", [](WeaponDef& d) { d.interceptor = true, d.to_air_weapon = true; }, Trajectory::Straight, false, false, false},
  };
  for (const Case& c : cases) {
    WeaponTypes holder;
    const WeaponType& t = compile_single(weapon("W", c.set), holder);
    EXPECT_EQ(t.trajectory, c.trajectory) << c.name;
    EXPECT_EQ(t.hits_air, c.hits_air) << c.name;
    EXPECT_EQ(t.hits_surface, c.hits_surface) << c.name;
    EXPECT_EQ(t.underwater_only, c.underwater_only) << c.name;
  }
}

TEST(WeaponTypesTest, StunDamageCoverageAndNames) {
  const std::vector<UnitDef> units = {unit("ARMPW", "KBOT ARM"), unit("CORAK", "KBOT CORE"), unit("ARMPW", "SHIP")};
  const std::vector<WeaponDef> weapons = {
      weapon("EMG", [](WeaponDef& d) { d.paralyze_time = 5, d.paralyze_exempt = "core notthere"; d.paralyze_radius = 2e6; }),
      weapon("EMP", [](WeaponDef& d) { d.paralyze_time = 5, d.paralyzer = true; }),
      weapon("LONGSTUN", [](WeaponDef& d) { d.paralyze_time = 7200; }),
      weapon("GUN", [](WeaponDef& d) { d.default_damage = 50, d.damage = {{"corak", 7.5}, {"NOBODY", 9}, {"ARMPW", 3}}; }),
      weapon("ABM1", [](WeaponDef& d) { d.interceptor = true, d.interceptor_mask = 1, d.coverage = 1000; }),
      weapon("ABM2", [](WeaponDef& d) { d.interceptor = true, d.interceptor_mask = 2, d.coverage = 1000; }),
      weapon("ABM3", [](WeaponDef& d) { d.interceptor = true, d.interceptor_mask = 1, d.stockpile = true, d.range = 5000; }),
      weapon("ABM4", [](WeaponDef& d) { d.interceptor = true, d.interceptor_mask = 2, d.range = 500; }),
      weapon("GUN", [](WeaponDef& d) { d.default_damage = 99; }),
  };
  const WeaponTypes types = WeaponTypes::compile(weapons, units);
  ASSERT_EQ(types.types.size(), weapons.size());
  for (std::size_t i = 0; i < types.types.size(); ++i) {
    EXPECT_EQ(types.types[i].index, i);
    EXPECT_EQ(types.types[i].def, weapons[i]);
  }

  const auto& stun = types.types[0].stun;
  ASSERT_TRUE(stun.has_value());
  EXPECT_EQ(stun->ticks, 150u);
  EXPECT_EQ(stun->radius, Fx::from_int(1000000));
  TokenSet core;
  core.insert(2);  // KBOT 0, ARM 1, CORE 2, SHIP 3
  EXPECT_EQ(stun->exempt, core);
  EXPECT_FALSE(types.types[1].stun.has_value());
  EXPECT_EQ(types.types[2].stun->ticks, 108000u);
  EXPECT_FALSE(types.types[2].stun->radius.has_value());

  const WeaponType& gun = types.types[3];
  EXPECT_EQ(gun.damage_to(1).raw(), 491520);   // corak, found without regard to case
  EXPECT_EQ(gun.damage_to(0).raw(), 3 * kOne);  // the first unit named ARMPW
  EXPECT_EQ(gun.damage_to(2).raw(), 50 * kOne);
  EXPECT_EQ(gun.damage.size(), 2u);

  EXPECT_EQ(types.types[4].interceptor_coverage().raw(), 0);
  EXPECT_EQ(types.types[5].interceptor_coverage().raw(), 1000 * kOne);
  EXPECT_EQ(types.types[6].interceptor_coverage().raw(), 2000 * kOne);
  EXPECT_EQ(types.types[7].interceptor_coverage().raw(), 500 * kOne);
  EXPECT_EQ(types.types[3].interceptor_coverage().raw(), 0);

  ASSERT_NE(types.by_name("GUN"), nullptr);
  EXPECT_EQ(types.by_name("GUN")->index, 3u);
  EXPECT_EQ(types.by_name("gun"), nullptr);
  EXPECT_EQ(types.by_name("GUNS"), nullptr);
  EXPECT_EQ(WeaponTypes{}.by_name("GUN"), nullptr);
}

TEST(WeaponTypesTest, CompilesDefinitionsReadFromWeaponFiles) {
  const auto document = zarn_formats::tdf::parse(
      "[Cannon]{weaponvelocity=300; range=400; reloadtime=2.5; burst=3; burstrate=0.2; areaofeffect=48;"
      "paralyzetime=5; paralyzeexempt=vtol; [DAMAGE]{default=20; armflash=80;}}"
      "[cannon]{interceptor=2; coverage=1000;}");
  std::vector<WeaponDef> weapons;
  for (const auto& section : document.sections) weapons.push_back(WeaponDef::from_tdf(section));
  const std::vector<UnitDef> units = {unit("ARMPW", "KBOT"), unit("ARMFLASH", "TANK VTOL")};
  const WeaponTypes types = WeaponTypes::compile(weapons, units);
  ASSERT_EQ(types.types.size(), 2u);
  const WeaponType& cannon = types.types[0];
  EXPECT_EQ(cannon.name, "CANNON");
  EXPECT_EQ(cannon.speed.raw(), 655360);
  EXPECT_EQ(cannon.lifetime_ticks, 74u);
  EXPECT_EQ(cannon.reload_ticks, 75u);
  EXPECT_EQ(cannon.burst, 3u);
  EXPECT_EQ(cannon.burst_ticks, 6u);
  EXPECT_EQ(cannon.blast_radius.raw(), 24 * kOne);
  EXPECT_EQ(cannon.stun->ticks, 150u);
  EXPECT_TRUE(cannon.stun->exempt.contains(2));
  EXPECT_EQ(cannon.damage_to(1).raw(), 80 * kOne);
  EXPECT_EQ(cannon.damage_to(0).raw(), 20 * kOne);
  EXPECT_EQ(types.types[1].name, "CANNON");
  EXPECT_EQ(types.types[1].interceptor_coverage().raw(), 1000 * kOne);
  EXPECT_EQ(types.by_name("CANNON"), &types.types[0]);
}

}  // namespace
}  // namespace zarn_sim::defs
