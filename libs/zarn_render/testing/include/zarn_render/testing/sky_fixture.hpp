// Test helpers of the sky pass and the extended ground: a perspective camera low over the horizon,
// the frame uniform's camera and sky fields for it, and a scene that draws in one render pass an
// optional block of geometry, the map's ground and the skirt with a flat stand-in for the
// terrain's skirt pipeline (ground colour lit by the sun, cloud shadows and fog), then the sky. Used
// by tests, the picture tool and benchmarks.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_render/camera.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/sky_pass.hpp"
#include "zarn_render/target.hpp"

namespace zarn_render::testing {

// Looking north (towards -z) at `target` from `distance` units away, `pitch` radians below the
// horizon (negative looks up), with a vertical field of view of `fov` radians.
camera::Camera horizon_camera(uint32_t width, uint32_t height, glm::vec3 target, float pitch, float fov,
                              float distance);

// The frame uniform's camera fields for `camera` (matrices, eye, the perspective flag, the far
// plane and the sky switch on); every other field zero.
Frame sky_frame(const camera::Camera& camera);

// The ray through the centre of pixel (x, y) as the sky pass makes it (rows from the top).
glm::vec3 pixel_ray(const Frame& frame, uint32_t width, uint32_t height, uint32_t x, uint32_t y);

// The colour of the block drawn at depth 0.5 over the picture's lower-left quarter.
inline constexpr glm::vec4 kBlockColour{0.1F, 0.2F, 0.3F, 1.0F};

struct SkyDraw {
  bool block = false;
  // The map's size in world units: its ground is drawn when positive.
  glm::vec2 map_size{0.0F};
  const sky::SkirtMesh* skirt = nullptr;
  bool sky = true;
};

class SkyScene {
 public:
  // The pipelines for the colour format and the frame group over `frame`; `cloud_map` is bound as
  // the cloud shadow map when given (a 1 x 1 clear map otherwise).
  static std::expected<SkyScene, std::string> make(const gpu::Gpu& gpu, WGPUTextureFormat colour_format);
  void set_frame(const Frame& frame, const gpu::TextureView* cloud_map = nullptr);
  // One render pass clearing `colour` to black and `depth` to 1, drawing what `draw` asks for.
  void encode(const gpu::CommandEncoder& encoder, const gpu::TextureView& colour, const gpu::TextureView& depth,
              const SkyDraw& draw) const;
  // The scene drawn once into a width x height RGBA32Float target and read back, rows from the top.
  std::expected<std::vector<std::array<float, 4>>, std::string> render_floats(uint32_t width, uint32_t height,
                                                                             const SkyDraw& draw) const;
  const sky::SkyPipeline& sky() const { return sky_; }

 private:
  SkyScene() = default;
  const gpu::Gpu* gpu_ = nullptr;
  gpu::BindGroupLayout frame_layout_;
  gpu::BindGroupLayout ground_layout_;
  sky::SkyPipeline sky_;
  gpu::RenderPipeline block_;
  gpu::RenderPipeline ground_;
  gpu::Buffer ground_colour_;
  gpu::BindGroup ground_group_;
  gpu::Buffer frame_uniform_;
  std::vector<util::Target> textures_;
  std::vector<gpu::Buffer> buffers_;
  std::vector<gpu::Sampler> samplers_;
  gpu::BindGroup frame_group_;
  mutable gpu::Buffer map_quad_;
  mutable glm::vec2 map_quad_size_{0.0F};
};

}  // namespace zarn_render::testing
