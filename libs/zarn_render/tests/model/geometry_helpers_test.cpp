#include "zarn_render/model/geometry_helpers.hpp"

#include <algorithm>
#include <map>
#include <ranges>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/testing/model_fixtures.hpp"

namespace zarn_render::model {
namespace {

using zarn_render::testing::fixed_point;
using zarn_render::testing::model_fixture;
using Points = std::vector<glm::vec3>;

std::vector<FacePair> faces_of(std::string_view fixture) {
  const auto model = model_fixture(fixture);
  EXPECT_TRUE(model) << fixture;
  return build_faces(drawn_primitives(model->pieces.at(0), 0.0f), {}, {});
}

FacePair plain_face(Points points) {
  FacePair pair;
  pair.face.points = std::move(points);
  pair.face.normal = face_normal(pair.face.points);
  return pair;
}

Points rectangle(float length, float width) {
  return {{-length / 2, 0, 0}, {length / 2, 0, 0}, {length / 2, width, 0}, {-length / 2, width, 0}};
}

float area_of(const Points& points) {
  std::vector<ModelVertex> vertices(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    vertices[i].position = points[i];
  }
  return face_area(vertices);
}

TEST(FaceBuilder, DrawnPrimitivesThenMendingsPolygonsTurnedWhereAsked) {
  const auto box = model_fixture("box");
  ASSERT_TRUE(box);
  const std::vector<DrawnPrimitive> drawn = drawn_primitives(box->pieces[0], 0.0f);
  ASSERT_EQ(drawn.size(), 6u);
  const ExtraPolygon half{{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, 2, true};
  const std::size_t turned[] = {1};
  const std::vector<FacePair> faces = build_faces(drawn, std::span(&half, 1), turned);
  ASSERT_EQ(faces.size(), 7u);

  // The fixture's faces look out of the cube, except the one turned round.
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    glm::vec3 centre(0.0f);
    for (const glm::vec3& point : faces[i].face.points) {
      centre += point / 4.0f;
    }
    const float outward = glm::dot(faces[i].face.normal, centre - glm::vec3(0, 4, 0));
    EXPECT_GT(i == 1 ? -outward : outward, 0.0f);
    EXPECT_EQ(faces[i].source.origin, i);
    EXPECT_EQ(faces[i].face.palette_index, 10u);
    EXPECT_FALSE(faces[i].face.added || faces[i].face.back || faces[i].face.plain);
  }
  Points reversed = drawn[1].points;
  std::ranges::reverse(reversed);
  EXPECT_EQ(faces[1].face.points, reversed);
  EXPECT_EQ(faces[1].source.given_uvs, (std::vector<glm::vec2>{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
  EXPECT_FALSE(faces[0].source.given_uvs);

  const FacePair& added = faces[6];
  EXPECT_TRUE(added.face.added);
  EXPECT_TRUE(added.face.back);
  EXPECT_EQ(added.source.origin, 2u);
  EXPECT_EQ(added.source.source_polygon, drawn[2].points);
  EXPECT_EQ(added.face.points, half.points);
  EXPECT_EQ(added.face.normal, face_normal(half.points));
}

// Every directed edge of a closed surface has its reverse in another face.
bool closed(const std::vector<FacePair>& faces) {
  std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> edges;
  for (const FacePair& pair : faces) {
    const Points& p = pair.face.points;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const glm::vec3 a = p[i];
      const glm::vec3 b = p[(i + 1) % p.size()];
      ++edges[{{a.x, a.y, a.z}, {b.x, b.y, b.z}}];
      --edges[{{b.x, b.y, b.z}, {a.x, a.y, a.z}}];
    }
  }
  return std::ranges::all_of(edges, [](const auto& entry) { return entry.second == 0; });
}

TEST(ThickenLoneSheets, LongThinSheetsAloneBecomeClosedPyramids) {
  const std::vector<FacePair> alone = faces_of("lone_sheet");
  std::vector<FacePair> thickened = alone;
  thicken_lone_sheets(thickened);
  ASSERT_EQ(thickened.size(), 8u);
  EXPECT_TRUE(closed(thickened));
  for (const FacePair& triangle : thickened) {
    EXPECT_EQ(triangle.face.points.size(), 3u);
    EXPECT_FALSE(triangle.source.texture_name || triangle.source.given_uvs);
    EXPECT_FALSE(triangle.face.plain || triangle.face.back || triangle.face.added);
    EXPECT_EQ(triangle.face.palette_index, alone[0].face.palette_index);
    EXPECT_EQ(triangle.face.normal, face_normal(triangle.face.points));
  }
  // The apexes stand 0.025 x the longest edge (20) off the sheet's centre, on both sides.
  EXPECT_EQ(thickened[0].face.points[2], glm::vec3(0, 1, 0) + alone[0].face.normal * 0.5f);
  EXPECT_EQ(thickened[1].face.points[2], glm::vec3(0, 1, 0) - alone[0].face.normal * 0.5f);

  std::vector<FacePair> with_back = faces_of("sheet_with_back");
  ASSERT_EQ(with_back.size(), 2u);
  thicken_lone_sheets(with_back);
  EXPECT_EQ(with_back.size(), 8u);  // the copy went with the sheet
  EXPECT_TRUE(closed(with_back));
}

TEST(ThickenLoneSheets, SheetsThatAreShortWideTexturedOrJoinedStay) {
  FacePair textured = plain_face(rectangle(20, 2));
  textured.source.texture_name = "panel";
  FacePair marked = plain_face(rectangle(20, 2));
  marked.face.plain = true;
  FacePair neighbour = plain_face({{10, 0, 0}, {-10, 0, 0}, {-10, 0, 5}, {10, 0, 5}});  // shares the bottom edge
  FacePair added_neighbour = neighbour;
  added_neighbour.face.added = true;

  struct Case {
    const char* what;
    std::vector<FacePair> faces;
    std::size_t after;
  };
  const Case cases[] = {
      {"20 x 5", {plain_face(rectangle(20, 5))}, 1},
      {"10 x 1", {plain_face(rectangle(10, 1))}, 1},
      {"20 x 4 is still thin", {plain_face(rectangle(20, 4))}, 8},
      {"textured", {textured}, 1},
      {"made by mending", {marked}, 1},
      {"joined to an ordinary face", {plain_face(rectangle(20, 2)), neighbour}, 2},
      {"joined only to an added face", {plain_face(rectangle(20, 2)), added_neighbour}, 9},
      {"a thin triangle", {plain_face({{0, 0, 0}, {20, 0, 0}, {10, 3, 0}})}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FacePair> faces = c.faces;
    thicken_lone_sheets(faces);
    EXPECT_EQ(faces.size(), c.after);
  }

  // Faces that stay keep their order ahead of the new triangles.
  std::vector<FacePair> mixed{plain_face(rectangle(10, 1)), plain_face({{0, 50, 0}, {20, 50, 0}, {20, 52, 0}, {0, 52, 0}}),
                              plain_face(rectangle(20, 5))};
  thicken_lone_sheets(mixed);
  ASSERT_EQ(mixed.size(), 10u);
  EXPECT_EQ(mixed[0].face.points, rectangle(10, 1));
  EXPECT_EQ(mixed[1].face.points, rectangle(20, 5));
}

TEST(UnflaggedGroundPlate, OneUntexturedQuadFlatAtTheGroundFacingDown) {
  const auto fixture = model_fixture("ground_plate");
  ASSERT_TRUE(fixture);
  const zarn_formats::model3do::Piece plate = fixture->pieces.at(1);
  ASSERT_EQ(plate.name, "ground");

  auto textured = plate;
  textured.primitives[0].texture = "pad";
  auto facing_up = plate;
  std::ranges::reverse(facing_up.primitives[0].indices);
  auto two = plate;
  two.primitives.push_back(plate.primitives[0]);
  auto tilted = plate;
  tilted.vertices[2] = fixed_point(model_position(tilted.vertices[2]) + glm::vec3(0, 0.02f, 0));
  auto bad_index = plate;
  bad_index.primitives[0].indices[3] = 9;
  auto root = plate;
  root.parent.reset();

  struct Case {
    const char* what;
    zarn_formats::model3do::Piece piece;
    float origin_height;
    std::optional<std::size_t> plate;
  };
  const Case cases[] = {
      {"at the ground", plate, 0.0f, 0},
      {"0.5 above", plate, 0.5f, 0},
      {"0.6 above", plate, 0.6f, std::nullopt},
      {"a root piece at any height", root, 30.0f, 0},
      {"textured", textured, 0.0f, std::nullopt},
      {"facing up", facing_up, 0.0f, std::nullopt},
      {"two polygons", two, 0.0f, std::nullopt},
      {"a corner 0.02 higher", tilted, 0.0f, std::nullopt},
      {"a bad corner index", bad_index, 0.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unflagged_ground_plate(c.piece, c.origin_height), c.plate);
  }
}

TEST(TreadOf, RateAlongTheFirstEdgeAndSideOffset) {
  struct Case {
    const char* what;
    Points points;
    float origin_x;
    glm::vec2 tread;
  };
  const Case cases[] = {
      {"a right track side", {{5, 0, -8}, {5, 0, 8}, {5, 2, 8}, {5, 2, -8}}, 1.0f, {1.0f / 16.0f, 6.0f}},
      {"running backward", {{-5, 0, 8}, {-5, 0, -8}, {-5, 2, -8}, {-5, 2, 8}}, 0.0f, {-1.0f / 16.0f, -5.0f}},
      {"first two corners at one point", {{1, 0, 0}, {1, 0, 0}, {1, 0, 4}, {3, 0, 4}}, 0.0f, {0.0f, 1.5f}},
      {"shorter than half a unit", {{0, 0, 0}, {0, 0, 0.4f}, {0, 1, 0.4f}}, 0.0f, {0.0f, 0.0f}},
      {"one corner", {{0, 0, 0}}, 3.0f, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const glm::vec2 tread = tread_of(c.points, c.origin_x);
    EXPECT_FLOAT_EQ(tread.x, c.tread.x);
    EXPECT_FLOAT_EQ(tread.y, c.tread.y);
  }
}

TEST(EvenGrid, DistortedLogoQuadsBecomeSixBySixFaces) {
  const std::vector<FacePair> trapezoid = faces_of("logo_trapezoid");
  const std::vector<FacePair> rectangle_logo = faces_of("logo_rectangle");
  ASSERT_EQ(trapezoid.size(), 1u);
  ASSERT_EQ(rectangle_logo.size(), 1u);

  const std::vector<FacePair> cells = even_grid(trapezoid[0]);
  ASSERT_EQ(cells.size(), 36u);
  const Points& c = trapezoid[0].face.points;
  const auto at = [&](float a, float b) {
    return (1 - a) * (1 - b) * c[0] + a * (1 - b) * c[1] + a * b * c[2] + (1 - a) * b * c[3];
  };
  EXPECT_EQ(cells[0].face.points, (Points{at(0, 0), at(1.0f / 6, 0), at(1.0f / 6, 1.0f / 6), at(0, 1.0f / 6)}));
  EXPECT_EQ(cells[1].face.points[0], at(0, 1.0f / 6));  // columns first within a row
  const std::vector<glm::vec2> first_uvs{{0, 0}, {1.0f / 6, 0}, {1.0f / 6, 1.0f / 6}, {0, 1.0f / 6}};
  ASSERT_TRUE(cells[0].source.given_uvs);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(cells[0].source.given_uvs->at(k).x, first_uvs[k].x, 1e-6f) << k;
    EXPECT_NEAR(cells[0].source.given_uvs->at(k).y, first_uvs[k].y, 1e-6f) << k;
  }
  float area = 0.0f;
  for (const FacePair& cell : cells) {
    EXPECT_EQ(cell.face.normal, trapezoid[0].face.normal);
    EXPECT_EQ(cell.source.texture_name, trapezoid[0].source.texture_name);
    area += area_of(cell.face.points);
  }
  EXPECT_NEAR(area, area_of(c), 1e-3f);  // the cells tile the quad

  // Coordinates a turned face carries are spread over its cells.
  FacePair turned = trapezoid[0];
  turned.source.given_uvs = std::vector<glm::vec2>{{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  EXPECT_EQ(even_grid(turned)[35].source.given_uvs->at(2), glm::vec2(0, 0));
  EXPECT_EQ(even_grid(turned)[0].source.given_uvs->at(0), glm::vec2(1, 1));

  FacePair capitals = trapezoid[0];
  capitals.source.texture_name = "ARMLOGO2";
  FacePair other_texture = trapezoid[0];
  other_texture.source.texture_name = "armpanel";
  FacePair mended = trapezoid[0];
  mended.source.source_polygon = trapezoid[0].face.points;
  FacePair triangle = trapezoid[0];
  triangle.face.points.pop_back();
  struct Case {
    const char* what;
    FacePair pair;
    std::size_t faces;
  };
  const Case cases[] = {
      {"capitals", capitals, 36},           {"a rectangle", rectangle_logo[0], 1}, {"not a logo", other_texture, 1},
      {"added by mending", mended, 1},      {"a triangle", triangle, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(even_grid(c.pair).size(), c.faces);
  }
}

TEST(PieceViews, RestOffsetsDrawnPolygonsAndMendingFlags) {
  const auto turret = model_fixture("turret");
  ASSERT_TRUE(turret);
  ASSERT_EQ(turret->pieces.size(), 4u);
  const std::vector<PiecePolygons> views = piece_views(*turret, true);
  ASSERT_EQ(views.size(), 4u);
  const glm::vec3 offsets[] = {{0, 0, 0}, {0, 4, 0}, {0, 5, -2}, {0, 5, -6}};
  const std::size_t polygons[] = {6, 6, 6, 0};  // the flare's one-corner point is not drawn
  const bool mend[] = {true, true, true, false};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(turret->pieces[i].name);
    EXPECT_EQ(views[i].offset, offsets[i]);
    EXPECT_EQ(views[i].polygons.size(), polygons[i]);
    EXPECT_EQ(views[i].mend, mend[i]);
  }
  EXPECT_TRUE(std::ranges::none_of(piece_views(*turret, false), &PiecePolygons::mend));

  // The ground plate no file marks is left out; a marked one too.
  const auto plated = model_fixture("ground_plate");
  ASSERT_TRUE(plated);
  EXPECT_TRUE(piece_views(*plated, true)[1].polygons.empty());
  auto marked = *model_fixture("box");
  marked.pieces[0].selection = 4;
  const std::vector<DrawnPrimitive> drawn = drawn_primitives(marked.pieces[0], 0.0f);
  EXPECT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[4].primitive, 5u);
}

TEST(RestPose, ParentsTranslationsComposedInPieceOrder) {
  const auto turret = model_fixture("turret");
  ASSERT_TRUE(turret);
  ModelInfo info;
  for (const auto& piece : turret->pieces) {
    info.pieces.push_back({piece.parent, piece.name, model_position(piece.offset)});
  }
  info.pieces.push_back({std::size_t{9}, "dangling", {1, 2, 3}});  // a parent after the piece counts as none
  const std::vector<glm::mat4> pose = info.rest_pose();
  ASSERT_EQ(pose.size(), 5u);
  const glm::vec3 origins[] = {{0, 0, 0}, {0, 4, 0}, {0, 5, -2}, {0, 5, -6}, {1, 2, 3}};
  for (std::size_t i = 0; i < pose.size(); ++i) {
    SCOPED_TRACE(i);
    glm::mat4 expected(1.0f);
    expected[3] = glm::vec4(origins[i], 1.0f);
    EXPECT_EQ(pose[i], expected);
  }
}

}  // namespace
}  // namespace zarn_render::model

namespace zarn_render::testing {
namespace {

TEST(ModelFixtures, EveryNamedFixtureReadsBack) {
  for (const std::string_view name : model_fixture_names()) {
    SCOPED_TRACE(name);
    const auto model = model_fixture(name);
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->pieces.empty());
    EXPECT_FALSE(model_fixture_bytes(name).empty());
  }
  EXPECT_FALSE(model_fixture("no such model"));
  EXPECT_TRUE(model_fixture_bytes("no such model").empty());
}

}  // namespace
}  // namespace zarn_render::testing
