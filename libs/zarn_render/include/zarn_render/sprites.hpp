// The sprite atlas: one RGBA texture image in main memory into which every sprite of a battle is
// packed (GAF frames, frames decoded at a reduced size, pictures the program draws), each with a
// one-texel gutter and bled edges so bilinear sampling stays clean. Every add returns the index of
// the picture's entry in the frame table that the sprite shaders read. The sprite renderer uploads
// the texels and the table when `dirty`. Owned by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn_formats/gaf.hpp"
#include "zarn_formats/gaf/reader.hpp"
#include "zarn_formats/image.hpp"

namespace zarn_render::sprites {

// One entry of the frame table, as the shaders read it (32 bytes).
struct SpriteFrame {
  // u min, v min, u max, v max of the picture in the atlas.
  std::array<float, 4> uv{};
  // x, y: the drawn size in world pixels; z, w: the anchor pixel from the picture's top-left corner.
  std::array<float, 4> geom{};
  bool operator==(const SpriteFrame&) const = default;
};
static_assert(sizeof(SpriteFrame) == 32);

// A picture's texel rectangle in the atlas (x, y, width, height), gutter excluded.
using Rect = std::array<uint32_t, 4>;

class SpriteAtlas {
 public:
  // An empty atlas of side clamp(initial_side, 1, device_max_side) that may grow to device_max_side.
  SpriteAtlas(uint32_t initial_side, uint32_t device_max_side);

  // Packs a finished RGBA picture: its frame index, or none when it is empty, when `rgba` holds fewer
  // than width x height x 4 bytes, or when the atlas is full.
  std::optional<uint32_t> add_rgba_drawn(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                                         std::array<float, 2> origin, std::array<float, 2> drawn_size);
  // A plain sprite, or a feature's painted shadow (black, softened) when `shadow`.
  std::optional<uint32_t> add_gaf(const zarn_formats::gaf::GafFrame& frame, const zarn_formats::image::Palette& palette,
                                  bool shadow);
  // A billboard whose alpha is a distance to its outline.
  std::optional<uint32_t> add_gaf_outlined(const zarn_formats::gaf::GafFrame& frame,
                                           const zarn_formats::image::Palette& palette);
  // A ground decal with a soft edge, unless `keep_edges`.
  std::optional<uint32_t> add_gaf_decal(const zarn_formats::gaf::GafFrame& frame,
                                        const zarn_formats::image::Palette& palette, bool keep_edges);
  // A frame decoded at a reduced size, cropped to what it shows and drawn at its full size.
  std::optional<uint32_t> add_reduced(const zarn_formats::gaf::reader::ReducedFrame& frame);

  const std::vector<uint8_t>& pixels() const { return pixels_; }
  const std::vector<SpriteFrame>& frames() const { return frames_; }
  const std::vector<Rect>& rects() const { return rects_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t max_side() const { return max_side_; }
  bool dirty() const { return dirty_; }
  // The renderer has uploaded the texels and the frame table.
  void clear_dirty() { dirty_ = false; }
  // Set before adding outlined frames whose colours are to be calmed.
  bool calm = false;

 private:
  void recompute_uvs();
  void log_growth() const;

  std::vector<uint8_t> pixels_;
  std::vector<SpriteFrame> frames_;
  std::vector<Rect> rects_;
  uint32_t region_x_ = 0;
  uint32_t region_width_ = 0;
  uint32_t cursor_x_ = 0;
  uint32_t shelf_y_ = 0;
  uint32_t shelf_height_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t max_side_ = 0;
  uint32_t grow_step_ = 0;
  bool dirty_ = true;
  bool warned_full_ = false;
};

// Gives the transparent texels (alpha below `min_alpha`) the mean colour of their filled neighbours,
// `passes` times, growing the filled area by one texel a pass; alpha never changes. Does nothing when
// a side is not positive or `rgba` is shorter than the picture.
void bleed_from(int32_t width, int32_t height, std::span<uint8_t> rgba, int32_t passes, uint8_t min_alpha);

}  // namespace zarn_render::sprites
