// The way planner's caches and statistics.
#include "zarn_sim/way_caches.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include "zarn_sim/path.hpp"

namespace zarn_sim::sim {

namespace {

// splitmix64's finaliser over a running sum: fixed and seedless.
std::uint64_t mix(std::uint64_t state, std::uint64_t value) noexcept {
  std::uint64_t z = state + value + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t mix_cell(std::uint64_t state, Cell cell) noexcept {
  return mix(state, (std::uint64_t{static_cast<std::uint32_t>(cell.x)} << 32) | static_cast<std::uint32_t>(cell.z));
}

std::uint64_t spec_hash(const MoveSpec& spec) noexcept { return world::SpecHash{}(spec); }

// now >= since + ticks, the sum saturating.
bool at_least(std::uint64_t now, std::uint64_t since, std::uint64_t ticks) noexcept {
  return since <= std::numeric_limits<std::uint64_t>::max() - ticks && now >= since + ticks;
}

// Due for repair: a cell was taken since the last repair, which was at least 8 ticks ago.
bool repair_due(const path::FlowField& field, const World& world, std::uint64_t now) noexcept {
  return field.seen_blocks != world.block_serial() && at_least(now, field.used_at, FlowCache::kRepairTicks);
}

// The eviction order of the flow cache: least `built_at`, then goal x, goal z, then the movement rule.
auto eviction_rank(const FlowKey& key, const path::FlowField& field) {
  const MoveSpec& s = key.spec;
  return std::tuple{field.built_at, key.goal.x,  key.goal.z,  s.footprint_x, s.footprint_z,
                    s.max_slope,    s.max_depth, s.min_depth, s.hover};
}

}  // namespace

std::uint64_t micros_between(WayClock::time_point start, WayClock::time_point end) noexcept {
  if (end < start) return 0;
  const auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
  const auto nanos = static_cast<std::uint64_t>(span);
  return nanos / 1'000'000'000 * 1'000'000 + nanos % 1'000'000'000 / 1000;
}

std::size_t FlowKeyHash::operator()(const FlowKey& key) const noexcept {
  return mix_cell(spec_hash(key.spec), key.goal);
}

std::size_t PathKeyHash::operator()(const PathKey& key) const noexcept {
  return mix(mix_cell(mix_cell(spec_hash(key.spec), key.coarse_start), key.goal), static_cast<std::uint32_t>(key.near));
}

std::size_t SpecCellKeyHash::operator()(const SpecCellKey& key) const noexcept {
  return mix_cell(spec_hash(key.spec), key.cell);
}

std::size_t NearestKeyHash::operator()(const NearestKey& key) const noexcept {
  return mix_cell(mix(spec_hash(key.spec), key.component), key.goal);
}

std::size_t UnitIdHash::operator()(const unit::UnitId& id) const noexcept {
  return mix(mix(0, id.slot), id.generation);
}

// ---- Flow cache ---------------------------------------------------------------------------------

FlowHandle FlowCache::current(const FlowKey& key, const World& world, std::uint64_t now, WayStats& stats) {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  std::shared_ptr<path::FlowField>& field = found->second;
  if (at_least(now, field->built_at, kMaxAgeTicks)) return nullptr;
  if (repair_due(*field, world, now)) {
    const auto start = WayClock::now();
    // Holders of the old handle keep the field they were given.
    if (field.use_count() > 1) field = std::make_shared<path::FlowField>(*field);
    const bool repaired = field->repair(world, now);
    ++stats.flow_repairs;
    const std::uint64_t spent = micros_between(start, WayClock::now());
    stats.planning_micros += spent;
    stats.flow_micros += spent;
    if (!repaired) {
      entries_.erase(found);
      return nullptr;
    }
  }
  return field;
}

void FlowCache::keep(const FlowKey& key, std::shared_ptr<path::FlowField> field) {
  if (entries_.size() >= kLimit && !entries_.contains(key)) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (eviction_rank(it->first, *it->second) < eviction_rank(oldest->first, *oldest->second)) oldest = it;
    }
    entries_.erase(oldest);
  }
  entries_.insert_or_assign(key, std::move(field));
}

std::vector<FlowKey> FlowCache::repair_flows(const std::vector<FlowKey>& due, const World& world, std::uint64_t now,
                                             bool parallel) {
  // Each task repairs a field of its own: the entry itself when the cache is its only holder,
  // else a private copy that replaces the entry afterwards.
  struct Task {
    std::shared_ptr<path::FlowField> field;
    bool shared = false;
    bool repaired = false;
  };
  std::vector<Task> tasks;
  tasks.reserve(due.size());
  for (const FlowKey& key : due) {
    const auto& field = entries_.at(key);
    tasks.push_back(Task{field, field.use_count() > 1, false});
  }
  const auto run = [&](std::size_t i) {
    Task& task = tasks[i];
    if (task.shared) task.field = std::make_shared<path::FlowField>(*task.field);
    task.repaired = task.field->repair(world, now);
  };
  if (parallel && tasks.size() >= 2) {
    tbb::parallel_for(std::size_t{0}, tasks.size(), run);
  } else {
    for (std::size_t i = 0; i < tasks.size(); ++i) run(i);
  }
  std::vector<FlowKey> failed;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (!tasks[i].repaired) {
      failed.push_back(due[i]);
    } else if (tasks[i].shared) {
      entries_.at(due[i]) = std::move(tasks[i].field);
    }
  }
  return failed;
}

void FlowCache::repair_step(const World& world, std::uint64_t now, WayStats& stats, bool parallel) {
  using Rank = decltype(eviction_rank(std::declval<const FlowKey&>(), std::declval<const path::FlowField&>()));
  std::vector<std::pair<Rank, FlowKey>> ranked;
  for (const auto& [key, field] : entries_) {
    if (repair_due(*field, world, now) && !at_least(now, field->built_at, kMaxAgeTicks)) {
      ranked.emplace_back(eviction_rank(key, *field), key);
    }
  }
  if (ranked.empty()) return;
  // A fixed task order, whatever the map's.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FlowKey> due;
  due.reserve(ranked.size());
  for (const auto& entry : ranked) due.push_back(entry.second);

  const auto start = WayClock::now();
  for (const FlowKey& key : repair_flows(due, world, now, parallel)) entries_.erase(key);
  stats.flow_repairs += due.size();
  const std::uint64_t spent = micros_between(start, WayClock::now());
  stats.planning_micros += spent;
  stats.flow_micros += spent;
}

const path::FlowField* FlowCache::peek(const FlowKey& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second.get();
}

// ---- Path cache ---------------------------------------------------------------------------------

PathKey PathCache::key(const MoveSpec& spec, Cell start, Cell goal, std::int32_t near) noexcept {
  return PathKey{spec, Cell{start.x >> 2, start.z >> 2}, goal, near};
}

const CachedPath* PathCache::find(const PathKey& key, const World& world, std::uint64_t now) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  const CachedPath& path = found->second;
  const std::uint64_t counter = path.partial ? world.change_serial() : world.block_serial();
  if (path.stamp != counter || at_least(now, path.made, kMaxAgeTicks)) return nullptr;
  return &path;
}

void PathCache::store(const PathKey& key, CachedPath path, std::uint64_t now) {
  if (entries_.size() > limit_) {
    std::erase_if(entries_, [now](const auto& entry) { return at_least(now, entry.second.made, kMaxAgeTicks); });
    limit_ = std::max<std::uint64_t>(2 * std::uint64_t{entries_.size()}, kInitialLimit);
  }
  entries_.insert_or_assign(key, std::move(path));
}

// ---- Goal caches --------------------------------------------------------------------------------

Cell OpenGoals::open_goal(const World& world, const MoveSpec& spec, Cell goal, WayStats& stats) {
  const std::uint64_t stamp = world.change_serial();
  if (const auto cached = find(spec, goal, stamp)) return *cached;
  const auto start = WayClock::now();
  const Cell open = path::open_goal(world, spec, goal);
  stats.planning_micros += micros_between(start, WayClock::now());
  insert(spec, goal, open, stamp);
  return open;
}

std::optional<Cell> OpenGoals::find(const MoveSpec& spec, Cell goal, std::uint64_t stamp) const {
  const auto found = entries_.find(SpecCellKey{spec, goal});
  if (found == entries_.end() || found->second.stamp != stamp) return std::nullopt;
  return found->second.open;
}

void OpenGoals::insert(const MoveSpec& spec, Cell goal, Cell open, std::uint64_t stamp) {
  if (entries_.size() >= kLimit) entries_.clear();
  entries_.insert_or_assign(SpecCellKey{spec, goal}, Entry{open, stamp});
}

const std::optional<Cell>* NearestCells::find(const NearestKey& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

void NearestCells::insert(const NearestKey& key, std::optional<Cell> nearest) {
  if (entries_.size() >= kLimit) entries_.clear();
  entries_.insert_or_assign(key, nearest);
}

// ---- Flow demand and failed routes --------------------------------------------------------------

const Demand& FlowDemand::add(const MoveSpec& spec, Cell goal, Cell start) {
  Demand& demand = entries_.try_emplace(SpecCellKey{spec, goal}, Demand{0, start, start}).first->second;
  if (demand.count < std::numeric_limits<std::uint32_t>::max()) ++demand.count;
  demand.least = Cell{std::min(demand.least.x, start.x), std::min(demand.least.z, start.z)};
  demand.greatest = Cell{std::max(demand.greatest.x, start.x), std::max(demand.greatest.z, start.z)};
  return demand;
}

const Demand* FlowDemand::find(const MoveSpec& spec, Cell goal) const {
  const auto found = entries_.find(SpecCellKey{spec, goal});
  return found == entries_.end() ? nullptr : &found->second;
}

void FailedRoutes::record(unit::UnitId unit, const fixed::FxVec3& goal, std::uint64_t now) {
  if (entries_.size() >= kLimit) entries_.clear();
  entries_.insert_or_assign(unit, Entry{goal, now});
}

bool FailedRoutes::failed_recently(unit::UnitId unit, const fixed::FxVec3& goal, std::uint64_t now) const {
  const auto found = entries_.find(unit);
  return found != entries_.end() && found->second.goal == goal && !at_least(now, found->second.tick, kMemoryTicks);
}

}  // namespace zarn_sim::sim
