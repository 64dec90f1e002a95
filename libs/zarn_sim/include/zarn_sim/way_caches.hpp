// The way planner's memory across calls and ticks: the flow-field cache (which fields exist to
// route through, kept valid by repairs), the path cache (which earlier search answers a request),
// the memory of failed flow routes, the per-tick flow demand, the open-goal and nearest-cell
// caches (answers a fresh computation would repeat), and the planner's work statistics. The
// simulation holds one of each and hands them the world and the tick; copying the simulation
// copies them, flow fields being shared until one side repairs its own.
//
// Every map here is only looked up, scanned for a minimum under a stated total order, or pruned,
// so no result depends on its iteration order. Simulation thread only (the repairs of the
// flow-cache step run on the data-parallel pool, each on a field of its own).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/flow_field.hpp"
#include "zarn_sim/unit.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::sim {

using world::Cell;
using world::MoveSpec;
using world::World;

// ---- Statistics ---------------------------------------------------------------------------------

// The planner's work, only ever increased; nothing in the simulation reads it back.
struct WayStats {
  std::uint64_t searches = 0;         // A* searches run
  std::uint64_t flows_built = 0;      // flow fields built (a detour that builds twice counts once)
  std::uint64_t flow_repairs = 0;     // flow-field repairs started
  std::uint64_t routes_found = 0;     // ways found through flow fields (and detour routes)
  std::uint64_t flow_micros = 0;      // building and repairing fields
  std::uint64_t route_micros = 0;     // reading routes from fields
  std::uint64_t planning_micros = 0;  // way planning in all
  friend bool operator==(const WayStats&, const WayStats&) = default;
};

using WayClock = std::chrono::steady_clock;

// Whole microseconds from `start` to `end` (whole seconds times 1,000,000 plus nanoseconds / 1000);
// 0 when `end` reads earlier.
std::uint64_t micros_between(WayClock::time_point start, WayClock::time_point end) noexcept;

// ---- Flow cache ---------------------------------------------------------------------------------

struct FlowKey {
  MoveSpec spec;
  Cell goal;
  friend constexpr bool operator==(const FlowKey&, const FlowKey&) = default;
};
struct FlowKeyHash {
  std::size_t operator()(const FlowKey& key) const noexcept;
};

// A field handed to a route reader: it stays valid and unchanged while the cache repairs or drops
// its own entry.
using FlowHandle = std::shared_ptr<const path::FlowField>;

class FlowCache {
 public:
  static constexpr std::size_t kLimit = 32;
  // A field this old is no longer handed out (it stays until evicted or replaced).
  static constexpr std::uint64_t kMaxAgeTicks = 900;
  // A field is repaired at most once in this many ticks, and only after a cell was taken.
  static constexpr std::uint64_t kRepairTicks = 8;

  // The cached field of `key`, repaired first when a cell was taken since its last repair and that
  // was at least 8 ticks ago (a field shared with another holder is copied first); none without
  // an entry, for a field 900 or more ticks old, or when the repair fails (the entry is dropped).
  FlowHandle current(const FlowKey& key, const World& world, std::uint64_t now, WayStats& stats);
  // Puts the field under `key`, replacing an entry with that key; a new key in a full cache first
  // evicts the field with the least `built_at` (then goal x, goal z and the movement rule's fields).
  void keep(const FlowKey& key, std::shared_ptr<path::FlowField> field);

  // The tick's step before the order phase: repairs every due field (a cell was taken since, its
  // last repair at least 8 ticks ago, built less than 900 ticks ago), one pool task per field
  // when `parallel`, and drops those whose repair failed; counts every due field as a repair.
  void repair_step(const World& world, std::uint64_t now, WayStats& stats, bool parallel);
  // Repairs the fields of `due` (keys of this cache), copying a shared one first; returns the
  // keys whose repair failed, in the order of `due`. The results do not depend on the pool.
  std::vector<FlowKey> repair_flows(const std::vector<FlowKey>& due, const World& world, std::uint64_t now,
                                    bool parallel);

  std::size_t size() const noexcept { return entries_.size(); }
  bool contains(const FlowKey& key) const { return entries_.contains(key); }
  void erase(const FlowKey& key) { entries_.erase(key); }
  // Calls visit(key, field) for every entry, in no stated order: for scans for a minimum.
  template <class Visit>
  void scan(Visit&& visit) const {
    for (const auto& [key, field] : entries_) visit(key, static_cast<const path::FlowField&>(*field));
  }
  // The entry itself, for tests of sharing (null without one).
  const path::FlowField* peek(const FlowKey& key) const;

 private:
  std::unordered_map<FlowKey, std::shared_ptr<path::FlowField>, FlowKeyHash> entries_;
};

// ---- Path cache ---------------------------------------------------------------------------------

struct PathKey {
  MoveSpec spec;
  Cell coarse_start;  // the start anchor shifted right by 2: units in one 4 x 4 block share a search
  Cell goal;
  std::int32_t near = 0;
  friend constexpr bool operator==(const PathKey&, const PathKey&) = default;
};
struct PathKeyHash {
  std::size_t operator()(const PathKey& key) const noexcept;
};

// An earlier search's answer.
struct CachedPath {
  std::vector<Cell> path;  // anchor cells as the search returned them
  fixed::FxVec3 end;       // the end point to store with the path
  std::uint64_t made = 0;  // the tick it was stored
  // The world counter that validates it: `block_serial` for a search that reached its goal,
  // `change_serial` for one that did not.
  std::uint64_t stamp = 0;
  bool partial = false;  // the search did not reach its goal
  friend bool operator==(const CachedPath&, const CachedPath&) = default;
};

class PathCache {
 public:
  static constexpr std::uint64_t kMaxAgeTicks = 300;
  static constexpr std::uint64_t kInitialLimit = 4096;

  static PathKey key(const MoveSpec& spec, Cell start, Cell goal, std::int32_t near) noexcept;

  // The entry under `key` while its stamp equals the world's counter and it is less than 300
  // ticks old; null otherwise (an invalid entry stays until replaced or purged).
  const CachedPath* find(const PathKey& key, const World& world, std::uint64_t now) const;
  // Stores a path; a cache above its limit first drops every entry 300 or more ticks old and sets
  // the limit to twice the entries left (at least 4096).
  void store(const PathKey& key, CachedPath path, std::uint64_t now);

  std::size_t size() const noexcept { return entries_.size(); }
  std::uint64_t limit() const noexcept { return limit_; }

 private:
  std::unordered_map<PathKey, CachedPath, PathKeyHash> entries_;
  std::uint64_t limit_ = kInitialLimit;
};

// ---- Goal caches --------------------------------------------------------------------------------

struct SpecCellKey {
  MoveSpec spec;
  Cell cell;
  friend constexpr bool operator==(const SpecCellKey&, const SpecCellKey&) = default;
};
struct SpecCellKeyHash {
  std::size_t operator()(const SpecCellKey& key) const noexcept;
};

// The open cell of each goal, stamped with the world's `change_serial` it was computed under.
class OpenGoals {
 public:
  static constexpr std::size_t kLimit = 4096;

  // The cell to aim at for a goal (`path::open_goal`), computed again when the occupancy changed
  // since the cached answer; the computing time counts as planning.
  Cell open_goal(const World& world, const MoveSpec& spec, Cell goal, WayStats& stats);

  // The cached answer when its stamp is `stamp`.
  std::optional<Cell> find(const MoveSpec& spec, Cell goal, std::uint64_t stamp) const;
  // Stores an answer, replacing a stale one; a full cache is emptied first.
  void insert(const MoveSpec& spec, Cell goal, Cell open, std::uint64_t stamp);
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    Cell open;
    std::uint64_t stamp = 0;
  };
  std::unordered_map<SpecCellKey, Entry, SpecCellKeyHash> entries_;
};

struct NearestKey {
  MoveSpec spec;
  std::uint32_t component = 0;
  Cell goal;
  friend constexpr bool operator==(const NearestKey&, const NearestKey&) = default;
};
struct NearestKeyHash {
  std::size_t operator()(const NearestKey& key) const noexcept;
};

// The nearest cell of a region to a goal (`World::nearest_in_component`); never stale, as regions
// do not change during a battle.
class NearestCells {
 public:
  static constexpr std::size_t kLimit = 8192;

  // The cached answer (itself possibly none), or null when not cached.
  const std::optional<Cell>* find(const NearestKey& key) const;
  // Stores an answer; a full cache is emptied first.
  void insert(const NearestKey& key, std::optional<Cell> nearest);
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  std::unordered_map<NearestKey, std::optional<Cell>, NearestKeyHash> entries_;
};

// ---- Flow demand and failed routes --------------------------------------------------------------

// How many searches of one tick went to one goal, and the box of their start cells.
struct Demand {
  std::uint32_t count = 0;
  Cell least;
  Cell greatest;
  friend constexpr bool operator==(const Demand&, const Demand&) = default;
};

class FlowDemand {
 public:
  // Emptied at the start of every tick.
  void clear() noexcept { entries_.clear(); }
  // Counts one search from `start` to `goal` and widens the goal's box to hold `start`.
  const Demand& add(const MoveSpec& spec, Cell goal, Cell start);
  const Demand* find(const MoveSpec& spec, Cell goal) const;
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  std::unordered_map<SpecCellKey, Demand, SpecCellKeyHash> entries_;
};

struct UnitIdHash {
  std::size_t operator()(const unit::UnitId& id) const noexcept;
};

// Units whose flow route failed, with the goal point and the tick: such a unit stays out of flow
// groups for 900 ticks while it keeps asking for the same point.
class FailedRoutes {
 public:
  static constexpr std::size_t kLimit = 65536;
  static constexpr std::uint64_t kMemoryTicks = 900;

  // Replaces the unit's entry; a full map is emptied first.
  void record(unit::UnitId unit, const fixed::FxVec3& goal, std::uint64_t now);
  // The unit's entry names exactly this goal point and is less than 900 ticks old.
  bool failed_recently(unit::UnitId unit, const fixed::FxVec3& goal, std::uint64_t now) const;
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    fixed::FxVec3 goal;
    std::uint64_t tick = 0;
  };
  std::unordered_map<unit::UnitId, Entry, UnitIdHash> entries_;
};

}  // namespace zarn_sim::sim
