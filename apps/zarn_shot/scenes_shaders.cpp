// Scenes of the shared shader texts: full-screen passes through the frame layout that show the
// procedural noise, the fog of war of both cameras and the sample handover between two drawings.
#include <cmath>

#include "scene.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

namespace testing = zarn_render::testing;

// The map the fog scenes look at from above, in world units (one pixel a world unit at 1024 wide).
constexpr float kMapSide = 1024.0F;
// The fog of war's cells across the map.
constexpr uint32_t kFogCells = 32;

std::expected<zarn_render::Picture, std::string> render_pass(zarn_shot::Size size, std::string_view own_text,
                                                             const testing::FrameInputs& inputs) {
  const zarn_render::gpu::Gpu& gpu = testing::headless_gpu();
  auto pass = testing::FramePass::make(gpu, false, own_text, "fs_scene", WGPUTextureFormat_RGBA8Unorm);
  if (!pass) return std::unexpected("the scene's shader was refused: " + pass.error());
  pass->set_inputs(inputs);
  const testing::Target target = testing::make_target(gpu, size.width, size.height, WGPUTextureFormat_RGBA8Unorm);
  const auto encoder = testing::make_encoder(gpu, "shader scene");
  pass->encode(encoder, target.view);
  zarn_render::PendingReadback pending = zarn_render::encode_readback(gpu.device(), encoder, target.texture);
  testing::submit(gpu, encoder);
  auto picture = zarn_render::finish_readback(gpu, std::move(pending));
  if (!picture) return std::unexpected("the frame could not be read back");
  return std::move(*picture);
}

// Top half: gradient noise in grey, its gradient as the light of a bumpy surface. Bottom half: five
// octaves summed through noise_sum.
std::expected<zarn_render::Picture, std::string> render_noise(zarn_shot::Size size) {
  testing::FrameInputs inputs;
  inputs.frame.screen = {static_cast<float>(size.width), static_cast<float>(size.height), 1, 0};
  return render_pass(size, R"(
@fragment
fn fs_scene(in: VsOut) -> @location(0) vec4<f32> {
  let p = in.position.xy / 40.0;
  if (in.uv.y < 0.5) {
    let d = noise_d(p);
    if (in.uv.x < 0.5) {
      return vec4<f32>(vec3<f32>(0.5 + d.x * 0.66), 1.0);
    }
    let n = normalize(vec3<f32>(-d.y, 1.5, -d.z));
    let lit = saturate(dot(n, normalize(vec3<f32>(0.5, 0.8, 0.3))));
    return vec4<f32>(vec3<f32>(0.2, 0.35, 0.6) + lit * vec3<f32>(0.7, 0.6, 0.4), 1.0);
  }
  var points: array<vec2<f32>, 8>;
  var weights: array<f32, 8>;
  for (var k = 0u; k < 5u; k = k + 1u) {
    let scale = f32(1u << k);
    points[k] = p * scale / 4.0 + vec2<f32>(f32(k) * 17.3, f32(k) * 5.1);
    weights[k] = 0.6 / scale;
  }
  let v = noise_sum(points, weights, 5u, 0.5);
  return vec4<f32>(mix(vec3<f32>(0.1, 0.25, 0.1), vec3<f32>(0.85, 0.8, 0.6), saturate(v)), 1.0);
}
)",
                     inputs);
}

// The viewer's sight over the map: a circle in sight, a ring explored around it, a radar patch and a
// band explored along the south; the rest never seen.
testing::Texels8 fog_cells() {
  testing::Texels8 texels{kFogCells, kFogCells, {}};
  texels.rgba.reserve(kFogCells * kFogCells * 4);
  for (uint32_t y = 0; y < kFogCells; ++y) {
    for (uint32_t x = 0; x < kFogCells; ++x) {
      const float dx = static_cast<float>(x) - 11.5F;
      const float dy = static_cast<float>(y) - 13.5F;
      const float distance = std::sqrt(dx * dx + dy * dy);
      const bool in_sight = distance < 6.5F;
      const bool explored = in_sight || distance < 10.5F || y > 26;
      const bool radar = x > 19 && x < 29 && y > 3 && y < 15;
      texels.rgba.insert(texels.rgba.end(), {static_cast<uint8_t>(in_sight ? 255 : 0),
                                             static_cast<uint8_t>(explored ? 255 : 0),
                                             static_cast<uint8_t>(radar ? 255 : 0), 255});
    }
  }
  return texels;
}

// The map seen from above, north at the top: a painted ground with the fog of war over it, through apply_fog.
std::expected<zarn_render::Picture, std::string> render_fog(zarn_shot::Size size, bool perspective) {
  testing::FrameInputs inputs;
  inputs.frame.camera_pos = {kMapSide / 2, 1500, kMapSide, perspective ? 1.0F : 0.0F};
  inputs.frame.los = {1.0F / kMapSide, 1.0F / kMapSide, 1, 1e9F};
  inputs.frame.world = {2.0F, 0, kMapSide, kMapSide};
  inputs.frame.screen = {static_cast<float>(size.width), static_cast<float>(size.height), 1, 0};
  inputs.frame.drift = {3.0F, 1.5F, 0, 0};
  inputs.los = fog_cells();
  return render_pass(size, R"(
@fragment
fn fs_scene(in: VsOut) -> @location(0) vec4<f32> {
  let p = vec3<f32>(in.uv.x * frame.world.z, 0.0, in.uv.y * frame.world.w);
  let grain = noise(p.xz / 40.0) + 0.5 * noise(p.xz / 9.0);
  let ground = mix(vec3<f32>(0.28, 0.42, 0.16), vec3<f32>(0.55, 0.45, 0.28), saturate(0.5 + grain));
  let road = 1.0 - smoothstep(6.0, 9.0, abs(p.z - 300.0 - 0.25 * p.x));
  let colour = mix(ground, vec3<f32>(0.62, 0.6, 0.55), road);
  return vec4<f32>(apply_fog(colour, p), 1.0);
}
)",
                     inputs);
}

std::expected<zarn_render::Picture, std::string> render_fog_classic(zarn_shot::Size size) {
  return render_fog(size, false);
}

std::expected<zarn_render::Picture, std::string> render_fog_perspective(zarn_shot::Size size) {
  return render_fog(size, true);
}

// Four bands, from the top, for 1, 2, 4 and 8 samples; across each, a painted sprite (orange) hands a pixel over to
// a 3D tree (green) as the share grows from 0 on the left to 1 on the right. Each pixel shows what
// its samples resolve to.
std::expected<zarn_render::Picture, std::string> render_handover(zarn_shot::Size size) {
  return render_pass(size, R"(
@fragment
fn fs_scene(in: VsOut) -> @location(0) vec4<f32> {
  let band = min(u32(in.uv.y * 4.0), 3u);
  let n = 1u << band;
  let px = vec2<u32>(in.position.xy);
  let share = saturate((in.uv.x - 0.05) / 0.9);
  let tree = countOneBits(handover_mask(px, share, n));
  let resolved = mix(vec3<f32>(0.9, 0.5, 0.15), vec3<f32>(0.15, 0.55, 0.2), f32(tree) / f32(n));
  let edge = fract(in.uv.y * 4.0);
  let line = select(1.0, 0.2, edge < 0.02 || edge > 0.98);
  return vec4<f32>(resolved * line, 1.0);
}
)",
                     {});
}

const zarn_shot::Register kNoise{"noise", "gradient noise, its gradient as light, and an octave sum", &render_noise};
const zarn_shot::Register kFog{"fog-of-war", "the fog of war over a painted map, classic camera",
                               &render_fog_classic};
const zarn_shot::Register kFogPerspective{"fog-of-war-perspective",
                                          "the fog of war over a painted map, perspective camera",
                                          &render_fog_perspective};
const zarn_shot::Register kHandover{"handover", "sample handover from a sprite to a tree at 1, 2, 4 and 8 samples",
                                    &render_handover};

}  // namespace
