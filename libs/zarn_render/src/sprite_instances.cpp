#include "zarn_render/sprite_instances.hpp"

#include <algorithm>
#include <bit>

namespace zarn_render::sprites {
namespace {

// A key that orders floats as the total order does (-NaN < -inf < ... < -0 < +0 < ... < +inf < NaN).
uint32_t total_order_key(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  return (bits & 0x80000000U) != 0 ? ~bits : bits | 0x80000000U;
}

std::span<SpriteInstance> run_of(std::vector<SpriteInstance>& list, Range range) {
  return std::span<SpriteInstance>(list).subspan(range.first, range.count);
}

}  // namespace

float depth_of(const Plane& plane, const SpriteInstance& instance) {
  return plane[0] * instance.pos[0] + plane[1] * instance.pos[1] + plane[2] * instance.pos[2] + plane[3];
}

void sort_far_first(std::span<SpriteInstance> instances, const Plane& plane) {
  std::stable_sort(instances.begin(), instances.end(), [&plane](const SpriteInstance& a, const SpriteInstance& b) {
    return total_order_key(depth_of(plane, a)) > total_order_key(depth_of(plane, b));
  });
}

uint64_t grown_size(uint64_t count, uint64_t unit) { return std::bit_ceil(std::max<uint64_t>(count, 1)) * unit; }

void SpriteRuns::fill(std::span<const SpriteInstance> decals, std::span<const SpriteInstance> billboards,
                      std::span<const SpriteInstance> additive, std::span<const SpriteInstance> smoke,
                      std::span<const SpriteInstance> lying) {
  instances_.clear();
  const std::array<std::span<const SpriteInstance>, kRunCount> lists = {decals, billboards, additive, smoke, lying};
  for (uint32_t k = 0; k < kRunCount; ++k) {
    ranges_[k] = {static_cast<uint32_t>(instances_.size()), static_cast<uint32_t>(lists[k].size())};
    instances_.insert(instances_.end(), lists[k].begin(), lists[k].end());
  }
}

void SpriteRuns::sort(const Plane& plane, const std::optional<Plane>& mirrored) {
  copies_.clear();
  for (const Run run : {Run::Additive, Run::Smoke}) {
    const Range range = this->range(run);
    if (mirrored) {
      const auto first = static_cast<uint32_t>(copies_.size());
      const auto source = run_of(instances_, range);
      copies_.insert(copies_.end(), source.begin(), source.end());
      sort_far_first(run_of(copies_, {first, range.count}), *mirrored);
      reflection_ranges_[run == Run::Additive ? 0 : 1] = {first, range.count};
    }
    sort_far_first(run_of(instances_, range), plane);
  }
}

Range SpriteRuns::translucent() const {
  const Range additive = range(Run::Additive);
  const Range smoke = range(Run::Smoke);
  return {additive.first, smoke.first + smoke.count - additive.first};
}

Range SpriteRuns::layer_range(uint32_t layer) const {
  return layer < kLayerCount ? range(kLayerRun[layer]) : Range{};
}

Range SpriteRuns::reflection_layer_range(uint32_t layer) const {
  switch (layer) {
    case 2:
      return range(Run::Billboards);
    case 3:
      return reflection_ranges_[0];
    case 4:
      return reflection_ranges_[1];
    default:
      return {};
  }
}

}  // namespace zarn_render::sprites
