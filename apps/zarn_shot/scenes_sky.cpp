// Scenes of the sky pass, the extended ground and cloud shadows: a 128 x 128-cell map drawn flat
// with the skirt out to 60 000 units beyond it, under the sky at noon, at dusk, at night with the
// moon and stars, overcast, with the void beyond the map, in space, and a view down onto the ground
// mottled by the shadows of drifting clouds. The frame uniform is filled by the renderer's own
// lighting and frame steps; the picture goes through the post-processing chain.
#include <optional>
#include <string>

#include "scene.hpp"
#include "zarn_render/clouds.hpp"
#include "zarn_render/frame_uniform.hpp"
#include "zarn_render/post.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/sky_pass.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/sky_fixture.hpp"

namespace {

namespace gpu = zarn_render::gpu;
namespace testing = zarn_render::testing;
namespace frame = zarn_render::frame;
namespace sky = zarn_render::sky;
namespace clouds = zarn_render::clouds;
using zarn_render::Picture;

constexpr WGPUTextureFormat kOutputFormat = WGPUTextureFormat_RGBA8UnormSrgb;
constexpr WGPUTextureFormat kSceneFormat = WGPUTextureFormat_RGBA16Float;
constexpr glm::uvec2 kMapCells{128, 128};
constexpr float kReach = 60000.0F;
constexpr float kTime = 40.0F;

struct Look {
  std::optional<float> hour;
  float overcast = 0;
  bool void_beyond = false;
  std::string_view world = "Green Hills";
  // Cloud shadows drawn.
  bool cloud_shadows = false;
  // The view: below the horizon (negative looks up), turned east of north, from how far, and the
  // height of the point looked at.
  float pitch = 0.06F;
  float yaw = 0.0F;
  float distance = 2600.0F;
  float target_height = 0.0F;
};

zarn_render::Lighting lighting_for(const Look& look) {
  zarn_render::Lighting l;
  l.sky = true;
  l.hour = look.hour;
  l.sun_dir = glm::normalize(glm::vec3(-0.35F, 0.75F, -0.55F));
  l.sun_color = {1.0F, 0.95F, 0.88F};
  l.sun_intensity = 1.1F;
  l.ambient = {0.32F, 0.34F, 0.4F};
  l.fog_color = {0.62F, 0.68F, 0.78F};
  l.fog_density = 0.00004F;
  l.cloud_cover = 0.55F;
  l.cloud_drift = 30.0F;
  l.sun_disc_degrees = 1.6F;
  l.ground_reach = kReach;
  l.void_beyond = look.void_beyond;
  l.overcast = look.overcast;
  l.cloud_shadow_strength = look.cloud_shadows ? 1.0F : 0.0F;
  return l;
}

std::expected<Picture, std::string> render_sky(zarn_shot::Size size, const Look& look) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const glm::vec2 map = glm::vec2(kMapCells) * 16.0F;
  zarn_render::camera::Camera camera = testing::horizon_camera(
      size.width, size.height, {map.x * 0.5F, look.target_height, map.y * 0.7F}, look.pitch, 0.9F, look.distance);
  camera.yaw = look.yaw;

  const zarn_render::Lighting lighting = lighting_for(look);
  frame::FrameScene scene;
  scene.map_loaded = true;
  scene.map_size = map;
  scene.sky_ground = {{0.3F, 0.32F, 0.2F}, 4};
  scene.world_sky = sky::world_sky(look.world);
  scene.extended_ground = true;
  scene.cloud_offset = {1200.0F, -800.0F};
  const frame::FrameLighting frame_lighting =
      frame::begin_frame_lighting(lighting, camera, scene.sky_ground, scene.world_sky);

  auto sky_scene = testing::SkyScene::make(gpu, kSceneFormat);
  if (!sky_scene) return std::unexpected(sky_scene.error());
  std::optional<clouds::CloudShadows> shadows;
  frame::PassSwitches passes;
  // The cover the uniform will carry, to decide on the cloud-shadow pass as the frame does.
  zarn_render::Frame probe = frame::fill_frame(camera, frame_lighting, {}, {}, scene, passes, kTime);
  if (look.cloud_shadows &&
      clouds::cloud_shadows_drawn(true, lighting.sky, frame_lighting.lighting.sun_dir, probe.sky_zenith[3],
                                  lighting.cloud_shadow_strength)) {
    shadows = clouds::CloudShadows::create(gpu);
    shadows->prepare(gpu.queue(), {.light_dir = frame_lighting.lighting.sun_dir,
                                   .focus = {camera.target.x, camera.target.z},
                                   .drift_speed = lighting.cloud_drift,
                                   .time = kTime,
                                   .cover = probe.sky_zenith[3],
                                   .field_offset = scene.cloud_offset});
    scene.cloud_centre = shadows->centre();
    passes.cloud_shadows = true;
  }
  const zarn_render::Frame uniform = frame::fill_frame(camera, frame_lighting, {}, {}, scene, passes, kTime);
  sky_scene->set_frame(uniform, shadows ? &shadows->target().view() : nullptr);

  std::optional<sky::SkirtMesh> skirt;
  sky::update_skirt(gpu, skirt, kMapCells, lighting.ground_reach, scene.world_sky.space > 0, lighting.void_beyond);

  zarn_render::post::Post chain = zarn_render::post::Post::create(gpu, kOutputFormat, size.width, size.height, 1);
  const testing::Target output = testing::make_target(gpu, size.width, size.height, kOutputFormat);
  const auto encoder = testing::make_encoder(gpu, "sky scene");
  if (shadows) shadows->draw(encoder);
  const bool ground = scene.world_sky.space <= 0;
  sky_scene->encode(encoder, chain.sized().hdr.view(), chain.sized().depth.view(),
                    {.map_size = ground ? map : glm::vec2(0.0F), .skirt = skirt ? &*skirt : nullptr});
  zarn_render::post::PostFrame post_frame;
  post_frame.picture_width = size.width;
  post_frame.picture_height = size.height;
  post_frame.time = kTime;
  post_frame.perspective = true;
  chain.run(encoder, output.view, post_frame);
  zarn_render::PendingReadback pending = zarn_render::encode_readback(gpu.device(), encoder, output.texture);
  testing::submit(gpu, encoder);
  auto picture = zarn_render::finish_readback(gpu, std::move(pending));
  if (!picture) return std::unexpected("the frame could not be read back");
  return std::move(*picture);
}

const zarn_shot::Register kNoon{"sky-noon", "the sky at noon over the map and the extended ground",
                                [](zarn_shot::Size size) { return render_sky(size, {.hour = 12.0F}); }};
const zarn_shot::Register kDusk{"sky-dusk", "the sun setting: dusk glow, a low disc, lit clouds",
                                [](zarn_shot::Size size) { return render_sky(size, {.hour = 18.2F, .yaw = -1.2F}); }};
const zarn_shot::Register kNight{"sky-night", "night: the moon with grey seas and the stars",
                                 [](zarn_shot::Size size) {
                                   // Looking up towards the moon, 42 degrees high.
                                   return render_sky(size, {.hour = 23.0F, .pitch = -0.4F, .yaw = -0.567F,
                                                            .target_height = 1200.0F});
                                 }};
const zarn_shot::Register kOvercast{"sky-overcast", "a greyed sky under thick cloud",
                                    [](zarn_shot::Size size) { return render_sky(size, {.hour = 11.0F, .overcast = 0.8F}); }};
const zarn_shot::Register kVoid{"void", "the sea of dark clouds under a map with the void beyond it",
                                [](zarn_shot::Size size) { return render_sky(size, {.hour = 15.0F, .void_beyond = true}); }};
const zarn_shot::Register kSpace{"space", "the space backdrop: galaxy, nebulae and a planet below",
                                 [](zarn_shot::Size size) { return render_sky(size, {.world = "Asteroid Belt", .pitch = 0.6F}); }};
const zarn_shot::Register kCloudShadows{
    "cloud-shadows", "the ground seen from above, mottled by the shadows of the drifting clouds",
    [](zarn_shot::Size size) {
      return render_sky(size, {.hour = 13.0F, .cloud_shadows = true, .pitch = 0.55F, .distance = 9000.0F});
    }};

}  // namespace
