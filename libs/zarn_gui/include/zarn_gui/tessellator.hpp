// Tessellation: turns the shapes of a paint list into a draw list of triangles (16-bit indices, with a
// vertex offset per command so a list may hold any number of vertices), applying the layer's transform
// and opacity. Edges are anti-aliased with a feathered band one pixel wide; a rectangle's blur widens
// that band. Pure CPU work; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/shapes.hpp"

namespace zarn_gui {

// One vertex as the renderer's vertex buffer holds it (20 bytes; the WGSL vertex input reads it).
struct DrawVertex {
  float pos[2];
  float uv[2];
  uint32_t color;  // Color32::packed
  friend bool operator==(const DrawVertex&, const DrawVertex&) = default;
};
static_assert(sizeof(DrawVertex) == 20);

// Triangles over one texture within one clip rectangle (points): indices [index_offset, +index_count)
// of the list, each added to vertex_offset.
struct DrawCommand {
  Rect clip;
  TextureId texture;
  uint32_t vertex_offset = 0;
  uint32_t index_offset = 0;
  uint32_t index_count = 0;
  friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

struct DrawList {
  std::vector<DrawVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<DrawCommand> commands;
  friend bool operator==(const DrawList&, const DrawList&) = default;
};

struct TessellationOptions {
  float pixels_per_point = 1.0F;
  // Width of the anti-aliasing band in pixels (0: hard edges).
  float feathering_pixels = 1.0F;
  // The glyph cache's atlas, for text shapes.
  TextureId glyph_atlas;
  ImageSize glyph_atlas_size;
};

// Appends the shapes of `list` to `out` with the layer's transform and opacity.
void tessellate(const PaintList& list, const TSTransform& transform, float opacity,
                const TessellationOptions& options, DrawList& out);
void tessellate_shape(const ClippedShape& shape, const TSTransform& transform, float opacity,
                      const TessellationOptions& options, DrawList& out);

// The points of a rounded rectangle's outline, clockwise on screen from the top-left corner's arc.
std::vector<Vec2> rounded_rect_path(const Rect& rect, const CornerRadius& radius, float pixels_per_point);
// Points along a cubic Bézier curve, ends included.
std::vector<Vec2> flatten_cubic(const std::array<Vec2, 4>& points, float pixels_per_point);

}  // namespace zarn_gui
