// Paint lists and their tessellation, without a device: placeholders, clips lowered after painting,
// layer transform and opacity, soft edges, mesh limits and the index ranges of large lists.
#include <gtest/gtest.h>

#include <cmath>

#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/tessellator.hpp"
#include "zarn_gui/testing/fixtures.hpp"

namespace zarn_gui {
namespace {

using testing::composite_at;

constexpr Color32 kRed{200, 0, 0, 200};
constexpr Color32 kBlue{0, 0, 255, 255};

DrawList tessellated(const PaintList& list, TSTransform transform = {}, float opacity = 1.0F,
                     float feathering_pixels = 1.0F) {
  TessellationOptions options;
  options.feathering_pixels = feathering_pixels;
  DrawList out;
  tessellate(list, transform, opacity, options, out);
  return out;
}

TEST(PaintList, PlaceholderFilledLateLiesBeneathLaterShapes) {
  PaintList list;
  Painter painter(list, Rect::everything());
  const ShapeIdx slot = painter.add_placeholder();
  painter.rect_filled({{20, 20}, {60, 60}}, {}, kRed);
  painter.set(slot, Shape{RectShape{.rect = {{0, 0}, {40, 40}}, .fill = kBlue}});

  ASSERT_EQ(list.shapes().size(), 2U);
  const DrawList out = tessellated(list);
  // Where both lie, the later red is on top of the blue filled in afterwards.
  const Color32 both = composite_at(out, {30.3F, 27.7F});
  EXPECT_EQ(both, (Color32{200, 0, 55, 255}));
  EXPECT_EQ(composite_at(out, {10.3F, 10.7F}), kBlue);
}

TEST(PaintList, ClipLoweredAfterPaintingCutsTheShape) {
  PaintList list;
  Painter painter(list, {{0, 0}, {100, 100}});
  painter.rect_filled({{20, 20}, {60, 60}}, {}, kBlue);  // before: keeps its clip
  const ShapeIdx first = list.next_idx();
  painter.rect_filled({{0, 0}, {100, 100}}, {}, kRed);
  painter.circle_filled({50, 50}, 30, kRed);
  list.clip_since(first, {{0, 0}, {50, 100}});

  EXPECT_EQ(list.shapes()[0].clip, (Rect{{0, 0}, {100, 100}}));
  EXPECT_EQ(list.shapes()[1].clip, (Rect{{0, 0}, {50, 100}}));
  EXPECT_EQ(list.shapes()[2].clip, (Rect{{0, 0}, {50, 100}}));
  const DrawList out = tessellated(list);
  EXPECT_EQ(composite_at(out, {30.3F, 10.7F}), kRed);
  EXPECT_EQ(composite_at(out, {70.3F, 10.7F}), Color32::transparent()) << "right of the lowered clip";
  EXPECT_EQ(composite_at(out, {55.3F, 30.7F}), kBlue) << "the earlier shape keeps its clip";
}

// Positions are p × scaling + translation of the outline moved by half the feather (one pixel at the
// transformed scale) either way; colours are each byte × opacity, rounded.
TEST(PaintList, TransformAndOpacityGiveTheFormulasVertices) {
  const TSTransform transform{2.0F, {10.0F, 20.0F}};
  const float opacity = 0.3F;
  const Color32 fill{100, 50, 25, 200};
  PaintList list;
  list.add(Rect::everything(), Shape{RectShape{.rect = {{5, 5}, {15, 25}}, .fill = fill}});
  const DrawList out = tessellated(list, transform, opacity);

  const Color32 faded{30, 15, 8, 60};  // 100×0.3, 50×0.3, 25×0.3 = 7.5 → 8, 200×0.3
  const float half_feather = 0.5F / transform.scaling;  // points before the transform
  ASSERT_EQ(out.vertices.size(), 8U);
  Rect solid = Rect::nothing();
  Rect faint = Rect::nothing();
  for (const DrawVertex& v : out.vertices) {
    const Color32 color = Color32::unpacked(v.color);
    const Rect point{{v.pos[0], v.pos[1]}, {v.pos[0], v.pos[1]}};
    if (color == faded) {
      solid = solid.union_with(point);
    } else {
      EXPECT_EQ(color, Color32::transparent());
      faint = faint.union_with(point);
    }
  }
  EXPECT_EQ(solid, transform.apply(Rect{{5, 5}, {15, 25}}.expand(-half_feather)));
  EXPECT_EQ(faint, transform.apply(Rect{{5, 5}, {15, 25}}.expand(half_feather)));
  EXPECT_EQ(out.commands.at(0).clip, transform.apply(Rect::everything()));
}

TEST(PaintList, BlurredEdgeCoverage) {
  const float blur = 8.0F;
  PaintList list;
  list.add(Rect::everything(),
           Shape{RectShape{.rect = {{10, 10}, {90, 90}}, .fill = Color32::white(), .blur_width = blur}});
  const DrawList out = tessellated(list);
  const auto coverage = [&](float x) { return composite_at(out, {x, 33.3F}).a / 255.0; };
  EXPECT_NEAR(coverage(10.0F), 0.5, 0.05) << "on the edge";
  EXPECT_NEAR(coverage(10.0F + blur / 2), 1.0, 1e-6) << "half the blur width inside";
  EXPECT_NEAR(coverage(10.0F - blur / 2), 0.0, 1e-6) << "half the blur width outside";
  EXPECT_NEAR(coverage(90.0F), 0.5, 0.05) << "the opposite edge";
}

TEST(PaintList, StrokeKindsPutTheStrokeInsideOnOrOutsideTheEdge) {
  struct Case {
    StrokeKind kind;
    float solid_x;  // a point the 4-point stroke covers at the left edge x = 20
    float clear_x;  // a point it leaves clear
  };
  for (const Case& c : {Case{StrokeKind::Inside, 22.0F, 18.0F}, Case{StrokeKind::Middle, 20.0F, 23.5F},
                        Case{StrokeKind::Outside, 18.0F, 22.0F}}) {
    PaintList list;
    Painter(list, Rect::everything()).rect_stroke({{20, 20}, {80, 80}}, {}, {4.0F, kBlue}, c.kind);
    const DrawList out = tessellated(list);
    EXPECT_EQ(composite_at(out, {c.solid_x, 47.3F}), kBlue) << static_cast<int>(c.kind);
    EXPECT_EQ(composite_at(out, {c.clear_x, 47.3F}), Color32::transparent()) << static_cast<int>(c.kind);
  }
}

TEST(PaintList, MeshLimits) {
  struct Case {
    size_t vertices;
    std::vector<uint32_t> indices;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {kMaxMeshVertices, {0, 1, 2}, true},
      {kMaxMeshVertices + 1, {0, 1, 2}, false},
      {3, {0, 1, 3}, false},  // an index beyond the vertices
      {3, {0, 1}, false},     // not whole triangles
  };
  for (const Case& c : cases) {
    Mesh mesh;
    mesh.vertices.resize(c.vertices);
    mesh.indices = c.indices;
    const auto shape = mesh_shape(std::move(mesh));
    EXPECT_EQ(shape.has_value(), c.accepted) << c.vertices << " vertices";
  }
  Mesh too_big;
  too_big.vertices.resize(70000);
  EXPECT_NE(mesh_shape(std::move(too_big)).error().find("70000 vertices"), std::string::npos);
}

// More vertices than 16-bit indices reach: later commands start at a vertex offset and every index
// still names a vertex of its own shape.
TEST(PaintList, LargeListsSplitAtVertexOffsets) {
  PaintList list;
  Painter painter(list, Rect::everything());
  constexpr int kCircles = 400;
  for (int i = 0; i < kCircles; ++i) painter.circle_filled({static_cast<float>(i), 0.0F}, 50.0F, kBlue);
  const DrawList out = tessellated(list);
  ASSERT_GT(out.vertices.size(), 65536U);
  ASSERT_GT(out.commands.size(), 1U);
  for (const DrawCommand& command : out.commands) {
    for (uint32_t i = 0; i < command.index_count; ++i) {
      ASSERT_LT(command.vertex_offset + out.indices[command.index_offset + i], out.vertices.size());
    }
  }
  EXPECT_GT(out.commands.back().vertex_offset, 0U);
  EXPECT_EQ(composite_at(out, {static_cast<float>(kCircles - 1) + 49.0F, 0.3F}), kBlue);
}

TEST(PaintList, PainterOpacityAndClipApplyToWhatItAdds) {
  PaintList list;
  const Painter base(list, {{0, 0}, {100, 100}});
  Painter child = base.with_clip_rect({{50, 50}, {200, 200}}).multiplied_opacity(0.5F);
  child.rect_filled({{0, 0}, {10, 10}}, {}, Color32{200, 100, 50, 255});
  ASSERT_EQ(list.shapes().size(), 1U);
  EXPECT_EQ(list.shapes()[0].clip, (Rect{{50, 50}, {100, 100}}));
  EXPECT_EQ(std::get<RectShape>(list.shapes()[0].shape.kind).fill, (Color32{100, 50, 25, 128}));
}

}  // namespace
}  // namespace zarn_gui
