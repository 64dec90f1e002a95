#include "zarn_gui/glyph_cache.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "zarn_base/log.hpp"
#include "zarn_gui/fonts.hpp"

namespace zarn_gui {
namespace {

constexpr uint32_t kInitialAtlasHeight = 256;
constexpr uint32_t kGlyphPadding = 1;
constexpr double kFixedOne = 65536.0;

FT_Library lib(void* library) { return static_cast<FT_Library>(library); }

uint32_t tag_value(const std::string& tag) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value = (value << 8U) | static_cast<uint8_t>(i < tag.size() ? tag[i] : ' ');
  }
  return value;
}

}  // namespace

int32_t glyph_load_flags() { return FT_LOAD_NO_HINTING | FT_LOAD_RENDER; }

struct GlyphCache::Face {
  FT_Face face = nullptr;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  uint32_t size_64ths = 0;
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
  }
};

GlyphCache::GlyphCache() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) == 0) library_ = library;
  atlas_height_ = kInitialAtlasHeight;
  atlas_.assign(static_cast<size_t>(kAtlasWidth) * atlas_height_, 0);
}

GlyphCache::~GlyphCache() {
  faces_.clear();
  if (library_ != nullptr) FT_Done_FreeType(lib(library_));
}

std::expected<void, std::string> GlyphCache::load(const FontDefinitions& definitions) {
  if (library_ == nullptr) return std::unexpected("FreeType could not be started");
  std::vector<std::unique_ptr<Face>> faces;
  std::map<std::string, uint32_t> names;
  for (const auto& [name, data] : definitions.font_data) {
    if (!data.bytes || data.bytes->empty()) return std::unexpected(fmt::format("font face \"{}\" has no bytes", name));
    auto face = std::make_unique<Face>();
    face->bytes = data.bytes;
    const FT_Error opened = FT_New_Memory_Face(lib(library_), data.bytes->data(),
                                               static_cast<FT_Long>(data.bytes->size()),
                                               static_cast<FT_Long>(data.index), &face->face);
    if (opened != 0) {
      face->face = nullptr;
      return std::unexpected(fmt::format("font face \"{}\" could not be opened (FreeType error {})", name, opened));
    }
    if (!data.variations.empty()) {
      FT_MM_Var* axes = nullptr;
      if (FT_Get_MM_Var(face->face, &axes) != 0) {
        return std::unexpected(fmt::format("font face \"{}\" has variation settings but no variation axes", name));
      }
      std::vector<FT_Fixed> coords(axes->num_axis);
      for (FT_UInt i = 0; i < axes->num_axis; ++i) coords[i] = axes->axis[i].def;
      for (const VariationCoordinate& wanted : data.variations) {
        for (FT_UInt i = 0; i < axes->num_axis; ++i) {
          if (axes->axis[i].tag == tag_value(wanted.tag)) {
            const double clamped = std::clamp(static_cast<double>(wanted.value),
                                              static_cast<double>(axes->axis[i].minimum) / kFixedOne,
                                              static_cast<double>(axes->axis[i].maximum) / kFixedOne);
            coords[i] = static_cast<FT_Fixed>(std::lround(clamped * kFixedOne));
          }
        }
      }
      const FT_Error set = FT_Set_Var_Design_Coordinates(face->face, axes->num_axis, coords.data());
      FT_Done_MM_Var(lib(library_), axes);
      if (set != 0) {
        return std::unexpected(fmt::format("font face \"{}\" refused its variation settings (FreeType error {})", name, set));
      }
    }
    names.emplace(name, static_cast<uint32_t>(faces.size()));
    faces.push_back(std::move(face));
  }
  faces_ = std::move(faces);
  names_ = std::move(names);
  glyphs_.clear();
  std::fill(atlas_.begin(), atlas_.end(), 0);
  shelf_x_ = shelf_y_ = shelf_height_ = 0;
  changed_ = true;
  return {};
}

std::optional<uint32_t> GlyphCache::face_index(const std::string& name) const {
  const auto found = names_.find(name);
  if (found == names_.end()) return std::nullopt;
  return found->second;
}

uint32_t GlyphCache::glyph_index(uint32_t face, char32_t character) const {
  if (face >= faces_.size()) return 0;
  return FT_Get_Char_Index(faces_[face]->face, static_cast<FT_ULong>(character));
}

void GlyphCache::set_size(Face& face, uint32_t size_64ths) {
  if (face.size_64ths == size_64ths) return;
  FT_Set_Char_Size(face.face, 0, static_cast<FT_F26Dot6>(std::max<uint32_t>(size_64ths, 1)), 72, 72);
  face.size_64ths = size_64ths;
}

FaceMetrics GlyphCache::metrics(uint32_t face_index, uint32_t size_64ths) {
  if (face_index >= faces_.size()) return {};
  const FT_Face face = faces_[face_index]->face;
  const float size = static_cast<float>(size_64ths) / 64.0F;
  const float units = face->units_per_EM > 0 ? static_cast<float>(face->units_per_EM) : 1000.0F;
  FaceMetrics metrics;
  metrics.ascent = static_cast<float>(face->ascender) * size / units;
  metrics.descent = -static_cast<float>(face->descender) * size / units;
  metrics.line_height = std::max(static_cast<float>(face->height) * size / units, metrics.ascent + metrics.descent);
  return metrics;
}

float GlyphCache::kerning(uint32_t face_index, uint32_t left, uint32_t right, uint32_t size_64ths) {
  if (face_index >= faces_.size() || left == 0 || right == 0) return 0.0F;
  Face& face = *faces_[face_index];
  if (!FT_HAS_KERNING(face.face)) return 0.0F;
  set_size(face, size_64ths);
  FT_Vector delta{};
  if (FT_Get_Kerning(face.face, left, right, FT_KERNING_UNFITTED, &delta) != 0) return 0.0F;
  return static_cast<float>(delta.x) / 64.0F;
}

std::optional<std::pair<uint32_t, uint32_t>> GlyphCache::allocate(uint32_t width, uint32_t height) {
  const uint32_t w = width + kGlyphPadding;
  const uint32_t h = height + kGlyphPadding;
  if (w > kAtlasWidth) return std::nullopt;
  if (shelf_x_ + w > kAtlasWidth) {
    shelf_y_ += shelf_height_;
    shelf_x_ = 0;
    shelf_height_ = 0;
  }
  while (shelf_y_ + h > atlas_height_) {
    if (atlas_height_ * 2 > kMaxAtlasHeight) return std::nullopt;
    atlas_height_ *= 2;
    atlas_.resize(static_cast<size_t>(kAtlasWidth) * atlas_height_, 0);
  }
  const std::pair<uint32_t, uint32_t> at{shelf_x_, shelf_y_};
  shelf_x_ += w;
  shelf_height_ = std::max(shelf_height_, h);
  return at;
}

const CachedGlyph& GlyphCache::glyph(const GlyphCacheKey& key) {
  if (const auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
  CachedGlyph glyph;
  if (key.face < faces_.size()) {
    Face& face = *faces_[key.face];
    set_size(face, key.size_64ths);
    if (FT_Load_Glyph(face.face, key.glyph_index, glyph_load_flags()) == 0) {
      const FT_GlyphSlot slot = face.face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      glyph.advance = static_cast<float>(slot->linearHoriAdvance) / static_cast<float>(kFixedOne);
      glyph.left = slot->bitmap_left;
      glyph.top = slot->bitmap_top;
      if (bitmap.width > 0 && bitmap.rows > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        if (const auto at = allocate(bitmap.width, bitmap.rows)) {
          glyph.atlas_x = at->first;
          glyph.atlas_y = at->second;
          glyph.width = bitmap.width;
          glyph.height = bitmap.rows;
          for (uint32_t row = 0; row < bitmap.rows; ++row) {
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            std::copy_n(source, bitmap.width,
                        atlas_.begin() + static_cast<ptrdiff_t>((glyph.atlas_y + row) * kAtlasWidth + glyph.atlas_x));
          }
          changed_ = true;
        } else {
          zarn_base::log::logger("zarn_gui")->warn("glyph cache: the atlas is full; a glyph is drawn as nothing");
        }
      }
    }
  }
  return glyphs_.emplace(key, glyph).first->second;
}

std::vector<uint8_t> GlyphCache::coverage(const GlyphCacheKey& key) {
  const CachedGlyph& glyph = this->glyph(key);
  std::vector<uint8_t> rows;
  rows.reserve(static_cast<size_t>(glyph.width) * glyph.height);
  for (uint32_t row = 0; row < glyph.height; ++row) {
    const auto start = atlas_.begin() + static_cast<ptrdiff_t>((glyph.atlas_y + row) * kAtlasWidth + glyph.atlas_x);
    rows.insert(rows.end(), start, start + glyph.width);
  }
  return rows;
}

bool GlyphCache::take_changed() { return std::exchange(changed_, false); }

ImageData GlyphCache::atlas_image() const {
  ImageData image;
  image.size = atlas_size();
  image.alpha = Alpha::Premultiplied;
  image.rgba.resize(atlas_.size() * 4);
  for (size_t i = 0; i < atlas_.size(); ++i) {
    std::fill_n(image.rgba.begin() + static_cast<ptrdiff_t>(i * 4), 4, atlas_[i]);
  }
  return image;
}

}  // namespace zarn_gui
