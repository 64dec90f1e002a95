// Post-processing: target sizes, the uniforms packed against the WGSL structs, every module and
// pipeline on the software device, and pixels of the bloom, the depth of field and the composite's
// looks compared with the formulas computed here on the CPU.
#include "zarn_render/post.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::post {
namespace {

using testing::headless_gpu;
using testing::Rgba;
using testing::TexelsF;

constexpr float kStep8 = 1.0F / 255.0F;
constexpr std::pair<int, int> kNeighbours[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
// The 2 x 2 block whose shared corner is (0, 0): offsets of its texels.
constexpr std::pair<int, int> kBlockBefore[] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
constexpr std::pair<int, int> kBlockAfter[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// ---- CPU references of the composite's formulas ----

double luma(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

double shoulder(double x) { return x <= 0.8 ? x : 0.8 + 0.2 * (1 - std::exp(-(x - 0.8) / 0.2)); }

// Tone mapping without the film term (the classic camera).
std::array<double, 3> tone_map(std::array<double, 3> c) {
  const double peak = std::max({c[0], c[1], c[2]});
  if (peak <= 0.8) return c;
  const double mapped = shoulder(peak);
  const double toward_white = 0.6 * std::clamp((peak - 1) / 6, 0.0, 1.0);
  for (double& v : c) v = std::lerp(v * mapped / peak, mapped, toward_white);
  return c;
}

double srgb_encode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }

double space_curve(double x) {
  const double a = 1.25;
  const double d = 0.975;
  const double wad = std::pow(24.0, a * d);
  const double gad = std::pow(0.18, a * d);
  const double b = (-std::pow(0.18, a) + std::pow(24.0, a) * 0.22) / ((wad - gad) * 0.22);
  const double c = (wad * std::pow(0.18, a) - std::pow(24.0, a) * gad * 0.22) / ((wad - gad) * 0.22);
  const double v = std::max(x, 0.0);
  return std::pow(v, a) / (std::pow(v, a * d) * b + c);
}

// A look with nothing but exposure 1: no bloom, vignette, grade or photo look.
PostLook neutral_look() {
  PostLook look;
  look.bloom = 0;
  look.vignette = 0;
  look.saturation = 1;
  return look;
}

PostFrame frame_of(uint32_t width, uint32_t height) {
  PostFrame frame;
  frame.picture_width = width;
  frame.picture_height = height;
  return frame;
}

TexelsF solid(uint32_t width, uint32_t height, Rgba colour) {
  TexelsF texels{width, height, {}};
  for (uint32_t i = 0; i < width * height; ++i) texels.rgba.insert(texels.rgba.end(), colour.begin(), colour.end());
  return texels;
}

TexelsF pattern(uint32_t width, uint32_t height, const std::function<Rgba(uint32_t, uint32_t)>& at) {
  TexelsF texels{width, height, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const Rgba c = at(x, y);
      texels.rgba.insert(texels.rgba.end(), c.begin(), c.end());
    }
  }
  return texels;
}

Rgba texel(const TexelsF& texels, int x, int y) {
  x = std::clamp(x, 0, static_cast<int>(texels.width) - 1);
  y = std::clamp(y, 0, static_cast<int>(texels.height) - 1);
  const size_t at = (static_cast<size_t>(y) * texels.width + static_cast<size_t>(x)) * 4;
  return {texels.rgba[at], texels.rgba[at + 1], texels.rgba[at + 2], texels.rgba[at + 3]};
}

// ---- GPU helpers: writing and reading float textures through a copy pass ----

constexpr std::string_view kCopyWgsl = R"(
@group(0) @binding(0) var source: texture_2d<f32>;

@fragment
fn fs_copy(in: VsOut) -> @location(0) vec4<f32> {
  return textureLoad(source, vec2<i32>(in.position.xy), 0);
}
)";

class Copier {
 public:
  Copier() : gpu_(headless_gpu()) {
    WGPUBindGroupLayoutEntry entry{};
    entry.binding = 0;
    entry.visibility = WGPUShaderStage_Fragment;
    entry.texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
    entry.texture.viewDimension = WGPUTextureViewDimension_2D;
    WGPUBindGroupLayoutDescriptor descriptor{};
    descriptor.label = gpu::view_of("copy");
    descriptor.entryCount = 1;
    descriptor.entries = &entry;
    layout_ = gpu::BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(gpu_.device().get(), &descriptor));
    const WGPUBindGroupLayout raw = layout_.get();
    WGPUPipelineLayoutDescriptor pipeline_layout{};
    pipeline_layout.bindGroupLayoutCount = 1;
    pipeline_layout.bindGroupLayouts = &raw;
    pipeline_layout_ =
        gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu_.device().get(), &pipeline_layout));
    auto module =
        testing::compile_wgsl(gpu_, "copy", shaders::assemble({.pieces = {shaders::wgsl::fullscreen, kCopyWgsl}}));
    EXPECT_TRUE(module) << module.error();
    if (module) module_ = std::move(*module);
  }

  // Draws `source` texel for texel into `target` (of `format`).
  void copy(const gpu::CommandEncoder& encoder, const gpu::TextureView& source, const gpu::TextureView& target,
            WGPUTextureFormat format) {
    auto& pipeline = pipelines_[format];
    if (!pipeline) {
      auto made = testing::make_pipeline(gpu_, {.label = "copy",
                                                .module = module_.get(),
                                                .layout = pipeline_layout_.get(),
                                                .fragment_entry = "fs_copy",
                                                .format = format});
      EXPECT_TRUE(made) << made.error();
      if (made) pipeline = std::move(*made);
    }
    WGPUBindGroupEntry entry{};
    entry.binding = 0;
    entry.textureView = source.get();
    WGPUBindGroupDescriptor descriptor{};
    descriptor.layout = layout_.get();
    descriptor.entryCount = 1;
    descriptor.entries = &entry;
    const auto group = gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(gpu_.device().get(), &descriptor));
    testing::draw_triangle(encoder, target, pipeline, &group, "copy", {0, 0, 0, 0});
  }

  // An RGBA32Float texture holding the texels.
  util::Target upload(const TexelsF& texels) {
    util::Target texture(gpu_.device(), "test input", texels.width, texels.height, WGPUTextureFormat_RGBA32Float, 1,
                         WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
    WGPUTexelCopyTextureInfo destination{};
    destination.texture = texture.texture().get();
    destination.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferLayout layout{};
    layout.bytesPerRow = texels.width * 16;
    layout.rowsPerImage = texels.height;
    const WGPUExtent3D extent{texels.width, texels.height, 1};
    wgpuQueueWriteTexture(gpu_.queue().get(), &destination, texels.rgba.data(), texels.rgba.size() * 4, &layout,
                          &extent);
    return texture;
  }

  // Writes the texels into a target of the same size (an RGBA16Float scene target).
  void write(const TexelsF& texels, const util::Target& target) {
    const util::Target source = upload(texels);
    const auto encoder = testing::make_encoder(gpu_, "write");
    copy(encoder, source.view(), target.view(), target.format());
    testing::submit(gpu_, encoder);
  }

  // Reads any float target back, texel for texel.
  std::vector<Rgba> read(const util::Target& target) {
    const testing::Target floats =
        testing::make_target(gpu_, target.width(), target.height(), WGPUTextureFormat_RGBA32Float);
    const auto encoder = testing::make_encoder(gpu_, "read");
    copy(encoder, target.view(), floats.view, WGPUTextureFormat_RGBA32Float);
    testing::submit(gpu_, encoder);
    auto values = testing::read_floats(gpu_, floats.texture);
    EXPECT_TRUE(values) << values.error();
    return values ? *values : std::vector<Rgba>{};
  }

 private:
  const gpu::Gpu& gpu_;
  gpu::BindGroupLayout layout_;
  gpu::PipelineLayout pipeline_layout_;
  gpu::ShaderModule module_;
  std::map<WGPUTextureFormat, gpu::RenderPipeline> pipelines_;
};

Copier& copier() {
  static Copier made;
  return made;
}

// Runs the chain on an input written into "hdr" and gives the output (an RGBA32Float picture of the
// frame's picture size).
std::vector<Rgba> run_post(Post& post, const TexelsF& input, const PostFrame& frame) {
  const gpu::Gpu& gpu = headless_gpu();
  copier().write(input, post.sized().hdr);
  const testing::Target output =
      testing::make_target(gpu, frame.picture_width, frame.picture_height, WGPUTextureFormat_RGBA32Float);
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto encoder = testing::make_encoder(gpu, "post test");
  post.run(encoder, output.view, frame);
  testing::submit(gpu, encoder);
  const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
  EXPECT_FALSE(error) << error->description;
  auto values = testing::read_floats(gpu, output.texture);
  EXPECT_TRUE(values) << values.error();
  return values ? *values : std::vector<Rgba>(static_cast<size_t>(frame.picture_width) * frame.picture_height);
}

Post make_post(uint32_t width, uint32_t height, uint32_t samples = 1) {
  const gpu::Gpu& gpu = headless_gpu();
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  Post post = Post::create(gpu, WGPUTextureFormat_RGBA32Float, width, height, samples);
  const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
  EXPECT_FALSE(error) << error->description;
  return post;
}

void expect_near_rgb(const Rgba& got, const std::array<double, 3>& want, double tolerance, const std::string& what) {
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
  }
}

// ---- Sizes and handles ----

TEST(PostSizes, BloomLevelsHalveFromHalfSizeAndTilesRoundUp) {
  struct Case {
    uint32_t width, height;
    std::array<Size2, kBloomLevels> levels;
  };
  const Case cases[] = {
      {1, 1, {{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}}},
      {100, 50, {{{50, 25}, {25, 12}, {12, 6}, {6, 3}, {3, 1}, {1, 1}}}},
  };
  for (const Case& c : cases) {
    Post post = make_post(c.width, c.height);
    for (size_t level = 0; level < kBloomLevels; ++level) {
      EXPECT_EQ(bloom_level_size(c.width, c.height, level), c.levels[level]) << c.width << " level " << level;
      const util::Target& made = post.sized().bloom[level];
      EXPECT_EQ((Size2{made.width(), made.height()}), c.levels[level]) << c.width << " level " << level;
    }
  }
  EXPECT_EQ(dof_tiles(16), 1U);
  EXPECT_EQ(dof_tiles(17), 2U);
  EXPECT_EQ(dof_tiles(0), 1U);

  // The depth of field's tile target of a 17-pixel-wide picture.
  Post post = make_post(17, 40);
  post.look().blur = 0.1F;
  post.look().mode = kDofUniform;
  run_post(post, solid(17, 40, {0.2F, 0.2F, 0.2F, 1}), frame_of(17, 40));
  ASSERT_TRUE(post.sized().dof);
  EXPECT_EQ(post.sized().dof->tiles.width(), 2U);
  EXPECT_EQ(post.sized().dof->tiles.height(), 3U);
}

// Every module and pipeline is built on the device (a shader that does not validate fails here with
// the compiler's message), at one and at four samples, and a run with depth of field and bloom
// passes validation with a plain and a multisampled depth binding.
TEST(PostSizes, SampleCountsChooseTheTargetsAndEveryPipelineValidates) {
  for (const uint32_t samples : {1U, 4U}) {
    Post post = make_post(40, 30, samples);
    const Sized& sized = post.sized();
    EXPECT_EQ(sized.hdr_msaa.has_value(), samples > 1) << samples;
    if (sized.hdr_msaa) {
      EXPECT_EQ(sized.hdr_msaa->sample_count(), samples);
    }
    EXPECT_EQ(sized.depth.sample_count(), samples);
    EXPECT_EQ(sized.hdr.sample_count(), 1U);
    EXPECT_EQ(dof_module_source(samples).find("texture_depth_multisampled_2d") != std::string::npos, samples > 1);
    post.look().blur = 0.05F;
    post.look().mode = kDofLens;
    post.look().focus = 10;
    PostFrame frame = frame_of(40, 30);
    frame.near_or_offset = 1;
    frame.far_or_scale = 100;
    run_post(post, solid(40, 30, {2, 1, 0.5F, 1}), frame);
    EXPECT_TRUE(sized.dof) << samples;
  }
}

TEST(PostSizes, ResizeToTheSameSizeKeepsEveryHandleAndANewSizeDropsTheDepthOfField) {
  Post post = make_post(32, 24);
  post.look().blur = 0.1F;
  post.look().mode = kDofTiltShift;
  run_post(post, solid(32, 24, {0.5F, 0.5F, 0.5F, 1}), frame_of(32, 24));
  ASSERT_TRUE(post.sized().dof);
  const Sized before = post.sized();
  post.resize(32, 24);
  const Sized& after = post.sized();
  EXPECT_EQ(after.hdr.texture(), before.hdr.texture());
  EXPECT_EQ(after.depth.texture(), before.depth.texture());
  EXPECT_EQ(after.composite, before.composite);
  for (size_t i = 0; i < kBloomLevels; ++i) {
    EXPECT_EQ(after.bloom[i].texture(), before.bloom[i].texture());
    EXPECT_EQ(after.bloom_down[i], before.bloom_down[i]);
  }
  for (size_t i = 0; i < kBloomUpPasses; ++i) EXPECT_EQ(after.bloom_up[i], before.bloom_up[i]);
  ASSERT_TRUE(after.dof);
  EXPECT_EQ(after.dof->image.texture(), before.dof->image.texture());

  post.resize(0, 48);
  EXPECT_EQ(post.sized().width, 1U);
  EXPECT_EQ(post.sized().height, 48U);
  EXPECT_NE(post.sized().hdr.texture(), before.hdr.texture());
  EXPECT_FALSE(post.sized().dof);
}

// ---- Uniform records ----

// The field names of a WGSL struct, in order, each checked to be a 16-byte vector.
std::vector<std::string> wgsl_fields(std::string_view text, std::string_view name) {
  const std::string opening = "struct " + std::string(name) + " {";
  const size_t start = text.find(opening);
  EXPECT_NE(start, std::string_view::npos) << name;
  if (start == std::string_view::npos) return {};
  const size_t end = text.find('}', start);
  std::vector<std::string> fields;
  size_t at = start + opening.size();
  while (at < end) {
    const size_t line_end = text.find('\n', at);
    std::string line(text.substr(at, line_end - at));
    at = line_end + 1;
    line.erase(0, line.find_first_not_of(' '));
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    EXPECT_NE(line.find("vec4<f32>"), std::string::npos) << name << ": " << line;
    fields.push_back(line.substr(0, colon));
  }
  return fields;
}

TEST(PostUniforms, RecordsMatchTheWgslStructs) {
  struct Record {
    std::string_view file, name;
    std::vector<std::pair<std::string, size_t>> fields;
  };
  const Record records[] = {
      {"post.wgsl",
       "PostParams",
       {{"grade", offsetof(PostParams, grade)},
        {"info", offsetof(PostParams, info)},
        {"heat", offsetof(PostParams, heat)},
        {"look", offsetof(PostParams, look)},
        {"photo", offsetof(PostParams, photo)},
        {"photo_tone", offsetof(PostParams, photo_tone)},
        {"shadows", offsetof(PostParams, shadows)},
        {"highlights", offsetof(PostParams, highlights)}}},
      {"bloom.wgsl", "BloomParams", {{"texel", offsetof(BloomParams, texel)}}},
      {"dof.wgsl", "DofUniform", {{"params", offsetof(DofUniform, params)}, {"clip", offsetof(DofUniform, clip)}}},
  };
  for (const Record& record : records) {
    const auto text = shaders::builtin(record.file);
    ASSERT_TRUE(text) << record.file;
    const auto fields = wgsl_fields(*text, record.name);
    ASSERT_EQ(fields.size(), record.fields.size()) << record.name;
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i], record.fields[i].first) << record.name;
      EXPECT_EQ(record.fields[i].second, i * 16) << record.name << "." << fields[i];
    }
  }
}

TEST(PostUniforms, LooksPackIntoThePostUniform) {
  struct Case {
    std::string_view name;
    std::function<void(PostLook&, PostFrame&, float&)> set;
    PostParams want;
  };
  // Defaults: exposure 1, bloom 0.35, vignette 0.18, saturation 1.05; 200 x 100 picture.
  const Case cases[] = {
      {"defaults",
       [](PostLook&, PostFrame&, float&) {},
       {{1, 0.35F, 0.18F, 1.05F}, {0.005F, 0.01F, 0, 0}, {0, 0, 0, 0.35F}, {0, 1, 1, 0}, {1, 0, 0, 0}}},
      {"dim, taken clamped",
       [](PostLook&, PostFrame&, float& dim) { dim = 3; },
       {{0.86F, 0.35F, 0.4F, 0.735F}, {0.005F, 0.01F, 0, 0}, {0, 0, 0, 0.35F}, {0, 1, 1, 0}, {1, 0, 0, 0}}},
      {"room",
       [](PostLook&, PostFrame& frame, float&) { frame.room = true; },
       {{1.35F, 0.28F, 0.18F, 1.05F}, {0.005F, 0.01F, 0, 0}, {0, 0, 1.25F, 0.35F}, {0, 1, 1, 0}, {1, 0, 0, 0}}},
      {"space",
       [](PostLook&, PostFrame& frame, float&) {
         frame.kind = kKindSpace;
         frame.exposure = 0.7F;
         frame.bloom = 0.5F;
         frame.vignette = 0.3F;
         frame.fade = 1.5F;
         frame.time = 2;
       },
       {{0.7F, 0.5F, 0.3F, 1}, {0.005F, 0.01F, 2, 0}, {0, 0, 0, 0.35F}, {1, 1, 1, 0}, {1, 0, 0, 0}}},
      {"perspective, haze and an enlarged picture",
       [](PostLook& look, PostFrame& frame, float&) {
         look.cinematic = 5;
         look.sharpen = 0.5F;
         frame.perspective = true;
         frame.haze = 2;
         frame.picture_width = 201;
       },
       {{1, 0.35F, 0.18F, 1.05F},
        {0.005F, 0.01F, 0, 2},
        {2 * 7 * 100 / 1080.0F, 0.5F, 0, 0.35F},
        {0, 1, 1, 1},
        {1, 0, 0, 0}}},
      {"no_bloom",
       [](PostLook& look, PostFrame&, float&) {
         look.no_bloom = true;
         look.bloom = 3;
       },
       {{1, 0, 0.18F, 1.05F}, {0.005F, 0.01F, 0, 0}, {0, 0, 0, 0.35F}, {0, 1, 1, 0}, {1, 0, 0, 0}}},
      {"special 3 ignores the photo values",
       [](PostLook& look, PostFrame&, float&) {
         look.special = kPhotoOff;
         look.contrast = 2;
         look.grain = 1;
         look.shadows = {1, 0, 0, 1};
       },
       {{1, 0.35F, 0.18F, 1.05F}, {0.005F, 0.01F, 0, 0}, {0, 0, 0, 0.35F}, {0, 1, 1, 0}, {1, 0, 0, 0}}},
      {"thermal with the photo values clamped",
       [](PostLook& look, PostFrame&, float&) {
         look.special = kPhotoThermal;
         look.contrast = 9;
         look.warmth = -4;
         look.grain = 0.5F;
         look.fringe = 2;
         look.monochrome = -1;
         look.black_lift = 0.5F;
         look.shadows = {0.1F, 0.2F, 0.3F, 0.4F};
         look.highlights = {0.5F, 0.6F, 0.7F, 0.8F};
       },
       {{1, 0.35F, 0.18F, 1.05F},
        {0.005F, 0.01F, 0, 0},
        {0, 0, 0, 0.35F},
        {0, 1, 1, 0},
        {2.5F, -1, 0.5F, 1},
        {0, 0.3F, 1, 1},
        {0.1F, 0.2F, 0.3F, 0.4F},
        {0.5F, 0.6F, 0.7F, 0.8F}}},
  };
  for (const Case& c : cases) {
    PostLook look;
    PostFrame frame = frame_of(200, 100);
    float dim = 0;
    c.set(look, frame, dim);
    const PostParams got = pack_post_params(look, frame, dim, 200, 100);
    const auto got_floats = record_bytes(got);
    const auto want_floats = record_bytes(c.want);
    for (size_t i = 0; i < kPostParamsBytes / 4; ++i) {
      float g = 0;
      float w = 0;
      std::memcpy(&g, got_floats.data() + i * 4, 4);
      std::memcpy(&w, want_floats.data() + i * 4, 4);
      EXPECT_NEAR(g, w, 1e-6) << c.name << ": float " << i;
    }
  }
  // The bloom threshold follows the look: room 2.0, space 1.6.
  PostFrame room = frame_of(1, 1);
  room.room = true;
  EXPECT_EQ(effective_values(PostLook{}, room).threshold, 2.0F);
  PostFrame space = frame_of(1, 1);
  space.kind = kKindSpace;
  EXPECT_EQ(effective_values(PostLook{}, space).threshold, 1.6F);
  EXPECT_EQ(effective_values(PostLook{}, frame_of(1, 1)).threshold, 1.4F);
}

TEST(PostUniforms, BloomAndDepthOfFieldUniforms) {
  const auto bloom = pack_bloom_params(100, 50, 1.4F);
  EXPECT_EQ(bloom[0].texel, (Vec4{0.01F, 0.02F, 1.4F, 0}));
  EXPECT_EQ(bloom[1].texel, (Vec4{1 / 50.0F, 1 / 25.0F, 0, 0}));
  EXPECT_EQ(bloom[5].texel, (Vec4{1 / 3.0F, 1.0F, 0, 0}));
  EXPECT_EQ(bloom[6].texel, (Vec4{1 / 25.0F, 1 / 12.0F, 0, 0}));  // up pass 0 reads level 1
  EXPECT_EQ(bloom[10].texel, (Vec4{1 / 1.0F, 1.0F, 0, 0}));       // up pass 4 reads level 5

  PostLook look;
  look.blur = 0.1F;
  look.mode = kDofLens;
  look.focus = 300;
  look.band = 0.2F;
  PostFrame frame;
  frame.near_or_offset = 2;
  frame.far_or_scale = 5000;
  const auto dof = pack_dof_uniform(look, frame, 1080);
  ASSERT_TRUE(dof);
  EXPECT_EQ(dof->params, (Vec4{1, 300, 64, 0.2F}));
  EXPECT_EQ(dof->clip, (Vec4{2, 5000, 0, 4}));
  look.mode = kDofUniform;
  look.blur = 0.01F;
  EXPECT_EQ(pack_dof_uniform(look, frame, 1000)->params[0], 3.0F);
  EXPECT_EQ(pack_dof_uniform(look, frame, 1000)->clip[3], 1.0F);
  look.blur = 0;
  EXPECT_FALSE(pack_dof_uniform(look, frame, 1080));
  look.blur = 0.1F;
  look.mode = kDofOff;
  EXPECT_FALSE(pack_dof_uniform(look, frame, 1080));
}

// ---- Composite pixels (64 x 64, float output, expected values from the formulas) ----

class Composite : public ::testing::Test {
 protected:
  static constexpr uint32_t kSide = 64;
  Post post = make_post(kSide, kSide);

  std::vector<Rgba> run(const PostLook& look, const TexelsF& input, PostFrame frame = frame_of(kSide, kSide)) {
    post.look() = look;
    return run_post(post, input, frame);
  }
  static double uv(uint32_t i) { return (i + 0.5) / kSide; }
};

// Colours are multiples of 1/64 so the 16-bit float scene holds them exactly.
TEST_F(Composite, ToneMappingKeepsColoursUpTo08AndShouldersTheRest) {
  const std::vector<Rgba> colours = {{0.25F, 0.5F, 0.75F, 1}, {0.8F, 0.8F, 0.8F, 1}, {0, 0.125F, 0.8F, 1},
                                     {1, 0.5F, 0.25F, 1},     {4, 2, 1, 1},          {12, 12, 2, 1}};
  const auto input = pattern(kSide, kSide, [&](uint32_t x, uint32_t) { return colours[x % colours.size()]; });
  const auto out = run(neutral_look(), input);
  for (size_t i = 0; i < colours.size(); ++i) {
    const Rgba& c = colours[i];
    expect_near_rgb(out[i], tone_map({c[0], c[1], c[2]}), kStep8, "colour " + std::to_string(i));
    EXPECT_EQ(out[i][3], 1.0F);
  }
  // Up to 0.8 exactly unchanged.
  EXPECT_EQ(out[0], (Rgba{0.25F, 0.5F, 0.75F, 1}));
}

TEST_F(Composite, ExposureSaturationAndVignette) {
  const Rgba colour = {0.125F, 0.25F, 0.5F, 1};
  const auto input = solid(kSide, kSide, colour);
  struct Case {
    std::string_view name;
    float exposure, saturation, vignette;
  };
  const Case cases[] = {{"exposure 1.5", 1.5F, 1, 0},
                        {"saturation 0", 1, 0, 0},
                        {"saturation 1.5", 1, 1.5F, 0},
                        {"vignette 0.6", 1, 1, 0.6F}};
  for (const Case& c : cases) {
    PostLook look = neutral_look();
    look.exposure = c.exposure;
    look.saturation = c.saturation;
    look.vignette = c.vignette;
    const auto out = run(look, input);
    for (const uint32_t y : {0U, 20U, 32U, 63U}) {
      for (const uint32_t x : {0U, 10U, 31U, 50U}) {
        std::array<double, 3> want = {colour[0] * c.exposure, colour[1] * c.exposure, colour[2] * c.exposure};
        const double l = luma(want[0], want[1], want[2]);
        for (double& v : want) v = std::max(std::lerp(l, v, static_cast<double>(c.saturation)), 0.0);
        want = tone_map(want);
        const double d = std::hypot(uv(x) - 0.5, uv(y) - 0.5);
        for (double& v : want) v *= 1 - c.vignette * smoothstep(0.35, 0.85, d);
        expect_near_rgb(out[y * kSide + x], want, kStep8,
                        std::string(c.name) + " at " + std::to_string(x) + "," + std::to_string(y));
      }
    }
  }
}

// A uniformly bright field: every bloom level holds the first pass's value, so the five up passes
// add six of them into level 0. With bloom 0 or no_bloom nothing is added.
TEST_F(Composite, BloomOfAUniformFieldSumsSixLevelsAndBloomOffAddsNothing) {
  const auto input = solid(kSide, kSide, {3, 3, 3, 1});
  // First pass: peak 3, threshold 1.4, knee 0.7: soft = 1.4; max(1.96 / 2.8001, 1.6) / 3 keeps 1.6.
  const double first = 1.6;
  PostLook look = neutral_look();
  look.exposure = 0;
  look.bloom = 0.05F;
  auto out = run(look, input);
  for (const size_t at : {size_t{0}, size_t{kSide * 31 + 17}, size_t{kSide * kSide - 1}}) {
    expect_near_rgb(out[at], {6 * first * 0.05, 6 * first * 0.05, 6 * first * 0.05}, 2e-3, "bloom");
  }

  look.exposure = 0.125F;
  look.bloom = 0;
  out = run(look, input);
  expect_near_rgb(out[100], {0.375, 0.375, 0.375}, 1e-6, "bloom 0");
  look.bloom = 1;
  look.no_bloom = true;
  out = run(look, input);
  expect_near_rgb(out[100], {0.375, 0.375, 0.375}, 1e-6, "no_bloom");
}

TEST_F(Composite, ALoneBrightSpotBloomsSymmetrically) {
  // A 2 x 2 spot around the picture's centre, so the half-size levels keep it centred.
  const auto input = pattern(kSide, kSide, [](uint32_t x, uint32_t y) {
    const bool spot = (x == 31 || x == 32) && (y == 31 || y == 32);
    return spot ? Rgba{40, 40, 40, 1} : Rgba{0, 0, 0, 1};
  });
  PostLook look = neutral_look();
  look.exposure = 0;
  look.bloom = 0.2F;
  const auto out = run(look, input);
  const auto at = [&](uint32_t x, uint32_t y) { return out[y * kSide + x][1]; };
  EXPECT_GT(at(31, 31), at(31, 24));
  EXPECT_GT(at(31, 24), at(31, 14));
  EXPECT_GT(at(31, 14), 0.0F);
  for (uint32_t y = 0; y < kSide; y += 3) {
    for (uint32_t x = 0; x < kSide; x += 5) {
      const float here = at(x, y);
      EXPECT_NEAR(at(kSide - 1 - x, y), here, 2e-3 + here * 4e-3) << x << "," << y;
      EXPECT_NEAR(at(x, kSide - 1 - y), here, 2e-3 + here * 4e-3) << x << "," << y;
      EXPECT_NEAR(at(y, x), here, 2e-3 + here * 4e-3) << x << "," << y;
    }
  }
}

TEST_F(Composite, SharpeningStaysWithinTheNeighboursRange) {
  // Hard stripes and soft waves (in steps of 1/256, which 16-bit floats hold exactly); all below 0.8
  // so tone mapping keeps them.
  const auto input = pattern(kSide, kSide, [](uint32_t x, uint32_t y) {
    const float stripe = ((x / 3 + y / 5) % 2 == 0) ? 0.625F : 0.125F;
    const double wave = 0.4 + 0.3 * std::sin(x * 0.5 + y * 0.3);
    return Rgba{stripe, static_cast<float>(std::round(wave * 256) / 256), 0.25F, 1};
  });
  PostLook look = neutral_look();
  look.cinematic = 0;
  look.sharpen = 2;
  PostFrame frame = frame_of(kSide, kSide);
  frame.perspective = true;
  const auto out = run(look, input, frame);
  size_t changed = 0;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const Rgba own = texel(input, static_cast<int>(x), static_cast<int>(y));
      for (size_t c = 0; c < 3; ++c) {
        float lo = own[c];
        float hi = own[c];
        for (const auto& [dx, dy] : kNeighbours) {
          const float v = texel(input, static_cast<int>(x) + dx, static_cast<int>(y) + dy)[c];
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        const float got = out[y * kSide + x][c];
        EXPECT_GE(got, lo - 1e-6F) << x << "," << y << " channel " << c;
        EXPECT_LE(got, hi + 1e-6F) << x << "," << y << " channel " << c;
        if (std::abs(got - own[c]) > kStep8) ++changed;
      }
    }
  }
  // And it does sharpen somewhere.
  EXPECT_GT(changed, 0U);
}

// The scene at 32 x 32 shown in a 64 x 64 picture: the five-lookup Catmull-Rom filter.
TEST_F(Composite, EnlargingUsesCatmullRomWithinTheFourTexelsAround) {
  constexpr uint32_t kSmall = 32;
  post.resize(kSmall, kSmall);
  const auto input = pattern(kSmall, kSmall, [](uint32_t x, uint32_t y) {
    const float checker = ((x / 4 + y / 4) % 2 == 0) ? 0.5F : 0.125F;
    return Rgba{checker, static_cast<float>(x) / 64.0F, static_cast<float>(y * y % 17) / 32.0F, 1};
  });
  const auto out = run(neutral_look(), input, frame_of(kSide, kSide));
  const auto bilinear = [&](double u, double v) {
    const double px = u * kSmall - 0.5;
    const double py = v * kSmall - 0.5;
    const int x0 = static_cast<int>(std::floor(px));
    const int y0 = static_cast<int>(std::floor(py));
    const double fx = px - x0;
    const double fy = py - y0;
    std::array<double, 3> c{};
    for (size_t k = 0; k < 3; ++k) {
      const double top = std::lerp(texel(input, x0, y0)[k], texel(input, x0 + 1, y0)[k], fx);
      const double bottom = std::lerp(texel(input, x0, y0 + 1)[k], texel(input, x0 + 1, y0 + 1)[k], fx);
      c[k] = std::lerp(top, bottom, fy);
    }
    return c;
  };
  for (uint32_t y = 0; y < kSide; y += 3) {
    for (uint32_t x = 0; x < kSide; x += 3) {
      const double u = uv(x);
      const double v = uv(y);
      double p[2] = {u * kSmall, v * kSmall};
      double w0[2], w12[2], w3[2], at0[2], at12[2], at3[2];
      for (int k = 0; k < 2; ++k) {
        const double centre = std::floor(p[k] - 0.5) + 0.5;
        const double f = p[k] - centre;
        w0[k] = f * (-0.5 + f * (1 - 0.5 * f));
        const double w1 = 1 + f * f * (-2.5 + 1.5 * f);
        const double w2 = f * (0.5 + f * (2 - 1.5 * f));
        w3[k] = f * f * (-0.5 + 0.5 * f);
        w12[k] = w1 + w2;
        at0[k] = (centre - 1) / kSmall;
        at12[k] = (centre + w2 / w12[k]) / kSmall;
        at3[k] = (centre + 2) / kSmall;
      }
      const std::array<std::tuple<double, double, double>, 5> taps = {
          std::tuple{at12[0], at0[1], w12[0] * w0[1]}, std::tuple{at0[0], at12[1], w0[0] * w12[1]},
          std::tuple{at12[0], at12[1], w12[0] * w12[1]}, std::tuple{at3[0], at12[1], w3[0] * w12[1]},
          std::tuple{at12[0], at3[1], w12[0] * w3[1]}};
      std::array<double, 3> want{};
      double total = 0;
      for (const auto& [tu, tv, w] : taps) {
        const auto c = bilinear(tu, tv);
        for (size_t k = 0; k < 3; ++k) want[k] += c[k] * w;
        total += w;
      }
      const int cx = static_cast<int>(std::floor(p[0] - 0.5));
      const int cy = static_cast<int>(std::floor(p[1] - 0.5));
      for (size_t k = 0; k < 3; ++k) {
        want[k] /= total;
        double lo = 1e9;
        double hi = -1e9;
        for (const auto& [dx, dy] : kBlockAfter) {
          lo = std::min<double>(lo, texel(input, cx + dx, cy + dy)[k]);
          hi = std::max<double>(hi, texel(input, cx + dx, cy + dy)[k]);
        }
        want[k] = std::clamp(want[k], lo, hi);
      }
      expect_near_rgb(out[y * kSide + x], want, kStep8, "enlarged " + std::to_string(x) + "," + std::to_string(y));
    }
  }
}

// The room's and space's looks read none of haze, sharpening, fringe, the cinematic grade or the
// photo look: setting them all changes no pixel.
TEST_F(Composite, RoomAndSpaceLooksIgnoreTheBattleAndPhotoEffects) {
  const auto input = pattern(kSide, kSide, [](uint32_t x, uint32_t y) {
    const float v = ((x / 2 + y / 3) % 2 == 0) ? 1.5F : 0.25F;
    return Rgba{v, 0.5F, static_cast<float>(x) / 64.0F, (x + y) % 5 == 0 ? 1.75F : 1.0F};
  });
  PostLook plain;
  PostLook busy;
  busy.sharpen = 2;
  busy.cinematic = 2;
  busy.fringe = 1;
  busy.special = kPhotoOrdinary;
  busy.contrast = 2;
  busy.monochrome = 1;
  busy.grain = 1;
  for (const bool space : {false, true}) {
    PostFrame frame = frame_of(kSide, kSide);
    frame.room = !space;
    frame.kind = space ? kKindSpace : kKindOrdinary;
    frame.exposure = 0.8F;
    frame.vignette = 0.3F;
    frame.time = 1.25F;
    const auto quiet = run(plain, input, frame);
    frame.haze = 3;
    frame.perspective = true;
    const auto effects = run(busy, input, frame);
    for (size_t i = 0; i < quiet.size(); ++i) {
      for (size_t c = 0; c < 4; ++c) {
        ASSERT_EQ(effects[i][c], quiet[i][c]) << (space ? "space" : "room") << " pixel " << i << " channel " << c;
      }
    }
  }
}

// Space: the curve, then the fade on the sRGB values and a triangular dither of at most one 8-bit
// step.
TEST_F(Composite, SpaceFadeAndDitherStayWithinOneStep) {
  const std::vector<Rgba> colours = {{0.125F, 0.25F, 0.5F, 1}, {2, 1, 0.5F, 1}, {0.015625F, 0, 0.75F, 1}, {8, 8, 8, 1}};
  const auto input = pattern(kSide, kSide, [&](uint32_t x, uint32_t) { return colours[x % colours.size()]; });
  for (const float fade : {1.0F, 0.5F, 0.0F}) {
    PostFrame frame = frame_of(kSide, kSide);
    frame.kind = kKindSpace;
    frame.exposure = 1;
    frame.bloom = 0;
    frame.vignette = 0;
    frame.fade = fade;
    frame.time = 0.5F;
    const auto out = run(neutral_look(), input, frame);
    for (uint32_t y = 0; y < kSide; y += 7) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const Rgba& c = colours[x % colours.size()];
        const double peak =
            std::max({static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2]), 1e-6});
        const double curved_peak = space_curve(peak);
        for (size_t k = 0; k < 3; ++k) {
          const double mapped =
              std::lerp(c[k] * curved_peak / peak, space_curve(c[k]), smoothstep(0.35, 1.0, curved_peak));
          const double want = srgb_encode(std::clamp(mapped, 0.0, 1.0)) * fade;
          const double got = srgb_encode(std::max<double>(out[y * kSide + x][k], 0.0));
          EXPECT_NEAR(got, want, kStep8 + 1e-4) << "fade " << fade << " at " << x << "," << y << " channel " << k;
        }
      }
    }
  }
}

// The thermal sight's ramp at its six stops and between two of them: heat from the scene's marker
// over black, and from the grey level over a marker of 2.
TEST_F(Composite, ThermalRampStopsAndNightSight) {
  const std::array<std::array<double, 3>, 6> stops = {{{0.02, 0.02, 0.09},
                                                       {0.20, 0.04, 0.50},
                                                       {0.70, 0.06, 0.45},
                                                       {0.97, 0.33, 0.06},
                                                       {1.00, 0.80, 0.16},
                                                       {1.00, 1.00, 0.92}}};
  struct Heat {
    double heat;
    Rgba input;
  };
  const auto grey_over_hot = [](double heat) {
    const float grey = static_cast<float>(std::pow(heat - 0.6, 2.2 / 1.7));
    return Rgba{grey, grey, grey, 2};
  };
  const std::vector<Heat> heats = {
      {0.0, {0, 0, 0, 1}}, {0.2, {0, 0, 0, 1.3333333F}}, {0.4, {0, 0, 0, 1.6666666F}}, {0.5, {0, 0, 0, 1.8333333F}},
      {0.6, {0, 0, 0, 2}}, {0.8, grey_over_hot(0.8)},    {1.0, grey_over_hot(1.0)},
  };
  const auto input = pattern(kSide, kSide, [&](uint32_t x, uint32_t) { return heats[x % heats.size()].input; });
  PostLook look = neutral_look();
  look.special = kPhotoThermal;
  auto out = run(look, input);
  for (size_t i = 0; i < heats.size(); ++i) {
    const double t = heats[i].heat * 5;
    const size_t stop = std::min<size_t>(static_cast<size_t>(t), 4);
    std::array<double, 3> want{};
    for (size_t k = 0; k < 3; ++k) {
      want[k] = std::pow(std::lerp(stops[stop][k], stops[stop + 1][k], t - static_cast<double>(stop)), 2.2);
    }
    expect_near_rgb(out[i], want, kStep8, "heat " + std::to_string(heats[i].heat));
  }

  // Night sight: green of the grey level, scan lines on odd rows.
  const float grey = 0.25F;
  look.special = kPhotoNight;
  out = run(look, solid(kSide, kSide, {grey, grey, grey, 1}));
  const double g = std::pow(grey, 1 / 2.2);
  const double l = std::clamp(std::pow(g, 0.85) * 1.1, 0.0, 1.0);
  for (const uint32_t y : {0U, 1U, 2U, 3U}) {
    const double s = std::sin(y * 1.5707963);
    const double scan = 1 - 0.16 * s * s;
    const std::array<double, 3> want = {std::pow((0.3 * l + 0.35 * l * l * l) * scan, 2.2),
                                        std::pow((1.0 * l + 0.02) * scan, 2.2),
                                        std::pow((0.38 * l + 0.3 * l * l * l) * scan, 2.2)};
    expect_near_rgb(out[y * kSide + 5], want, kStep8, "night row " + std::to_string(y));
  }
}

// Heat haze bends only where the scene's marker carries heat (alpha above 1).
TEST_F(Composite, HeatHazeMovesOnlyHotPixels) {
  const auto input = pattern(kSide, kSide, [](uint32_t x, uint32_t y) {
    const float v = ((x / 2 + y / 2) % 2 == 0) ? 0.625F : 0.125F;
    return Rgba{v, 0.25F, 0.5F, x < kSide / 2 ? 1.0F : 2.0F};
  });
  PostLook look = neutral_look();
  look.sharpen = 0;
  look.cinematic = 0;
  PostFrame frame = frame_of(kSide, kSide);
  frame.perspective = true;
  frame.haze = 20;  // 20 x 7 x 64 / 1080: about 8 pixels per unit of heat
  frame.time = 0.75F;
  const auto out = run(look, input, frame);
  size_t moved = 0;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const Rgba want = texel(input, static_cast<int>(x), static_cast<int>(y));
      const Rgba& got = out[y * kSide + x];
      if (x < kSide / 2) {
        ASSERT_EQ(got[0], want[0]) << "cool pixel " << x << "," << y;
      } else if (std::abs(got[0] - want[0]) > kStep8) {
        ++moved;
      }
    }
  }
  EXPECT_GT(moved, kSide * kSide / 8);
}

// The timer's spans: the bloom span opens with the first bloom pass and closes with the last (the
// single pass when bloom is off), the composite span covers its pass; both come back as results.
TEST(PostTiming, BloomAndCompositeSpansComeBack) {
  const gpu::Gpu& gpu = headless_gpu();
  for (const float bloom : {0.35F, 0.0F}) {
    auto timed = timing::GpuTimer::create(gpu);
    ASSERT_TRUE(timed) << "the software adapter offers timestamp queries";
    Post post = make_post(32, 32);
    post.look().bloom = bloom;
    const testing::Target output = testing::make_target(gpu, 32, 32, WGPUTextureFormat_RGBA32Float);
    for (int frame = 0; frame < 200 && timed->results().empty(); ++frame) {
      timed->begin_frame();
      const auto encoder = testing::make_encoder(gpu, "timed post");
      const auto bloom_span = timed->span("bloom");
      const auto composite_span = timed->span("composite");
      post.run(encoder, output.view, frame_of(32, 32), bloom_span, composite_span);
      timed->resolve(encoder);
      wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
      testing::submit(gpu, encoder);
      const auto problem = gpu::pop_error_scope(gpu.instance(), gpu.device());
      ASSERT_FALSE(problem) << problem->description;
      timed->after_submit();
      testing::wait_idle(gpu);
    }
    const timing::Results& results = timed->results();
    ASSERT_FALSE(results.empty()) << "bloom " << bloom;
    EXPECT_EQ(results[0].first, "bloom");
    EXPECT_EQ(results[1].first, "composite");
    EXPECT_GT(results[0].second, 0.0F) << "bloom " << bloom;
    EXPECT_GT(results[1].second, 0.0F) << "bloom " << bloom;
  }
}

// ---- Bloom's first pass and the depth of field ----

// The first down pass on a 16 x 16 input against a reference: the taps fall on texel corners, so
// each is the mean of a 2 x 2 block (clamped at the edges).
TEST(PostBloom, FirstPassGroupWeightsAndSoftKnee) {
  const gpu::Gpu& gpu = headless_gpu();
  constexpr uint32_t kSource = 16;
  constexpr uint32_t kLevel = kSource / 2;
  constexpr float kThreshold = 1.4F;
  Post post = make_post(kSource, kSource);
  uint32_t seed = 12345;
  const auto input = pattern(kSource, kSource, [&](uint32_t, uint32_t) {
    Rgba c{};
    for (size_t k = 0; k < 3; ++k) {
      seed = seed * 1664525U + 1013904223U;
      c[k] = static_cast<float>((seed >> 20) % 160) / 16.0F;  // 0 .. 9.9375, exact in 16 bits
    }
    c[3] = 1;
    return c;
  });
  copier().write(input, post.sized().hdr);

  const BloomParams params{{1.0F / kSource, 1.0F / kSource, kThreshold, 0}};
  const auto bytes = record_bytes(params);
  WGPUBufferDescriptor buffer_descriptor{};
  buffer_descriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  buffer_descriptor.size = bytes.size();
  const auto uniform = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &buffer_descriptor));
  wgpuQueueWriteBuffer(gpu.queue().get(), uniform.get(), 0, bytes.data(), bytes.size());
  WGPUBindGroupEntry entries[3] = {};
  entries[0].binding = 0;
  entries[0].buffer = uniform.get();
  entries[0].size = WGPU_WHOLE_SIZE;
  entries[1].binding = 1;
  entries[1].textureView = post.sized().hdr.view().get();
  entries[2].binding = 2;
  entries[2].sampler = post.sampler().get();
  WGPUBindGroupDescriptor group_descriptor{};
  group_descriptor.layout = post.bloom_layout().get();
  group_descriptor.entryCount = 3;
  group_descriptor.entries = entries;
  const auto group = gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(gpu.device().get(), &group_descriptor));
  const util::Target level(gpu.device(), "level", kLevel, kLevel, WGPUTextureFormat_RGBA16Float, 1,
                           WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  const auto encoder = testing::make_encoder(gpu, "first pass");
  testing::draw_triangle(encoder, level.view(), post.bloom_down_pipeline(), &group, "post", {0, 0, 0, 1});
  testing::submit(gpu, encoder);
  const auto out = copier().read(level);

  for (uint32_t y = 0; y < kLevel; ++y) {
    for (uint32_t x = 0; x < kLevel; ++x) {
      // A tap at offset (dx, dy) texels from the output pixel's centre, which is the corner between
      // source texels 2x and 2x + 1.
      const auto tap = [&](int dx, int dy) {
        std::array<double, 3> c{};
        const int cx = static_cast<int>(2 * x) + 1 + dx;
        const int cy = static_cast<int>(2 * y) + 1 + dy;
        for (const auto& [ox, oy] : kBlockBefore) {
          const Rgba t = texel(input, cx + ox, cy + oy);
          for (size_t k = 0; k < 3; ++k) c[k] += t[k] / 4.0;
        }
        return c;
      };
      const auto mean4 = [](std::initializer_list<std::array<double, 3>> group) {
        std::array<double, 3> c{};
        for (const auto& t : group) {
          for (size_t k = 0; k < 3; ++k) c[k] += t[k] / 4.0;
        }
        return c;
      };
      const auto a = tap(-2, -2), b = tap(0, -2), c = tap(2, -2), d = tap(-2, 0), e = tap(0, 0), f = tap(2, 0),
                 g = tap(-2, 2), h = tap(0, 2), i = tap(2, 2), j = tap(-1, -1), k = tap(1, -1), l = tap(-1, 1),
                 m = tap(1, 1);
      const std::array<std::array<double, 3>, 5> groups = {
          mean4({j, k, l, m}), mean4({a, b, d, e}), mean4({b, c, e, f}), mean4({d, e, g, h}), mean4({e, f, h, i})};
      const double base[5] = {0.5, 0.125, 0.125, 0.125, 0.125};
      std::array<double, 3> colour{};
      double total = 0;
      for (size_t n = 0; n < 5; ++n) {
        const double w = base[n] / (1 + luma(groups[n][0], groups[n][1], groups[n][2]));
        for (size_t q = 0; q < 3; ++q) colour[q] += groups[n][q] * w;
        total += w;
      }
      for (double& v : colour) v /= total;
      const double peak = std::max({colour[0], colour[1], colour[2]});
      const double knee = kThreshold / 2.0;
      const double soft = std::clamp(peak - kThreshold + knee, 0.0, 2 * knee);
      const double keep =
          std::max(std::max(soft * soft / (4 * knee + 0.0001), peak - kThreshold) / std::max(peak, 0.0001), 0.0);
      const Rgba& got = out[y * kLevel + x];
      for (size_t q = 0; q < 3; ++q) {
        const double want = colour[q] * keep;
        EXPECT_NEAR(got[q], want, 2e-3 + want * 2e-3) << "level pixel " << x << "," << y << " channel " << q;
      }
      EXPECT_EQ(got[3], 1.0F);
    }
  }
}

// Tilt-shift on a 64 x 128 picture, band 0.25 around the middle, radius 8 pixels (tile reach 1):
// the rows whose whole tile neighbourhood is sharp come out bit for bit, the far rows blur.
TEST(PostDepthOfField, SharpTileNeighbourhoodsStayExactAndTheBandKeepsSharp) {
  constexpr uint32_t kWidth = 64;
  constexpr uint32_t kHeight = 128;
  Post post = make_post(kWidth, kHeight);
  post.look() = neutral_look();
  post.look().mode = kDofTiltShift;
  post.look().focus = 0.5F;
  post.look().band = 0.25F;
  post.look().blur = 8.0F / kHeight;
  const auto input = pattern(kWidth, kHeight, [](uint32_t x, uint32_t y) {
    const float v = ((x + y) % 2 == 0) ? 0.75F : 0.125F;
    return Rgba{v, 0.5F, 1 - v, (x % 7 == 0) ? -4.0F : 1.0F};
  });
  run_post(post, input, frame_of(kWidth, kHeight));
  ASSERT_TRUE(post.sized().dof);
  const auto image = copier().read(post.sized().dof->image);
  for (uint32_t y = 48; y < 80; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const Rgba want = texel(input, static_cast<int>(x), static_cast<int>(y));
      ASSERT_EQ(image[y * kWidth + x], want) << x << "," << y;
    }
  }
  // Far from the band the checkerboard blurs towards its mean; the marker (alpha) is kept.
  for (const uint32_t y : {2U, 125U}) {
    for (uint32_t x = 8; x < 56; x += 5) {
      const Rgba& got = image[y * kWidth + x];
      EXPECT_NEAR(got[0], 0.4375F, 0.12F) << x << "," << y;
      EXPECT_EQ(got[3], texel(input, static_cast<int>(x), static_cast<int>(y))[3]) << x << "," << y;
    }
  }
  // Turning it off drops the targets.
  post.look().mode = kDofOff;
  run_post(post, input, frame_of(kWidth, kHeight));
  EXPECT_FALSE(post.sized().dof);
}

// Sets every sample of the chain's "depth" to `z` (a pass that only clears it).
void clear_depth(const Post& post, float z) {
  const gpu::Gpu& gpu = headless_gpu();
  WGPURenderPassDepthStencilAttachment depth{};
  depth.view = post.sized().depth.view().get();
  depth.depthLoadOp = WGPULoadOp_Clear;
  depth.depthStoreOp = WGPUStoreOp_Store;
  depth.depthClearValue = z;
  WGPURenderPassDescriptor descriptor{};
  descriptor.depthStencilAttachment = &depth;
  const auto encoder = testing::make_encoder(gpu, "clear depth");
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  wgpuRenderPassEncoderEnd(pass.get());
  testing::submit(gpu, encoder);
}

// Lens mode over an even depth: in focus the picture stays exact, out of focus it blurs; with the
// linear (classic) and the perspective depth forms, from a plain and a multisampled depth.
TEST(PostDepthOfField, LensFocusFollowsTheDepthForms) {
  struct Case {
    std::string_view name;
    uint32_t samples;
    float z, near_or_offset, far_or_scale, linear, focus;
    bool sharp;
  };
  // Linear: 20 + 400 x 0.25 = 120. Perspective: 1 x 1000 / (1000 - 0.5 x 999) = 1.998.
  const Case cases[] = {
      {"linear in focus", 1, 0.25F, 20, 400, 1, 120, true},
      {"linear out of focus", 1, 0.25F, 20, 400, 1, 12, false},
      {"perspective in focus", 1, 0.5F, 1, 1000, 0, 1.998F, true},
      {"perspective out of focus", 1, 0.5F, 1, 1000, 0, 40, false},
      {"multisampled in focus", 4, 0.25F, 20, 400, 1, 120, true},
      {"multisampled out of focus", 4, 0.25F, 20, 400, 1, 12, false},
  };
  constexpr uint32_t kSide = 32;
  const auto input = pattern(kSide, kSide, [](uint32_t x, uint32_t y) {
    const float v = ((x + y) % 2 == 0) ? 0.75F : 0.125F;
    return Rgba{v, v, v, 1};
  });
  for (const Case& c : cases) {
    Post post = make_post(kSide, kSide, c.samples);
    post.look() = neutral_look();
    post.look().mode = kDofLens;
    post.look().blur = 4.0F / kSide;
    post.look().focus = c.focus;
    post.look().band = 0;
    clear_depth(post, c.z);
    PostFrame frame = frame_of(kSide, kSide);
    frame.near_or_offset = c.near_or_offset;
    frame.far_or_scale = c.far_or_scale;
    frame.linear = c.linear;
    run_post(post, input, frame);
    ASSERT_TRUE(post.sized().dof) << c.name;
    const auto image = copier().read(post.sized().dof->image);
    size_t exact = 0;
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
      if (image[i] == texel(input, static_cast<int>(i % kSide), static_cast<int>(i / kSide))) ++exact;
    }
    EXPECT_EQ(exact == kSide * kSide, c.sharp) << c.name << ": " << exact << " exact pixels";
    if (!c.sharp) {
      EXPECT_NEAR(image[kSide * 16 + 16][0], 0.4375F, 0.1F) << c.name;
    }
  }
}

}  // namespace
}  // namespace zarn_render::post
