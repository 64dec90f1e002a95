#include "zarn_sim/hit_geometry.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace zarn_sim::combat {

namespace {

using fixed::Fx;
using fixed::FxVec3;

constexpr Fx kOne = Fx::from_int(1);
constexpr Fx kCell = Fx::from_int(16);
constexpr Fx kLargest = Fx::from_raw(std::numeric_limits<std::int64_t>::max());

__int128 add128(__int128 a, __int128 b) noexcept {
  __int128 sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<__int128>::max() : std::numeric_limits<__int128>::min();
  }
  return sum;
}

__int128 dot128(const FxVec3& u, const FxVec3& v) noexcept {
  const __int128 x = static_cast<__int128>(u.x.raw()) * v.x.raw();
  const __int128 y = static_cast<__int128>(u.y.raw()) * v.y.raw();
  const __int128 z = static_cast<__int128>(u.z.raw()) * v.z.raw();
  return add128(add128(x, y), z);
}

FxVec3 along(const FxVec3& start, const FxVec3& d, Fx t) noexcept {
  return {start.x + d.x * t, start.y + d.y * t, start.z + d.z * t};
}

// 16 x floor(o / 16) as an `Fx`, one cell further along a positive direction.
Fx first_line(Fx o, bool forward) noexcept {
  const std::int64_t k = (o.raw() >> 20) + (forward ? 1 : 0);
  return Fx::from_int(k * 16);
}

}  // namespace

Fx dot(const FxVec3& u, const FxVec3& v) noexcept { return Fx::from_raw(fixed::detail::clamp_raw(dot128(u, v) >> 16)); }

Fx sqrt_fx(Fx value) noexcept {
  if (value.raw() <= 0) return Fx();
  return Fx::from_raw(static_cast<std::int64_t>(fixed::isqrt(static_cast<unsigned __int128>(value.raw()) << 16)));
}

std::optional<Fx> ground_entry(const world::World& world, const FxVec3& start, const FxVec3& end) {
  const Fx top = Fx::from_int(255);
  if (start.y > top && end.y > top) return std::nullopt;
  Fx clearance_prev = start.y - world.height_at(start.x, start.z);
  if (clearance_prev <= Fx()) return Fx();

  const FxVec3 delta = end - start;
  Fx t_max = kOne;
  const auto clip = [&](Fx s, Fx e, Fx d, Fx far) {
    if (e < Fx()) t_max = std::min(t_max, d == Fx() ? Fx() : (Fx() - s) / d);
    if (e > far) t_max = std::min(t_max, d == Fx() ? Fx() : (far - s) / d);
  };
  clip(start.x, end.x, delta.x, Fx::from_int(std::int64_t{world.width()} * 16));
  clip(start.z, end.z, delta.z, Fx::from_int(std::int64_t{world.height()} * 16));
  t_max = std::max(t_max, Fx());

  const std::array<Fx, 3> origin{start.x, start.z, start.x - start.z};
  const std::array<Fx, 3> direction{delta.x, delta.z, delta.x - delta.z};
  std::array<Fx, 3> line{};
  for (std::size_t f = 0; f < 3; ++f) line[f] = first_line(origin[f], direction[f] > Fx());

  // A path within the map crosses at most this many lines; more means values far outside the
  // map, where the walk gives up rather than run on.
  const std::uint64_t limit = 3 * (std::uint64_t{world.width()} + world.height() + 4) + 64;
  Fx t_prev;
  for (std::uint64_t step = 0; step < limit; ++step) {
    std::array<Fx, 3> t_f{};
    for (std::size_t f = 0; f < 3; ++f) t_f[f] = direction[f] == Fx() ? kLargest : (line[f] - origin[f]) / direction[f];
    const Fx t_next = std::max(std::min({t_f[0], t_f[1], t_f[2]}), t_prev);
    const Fx t = std::min(t_next, t_max);
    if (t > t_prev) {
      const FxVec3 p = along(start, delta, t);
      const Fx clearance = p.y - world.height_at(p.x, p.z);
      if (clearance <= Fx()) {
        const Fx span = clearance_prev - clearance;
        const Fx ratio = span == Fx() ? Fx() : clearance_prev / span;
        return t_prev + (t - t_prev) * ratio;
      }
      t_prev = t;
      clearance_prev = clearance;
    }
    if (t_next >= t_max) return std::nullopt;
    for (std::size_t f = 0; f < 3; ++f) {
      if (t_f[f] <= t) line[f] = line[f] + (direction[f] > Fx() ? kCell : -kCell);
    }
  }
  return std::nullopt;
}

std::optional<Fx> segment_entry(const FxVec3& start, const FxVec3& end, const FxVec3& centre, Fx radius) {
  if (radius >= (start - centre).length()) return Fx();
  const FxVec3 d = end - start;
  const Fx dd = dot(d, d);
  if (dd.raw() < 1) return std::nullopt;
  const Fx t_c = dot(centre - start, d) / dd;
  const FxVec3 c = along(start, d, t_c) - centre;
  const Fx m = c.length();
  if (radius < m) return std::nullopt;
  const Fx m2 = m * m;
  const Fx r2 = radius * radius;
  const Fx k = m2 < r2 ? sqrt_fx(r2 - m2) / sqrt_fx(dd) : Fx();
  const Fx t = t_c - k;
  if (t < Fx() || t > kOne) return std::nullopt;
  return t;
}

Fx segment_distance(const FxVec3& start, const FxVec3& end, const FxVec3& point) {
  const FxVec3 d = end - start;
  const Fx dd = dot(d, d);
  Fx t;
  if (dd.raw() >= 1) t = std::clamp(dot(point - start, d) / dd, Fx(), kOne);
  return (along(start, d, t) - point).length();
}

FxVec3 cruise_aim(const world::World& world, const FxVec3& position, const FxVec3& offset) {
  const Fx h = offset.length_xz();
  const Fx depth = -offset.y;
  if (!(offset.y < Fx()) || !(depth * 4 < h * 7)) return offset;
  const Fx u = h.raw() == 0 ? Fx() : Fx::from_raw((std::int64_t{1} << 39) / h.raw());
  const Fx ahead_x = position.x + offset.x * u;
  const Fx ahead_z = position.z + offset.z * u;
  const Fx ground = std::max(world.height_at(position.x, position.z), world.height_at(ahead_x, ahead_z));
  const Fx clearance = position.y - ground;
  const Fx need = std::clamp(Fx::from_int(128) - clearance, Fx(), Fx::from_int(128));
  return {offset.x, (h * need).mul_div(1, 128), offset.z};
}

FxVec3 torpedo_aim(const FxVec3& offset) {
  const Fx h = offset.length_xz();
  if (offset.y.raw() < 1 || h <= Fx::from_int(48)) return offset;
  return {offset.x, (h * offset.y).mul_div(1, 48), offset.z};
}

}  // namespace zarn_sim::combat
