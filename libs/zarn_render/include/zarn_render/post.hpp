// Post-processing: turns the scene, drawn in linear high-dynamic-range colour, into the finished
// picture. Owns the targets the scene passes draw into, the bloom chain, the optional depth of field
// and the final composite with its looks (the ordinary one, the photo looks, the intro room's and
// space's). Built once by the renderer, resized with the frame and run once per frame after the
// scene passes. Main thread (creation on the loading worker).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "zarn_render/frame.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/timing.hpp"

namespace zarn_render::post {

// ---- The look and the frame's values (set by the game) ----

// Depth-of-field modes of PostLook::mode.
inline constexpr uint8_t kDofLens = 0;
inline constexpr uint8_t kDofTiltShift = 1;
inline constexpr uint8_t kDofUniform = 2;
inline constexpr uint8_t kDofOff = 3;
// Photo looks of PostLook::special.
inline constexpr uint8_t kPhotoOrdinary = 0;
inline constexpr uint8_t kPhotoThermal = 1;
inline constexpr uint8_t kPhotoNight = 2;
inline constexpr uint8_t kPhotoOff = 3;

// The adjustable look. The depth-of-field and photo fields are read only while `mode` or `special`
// is not 3; their values here are neutral.
struct PostLook {
  // Lens mode: the distance in focus; tilt-shift: the sharp band's height on the picture (0 top).
  float focus = 0.0F;
  // The largest blur as a share of the picture's height (0 = off).
  float blur = 0.0F;
  // Lens: the share of the distance kept sharp either side; tilt-shift: the band's half height.
  float band = 0.0F;
  uint8_t mode = kDofOff;
  float exposure = 1.0F;
  float bloom = 0.35F;
  float threshold = 1.4F;
  float vignette = 0.18F;
  float saturation = 1.05F;
  // Heat haze strength; the battle frame reads it and passes it in PostFrame.
  float haze = 1.0F;
  // Taken clamped to 0..2.
  float cinematic = 1.0F;
  float sharpen = 0.35F;
  // Photo look, taken clamped to 0.3..2.5, -1..1, 0..1, 0..1, 0..1 and 0..0.3.
  float contrast = 1.0F;
  float warmth = 0.0F;
  float grain = 0.0F;
  float fringe = 0.0F;
  float monochrome = 0.0F;
  float black_lift = 0.0F;
  // Tints: rgb and how much.
  Vec4 shadows{};
  Vec4 highlights{};
  uint8_t special = kPhotoOff;
  bool no_haze = false;
  bool no_bloom = false;
};

inline constexpr uint32_t kKindOrdinary = 0;
inline constexpr uint32_t kKindSpace = 1;

// What each run is given by its caller.
struct PostFrame {
  uint32_t kind = kKindOrdinary;
  // Space's look only: these replace the look's values.
  float exposure = 1.0F;
  float bloom = 0.0F;
  float vignette = 0.0F;
  // Space's look only: the picture's sRGB values are multiplied by it (taken clamped to 0..1).
  float fade = 1.0F;
  float time = 0.0F;
  float haze = 0.0F;
  // Depth to distance: near and far planes, or with `linear` an offset and a scale.
  float near_or_offset = 0.0F;
  float far_or_scale = 1.0F;
  float linear = 0.0F;
  // The output picture's size; larger than the post size means the composite enlarges the scene.
  uint32_t picture_width = 1;
  uint32_t picture_height = 1;
  bool perspective = false;
  bool room = false;
};

// ---- GPU records (byte for byte as the WGSL texts declare them) ----

// post.wgsl's PostParams.
struct PostParams {
  Vec4 grade{};       // exposure, bloom strength, vignette, saturation
  Vec4 info{};        // 1 / width, 1 / height, time, cinematic strength
  Vec4 heat{};        // haze pixels per unit of heat, sharpening, room toe, room shoulder
  Vec4 look{};        // space, dither in 8-bit steps, fade, enlarged
  Vec4 photo{};       // contrast, warmth, grain, fringe
  Vec4 photo_tone{};  // monochrome, black lift, special (1 thermal, 2 night), photo look on
  Vec4 shadows{};
  Vec4 highlights{};
};
inline constexpr size_t kPostParamsBytes = 128;
static_assert(sizeof(PostParams) == kPostParamsBytes);

// bloom.wgsl's BloomParams: source texel width and height, threshold (first pass only), 0.
struct BloomParams {
  Vec4 texel{};
};
inline constexpr size_t kBloomParamsBytes = 16;
static_assert(sizeof(BloomParams) == kBloomParamsBytes);

// dof.wgsl's DofUniform.
struct DofUniform {
  Vec4 params{};  // mode (1 lens, 2 tilt-shift, 3 uniform), focus, radius in pixels, band
  Vec4 clip{};    // near or offset, far or scale, 1 for the linear form, tile reach
};
inline constexpr size_t kDofUniformBytes = 32;
static_assert(sizeof(DofUniform) == kDofUniformBytes);

// ---- The CPU side of a run (no device needed) ----

inline constexpr size_t kBloomLevels = 6;
inline constexpr size_t kBloomUpPasses = kBloomLevels - 1;
inline constexpr size_t kBloomBuffers = kBloomLevels + kBloomUpPasses;
inline constexpr uint32_t kDofTilePixels = 16;
inline constexpr float kMaxDofRadiusPixels = 64.0F;

struct Size2 {
  uint32_t width = 1;
  uint32_t height = 1;
  friend bool operator==(const Size2&, const Size2&) = default;
};

// Bloom level i (0..5) of a post size: each side shifted right by i + 1, at least 1.
Size2 bloom_level_size(uint32_t width, uint32_t height, size_t level);
// The depth of field's tiles across a side of `pixels` (rounded up; at least 1).
uint32_t dof_tiles(uint32_t pixels);

// Exposure, bloom strength, vignette, saturation and bloom threshold after the frame kind, the room
// and `no_bloom`.
struct Effective {
  float exposure = 1.0F;
  float bloom = 0.0F;
  float vignette = 0.0F;
  float saturation = 1.0F;
  float threshold = 1.0F;
};
Effective effective_values(const PostLook& look, const PostFrame& frame);

// The post uniform of a run at the post size; `dim` is taken clamped to 0..1.
PostParams pack_post_params(const PostLook& look, const PostFrame& frame, float dim, uint32_t width, uint32_t height);
// The dof uniform, or none when no depth of field runs (blur not above 0 or mode off).
std::optional<DofUniform> pack_dof_uniform(const PostLook& look, const PostFrame& frame, uint32_t height);
// The eleven bloom uniforms of a run (0..5 down, 6..10 up) at the post size.
std::array<BloomParams, kBloomBuffers> pack_bloom_params(uint32_t width, uint32_t height, float threshold);

template <typename Record>
std::array<std::byte, sizeof(Record)> record_bytes(const Record& record);

// ---- The GPU side ----

// The depth of field's targets and groups, made by the first run that wants them.
struct DofTargets {
  util::Target distances;
  util::Target tiles;
  util::Target image;
  gpu::BindGroup distances_group;
  gpu::BindGroup tiles_group;
  gpu::BindGroup blur_group;
  // The first bloom pass and the composite reading "dof image" in place of "hdr".
  gpu::BindGroup bloom_group;
  gpu::BindGroup composite_group;
};

// Everything that depends on the post size.
struct Sized {
  std::array<util::Target, kBloomLevels> bloom;
  std::array<gpu::BindGroup, kBloomLevels> bloom_down;
  std::array<gpu::BindGroup, kBloomUpPasses> bloom_up;
  util::Target hdr;
  util::Target depth;
  // Only with 2 or more samples.
  std::optional<util::Target> hdr_msaa;
  std::optional<DofTargets> dof;
  gpu::BindGroup composite;
  uint32_t width = 1;
  uint32_t height = 1;
};

// What make_sized needs of the size-independent part.
struct SizedInputs {
  const gpu::BindGroupLayout* composite_layout = nullptr;
  const gpu::BindGroupLayout* bloom_layout = nullptr;
  const gpu::Buffer* post_uniform = nullptr;
  std::span<const gpu::Buffer, kBloomBuffers> bloom_uniforms;
  const gpu::Sampler* sampler = nullptr;
};

struct DofPipelines {
  gpu::Buffer uniform;
  gpu::BindGroupLayout distances_layout;
  gpu::BindGroupLayout tiles_layout;
  gpu::BindGroupLayout blur_layout;
  gpu::RenderPipeline distances;
  gpu::RenderPipeline tiles;
  gpu::RenderPipeline blur;
};

// The module sources as they are compiled ("dof" for the given sample count).
std::string post_module_source();
std::string bloom_module_source();
std::string dof_module_source(uint32_t samples);

class Post {
 public:
  // Builds the layouts, modules, six pipelines, buffers, sampler and targets of the given size.
  // Refusals of the GPU layer go to an open error scope or the uncaptured-error handler; the record
  // is always complete. The composite writes `output_format`.
  static Post create(const gpu::Gpu& gpu, WGPUTextureFormat output_format, uint32_t width, uint32_t height,
                     uint32_t samples);

  static Sized make_sized(const gpu::Device& device, const SizedInputs& inputs, uint32_t width, uint32_t height,
                          uint32_t samples);

  // Replaces the size-dependent part (and drops the depth of field's targets) unless the size is
  // unchanged.
  void resize(uint32_t width, uint32_t height);

  // Writes this frame's uniforms and encodes the post passes; the last pass writes `output`.
  void run(const gpu::CommandEncoder& encoder, const gpu::TextureView& output, const PostFrame& frame,
           std::optional<timing::Span> bloom_span = std::nullopt,
           std::optional<timing::Span> composite_span = std::nullopt);

  // One depth-of-field group: binding 0 the dof uniform, then the given views at their bindings.
  gpu::BindGroup make_dof(std::string_view label, const gpu::BindGroupLayout& layout,
                          std::span<const std::pair<uint32_t, const gpu::TextureView*>> textures) const;

  PostLook& look() { return look_; }
  const PostLook& look() const { return look_; }
  // How far the picture is dimmed (taken clamped to 0..1); written by the application.
  float dim = 0.0F;

  const Sized& sized() const { return sized_; }
  uint32_t samples() const { return samples_; }
  // For tests and tools that drive single passes.
  const gpu::BindGroupLayout& bloom_layout() const { return bloom_layout_; }
  const gpu::RenderPipeline& bloom_down_pipeline() const { return bloom_down_; }
  const gpu::Sampler& sampler() const { return sampler_; }

 private:
  Post() = default;
  SizedInputs sized_inputs() const;
  void make_dof_targets();

  gpu::Device device_;
  gpu::Queue queue_;
  std::array<gpu::Buffer, kBloomBuffers> bloom_uniforms_;
  Sized sized_;
  PostLook look_;
  gpu::Buffer post_uniform_;
  gpu::BindGroupLayout composite_layout_;
  gpu::BindGroupLayout bloom_layout_;
  gpu::RenderPipeline composite_;
  gpu::RenderPipeline bloom_down_;
  gpu::RenderPipeline bloom_up_;
  DofPipelines dof_;
  gpu::Sampler sampler_;
  uint32_t samples_ = 1;
};

template <typename Record>
std::array<std::byte, sizeof(Record)> record_bytes(const Record& record) {
  std::array<std::byte, sizeof(Record)> bytes{};
  std::memcpy(bytes.data(), &record, sizeof(Record));
  return bytes;
}

}  // namespace zarn_render::post
