// The CPU half of each frame's scene preparation: the occluders of the contact-occlusion map made
// from the frame's foliage and sprites, the occlusion map's window, the cloud cover and whether cloud
// shadows and heat haze are prepared. The renderer's per-frame steps call these; values only, any
// thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_render/camera.hpp"
#include "zarn_render/foliage_batches.hpp"
#include "zarn_render/occlusion.hpp"
#include "zarn_render/sprite_instances.hpp"

namespace zarn_render::scene_prep {

// The game hands foliage as 108-byte records.
inline constexpr std::size_t kFoliageRecordBytes = 108;
static_assert(sizeof(foliage::FoliageInstance) == kFoliageRecordBytes);
static_assert(offsetof(foliage::FoliageInstance, model) == 4 && offsetof(foliage::FoliageInstance, pos) == 8 &&
              offsetof(foliage::FoliageInstance, yaw) == 20 && offsetof(foliage::FoliageInstance, scale) == 24 &&
              offsetof(foliage::FoliageInstance, fade) == 36);
static_assert(offsetof(sprites::SpriteInstance, frame_index) == 12 && offsetof(sprites::SpriteInstance, params) == 16);

// The records a byte list holds: at most `count`, and no more than whole records fit in `bytes`.
// They are copied into `scratch` (which keeps its storage), so the list needs no alignment.
template <typename Record>
std::span<const Record> records_of(std::span<const std::byte> bytes, std::size_t count, std::vector<Record>& scratch) {
  static_assert(std::is_trivially_copyable_v<Record>);
  const std::size_t held = std::min(count, bytes.size() / sizeof(Record));
  scratch.resize(held);
  if (held > 0) std::memcpy(scratch.data(), bytes.data(), held * sizeof(Record));
  return scratch;
}

// Per foliage kind: the occluder radius and the footprint's half axes (the first 0 when round).
struct FoliageKind {
  float occluder_radius = 0;
  std::array<float, 2> half_axes{};
};

// Appends the occluders of the foliage instances whose kind is known and casts one.
void foliage_occluders(std::span<const foliage::FoliageInstance> instances, std::span<const FoliageKind> kinds,
                       std::vector<occlusion::Occluder>& out);

// Appends the occluders of the sprites whose frame is known (`frame_sizes` by frame index).
void sprite_occluders(std::span<const sprites::SpriteInstance> sprites, std::span<const float> frame_sizes,
                      std::vector<occlusion::Occluder>& out);

// Appends `from` with each strength multiplied by `factor`.
void append_scaled(std::span<const occlusion::Occluder> from, float factor, std::vector<occlusion::Occluder>& out);

// The occlusion map's square: the focus ± 4096 clipped to the slab the camera sees, covered by the
// smallest of 512, 1024, 2048, 4096 (else 8192) units, its corner on whole texels (1024 across).
occlusion::Region occlusion_window(const camera::GroundRect& slab, glm::vec2 focus);

// The cloud cover from the world sky's cover, the lighting's cover factor and overcast (0 without
// cover in the sky).
float cloud_cover(float sky_cover, float cover_factor, float overcast);

struct CloudSwitches {
  bool sky = false;
  glm::vec3 sun_dir{0.0F, 1.0F, 0.0F};  // normalised
  float cover = 0;                      // from `cloud_cover`
  float strength = 0;                   // the lighting's cloud shadow strength
};
// Whether cloud shadows are drawn this frame.
bool cloud_shadows_drawn(const CloudSwitches& switches);

// The effect bytes returned by the frame's preparation: 0 contact occlusion drawn, 1 cloud shadows
// drawn, 2 heat haze prepared, 3 the liquid in force is lava (4 and 5 the frame adds).
inline constexpr unsigned kEffectOcclusion = 0;
inline constexpr unsigned kEffectClouds = 1;
inline constexpr unsigned kEffectHeat = 2;
inline constexpr unsigned kEffectLava = 3;
inline constexpr unsigned kEffectMirror = 4;
inline constexpr unsigned kEffectTraced = 5;
inline constexpr uint64_t effect_byte(unsigned index) { return uint64_t{1} << (index * 8); }
inline constexpr bool has_effect(uint64_t effects, unsigned index) { return ((effects >> (index * 8)) & 0xFF) != 0; }

}  // namespace zarn_render::scene_prep
