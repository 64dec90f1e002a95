// The model shader ("unit" module) on the software device: every pipeline variant compiles, the
// records it reads are laid out as the CPU packs them, its pure functions agree with references
// computed here, and small renders through a hand-filled model group show the instance states.
#include "zarn_render/unit_shader.hpp"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zarn_render/frame.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/model/skin_paint.hpp"
#include "zarn_render/model/vertex.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/unit_fixture.hpp"
#include "zarn_skins/livery.hpp"

namespace zarn_render::unit_shader {
namespace {

using testing::headless_gpu;
using testing::UnitPipelineChoice;

TEST(UnitShader, EveryPipelineVariantIsBuilt) {
  const gpu::Gpu& gpu = headless_gpu();
  auto module = testing::compile_unit_module(gpu, false);
  ASSERT_TRUE(module) << module.error();
  for (const uint32_t samples : {1U, 4U}) {
    for (const uint32_t second_bank : {0U, 16U}) {
      for (const bool backs : {false, true}) {
        SCOPED_TRACE(::testing::Message() << samples << " samples, second bank " << second_bank << ", backs " << backs);
        for (const std::string_view entry : {"fs_main", "fs_backs"}) {
          UnitPipelineChoice choice{
              .fragment_entry = entry, .samples = samples, .second_bank = second_bank, .backs = backs};
          auto pipeline = testing::make_unit_pipeline(gpu, *module, choice);
          EXPECT_TRUE(pipeline) << entry << ": " << pipeline.error();
        }
      }
    }
  }
  // The reflection, shadow and depth-only pipelines.
  for (const UnitPipelineChoice& choice :
       {UnitPipelineChoice{.fragment_entry = "fs_reflection", .front_face = WGPUFrontFace_CW},
        UnitPipelineChoice{.vertex_entry = "vs_shadow", .fragment_entry = ""},
        UnitPipelineChoice{.fragment_entry = ""}}) {
    auto pipeline = testing::make_unit_pipeline(gpu, *module, choice);
    EXPECT_TRUE(pipeline) << choice.vertex_entry << " " << choice.fragment_entry << ": " << pipeline.error();
  }
}

// ---- Records ----

// The two sides' liveries as the uniform holds them, read back field by field by a compute shader
// declaring the module's own `Liveries`.
TEST(UnitShader, LiveriesAreReadFieldByField) {
  const gpu::Gpu& gpu = headless_gpu();
  zarn_skins::livery::Livery own(zarn_skins::livery::Pattern::stripes, {{200, 30, 40}, {20, 90, 200}, {240, 240, 10}});
  own.trim = zarn_skins::livery::Colour{250, 250, 250};
  own.seed = 7;
  const std::array<model::skin::LiveryUniform, 2> banks = {model::skin::LiveryUniform::of(own),
                                                           model::skin::LiveryUniform::of(std::nullopt)};
  std::array<std::byte, kLiveriesBytes> bytes{};
  for (size_t b = 0; b < 2; ++b) {
    const auto one = banks[b].bytes();
    std::memcpy(bytes.data() + b * kLiveryBytes, one.data(), one.size());
  }
  const std::string source = std::string(livery_text()) + R"(
@group(0) @binding(0) var<uniform> u: Liveries;
@group(0) @binding(1) var out: texture_storage_2d<rgba32float, write>;
@compute @workgroup_size(1)
fn main() {
  for (var b = 0u; b < 2u; b = b + 1u) {
    let l = u.banks[b];
    let fields = array<vec4<f32>, 9>(l.colours[0], l.colours[1], l.colours[2], l.trim, l.average, l.pattern,
                                     l.offset, l.finish, l.weather);
    for (var i = 0u; i < 9u; i = i + 1u) {
      textureStore(out, vec2<u32>(b * 9u + i, 0u), fields[i]);
    }
  }
}
)";
  auto module = testing::compile_wgsl(gpu, "liveries", source);
  ASSERT_TRUE(module) << module.error();
  std::array<WGPUBindGroupLayoutEntry, 2> entries{};
  entries[0] = buffer_entry(0, WGPUShaderStage_Compute, WGPUBufferBindingType_Uniform);
  entries[1].binding = 1;
  entries[1].visibility = WGPUShaderStage_Compute;
  entries[1].storageTexture.access = WGPUStorageTextureAccess_WriteOnly;
  entries[1].storageTexture.format = WGPUTextureFormat_RGBA32Float;
  entries[1].storageTexture.viewDimension = WGPUTextureViewDimension_2D;
  const gpu::BindGroupLayout layout = make_layout(gpu.device(), "liveries", {entries.begin(), entries.end()});
  const WGPUBindGroupLayout raw_layout = layout.get();
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.bindGroupLayoutCount = 1;
  layout_descriptor.bindGroupLayouts = &raw_layout;
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &layout_descriptor));
  WGPUComputePipelineDescriptor pipeline_descriptor{};
  pipeline_descriptor.layout = pipeline_layout.get();
  pipeline_descriptor.compute.module = module->get();
  pipeline_descriptor.compute.entryPoint = gpu::view_of("main");
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto pipeline =
      gpu::ComputePipeline::adopt(wgpuDeviceCreateComputePipeline(gpu.device().get(), &pipeline_descriptor));

  WGPUBufferDescriptor buffer_descriptor{};
  buffer_descriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  buffer_descriptor.size = bytes.size();
  const auto buffer = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &buffer_descriptor));
  wgpuQueueWriteBuffer(gpu.queue().get(), buffer.get(), 0, bytes.data(), bytes.size());
  WGPUTextureDescriptor texture_descriptor{};
  texture_descriptor.usage = WGPUTextureUsage_StorageBinding | WGPUTextureUsage_CopySrc;
  texture_descriptor.dimension = WGPUTextureDimension_2D;
  texture_descriptor.size = {18, 1, 1};
  texture_descriptor.format = WGPUTextureFormat_RGBA32Float;
  texture_descriptor.mipLevelCount = 1;
  texture_descriptor.sampleCount = 1;
  const auto texture = gpu::Texture::adopt(wgpuDeviceCreateTexture(gpu.device().get(), &texture_descriptor));
  const auto view = gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), nullptr));
  std::array<WGPUBindGroupEntry, 2> bound{};
  bound[0].binding = 0;
  bound[0].buffer = buffer.get();
  bound[0].size = WGPU_WHOLE_SIZE;
  bound[1].binding = 1;
  bound[1].textureView = view.get();
  WGPUBindGroupDescriptor group_descriptor{};
  group_descriptor.layout = layout.get();
  group_descriptor.entryCount = bound.size();
  group_descriptor.entries = bound.data();
  const auto group = gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(gpu.device().get(), &group_descriptor));
  const auto encoder = testing::make_encoder(gpu, "liveries");
  {
    const auto pass = gpu::ComputePass::adopt(wgpuCommandEncoderBeginComputePass(encoder.get(), nullptr));
    wgpuComputePassEncoderSetPipeline(pass.get(), pipeline.get());
    wgpuComputePassEncoderSetBindGroup(pass.get(), 0, group.get(), 0, nullptr);
    wgpuComputePassEncoderDispatchWorkgroups(pass.get(), 1, 1, 1);
    wgpuComputePassEncoderEnd(pass.get());
  }
  testing::submit(gpu, encoder);
  const auto problem = gpu::pop_error_scope(gpu.instance(), gpu.device());
  ASSERT_FALSE(problem) << problem->description;
  auto texels = testing::read_floats(gpu, texture);
  ASSERT_TRUE(texels) << texels.error();
  for (size_t b = 0; b < 2; ++b) {
    const auto& l = banks[b];
    const std::array<glm::vec4, 9> fields = {l.colours[0], l.colours[1], l.colours[2], l.trim,   l.average,
                                             l.pattern,    l.offset,     l.finish,     l.weather};
    for (size_t i = 0; i < 9; ++i) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ((*texels)[b * 9 + i][static_cast<size_t>(c)], fields[i][c]) << "bank " << b << " field " << i;
      }
    }
  }
}

// ---- Functions against references computed here ----

std::string f(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  std::string s = text;
  if (s.find_first_of(".eE") == std::string::npos) {
    s += ".0";
  }
  return s;
}

std::string vec4_text(glm::vec4 v) {
  return "vec4<f32>(" + f(v.x) + ", " + f(v.y) + ", " + f(v.z) + ", " + f(v.w) + ")";
}

// A livery as a WGSL constructor.
std::string livery_literal(const model::skin::LiveryUniform& l) {
  return "Livery(array<vec4<f32>, 3>(" + vec4_text(l.colours[0]) + ", " + vec4_text(l.colours[1]) + ", " +
         vec4_text(l.colours[2]) + "), " + vec4_text(l.trim) + ", " + vec4_text(l.average) + ", " +
         vec4_text(l.pattern) + ", " + vec4_text(l.offset) + ", " + vec4_text(l.finish) + ", " +
         vec4_text(l.weather) + ")";
}

glm::vec3 linear(float r, float g, float b) {
  const auto one = [](float c) {
    c /= 255.0F;
    return c <= 0.04045F ? c / 12.92F : std::pow((c + 0.055F) / 1.055F, 2.4F);
  };
  return {one(r), one(g), one(b)};
}

// The signed distance to the livery's five-pointed star.
float star_distance(glm::vec2 q, float r, float inner) {
  const glm::vec2 k1(0.809016994375F, -0.587785252292F);
  const glm::vec2 k2(-0.809016994375F, -0.587785252292F);
  const glm::vec2 side(0.587785252292F, 0.809016994375F);
  glm::vec2 p(std::abs(q.x), q.y);
  if (glm::dot(p, k1) > 0.0F) {
    p -= 2.0F * glm::dot(p, k1) * k1;
  }
  if (glm::dot(p, k2) > 0.0F) {
    p -= 2.0F * glm::dot(p, k2) * k2;
  }
  p = glm::vec2(std::abs(p.x), p.y - r);
  const glm::vec2 ba = inner * side - glm::vec2(0.0F, 1.0F);
  const float t = std::clamp(glm::dot(p, ba) / glm::dot(ba, ba), 0.0F, r);
  const float s = p.y * ba.x - p.x * ba.y;
  return glm::length(p - ba * t) * (s > 0.0F ? 1.0F : (s < 0.0F ? -1.0F : 0.0F));
}

struct Case {
  std::string name;
  std::string wgsl;  // an expression giving vec4<f32>
  std::array<float, 4> expected;
  float tolerance = 1e-5F;
};

TEST(UnitShader, FunctionsMatchTheirReferences) {
  const gpu::Gpu& gpu = headless_gpu();
  zarn_skins::livery::Livery three(zarn_skins::livery::Pattern::blotch, {{200, 30, 40}, {20, 90, 200}, {240, 240, 10}});
  three.wear = 0.5F;
  auto base = model::skin::LiveryUniform::of(three);
  const glm::vec3 c0 = glm::vec3(base.colours[0]);
  const glm::vec3 mean = glm::vec3(base.average);

  std::vector<Case> cases;
  const auto layer_case = [&](std::string name, std::string call, float layer, float next, float tint) {
    cases.push_back({std::move(name), "layer_vec(" + call + ")", {layer, next, tint, 0.0F}});
  };
  // A team-colour texture of 10 frames at layer 100.
  layer_case("slot 12 takes frame 9", "vertex_layer(0x000A0064u, 12u, 0u, vec2<u32>(0u), 0.0, false)", 109, 109, 0);
  layer_case("colour-blind marks take frame 2", "vertex_layer(0x000A0064u, 12u, 0u, vec2<u32>(0u), 0.0, true)", 102,
             102, 10);
  // Four frames at layer 40; at 1.3 s the 8-a-second step is 10.
  layer_case("playing piece", "vertex_layer(0x00040028u, 1u, 3u, vec2<u32>(8u, 0u), 1.3, false)", 42, 43, 0);
  layer_case("held piece", "vertex_layer(0x00040028u, 1u, 3u, vec2<u32>(0xFFFFFFF7u, 0u), 1.3, false)", 40, 40, 0);
  layer_case("piece 70 plays on the last bit of y",
             "vertex_layer(0x00040028u, 1u, 70u, vec2<u32>(0u, 0x80000000u), 1.3, false)", 42, 43, 0);
  layer_case("piece 70 held", "vertex_layer(0x00040028u, 1u, 70u, vec2<u32>(0xFFFFFFFFu, 0x7FFFFFFFu), 1.3, false)",
             40, 40, 0);

  // A band 10 links round, running at 0.5 a unit on side 2, driven 3 and turned 1, at speed 20.
  const float run = 0.5F * (3.0F - 2.0F * 1.0F);
  const float passing = 20.0F * 0.5F * 10.0F;
  cases.push_back({"tread run",
                   "tread_vec(tread_motion(vec2<f32>(0.2, 10.0 / 255.0), vec2<f32>(0.5, 2.0), vec2<f32>(3.0, 1.0), "
                   "20u << 16u, false))",
                   {0.2F + run, std::clamp(1.65F - passing / 18.0F, 0.0F, 1.0F),
                    std::clamp(1.65F - passing * 0.2F / 18.0F, 0.0F, 1.0F), 10.0F / 255.0F}});
  const float hub_passing = 20.0F * 0.5F * 5.0F / 6.2831853F;
  cases.push_back({"hub turn",
                   "tread_vec(tread_motion(vec2<f32>(0.7, 0.5), vec2<f32>(0.5, 2.0), vec2<f32>(3.0, 1.0), "
                   "20u << 16u, true))",
                   {0.5F + 0.2F * std::cos(run), std::clamp(1.65F - hub_passing / 18.0F, 0.0F, 1.0F),
                    std::clamp(1.65F - hub_passing * 0.2F / 18.0F, 0.0F, 1.0F), 0.5F + 0.2F * std::sin(run)}});
  cases.push_back({"packed normal byte 128 is flat", "vec4<f32>(packed_normal(vec2<f32>(128.0 / 255.0)), 0.0)",
                   {0.5F, 0.5F, 1.0F, 0.0F}, 1e-6F});
  const glm::vec3 slot9 = linear(180, 170, 120);
  cases.push_back({"slots above 9 use slot 9", "vec4<f32>(player_colour(12u, false), 0.0)",
                   {slot9.r, slot9.g, slot9.b, 0.0F}});
  const glm::vec3 safe3 = linear(0, 158, 115);
  cases.push_back({"colour-blind table", "vec4<f32>(player_colour(3u, true), 0.0)", {safe3.r, safe3.g, safe3.b, 0.0F}});

  for (const float number : {10.0F, 12.0F, 255.0F}) {
    auto l = base;
    l.pattern.x = number;
    cases.push_back({"pattern " + f(number) + " paints the first colour",
                     "vec4<f32>(livery_pattern_colour(" + livery_literal(l) +
                         ", vec3<f32>(1.3, 2.7, 0.4), vec3<f32>(0.0, 1.0, 0.0), 0.01), 0.0)",
                     {c0.r, c0.g, c0.b, 0.0F}});
  }
  for (int number = 0; number <= 9; ++number) {
    auto l = base;
    l.pattern.x = static_cast<float>(number);
    cases.push_back({"pattern " + std::to_string(number) + " seen from afar",
                     "vec4<f32>(livery_pattern_colour(" + livery_literal(l) +
                         ", vec3<f32>(1.3, 2.7, 0.4), vec3<f32>(0.3, 0.8, 0.5), 0.6), 0.0)",
                     {mean.r, mean.g, mean.b, 0.0F}});
  }
  for (const glm::vec2 q : {glm::vec2(0.0F), glm::vec2(0.0F, 0.3F), glm::vec2(0.1F, -0.2F), glm::vec2(0.4F, 0.1F),
                            glm::vec2(-0.25F, 0.05F)}) {
    const float d = star_distance(q, 0.3F, 0.42F);
    cases.push_back({"star distance at " + f(q.x) + ", " + f(q.y),
                     "vec4<f32>(livery_star_distance(vec2<f32>(" + f(q.x) + ", " + f(q.y) + "), 0.3, 0.42))",
                     {d, d, d, d}});
  }
  for (const float wear : {0.3F, 0.5F}) {
    auto l = base;
    l.weather.x = wear;
    cases.push_back({"no chips at wear " + f(wear),
                     "vec4<f32>(livery_chips(" + livery_literal(l) +
                         ", vec3<f32>(3.0, 1.0, 2.0), vec4<f32>(0.0, 0.1, 4224.0, 4224.0), vec4<f32>(1.0, 1.0, 0.0, "
                         "0.0), vec4<f32>(0.01)))",
                     {0.0F, 0.0F, 0.0F, 0.0F}, 0.0F});
  }
  {
    auto l = base;
    l.weather.w = 0.0F;
    cases.push_back({"fade 0 leaves the colour",
                     "vec4<f32>(livery_faded(" + livery_literal(l) +
                         ", vec3<f32>(0.31, 0.052, 0.77), vec3<f32>(4.0, 5.0, 6.0)), 0.0)",
                     {0.31F, 0.052F, 0.77F, 0.0F}, 0.0F});
  }
  cases.push_back({"no scorch at damage 0.02",
                   "vec4<f32>(battle_damage(vec3<f32>(7.0, 3.0, 1.0), 0.02, 2.0).scorch)", {0.0F, 0.0F, 0.0F, 0.0F},
                   0.0F});

  std::string text = std::string(livery_text()) + std::string(model_text()) + R"(
fn layer_vec(r: vec2<u32>) -> vec4<f32> {
  return vec4<f32>(f32(r.x & 0xFFFFu), f32(r.x >> 16u), f32(r.y), 0.0);
}
fn tread_vec(t: Tread) -> vec4<f32> {
  return vec4<f32>(t.uv.x, t.marks, t.uv.y);
}
fn case_value(index: u32) -> vec4<f32> {
  switch (index) {
)";
  for (size_t i = 0; i < cases.size(); ++i) {
    text += "    case " + std::to_string(i) + "u: { return " + cases[i].wgsl + "; }\n";
  }
  text += "    default: { return vec4<f32>(0.0); }\n  }\n}\n";
  auto values = testing::evaluate_cases(gpu, {}, text, static_cast<uint32_t>(cases.size()));
  ASSERT_TRUE(values) << values.error();
  for (size_t i = 0; i < cases.size(); ++i) {
    for (size_t c = 0; c < 4; ++c) {
      EXPECT_NEAR((*values)[i][c], cases[i].expected[c], cases[i].tolerance) << cases[i].name << ", channel " << c;
    }
  }
}

// Wear up to 0.5 chips nothing; full wear chips the paint along a convex edge somewhere.
TEST(UnitShader, FullWearChipsConvexEdges) {
  zarn_skins::livery::Livery worn(zarn_skins::livery::Pattern::solid, {{120, 120, 40}});
  worn.wear = 1.0F;
  const std::string text = std::string(livery_text()) + "fn case_value(index: u32) -> vec4<f32> {\n  let l = " +
                           livery_literal(model::skin::LiveryUniform::of(worn)) + R"(;
  let local = vec3<f32>(f32(index) * 1.7, 2.0, f32(index % 7u) * 3.1);
  let on_edge = livery_chips(l, local, vec4<f32>(0.0, 4224.0, 4224.0, 4224.0), vec4<f32>(1.0, 0.0, 0.0, 0.0),
                             vec4<f32>(0.01));
  let far = livery_chips(l, local, vec4<f32>(40.0, 4224.0, 4224.0, 4224.0), vec4<f32>(1.0, 0.0, 0.0, 0.0),
                         vec4<f32>(0.01));
  return vec4<f32>(on_edge, far, 0.0, 0.0);
}
)";
  auto values = testing::evaluate_cases(headless_gpu(), {}, text, 32);
  ASSERT_TRUE(values) << values.error();
  float on_edge = 0.0F;
  float far = 0.0F;
  for (const auto& v : *values) {
    on_edge += v[0];
    far += v[1];
  }
  EXPECT_GT(on_edge / 32.0F, 0.3F);
  EXPECT_LT(far, on_edge);
}

// ---- Renders through the hand-filled model group ----

constexpr uint32_t kSide = 64;
constexpr float kHalf = 10.0F;  // the quad spans -10..10 in x and z; the view shows exactly it

model::Affine identity() {
  model::Affine a;
  a.rows = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  return a;
}

// A flat quad at height `y` facing up, of one piece, in a face colour (sRGB) without texture.
std::vector<model::ModelVertex> quad(float y, std::array<uint8_t, 3> rgb, uint32_t piece_word) {
  std::vector<model::ModelVertex> vertices;
  const std::array<glm::vec2, 4> corners = {glm::vec2(-kHalf, -kHalf), glm::vec2(kHalf, -kHalf),
                                            glm::vec2(kHalf, kHalf), glm::vec2(-kHalf, kHalf)};
  const std::array<float, 4> none = {model::kNoEdgeDistance, model::kNoEdgeDistance, model::kNoEdgeDistance,
                                     model::kNoEdgeDistance};
  for (const glm::vec2 c : corners) {
    model::ModelVertex v;
    v.position = glm::vec3(c.x, y, c.y);
    v.normal = model::pack_normal(glm::vec3(0.0F, 1.0F, 0.0F), 0.6F);
    v.uv = model::pack_uv(glm::vec2(c.x / (2 * kHalf) + 0.5F, c.y / (2 * kHalf) + 0.5F));
    v.layer = model::kNoLayer;
    v.color = model::pack_color(rgb, 0.0F);
    v.piece = piece_word;
    v.edge_dist = model::pack_edge_dist(none);
    v.edge_weight = model::pack_edge_weight({});
    vertices.push_back(v);
  }
  return vertices;
}

testing::UnitModels one_quad(uint32_t flags, float build = 1.0F) {
  testing::UnitModels models;
  models.vertices = quad(0.0F, {200, 60, 40}, 0);
  models.indices = {0, 1, 2, 0, 2, 3};
  models.instances = {testing::UnitInstance{.flags = flags, .build = build}};
  models.pieces = {identity()};
  return models;
}

// Looking straight down on the quad (x right, z up the picture), orthographic, with a flat light.
testing::FrameInputs flat_light() {
  testing::FrameInputs in;
  Frame& f = in.frame;
  f.view_proj = {1.0F / kHalf, 0, 0, 0, 0, 0, -0.01F, 0, 0, 1.0F / kHalf, 0, 0, 0, 0, 0.5F, 1};
  f.shadow_view_proj = f.view_proj;
  const glm::vec3 sun = glm::normalize(glm::vec3(0.3F, 0.8F, 0.5F));
  f.sun_dir = {sun.x, sun.y, sun.z, 1.2F};
  f.sun_color = {1.0F, 0.95F, 0.9F, 0.0F};
  f.ambient = {0.3F, 0.32F, 0.35F, 0.0F};
  f.daylight = {1.0F, 1.0F, 1.0F, 0.0F};
  f.world = {0.0F, 0.0F, 0.0F, 0.0F};
  return in;
}

std::vector<testing::Rgba> render(const UnitPipelineChoice& choice, const testing::FrameInputs& frame,
                                  const testing::UnitModels& models) {
  auto rig = testing::UnitRig::make(headless_gpu(), choice, kSide, kSide);
  EXPECT_TRUE(rig) << rig.error();
  if (!rig) {
    return {};
  }
  rig->set_frame(frame);
  rig->set_models(models);
  auto texels = rig->render();
  EXPECT_TRUE(texels) << texels.error();
  return texels ? *texels : std::vector<testing::Rgba>{};
}

glm::vec3 rgb(const testing::Rgba& t) { return {t[0], t[1], t[2]}; }

glm::vec3 mean_rgb(const std::vector<testing::Rgba>& texels) {
  glm::vec3 sum(0.0F);
  for (const auto& t : texels) {
    sum += rgb(t);
  }
  return sum / static_cast<float>(std::max<size_t>(texels.size(), 1));
}

size_t drawn(const std::vector<testing::Rgba>& texels) {
  return static_cast<size_t>(std::count_if(texels.begin(), texels.end(), [](const auto& t) { return t[3] > 0.0F; }));
}

using testing::classic_lit;

// The orthographic view's direction towards the eye.
const glm::vec3 kTowardsEye(0.0F, 0.894427F, 0.447214F);

TEST(UnitShaderRender, FlatLitClassicQuadMatchesTheLightingFormula) {
  const auto frame = flat_light();
  const auto texels = render({}, frame, one_quad(0));
  ASSERT_EQ(texels.size(), kSide * kSide);
  const glm::vec3 expected = classic_lit(frame.frame, linear(200, 60, 40), glm::vec3(0, 1, 0), kTowardsEye);
  for (const auto& t : {texels[0], texels[kSide * kSide / 2 + 17], texels.back()}) {
    EXPECT_NEAR(t[0], expected.r, 2.0F / 255.0F);
    EXPECT_NEAR(t[1], expected.g, 2.0F / 255.0F);
    EXPECT_NEAR(t[2], expected.b, 2.0F / 255.0F);
    EXPECT_EQ(t[3], 1.0F);
  }
}

TEST(UnitShaderRender, ConnectorCollapsesWithTheMatrixAtItsOtherEnd) {
  auto models = one_quad(0);
  for (auto& v : models.vertices) {
    v.piece = model::piece_word(0, 1);
  }
  models.pieces = {identity(), identity()};
  EXPECT_EQ(drawn(render({}, flat_light(), models)), kSide * kSide);
  models.pieces[1] = model::Affine{};
  EXPECT_EQ(drawn(render({}, flat_light(), models)), 0U);
  // A zero matrix of a piece no vertex names as its other end hides nothing.
  models.pieces[1] = identity();
  models.pieces.push_back(model::Affine{});
  EXPECT_EQ(drawn(render({}, flat_light(), models)), kSide * kSide);
  // An instance's pieces start at its matrix base, 48 bytes a matrix.
  models.instances[0].matrix_base = 3;
  models.pieces = {identity(), identity(), identity(), model::Affine{}, identity()};
  EXPECT_EQ(drawn(render({}, flat_light(), models)), 0U);
  models.pieces = {model::Affine{}, model::Affine{}, model::Affine{}, identity(), identity()};
  EXPECT_EQ(drawn(render({}, flat_light(), models)), kSide * kSide);
}

TEST(UnitShaderRender, SelectionShowsInTheSceneNotInTheReflection) {
  const auto frame = flat_light();
  const float rim = std::pow(1.0F - kTowardsEye.y, 4.0F) * 0.25F;
  const glm::vec3 highlight = glm::vec3(0.12F, 0.16F, 0.12F) * (0.5F + rim * 4.0F);
  const glm::vec3 plain = mean_rgb(render({}, frame, one_quad(0)));
  const glm::vec3 selected = mean_rgb(render({}, frame, one_quad(1)));
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(selected[c] - plain[c], highlight[c], 2e-3F);
  }
  const UnitPipelineChoice mirror{.fragment_entry = "fs_reflection"};
  const glm::vec3 mirrored_plain = mean_rgb(render(mirror, frame, one_quad(0)));
  const glm::vec3 mirrored_selected = mean_rgb(render(mirror, frame, one_quad(1)));
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(mirrored_plain[c], plain[c], 1e-3F);
    EXPECT_EQ(mirrored_selected[c], mirrored_plain[c]);
  }
}

// Over the 64 x 64 frame at 4 samples: the share of samples a remembered and a cloaked model keep.
TEST(UnitShaderRender, RememberedAndCloakedModelsKeepTheirShareOfSamples) {
  const UnitPipelineChoice four{.samples = 4};
  // A remembered structure: each pixel keeps 3 or 4 of 4 samples of one colour.
  const auto remembered = render(four, flat_light(), one_quad(64));
  ASSERT_EQ(remembered.size(), kSide * kSide);
  float brightest = 0.0F;
  float sum = 0.0F;
  for (const auto& t : remembered) {
    brightest = std::max(brightest, t[3]);
    sum += t[3];
  }
  EXPECT_NEAR(brightest, 1.0F, 1e-3F);
  EXPECT_NEAR(sum / static_cast<float>(remembered.size()), 0.86F, 0.01F);

  // A cloaked unit in the dark: only the cloak's own glow, whose colour is known, so alpha counts the
  // samples kept.
  auto dark = flat_light();
  dark.frame.sun_dir[3] = 0.0F;
  dark.frame.ambient = {0, 0, 0, 0};
  const auto cloaked = render(four, dark, one_quad(4));
  const float edge = std::pow(1.0F - kTowardsEye.y, 2.0F);
  const glm::vec3 glow = glm::vec3(0.55F, 0.8F, 1.2F) * (0.35F + 0.4F * edge);
  float kept = 0.0F;
  for (const auto& t : cloaked) {
    kept += t[3];
    if (t[3] > 0.0F) {
      EXPECT_NEAR(t[2] / t[3], glow.b, 2e-3F);
    }
  }
  const float share = kept / static_cast<float>(cloaked.size());
  EXPECT_GE(share, 0.22F - 0.01F);
  EXPECT_LE(share, 0.22F + 0.35F * edge + 0.1F + 0.01F);
}

TEST(UnitShaderRender, SubmarineAtTheSurfaceMurksAsIfFourteenDeep) {
  auto water = flat_light();
  water.frame.water = {0.0F, 1.0F, 0.0F, 1.0F};
  water.frame.water_color = {0.1F, 0.3F, 0.35F, 0.0F};
  const glm::vec3 plain = mean_rgb(render({}, water, one_quad(0)));
  const glm::vec3 submarine = mean_rgb(render({}, water, one_quad(16)));
  const glm::vec3 ambient(0.3F, 0.32F, 0.35F);
  const glm::vec3 deep = glm::vec3(0.1F, 0.3F, 0.35F) * ambient * 0.7F;
  const float murk = (1.0F - std::exp(-0.085F * 14.0F)) * 0.9F;
  const glm::vec3 expected = glm::mix(plain, deep, murk);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(submarine[c], expected[c], 2e-3F);
  }
}

TEST(UnitShaderRender, LavaWorldHasNoWaterlineOrMurk) {
  auto water = flat_light();
  water.frame.world[1] = 0.55F;  // the sea just over the quad: a waterline and murk on a sea world
  water.frame.water = {0.0F, 1.0F, 0.0F, 1.0F};
  water.frame.water_color = {0.1F, 0.3F, 0.35F, 0.0F};
  water.ground.rgba = {0, 0, 0, 255};  // the ground lies deep
  water.frame.terrain_shadow = {0.0F, 0.001F, 0.001F, 0.0F};
  auto dry = water;
  dry.frame.water[3] = 0.0F;
  auto lava = water;
  lava.frame.water_extra[1] = 1.0F;
  const glm::vec3 sea = mean_rgb(render({}, water, one_quad(0)));
  const glm::vec3 none = mean_rgb(render({}, dry, one_quad(0)));
  const glm::vec3 lava_world = mean_rgb(render({}, lava, one_quad(0)));
  EXPECT_GT(glm::length(sea - none), 0.01F);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(lava_world[c], none[c], 1e-3F);
  }
}

TEST(UnitShaderRender, ShadowStageDropsWhatCastsNoShadow) {
  const UnitPipelineChoice shadow{.vertex_entry = "vs_shadow", .fragment_entry = "fs_backs"};
  struct Row {
    const char* what;
    uint32_t flags;
    float build;
    bool casts;
  };
  for (const Row& row : {Row{"whole", 0, 1.0F, true}, Row{"cloaked", 4, 1.0F, false},
                         Row{"remembered", 64, 1.0F, false}, Row{"ghost", 2, 0.0F, false},
                         Row{"under half built", 2, 0.3F, false}, Row{"over half built", 2, 0.6F, true}}) {
    EXPECT_EQ(drawn(render(shadow, flat_light(), one_quad(row.flags, row.build))), row.casts ? kSide * kSide : 0U)
        << row.what;
  }
}

TEST(UnitShaderRender, RefusedGhostIsRedOrOrangeWithColourBlindMarks) {
  auto frame = flat_light();
  const glm::vec3 red = mean_rgb(render({}, frame, one_quad(2 | 8, 0.0F)));
  EXPECT_GT(red.r, 0.1F);
  EXPECT_NEAR(red.g / red.r, 0.15F, 0.01F);
  EXPECT_NEAR(red.b / red.r, 0.1F, 0.01F);
  frame.frame.detail[3] = 1.0F;
  const glm::vec3 orange = mean_rgb(render({}, frame, one_quad(2 | 8, 0.0F)));
  EXPECT_NEAR(orange.g / orange.r, 0.5F, 0.01F);
  EXPECT_NEAR(orange.b, 0.0F, 1e-4F);
  // Not refused: green.
  frame.frame.detail[3] = 0.0F;
  const glm::vec3 green = mean_rgb(render({}, frame, one_quad(2, 0.0F)));
  EXPECT_NEAR(green.r / green.g, 0.2F, 0.01F);
}

}  // namespace
}  // namespace zarn_render::unit_shader
