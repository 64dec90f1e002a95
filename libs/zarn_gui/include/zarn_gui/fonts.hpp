// Fonts of the interface layer: the font definitions (named faces with their bytes, collection
// index, variation coordinates and tweaks, and named families of faces in fallback order) and
// `Fonts`, which lays text out into shared galleys through the glyph cache. Draw thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn_gui/glyph_cache.hpp"
#include "zarn_gui/text_layout.hpp"

namespace zarn_gui {

struct FontTweak {
  // The face is drawn at size × scale.
  float scale = 1.0F;
  // Moves the face's glyphs down by this factor × the size.
  float y_offset_factor = 0.0F;
  friend bool operator==(const FontTweak&, const FontTweak&) = default;
};

// A four-letter variation axis tag ("wght", "wdth") and its design coordinate.
struct VariationCoordinate {
  std::string tag;
  float value = 0.0F;
  friend bool operator==(const VariationCoordinate&, const VariationCoordinate&) = default;
};

struct FontData {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  // The face within a font collection (0 for a single font).
  uint32_t index = 0;
  std::vector<VariationCoordinate> variations;
  FontTweak tweak;
  friend bool operator==(const FontData&, const FontData&) = default;
};

// The family names the layer itself uses.
inline constexpr std::string_view kProportional = "proportional";
inline constexpr std::string_view kMonospace = "monospace";

struct FontDefinitions {
  std::map<std::string, FontData> font_data;
  // Family name → face names, first choice first.
  std::map<std::string, std::vector<std::string>> families;
  friend bool operator==(const FontDefinitions&, const FontDefinitions&) = default;

  // "DejaVuSans" and "DejaVuSansMono" (built into the program), in the families "proportional"
  // (Sans, then Mono) and "monospace" (Mono, then Sans).
  static FontDefinitions defaults();
};

// The built-in faces' bytes.
std::span<const uint8_t> dejavu_sans_bytes();
std::span<const uint8_t> dejavu_sans_mono_bytes();

class Fonts {
 public:
  // Errors name a face that FreeType cannot open, or a family listing an unknown face.
  static std::expected<std::unique_ptr<Fonts>, std::string> create(FontDefinitions definitions,
                                                                   float pixels_per_point);
  // Lays the job out, or gives the galley of an equal job laid out in this or the previous pass.
  std::shared_ptr<const Galley> layout(LayoutJob job);
  // A one-line galley of a text in one format.
  std::shared_ptr<const Galley> layout_no_wrap(std::string text, TextFormat format);

  // Sets new definitions (every galley is laid out anew). Errors as create; the old ones stay then.
  std::expected<void, std::string> set_definitions(FontDefinitions definitions);
  const FontDefinitions& definitions() const { return definitions_; }
  // A new scale re-lays every text at the next request.
  void set_pixels_per_point(float pixels_per_point);
  float pixels_per_point() const { return pixels_per_point_; }
  // Drops galleys not asked for during the pass that ends.
  void end_pass();
  size_t cached_galleys() const;

  GlyphCache& glyph_cache() { return *cache_; }

 private:
  Fonts() = default;
  struct CachedGalley {
    std::shared_ptr<const Galley> galley;
    uint64_t pass = 0;
  };
  FontDefinitions definitions_;
  std::unique_ptr<GlyphCache> cache_;
  float pixels_per_point_ = 1.0F;
  uint64_t pass_ = 0;
  std::unordered_map<size_t, std::vector<CachedGalley>> galleys_;
};

// Lays a job out with the faces of `definitions` as loaded into `cache` (Fonts::layout without the
// galley cache).
Galley lay_out(GlyphCache& cache, const FontDefinitions& definitions, LayoutJob job, float pixels_per_point);

}  // namespace zarn_gui
