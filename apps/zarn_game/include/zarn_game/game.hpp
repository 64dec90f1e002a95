// The battle controller: one value per running battle that owns the simulation, the optional
// lockstep session, the recording of every tick's commands, what is drawn from the simulation, the
// computer players, the local player's interaction state and every message the battle shows. The
// live state builds it, updates it once a frame and hands its draw list to the renderer; the HUD,
// deck, minimap and companion views read it and change the battle only through its operations.
// Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn_ai/lib.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_game/ai.hpp"
#include "zarn_game/chat.hpp"
#include "zarn_game/conquest.hpp"
#include "zarn_game/deck.hpp"
#include "zarn_game/effects.hpp"
#include "zarn_game/films.hpp"
#include "zarn_game/history.hpp"
#include "zarn_game/keys.hpp"
#include "zarn_game/map_view.hpp"
#include "zarn_game/missions.hpp"
#include "zarn_game/notices.hpp"
#include "zarn_game/picking.hpp"
#include "zarn_game/profiles.hpp"
#include "zarn_game/records.hpp"
#include "zarn_game/scene.hpp"
#include "zarn_game/session.hpp"
#include "zarn_sim/command.hpp"
#include "zarn_sim/events.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_solvane::game {

using history::WorldPoint;
using zarn_sim::unit::UnitId;

// The battle's map file is not in the file system.
struct MapMissing {
  std::string map;
  // The text shown to the player, translated.
  std::string message() const;
  // `MapMissing("name")`.
  std::string debug() const;
};

// How a decided battle ended; `battle_state` holds one of these, or kUndecided.
enum class Outcome : std::uint8_t { Victory = 0, Defeat = 1 };
// "Victory" or "Defeat".
std::string_view to_string(Outcome outcome) noexcept;
inline constexpr std::uint8_t kUndecided = 2;

// The command modes of the pointer; kNoCommandMode while none is on.
enum class CommandMode : std::uint8_t {
  Attack = 0,
  ManualFire = 1,
  Fight = 2,
  Patrol = 3,
  Guard = 4,
  Capture = 5,
  Unload = 6,
  Resurrect = 7,
  Reclaim = 8,
  Move = 9,
  Repair = 10,
  Load = 11,
  AreaExtractors = 12,
  RemoteView = 13,
  Teleport = 14,
};
inline constexpr std::uint8_t kNoCommandMode = 15;
// The HUD asks for no cursor.
inline constexpr std::uint8_t kNoCursor = 14;
inline constexpr std::uint8_t kMetalOverlay = 2;
inline constexpr std::uint8_t kNoOverlay = 4;

inline constexpr std::size_t kMaxAlertMarks = 24;
inline constexpr std::size_t kMaxAttackMarks = 16;
inline constexpr std::size_t kMaxReplacements = 256;
inline constexpr std::size_t kMaxChatLog = 300;
inline constexpr std::size_t kMaxKills = 40;
inline constexpr std::size_t kDeathRing = 24;
inline constexpr std::size_t kControlGroups = 10;

struct AlertMark {
  WorldPoint place;
  float seconds = 0.0F;
};

// A recent attack or arrival for the minimap.
struct AttackMark {
  enum Kind : std::uint8_t { kOwnUnits = 0, kAlly = 1 };
  WorldPoint place;
  float seconds = 0.0F;
  std::uint8_t kind = kOwnUnits;
  std::uint8_t player = 0;
  bool shown = false;  // the minimap has shown it
};

// A map signal received.
struct Ping {
  std::string sender;
  WorldPoint place;
  float seconds = 0.0F;
  std::uint8_t kind = 0;
};

struct OrderMark {
  std::chrono::steady_clock::time_point at;
  std::optional<UnitId> target;
  WorldPoint place;
  bool small = false;
  std::uint8_t colour = 0;
};

// Units sent to a goal point by one group move.
struct RecentMove {
  float x = 0.0F;
  float z = 0.0F;
  std::vector<UnitId> units;
};

// A building being placed with the pointer.
struct Placement {
  std::uint64_t unit_type = 0;
  std::optional<WorldPoint> spot;
  bool spot_ok = false;
  std::vector<std::uint8_t> spot_cells;  // low bit set where buildable
  std::vector<std::pair<WorldPoint, bool>> row;
  std::vector<std::vector<std::uint8_t>> row_cells;
};

// Ticks that come from a record (a replay, a saved game catching up).
struct Playback {
  std::vector<records::RecordedTick> history;  // the queue of recorded ticks
  std::optional<std::uint64_t> seek_to;
  std::uint64_t end_tick = 0;
  bool resume = false;  // the record continues live after its end (a saved game)
  bool restartable = false;
  bool ai_recorded = false;
  std::map<UnitId, std::uint8_t> duties;  // the duties exported with the record
};

// An extra goal area marked on the ground.
struct GoalSpot {
  float x = 0.0F;
  float z = 0.0F;
  float radius = 0.0F;
};

struct Kill {
  bool killer_known = false;
  std::uint64_t killer_type = 0;
  std::uint8_t killer_player = 0;
  std::uint64_t victim_type = 0;
  std::uint64_t tick = 0;
  std::uint8_t victim_player = 0;
};

// Spectator news already told, and the latest unit deaths.
struct Told {
  std::vector<std::pair<std::uint8_t, std::string>> news;  // player, what
  std::vector<UnitId> deaths;                              // at most kDeathRing, newest last
};

// The local player's idle constructors and factories, computed for the HUD, with what they were
// computed for: the simulation's tick and generation, the local player and whether spectating.
struct IdleUnits {
  std::vector<UnitId> builders;
  std::vector<UnitId> factories;
  std::uint64_t frame = 0;
  std::uint64_t generation = 0;
  std::uint8_t local = 0;
  bool spectating = false;
};
struct IdleUnitsCell {
  mutable std::mutex lock;
  std::optional<IdleUnits> units;
};

// What the deck's COMBAT, BUILDERS, DAMAGED and IDLE buttons keep of a selection.
enum class SelectionFilter : std::uint8_t { Combat, Builders, Damaged, Idle };

// The monotonic clock the battle reads for repeated presses.
using MonotonicClock = std::chrono::steady_clock::time_point (*)();

// An enemy building as last seen.
struct RememberedBuilding {
  std::uint64_t unit_type = 0;
  WorldPoint place;
  std::int32_t heading = 0;
  std::uint8_t owner = 0;
  std::uint8_t viewer = 0;
  std::uint64_t tick = 0;
};

// A unit voice reply asked for this frame: the unit sound event's key ("ok", "select", ...).
struct UnitSound {
  UnitId unit;
  std::string event;
  std::uint8_t count = 0;
  friend bool operator==(const UnitSound&, const UnitSound&) = default;
};

struct Vision {
  enum Mode : std::uint8_t { kNormal = 0, kUnitsSeen = 1, kEverything = 2, kPlayersEyes = 3 };
  std::uint8_t mode = kNormal;
  std::uint8_t player = 0;
};

struct PickedUnit {
  UnitId unit;
  std::uint64_t unit_type = 0;
};

struct Spawning {
  std::uint64_t unit_type = 0;
  std::uint16_t count = 0;
  std::uint8_t owner = 0;
};

enum class Allegiance : std::uint8_t { First, Second };

// Whose eyes the battle is drawn for: one player's, or (`as_player` false) everything.
struct Viewer {
  bool as_player = false;
  std::uint8_t player = 0;
  friend bool operator==(const Viewer&, const Viewer&) = default;
};

// How well `player` sees `unit`: 0 hidden, 1 a contact, 2 in sight.
using SightTest = std::uint8_t (*)(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::Unit& unit,
                                   std::uint8_t player);
// The simulation's own sight test (`Sim::seen_by`): senses, jamming, stealth, cloak and fog.
std::uint8_t team_sight(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::Unit& unit, std::uint8_t player);

// One place where units are firing, seen by the viewer.
struct Fight {
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
  std::uint32_t units = 0;
  float radius = 0.0F;  // at least 200
  friend bool operator==(const Fight&, const Fight&) = default;
};

// A float world point as the simulation's 16.16 fixed point: each coordinate times 65536, rounded
// half away from zero and kept within -2^61 ... 2^61 - 1; NaN becomes 0.
zarn_sim::fixed::FxVec3 fx_vec(float x, float y, float z) noexcept;
// A fixed-point world value as a float.
inline float fx_float(zarn_sim::fixed::Fx value) noexcept {
  return static_cast<float>(static_cast<double>(value.raw()) / 65536.0);
}
// The type has its manual-fire flag and a weapon that fires on command and is neither stockpiled
// nor an interceptor.
bool has_dgun(const zarn_sim::defs::WeaponTypes& weapons, const zarn_sim::defs::UnitType& type) noexcept;
// Units of the type fire when ordered to attack: some weapon is no interceptor (for a factory,
// also no manual-fire-only weapon that is not stockpiled).
bool fires_on_attack(const zarn_sim::defs::WeaponTypes& weapons, const zarn_sim::defs::UnitType& type) noexcept;

// The unit's type, or null for a type index out of range.
const zarn_sim::defs::UnitType* unit_type(const zarn_sim::sim::Sim& sim, const zarn_sim::unit::Unit& unit) noexcept;
// Whether a white-space separated word of a category text, trailing ";" removed, equals `word`
// (ASCII case ignored).
bool has_category(std::string_view text, std::string_view word);
// Where a remembered building of the type stands drawn at the point: its resting position lowered
// by `ground_offset`, as a column-major translation.
std::array<float, 16> ghost_root(const zarn_sim::sim::Sim& sim, std::uint64_t unit_type, float x, float y, float z,
                                 zarn_sim::fixed::Fx ground_offset = {});

// The vision grid of the player's team (the grid of its first player), none when it has none.
std::optional<std::size_t> team_grid(const zarn_sim::sim::Sim& sim, std::uint8_t player);

// The game-speed notice: "Game speed ×1.5", two decimals at most, no trailing zeros.
std::string speed_message(float speed);

// The switch state of the selection's units that can be switched on and off: all on, all off, or
// mixed (`first_on`: the state of the first unit counted).
struct SelectionPower {
  enum Kind : std::uint8_t { kAllOn = 0, kAllOff = 1, kMixed = 2 };
  Kind kind = kAllOff;
  bool first_on = false;
  friend bool operator==(const SelectionPower&, const SelectionPower&) = default;
};

// The duties of the selection's duty constructors: how many there are, how many are on a duty, how
// many of those are idle, and the duty all share (`ai::kNoDuty` when they differ or have none).
struct SelectionDuty {
  std::size_t eligible = 0;
  std::size_t on_duty = 0;
  std::size_t idle = 0;
  std::uint8_t shared = ai::kNoDuty;
  friend bool operator==(const SelectionDuty&, const SelectionDuty&) = default;
};

// The duty button: its label, its tip and whether it shows duties in force.
struct DutyControl {
  std::string label;
  std::string tip;
  bool lit = false;
  friend bool operator==(const DutyControl&, const DutyControl&) = default;
};

// The weapon switch of the selection: the first switchable unit's switch name, whether every
// switchable unit uses its other weapons, and whether some but not all do.
struct WeaponToggle {
  std::string name;
  bool all_on = false;
  bool some_on = false;
  friend bool operator==(const WeaponToggle&, const WeaponToggle&) = default;
};

// The duty status tag that stands for no status.
inline constexpr std::uint64_t kNoDutyStatus = 11;

class Game {
 public:
  // Every owned part and plain value at its starting value, over a built simulation and map; the
  // viewer is the set-up's local player, or a spectator when it names none.
  Game(zarn_sim::sim::Sim sim, zarn_formats::tnt::TntMap map, records::GameSetup setup, keys::Bindings bindings);

  // Notices at the simulation's current tick: plain for 4 s, good news for 3 s, an alarm for 6 s.
  // Texts come translated.
  void message(std::string text);
  void done(std::string_view text);
  void trouble(std::string text);

  // ---- The viewer, watching and fights ----

  Viewer viewer() const;
  // 0 hidden, 1 a contact, 2 in sight, for the viewer.
  std::uint8_t seen(const zarn_sim::unit::Unit& unit) const;
  bool may_watch(std::uint8_t player) const;
  // One display name per player of the simulation: the label, numbered where labels repeat.
  std::vector<std::string> watched_names() const;
  // The labels of players `first` up to, not including, `last`.
  std::vector<std::string> player_labels(std::size_t first, std::size_t last) const;
  std::string watched_name(std::uint8_t player) const;
  // Battle news for those who watch: into the history and the alert marks (at most 24).
  void tell_watching(std::string text, std::uint8_t kind, WorldPoint point, float time);
  // Where the viewer sees units firing, the biggest fight first.
  std::vector<Fight> fights() const;

  // ---- The pointer ----

  // Finds the ground point and the unit under the pointer into `pointer_ground` and `hovered`.
  void pick(const picking::Pointer& pointer);

  // ---- Hover, cursor and inspection ----

  // The cursor sprite index for the pointer: 0 "cursornormal" ... 13 "cursorteleport".
  std::uint8_t cursor_kind(bool over_interface) const;
  // Whether a click on the unit selects it (else it orders the selection to act on it).
  bool clicks_select(UnitId unit, bool queue) const;
  // The nearest present reclaimable feature within its reach of the point.
  std::optional<std::size_t> reclaimable_feature_at(float x, float y, float z) const;
  // The reclaimable feature under the pointer that the viewer may see.
  std::optional<std::size_t> hovered_feature() const;
  // The unit the information card describes: the first live selected unit, else the hovered one.
  std::optional<std::pair<std::uint64_t, UnitId>> info_target() const;
  bool may_inspect(std::uint8_t player) const;
  // Units with a target within 700 world units of the point that the viewer sees.
  std::size_t firing_near(float x, float y, float z) const;

  // ---- Selection and control groups ----

  // The unit's drawn position, blended by the tick fraction; none when the scene does not draw it.
  std::optional<WorldPoint> drawn_position(UnitId unit) const;
  IdleUnits idle_units() const;
  std::vector<UnitId> idle_builders() const;
  std::vector<UnitId> idle_factories() const;
  // Selects the candidate after the last one cycled to and looks at it; `message` when none.
  void select_next_of(const std::vector<UnitId>& candidates, std::string_view message);
  void select_and_look(UnitId unit);
  void select_category(std::string_view category, bool add);
  void select_type_on_screen(UnitId unit, const picking::Screen& camera, bool add);
  void add_to_selection(std::span<const UnitId> units);
  void filter_selection(SelectionFilter kind);
  void assign_group(std::size_t group);
  void recall_group(std::size_t group, bool add, bool look);
  // Some selected unit of the local player fires when ordered to attack.
  bool selection_armed() const;
  // The mean of where the units' next orders start.
  std::optional<WorldPoint> builders_start(std::span<const UnitId> units, bool queued) const;

  // ---- Unit lists of the controller's operations ----

  // Commanders on automatic duty hit in the last 30 ticks by a unit neither the local player's nor
  // an ally's (a dead or unknown attacker counts).
  std::vector<UnitId> attacked_commanders() const;
  // Metal cost + energy cost / 60 of the player's finished, living armed mobile units that are not
  // commanders, in whole units.
  std::int64_t army_value(std::uint8_t player) const;
  // The units on an automatic duty.
  std::vector<UnitId> units_on_duty(std::span<const UnitId> units) const;
  // The local player's finished, living selected units whose type switches weapons.
  std::vector<UnitId> switchable_weapons() const;
  // The live selected units that fire on attack; those that fly.
  std::vector<UnitId> selected_attackers() const;
  std::vector<UnitId> selected_aircraft() const;
  // Forgets the remembered enemy buildings that need no ghost: those now the viewer's or an ally's,
  // and those dead or out of full sight whose place the viewer's team sees now (any such without fog).
  void prune_ghosts();
  // The viewer sees the unit in full sight and, when one unit is shown alone, it is that unit.
  bool drawn_unit(const zarn_sim::unit::Unit& unit, std::optional<UnitId> alone) const;

  // ---- Labels, alerts and battle queries ----

  // "You", the seat's name, "AI (Hard, Turtle)" or "Player 4", translated.
  std::string player_label(std::uint8_t player) const;
  // The player whose economy the HUD shows.
  std::uint8_t hud_player() const;
  // An attack on one of the local player's units: alert marks, a minimap mark and, unless a recent
  // alert covers it, a notice.
  void units_attacked(WorldPoint place, UnitId unit, float seconds);
  bool leaving_asks() const;
  bool hosting_others() const;
  std::optional<UnitId> local_commander() const;
  // Some selected unit can take orders of the mode.
  bool mode_available(CommandMode mode) const;
  // The unit a minimap click in `mode` means: the nearest fitting unit the viewer sees within
  // `radius` of the ground point.
  std::optional<UnitId> minimap_mode_unit(CommandMode mode, float x, float z, float radius) const;
  // The metal overlay shows by itself while an extractor is being placed.
  bool metal_overlay_automatic() const;
  // The overlay the HUD shows.
  std::uint8_t overlay_in_effect() const;
  // The overlay key `overlay_index` (0 to 3): shows that overlay, or switches it off.
  void toggle_overlay(std::uint8_t overlay_index);

  // ---- Build placement start and extractor sites ----

  void begin_placement(std::uint64_t unit_type);
  // Why a building of the type cannot stand at the spot, translated.
  std::string cannot_build(std::uint64_t unit_type, std::optional<WorldPoint> spot) const;
  // The best extractor the local player's live selected units can build.
  std::optional<std::uint64_t> area_extractor_type() const;
  // Up to `max_count` free metal sites for extractors of the type within `radius` of the centre,
  // richest first, none overlapping another or a queued building.
  std::vector<WorldPoint> extractor_sites(std::uint64_t unit_type, std::size_t max_count, float centre_x,
                                          float centre_z, float radius) const;
  std::optional<WorldPoint> free_metal_near_commander() const;
  // The best extractor among the build options of the units, in their order.
  std::optional<std::uint64_t> best_extractor(std::span<const zarn_sim::unit::Unit* const> units) const;

  // ---- Commands ----

  // Sends one command of the local player: dropped while spectating; takes the units it orders off
  // duty; applied at once to a shown preview when it changes only the player's own units and
  // settings; then kept for the next tick (a local battle) or handed to the session; while paused
  // the preview is refreshed.
  void issue(zarn_sim::sim::Command command);
  // Appends the command to the next tick's commands and does nothing else.
  void direct(zarn_sim::sim::Command command);
  // Commands of this kind change only the player's own units and settings, so a preview shows them.
  static bool shown_ahead(const zarn_sim::sim::Command& command) noexcept;
  // Not spectating, and some selected unit lives and is the local player's.
  bool can_order() const;
  // The production cue, then one `Produce` of the type and count for every selected unit.
  void produce(std::uint64_t type_id, std::int32_t count);
  // A map signal of kind 0 to 5 at the point: a local mark while spectating or in a replay, a
  // `Signal` command in a local battle or with computer team-mates, else a local mark and a chat line
  // for the other peers.
  void signal(std::uint8_t kind, WorldPoint at);
  // The local player's sharing settings, the newest still waiting in a command first.
  zarn_sim::unit::Sharing sharing() const;
  // The local player's shoot-all switch, the newest still waiting in a command first.
  bool shoot_all() const;
  // The camera's pixel for the world point; none behind the camera.
  static std::optional<std::array<float, 2>> screen_of(const picking::Screen& camera, WorldPoint point);

  // ---- The orders-ahead preview ----

  // The battle's true simulation: the one set aside while a preview is shown, else `sim`. Saves,
  // records, checksums and the network check read this one, never the preview.
  const zarn_sim::sim::Sim& real_sim() const { return next_sim ? *next_sim : sim; }
  zarn_sim::sim::Sim& real_sim() { return next_sim ? *next_sim : sim; }
  // Shows the local player's commands that no tick has run yet: `sim` becomes a copy of the
  // simulation with them applied and the true one is set aside. Nothing when a preview is shown
  // already, for a spectator, in a replay, or without such commands.
  void show_orders_ahead();
  // Puts the true simulation back in place of a shown preview (ticks run only on it).
  void drop_preview();

  // ---- Unit states ----

  // Switches the selection on or off (an empty selection too), with the unit's reply.
  void set_active(bool on);
  void set_repeat(bool on);
  // Absent states are left as they are.
  void set_states(std::optional<std::uint8_t> fire, std::optional<std::uint8_t> movement);
  // Uncloaks a fully cloaked group of the selection's cloakable units, cloaks any other mix.
  void toggle_cloak();
  void stop_selection();
  // Arms the countdown of the selection, or cancels it when every selected unit counts down.
  void self_destruct_selection();
  // Gives back every unit of the local player that the player drives directly.
  void let_go_of_driven_units();
  // The switch state of the selection's switchable units (the complete ones when there are any).
  std::optional<SelectionPower> selection_power() const;

  // ---- Upgrades, enhancements and queue edits ----

  // The type the local player's unit would upgrade into (`queued`: after its queued upgrades).
  std::optional<std::uint64_t> upgrade_step(UnitId unit, bool queued) const;
  // The first upgrade target among the selection, and how many selected units have one.
  std::optional<std::pair<std::uint64_t, std::size_t>> upgrade_offer() const;
  void upgrade_selection(bool queued);
  // Installs (or removes) enhancement `slot` on the selected units of the type, a missing
  // prerequisite queued first.
  void enhance_selection(std::uint64_t unit_type, std::uint16_t slot, bool remove, bool queued);
  // Drops the queued build at `index` of the unit's orders, or moves it to the front.
  void edit_builder_queue(UnitId unit, std::size_t index, bool to_front);
  // Takes the order out of the queue of every selected unit that has it; whether any had.
  bool take_back_queued(const zarn_sim::unit::Order& order);

  // ---- Duties ----

  // Puts the duty constructors among the units on the duty (`ai::kNoDuty` takes them off).
  void set_duty_of(std::span<const UnitId> units, std::uint8_t duty);
  void set_duty(std::uint8_t duty);
  SelectionDuty selection_duty() const;
  // The duty button; none without a duty constructor in the selection.
  std::optional<DutyControl> duty_control() const;
  bool on_duty(UnitId unit) const;
  // The unit's last duty status; tag `kNoDutyStatus` when there is none.
  ai::DutyStatus duty_status(UnitId unit) const;
  // What a unit on duty says it does, none while it works or without a status.
  std::optional<std::string> duty_line(UnitId unit) const;

  // ---- Weapon switching ----

  std::optional<WeaponToggle> weapon_toggle() const;
  std::string weapon_toggle_label() const;
  std::string weapon_toggle_tip() const;
  // Switches the selection's switchable units over, or back when all use their other weapons.
  void toggle_selection_weapons();

  // Owned parts.
  std::vector<conquest::Veteran> veterans;
  records::MatchProgress progress;
  std::string planet;
  std::string map_title;
  std::optional<profiles::BattleRecord> record;
  records::Debrief debrief;
  zarn_sim::sim::Sim sim;
  scene::Scene scene;
  features::FeatureView features;
  effects::Effects effects;
  std::vector<zarn_ai::SkirmishAi> ais;  // one per computer player, in player order
  zarn_formats::tnt::TntMap map;
  records::GameSetup setup;
  std::optional<missions::Mission> mission;
  std::optional<missions::ScenarioRun> scenario;
  std::vector<UnitId> shown_units;
  std::vector<std::pair<missions::BriefColor, std::string>> briefing;
  std::array<std::vector<UnitId>, kControlGroups> groups;
  std::vector<AlertMark> alert_marks;
  std::vector<AttackMark> attack_marks;
  std::vector<std::pair<UnitId, UnitId>> replacements;  // old, new; newest last
  std::vector<Ping> pings;
  std::optional<deck::Radial> radial;
  std::vector<OrderMark> order_marks;
  std::vector<RecentMove> recent_moves;
  std::optional<ai::DutyOfficer> duty;
  std::string player_name;
  std::optional<std::string> chat_draft;
  std::vector<chat::ChatLine> chat_lines;
  std::vector<chat::ChatLine> chat_log;
  std::vector<std::string_view> cues;  // interface sound names, each at most once a frame
  std::optional<chat::Chatter> chatter;
  std::vector<chat::ChatLine> transcript;
  std::vector<chat::MusicRequest> music_requests;
  std::optional<net::Session> session;
  records::Recording recording;
  films::Tally tally;
  std::optional<Playback> playback;
  std::vector<UnitId> selection;
  std::optional<Placement> placement;
  std::vector<std::vector<std::array<float, 16>>> plan_matrices;
  std::map<std::uint64_t, scene::Pose> pose_cache;
  minimap::FogView fog;
  std::map<UnitId, RememberedBuilding> enemy_recall;
  std::vector<zarn_sim::sim::Command> pending;
  std::unique_ptr<zarn_sim::sim::Sim> next_sim;
  std::vector<std::pair<zarn_sim::sim::Command, std::uint64_t>> sent;
  std::optional<std::vector<WorldPoint>> formation_line;
  std::vector<GoalSpot> goal_spots;
  keys::Bindings bindings;
  std::vector<Kill> kill_feed;
  Told told;
  std::shared_ptr<records::ReplayScan> replay_scan;
  std::shared_ptr<IdleUnitsCell> idle_cache = std::make_shared<IdleUnitsCell>();
  std::vector<Notice> notices;
  history::History history;
  std::vector<zarn_sim::events::SimEvent> tick_events;
  std::vector<UnitSound> replies;

  // Plain values of the controller.
  std::uint64_t sim_generation = 0;
  std::optional<std::uint64_t> release_at;
  std::optional<std::uint64_t> check_tick;
  std::optional<std::uint64_t> check_hash;
  std::optional<std::pair<float, float>> start_view;
  std::uint64_t data_hash = 0;
  std::optional<AlertMark> last_ally_alert;
  std::optional<PickedUnit> picked_unit;
  std::optional<UnitId> marked_unit;
  std::optional<UnitId> hovered;
  std::optional<UnitId> last_cycled;
  std::optional<std::pair<std::size_t, std::chrono::steady_clock::time_point>> last_recall;
  MonotonicClock clock = std::chrono::steady_clock::now;
  std::optional<WorldPoint> pointer_ground;
  // The input handling's view of this frame: the force-fire modifier held, the queue flag, and the
  // classic layout where Left both selects and orders.
  bool force_fire_held = false;
  bool queue_held = false;
  bool order_button_left = false;
  Vision vision;
  float stall_seconds = 0.0F;
  float speed = 1.0F;
  float tick_clock = 0.0F;
  float notice_pace = 1.0F;
  float tick_ms_avg = 0.0F;
  std::uint32_t ticks_this_frame = 0;
  float tick_ms_this_frame = 0.0F;
  std::uint8_t watch_mode = 0;
  std::uint8_t watched = 0;
  bool spectating = true;
  bool team_watch = false;
  std::uint8_t battle_state = kUndecided;
  bool paused = false;
  bool no_duties = false;
  std::uint8_t frame_guard = 1;
  std::uint8_t local = 0;
  // Kept by the input handling and the tick's reactions.
  std::uint8_t command_mode = kNoCommandMode;
  bool won_after_defeat = false;
  bool allies_told = false;
  std::optional<float> last_metal_alert;  // battle seconds
  std::optional<float> last_energy_alert;
  std::optional<AlertMark> last_attack_alert;  // the last "Units under attack" notice
  // The player switched off the metal overlay that shows while an extractor is being placed.
  bool metal_overlay_off = false;
  bool tutorial = false;
  // How the viewer's player sees units; the simulation's own test unless replaced.
  SightTest seen_by = team_sight;

  // The last self-destruct countdown second announced.
  std::optional<std::uint64_t> last_countdown;
  // Makes the duty officer when the first duty is given; empty: duties cannot run in this battle.
  ai::DutyMaker make_duty;

  // Plain values the interface sets and reads.
  std::optional<std::chrono::steady_clock::time_point> last_order_at;
  bool show_build_plans = false;
  bool show_reach = false;
  bool team_markers = false;
  bool strategic_icons = true;
  std::uint8_t health_bars = 0;
  std::uint8_t range_overlays = 0;

  // Plain values the HUD sets and reads.
  std::uint8_t hud_cursor = kNoCursor;
  std::optional<WorldPoint> look_at;
  bool menu_open = false;
  bool cast_view = false;
  std::uint8_t overlay = kNoOverlay;
  bool history_open = false;
  bool cheat_panel_open = false;
  bool share_panel_open = false;
  bool players_panel_open = false;
  bool players_legend = false;
  bool chat_to_allies = false;
  bool chat_just_opened = false;
  bool own_cursors = true;
  bool compat_playback = false;
  std::optional<Spawning> spawning;
  bool no_shake = false;
  bool singing = false;
  bool cheats_used = false;
  std::optional<Allegiance> allegiance;
  // The subject of the unit information card.
  std::optional<UnitId> info_panel;
};

}  // namespace zarn_solvane::game
