// One unit of a battle: the `Unit` record kept in a slot of the simulation, with the defaults a new
// unit starts from, and its small operations: experience rank, weapon retargeting, forgetting aims,
// the armed test, cloak costs, the world position of a script piece, and the ramp height of a
// `Way`. The movement fields and the order machine's fields are stored here and set by their own
// modules; this module only gives their start values. Plain values (a unit owns its script
// instance, queues and lists): one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_sim/cob.hpp"
#include "zarn_sim/direct_input.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/order.hpp"
#include "zarn_sim/rng.hpp"
#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/unit_types.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::unit {

using fixed::Fx;
using fixed::FxVec3;

inline constexpr std::size_t kWeaponSlots = defs::kWeaponSlots;
// The bound of remaining distances that nothing has measured yet.
inline constexpr std::int64_t kFarRaw = fixed::kFxClampMax;

// A ramp: positions along `direction` from `origin` between the two distances climb from the
// origin's height to a top height.
struct Way {
  Fx start;
  Fx end;
  FxVec3 origin;
  FxVec3 direction;

  // The ramp's height under `position`: the origin's height before the start, a straight rise
  // towards `top` up to the end, none beyond it or for a way without a horizontal direction.
  std::optional<Fx> floor(const FxVec3& position, Fx top) const noexcept;
  friend bool operator==(const Way&, const Way&) = default;
};

// One weapon slot of a unit.
struct WeaponState {
  std::optional<Target> target;
  std::optional<Target> manual_target;  // what manual fire aims at
  bool aimed = false;
  bool aim_started = false;  // the second aiming flag; firing clears it
  // The combat code's three timing values; the first and the third count down to 0 a tick.
  std::array<std::uint32_t, 3> timing{};
  // A unit the slot's target search skips while the frame is below the stored frame.
  std::optional<std::pair<UnitId, std::uint64_t>> ignored;
  // The last friendly-fire answer: the target, the frame it holds until, the answer.
  std::optional<std::tuple<Target, std::uint64_t, bool>> friend_check;
  std::uint64_t aim_tick = 0;       // frame the aim script was last started
  std::int32_t aim_heading = 0;     // relative to the unit, of the last aim started
  std::int32_t aim_pitch = 0;
  friend bool operator==(const WeaponState&, const WeaponState&) = default;
};

// Cloak costs: energy a second while still and while moving, and the detection distance.
using CloakCosts = defs::Cloak;

// The values that replace the type's while enhancements are installed.
struct Boost {
  defs::WeaponSlots weapons;
  std::optional<CloakCosts> cloak;
  std::optional<defs::RemoteView> remote_view;
  std::optional<defs::RegenAura> regen_aura;
  std::optional<defs::Shield> ability_shield;  // the ability block's shield
  Fx max_health;
  std::uint64_t heal_ticks = 0;
  std::optional<defs::RegenAura> healing_aura;
  std::optional<defs::Shield> shield;
  Fx sight_range;
  Fx radar_range;
  Fx sonar_range;
  defs::SenseRanges jam_ranges{};
  defs::SenseRanges stealth_ranges{};
  bool stealth = false;
  Fx metal_make;     // a tick, in place of the type's
  Fx energy_make;    // a tick, in place of the type's
  Fx energy_upkeep;  // a tick, paid whether the unit is active or not
  Fx work_rate;
  friend bool operator==(const Boost&, const Boost&) = default;
};

// A building that gives this one an adjacency bonus, with the rule's byte.
struct AdjacencyGiver {
  UnitId unit;
  std::uint8_t value = 0;
  friend bool operator==(const AdjacencyGiver&, const AdjacencyGiver&) = default;
};

// Bonus fractions from touching buildings (0 = no bonus), applied as x max(0, 1.0 + fraction).
struct Adjacency {
  Fx build_energy;
  Fx build_metal;
  Fx energy_use;
  Fx energy_per_shot;
  Fx reload_time;
  Fx energy_make;
  Fx metal_make;
  std::vector<AdjacencyGiver> givers;
  friend bool operator==(const Adjacency&, const Adjacency&) = default;
};

// A placed building's footprint as the adjacency refresh last saw it: corner cell, owner, size.
struct Footprint {
  std::int32_t x = 0;
  std::int32_t z = 0;
  std::uint8_t owner = 0;
  std::int32_t size_x = 0;
  std::int32_t size_z = 0;
  friend bool operator==(const Footprint&, const Footprint&) = default;
};

// Why and by whom a unit died.
struct DeathRecord {
  std::uint32_t cause = 0;
  std::uint32_t killer_slot = 0;
  std::uint32_t killer_generation = 0;
  friend bool operator==(const DeathRecord&, const DeathRecord&) = default;
};

// The exit ramp a factory assigned to a unit it releases.
struct FactoryExit {
  std::uint8_t exit = 0;
  std::optional<Way> ramp;
  friend bool operator==(const FactoryExit&, const FactoryExit&) = default;
};

// A player steering the unit directly.
struct DirectControl {
  std::uint8_t player = 0;
  std::optional<std::uint64_t> frame;
  std::uint64_t expires = 0;
  std::optional<std::uint64_t> fire_deadline;
  DirectInput input;
  friend bool operator==(const DirectControl&, const DirectControl&) = default;
};

// An aircraft's claimed place on an air pad: the pad and the model piece it sets down on (none: the
// pad's top).
struct AirPad {
  UnitId pad;
  std::optional<std::uint64_t> spot;
  friend bool operator==(const AirPad&, const AirPad&) = default;
};

// A builder's memo of how it approaches its work target.
struct WorkMemo {
  UnitId target;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint64_t c = 0;
  std::int32_t e = 0;
  std::int8_t f = 0;
  friend bool operator==(const WorkMemo&, const WorkMemo&) = default;
};

// A transport's pick-up or drop under way.
struct PendingTransfer {
  UnitId passenger;
  std::uint64_t since = 0;
  friend bool operator==(const PendingTransfer&, const PendingTransfer&) = default;
};

// Work a unit does on itself: an enhancement (by index) or an upgrade (by unit type index).
struct SelfWork {
  std::variant<std::uint16_t, std::uint64_t> job;
  std::uint64_t work_done = 0;
  Fx waived_metal;
  friend bool operator==(const SelfWork&, const SelfWork&) = default;
};

struct TeleportJob {
  FxVec3 destination;
  std::array<std::uint64_t, 3> values{};
  friend bool operator==(const TeleportJob&, const TeleportJob&) = default;
};

// A drone a carrier is building.
struct DroneBuild {
  std::uint64_t type_index = 0;
  Fx work_done;
  friend bool operator==(const DroneBuild&, const DroneBuild&) = default;
};

struct ShieldState {
  Fx charge;
  bool up = false;
  std::uint8_t collapse = 0;
  std::uint64_t countdown = 0;
  std::uint64_t last_hit = 0;
  friend bool operator==(const ShieldState&, const ShieldState&) = default;
};

// A formation the unit belongs to and its place in it.
struct FormationPlace {
  std::uint32_t formation = 0;
  FxVec3 place;
  friend bool operator==(const FormationPlace&, const FormationPlace&) = default;
};

// The movement state that path planning and locomotion keep on the unit.
struct Route {
  std::vector<world::Cell> waypoints;
  std::uint8_t state = 0;
  std::uint32_t progress = 0;
  Fx best_remaining = Fx::from_raw(kFarRaw);
  std::uint32_t stalled_crowded = 0;  // ticks without progress while crowded, the tick before
  std::uint32_t stalled_pushed = 0;   // ... while pushed
  std::optional<FxVec3> end;
  std::optional<FxVec3> destination;
  std::optional<std::uint64_t> planned;  // written first by path planning
  std::optional<std::uint64_t> pickup;   // set together with a pick-up point
  friend bool operator==(const Route&, const Route&) = default;
};

struct Unit {
  // Identity and body.
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  std::uint64_t type_index = 0;
  std::uint8_t owner = 0;
  FxVec3 position;
  std::int32_t heading = 0;  // 16-bit angles held in 32 bits
  std::int32_t pitch = 0;
  std::int32_t roll = 0;
  Fx speed;
  Fx health = Fx::from_int(1);
  Fx build_progress = Fx::from_int(1);
  std::uint64_t work_done = 0;
  Fx experience;
  bool dead = false;
  std::uint64_t start_frame = 0;

  // States.
  bool active = false;
  bool powered = true;
  bool in_build_stance = false;
  bool wants_cloak = false;
  bool cloaked = false;
  std::uint64_t detected_by = 0;
  std::uint64_t decloaked_until = 0;
  bool moving = false;
  std::uint8_t fire_state = 2;
  std::uint8_t move_state = 1;
  std::uint32_t stockpile = 0;

  // Links.
  std::optional<UnitId> carrier;
  std::optional<std::uint64_t> attached_piece;
  std::vector<UnitId> passengers;
  std::optional<UnitId> work_target;
  std::deque<Order> orders;
  std::array<WeaponState, kWeaponSlots> weapons{};
  std::optional<cob::CobInstance> script;
  std::optional<Boost> boost;
  std::optional<Adjacency> adjacency;
  std::optional<Footprint> recorded_footprint;  // the adjacency refresh's last view of it
  std::optional<std::pair<std::int32_t, std::int32_t>> placement;  // (column, row)
  std::optional<FxVec3> remote_viewing;
  sim::Pcg32 rng;

  // Fields whose rules other modules give.
  std::uint64_t kills = 0;
  bool completed = false;
  bool busy = false;
  bool yard_open = false;
  bool armoured = false;
  bool hold_still = false;
  bool parked = false;
  std::uint8_t occupancy_code = 255;
  std::uint32_t nano_piece_known = 0;
  std::uint32_t nano_piece = 0;
  std::optional<UnitId> built_by;
  std::optional<FactoryExit> factory_exit;
  std::vector<UnitId> products;
  std::deque<std::uint64_t> factory_queue;
  std::vector<UnitId> drones;
  std::optional<UnitId> drone_carrier;
  std::optional<std::uint64_t> abandoned_since;
  std::optional<std::uint64_t> reclaimed_at;
  Fx waived_metal;
  Fx held_back_metal;
  std::optional<std::uint64_t> self_destruct_at;
  bool self_destruct_requested = false;  // set by the player's request, not by resigning
  bool detonates = false;                 // the self-destruct of a kamikaze that met an enemy
  bool death_handled = false;
  bool quiet_removal = false;
  DeathRecord death_record;
  std::optional<DirectControl> direct_control;

  // Movement state.
  Route route;
  std::uint64_t last_crowded = 0;
  std::uint64_t second_crowded = 0;
  std::uint64_t yield_until = 0;
  std::optional<std::int32_t> arrival_heading;
  std::vector<FormationPlace> formation_places;
  bool landed = false;
  std::optional<std::array<std::uint64_t, 3>> move_record;  // an idle aircraft's circle centre: raw x, y, z
  std::uint32_t idle_ticks = 0;
  std::uint8_t flight_state = 255;  // the flight state last told the script (0 ... 3)
  std::optional<AirPad> air_pad;
  // An aircraft's cruise height above the ground in place of its type's, from being put in flight.
  std::optional<Fx> cruise_override;

  // Order machine and combat state.
  bool skip_orders = false;
  bool radar_guided = false;
  std::optional<FxVec3> order_point;
  std::array<bool, 2> attack_run{};
  std::int8_t attack_side = 0;
  std::uint32_t attack_passes = 0;
  std::optional<WorkMemo> work_memo;
  std::optional<PendingTransfer> pending_transfer;
  std::optional<UnitId> last_attacker;
  Fx last_damage;
  std::uint64_t repair_work = 0;
  std::optional<FxVec3> build_site;
  std::uint64_t capture_progress = 0;
  std::uint8_t work_target_flag = 0;
  std::optional<SelfWork> self_work;
  std::vector<std::uint16_t> enhancements;
  bool quiet_order = false;
  bool toggle = false;
  std::optional<std::uint8_t> boarding;
  std::optional<TeleportJob> teleport_job;
  std::vector<Order> rally_orders;
  bool repeat = false;  // a factory starts each finished entry again at the back of its queue
  std::uint64_t stockpile_progress = 0;
  std::optional<DroneBuild> drone_build;
  std::optional<ShieldState> shield;
  // The order machine's memory, outside the checksum: the last at most 8 abandoned work targets
  // (oldest first), the frame of the last hit (with `last_attacker`), and the frame from which a
  // `WaitAttacked` at the head of the queue watches for hits.
  std::vector<std::uint64_t> given_up;
  std::uint64_t last_hit = 0;
  std::optional<std::uint64_t> wait_since;

  Unit() = default;
  // A new unit with the defaults above; its generator is seeded from its id.
  Unit(std::uint32_t slot, std::uint32_t generation, std::uint64_t type_index, std::uint8_t owner,
       const FxVec3& position);

  UnitId id() const noexcept { return {slot, generation}; }

  // The generator of a unit id mixed with `extra` (0 for a new unit; spawning passes the seed).
  static sim::Pcg32 rng_for(std::uint32_t slot, std::uint32_t generation, std::uint64_t extra = 0) noexcept;

  // 0 ... 3 from the experience: 1.0 reaches 1, 3.0 reaches 2, 6.0 reaches 3.
  std::uint8_t rank() const noexcept;
  // Gives weapon slot `weapon` (0 ... 7; anything else stops the program) a new target; a changed
  // target clears the slot's aiming flags and makes the script's aims for it record nothing.
  void retarget(std::size_t weapon, const std::optional<Target>& target);
  // Clears every slot's aiming flags and supersedes the script's aims; targets are kept.
  void forget_aims();
  // Whether the boost's weapon list (when given) or else the type's holds a weapon.
  static bool armed(const defs::WeaponSlots* boost_weapons, const defs::UnitType& type) noexcept;
  // The boost's cloak costs when the unit has a boost; else the type's when its "cloakcost" is
  // above 0; else none.
  std::optional<CloakCosts> cloak_costs(const defs::UnitType& type) const;
};

// The world position of model piece `piece` of `unit`: its offsets and the script's animation
// (moves and turns of the matching script pieces) up through at most 256 ancestors, turned by the
// unit's roll, pitch and heading, added to its position and lowered by the type's waterline. A
// piece past the model's list contributes nothing of its own.
FxVec3 piece_world_position(const Unit& unit, const defs::UnitType& type, const cob::CobInstance* script,
                            std::uint64_t piece);

}  // namespace zarn_sim::unit
