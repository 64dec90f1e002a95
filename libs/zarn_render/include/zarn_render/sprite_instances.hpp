// The sprite renderer's side in main memory: the 48-byte instance record the sprite shaders read, the
// five runs of one frame's instance list (decals, billboards, additive effects, smoke, lying
// sprites), the back-to-front order of the two translucent runs and the copies that the water
// reflection draws. Kept apart from the GPU so the frame's bookkeeping is tested without a device.
// Owned by the renderer's thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarn_render::sprites {

// One drawn sprite, as the sprite shaders read it (per-instance vertex data, 48 bytes).
struct SpriteInstance {
  // The anchor: a billboard's foot on the ground, a decal's or lying sprite's anchor on the ground.
  std::array<float, 3> pos{};
  // The sprite's entry in the atlas's frame table.
  uint32_t frame_index = 0;
  // x opacity; y drawn-size multiplier; z the share of a billboard's painting still shown while its
  // model takes over (1 all of it), or an effect's or smoke's brightness; w rotation in radians.
  std::array<float, 4> params{};
  // rgb colour multiplier; a: how much of an effect's light is only light, for billboards 1 - a
  // scales their sway, for decals 1 - a is a metal deposit's richness (1 no deposit).
  std::array<float, 4> tint{};
  bool operator==(const SpriteInstance&) const = default;
};
static_assert(sizeof(SpriteInstance) == 48);

inline constexpr uint64_t kInstanceBytes = sizeof(SpriteInstance);

// The runs of the instance list, in list order.
enum class Run : uint8_t { Decals = 0, Billboards = 1, Additive = 2, Smoke = 3, Lying = 4 };
inline constexpr uint32_t kRunCount = 5;

// The drawing layers: 0 decals, 1 lying sprites, 2 billboards, 3 additive effects, 4 smoke.
inline constexpr uint32_t kLayerCount = 5;
// Each layer's run and vertices per instance (decals 4 x 4 cells, lying sprites 8 x 8 cells of two
// triangles; the rest one quad).
inline constexpr std::array<Run, kLayerCount> kLayerRun = {Run::Decals, Run::Lying, Run::Billboards, Run::Additive,
                                                           Run::Smoke};
inline constexpr std::array<uint32_t, kLayerCount> kLayerVertices = {96, 384, 6, 6, 6};

// First instance and count.
struct Range {
  uint32_t first = 0;
  uint32_t count = 0;
  bool operator==(const Range&) const = default;
};

// A depth plane (a, b, c, d): a point's depth is a x + b y + c z + d; larger is farther.
using Plane = std::array<float, 4>;

float depth_of(const Plane& plane, const SpriteInstance& instance);

// Sorts farthest first by the plane: keys compared in the total order of 32-bit floats, equal keys
// keeping their given order.
void sort_far_first(std::span<SpriteInstance> instances, const Plane& plane);

// The next power of two of `count` times `unit` bytes: the size a growing buffer is remade at.
uint64_t grown_size(uint64_t count, uint64_t unit);

class SpriteRuns {
 public:
  // The frame's instances: the five lists appended in run order, each run's range recorded.
  void fill(std::span<const SpriteInstance> decals, std::span<const SpriteInstance> billboards,
            std::span<const SpriteInstance> additive, std::span<const SpriteInstance> smoke,
            std::span<const SpriteInstance> lying);

  // Sorts the additive and smoke runs farthest first by `plane`. With a mirrored plane, first makes
  // the reflection copies of both runs, each sorted by the mirrored plane; without one the copies
  // are cleared and the reflection ranges keep their values (no reflection is drawn that frame).
  void sort(const Plane& plane, const std::optional<Plane>& mirrored);

  const std::vector<SpriteInstance>& instances() const { return instances_; }
  const std::vector<SpriteInstance>& reflection_copies() const { return copies_; }
  Range range(Run run) const { return ranges_[static_cast<uint32_t>(run)]; }
  const std::array<Range, kRunCount>& ranges() const { return ranges_; }
  // 0: the additive copies, 1: the smoke copies.
  const std::array<Range, 2>& reflection_ranges() const { return reflection_ranges_; }
  // The span from the first additive to the last smoke instance, which `sort` reorders.
  Range translucent() const;
  // The range a layer draws (0..4), or an empty one for another number.
  Range layer_range(uint32_t layer) const;
  // The range a layer's reflection draws: layer 2 the billboards, 3 and 4 the reflection copies.
  Range reflection_layer_range(uint32_t layer) const;

 private:
  std::vector<SpriteInstance> instances_;
  std::vector<SpriteInstance> copies_;
  std::array<Range, kRunCount> ranges_{};
  std::array<Range, 2> reflection_ranges_{};
};

}  // namespace zarn_render::sprites
