// The foliage renderer's CPU side: the instances the game hands over each frame, the 108-byte draw
// records of the instance buffer, the batches of the scene, reflection and shadow passes, and the
// layer texture's mip levels with the leaves' cut-out coverage kept at every level. The GPU side is
// foliage_gpu.hpp. Pure functions: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zarn_render/terrain.hpp"

namespace zarn_render::foliage {

// One model standing in for a painted feature this frame.
struct FoliageInstance {
  float lod = 0.0F;  // 0 the finest level .. 2 the coarsest
  uint16_t model = 0;
  std::array<float, 3> pos{};
  float yaw = 0.0F;
  std::array<float, 3> scale{1.0F, 1.0F, 1.0F};
  float fade = 0.0F;  // how far the model has taken over from its painting
  std::array<float, 4> leaf{};
  std::array<float, 4> bark{};
  std::array<float, 4> extra{};
  std::array<float, 4> light{};
  float snow = 0.0F;
};

// One record of the instance buffer (vertex buffer 1, one step per instance).
struct FoliageDrawInstance {
  std::array<float, 3> pos{};
  float yaw = 0.0F;
  std::array<float, 3> scale{};
  float fade = 0.0F;
  std::array<float, 4> leaf{};
  std::array<float, 4> bark{};
  std::array<float, 4> extra{};
  std::array<float, 4> light{};
  float snow = 0.0F;
  std::array<float, 2> lod_range{};  // the share of the handover this level owns, from x to y
  friend bool operator==(const FoliageDrawInstance&, const FoliageDrawInstance&) = default;
};
inline constexpr std::size_t kDrawInstanceBytes = 108;
static_assert(sizeof(FoliageDrawInstance) == kDrawInstanceBytes);
static_assert(offsetof(FoliageDrawInstance, fade) == 28);
static_assert(offsetof(FoliageDrawInstance, leaf) == 32);
static_assert(offsetof(FoliageDrawInstance, light) == 80);
static_assert(offsetof(FoliageDrawInstance, snow) == 96);
static_assert(offsetof(FoliageDrawInstance, lod_range) == 100);

struct FoliageBatch {
  uint32_t first = 0;  // index into the instance buffer
  uint16_t model = 0;
  uint8_t level = 0;
  uint32_t count = 0;
  friend bool operator==(const FoliageBatch&, const FoliageBatch&) = default;
};

enum class Pass : uint8_t { Scene = 0, Reflection = 1, Shadow = 2 };
inline constexpr std::size_t kPasses = 3;

// A frame's records (the scene's, then the reflection's, then the shadow's) and each pass's batches.
struct PreparedFoliage {
  std::vector<FoliageDrawInstance> records;
  std::array<std::vector<FoliageBatch>, kPasses> batches;
};

// Keeps the instances naming one of `model_count` models with a finite lod and a fade above 0, and
// lays out each pass's draws by model, then level. Shadows use the coarsest level, faded by how far
// the instance is from it unless `full_shadows`; the reflection draws no finer than level 1.
PreparedFoliage prepare_batches(std::span<const FoliageInstance> instances, std::size_t model_count,
                                bool full_shadows);

// The instance buffer's capacity in records for `needed` records when it holds `current`: unchanged
// when large enough, else the next power of two at or above `needed`.
std::size_t instance_capacity(std::size_t current, std::size_t needed);

// The layer texture's ten levels of one 512 x 512 RGBA picture: its byte mips, and on leaf layers each
// level's alpha scaled so that the share of texels with alpha of 128 or more stays that of the full
// picture. Empty when `rgba` is not 512 x 512 x 4 bytes.
std::vector<terrain::ByteLevel> layer_levels(std::span<const uint8_t> rgba, bool leaves);

// The share of RGBA texels whose alpha is 128 or more.
double opaque_share(std::span<const uint8_t> rgba);

}  // namespace zarn_render::foliage
