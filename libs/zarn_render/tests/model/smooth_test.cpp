#include "zarn_render/model/smooth.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace zarn_render::model::smooth {
namespace {

constexpr std::int8_t kRoughness = 77;
constexpr std::uint8_t kMetallic = 201;

ModelVertex vertex_at(glm::vec3 position) {
  ModelVertex vertex;
  vertex.position = position;
  vertex.normal[3] = kRoughness;
  vertex.color[3] = kMetallic;
  return vertex;
}

SourceFace face_of(std::vector<glm::vec3> points, glm::vec3 normal) {
  SourceFace face;
  for (const glm::vec3 point : points) {
    face.vertices.push_back(vertex_at(point));
  }
  face.normal = normal;
  return face;
}

std::array<std::int8_t, 3> quantised(glm::vec3 n) {
  return {static_cast<std::int8_t>(std::round(n.x * 127.0f)), static_cast<std::int8_t>(std::round(n.y * 127.0f)),
          static_cast<std::int8_t>(std::round(n.z * 127.0f))};
}

std::array<std::int8_t, 3> xyz(const ModelVertex& vertex) {
  return {vertex.normal[0], vertex.normal[1], vertex.normal[2]};
}

// A closed cylinder along y: `sides` side quads (outward normals) and its two caps last.
std::vector<SourceFace> cylinder(int sides, float radius = 1.0f, float height = 2.0f) {
  std::vector<SourceFace> faces;
  const auto rim = [&](int i, float y) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i % sides) / static_cast<float>(sides);
    return glm::vec3{radius * std::cos(angle), y, radius * std::sin(angle)};
  };
  for (int i = 0; i < sides; ++i) {
    const float middle = 2.0f * std::numbers::pi_v<float> * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
    faces.push_back(face_of({rim(i, 0), rim(i + 1, 0), rim(i + 1, height), rim(i, height)},
                            {std::cos(middle), 0.0f, std::sin(middle)}));
  }
  std::vector<glm::vec3> bottom;
  std::vector<glm::vec3> top;
  for (int i = 0; i < sides; ++i) {
    bottom.push_back(rim(i, 0));
    top.push_back(rim(sides - i, height));
  }
  faces.push_back(face_of(bottom, {0, -1, 0}));
  faces.push_back(face_of(top, {0, 1, 0}));
  return faces;
}

TEST(SmoothNormals, CylinderBlendsItsSidesAndKeepsItsCapsFlat) {
  constexpr int kSides = 16;
  std::vector<SourceFace> faces = cylinder(kSides);
  EXPECT_EQ(smooth_normals(faces), static_cast<std::size_t>(kSides * 4));
  for (int i = 0; i < kSides; ++i) {
    for (const ModelVertex& vertex : faces[static_cast<std::size_t>(i)].vertices) {
      // Equal neighbours on both sides: the blend is the radial direction of the corner itself.
      const glm::vec3 radial = glm::normalize(glm::vec3{vertex.position.x, 0.0f, vertex.position.z});
      const auto expected = quantised(radial);
      for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(vertex.normal[c], expected[c], 1) << "side " << i;
      }
      EXPECT_EQ(vertex.normal[3], kRoughness);
      EXPECT_EQ(vertex.color[3], kMetallic);
    }
  }
  for (std::size_t cap = kSides; cap < faces.size(); ++cap) {
    for (const ModelVertex& vertex : faces[cap].vertices) {
      EXPECT_EQ(xyz(vertex), quantised(faces[cap].normal));
      EXPECT_EQ(vertex.normal[3], kRoughness);
    }
  }
}

TEST(SmoothNormals, CubeStaysFlat) {
  std::vector<SourceFace> faces = cylinder(4);
  EXPECT_EQ(smooth_normals(faces), 0u);
  for (const SourceFace& face : faces) {
    for (const ModelVertex& vertex : face.vertices) {
      EXPECT_EQ(xyz(vertex), quantised(face.normal));
    }
  }
}

// Two unit squares hinged at x = 0 whose normals' dot product is `dot`; the first three faces'
// shared corners change when the hinge is smooth.
TEST(SmoothNormals, ThresholdHoldsFromBothSides) {
  const float at = 0.7072f;
  const struct {
    float dot;
    std::size_t changed;
  } cases[] = {{at, 4}, {std::nextafter(at, 0.0f), 0}, {0.9f, 4}, {0.5f, 0}};
  for (const auto& c : cases) {
    const float sine = std::sqrt(1.0f - c.dot * c.dot);
    std::vector<SourceFace> faces{face_of({{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}}, {0, 0, 1}),
                                  face_of({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {sine, 0, c.dot})};
    EXPECT_EQ(smooth_normals(faces), c.changed) << c.dot;
    // Either both sides bend or neither does.
    EXPECT_EQ(xyz(faces[0].vertices[1]) == xyz(faces[1].vertices[0]), c.changed != 0) << c.dot;
  }
}

TEST(SmoothNormals, EdgeOfThreeFacesIsHard) {
  std::vector<SourceFace> faces{face_of({{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {0, 0, 1}),
                                face_of({{0, 0, 0}, {1, 0, 0.1f}, {0, 1, 0}}, glm::normalize(glm::vec3{-0.1f, 0, 1})),
                                face_of({{0, 0, 0}, {1, 0, -0.1f}, {0, 1, 0}}, glm::normalize(glm::vec3{0.1f, 0, 1}))};
  EXPECT_EQ(smooth_normals(faces), 0u);
}

// A shallow cone of `count` triangles round an apex: `count` corners at the apex's key.
std::vector<SourceFace> cone(int count) {
  std::vector<SourceFace> faces;
  const glm::vec3 apex{0, 0.5f, 0};
  for (int i = 0; i < count; ++i) {
    const auto rim = [&](int k) {
      const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k % count) / static_cast<float>(count);
      return glm::vec3{10.0f * std::cos(angle), 0.0f, 10.0f * std::sin(angle)};
    };
    const glm::vec3 a = rim(i);
    const glm::vec3 b = rim(i + 1);
    faces.push_back(face_of({apex, b, a}, glm::normalize(glm::cross(b - apex, a - apex))));
  }
  return faces;
}

TEST(SmoothNormals, CrowdedPlacesStayFlat) {
  for (const int count : {64, 65}) {
    std::vector<SourceFace> faces = cone(count);
    for (SourceFace& face : faces) {
      face.vertices[0].normal = {1, 2, 3, kRoughness};  // left as it is where the apex stays flat
    }
    smooth_normals(faces);
    const std::array<std::int8_t, 3> apex = count == 64 ? std::array<std::int8_t, 3>{0, 127, 0}
                                                        : std::array<std::int8_t, 3>{1, 2, 3};
    for (const SourceFace& face : faces) {
      EXPECT_EQ(xyz(face.vertices[0]), apex) << count;
      EXPECT_NE(xyz(face.vertices[1]), (std::array<std::int8_t, 3>{0, 0, 0})) << count;
    }
  }
}

TEST(SmoothNormals, TooManyFacesOrVerticesChangeNothing) {
  std::vector<SourceFace> many_faces = cylinder(16);
  while (many_faces.size() < kMaxFaces + 1) {
    many_faces.push_back(face_of({{100, 0, 0}, {101, 0, 0}, {100, 1, 0}}, {0, 0, 1}));
  }
  std::vector<SourceFace> many_vertices = cylinder(16);  // 64 + 32 vertices
  many_vertices.push_back(face_of(std::vector<glm::vec3>(kMaxVertices + 1 - 96, glm::vec3{50, 0, 0}), {0, 0, 1}));
  for (std::vector<SourceFace>* faces : {&many_faces, &many_vertices}) {
    EXPECT_EQ(smooth_normals(*faces), 0u);
    EXPECT_EQ(xyz((*faces)[0].vertices[0]), (std::array<std::int8_t, 3>{0, 0, 0}));
  }
}

TEST(SmoothNormals, AddedFacesNeverBendPlainFaces) {
  std::vector<SourceFace> with_added = cylinder(16);
  with_added[3].added = true;
  std::vector<SourceFace> without = with_added;
  without.erase(without.begin() + 3);
  smooth_normals(with_added);
  smooth_normals(without);
  for (std::size_t f = 0, g = 0; f < with_added.size(); ++f) {
    if (f == 3) {
      continue;
    }
    for (std::size_t v = 0; v < without[g].vertices.size(); ++v) {
      EXPECT_EQ(with_added[f].vertices[v].normal, without[g].vertices[v].normal) << f;
    }
    ++g;
  }
  // The added face itself is smoothed against its plain neighbours.
  for (const ModelVertex& vertex : with_added[3].vertices) {
    EXPECT_NE(xyz(vertex), quantised(with_added[3].normal));
  }
}

TEST(SmoothNormals, PositionsJoinOnTheGrid) {
  const float step = 1.0f / 4096.0f;
  const struct {
    float shift;
    bool joined;
  } cases[] = {{step * 0.4f, true}, {step, false}};
  for (const auto& c : cases) {
    std::vector<SourceFace> faces{face_of({{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}}, {0, 0, 1}),
                                  face_of({{c.shift, 0, 0}, {1, 0, 0}, {1, 1, 0}, {c.shift, 1, 0}},
                                          glm::normalize(glm::vec3{0.3f, 0, 1}))};
    EXPECT_EQ(smooth_normals(faces) != 0, c.joined) << c.shift;
  }
}

// Even-hand shading: unit squares in the plane z = 0 painted in palette colours.
SourceFace square(glm::vec3 origin, std::uint8_t grey, glm::vec3 normal = {0, 0, 1}) {
  SourceFace face = face_of({origin, origin + glm::vec3{1, 0, 0}, origin + glm::vec3{1, 1, 0}, origin + glm::vec3{0, 1, 0}},
                            normal);
  for (ModelVertex& vertex : face.vertices) {
    vertex.layer = kPaletteColourBit;
    vertex.color = {grey, grey, grey, kMetallic};
  }
  return face;
}

double to_linear(int byte) {
  const double v = byte / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::uint8_t to_srgb_byte(double linear) {
  const double s = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(s * 255.0 + 0.5);
}

std::vector<std::uint8_t> greys(const std::vector<SourceFace>& faces) {
  std::vector<std::uint8_t> out;
  for (const SourceFace& face : faces) {
    for (const ModelVertex& vertex : face.vertices) {
      EXPECT_EQ(vertex.color[3], kMetallic);
      EXPECT_EQ(vertex.color[0], face.vertices[0].color[0]);
    }
    out.push_back(face.vertices[0].color[0]);
  }
  return out;
}

TEST(EvenHandShading, PairsKeepTheirColoursAndPatchesTakeTheDarkHalfsMean) {
  std::vector<SourceFace> pair{square({0, 0, 0}, 40), square({1, 0, 0}, 200)};
  EXPECT_EQ(even_hand_shading(std::vector<PieceFaces>{{pair, {}}}), 0u);
  EXPECT_EQ(greys(pair), (std::vector<std::uint8_t>{40, 200}));

  std::vector<SourceFace> row{square({0, 0, 0}, 120), square({1, 0, 0}, 60), square({2, 0, 0}, 180),
                              square({3, 0, 0}, 240)};
  const std::uint8_t mean = to_srgb_byte((to_linear(60) + to_linear(120)) / 2.0);
  EXPECT_EQ(even_hand_shading(std::vector<PieceFaces>{{row, {}}}), 4u);
  EXPECT_EQ(greys(row), std::vector<std::uint8_t>(4, mean));
  // Evened faces are not counted again.
  EXPECT_EQ(even_hand_shading(std::vector<PieceFaces>{{row, {}}}), 0u);
}

TEST(EvenHandShading, PiecesJoinInModelSpaceAndCreasesSplit) {
  // Two squares in one piece, the third in a piece whose offset puts it beside them.
  std::vector<SourceFace> first{square({0, 0, 0}, 60), square({1, 0, 0}, 120)};
  std::vector<SourceFace> second{square({0, 0, 0}, 240)};
  EXPECT_EQ(even_hand_shading(std::vector<PieceFaces>{{first, {}}, {second, {2, 0, 0}}}), 3u);
  const std::uint8_t mean = to_srgb_byte((to_linear(60) + to_linear(120)) / 2.0);
  EXPECT_EQ(greys(second), std::vector<std::uint8_t>{mean});

  // The fourth square meets the third at a crease sharper than 45 degrees: three stay a patch.
  std::vector<SourceFace> creased{square({0, 0, 0}, 60), square({1, 0, 0}, 120), square({2, 0, 0}, 240),
                                  square({3, 0, 0}, 10, glm::normalize(glm::vec3{1, 0, 0.9f}))};
  EXPECT_EQ(even_hand_shading(std::vector<PieceFaces>{{creased, {}}}), 3u);
  EXPECT_EQ(greys(creased), (std::vector<std::uint8_t>{mean, mean, mean, 10}));
}

TEST(EvenHandShading, AddedAndTexturedFacesStayAsTheyAre) {
  std::vector<SourceFace> row{square({0, 0, 0}, 60), square({1, 0, 0}, 120), square({2, 0, 0}, 180),
                              square({3, 0, 0}, 240)};
  row[0].added = true;
  for (ModelVertex& vertex : row[3].vertices) {
    vertex.layer = 0;
  }
  EXPECT_EQ(even_hand_shading(std::vector<PieceFaces>{{row, {}}}), 0u);
  EXPECT_EQ(greys(row), (std::vector<std::uint8_t>{60, 120, 180, 240}));
}

}  // namespace
}  // namespace zarn_render::model::smooth
