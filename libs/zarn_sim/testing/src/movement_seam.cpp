#include "zarn_sim/testing/movement_seam.hpp"

#include <algorithm>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::testing {

namespace {

constexpr std::int64_t kSquareRaw = std::int64_t{128} << fixed::kFxFractionBits;

std::int64_t square_of(fixed::Fx v, std::int64_t count) {
  return std::clamp<std::int64_t>(v.raw() / kSquareRaw, 0, count - 1);
}

}  // namespace

void MovingSeam::rebuild_unit_grid(sim::Sim& sim) {
  RecordingSeam::rebuild_unit_grid(sim);
  cols_ = sim.world.width() / 8 + 1;
  rows_ = sim.world.height() / 8 + 1;
  starts_.assign(static_cast<std::size_t>(cols_ * rows_ + 1), 0);
  const auto at = [&](const unit::Unit& unit) {
    return static_cast<std::size_t>(square_of(unit.position.z, rows_) * cols_ + square_of(unit.position.x, cols_));
  };
  for (const auto& held : sim.slots.units) {
    if (held) starts_[at(*held) + 1] += 1;
  }
  for (std::size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
  slots_.assign(starts_.back(), 0);
  std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
  for (std::uint32_t slot = 0; slot < sim.slots.units.size(); ++slot) {
    if (const auto& held = sim.slots.units[slot]) slots_[next[at(*held)]++] = slot;
  }
}

void MovingSeam::query_units(const sim::Sim&, const fixed::FxVec3& centre, fixed::Fx radius,
                             std::vector<std::uint32_t>& out) {
  out.clear();
  if (starts_.empty()) return;
  const std::int64_t x0 = square_of(centre.x - radius, cols_);
  const std::int64_t x1 = square_of(centre.x + radius, cols_);
  const std::int64_t z0 = square_of(centre.z - radius, rows_);
  const std::int64_t z1 = square_of(centre.z + radius, rows_);
  for (std::int64_t z = z0; z <= z1; ++z) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      const auto at = static_cast<std::size_t>(z * cols_ + x);
      out.insert(out.end(), slots_.begin() + starts_[at], slots_.begin() + starts_[at + 1]);
    }
  }
}

}  // namespace zarn_sim::testing
