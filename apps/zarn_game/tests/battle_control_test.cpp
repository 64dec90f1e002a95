#include <gtest/gtest.h>

#include <memory>

#include "zarn_game/game.hpp"
#include "zarn_game/list_rules.hpp"
#include "zarn_game/testing/tiny_battle.hpp"

namespace zarn_solvane::game {
namespace {

using testing::TinyType;
using zarn_sim::unit::UnitId;

// The battle's feature definitions with every one reclaimable.
void all_reclaimable(Game& game) {
  auto data = std::make_shared<zarn_data::GameData>(*game.sim.data);
  for (auto& def : data->features) def.reclaimable = true;
  game.sim.data = data;
}

WorldPoint place_of(const zarn_sim::fixed::FxVec3& p) { return {fx_float(p.x), fx_float(p.y), fx_float(p.z)}; }

TEST(BattleCursor, Cases) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  all_reclaimable(game);
  const auto unit = [&](TinyType type) { return battle.units[type]; };
  auto types = std::make_shared<zarn_sim::defs::UnitTypes>(*game.sim.unit_types);
  types->types[testing::kConstructor].def.can_reclamate = true;
  game.sim.unit_types = types;
  const WorldPoint rock = place_of(game.sim.features[battle.rock].position);
  struct Case {
    const char* what;
    std::vector<UnitId> selection;
    std::optional<UnitId> hovered;
    bool force_fire = false;
    std::optional<WorldPoint> ground;
    std::uint8_t expected = 0;
  };
  const std::vector<Case> cases = {
      {"nothing selected, own unit", {}, unit(testing::kTank), false, {}, 1},
      {"nothing selected, enemy", {}, battle.rivals[0], false, {}, 0},
      {"force fire, bombers only", {unit(testing::kBomber)}, {}, true, {}, 4},
      {"force fire, a bomber and a tank", {unit(testing::kBomber), unit(testing::kTank)}, {}, true, {}, 3},
      {"force fire, nobody attacks", {unit(testing::kConstructor)}, {}, true, {}, 3},
      {"builders on a rock", {unit(testing::kConstructor)}, {}, false, rock, 8},
      {"tanks on a rock", {unit(testing::kTank)}, {}, false, rock, 2},
      {"buildings on a rock", {unit(testing::kRadar)}, {}, false, rock, 0},
      {"a selected unit under the pointer", {unit(testing::kRadar)}, unit(testing::kRadar), false, {}, 1},
  };
  for (const Case& c : cases) {
    game.selection = c.selection;
    game.hovered = c.hovered;
    game.force_fire_held = c.force_fire;
    game.pointer_ground = c.ground;
    EXPECT_EQ(game.cursor_kind(false), c.expected) << c.what;
  }

  game.force_fire_held = false;
  game.hovered.reset();
  game.selection = {unit(testing::kTank)};
  const std::array<std::uint8_t, 15> by_mode = {3, 3, 3, 5, 6, 9, 12, 10, 8, 2, 7, 11, 7, 13, 13};
  for (std::uint8_t mode = 0; mode < by_mode.size(); ++mode) {
    game.command_mode = mode;
    EXPECT_EQ(game.cursor_kind(false), by_mode[mode]) << "mode " << int{mode};
  }
  game.selection = {unit(testing::kBomber)};
  game.command_mode = static_cast<std::uint8_t>(CommandMode::Attack);
  EXPECT_EQ(game.cursor_kind(false), 4) << "attack mode with bombers";
  EXPECT_EQ(game.cursor_kind(true), 0) << "over the interface without a minimap cursor";
  game.hud_cursor = 6;
  EXPECT_EQ(game.cursor_kind(true), 6);
  game.begin_placement(testing::kPlant);
  EXPECT_EQ(game.cursor_kind(false), 0) << "placing a building";
}

TEST(BattleHover, FeaturesUnderThePointer) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  all_reclaimable(game);
  const auto first = game.sim.place_feature("Rock", fx_vec(600.0F, 0.0F, 600.0F), 0);
  const auto second = game.sim.place_feature("Rock", fx_vec(616.0F, 0.0F, 600.0F), 0);
  ASSERT_TRUE(first && second);
  const WorldPoint a = place_of(game.sim.features[*first].position);
  const WorldPoint b = place_of(game.sim.features[*second].position);
  ASSERT_EQ(a.z, b.z);
  ASSERT_LE(b.x - a.x, 20.0F);
  const float reach = 8.0F + 6.0F;  // a one-cell rock
  EXPECT_EQ(game.reclaimable_feature_at(a.x + (b.x - a.x) * 0.6F, 0.0F, a.z), second) << "the nearer, listed later";
  EXPECT_EQ(game.reclaimable_feature_at(a.x + (b.x - a.x) * 0.4F, 0.0F, a.z), first);
  EXPECT_EQ(game.reclaimable_feature_at(a.x, 0.0F, a.z - reach + 1.0F), first);
  EXPECT_FALSE(game.reclaimable_feature_at(a.x, 0.0F, a.z - reach - 7.0F)) << "7 units outside its reach";

  game.pointer_ground = WorldPoint{a.x + 1.0F, 0.0F, a.z};
  ASSERT_FALSE(game.sim.vision.team_grids.empty());
  game.sim.vision.team_grids.assign(game.sim.vision.team_grids.size(),
                                    std::vector<std::uint8_t>(game.sim.vision.team_grids.front().size(), 0));
  EXPECT_FALSE(game.hovered_feature()) << "never seen under fog";
  game.sim.fog = false;
  EXPECT_EQ(game.hovered_feature(), first);
}

TEST(BattleHover, CategoryWords) {
  const std::string text = "ARM KBOT;\tLEVEL1\n";
  for (const char* word : {"kbot", "KBOT", "Level1", "arm"}) EXPECT_TRUE(has_category(text, word)) << word;
  for (const char* word : {"KBOT;", "LEVEL", "", "ARM KBOT"}) EXPECT_FALSE(has_category(text, word)) << word;
  EXPECT_TRUE(has_category("A\u00a0KBOT", "kbot")) << "a no-break space separates";
}

TEST(BattleHover, InspectionFightsAndGhosts) {
  auto battle = testing::tiny_battle(4, 0);
  Game& game = battle.game;
  game.spectating = false;
  EXPECT_FALSE(game.may_inspect(1)) << "an enemy while undecided";
  EXPECT_TRUE(game.may_inspect(2)) << "an ally";
  EXPECT_TRUE(game.may_inspect(0));
  game.battle_state = static_cast<std::uint8_t>(Outcome::Victory);
  EXPECT_TRUE(game.may_inspect(1)) << "after the battle";

  auto* tank = game.sim.unit(battle.units[testing::kTank]);
  ASSERT_NE(tank, nullptr);
  const WorldPoint at = place_of(tank->position);
  EXPECT_EQ(game.firing_near(at.x, at.y, at.z), 0U) << "nobody has a target";
  tank->weapons[3].target = zarn_sim::unit::Target{zarn_sim::unit::targets::Ground{tank->position}};
  EXPECT_EQ(game.firing_near(at.x + 699.0F, at.y, at.z), 1U);
  EXPECT_EQ(game.firing_near(at.x + 700.0F, at.y, at.z), 0U) << "exactly 700 away";
  game.seen_by = [](const zarn_sim::sim::Sim&, const zarn_sim::unit::Unit&, std::uint8_t) -> std::uint8_t { return 1; };
  EXPECT_EQ(game.firing_near(at.x, at.y, at.z), 0U) << "not in full sight";

  const auto root = ghost_root(game.sim, testing::kPlant, 300.0F, 50.0F, 400.0F, zarn_sim::fixed::Fx::from_int(2));
  const auto rest = game.sim.resting_pos(testing::kPlant, fx_vec(300.0F, 50.0F, 400.0F));
  const std::array<float, 16> expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                          fx_float(rest.x), fx_float(rest.y) - 2.0F, fx_float(rest.z), 1};
  EXPECT_EQ(root, expected);
}

TEST(BattleHover, InformationTarget) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  game.seen_by = [](const zarn_sim::sim::Sim&, const zarn_sim::unit::Unit&, std::uint8_t) -> std::uint8_t { return 2; };
  EXPECT_FALSE(game.info_target());
  game.hovered = battle.units[testing::kTank];
  EXPECT_EQ(game.info_target(), std::pair(std::uint64_t{testing::kTank}, battle.units[testing::kTank]));
  game.selection = {UnitId{9999, 1}, battle.rivals[0]};
  EXPECT_EQ(game.info_target(), std::pair(std::uint64_t{testing::kCommander}, battle.rivals[0]));
  game.seen_by = [](const zarn_sim::sim::Sim&, const zarn_sim::unit::Unit& unit, std::uint8_t player) -> std::uint8_t {
    return unit.owner == player ? 2 : 1;
  };
  EXPECT_FALSE(game.info_target()) << "the hovered unit is not tried instead of an unseen selected one";
}

// ---- Selection ----

std::chrono::steady_clock::time_point fake_now;
std::chrono::steady_clock::time_point fake_clock() { return fake_now; }

TEST(BattleSelection, IdleConstructorCycle) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  testing::draw_all(game);
  const auto builders = game.idle_builders();
  ASSERT_GE(builders.size(), 2U);
  for (std::size_t press = 0; press < builders.size() + 1; ++press) {
    game.select_next_of(game.idle_builders(), "No idle constructors");
    const UnitId expected = builders[press % builders.size()];
    EXPECT_EQ(game.selection, std::vector{expected}) << press;
    ASSERT_TRUE(game.look_at);
    EXPECT_EQ(*game.look_at, place_of(game.sim.unit(expected)->position));
  }
  game.sim.unit(builders[0])->orders.push_back(zarn_sim::unit::Order::Stop{});
  EXPECT_EQ(game.idle_builders(), builders) << "kept until the tick or the simulation changes";
  ++game.sim_generation;
  const auto still_idle = game.idle_builders();
  EXPECT_EQ(std::find(still_idle.begin(), still_idle.end(), builders[0]), still_idle.end());
  game.select_next_of(game.idle_builders(), "No idle constructors");
  EXPECT_EQ(game.selection, std::vector{game.idle_builders().front()}) << "restarts at the first";
  EXPECT_FALSE(game.replies.empty());

  game.select_next_of({}, "No idle factories");
  ASSERT_FALSE(game.notices.empty());
  EXPECT_EQ(game.notices.back().text, "No idle factories");

  auto types = std::make_shared<zarn_sim::defs::UnitTypes>(*game.sim.unit_types);
  types->types[testing::kConstructor].def.default_mission_type = "assistpatrol";
  game.sim.unit_types = types;
  ++game.sim_generation;
  const auto now = game.idle_builders();
  EXPECT_EQ(std::find(now.begin(), now.end(), battle.units[testing::kConstructor]), now.end());

  auto watching = testing::tiny_battle(2, std::nullopt);
  EXPECT_TRUE(watching.game.idle_builders().empty());
  EXPECT_TRUE(watching.game.idle_factories().empty());
}

TEST(BattleSelection, ControlGroups) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  testing::draw_all(game);
  game.clock = fake_clock;
  const UnitId tank = battle.units[testing::kTank];
  game.selection = {tank};
  game.assign_group(1);
  EXPECT_EQ(game.cues, std::vector<std::string_view>{"CREATESQUAD"});
  game.selection.clear();
  game.cues.clear();
  game.groups[3] = {tank};
  game.assign_group(3);
  EXPECT_TRUE(game.groups[3].empty());
  EXPECT_TRUE(game.cues.empty());
  EXPECT_EQ(game.notices.back().text, "Group 3: 0 units");

  // Recalls 0.35 s apart look again; further apart they do not.
  fake_now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  game.recall_group(1, false, false);
  EXPECT_EQ(game.selection, std::vector{tank});
  EXPECT_FALSE(game.look_at);
  for (const int ms : {300, 300}) {
    fake_now += std::chrono::milliseconds(ms);
    game.look_at.reset();
    game.recall_group(1, false, false);
    EXPECT_EQ(game.look_at, place_of(game.sim.unit(tank)->position));
  }
  fake_now += std::chrono::milliseconds(350);
  game.look_at.reset();
  game.recall_group(1, false, false);
  EXPECT_FALSE(game.look_at);

  // A group whose units all died.
  game.groups[5] = {UnitId{tank.slot, tank.generation + 1}};
  game.selection = {battle.units[testing::kBomber]};
  game.cues.clear();
  game.recall_group(5, false, true);
  game.recall_group(5, false, true);
  EXPECT_EQ(game.cues, std::vector<std::string_view>{"SELECTSQUAD"});
  EXPECT_EQ(game.selection, std::vector{battle.units[testing::kBomber]});
}

TEST(BattleSelection, FiltersAndCategories) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  const auto unit = [&](TinyType type) { return battle.units[type]; };
  const std::vector<UnitId> all = {unit(testing::kTank), unit(testing::kConstructor), unit(testing::kFactory)};
  game.selection = all;
  game.filter_selection(SelectionFilter::Damaged);
  EXPECT_EQ(game.selection, all);
  EXPECT_EQ(game.notices.back().text, "No such units in the selection");
  EXPECT_FLOAT_EQ(game.notices.back().life, 2.0F);
  game.filter_selection(SelectionFilter::Builders);
  EXPECT_EQ(game.selection, std::vector{unit(testing::kConstructor)});
  game.selection = all;
  game.filter_selection(SelectionFilter::Combat);
  EXPECT_EQ(game.selection, std::vector{unit(testing::kTank)});

  game.select_category("nothing", false);
  EXPECT_EQ(game.notices.back().text, "You have none of those");
  EXPECT_EQ(game.selection, std::vector{unit(testing::kTank)});
  game.select_category("vtol", true);
  EXPECT_EQ(game.selection, (std::vector{unit(testing::kTank), unit(testing::kBomber), unit(testing::kFighter),
                                         unit(testing::kTransport)}));
  EXPECT_TRUE(game.selection_armed());
  game.selection = {unit(testing::kConstructor), battle.rivals[0]};
  EXPECT_FALSE(game.selection_armed()) << "the enemy's weapons do not count";

  auto* constructor = game.sim.unit(unit(testing::kConstructor));
  const WorldPoint here = place_of(constructor->position);
  constructor->orders.push_back(zarn_sim::unit::Order::Move{fx_vec(100.0F, 0.0F, 300.0F)});
  constructor->orders.push_back(zarn_sim::unit::Order::Stop{});
  EXPECT_EQ(game.builders_start(std::vector{unit(testing::kConstructor)}, false), here);
  EXPECT_EQ(game.builders_start(std::vector{unit(testing::kConstructor)}, true), (WorldPoint{100.0F, 0.0F, 300.0F}));
  EXPECT_FALSE(game.builders_start(std::vector{UnitId{9999, 1}}, true));
}

}  // namespace
}  // namespace zarn_solvane::game

namespace zarn_solvane::game {
namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;

FxVec3 ground(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

TEST(BattleRules, NumbersInAText) {
  EXPECT_EQ(numbers_in("12 - 7 word -3 +4"), (std::vector<std::int32_t>{12, 7, -3, 4}));
  EXPECT_EQ(numbers_in("2147483647 2147483648 -2147483648 -2147483649"),
            (std::vector<std::int32_t>{2147483647, -2147483648}));
  EXPECT_EQ(numbers_in("+ +-1 1x  99999999999999999999999 5"), (std::vector<std::int32_t>{5}));
  EXPECT_TRUE(numbers_in("").empty());
}

TEST(BattleRules, FarthestPoint) {
  const std::vector<FxVec3> candidates = {ground(0, 0), ground(100, 0), ground(-100, 0), ground(50, 50)};
  EXPECT_EQ(farthest_point(candidates, {})->point, candidates.back()) << "no references: the last";
  const std::vector<FxVec3> references = {ground(0, 0)};
  EXPECT_EQ(farthest_point(candidates, references)->point, candidates[2]) << "ties go to the later";
  const std::vector<FxVec3> far = {FxVec3{Fx::from_raw(-(std::int64_t{1} << 61)), Fx(), Fx::from_raw(-(std::int64_t{1} << 61))}};
  const std::vector<FxVec3> other = {FxVec3{Fx::from_raw((std::int64_t{1} << 61) - 1), Fx(), Fx::from_raw((std::int64_t{1} << 61) - 1)}};
  const auto extreme = farthest_point(far, other);
  ASSERT_TRUE(extreme);
  EXPECT_GT(extreme->score, Square128{1} << 120) << "squares of the largest distances do not wrap";
  EXPECT_FALSE(farthest_point({}, references));
}

TEST(BattleRules, DistinctNames) {
  EXPECT_EQ(distinct_names({"Ann", "Bo", "Ann"}), (std::vector<std::string>{"Ann 1", "Bo", "Ann 3"}));
  EXPECT_EQ(distinct_names({"Ann", "Ann", "Cy"}), (std::vector<std::string>{"Ann 1", "Ann 2", "Cy"}));
}

TEST(BattleRules, PiecePlacementAndLists) {
  const std::array<float, 16> root = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  const std::array<float, 16> hidden{};
  const std::array<float, 16> piece = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  std::vector<std::array<float, 16>> out;
  place_pieces(std::vector{hidden, piece}, root, out);
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0], hidden);
  EXPECT_EQ(out[1], (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 11, 22, 33, 1}));

  std::vector<AlertMark> marks = {{{}, 1.0F}, {{}, 0.0F}, {{}, -1.0F}, {{}, 2.0F}};
  drop_expired(marks, &AlertMark::seconds);
  ASSERT_EQ(marks.size(), 2U);
  EXPECT_EQ(marks[1].seconds, 2.0F);

  const std::vector<records::RecordedTick> history = {{4, {}}, {5, {}}, {9, {}}};
  const auto after = history_after(history, 5);
  ASSERT_EQ(after.size(), 1U);
  EXPECT_EQ(after[0].tick, 9U);

  auto points = std::vector<std::pair<float, float>>{{1.5F, -2.0F}, {1e30F, 0.0F}};
  const auto fixed = ground_points(std::move(points));
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(fixed[0], (FxVec3{Fx::from_raw(98304), Fx(), Fx::from_int(-2)}));
  EXPECT_EQ(fixed[1].x.raw(), (std::int64_t{1} << 61) - 1);

  const std::vector<UnitId> set = {UnitId{1, 1}};
  EXPECT_TRUE(highlighted(set, std::nullopt, UnitId{1, 1}));
  EXPECT_TRUE(highlighted(set, UnitId{2, 1}, UnitId{2, 1}));
  EXPECT_FALSE(highlighted(set, UnitId{2, 1}, UnitId{1, 2}));
}

}  // namespace
}  // namespace zarn_solvane::game

namespace zarn_solvane::game {
namespace {

TEST(BattleRules, ArmyAndAttackedCommanders) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  auto types = std::make_shared<zarn_sim::defs::UnitTypes>(*game.sim.unit_types);
  types->types[testing::kTank].metal_cost = zarn_sim::fixed::Fx::from_int(100);
  types->types[testing::kTank].energy_cost = zarn_sim::fixed::Fx::from_int(630);
  types->types[testing::kCommander].metal_cost = zarn_sim::fixed::Fx::from_int(5000);
  game.sim.unit_types = types;
  const std::int64_t whole = game.army_value(0);
  EXPECT_LT(whole, 5000) << "commanders do not count";
  game.sim.unit(battle.units[testing::kTank])->build_progress = zarn_sim::fixed::Fx::from_raw(32768);
  EXPECT_EQ(whole - game.army_value(0), 110) << "an unfinished tank: 100 metal + 630 energy / 60 no more";

  const UnitId commander = battle.units[testing::kCommander];
  game.duty.emplace(0);
  game.duty->set(commander, 0);
  game.sim.frame = 100;
  auto* unit = game.sim.unit(commander);
  struct Case {
    const char* what;
    std::uint64_t last_hit;
    std::optional<UnitId> attacker;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"an enemy hit it", 80, battle.rivals[0], true},
      {"30 ticks ago", 70, battle.rivals[0], true},
      {"31 ticks ago", 69, battle.rivals[0], false},
      {"never hit", 0, battle.rivals[0], false},
      {"its own side", 90, battle.units[testing::kTank], false},
      {"an unknown attacker", 90, UnitId{9999, 3}, true},
  };
  for (const Case& c : cases) {
    unit->last_hit = c.last_hit;
    unit->last_attacker = c.attacker;
    EXPECT_EQ(game.attacked_commanders() == std::vector{commander}, c.listed) << c.what;
  }
  EXPECT_EQ(game.units_on_duty(std::vector{battle.units[testing::kTank], commander}), std::vector{commander});
}

}  // namespace
}  // namespace zarn_solvane::game

namespace zarn_solvane::game {
namespace {

std::uint8_t sight_level = 2;
std::uint8_t fixed_sight(const zarn_sim::sim::Sim&, const zarn_sim::unit::Unit&, std::uint8_t) { return sight_level; }

TEST(BattleRules, GhostPruning) {
  auto battle = testing::tiny_battle(4, 0);
  Game& game = battle.game;
  game.spectating = false;
  game.seen_by = fixed_sight;
  const WorldPoint place{320.0F, 0.0F, 320.0F};
  const auto cell = game.sim.vision.cell_of(fx_vec(place.x, place.y, place.z));
  const auto lit = static_cast<std::size_t>(cell.second * game.sim.vision.width + cell.first);
  const UnitId enemy = battle.rivals[0];  // player 1, the other team
  const UnitId ally = battle.rivals[1];   // player 2, the viewer's team
  const UnitId gone{9999, 1};
  struct Case {
    const char* what;
    UnitId ghost;
    bool fog;
    std::uint8_t sight;
    bool cell_seen;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"an enemy in full sight", enemy, true, 2, true, true},
      {"an enemy out of sight, its place unseen", enemy, true, 1, false, true},
      {"an enemy out of sight, its place seen", enemy, true, 1, true, false},
      {"a dead building, its place unseen", gone, true, 2, false, true},
      {"a dead building, its place seen", gone, true, 2, true, false},
      {"an ally's building", ally, true, 2, false, false},
      {"no fog: a dead building", gone, false, 2, false, false},
      {"no fog: an enemy out of sight", enemy, false, 0, false, false},
      {"no fog: an enemy in full sight", enemy, false, 2, false, true},
  };
  for (const Case& c : cases) {
    game.sim.fog = c.fog;
    sight_level = c.sight;
    game.sim.vision.team_grids[0][lit] = c.cell_seen ? zarn_sim::vision::kInSight : zarn_sim::vision::kExplored;
    game.enemy_recall.clear();
    game.enemy_recall[c.ghost] = RememberedBuilding{testing::kPlant, place, 0, 1, 0, 5};
    game.prune_ghosts();
    EXPECT_EQ(game.enemy_recall.contains(c.ghost), c.kept) << c.what;
  }
  sight_level = 2;
}

struct Marked {
  std::optional<std::size_t> feature;
};

TEST(BattleRules, DrawListSelections) {
  const std::vector<Marked> marks = {{4}, {std::nullopt}, {2}, {4}};
  EXPECT_EQ(marked_features(std::span<const Marked>(marks)), (std::vector<std::size_t>{4, 2, 4}));

  const GroundRect view{0.0F, 0.0F, 1000.0F, 1000.0F};
  // Right of the view by 50: radius 10 + 32 = 42 is not enough, height 20 above the reference adds 30.
  const std::vector<SceneUnit> units = {{UnitId{1, 1}, 1050.0F, 100.0F, 500.0F, 10.0F},
                                        {UnitId{2, 1}, 1050.0F, 120.0F, 500.0F, 10.0F},
                                        {UnitId{3, 1}, 500.0F, 0.0F, -41.0F, 10.0F},
                                        {UnitId{4, 1}, 500.0F, 0.0F, 500.0F, 10.0F},
                                        {UnitId{5, 1}, 500.0F, 0.0F, 500.0F, 10.0F}};
  const std::map<UnitId, std::size_t> draw_index = {{UnitId{2, 1}, 7}, {UnitId{3, 1}, 8}, {UnitId{1, 1}, 6}, {UnitId{4, 1}, 9}};
  const auto shown = units_in_view(units, view, 100.0F, draw_index);
  ASSERT_EQ(shown.size(), 3U) << "the low unit outside, the unit without a draw index left out";
  EXPECT_EQ(shown[0], (std::pair{&units[1], std::size_t{7}}));
  EXPECT_EQ(shown[1], (std::pair{&units[2], std::size_t{8}}));
  EXPECT_EQ(shown[2].second, 9U);

  std::vector<FeatureInstance> instances(3);
  instances[0].position = {-75.0F, 0.0F, 500.0F};
  instances[0].size = 10.0F;
  instances[1].position = {-65.0F, 0.0F, 500.0F};
  instances[1].size = 10.0F;
  instances[2].position = {500.0F, 0.0F, 1200.0F};
  instances[2].size = 200.0F;
  const auto features = features_in_view(instances, view);
  ASSERT_EQ(features.size(), 2U);
  EXPECT_EQ(features[0], instances[1]);
  EXPECT_EQ(features[1], instances[2]);
}

TEST(BattleRules, RemovedOwnersAndLabels) {
  using namespace zarn_sim::events;
  std::vector<SimEvent> events;
  SimEvent::UnitRemoved removed;
  removed.unit = UnitId{3, 2};
  removed.owner = 1;
  events.emplace_back(removed);
  events.emplace_back(SimEvent::UnitCreated{UnitId{4, 1}, 0});
  removed.owner = 2;
  events.emplace_back(removed);
  removed.unit = UnitId{3, 3};
  removed.owner = 0;
  events.emplace_back(removed);
  EXPECT_EQ(removed_owners(events), (std::map<UnitId, std::uint8_t>{{UnitId{3, 2}, 2}, {UnitId{3, 3}, 0}}));

  auto battle = testing::tiny_battle(4, 0);
  const auto labels = battle.game.player_labels(1, 3);
  EXPECT_EQ(labels, (std::vector{battle.game.player_label(1), battle.game.player_label(2)}));
  EXPECT_TRUE(battle.game.player_labels(3, 3).empty());
}

}  // namespace
}  // namespace zarn_solvane::game
