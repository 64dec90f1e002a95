// The relief shadow and ground map, the CPU side: the ground map's size over a map, the 48-byte
// `Params` uniform of the "terrain shadow" compute pass, the plan that decides each frame whether
// and where the pass refills the map as the light moves or heights change, and the melt's nearness
// (`lava_nearness`). The GPU side is terrain_shadow_gpu.hpp. Values only: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarn_render::terrain_shadow {

// The least tangent of the light's elevation the march uses.
inline constexpr float kMinTan = 0.03F;
// The longest side of the ground map in texels, and the smallest texel in world units.
inline constexpr uint32_t kMaxSideTexels = 2048;
inline constexpr float kMinTexelUnits = 8.0F;
// The pass's workgroups are 8 x 8 texels.
inline constexpr uint32_t kWorkgroupSide = 8;

// The "terrain shadow params" uniform, as the shader declares it.
struct Params {
  std::array<uint32_t, 2> size{1, 1};   // ground map texels per axis
  std::array<uint32_t, 2> cells{1, 1};  // heightmap vertices per axis
  std::array<float, 2> dir{1.0F, 0.0F};  // unit direction (world x, z) towards the light
  float tan_elevation = 0.0F;
  float texel = kMinTexelUnits;  // world units per texel
  float max_height = 0.0F;
  float pad0 = 0.0F;
  std::array<uint32_t, 2> origin{0, 0};  // the first texel filled
};
inline constexpr std::size_t kParamsBytes = 48;
static_assert(sizeof(Params) == kParamsBytes);
static_assert(offsetof(Params, dir) == 16);
static_assert(offsetof(Params, tan_elevation) == 24);
static_assert(offsetof(Params, max_height) == 32);
static_assert(offsetof(Params, origin) == 40);
std::array<std::byte, kParamsBytes> params_bytes(const Params& params);

// The ground map over a map of `width` x `height` cells (0 counts as 1): texels per axis and the
// world units of one texel, at least 8, so that the longer side has at most 2048 texels.
struct GroundMapSize {
  std::array<uint32_t, 2> size{1, 1};
  float texel = kMinTexelUnits;
  friend bool operator==(const GroundMapSize&, const GroundMapSize&) = default;
};
GroundMapSize ground_map_size(uint32_t width, uint32_t height);

using Light = std::array<float, 3>;  // towards the light, y up

// One run of the pass: its uniform (origin = the first texel) and the texels it covers per axis.
struct Fill {
  Params params;
  std::array<uint32_t, 2> count{0, 0};
  // Workgroups to dispatch per axis.
  std::array<uint32_t, 2> workgroups() const;
};

// Decides when and where the ground map is filled. Owned by the GPU side's `TerrainShadow`; the
// thread that owns the renderer.
class ShadowPlan {
 public:
  // A new map of `width` x `height` cells whose highest ground is `max_height`: sizes the ground map,
  // forgets the light and any pending region (the next update fills everything).
  void set_map(uint32_t width, uint32_t height, float max_height);
  // The next update fills everything.
  void forget_light() { last_light_.reset(); }
  // Heights changed between these world corners: the next update refills the part they can shadow
  // (joined with a region already pending).
  void mark_changed(float min_x, float min_z, float max_x, float max_z);

  // The frame's light (any length) and whether the shadows follow it: the fill to run, or none.
  // Clears the pending region.
  std::optional<Fill> update(Light light, bool follow);

  const GroundMapSize& map() const { return map_; }
  std::array<uint32_t, 2> cells() const { return cells_; }
  float max_height() const { return max_height_; }

 private:
  std::optional<Fill> fill(const Light& light, bool whole) const;

  std::optional<Light> last_light_;
  bool pending_ = false;
  std::array<float, 2> pending_min_{};
  std::array<float, 2> pending_max_{};
  GroundMapSize map_{};
  std::array<uint32_t, 2> cells_{1, 1};
  float max_height_ = 0.0F;
};

// How much of the ground round each cell lies under a sea of level `sea_level`: one byte per cell,
// 255 wherever half or more of the ground within reach is below sea level - 1, 0 beyond 16 cells of
// it. Empty when a side is 0 or fewer than width x height heights are given.
std::vector<uint8_t> lava_nearness(uint32_t width, uint32_t height, std::span<const uint8_t> heights,
                                   float sea_level);

}  // namespace zarn_render::terrain_shadow
