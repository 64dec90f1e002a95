#include "zarn_sim/crowd.hpp"

#include <algorithm>
#include <cstdlib>
#include <variant>

namespace zarn_sim::crowd {

namespace {

using fixed::Fx;

constexpr std::int64_t kBucketRaw = std::int64_t{64} << fixed::kFxFractionBits;
constexpr std::int64_t kCutRaw = std::int64_t{2} << fixed::kFxFractionBits;  // the largest push on an axis
constexpr std::int64_t kOnTopRaw = 4096;                                     // 1/16: bodies on one spot

std::uint32_t bucket(Fx v, std::uint32_t count) noexcept {
  const std::int64_t at = v.raw() / kBucketRaw;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(at, 0, std::int64_t{count} - 1));
}

std::int64_t clamp64(__int128 v) noexcept { return fixed::detail::clamp_raw(v); }

__int128 square(std::int64_t v) noexcept { return static_cast<__int128>(v) * v; }

// A standing unit is busy while one of its weapons has a target (under direct control: a unit or a
// projectile). An empty slot is not busy.
bool busy(const std::optional<unit::Unit>* held) {
  if (held == nullptr || !*held) return false;
  const unit::Unit& standing = **held;
  return std::any_of(standing.weapons.begin(), standing.weapons.end(), [&](const unit::WeaponState& weapon) {
    if (!weapon.target) return false;
    return !standing.direct_control || !std::holds_alternative<unit::Target::Ground>(*weapon.target);
  });
}

}  // namespace

void CrowdGrid::build(std::span<const Body> bodies, std::uint32_t width, std::uint32_t height) {
  cols = width / 4 + 1;
  rows = height / 4 + 1;
  largest = bodies.empty() ? Fx() : bodies.front().radius;
  for (const Body& body : bodies) largest = std::max(largest, body.radius);
  const std::size_t buckets = std::size_t{cols} * rows;
  starts.assign(buckets + 1, 0);
  for (const Body& body : bodies) starts[std::size_t{bucket(body.z, rows)} * cols + bucket(body.x, cols) + 1] += 1;
  for (std::size_t at = 1; at <= buckets; ++at) starts[at] += starts[at - 1];
  items.assign(bodies.size(), 0);
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  for (std::size_t index = 0; index < bodies.size(); ++index) {
    const std::size_t at = std::size_t{bucket(bodies[index].z, rows)} * cols + bucket(bodies[index].x, cols);
    items[next[at]++] = static_cast<std::uint32_t>(index);
  }
}

std::optional<Push> body_push(const CrowdGrid& grid, std::span<const Body> bodies, std::size_t index,
                              std::span<const std::optional<unit::Unit>> units) {
  if (index >= bodies.size() || grid.cols == 0 || grid.rows == 0 || grid.starts.size() < std::size_t{grid.cols} * grid.rows + 1) {
    return std::nullopt;
  }
  const Body& me = bodies[index];
  const auto unit_at = [&](std::uint32_t slot) -> const std::optional<unit::Unit>* {
    return slot < units.size() ? &units[slot] : nullptr;
  };
  if (const auto* mine = unit_at(me.slot); mine != nullptr && *mine && ((*mine)->built_by || (*mine)->hold_still)) {
    return std::nullopt;
  }

  const Fx reach = me.radius + grid.largest;
  const std::int64_t span = reach.raw() <= 0 ? 0 : (reach.raw() - 1) / kBucketRaw + 1;
  const std::int64_t bx = bucket(me.x, grid.cols);
  const std::int64_t bz = bucket(me.z, grid.rows);
  const std::int64_t x0 = std::max<std::int64_t>(bx - span, 0);
  const std::int64_t x1 = std::min<std::int64_t>(bx + span, std::int64_t{grid.cols} - 1);
  const std::int64_t z0 = std::max<std::int64_t>(bz - span, 0);
  const std::int64_t z1 = std::min<std::int64_t>(bz + span, std::int64_t{grid.rows} - 1);

  bool jam = false;
  __int128 sum_x = 0;
  __int128 sum_z = 0;
  std::int64_t count = 0;
  for (std::int64_t z = z0; z <= z1; ++z) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      const std::size_t at = static_cast<std::size_t>(z) * grid.cols + static_cast<std::size_t>(x);
      for (std::uint32_t entry = grid.starts[at]; entry < grid.starts[at + 1]; ++entry) {
        const Body& other = bodies[grid.items[entry]];
        if (other.slot == me.slot) continue;
        const std::int64_t dx = (me.x - other.x).raw();
        const std::int64_t dz = (me.z - other.z).raw();
        const std::int64_t reach_raw = (me.radius + other.radius).raw();
        if (std::abs(dz) >= reach_raw || std::abs(dx) >= reach_raw) continue;
        const __int128 apart = square(dx >> 8) + square(dz >> 8);
        if (apart >= square(reach_raw >> 8)) continue;

        const bool hold = me.yielding || other.yielding;
        bool pushes = true;
        if (me.moving && other.moving) {
          if (me.owner == other.owner) {
            const __int128 facing = static_cast<__int128>(other.sin.raw()) * me.sin.raw() +
                                    static_cast<__int128>(other.cos.raw()) * me.cos.raw();
            if (facing < 0 && hold) {
              pushes = false;
            } else if (facing < 0) {
              jam = true;
            }
          }
        } else if (me.moving != other.moving && me.owner == other.owner) {
          const auto* standing = unit_at(me.moving ? other.slot : me.slot);
          if (!hold) {
            if (me.moving && !jam && !busy(standing)) jam = true;
          } else {
            pushes = busy(standing);
          }
        }
        if (!pushes) continue;

        const std::int64_t n = 256 * static_cast<std::int64_t>(fixed::isqrt(static_cast<unsigned __int128>(apart)));
        const std::int64_t share = me.moving == other.moving ? 2 : (me.moving ? 3 : 1);
        const std::int64_t amount = clamp64((static_cast<__int128>(reach_raw) - n) * share / 4);
        if (n > kOnTopRaw) {
          sum_x += clamp64(static_cast<__int128>(dx) * amount / n);
          sum_z += clamp64(static_cast<__int128>(dz) * amount / n);
        } else {
          const std::uint32_t angle = (me.slot * 9973u) & 0xFFFFu;
          sum_x += (Fx::from_raw(amount) * fixed::sin(angle)).raw();
          sum_z += (Fx::from_raw(amount) * fixed::sin(angle + 16384u)).raw();
        }
        count += 1;
      }
    }
  }
  if (sum_x == 0 && sum_z == 0) return std::nullopt;
  std::int64_t px = clamp64(sum_x / count);
  std::int64_t pz = clamp64(sum_z / count);
  const std::int64_t larger = std::max(std::abs(px), std::abs(pz));
  if (larger > kCutRaw) {
    px = static_cast<std::int64_t>((static_cast<__int128>(px) << 17) / larger);
    pz = static_cast<std::int64_t>((static_cast<__int128>(pz) << 17) / larger);
  }
  return Push{Fx::from_raw(px), Fx::from_raw(pz), me.slot, jam};
}

}  // namespace zarn_sim::crowd
