// Cloud shadows: each frame with the perspective camera, the sky on and clouds in it, a small
// full-screen pass renders into a 512 x 512 map how much cloud lies between the plane y = 0 and the
// sun, with the sky's own cloud shape. The map covers the area round the camera's focus with a
// compressed mapping; the scene shaders read it through the frame group (`cloud_light`). Built with
// the renderer; prepared and drawn by the battle frame. Main thread (creation on the loading
// worker); the packing is pure, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <glm/glm.hpp>

#include "zarn_render/gpu.hpp"
#include "zarn_render/gpu_vectors.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/target.hpp"

namespace zarn_render::clouds {

inline constexpr uint32_t kCloudMapSide = 512;
// The mapping's scale K (world units).
inline constexpr float kCloudMapScale = 2500.0F;
// The grid the map's centre snaps to, so the pattern does not crawl as the camera pans.
inline constexpr float kCloudMapSnap = 9.765625F;
// Height of the cloud layer above the plane, for the offset along the sun.
inline constexpr float kCloudLayerHeight = 6000.0F;
// The least sun height the offset divides by.
inline constexpr float kLeastSunHeight = 0.1F;
inline constexpr WGPUTextureFormat kCloudMapFormat = WGPUTextureFormat_R8Unorm;

// The pass's uniform, laid out as cloud_shadow.wgsl's `CloudShadowParams`.
struct CloudShadowParams {
  // x, y the map's centre (world x, z); z the scale K; w texels per side.
  Vec4 map{};
  // x, y the offset from the plane to the cloud layer along the sun; z the drift; w 0.
  Vec4 layer{};
  // x the cloud cover 0..1; y, z the map's offset of the cloud field; w 0.
  Vec4 cover{};
};
inline constexpr size_t kCloudShadowParamsBytes = 48;
static_assert(sizeof(CloudShadowParams) == kCloudShadowParamsBytes);
static_assert(offsetof(CloudShadowParams, map) == 0);
static_assert(offsetof(CloudShadowParams, layer) == 16);
static_assert(offsetof(CloudShadowParams, cover) == 32);

// What a frame's preparation is given.
struct CloudShadowInputs {
  // Towards the light (normalised here).
  glm::vec3 light_dir{0.0F, 1.0F, 0.0F};
  // The camera's focus (world x, z).
  glm::vec2 focus{0.0F};
  // The lighting's drift speed (world units per second) and the frame time (seconds).
  float drift_speed = 0;
  float time = 0;
  float cover = 0;
  // The map's offset of the cloud field (world x, z).
  glm::vec2 field_offset{0.0F};
};

// The focus snapped to the 9.765625-unit grid, halves away from zero.
glm::vec2 snap_centre(glm::vec2 focus);
// The offset from a point of the plane to the cloud layer along the light: L.xz / max(L.y, 0.1) x 6000.
glm::vec2 layer_offset(glm::vec3 light_dir);
CloudShadowParams pack_params(const CloudShadowInputs& inputs);
std::array<std::byte, kCloudShadowParamsBytes> params_bytes(const CloudShadowParams& params);

// Whether a frame draws cloud shadows: the perspective camera, the sky on, the normalised light
// higher than 0.02, some cloud cover and a positive cloud shadow strength.
bool cloud_shadows_drawn(bool perspective, bool sky, glm::vec3 light_dir, float cover, float strength);

class CloudShadows {
 public:
  // The "cloud shadows" target, uniform, bind group and pipeline.
  static CloudShadows create(const gpu::Gpu& gpu);
  // Fills and writes the uniform; keeps the map's centre.
  void prepare(const gpu::Queue& queue, const CloudShadowInputs& inputs);
  // One render pass "cloud shadows" on the target: the pipeline, the uniform's group, one triangle.
  void draw(const gpu::CommandEncoder& encoder) const;

  const util::Target& target() const { return target_; }
  // The map's centre (the frame uniform's clouds.zw).
  glm::vec2 centre() const { return centre_; }
  const gpu::RenderPipeline& pipeline() const { return pipeline_; }

 private:
  util::Target target_;
  gpu::Buffer uniform_;
  gpu::BindGroupLayout layout_;
  gpu::BindGroup group_;
  gpu::RenderPipeline pipeline_;
  glm::vec2 centre_{0.0F};
};

}  // namespace zarn_render::clouds
