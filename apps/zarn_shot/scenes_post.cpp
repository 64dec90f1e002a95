// Scenes of post-processing: one HDR test card through six looks of the composite, and the depth of
// field (lens and tilt-shift) over a receding checkered ground with pillars at known distances.
#include <algorithm>
#include <array>
#include <cstring>

#include "scene.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/post.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

namespace post = zarn_render::post;
namespace testing = zarn_render::testing;
namespace gpu = zarn_render::gpu;
using zarn_render::Picture;

constexpr WGPUTextureFormat kOutputFormat = WGPUTextureFormat_RGBA8UnormSrgb;

// The test card in linear HDR colour. Alpha carries the scene's marker: 1 on geometry, 1 + heat in
// front of hot air, strongly negative on the sky.
constexpr std::string_view kCardWgsl = R"(
fn hue(h: f32) -> vec3<f32> {
  return saturate(abs(fract(h + vec3<f32>(0.0, 0.6667, 0.3333)) * 6.0 - 3.0) - 1.0);
}

@fragment
fn fs_card(in: VsOut) -> @location(0) vec4<f32> {
  let uv = in.uv;
  if (uv.y < 0.22) {
    // Sky with a sun that blooms.
    var sky = mix(vec3<f32>(0.25, 0.45, 0.9), vec3<f32>(0.7, 0.8, 0.95), uv.y / 0.22);
    let sun = length((uv - vec2<f32>(0.8, 0.1)) * vec2<f32>(1.6, 1.0));
    sky = sky + vec3<f32>(30.0, 26.0, 18.0) * (1.0 - smoothstep(0.025, 0.03, sun));
    return vec4<f32>(sky, -10.0);
  }
  if (uv.y < 0.52) {
    // Six hues, brightness rising across the card from 0 to 4 (an exposure ramp).
    let bar = floor(((uv.y - 0.22) / 0.3) * 6.0);
    return vec4<f32>(hue(bar / 6.0) * exp2(uv.x * 8.0 - 6.0), 1.0);
  }
  if (uv.y < 0.64) {
    // Grey steps 0..1 in ten steps.
    return vec4<f32>(vec3<f32>(floor(uv.x * 10.0) / 9.0), 1.0);
  }
  // Ground: grass on the left with little bright lamps, a glowing lava pool on the right with hot
  // air over it, skin and sand patches between.
  let cell = fract(uv * vec2<f32>(24.0, 12.0));
  var ground = mix(vec3<f32>(0.08, 0.2, 0.05), vec3<f32>(0.15, 0.3, 0.08), noise(uv * 40.0) + 0.5);
  var marker = 1.0;
  if (uv.x > 0.36 && uv.x < 0.5) {
    ground = select(vec3<f32>(0.8, 0.55, 0.42), vec3<f32>(0.76, 0.7, 0.5), uv.y > 0.82);
  }
  if (uv.x >= 0.5) {
    let pool = length((uv - vec2<f32>(0.75, 0.84)) * vec2<f32>(1.0, 1.8));
    let lava = 1.0 - smoothstep(0.16, 0.18, pool);
    ground = mix(vec3<f32>(0.25, 0.22, 0.2), vec3<f32>(6.0, 1.6, 0.2) * (0.7 + noise(uv * 30.0)), lava);
    marker = 1.0 + 1.5 * (1.0 - smoothstep(0.1, 0.3, pool));
  }
  if (uv.x < 0.33 && length(cell - 0.5) < 0.12 && fract(floor(uv.x * 24.0) * 0.37 + floor(uv.y * 12.0) * 0.61) < 0.3) {
    ground = vec3<f32>(9.0, 7.0, 4.0);
  }
  return vec4<f32>(ground, marker);
}
)";

std::expected<Picture, std::string> finish(const gpu::Gpu& gpu, const gpu::CommandEncoder& encoder,
                                           const gpu::Texture& texture) {
  zarn_render::PendingReadback pending = zarn_render::encode_readback(gpu.device(), encoder, texture);
  testing::submit(gpu, encoder);
  auto picture = zarn_render::finish_readback(gpu, std::move(pending));
  if (!picture) return std::unexpected("the frame could not be read back");
  return std::move(*picture);
}

// Copies a tile's pixels into the whole picture at (left, top).
void place(Picture& whole, const Picture& tile, uint32_t left, uint32_t top) {
  for (uint32_t y = 0; y < tile.height && top + y < whole.height; ++y) {
    const uint32_t width = std::min(tile.width, whole.width - left);
    std::memcpy(whole.rgba.data() + (static_cast<size_t>(top + y) * whole.width + left) * 4,
                tile.rgba.data() + static_cast<size_t>(y) * tile.width * 4, static_cast<size_t>(width) * 4);
  }
}

struct Look {
  post::PostLook look;
  post::PostFrame frame;
};

std::array<Look, 6> looks(uint32_t width, uint32_t height) {
  post::PostFrame ordinary;
  ordinary.picture_width = width;
  ordinary.picture_height = height;
  ordinary.time = 1.5F;
  ordinary.haze = 1.0F;
  ordinary.perspective = true;
  std::array<Look, 6> all{};
  all[0] = {post::PostLook{}, ordinary};
  post::PostLook photo;
  photo.special = post::kPhotoOrdinary;
  photo.contrast = 1.25F;
  photo.warmth = 0.5F;
  photo.grain = 0.4F;
  photo.fringe = 0.8F;
  photo.black_lift = 0.05F;
  photo.shadows = {0.2F, 0.35F, 0.6F, 0.4F};
  photo.highlights = {1.0F, 0.8F, 0.5F, 0.3F};
  photo.vignette = 0.5F;
  all[1] = {photo, ordinary};
  post::PostLook thermal;
  thermal.special = post::kPhotoThermal;
  all[2] = {thermal, ordinary};
  post::PostLook night;
  night.special = post::kPhotoNight;
  all[3] = {night, ordinary};
  post::PostFrame room = ordinary;
  room.room = true;
  room.perspective = false;
  room.haze = 0;
  all[4] = {post::PostLook{}, room};
  post::PostFrame space = ordinary;
  space.kind = post::kKindSpace;
  space.exposure = 0.9F;
  space.bloom = 0.4F;
  space.vignette = 0.4F;
  space.fade = 0.85F;
  space.perspective = false;
  space.haze = 0;
  all[5] = {post::PostLook{}, space};
  return all;
}

// Top row: ordinary (perspective camera with haze), photo, thermal; bottom row: night sight, intro
// room, space.
std::expected<Picture, std::string> render_looks(zarn_shot::Size size) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const uint32_t tile_width = std::max(size.width / 3, 1U);
  const uint32_t tile_height = std::max(size.height / 2, 1U);
  post::Post chain = post::Post::create(gpu, kOutputFormat, tile_width, tile_height, 1);
  auto card = testing::FramePass::make(gpu, false, kCardWgsl, "fs_card", WGPUTextureFormat_RGBA16Float);
  if (!card) return std::unexpected("the test card's shader was refused: " + card.error());
  Picture whole{std::vector<uint8_t>(static_cast<size_t>(size.width) * size.height * 4, 0), size.width, size.height};
  const auto all = looks(tile_width, tile_height);
  for (size_t i = 0; i < all.size(); ++i) {
    chain.look() = all[i].look;
    const testing::Target target = testing::make_target(gpu, tile_width, tile_height, kOutputFormat);
    const auto encoder = testing::make_encoder(gpu, "post looks");
    card->encode(encoder, chain.sized().hdr.view());
    chain.run(encoder, target.view, all[i].frame);
    auto tile = finish(gpu, encoder, target.texture);
    if (!tile) return tile;
    place(whole, *tile, static_cast<uint32_t>(i % 3) * tile_width, static_cast<uint32_t>(i / 3) * tile_height);
  }
  return whole;
}

// The ground recedes from 6 units at the bottom to 400 at the horizon; pillars stand at 12, 40 and
// 150 units. Depth is written in the linear form: distance = 400 x depth.
constexpr float kDepthScale = 400.0F;
constexpr std::string_view kDepthSceneWgsl = R"(
struct SceneOut {
  @location(0) colour: vec4<f32>,
  @builtin(frag_depth) depth: f32,
}

@fragment
fn fs_scene(in: VsOut) -> SceneOut {
  let uv = in.uv;
  var out: SceneOut;
  let horizon = 0.3;
  var distance = 400.0;
  var colour = mix(vec3<f32>(0.5, 0.65, 0.95), vec3<f32>(0.85, 0.88, 0.95), uv.y / horizon);
  var marker = -10.0;
  if (uv.y > horizon) {
    // A flat ground seen from a height: distance grows as the row nears the horizon.
    distance = min(6.0 / ((uv.y - horizon) / (1.0 - horizon)), 400.0);
    let ground = vec2<f32>((uv.x - 0.5) * distance * 1.5, distance);
    let check = (i32(floor(ground.x / 4.0)) + i32(floor(ground.y / 4.0))) & 1;
    colour = select(vec3<f32>(0.2, 0.35, 0.12), vec3<f32>(0.65, 0.6, 0.45), check == 1);
    marker = 1.0;
  }
  // Pillars: (left edge, right edge, distance, foot row).
  var pillars = array<vec4<f32>, 3>(vec4<f32>(0.12, 0.22, 12.0, 0.8), vec4<f32>(0.45, 0.5, 40.0, 0.45),
                                    vec4<f32>(0.78, 0.8, 150.0, 0.34));
  for (var i = 0u; i < 3u; i = i + 1u) {
    let p = pillars[i];
    if (uv.x > p.x && uv.x < p.y && uv.y < p.w && uv.y > p.w - 0.5 * (p.y - p.x) * 9.0 && p.z < distance) {
      distance = p.z;
      let stripe = fract(uv.y * 40.0) < 0.5;
      colour = select(vec3<f32>(0.9, 0.25, 0.15), vec3<f32>(1.0, 0.95, 0.9), stripe);
      marker = 1.0;
    }
  }
  out.colour = vec4<f32>(colour, marker);
  out.depth = distance / 400.0;
  return out;
}
)";

// Draws the depth scene into the chain's "hdr" and "depth".
std::expected<void, std::string> draw_depth_scene(const gpu::Gpu& gpu, const post::Post& chain,
                                                  const gpu::CommandEncoder& encoder) {
  const std::string source =
      zarn_render::shaders::assemble({.pieces = {zarn_render::shaders::wgsl::fullscreen, kDepthSceneWgsl}});
  auto module = testing::compile_wgsl(gpu, "depth scene", source);
  if (!module) return std::unexpected("the depth scene's shader was refused: " + module.error());
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  const auto layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &layout_descriptor));
  WGPUColorTargetState target{};
  target.format = WGPUTextureFormat_RGBA16Float;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module->get();
  fragment.entryPoint = gpu::view_of("fs_scene");
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPUDepthStencilState depth{};
  depth.format = WGPUTextureFormat_Depth32Float;
  depth.depthWriteEnabled = WGPUOptionalBool_True;
  depth.depthCompare = WGPUCompareFunction_Always;
  for (WGPUStencilFaceState* face : {&depth.stencilFront, &depth.stencilBack}) {
    *face = {WGPUCompareFunction_Always, WGPUStencilOperation_Keep, WGPUStencilOperation_Keep,
             WGPUStencilOperation_Keep};
  }
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of("depth scene");
  descriptor.layout = layout.get();
  descriptor.vertex.module = module->get();
  descriptor.vertex.entryPoint = gpu::view_of("vs_fullscreen");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto pipeline = gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(gpu.device().get(), &descriptor));
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected("the depth scene's pipeline was refused: " + error->description);
  }

  WGPURenderPassColorAttachment colour{};
  colour.view = chain.sized().hdr.view().get();
  colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour.loadOp = WGPULoadOp_Clear;
  colour.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDepthStencilAttachment depth_attachment{};
  depth_attachment.view = chain.sized().depth.view().get();
  depth_attachment.depthLoadOp = WGPULoadOp_Clear;
  depth_attachment.depthStoreOp = WGPUStoreOp_Store;
  depth_attachment.depthClearValue = 1.0F;
  WGPURenderPassDescriptor pass_descriptor{};
  pass_descriptor.label = gpu::view_of("depth scene");
  pass_descriptor.colorAttachmentCount = 1;
  pass_descriptor.colorAttachments = &colour;
  pass_descriptor.depthStencilAttachment = &depth_attachment;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass.get());
  return {};
}

// Left: lens, focused on the middle pillar at 40 units. Right: tilt-shift, a sharp band across the
// lower middle of the picture.
std::expected<Picture, std::string> render_dof(zarn_shot::Size size) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const uint32_t tile_width = std::max(size.width / 2, 1U);
  post::Post chain = post::Post::create(gpu, kOutputFormat, tile_width, size.height, 1);
  Picture whole{std::vector<uint8_t>(static_cast<size_t>(size.width) * size.height * 4, 0), size.width, size.height};
  for (const uint8_t mode : {post::kDofLens, post::kDofTiltShift}) {
    post::PostLook look;
    look.bloom = 0.2F;
    look.mode = mode;
    look.blur = 0.025F;
    look.focus = mode == post::kDofLens ? 40.0F : 0.62F;
    look.band = mode == post::kDofLens ? 0.1F : 0.08F;
    chain.look() = look;
    post::PostFrame frame;
    frame.picture_width = tile_width;
    frame.picture_height = size.height;
    frame.near_or_offset = 0;
    frame.far_or_scale = kDepthScale;
    frame.linear = 1;
    const testing::Target target = testing::make_target(gpu, tile_width, size.height, kOutputFormat);
    const auto encoder = testing::make_encoder(gpu, "dof scene");
    if (auto drawn = draw_depth_scene(gpu, chain, encoder); !drawn) return std::unexpected(drawn.error());
    chain.run(encoder, target.view, frame);
    auto tile = finish(gpu, encoder, target.texture);
    if (!tile) return tile;
    place(whole, *tile, mode == post::kDofLens ? 0 : tile_width, 0);
  }
  return whole;
}

const zarn_shot::Register kLooks{
    "post-looks",
    "an HDR test card through the composite: ordinary, photo, thermal (top); night sight, intro room, space (bottom)",
    &render_looks};
const zarn_shot::Register kDof{
    "dof", "depth of field over a receding ground with pillars: lens (left), tilt-shift (right)", &render_dof};

}  // namespace
