#include "zarn_sim/player.hpp"

#include <algorithm>

namespace zarn_sim::unit {

namespace {

// cost x units / total in 128 bits, truncated toward zero and clamped; 0 when total is 0.
Fx part_of(Fx cost, std::uint64_t units, std::uint64_t total) noexcept {
  if (total == 0) return Fx();
  const __int128 product = static_cast<__int128>(cost.raw()) * static_cast<__int128>(units);
  const __int128 quotient = product / static_cast<__int128>(total);
  return Fx::from_raw(fixed::detail::clamp_raw(quotient));
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

}  // namespace

std::uint64_t Economy::spend_work(std::uint64_t done, std::uint64_t total, std::uint64_t wanted, Fx metal_cost,
                                  Fx energy_cost, Fx rate) {
  const Fx metal_before = part_of(metal_cost, done, total);
  const Fx energy_before = part_of(energy_cost, done, total);
  const auto metal_for = [&](std::uint64_t k) {
    return part_of(metal_cost, saturating_add(done, k), total) - metal_before;
  };
  const auto energy_for = [&](std::uint64_t k) {
    return part_of(energy_cost, saturating_add(done, k), total) - energy_before;
  };

  if (total != 0) {
    const Fx metal_request = metal_for(wanted);
    const Fx energy_request = energy_for(wanted);
    metal_demand += metal_request;
    tick_metal_wanted += metal_request;
    energy_demand += energy_request;
    tick_energy_wanted += energy_request;
  }

  std::uint64_t n = 0;
  if (wanted != 0 && rate > Fx()) {
    const auto share = static_cast<unsigned __int128>(std::min(rate, Fx::from_int(1)).raw());
    n = std::max<std::uint64_t>(static_cast<std::uint64_t>((share * wanted) >> fixed::kFxFractionBits), 1);
  }

  std::uint64_t granted = 0;
  const bool starved = (metal_cost > Fx() && metal <= Fx()) || (energy_cost > Fx() && energy <= Fx());
  if (!starved) {
    const auto fits = [&](std::uint64_t k) { return metal_for(k) <= metal && energy_for(k) <= energy; };
    if (fits(n)) {
      granted = n;
    } else {
      std::uint64_t lo = 0;
      std::uint64_t hi = n;
      while (lo < hi) {
        const std::uint64_t m = lo + (hi - lo + 1) / 2;
        if (fits(m)) {
          lo = m;
        } else {
          hi = m - 1;
        }
      }
      granted = lo;
    }
  }

  const Fx metal_paid = metal_for(granted);
  const Fx energy_paid = energy_for(granted);
  metal -= metal_paid;
  energy -= energy_paid;
  tick_metal_used += metal_paid;
  tick_energy_used += energy_paid;
  return granted;
}

}  // namespace zarn_sim::unit
