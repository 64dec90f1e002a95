// Test helpers for the frame's lights and shadows: boxes drawn into a sun shadow map, and a lit scene
// (a ground plane and boxes seen by a battle camera, ray-cast per pixel in one full-screen pass
// through the frame layout) shaded with common.wgsl's shadow_factor and point lights. The light grid
// and the shadow matrix come from the renderer's own CPU side. Used by tests, the picture tool and
// benchmarks.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_render/camera.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/light_buffers.hpp"
#include "zarn_render/lights.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/shadow.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/testing/frame_fixture.hpp"

namespace zarn_render::testing {

// An axis-aligned box between two corners (world units).
struct Box {
  glm::vec3 lo{0.0F};
  glm::vec3 hi{0.0F};
};

// A Depth32Float map of size x size, cleared to 1, with the boxes drawn into it through `matrix`
// (world to the map's clip space, depth 0..1), both faces of every side: the texture, or the GPU
// layer's message.
std::expected<util::Target, std::string> draw_shadow_map(const gpu::Gpu& gpu, const glm::mat4& matrix,
                                                         std::span<const Box> boxes,
                                                         uint32_t size = shadow::kShadowMapSize);

// Column-major copy of a matrix into the frame uniform's layout.
Mat4 to_mat4(const glm::mat4& m);

struct LitSceneInit {
  camera::Camera camera;
  // Boxes standing on the ground (y = 0), which reaches as far as the camera sees.
  std::vector<Box> boxes;
  std::vector<lights::PointLight> lights;
  // Towards the light.
  glm::vec3 sun_dir{0.0F, 1.0F, 0.0F};
  glm::vec3 sun_color{1.0F};
  float sun_intensity = 1;
  glm::vec3 ambient{0.2F};
  // The sky behind everything.
  glm::vec3 sky{0.3F, 0.4F, 0.6F};
  // The frame uniform's screen.w; 0 draws no shadows and no shadow map.
  float shadow_strength = 1;
  // Penumbra width per unit of caster height; 0 gives the plain 3 x 3 filter.
  float penumbra = 0;
};

// The lit scene's pass, its inputs and its shadow map, ready to draw frames.
class LitScene {
 public:
  // Fits the shadow map, draws it, bins the lights and compiles the pass: the scene, or why not.
  static std::expected<LitScene, std::string> make(const gpu::Gpu& gpu, const LitSceneInit& init,
                                                   WGPUTextureFormat format);
  // The frame's light step again: bins the scene's lights over the camera's view and writes them to
  // the bound light buffers (the same lights, so the uniform's light fields stay right).
  void upload_lights();
  // Records one render pass drawing the scene into `view` (of the camera's viewport size).
  void encode(const gpu::CommandEncoder& encoder, const gpu::TextureView& view) const;
  const FrameInputs& inputs() const { return inputs_; }
  const lights::LightGrid& grid() const { return grid_; }
  const shadow::ShadowState& shadow() const { return shadow_; }

 private:
  LitScene(const gpu::Gpu& gpu, FramePass pass) : gpu_(&gpu), pass_(std::move(pass)) {}
  const gpu::Gpu* gpu_;
  FramePass pass_;
  camera::Camera camera_;
  std::vector<lights::PointLight> lights_;
  lights::LightBuffers light_buffers_;
  FrameInputs inputs_;
  lights::LightGrid grid_;
  shadow::ShadowState shadow_;
  std::optional<util::Target> shadow_map_;
};

// The scene drawn once at the camera's viewport size and read back.
std::expected<Picture, std::string> render_lit_scene(const gpu::Gpu& gpu, const LitSceneInit& init);

// The picture tool's "point-lights" scene: `count` coloured lights (eight in the picture) over a
// ground with a few boxes at night, seen at the given size.
LitSceneInit point_lights_scene(uint32_t width, uint32_t height, uint32_t count);
// The picture tool's "shadow" scene: boxes in the sun at 40 degrees, plain or soft shadows.
LitSceneInit shadow_scene(uint32_t width, uint32_t height, bool soft);

}  // namespace zarn_render::testing
