// World text: letters painted on the ground or projected onto it as light, letters and emblems built
// up out of a glowing lattice, and banners of cloth standing free in the air. Every glyph is one
// instance; letters are read from a signed-distance atlas of glyphs, emblems from an atlas of
// pictures. Both atlases live in main memory and are uploaded whole when they have changed. Glyphs
// are drawn with the opaque scene and again, lighter, in the over pass where something stands on
// the letter's own ground. The thread that owns the renderer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn_render/gpu_vectors.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/instance_buffer.hpp"
#include "zarn_render/target.hpp"

namespace zarn_render::world_text {

// Styles (the centre's w); any other value is drawn as cloth.
inline constexpr float kStylePaint = 0.0F;
inline constexpr float kStyleLight = 1.0F;
inline constexpr float kStyleLattice = 2.0F;
inline constexpr float kStylePicture = 3.0F;
inline constexpr float kStyleCloth = 4.0F;

struct GlyphInstance {
  // xyz the quad's middle (for a draped quad, y is its lift over the ground); w the style.
  Vec4 centre{};
  // xyz from the middle to the middle of the right edge; w 1 to drape over the ground, 0 to stand free.
  Vec4 right{};
  // xyz from the middle to the middle of the top edge; w world units per atlas texel.
  Vec4 up{};
  // The atlas cell: u, v of its top-left corner, then of its bottom-right corner.
  Vec4 uv{};
  // rgb linear colour; a opacity.
  Vec4 color{};
  // x heat (0 cold, 1 white hot); y reveal (0..1); z age in seconds; w a seed.
  Vec4 state{};
  // rgb light of its own; a the least light its paint shows in.
  Vec4 glow{};
  // Cloth: x amplitude, y wave number, z speed, w phase.
  Vec4 wave{};
};
static_assert(sizeof(GlyphInstance) == 128);
static_assert(offsetof(GlyphInstance, wave) == 112);

inline constexpr uint32_t kGlyphAtlasSide = 2048;
inline constexpr uint32_t kPictureAtlasSide = 1024;
inline constexpr uint64_t kGlyphFirstRoom = 256;
// A 6 x 6 grid of cells of 6 vertices each.
inline constexpr uint32_t kGlyphVertices = 216;

// One atlas in main memory, filled by shelf packing with a one-texel border round every cell. It only
// fills: a full atlas stays full.
class Atlas {
 public:
  // `size` texels a side of `bytes_per_texel` bytes (1: one distance value; 4: sRGB RGBA), all zero.
  Atlas(uint32_t size, uint32_t bytes_per_texel);

  // Places a picture of width x height texels (its bytes row by row) and gives its cell's uv
  // rectangle (u, v of its top-left texel corner, then of its bottom-right), or none when it does not
  // fit: a picture larger than the atlas is refused silently; a full atlas warns once. Bytes that do
  // not number width x height x bytes per texel are refused and change nothing.
  std::optional<std::array<float, 4>> add(uint32_t width, uint32_t height, std::span<const uint8_t> bytes);

  const std::vector<uint8_t>& data() const { return data_; }
  uint32_t size() const { return size_; }
  uint32_t bytes_per_texel() const { return bytes_per_texel_; }
  bool dirty() const { return dirty_; }
  void clear_dirty() { dirty_ = false; }

 private:
  std::vector<uint8_t> data_;
  uint32_t cursor_x_ = 0;
  uint32_t cursor_y_ = 0;
  uint32_t size_;
  uint32_t bytes_per_texel_;
  uint32_t shelf_height_ = 0;
  bool dirty_ = false;
  bool warned_full_ = false;
};

// Whether the over pass is on for the value of ZARN_TEXT_OVER (nullptr when unset): off only for
// exactly "0".
bool text_over_from(const char* value);

// The "world text" module's source for a scene of `samples` samples: the shared declarations, the
// ray-tracing text, then the world text shader, whose multisampled depth type becomes the plain one
// at one sample.
std::string module_source(uint32_t samples, bool ray_traced);

class WorldTextRenderer {
 public:
  WorldTextRenderer(const gpu::Device& device, const gpu::Queue& queue, const gpu::BindGroupLayout& frame_layout,
                    WGPUTextureFormat format, uint32_t samples);

  // Uploads the atlases that changed, then the frame's glyphs.
  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const GlyphInstance> glyphs);
  // Makes the over pass's group for the scene's depth view, unless it was made for that view.
  void prepare_over(const gpu::Device& device, const gpu::TextureView& scene_depth);
  // The scene pass (group 0 bound by the caller).
  void draw(const gpu::RenderPass& pass) const;
  // The over pass: only with its group made, the over pass on and glyphs to draw. The pass's depth
  // attachment is the scene's depth, read only.
  void draw_over(const gpu::RenderPass& pass) const;

  Atlas& glyphs() { return glyphs_; }
  Atlas& pictures() { return pictures_; }
  bool text_over() const { return text_over_; }
  uint32_t count() const { return instances_.count(); }
  const gpu::BindGroup& over_group() const { return over_group_; }
  const util::Target& glyph_texture() const { return glyph_texture_; }
  const util::Target& picture_texture() const { return picture_texture_; }

 private:
  static void upload(const gpu::Queue& queue, Atlas& atlas, const util::Target& texture);

  Atlas glyphs_;
  Atlas pictures_;
  util::Target glyph_texture_;
  util::Target picture_texture_;
  gpu::Sampler sampler_;
  gpu::BindGroupLayout atlas_layout_;
  gpu::BindGroupLayout over_layout_;
  gpu::BindGroup atlas_group_;
  gpu::RenderPipeline pipeline_;
  gpu::RenderPipeline over_pipeline_;
  effects::InstanceBuffer instances_;
  bool text_over_ = true;
  gpu::TextureView depth_view_;
  gpu::BindGroup over_group_;
};

}  // namespace zarn_render::world_text
