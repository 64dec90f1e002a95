// Contact occlusion and baked sky visibility, the CPU side: each model's soft top-down `Footprint`
// (made once when the model is built), its placement as an `Occluder` instance each frame, the mask
// atlas's slots, the region filter, and the sky visibility of every heightmap vertex
// (`terrain_visibility`). The GPU side, the occlusion map that draws the occluders, is
// occlusion_gpu.hpp. Values only: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "zarn_render/terrain.hpp"

namespace zarn_render::occlusion {

// A footprint mask is 32 x 32 bytes; the mask atlas holds 32 x 64 of them.
inline constexpr uint32_t kMaskSide = 32;
inline constexpr std::size_t kMaskBytes = std::size_t{kMaskSide} * kMaskSide;
inline constexpr uint32_t kAtlasColumns = 32;
inline constexpr uint32_t kAtlasRows = 64;
inline constexpr uint32_t kAtlasTiles = kAtlasColumns * kAtlasRows;
// The occlusion map's side in texels.
inline constexpr uint32_t kMapSide = 1024;

using Point = std::array<float, 3>;
using Vec2 = std::array<float, 2>;

// A footprint's tile in the mask atlas: 20 bytes.
struct MaskSlot {
  uint32_t present = 0;  // 1 when the mask is in the atlas
  Vec2 uv_origin{};
  Vec2 uv_size{};
  friend bool operator==(const MaskSlot&, const MaskSlot&) = default;
};
static_assert(sizeof(MaskSlot) == 20);

// One instance of the "contact occlusion" pipeline: 48 bytes, locations 0-4.
struct Occluder {
  Vec2 centre{};  // world xz of the footprint's centre
  Vec2 axis{};    // unit world xz of its first axis
  Vec2 half{};    // half extents along and across that axis
  Vec2 shape{};   // falloff width, strength
  std::array<float, 4> mask{};  // atlas uv origin and size; size 0: a rounded box
  friend bool operator==(const Occluder&, const Occluder&) = default;
};
inline constexpr std::size_t kOccluderBytes = 48;
static_assert(sizeof(Occluder) == kOccluderBytes);
static_assert(offsetof(Occluder, mask) == 32);

struct Footprint {
  std::vector<uint8_t> mask;  // 32 x 32, rows along model z, 255 full; empty without geometry
  Vec2 low_min{};             // the low vertices' bounds in model x, z
  Vec2 low_max{};
  Vec2 square_min{};  // the square the mask covers, model x, z
  Vec2 square_max{};
  float height = 0.0F;  // the model's top, at least 0
  Point pivot_offset{};
  float falloff = 0.0F;  // world units over which the footprint fades out

  // The footprint of a model from its polygons (lists of model-space points) and the offset of the
  // point it hangs from.
  static Footprint of(std::span<const std::vector<Point>> polygons, Point pivot_offset);

  // The footprint placed at an instance's world transform (columns: x, y, z axes and translation),
  // over the drawn heights when given: none when it is too small, degenerate, lifted off the ground or
  // too faint.
  std::optional<Occluder> occluder(const glm::mat4& transform, const terrain::HeightField* heights,
                                   const MaskSlot& slot, float strength) const;
};

// A mask to write into the atlas: footprint `index` into tile `index`.
struct MaskWrite {
  uint32_t index = 0;
  std::array<uint32_t, 2> texel_origin{};  // in the atlas
};
// Gives every footprint from `slots.size()` on a slot (appended to `slots`) and returns the masks to
// write: a footprint past the atlas's 2,048 tiles, or without a full mask, gets an empty slot.
std::vector<MaskWrite> assign_slots(std::vector<MaskSlot>& slots, std::span<const Footprint> footprints);

// The square of the world the occlusion map covers.
struct Region {
  float min_x = 0.0F;
  float min_z = 0.0F;
  float size = 512.0F;  // world units
};
// The "contact occlusion" parameters uniform: the corner, 1 / the size and an unused float.
std::array<float, 4> region_params(const Region& region);
// Drops the occluders whose reach cannot touch the region.
void keep_in_region(std::vector<Occluder>& occluders, const Region& region);

// The sky visibility of each vertex of a `width` x `height` grid of raw byte heights, one byte per
// vertex (255 open sky); all 255 when a side is 0 or too few heights are given. Splits the work over
// up to 16 threads; `threads` 0 chooses from the processors online.
std::vector<uint8_t> terrain_visibility(uint32_t width, uint32_t height, std::span<const uint8_t> heights,
                                        uint32_t threads = 0);

}  // namespace zarn_render::occlusion
