#include "zarn_gui/tessellator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarn_gui {
namespace {

constexpr size_t kIndexRange = 65536;
constexpr uint32_t kMaxCornerSegments = 32;
constexpr uint32_t kMaxCircleSegments = 256;
constexpr uint32_t kMaxBezierSegments = 256;
// About this many pixels of outline per segment of a curve.
constexpr float kPixelsPerSegment = 3.0F;

// Writes vertices and indices into a draw list, opening a new command whenever the clip or texture
// changes or the 16-bit index range of the current one would overflow.
class Writer {
 public:
  Writer(DrawList& out, const TSTransform& transform, float opacity, Rect clip)
      : out_(out), transform_(transform), opacity_(opacity), clip_(transform.apply(clip)) {}

  // Makes room for `count` vertices under `texture`; false when that many cannot share one command.
  bool begin(TextureId texture, size_t count) {
    if (count > kIndexRange) return false;
    DrawCommand* last = out_.commands.empty() ? nullptr : &out_.commands.back();
    const bool fits = last != nullptr && last->clip == clip_ && last->texture == texture &&
                      out_.vertices.size() - last->vertex_offset + count <= kIndexRange;
    if (!fits) {
      if (last != nullptr && last->index_count == 0) out_.commands.pop_back();
      out_.commands.push_back({clip_, texture, static_cast<uint32_t>(out_.vertices.size()),
                               static_cast<uint32_t>(out_.indices.size()), 0});
    }
    base_ = static_cast<uint32_t>(out_.vertices.size() - out_.commands.back().vertex_offset);
    return true;
  }
  void vertex(Vec2 pos, Vec2 uv, Color32 color) {
    const Vec2 p = transform_.apply(pos);
    if (opacity_ < 1.0F) color = color.multiplied(opacity_);
    out_.vertices.push_back({{p.x, p.y}, {uv.x, uv.y}, color.packed()});
  }
  void vertex(Vec2 pos, Color32 color) { vertex(pos, {0.0F, 0.0F}, color); }
  void triangle(uint32_t a, uint32_t b, uint32_t c) {
    out_.indices.push_back(static_cast<uint16_t>(base_ + a));
    out_.indices.push_back(static_cast<uint16_t>(base_ + b));
    out_.indices.push_back(static_cast<uint16_t>(base_ + c));
    out_.commands.back().index_count += 3;
  }
  float scaling() const { return transform_.scaling; }

 private:
  DrawList& out_;
  const TSTransform& transform_;
  float opacity_;
  Rect clip_;
  uint32_t base_ = 0;
};

float signed_area(std::span<const Vec2> points) {
  float twice = 0.0F;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec2 a = points[i];
    const Vec2 b = points[(i + 1) % points.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice * 0.5F;
}

// The outward miter direction at each point (length 1/cos of the half angle, capped).
std::vector<Vec2> vertex_normals(std::span<const Vec2> points, bool closed) {
  const size_t n = points.size();
  std::vector<Vec2> edge_normals(n);
  for (size_t i = 0; i < n; ++i) {
    const Vec2 d = (points[(i + 1) % n] - points[i]).normalized();
    edge_normals[i] = {d.y, -d.x};
  }
  if (closed && signed_area(points) < 0.0F) {
    for (Vec2& e : edge_normals) e = e * -1.0F;
  }
  std::vector<Vec2> normals(n);
  for (size_t i = 0; i < n; ++i) {
    Vec2 before = edge_normals[(i + n - 1) % n];
    Vec2 after = edge_normals[i];
    if (!closed && i == 0) before = after;
    if (!closed && i == n - 1) after = before;
    Vec2 m = (before + after) * 0.5F;
    const float len_sq = m.x * m.x + m.y * m.y;
    constexpr float kMinLenSq = 0.25F;  // caps the miter at twice the width
    m = len_sq > kMinLenSq ? m * (1.0F / len_sq) : (len_sq > 0.0F ? m * (1.0F / kMinLenSq) : before);
    normals[i] = m;
  }
  return normals;
}

void fill_convex(Writer& w, std::span<const Vec2> points, Color32 color, float feather) {
  const size_t n = points.size();
  if (n < 3 || color == Color32::transparent()) return;
  if (feather <= 0.0F) {
    if (!w.begin({}, n)) return;
    for (const Vec2 p : points) w.vertex(p, color);
    for (uint32_t i = 1; i + 1 < n; ++i) w.triangle(0, i, i + 1);
    return;
  }
  if (!w.begin({}, 2 * n)) return;
  const std::vector<Vec2> normals = vertex_normals(points, true);
  for (size_t i = 0; i < n; ++i) {
    w.vertex(points[i] - normals[i] * (feather * 0.5F), color);
    w.vertex(points[i] + normals[i] * (feather * 0.5F), Color32::transparent());
  }
  for (uint32_t i = 1; i + 1 < n; ++i) w.triangle(0, 2 * i, 2 * (i + 1));
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = (i + 1) % static_cast<uint32_t>(n);
    w.triangle(2 * i, 2 * j, 2 * j + 1);
    w.triangle(2 * j + 1, 2 * i + 1, 2 * i);
  }
}

void stroke_path(Writer& w, std::span<const Vec2> points, bool closed, Stroke stroke, float feather) {
  const size_t n = points.size();
  if (n < 2 || !stroke.visible()) return;
  const std::vector<Vec2> normals = vertex_normals(points, closed);
  const uint32_t edges = static_cast<uint32_t>(closed ? n : n - 1);
  if (feather > 0.0F && stroke.width <= feather) {
    // Thinner than a pixel: one feathered band whose peak is faded by the width.
    const Color32 color = stroke.color.multiplied(stroke.width / feather);
    if (!w.begin({}, 3 * n)) return;
    for (size_t i = 0; i < n; ++i) {
      w.vertex(points[i] + normals[i] * feather, Color32::transparent());
      w.vertex(points[i], color);
      w.vertex(points[i] - normals[i] * feather, Color32::transparent());
    }
    for (uint32_t i = 0; i < edges; ++i) {
      const uint32_t a = 3 * i;
      const uint32_t b = 3 * ((i + 1) % static_cast<uint32_t>(n));
      for (uint32_t k = 0; k < 2; ++k) {
        w.triangle(a + k, b + k, b + k + 1);
        w.triangle(b + k + 1, a + k + 1, a + k);
      }
    }
    return;
  }
  const float inner = feather > 0.0F ? 0.5F * (stroke.width - feather) : 0.5F * stroke.width;
  const float outer = inner + feather;
  const uint32_t per = feather > 0.0F ? 4 : 2;
  if (!w.begin({}, per * n)) return;
  for (size_t i = 0; i < n; ++i) {
    if (feather > 0.0F) w.vertex(points[i] + normals[i] * outer, Color32::transparent());
    w.vertex(points[i] + normals[i] * inner, stroke.color);
    w.vertex(points[i] - normals[i] * inner, stroke.color);
    if (feather > 0.0F) w.vertex(points[i] - normals[i] * outer, Color32::transparent());
  }
  for (uint32_t i = 0; i < edges; ++i) {
    const uint32_t a = per * i;
    const uint32_t b = per * ((i + 1) % static_cast<uint32_t>(n));
    for (uint32_t k = 0; k + 1 < per; ++k) {
      w.triangle(a + k, b + k, b + k + 1);
      w.triangle(b + k + 1, a + k + 1, a + k);
    }
  }
}

void quad(Writer& w, TextureId texture, Rect rect, Rect uv, Color32 color) {
  if (!w.begin(texture, 4)) return;
  w.vertex(rect.min, uv.min, color);
  w.vertex({rect.max.x, rect.min.y}, {uv.max.x, uv.min.y}, color);
  w.vertex(rect.max, uv.max, color);
  w.vertex({rect.min.x, rect.max.y}, {uv.min.x, uv.max.y}, color);
  w.triangle(0, 1, 2);
  w.triangle(0, 2, 3);
}

CornerRadius shifted(CornerRadius r, float by) {
  const auto move = [by](float v) { return v > 0.0F ? std::max(0.0F, v + by) : 0.0F; };
  return {move(r.nw), move(r.ne), move(r.sw), move(r.se)};
}

struct Tessellate {
  Writer& w;
  const TessellationOptions& options;
  const TSTransform& transform;
  float feather;  // in points before the transform
  float ppp;      // pixels per point after the transform

  void operator()(const NoopShape&) const {}
  void operator()(const RectShape& s) const {
    if (!s.rect.is_positive()) return;
    const float fill_feather = std::max(feather, s.blur_width);
    fill_convex(w, rounded_rect_path(s.rect, s.radius, ppp), s.fill, fill_feather);
    if (!s.stroke.visible()) return;
    float shift = 0.0F;
    if (s.stroke_kind == StrokeKind::Inside) shift = -s.stroke.width * 0.5F;
    if (s.stroke_kind == StrokeKind::Outside) shift = s.stroke.width * 0.5F;
    const Rect outline = s.rect.expand(shift);
    if (!outline.is_positive()) return;
    stroke_path(w, rounded_rect_path(outline, shifted(s.radius, shift), ppp), true, s.stroke, feather);
  }
  void operator()(const CircleShape& s) const {
    if (s.radius <= 0.0F) return;
    const auto segments = static_cast<uint32_t>(
        std::clamp(std::ceil(2.0F * std::numbers::pi_v<float> * s.radius * ppp / kPixelsPerSegment), 8.0F,
                   static_cast<float>(kMaxCircleSegments)));
    std::vector<Vec2> points(segments);
    for (uint32_t i = 0; i < segments; ++i) {
      const float angle = 2.0F * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(segments);
      points[i] = s.center + Vec2{std::cos(angle), std::sin(angle)} * s.radius;
    }
    fill_convex(w, points, s.fill, feather);
    stroke_path(w, points, true, s.stroke, feather);
  }
  void operator()(const SegmentShape& s) const {
    const std::array<Vec2, 2> points{s.a, s.b};
    stroke_path(w, points, false, s.stroke, feather);
  }
  void operator()(const PathShape& s) const {
    if (s.closed) fill_convex(w, s.points, s.fill, feather);
    stroke_path(w, s.points, s.closed, s.stroke, feather);
  }
  void operator()(const CubicBezierShape& s) const {
    const std::vector<Vec2> points = flatten_cubic(s.points, ppp);
    if (s.closed) fill_convex(w, points, s.fill, feather);
    stroke_path(w, points, s.closed, s.stroke, feather);
  }
  void operator()(const MeshShape& s) const {
    // Meshes made without mesh_shape get the same limit.
    if (!s.mesh || s.mesh->vertices.empty() || s.mesh->vertices.size() > kMaxMeshVertices) return;
    const Mesh& mesh = *s.mesh;
    if (!w.begin(mesh.texture, mesh.vertices.size())) return;
    for (const Vertex& v : mesh.vertices) w.vertex(v.pos, v.uv, v.color);
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
      if (mesh.indices[i] >= mesh.vertices.size() || mesh.indices[i + 1] >= mesh.vertices.size() ||
          mesh.indices[i + 2] >= mesh.vertices.size()) {
        continue;
      }
      w.triangle(mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]);
    }
  }
  void operator()(const ImageShape& s) const { quad(w, s.texture, s.rect, s.uv, s.tint); }
  void operator()(const TextShape& s) const {
    if (!s.galley) return;
    const ImageSize atlas = options.glyph_atlas_size;
    if (atlas.width == 0 || atlas.height == 0) return;
    const float uw = 1.0F / static_cast<float>(atlas.width);
    const float vh = 1.0F / static_cast<float>(atlas.height);
    const auto& sections = s.galley->job.sections;
    for (const GalleyRow& row : s.galley->rows) {
      for (const PlacedGlyph& glyph : row.glyphs) {
        if (!glyph.ink.is_positive()) continue;
        Color32 color = s.override_color.value_or(
            glyph.section < sections.size() ? sections[glyph.section].format.color : Color32::white());
        if (s.opacity < 1.0F) color = color.multiplied(s.opacity);
        const Rect uv{{glyph.atlas.min.x * uw, glyph.atlas.min.y * vh}, {glyph.atlas.max.x * uw, glyph.atlas.max.y * vh}};
        // Glyph bitmaps are whole pixels: their quads start on a pixel, or sampling would blur them.
        const Rect ink = glyph.ink.translate(s.pos);
        const Vec2 pixel = transform.apply(ink.min) * options.pixels_per_point;
        const Vec2 snap{(std::round(pixel.x) - pixel.x) / ppp, (std::round(pixel.y) - pixel.y) / ppp};
        quad(w, options.glyph_atlas, ink.translate(snap), uv, color);
      }
    }
  }
  void operator()(const GroupShape& s) const {
    for (const Shape& child : s.shapes) std::visit(*this, child.kind);
  }
};

}  // namespace

std::vector<Vec2> rounded_rect_path(const Rect& rect, const CornerRadius& radius, float pixels_per_point) {
  const float limit = 0.5F * std::min(rect.width(), rect.height());
  const auto clamp_r = [limit](float r) { return std::clamp(r, 0.0F, std::max(limit, 0.0F)); };
  struct Corner {
    Vec2 center;
    float r;
    float start;  // angle in quarter turns
  };
  const float nw = clamp_r(radius.nw);
  const float ne = clamp_r(radius.ne);
  const float se = clamp_r(radius.se);
  const float sw = clamp_r(radius.sw);
  const std::array<Corner, 4> corners{{
      {{rect.min.x + nw, rect.min.y + nw}, nw, 2.0F},
      {{rect.max.x - ne, rect.min.y + ne}, ne, 3.0F},
      {{rect.max.x - se, rect.max.y - se}, se, 0.0F},
      {{rect.min.x + sw, rect.max.y - sw}, sw, 1.0F},
  }};
  std::vector<Vec2> points;
  for (const Corner& corner : corners) {
    if (corner.r <= 0.0F) {
      points.push_back(corner.center);
      continue;
    }
    const auto segments = static_cast<uint32_t>(std::clamp(
        std::ceil(0.5F * std::numbers::pi_v<float> * corner.r * pixels_per_point / kPixelsPerSegment), 2.0F,
        static_cast<float>(kMaxCornerSegments)));
    for (uint32_t i = 0; i <= segments; ++i) {
      const float angle = 0.5F * std::numbers::pi_v<float> *
                          (corner.start + static_cast<float>(i) / static_cast<float>(segments));
      points.push_back(corner.center + Vec2{std::cos(angle), std::sin(angle)} * corner.r);
    }
  }
  return points;
}

std::vector<Vec2> flatten_cubic(const std::array<Vec2, 4>& p, float pixels_per_point) {
  const float hull = (p[1] - p[0]).length() + (p[2] - p[1]).length() + (p[3] - p[2]).length();
  const auto segments = static_cast<uint32_t>(
      std::clamp(std::ceil(hull * pixels_per_point / kPixelsPerSegment), 1.0F, static_cast<float>(kMaxBezierSegments)));
  std::vector<Vec2> points;
  points.reserve(segments + 1);
  for (uint32_t i = 0; i <= segments; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(segments);
    const float u = 1.0F - t;
    points.push_back(p[0] * (u * u * u) + p[1] * (3.0F * u * u * t) + p[2] * (3.0F * u * t * t) + p[3] * (t * t * t));
  }
  return points;
}

void tessellate_shape(const ClippedShape& shape, const TSTransform& transform, float opacity,
                      const TessellationOptions& options, DrawList& out) {
  const Rect clip = shape.clip;
  if (!clip.is_positive()) return;
  Writer writer(out, transform, opacity, clip);
  const float ppp = options.pixels_per_point * transform.scaling;
  const float feather = ppp > 0.0F ? options.feathering_pixels / ppp : 0.0F;
  std::visit(Tessellate{writer, options, transform, feather, ppp}, shape.shape.kind);
  if (!out.commands.empty() && out.commands.back().index_count == 0) out.commands.pop_back();
}

void tessellate(const PaintList& list, const TSTransform& transform, float opacity,
                const TessellationOptions& options, DrawList& out) {
  for (const ClippedShape& shape : list.shapes()) tessellate_shape(shape, transform, opacity, options, out);
}

}  // namespace zarn_gui
