// The glyph cache: faces opened with FreeType (collection index and variation coordinates applied),
// glyphs rasterised at the exact pixel size on first use into one coverage atlas that stays readable
// on the CPU and is uploaded as a texture when it changed. Draw thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn_gui/text_layout.hpp"
#include "zarn_gui/textures.hpp"

namespace zarn_gui {

struct FontDefinitions;

struct CachedGlyph {
  // In atlas pixels; empty for glyphs without ink.
  uint32_t atlas_x = 0;
  uint32_t atlas_y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // Bitmap origin relative to the pen on the baseline, pixels (top grows upwards).
  int32_t left = 0;
  int32_t top = 0;
  // Horizontal advance in pixels.
  float advance = 0.0F;
};

struct FaceMetrics {
  float ascent = 0.0F;   // pixels above the baseline
  float descent = 0.0F;  // pixels below it (positive)
  float line_height = 0.0F;
};

// FreeType's load flags for every glyph of the cache (no hinting: glyphs keep their exact size).
int32_t glyph_load_flags();

class GlyphCache {
 public:
  static constexpr uint32_t kAtlasWidth = 1024;
  static constexpr uint32_t kMaxAtlasHeight = 8192;

  GlyphCache();
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // Opens every face of the definitions (dropping the cached glyphs). Errors name the face.
  std::expected<void, std::string> load(const FontDefinitions& definitions);

  std::optional<uint32_t> face_index(const std::string& name) const;
  // The face's glyph for a character; 0 when it has none.
  uint32_t glyph_index(uint32_t face, char32_t character) const;
  FaceMetrics metrics(uint32_t face, uint32_t size_64ths);
  // Kerning between two glyphs of a face, pixels (0 without a kerning table).
  float kerning(uint32_t face, uint32_t left, uint32_t right, uint32_t size_64ths);
  // The glyph, rasterised now if this is its first use.
  const CachedGlyph& glyph(const GlyphCacheKey& key);
  // A copy of the glyph's coverage rows (width × height bytes), rasterising it first if needed.
  std::vector<uint8_t> coverage(const GlyphCacheKey& key);

  size_t glyph_count() const { return glyphs_.size(); }
  ImageSize atlas_size() const { return {kAtlasWidth, atlas_height_}; }
  // Whether the atlas changed since the last call (and resets the mark).
  bool take_changed();
  // The atlas as premultiplied white: every byte of a pixel is its coverage.
  ImageData atlas_image() const;

 private:
  struct Face;
  void set_size(Face& face, uint32_t size_64ths);
  std::optional<std::pair<uint32_t, uint32_t>> allocate(uint32_t width, uint32_t height);

  void* library_ = nullptr;
  std::vector<std::unique_ptr<Face>> faces_;
  std::map<std::string, uint32_t> names_;
  std::map<GlyphCacheKey, CachedGlyph> glyphs_;
  std::vector<uint8_t> atlas_;
  uint32_t atlas_height_ = 0;
  uint32_t shelf_x_ = 0;
  uint32_t shelf_y_ = 0;
  uint32_t shelf_height_ = 0;
  bool changed_ = true;
};

}  // namespace zarn_gui
