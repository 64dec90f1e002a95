#include "zarn_gui/shapes.hpp"

#include <fmt/format.h>

namespace zarn_gui {

std::expected<Shape, std::string> mesh_shape(Mesh mesh) {
  if (mesh.vertices.size() > kMaxMeshVertices) {
    return std::unexpected(fmt::format("a mesh of {} vertices is more than the {} one mesh may have",
                                       mesh.vertices.size(), kMaxMeshVertices));
  }
  if (mesh.indices.size() % 3 != 0) {
    return std::unexpected(fmt::format("a mesh of {} indices does not make whole triangles", mesh.indices.size()));
  }
  for (const uint32_t index : mesh.indices) {
    if (index >= mesh.vertices.size()) {
      return std::unexpected(fmt::format("mesh index {} lies beyond its {} vertices", index, mesh.vertices.size()));
    }
  }
  return Shape{MeshShape{std::make_shared<const Mesh>(std::move(mesh))}};
}

namespace {

Stroke faded(Stroke stroke, float factor) { return {stroke.width, stroke.color.multiplied(factor)}; }

struct Fade {
  float factor;
  void operator()(NoopShape&) const {}
  void operator()(RectShape& s) const {
    s.fill = s.fill.multiplied(factor);
    s.stroke = faded(s.stroke, factor);
  }
  void operator()(CircleShape& s) const {
    s.fill = s.fill.multiplied(factor);
    s.stroke = faded(s.stroke, factor);
  }
  void operator()(SegmentShape& s) const { s.stroke = faded(s.stroke, factor); }
  void operator()(PathShape& s) const {
    s.fill = s.fill.multiplied(factor);
    s.stroke = faded(s.stroke, factor);
  }
  void operator()(CubicBezierShape& s) const {
    s.fill = s.fill.multiplied(factor);
    s.stroke = faded(s.stroke, factor);
  }
  void operator()(MeshShape& s) const {
    if (!s.mesh) return;
    auto mesh = std::make_shared<Mesh>(*s.mesh);
    for (Vertex& v : mesh->vertices) v.color = v.color.multiplied(factor);
    s.mesh = std::move(mesh);
  }
  void operator()(ImageShape& s) const { s.tint = s.tint.multiplied(factor); }
  void operator()(TextShape& s) const { s.opacity *= factor; }
  void operator()(GroupShape& s) const {
    for (Shape& child : s.shapes) std::visit(*this, child.kind);
  }
};

}  // namespace

Shape with_opacity(Shape shape, float factor) {
  std::visit(Fade{factor}, shape.kind);
  return shape;
}

}  // namespace zarn_gui
