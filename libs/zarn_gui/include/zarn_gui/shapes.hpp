// The shapes of the interface layer's paint lists, kept as data until the end of the pass: rectangles,
// circles, segments, paths, cubic Bézier curves, meshes, images, laid-out text, groups and empty
// placeholders filled later. Coordinates are points. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn_gui/color.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/text_layout.hpp"
#include "zarn_gui/textures.hpp"

namespace zarn_gui {

struct Stroke {
  float width = 0.0F;
  Color32 color;
  friend bool operator==(const Stroke&, const Stroke&) = default;
  bool visible() const { return width > 0.0F && color != Color32::transparent(); }
};

// Where a rectangle's stroke lies relative to its edge.
enum class StrokeKind : uint8_t { Inside, Middle, Outside };

struct CornerRadius {
  float nw = 0.0F;
  float ne = 0.0F;
  float sw = 0.0F;
  float se = 0.0F;
  friend bool operator==(const CornerRadius&, const CornerRadius&) = default;
  static CornerRadius same(float r) { return {r, r, r, r}; }
};

struct Vertex {
  Vec2 pos;
  Vec2 uv;
  Color32 color;
  friend bool operator==(const Vertex&, const Vertex&) = default;
};

// The most vertices one mesh may have: its indices must fit 16 bits.
inline constexpr size_t kMaxMeshVertices = 65535;

// Triangles with vertex colours over one texture (none: plain colours).
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  TextureId texture;
  friend bool operator==(const Mesh&, const Mesh&) = default;
};

struct NoopShape {
  friend bool operator==(const NoopShape&, const NoopShape&) = default;
};

struct RectShape {
  Rect rect;
  CornerRadius radius;
  Color32 fill;
  Stroke stroke;
  StrokeKind stroke_kind = StrokeKind::Inside;
  // The width of a soft edge centred on the rectangle's outline (0: a sharp, anti-aliased edge).
  float blur_width = 0.0F;
  friend bool operator==(const RectShape&, const RectShape&) = default;
};

struct CircleShape {
  Vec2 center;
  float radius = 0.0F;
  Color32 fill;
  Stroke stroke;
  friend bool operator==(const CircleShape&, const CircleShape&) = default;
};

struct SegmentShape {
  Vec2 a;
  Vec2 b;
  Stroke stroke;
  friend bool operator==(const SegmentShape&, const SegmentShape&) = default;
};

// A polyline or polygon; the fill of a closed path is drawn as a convex polygon.
struct PathShape {
  std::vector<Vec2> points;
  bool closed = false;
  Color32 fill;
  Stroke stroke;
  friend bool operator==(const PathShape&, const PathShape&) = default;
};

struct CubicBezierShape {
  std::array<Vec2, 4> points{};
  bool closed = false;
  Color32 fill;
  Stroke stroke;
  friend bool operator==(const CubicBezierShape&, const CubicBezierShape&) = default;
};

struct MeshShape {
  std::shared_ptr<const Mesh> mesh;
  friend bool operator==(const MeshShape& a, const MeshShape& b) {
    return a.mesh == b.mesh || (a.mesh && b.mesh && *a.mesh == *b.mesh);
  }
};

struct ImageShape {
  TextureId texture;
  Rect rect;
  Rect uv{{0.0F, 0.0F}, {1.0F, 1.0F}};
  Color32 tint = Color32::white();
  friend bool operator==(const ImageShape&, const ImageShape&) = default;
};

// Laid-out text with its top-left corner at `pos`; `override_color` paints every glyph in one colour.
struct TextShape {
  Vec2 pos;
  std::shared_ptr<const Galley> galley;
  std::optional<Color32> override_color;
  float opacity = 1.0F;
  friend bool operator==(const TextShape& a, const TextShape& b) {
    return a.pos == b.pos && a.override_color == b.override_color && a.opacity == b.opacity &&
           (a.galley == b.galley || (a.galley && b.galley && *a.galley == *b.galley));
  }
};

struct Shape;
struct GroupShape {
  std::vector<Shape> shapes;
  friend bool operator==(const GroupShape&, const GroupShape&);
};

struct Shape {
  std::variant<NoopShape, RectShape, CircleShape, SegmentShape, PathShape, CubicBezierShape, MeshShape, ImageShape,
               TextShape, GroupShape>
      kind;
  friend bool operator==(const Shape&, const Shape&) = default;
};

inline bool operator==(const GroupShape& a, const GroupShape& b) { return a.shapes == b.shapes; }

// A mesh shape, or an error when the mesh has more than kMaxMeshVertices vertices or an index
// beyond its vertices.
std::expected<Shape, std::string> mesh_shape(Mesh mesh);

// The shape with every colour at opacity `factor`.
Shape with_opacity(Shape shape, float factor);

}  // namespace zarn_gui
