// Flow fields: the bucket queue, building a field over a window, repairing it from the change log,
// and the windows the planner builds fields over.
#include "zarn_sim/flow_field.hpp"

#include <algorithm>
#include <array>

#include "flow_internal.hpp"
#include "zarn_base/numeric.hpp"

namespace zarn_sim::path {

namespace {

using zarn_base::saturate_cast;

constexpr std::uint64_t kUnreachable64 = kUnreachable;

}  // namespace

// ---- DistanceQueue ------------------------------------------------------------------------------

DistanceQueue::DistanceQueue(std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds) : seeds_(std::move(seeds)) {
  std::sort(seeds_.begin(), seeds_.end());
  seeds_.erase(std::unique(seeds_.begin(), seeds_.end()), seeds_.end());
  current_ = seeds_.empty() ? 0 : seeds_.front().first;
}

void DistanceQueue::push(std::uint32_t distance, std::uint32_t cell) {
  bucket(distance).push_back(cell);
  ++pending_;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> DistanceQueue::pop() {
  const bool seeds_left = cursor_ < seeds_.size();
  if (pending_ == 0) {
    if (!seeds_left) return std::nullopt;
    current_ = seeds_[cursor_].first;
    return seeds_[cursor_++];
  }
  if (seeds_left) {
    const std::uint64_t seed_distance = seeds_[cursor_].first;
    while (bucket(current_).empty() && current_ != seed_distance) ++current_;
    if (current_ == seed_distance) return seeds_[cursor_++];
  } else {
    while (bucket(current_).empty()) ++current_;
  }
  std::vector<std::uint32_t>& cells = bucket(current_);
  const std::uint32_t cell = cells.back();
  cells.pop_back();
  --pending_;
  return std::pair{static_cast<std::uint32_t>(current_), cell};
}

// ---- Building -----------------------------------------------------------------------------------

FlowField FlowField::build_within(const World& world, const MoveSpec& spec, Cell goal, std::uint64_t now,
                                  Window window) {
  const std::int64_t z0 = std::clamp<std::int64_t>(window.z0, 0, world.height());
  const std::int64_t z1 = std::clamp<std::int64_t>(window.z1, z0, world.height());
  const std::int64_t x0 = std::clamp<std::int64_t>(window.x0, 0, world.width());
  const std::int64_t x1 = std::clamp<std::int64_t>(window.x1, x0, world.width());

  FlowField field;
  field.spec = spec;
  field.goal = goal;
  field.origin = Cell{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(z0)};
  field.size_x = static_cast<std::uint32_t>(x1 - x0);
  field.size_z = static_cast<std::uint32_t>(z1 - z0);
  field.seen_blocks = world.block_serial();
  field.seen_serial = world.change_serial();
  field.built_at = now;
  field.used_at = now;

  const std::size_t columns = field.size_x;
  const std::size_t padded_w = columns + 2;
  const std::size_t cells = padded_w * (std::size_t{field.size_z} + 2);
  field.open.assign(cells, 0);
  field.dist.assign(cells, kUnreachable);
  const std::vector<std::uint8_t> inside =
      world.passable_window(spec, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(z0),
                            static_cast<std::int32_t>(x1), static_cast<std::int32_t>(z1));
  for (std::size_t row = 0; row < field.size_z; ++row) {
    std::copy_n(inside.begin() + static_cast<std::ptrdiff_t>(row * columns), columns,
                field.open.begin() + static_cast<std::ptrdiff_t>((row + 1) * padded_w + 1));
  }

  if (!field.in_window(goal) || field.open[field.padded_index(goal)] == 0) return field;
  const Steps steps(padded_w);
  std::array<std::vector<std::uint32_t>, DistanceQueue::kBuckets> buckets;
  std::vector<std::uint32_t> serving;
  const auto goal_index = static_cast<std::uint32_t>(field.padded_index(goal));
  field.dist[goal_index] = 0;
  buckets[0].push_back(goal_index);
  std::size_t pending = 1;
  // Each bucket is served whole in the order its cells came; a step never lands in the bucket
  // being served (10 and 14 are not multiples of 16).
  for (std::uint64_t distance = 0; pending > 0; ++distance) {
    serving.clear();
    std::swap(serving, buckets[distance % DistanceQueue::kBuckets]);
    pending -= serving.size();
    for (const std::uint32_t cell : serving) {
      if (field.dist[cell] != distance) continue;
      for (std::size_t k = 0; k < kSteps; ++k) {
        if (!steps.open(field.open, cell, k)) continue;
        const std::uint64_t next = distance + kStepCosts[k];
        const std::size_t neighbour = steps.neighbour(cell, k);
        if (next >= kUnreachable64 || next >= field.dist[neighbour]) continue;
        field.dist[neighbour] = static_cast<std::uint32_t>(next);
        buckets[next % DistanceQueue::kBuckets].push_back(static_cast<std::uint32_t>(neighbour));
        ++pending;
      }
    }
  }
  return field;
}

// ---- Queries ------------------------------------------------------------------------------------

bool FlowField::in_window(Cell cell) const noexcept {
  return cell.x >= origin.x && cell.z >= origin.z && std::int64_t{cell.x} < std::int64_t{origin.x} + size_x &&
         std::int64_t{cell.z} < std::int64_t{origin.z} + size_z;
}

bool FlowField::reaches(Cell cell) const noexcept {
  return in_window(cell) && dist[padded_index(cell)] != kUnreachable;
}

Window FlowField::window() const noexcept {
  return Window{origin.x, origin.z, saturate_cast<std::int32_t>(std::int64_t{origin.x} + size_x),
                saturate_cast<std::int32_t>(std::int64_t{origin.z} + size_z)};
}

std::size_t FlowField::padded_index(Cell cell) const noexcept {
  return static_cast<std::size_t>(std::int64_t{cell.z} - origin.z + 1) * padded_width() +
         static_cast<std::size_t>(std::int64_t{cell.x} - origin.x + 1);
}

Cell FlowField::cell_at(std::size_t padded) const noexcept {
  const std::size_t w = padded_width();
  return Cell{static_cast<std::int32_t>(std::int64_t{origin.x} + static_cast<std::int64_t>(padded % w) - 1),
              static_cast<std::int32_t>(std::int64_t{origin.z} + static_cast<std::int64_t>(padded / w) - 1)};
}

std::uint32_t FlowField::distance(Cell cell) const noexcept {
  return in_window(cell) ? dist[padded_index(cell)] : kUnreachable;
}

// ---- Repair -------------------------------------------------------------------------------------

bool FlowField::repair(const World& world, std::uint64_t now) {
  // 1. The changes this field has not seen.
  const auto& log = world.changes();
  std::size_t unseen = log.size();
  if (log.empty()) {
    if (seen_serial < world.change_serial()) return false;
  } else {
    const std::uint64_t first = log.front().serial;  // at least 1
    if (seen_serial < first - 1) return false;       // entries were dropped from the log
    unseen = static_cast<std::size_t>(std::min<std::uint64_t>(seen_serial - (first - 1), log.size()));
  }

  // 2. A goal whose passability changed moves every distance: rebuild instead.
  const world::PassView view = world.passable_for(spec);
  if (in_window(goal) && World::passable_with(view, goal) != (open[padded_index(goal)] != 0)) return false;

  // 3. The anchors whose footprints meet a changed rectangle.
  const std::int64_t wx0 = origin.x;
  const std::int64_t wz0 = origin.z;
  const std::int64_t wx1 = wx0 + size_x;
  const std::int64_t wz1 = wz0 + size_z;
  const std::int64_t fx = spec.footprint_x;
  const std::int64_t fz = spec.footprint_z;
  std::vector<std::uint32_t> affected;
  for (std::size_t e = unseen; e < log.size(); ++e) {
    const world::Change& change = log[e];
    const std::int64_t ax0 = std::max(std::int64_t{change.x0} - fx + fx / 2 + 1, wx0);
    const std::int64_t ax1 = std::min(std::int64_t{change.x1} + fx / 2, wx1);
    const std::int64_t az0 = std::max(std::int64_t{change.z0} - fz + fz / 2 + 1, wz0);
    const std::int64_t az1 = std::min(std::int64_t{change.z1} + fz / 2, wz1);
    for (std::int64_t z = az0; z < az1; ++z) {
      for (std::int64_t x = ax0; x < ax1; ++x) {
        affected.push_back(
            static_cast<std::uint32_t>(padded_index(Cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)})));
      }
    }
  }

  // 4. The field has now seen everything, even when nothing in its window changed.
  used_at = now;
  seen_blocks = world.block_serial();
  seen_serial = world.change_serial();

  // 5. The anchors whose passability changed.
  std::sort(affected.begin(), affected.end());
  affected.erase(std::unique(affected.begin(), affected.end()), affected.end());
  std::vector<std::uint32_t> blocked;
  std::vector<std::uint32_t> opened;
  for (const std::uint32_t index : affected) {
    const bool passes = World::passable_with(view, cell_at(index));
    if (passes == (open[index] != 0)) continue;
    open[index] = passes ? 1 : 0;
    (passes ? opened : blocked).push_back(index);
  }
  if (blocked.empty() && opened.empty()) return true;

  const Steps steps(padded_width());
  const auto seed_neighbours = [&](std::uint32_t cell, std::vector<std::pair<std::uint32_t, std::uint32_t>>& seeds) {
    for (std::size_t k = 0; k < kSteps; ++k) {
      const std::size_t n = steps.neighbour(cell, k);
      if (dist[n] != kUnreachable) seeds.emplace_back(dist[n], static_cast<std::uint32_t>(n));
    }
  };

  // 6. Invalidate the distances that ran through a newly blocked cell, nearest first: a cell keeps
  // its distance while some neighbour still supports it.
  std::vector<std::uint32_t> invalidated;
  if (!blocked.empty()) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds;
    for (const std::uint32_t b : blocked) {
      dist[b] = kUnreachable;
      seed_neighbours(b, seeds);
    }
    DistanceQueue queue(std::move(seeds));
    while (const auto popped = queue.pop()) {
      const auto [d, c] = *popped;
      if (d == 0 || dist[c] != d) continue;
      bool supported = false;
      for (std::size_t k = 0; k < kSteps && !supported; ++k) {
        const std::size_t n = steps.neighbour(c, k);
        supported = steps.open(open, c, k) && std::uint64_t{dist[n]} + kStepCosts[k] == d;
      }
      if (supported) continue;
      dist[c] = kUnreachable;
      invalidated.push_back(c);
      for (std::size_t k = 0; k < kSteps; ++k) {
        const std::size_t n = steps.neighbour(c, k);
        if (steps.open(open, c, k) && dist[n] != kUnreachable &&
            std::uint64_t{dist[n]} == std::uint64_t{d} + kStepCosts[k]) {
          queue.push(dist[n], static_cast<std::uint32_t>(n));
        }
      }
    }
  }

  // 7. Grow the distances again from the edge of what is still known.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds;
  for (const std::uint32_t c : invalidated) seed_neighbours(c, seeds);
  for (const std::uint32_t c : opened) seed_neighbours(c, seeds);
  DistanceQueue queue(std::move(seeds));
  while (const auto popped = queue.pop()) {
    const auto [d, c] = *popped;
    if (dist[c] != d) continue;
    for (std::size_t k = 0; k < kSteps; ++k) {
      if (!steps.open(open, c, k)) continue;
      const std::uint64_t next = std::uint64_t{d} + kStepCosts[k];
      const std::size_t n = steps.neighbour(c, k);
      if (next >= kUnreachable64 || next >= dist[n]) continue;
      dist[n] = static_cast<std::uint32_t>(next);
      queue.push(dist[n], static_cast<std::uint32_t>(n));
    }
  }
  return true;
}

}  // namespace zarn_sim::path

namespace zarn_sim::sim {

namespace {

// The box grown to hold the goal, widened by `margin` plus (quarter or half of its larger side)
// on every side, with exclusive ends.
struct Span {
  std::int64_t x0, z0, x1, z1;
};

Span grown(world::Cell goal, path::CellBox box, std::int64_t divisor, std::int64_t margin) {
  const std::int64_t xa = std::min<std::int64_t>(box.least.x, goal.x);
  const std::int64_t za = std::min<std::int64_t>(box.least.z, goal.z);
  const std::int64_t xb = std::max<std::int64_t>(box.greatest.x, goal.x);
  const std::int64_t zb = std::max<std::int64_t>(box.greatest.z, goal.z);
  const std::int64_t m = std::max(xb - xa, zb - za) / divisor;
  return Span{xa - m - margin, za - m - margin, xb + m + margin + 1, zb + m + margin + 1};
}

path::Window clamped(std::uint32_t width, std::uint32_t height, const Span& s) {
  const auto limit = [](std::int64_t v, std::int64_t end) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, end));
  };
  return path::Window{limit(s.x0, width), limit(s.z0, height), limit(s.x1, width), limit(s.z1, height)};
}

constexpr std::int64_t kFlowMargin = 32;
constexpr std::int64_t kDetourMargin = 64;

}  // namespace

path::Window flow_window(std::uint32_t width, std::uint32_t height, world::Cell goal, path::CellBox box,
                         std::optional<path::Window> former) {
  Span s = grown(goal, box, 4, kFlowMargin);
  if (former) {
    s.x0 = std::min<std::int64_t>(former->x0, s.x0);
    s.z0 = std::min<std::int64_t>(former->z0, s.z0);
    s.x1 = std::max<std::int64_t>(former->x1, s.x1);
    s.z1 = std::max<std::int64_t>(former->z1, s.z1);
  }
  return clamped(width, height, s);
}

path::Window detour_window(std::uint32_t width, std::uint32_t height, world::Cell goal, path::CellBox box) {
  return clamped(width, height, grown(goal, box, 2, kDetourMargin));
}

}  // namespace zarn_sim::sim
