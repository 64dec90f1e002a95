// Scenes of the renderer's frames through the real renderer and its own sub-renderers, drawn into
// an off-screen window: a hilly map with a sea under the perspective and the classic camera, the
// same map at night lit by 100 point lights, the sea mirroring the hills, the interface alone
// (solid rectangles over black), and the room and space frames with stand-in scenes that fill the
// HDR target (a warm room, a deep blue space) through the post chain.
#include <memory>
#include <optional>

#include "scene.hpp"
#include "zarn_render/renderer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace {

namespace testing = zarn_render::testing;
namespace camera = zarn_render::camera;
using zarn_render::Picture;
using zarn_render::Renderer;

constexpr uint32_t kCells = 128;
constexpr float kMapUnits = kCells * 16.0F;

std::unique_ptr<Renderer> window_renderer(zarn_shot::Size size) {
  zarn_render::gpu::Gpu gpu = testing::headless_gpu();
  gpu.use_offscreen_surface(size.width, size.height);
  return std::make_unique<Renderer>(Renderer::with_gpu(std::move(gpu), size.width, size.height, 1));
}

void daylight(Renderer& r) {
  zarn_render::Lighting& l = r.lighting;
  l.sky = true;
  l.sun_dir = glm::normalize(glm::vec3(0.4F, 0.8F, 0.3F));
  l.sun_color = {1.0F, 0.96F, 0.9F};
  l.sun_intensity = 1.0F;
  l.ambient = {0.35F, 0.38F, 0.42F};
  l.shadow_strength = 0.6F;
  l.fog_color = {0.55F, 0.65F, 0.8F};
  l.fog_density = 0.0002F;
  l.ground_reach = 2000.0F;
}

camera::Camera over_map(zarn_shot::Size size, camera::CameraMode mode) {
  camera::Camera view = camera::Camera::first({float(size.width), float(size.height)});
  view.mode = mode;
  view.target = {kMapUnits * 0.5F, 60.0F, kMapUnits * 0.55F};
  view.zoom = float(size.height) / (kMapUnits * 0.6F);
  if (mode == camera::CameraMode::Perspective) view.pitch = 0.6F;
  return view;
}

// One window frame read back.
std::expected<Picture, std::string> frame_of(Renderer& r, const camera::Camera& view) {
  r.readback_requested = true;
  r.render(view);
  if (!r.last_readback) return std::unexpected(std::string("the frame was not read back"));
  return std::move(*r.last_readback);
}

std::expected<Picture, std::string> battle(zarn_shot::Size size, camera::CameraMode mode, bool night, bool mirror) {
  std::unique_ptr<Renderer> r = window_renderer(size);
  const testing::TerrainFixture fixture = testing::hilly(kCells);
  if (auto loaded = r->load_map(fixture.map, fixture.palette); !loaded) return std::unexpected(loaded.error());
  r->set_ground_world("", false);
  daylight(*r);
  if (night) {
    r->lighting.hour = 23.0F;
    for (uint32_t i = 0; i < 100; ++i) {
      const float x = kMapUnits * (0.2F + 0.6F * float(i % 10) / 9.0F);
      const float z = kMapUnits * (0.2F + 0.6F * float(i / 10) / 9.0F);
      const glm::vec3 colour = i % 3 == 0 ? glm::vec3(3.0F, 1.4F, 0.4F)
                               : i % 3 == 1 ? glm::vec3(0.5F, 1.5F, 3.0F)
                                            : glm::vec3(2.5F, 2.5F, 2.0F);
      r->frame_lights.push_back({.position = {x, 140.0F, z}, .colour = colour, .radius = 220.0F});
    }
  }
  if (mirror) r->lighting.reflections = zarn_config::Reflections::Full;
  camera::Camera view = over_map(size, mode);
  if (mirror) {
    view.target = {kMapUnits * 0.5F, 50.0F, kMapUnits * 0.5F};
    view.pitch = 0.35F;
  }
  // A first frame settles the relief shadow and the light grid; the second is the picture.
  (void)frame_of(*r, view);
  return frame_of(*r, view);
}

std::expected<Picture, std::string> battle_perspective(zarn_shot::Size size) {
  return battle(size, camera::CameraMode::Perspective, false, false);
}
std::expected<Picture, std::string> battle_classic(zarn_shot::Size size) {
  return battle(size, camera::CameraMode::Classic, false, false);
}
std::expected<Picture, std::string> night_lights(zarn_shot::Size size) {
  return battle(size, camera::CameraMode::Perspective, true, false);
}
std::expected<Picture, std::string> water_mirror(zarn_shot::Size size) {
  return battle(size, camera::CameraMode::Perspective, false, true);
}

std::expected<Picture, std::string> interface_alone(zarn_shot::Size size) {
  std::unique_ptr<Renderer> r = window_renderer(size);
  zarn_render::SolidRectPainter painter(r->gpu.device(), r->gpu.config().format, {size.width, size.height});
  const float w = float(size.width);
  const float h = float(size.height);
  painter.rects = {{.x = 0, .y = 0, .width = w, .height = h * 0.08F, .colour = {0.16F, 0.2F, 0.3F, 1.0F}},
                   {.x = w * 0.3F, .y = h * 0.3F, .width = w * 0.4F, .height = h * 0.4F, .colour = {0.55F, 0.5F, 0.3F, 1.0F}},
                   {.x = w * 0.35F, .y = h * 0.55F, .width = w * 0.3F, .height = h * 0.08F, .colour = {0.8F, 0.2F, 0.1F, 1.0F}}};
  r->readback_requested = true;
  r->render_ui(painter);
  if (!r->last_readback) return std::unexpected(std::string("the frame was not read back"));
  return std::move(*r->last_readback);
}

// Clears the scene colour (resolving into "hdr" when multisampled) and the depth.
void fill_scene(const zarn_render::gpu::CommandEncoder& encoder, const zarn_render::gpu::TextureView& colour,
                const zarn_render::gpu::TextureView* resolve, const zarn_render::gpu::TextureView& depth,
                WGPUColor clear, std::string_view label) {
  WGPURenderPassColorAttachment c{};
  c.view = colour.get();
  c.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  c.resolveTarget = resolve != nullptr ? resolve->get() : nullptr;
  c.loadOp = WGPULoadOp_Clear;
  c.storeOp = WGPUStoreOp_Store;
  c.clearValue = clear;
  WGPURenderPassDepthStencilAttachment d{};
  d.view = depth.get();
  d.depthLoadOp = WGPULoadOp_Clear;
  d.depthStoreOp = WGPUStoreOp_Store;
  d.depthClearValue = 1.0F;
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = zarn_render::gpu::view_of(label);
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &c;
  descriptor.depthStencilAttachment = &d;
  wgpuRenderPassEncoderEnd(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
}

class FilledRoom final : public zarn_render::parts::RoomRenderer {
 public:
  glm::vec3 focus() const override { return {0.0F, 1.0F, 0.0F}; }
  std::array<float, 2> prepare(const zarn_render::gpu::Queue&, const zarn_render::parts::RoomView&, uint32_t, uint32_t,
                               float) override {
    return {0.1F, 100.0F};
  }
  void draw(const zarn_render::gpu::Device&, const zarn_render::gpu::CommandEncoder& encoder,
            const zarn_render::gpu::TextureView& colour, const zarn_render::gpu::TextureView* resolve,
            const zarn_render::gpu::TextureView&, const zarn_render::gpu::TextureView& depth, uint32_t, uint32_t) override {
    fill_scene(encoder, colour, resolve, depth, {0.9, 0.55, 0.3, 1.0}, "room");
  }
};

class FilledSpace final : public zarn_render::parts::SpaceRenderer {
 public:
  std::array<float, 3> look() const override { return {1.0F, 0.2F, 0.4F}; }
  void prepare(const zarn_render::gpu::Device&, const zarn_render::gpu::Queue&, const zarn_render::parts::SpaceView&,
               uint32_t, uint32_t) override {}
  void draw(const zarn_render::gpu::Device&, const zarn_render::gpu::CommandEncoder& encoder,
            const zarn_render::gpu::TextureView& colour, const zarn_render::gpu::TextureView* resolve,
            const zarn_render::gpu::TextureView&, const zarn_render::gpu::TextureView& depth) override {
    fill_scene(encoder, colour, resolve, depth, {0.02, 0.05, 0.2, 1.0}, "space");
  }
};

std::expected<Picture, std::string> room(zarn_shot::Size size) {
  std::unique_ptr<Renderer> r = window_renderer(size);
  r->room = std::make_unique<FilledRoom>();
  zarn_render::SolidRectPainter painter(r->gpu.device(), r->gpu.config().format, {size.width, size.height});
  painter.rects = {{.x = float(size.width) * 0.1F, .y = float(size.height) * 0.8F, .width = float(size.width) * 0.3F,
                    .height = float(size.height) * 0.1F, .colour = {0.2F, 0.25F, 0.35F, 1.0F}}};
  r->readback_requested = true;
  r->render_room({.eye = {0.0F, 2.0F, 4.0F}, .looked_at = {0.0F, 1.0F, 0.0F}, .time = 1.0F, .blur = 0.0F}, painter);
  if (!r->last_readback) return std::unexpected(std::string("the frame was not read back"));
  return std::move(*r->last_readback);
}

std::expected<Picture, std::string> space(zarn_shot::Size size) {
  std::unique_ptr<Renderer> r = window_renderer(size);
  r->space = std::make_unique<FilledSpace>();
  r->readback_requested = true;
  r->render_space({.time = 1.0F, .fade = 1.0F});
  if (!r->last_readback) return std::unexpected(std::string("the frame was not read back"));
  return std::move(*r->last_readback);
}

const zarn_shot::Register kBattlePerspective{"battle-perspective", "the battle frame: hills and a sea, perspective camera",
                                             &battle_perspective};
const zarn_shot::Register kBattleClassic{"battle-classic", "the battle frame under the classic top-down camera",
                                         &battle_classic};
const zarn_shot::Register kNightLights{"night-lights", "the battle frame at night with 100 point lights", &night_lights};
const zarn_shot::Register kWaterMirror{"water-mirror", "the battle frame low over the sea mirroring the hills",
                                       &water_mirror};
const zarn_shot::Register kUi{"ui", "the interface alone: solid rectangles over black", &interface_alone};
const zarn_shot::Register kRoom{"room", "the room frame: a warm stand-in room through the post chain, then the interface",
                                &room};
const zarn_shot::Register kSpace{"space-frame", "the space frame: a deep blue stand-in scene through the post chain",
                                 &space};

}  // namespace
