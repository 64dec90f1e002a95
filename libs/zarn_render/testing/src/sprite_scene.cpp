#include "zarn_render/testing/sprite_scene.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/glm.hpp>

#include "zarn_render/camera.hpp"
#include "zarn_render/testing/lit_scene.hpp"

namespace zarn_render::testing {
namespace {

using zarn_formats::gaf::GafFrame;
using zarn_formats::image::Palette;
using sprites::SpriteInstance;

constexpr WGPUTextureFormat kColour = WGPUTextureFormat_RGBA8UnormSrgb;
constexpr glm::vec3 kTarget{128.0F, 0.0F, 128.0F};

// Palette runs: 1..31 greens, 32..63 browns, 64..95 greys, 96..127 fire, 128..159 soot.
Palette scene_palette() {
  Palette palette;
  for (uint32_t i = 0; i < 32; ++i) {
    const float t = static_cast<float>(i) / 31.0F;
    const auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0F, 255.0F)); };
    palette.colours[i] = {byte(20 + 60 * t), byte(50 + 120 * t), byte(15 + 40 * t)};
    palette.colours[32 + i] = {byte(60 + 70 * t), byte(40 + 45 * t), byte(20 + 25 * t)};
    palette.colours[64 + i] = {byte(70 + 120 * t), byte(70 + 118 * t), byte(72 + 115 * t)};
    palette.colours[96 + i] = {byte(200 + 55 * t), byte(60 + 190 * t), byte(10 + 140 * t * t)};
    palette.colours[128 + i] = {byte(15 + 40 * t), byte(13 + 35 * t), byte(12 + 30 * t)};
  }
  return palette;
}

// A small fixed hash for texture noise.
uint32_t hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 374761393U + y * 668265263U;
  h = (h ^ (h >> 13)) * 1274126177U;
  return h ^ (h >> 16);
}

GafFrame gaf_frame(uint32_t width, uint32_t height, int32_t x_offset, int32_t y_offset,
                   const std::function<int(uint32_t, uint32_t)>& colour_at) {
  GafFrame frame;
  frame.image = zarn_formats::image::IndexedImage(width, height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const int index = colour_at(x, y);
      if (index < 0) continue;
      frame.image.pixels[size_t{y} * width + x] = static_cast<uint8_t>(index);
      frame.image.opaque[size_t{y} * width + x] = 1;
    }
  }
  frame.x_offset = x_offset;
  frame.y_offset = y_offset;
  return frame;
}

// A conifer: a shaded triangle of needles over a short trunk, its foot at the bottom middle.
GafFrame tree_frame() {
  return gaf_frame(28, 44, 14, 43, [](uint32_t x, uint32_t y) {
    const float cx = std::abs(static_cast<float>(x) - 13.5F);
    if (y < 36) {
      const float half = 2.0F + static_cast<float>(y) * 0.37F - static_cast<float>(y % 9) * 0.25F;
      if (cx > half) return -1;
      const int light = static_cast<int>(22.0F - 14.0F * (static_cast<float>(x) / 28.0F)) + static_cast<int>(hash(x, y) % 6);
      return std::clamp(light, 1, 31);
    }
    return cx <= 2.0F ? 38 + static_cast<int>(hash(x, y) % 5) : -1;
  });
}

// A grey boulder seen from above.
GafFrame rock_frame() {
  return gaf_frame(26, 18, 13, 9, [](uint32_t x, uint32_t y) {
    const float dx = (static_cast<float>(x) - 12.5F) / 12.5F;
    const float dy = (static_cast<float>(y) - 8.5F) / 8.5F;
    if (dx * dx + dy * dy > 1.0F) return -1;
    return std::clamp(76 + static_cast<int>(8.0F * (-dx - dy)) + static_cast<int>(hash(x, y) % 4), 64, 95);
  });
}

// Scorched ground: a dark ragged disc.
GafFrame scorch_frame() {
  return gaf_frame(40, 40, 20, 20, [](uint32_t x, uint32_t y) {
    const float dx = static_cast<float>(x) - 19.5F;
    const float dy = static_cast<float>(y) - 19.5F;
    const float r = std::sqrt(dx * dx + dy * dy) + static_cast<float>(hash(x, y) % 4);
    if (r > 20.0F) return -1;
    return 128 + static_cast<int>(r * 1.2F);
  });
}

// A metal deposit: pale blobs on dark rock.
GafFrame metal_frame() {
  return gaf_frame(32, 32, 16, 16, [](uint32_t x, uint32_t y) {
    const float dx = static_cast<float>(x) - 15.5F;
    const float dy = static_cast<float>(y) - 15.5F;
    if (dx * dx + dy * dy > 240.0F) return -1;
    return (hash(x / 3, y / 3) % 3 == 0) ? 90 : 66 + static_cast<int>(hash(x, y) % 6);
  });
}

// A fireball: white-hot in the middle, red at the rim.
GafFrame fire_frame() {
  return gaf_frame(32, 32, 16, 16, [](uint32_t x, uint32_t y) {
    const float dx = static_cast<float>(x) - 15.5F;
    const float dy = static_cast<float>(y) - 15.5F;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r > 15.0F) return -1;
    return 96 + std::clamp(31 - static_cast<int>(r * 2.0F) - static_cast<int>(hash(x, y) % 3), 0, 31);
  });
}

// A soft grey puff (smoke keeps soft edges, so it is drawn straight as RGBA).
std::vector<uint8_t> smoke_rgba(uint32_t side) {
  std::vector<uint8_t> rgba(size_t{side} * side * 4);
  const float c = (static_cast<float>(side) - 1.0F) / 2.0F;
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      const float r = std::hypot(static_cast<float>(x) - c, static_cast<float>(y) - c) / c;
      const float a = std::clamp(1.0F - r, 0.0F, 1.0F);
      uint8_t* p = &rgba[(size_t{y} * side + x) * 4];
      const auto grey = static_cast<uint8_t>(150 + hash(x, y) % 30);
      p[0] = p[1] = p[2] = grey;
      p[3] = static_cast<uint8_t>(a * a * 230.0F);
    }
  }
  return rgba;
}

SpriteInstance sprite(glm::vec3 pos, uint32_t frame, float scale, glm::vec4 tint, float brightness = 1.0F,
                      float rotation = 0.0F) {
  SpriteInstance s;
  s.pos = {pos.x, pos.y, pos.z};
  s.frame_index = frame;
  s.params = {1.0F, scale, brightness, rotation};
  s.tint = {tint.r, tint.g, tint.b, tint.a};
  return s;
}

}  // namespace

std::expected<SpriteScene, std::string> SpriteScene::make(const gpu::Gpu& gpu, const SpriteSceneInit& init) {
  SpriteScene scene;
  scene.gpu_ = &gpu;
  scene.init_ = init;
  const uint32_t width = std::max(init.width, 1U);
  const uint32_t height = std::max(init.height, 1U);

  camera::Camera camera = camera::Camera::first({static_cast<float>(width), static_cast<float>(height)});
  camera.mode = camera::CameraMode::Classic;
  camera.target = kTarget;
  camera.zoom = static_cast<float>(width) / std::max(init.world_width, 1.0F);
  Frame& f = scene.frame_;
  f.view_proj = to_mat4(camera.view_proj());
  const glm::vec3 eye = camera.eye();
  f.camera_pos = {eye.x, eye.y, eye.z, 0.0F};
  const glm::vec3 sun = glm::normalize(glm::vec3(-0.4F, 0.8F, 0.35F));
  f.sun_dir = {sun.x, sun.y, sun.z, 1.0F};
  f.sun_color = {1.0F, 0.95F, 0.85F, 0.0F};
  f.ambient = {0.4F, 0.42F, 0.45F, 1.0F};
  f.daylight = {1.0F, 0.97F, 0.9F, 0.0F};
  f.night = {0.05F, 0.05F, 0.07F, 0.0F};
  f.billboard_right = {1.0F, 0.0F, 0.0F, 0.0F};
  f.billboard_up = {0.0F, 0.4F, -0.8F, 0.0F};
  f.heat = {0.0F, 10.0F, 0.0F, 0.0F};
  f.terrain_shadow = {0.0F, 1.0F / 256.0F, 1.0F / 256.0F, 0.0F};

  scene.bindings_ = std::make_unique<FrameBindings>(gpu, false);
  FrameInputs inputs{.frame = f};
  inputs.ground.rgba = {0, 0, 0, 255};
  scene.bindings_->set_inputs(inputs);
  scene.renderer_ = std::make_unique<sprites::SpriteRenderer>(gpu.device(), scene.bindings_->layout(), kColour, 1);
  sprites::SpriteAtlas& atlas = scene.renderer_->atlas();
  const Palette palette = scene_palette();
  const auto tree = atlas.add_gaf_outlined(tree_frame(), palette);
  const auto rock = atlas.add_gaf_outlined(rock_frame(), palette);
  const auto scorch = atlas.add_gaf_decal(scorch_frame(), palette, false);
  const auto metal = atlas.add_gaf_decal(metal_frame(), palette, false);
  const auto fire = atlas.add_gaf(fire_frame(), palette, false);
  const auto smoke_pixels = smoke_rgba(32);
  const auto smoke = atlas.add_rgba_drawn(32, 32, smoke_pixels, {16, 16}, {32, 32});
  if (!tree || !rock || !scorch || !metal || !fire || !smoke) {
    return std::unexpected("the scene's sprites did not fit the atlas");
  }
  const glm::vec4 plain{1.0F};
  // Decals: two scorch marks, a metal patch (a rich deposit), turned at different angles.
  scene.decals_ = {sprite({70, 0, 90}, *scorch, 1.0F, plain, 1.0F, 0.3F),
                   sprite({175, 0, 170}, *scorch, 1.6F, plain, 1.0F, 1.9F),
                   sprite({190, 0, 80}, *metal, 1.2F, {1.0F, 1.0F, 1.0F, 0.3F})};
  // Lying: boulders.
  scene.lying_ = {sprite({110, 0, 175}, *rock, 1.0F, plain), sprite({60, 0, 180}, *rock, 1.3F, plain)};
  // Billboards: a small wood in rows, and a few trees apart.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 5; ++col) {
      const float x = 40.0F + static_cast<float>(col) * 18.0F + static_cast<float>(row % 2) * 9.0F;
      const float z = 30.0F + static_cast<float>(row) * 16.0F;
      scene.billboards_.push_back(sprite({x, 0, z}, *tree, 1.0F, plain));
    }
  }
  scene.billboards_.push_back(sprite({215, 0, 210}, *tree, 1.3F, plain));
  scene.billboards_.push_back(sprite({150, 0, 115}, *tree, 0.9F, {0.8F, 1.0F, 0.8F, 1.0F}));
  // Effects: a fireball above the larger scorch mark, a flash; smoke drifting up from it.
  scene.additive_ = {sprite({175, 14, 170}, *fire, 1.4F, {1.0F, 1.0F, 1.0F, 0.6F}, 1.3F),
                     sprite({100, 8, 120}, *fire, 0.6F, {1.0F, 0.9F, 0.7F, 1.0F}, 1.0F, 0.7F)};
  for (int i = 0; i < 5; ++i) {
    const float up = 20.0F + static_cast<float>(i) * 12.0F;
    scene.smoke_.push_back(sprite({172.0F - static_cast<float>(i) * 4.0F, up, 168.0F}, *smoke,
                                  1.0F + 0.25F * static_cast<float>(i), {0.8F, 0.8F, 0.8F, 1.0F}, 1.0F,
                                  static_cast<float>(i)));
  }
  // The benchmark's crowds, spread evenly over the view.
  const float spread = std::max(init.world_width, 1.0F);
  const auto scattered = [&](uint32_t i, uint32_t axis) {
    return kTarget[axis == 0 ? 0 : 2] + (static_cast<float>(hash(i, axis + 1) % 10000) / 10000.0F - 0.5F) * spread;
  };
  for (uint32_t i = 0; i < init.extra_billboards; ++i) {
    const float x = scattered(i, 0);
    const float z = scattered(i, 2);
    scene.billboards_.push_back(sprite({x, 0, z}, *tree, 0.8F, plain));
  }
  for (uint32_t i = 0; i < init.extra_effects; ++i) {
    const float x = scattered(i + init.extra_billboards, 0);
    const float z = scattered(i + init.extra_billboards, 2);
    auto& list = i % 2 == 0 ? scene.additive_ : scene.smoke_;
    list.push_back(sprite({x, 10, z}, i % 2 == 0 ? *fire : *smoke, 0.5F, plain));
  }
  scene.colour_ = make_target(gpu, width, height, kColour);
  scene.depth_ = make_target(gpu, width, height, WGPUTextureFormat_Depth32Float);
  return scene;
}

uint32_t SpriteScene::instance_count() const {
  return static_cast<uint32_t>(decals_.size() + billboards_.size() + additive_.size() + smoke_.size() + lying_.size());
}

void SpriteScene::prepare() {
  renderer_->prepare(gpu_->device(), gpu_->queue(), decals_, billboards_, additive_, smoke_, lying_);
  // The classic camera's depth plane: the view-projection's third row.
  const Mat4& m = frame_.view_proj;
  renderer_->sort_transparency(gpu_->device(), gpu_->queue(), {m[2], m[6], m[10], m[14]}, std::nullopt);
}

void SpriteScene::encode(const gpu::CommandEncoder& encoder) const {
  WGPURenderPassColorAttachment attachment{};
  attachment.view = colour_.view.get();
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  // A plain olive ground (linear values of an sRGB olive).
  attachment.clearValue = {0.13, 0.15, 0.05, 1.0};
  WGPURenderPassDepthStencilAttachment depth{};
  depth.view = depth_.view.get();
  depth.depthLoadOp = WGPULoadOp_Clear;
  depth.depthStoreOp = WGPUStoreOp_Store;
  depth.depthClearValue = 1.0F;
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of("sprite scene");
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  descriptor.depthStencilAttachment = &depth;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, bindings_->group().get(), 0, nullptr);
  // Decals and lying sprites on the ground, billboards with the solid things, then smoke before
  // the additive light.
  for (const uint32_t layer : {0U, 1U, 2U, 4U, 3U}) renderer_->draw(pass, layer);
  wgpuRenderPassEncoderEnd(pass.get());
}

std::expected<Picture, std::string> SpriteScene::render() {
  prepare();
  const auto encoder = make_encoder(*gpu_, "sprite scene");
  encode(encoder);
  submit(*gpu_, encoder);
  auto bytes = read_texels(*gpu_, colour_.texture, 4);
  if (!bytes) return std::unexpected(bytes.error());
  // Billboards leave their edge coverage in the alpha channel; the picture shows the colour.
  for (size_t i = 3; i < bytes->size(); i += 4) (*bytes)[i] = 255;
  return Picture{std::move(*bytes), std::max(init_.width, 1U), std::max(init_.height, 1U)};
}

}  // namespace zarn_render::testing
