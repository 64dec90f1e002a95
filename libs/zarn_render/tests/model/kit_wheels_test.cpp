#include "zarn_render/model/kit/wheels.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "zarn_render/testing/kit_fixtures.hpp"

namespace zarn_render::model::kit {
namespace {

using testing::kit_quad;

// A side facing +x at x = 1.5, `length` along z and `height` up.
KitFace side(float length, float height, float z = 0.0f) {
  return kit_quad({1.5f, 0, z}, {0, 0, length}, {0, height, 0}, kRoleSidePanel);
}

std::optional<WheelRow> row_of(const std::vector<KitFace>& faces, std::uint32_t wheels_left) {
  const std::vector<Panel> found = panels(faces, testing::kit_polygons(faces), glm::vec3(0.0f));
  if (found.empty()) {
    return std::nullopt;
  }
  return place_wheels(found[0], faces[found[0].faces[0]].normal, glm::vec3(0.0f), wheels_left);
}

TEST(KitWheels, LongTallSidesTakeWheels) {
  const struct {
    const char* name;
    float length;
    float height;
    std::uint32_t wheels_left;
    std::uint32_t count;
  } cases[] = {
      {"4 x 1.5: too low", 4, 1.5f, 32, 0},
      {"1.8 x 2: too short", 1.8f, 2, 32, 0},
      {"8 x 2", 8, 2, 32, 5},
      {"8 x 2, 3 left", 8, 2, 3, 3},
      {"8 x 2, 1 left", 8, 2, 1, 0},
      {"60 x 2: at most 12", 60, 2, 32, 12},
  };
  for (const auto& c : cases) {
    const std::optional<WheelRow> row = row_of({side(c.length, c.height)}, c.wheels_left);
    EXPECT_EQ(row ? row->count : 0u, c.count) << c.name;
  }
}

TEST(KitWheels, RowOnAnEightByTwoSide) {
  const WheelRow row = *row_of({side(8, 2)}, 32);
  EXPECT_NEAR(row.radius, 0.88f, 1e-5f);
  EXPECT_NEAR(row.track, 0.18f, 1e-6f);
  EXPECT_NEAR(row.inner, 0.70f, 1e-5f);
  EXPECT_NEAR(row.tyre, 0.65f, 1e-5f);
  EXPECT_NEAR(row.spacing, 1.4625f, 1e-5f);
  EXPECT_NEAR(row.height, 1.0f, 1e-5f);
  EXPECT_NEAR(row.low, 0.94f, 1e-5f);
  EXPECT_NEAR(row.high, 7.06f, 1e-5f);
  EXPECT_NEAR(row.hub, 0.12f, 1e-6f);      // 0.16 x 0.65 = 0.104, at least 0.12
  EXPECT_NEAR(row.rim_step, 0.065f, 1e-6f);
  EXPECT_NEAR(row.side, 1.5f, 1e-6f);
  EXPECT_EQ(row.u, glm::vec3(0, 0, 1));
  EXPECT_EQ(row.v, glm::vec3(0, 1, 0));
}

TEST(KitWheels, SmallerWheelsAreTriedUntilMoreThanTwoFit) {
  const struct {
    const char* name;
    float length;
    float radius;
    std::uint32_t count;
  } cases[] = {
      {"8: the first size fits 5", 8, 0.88f, 5},
      // The first size fits 2 (0.94 ... 3.56 at spacing 1.4625), the second 3 (0.885 ... 3.615 at
      // spacing 1.339).
      {"4.5: the second size fits 3", 4.5f, 0.825f, 3},
      // The first size fits only 1; every other fits 2: the first of them is kept.
      {"3.2: two of the second size", 3.2f, 0.825f, 2},
  };
  for (const auto& c : cases) {
    const std::optional<WheelRow> row = row_of({side(c.length, 2)}, 32);
    ASSERT_TRUE(row) << c.name;
    EXPECT_NEAR(row->radius, c.radius, 1e-5f) << c.name;
    EXPECT_EQ(row->count, c.count) << c.name;
  }
}

TEST(KitWheels, CoplanarNeighboursJoinWhenTheirUnionIsConvex) {
  const std::vector<KitFace> pair{side(4, 2), side(4, 2, 4)};
  const std::vector<Panel> joined = panels(pair, testing::kit_polygons(pair), glm::vec3(0.0f));
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].faces, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(joined[0].outline.size(), 4u);
  EXPECT_EQ(row_of(pair, 32)->count, 5u);

  // Three faces in falling z: the outline's points lie at a = +0 and -0 alike.
  const std::vector<KitFace> falling{side(2, 2, 6), side(2, 2, 4), side(2, 2, 2)};
  const std::vector<Panel> one = panels(falling, testing::kit_polygons(falling), glm::vec3(0.0f));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].outline.size(), 4u);

  // A strip of four in the order 0, 3, 2, 1 along z: joining 2 and 3 hangs the group of 0 and 3
  // under the group of 1 and 2, whose first candidate is 1. Face 0 still belongs to the panel.
  const std::vector<KitFace> strip{side(2, 2, 0), side(2, 2, 6), side(2, 2, 4), side(2, 2, 2)};
  const std::vector<Panel> whole = panels(strip, testing::kit_polygons(strip), glm::vec3(0.0f));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].faces, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(row_of(strip, 32)->count, 5u);

  // Two faces sharing an edge whose union is not convex: its hull is 28, the faces 12 and 14.
  const std::vector<KitFace> ell{
      side(4, 3),
      testing::kit_face(std::vector<glm::vec3>{{1.5f, 0, 4}, {1.5f, 0, 8}, {1.5f, 4, 8}, {1.5f, 3, 4}}, kRoleSidePanel)};
  const std::vector<Panel> apart = panels(ell, testing::kit_polygons(ell), glm::vec3(0.0f));
  ASSERT_EQ(apart.size(), 2u);
  EXPECT_EQ(apart[0].faces, std::vector<std::size_t>{0});
  EXPECT_EQ(apart[1].faces, std::vector<std::size_t>{1});
  EXPECT_EQ(apart[0].outline.size(), 4u);
}

TEST(KitWheels, OnlyOutwardUnaddedSidePanelsAreCandidates) {
  const struct {
    const char* name;
    KitFace face;
    glm::vec3 origin;
    std::size_t panels;
  } cases[] = {
      {"right, facing right", side(8, 2), {0, 0, 0}, 1},
      {"left, facing left", kit_quad({-1.5f, 0, 0}, {0, 2, 0}, {0, 0, 8}, kRoleSidePanel), {0, 0, 0}, 1},
      {"left, facing right", kit_quad({-1.5f, 0, 0}, {0, 0, 8}, {0, 2, 0}, kRoleSidePanel), {0, 0, 0}, 0},
      {"moved left by its piece", side(8, 2), {-3, 0, 0}, 0},
      {"plate role", kit_quad({1.5f, 0, 0}, {0, 0, 8}, {0, 2, 0}, kRoleBoltedPlate), {0, 0, 0}, 0},
      {"facing up", kit_quad({0, 2, 0}, {1, 0, 0}, {0, 0, 8}, kRoleSidePanel), {0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    const std::vector<KitFace> faces{c.face};
    EXPECT_EQ(panels(faces, testing::kit_polygons(faces), c.origin).size(), c.panels) << c.name;
  }
  std::vector<KitFace> added{side(8, 2)};
  added[0].added = 1;
  EXPECT_TRUE(panels(added, testing::kit_polygons(added), glm::vec3(0.0f)).empty());
}

TEST(KitWheels, PanelMeshReplacesTheSide) {
  const std::vector<KitFace> faces{side(8, 2)};
  const Panel panel = panels(faces, testing::kit_polygons(faces), glm::vec3(0.0f))[0];
  const WheelRow row = *place_wheels(panel, faces[0].normal, glm::vec3(0.0f), 32);
  Kit kit;
  std::uint32_t wheels_left = 32;
  std::vector<bool> used(1, false);
  wheels(kit, faces, panel, row, wheels_left, used);
  EXPECT_TRUE(used[0]);
  EXPECT_EQ(kit.wheels, 5u);
  EXPECT_EQ(wheels_left, 27u);
  // Darkened copy, five tyres (60) and hubs (48), a track of 18 segments of three quads, the back.
  ASSERT_EQ(kit.vertices.size(), 4u + 5u * 108u + 18u * 12u + 4u);
  EXPECT_EQ(kit.vertices[0].color, (std::array<std::uint8_t, 4>{44, 43, 40, 26}));
  EXPECT_EQ(kit.vertices.back().color, (std::array<std::uint8_t, 4>{24, 24, 22, 26}));
  EXPECT_NEAR(kit.vertices.back().position.x, 1.52f, 1e-6f);

  // Only the darkened copy lies in the side's plane: the tyres have no bottom cap.
  for (std::size_t t = 2; t < kit.indices.size() / 3; ++t) {
    bool in_plane = true;
    for (std::size_t c = 0; c < 3; ++c) {
      in_plane = in_plane && std::fabs(kit.vertices[kit.indices[3 * t + c]].position.x - 1.5f) < 1e-5f;
    }
    EXPECT_FALSE(in_plane) << t;
  }

  // Hub caps: the last 16 vertices of each wheel carry the hub flag, the tread and a disc of
  // texture coordinates around the wheel's centre.
  for (std::uint32_t w = 0; w < 5; ++w) {
    const std::size_t first_cap = 4 + w * 108 + 92;
    const float centre_z = 0.94f + (7.06f - 0.94f) * static_cast<float>(w) / 4.0f;
    for (std::size_t v = first_cap; v < first_cap + 16; ++v) {
      const ModelVertex& cap = kit.vertices[v];
      EXPECT_TRUE((cap.layer & kHubBit) != 0) << v;
      EXPECT_NEAR(cap.tread.x, 1.0f / 0.65f, 1e-5f);
      EXPECT_NEAR(cap.tread.y, 1.5f, 1e-6f);
      const float u = cap.uv[0] / 65535.0f;
      EXPECT_NEAR(u, (cap.position.z - centre_z) / (0.55f * 0.65f) * 0.5f + 0.5f, 1e-4f) << v;
      EXPECT_NEAR(cap.position.x, 1.5f + 0.12f + 0.065f, 1e-5f);
    }
    EXPECT_EQ(kit.vertices[first_cap - 1].layer & kHubBit, 0u);
  }
}

TEST(KitWheels, TrackLinksFollowItsLength) {
  const struct {
    const char* name;
    float length;
    float links;
  } cases[] = {
      // 2 x 6.12 straight and 16 chords of pi / 8 at radius 0.79, one link per 0.6.
      {"8 x 2", 8, std::round((2 * 6.12f + 16 * 2 * 0.79f * std::sin(std::numbers::pi_v<float> / 16)) / 0.6f)},
      {"200 x 2", 200, 255},
  };
  for (const auto& c : cases) {
    const std::vector<KitFace> faces{side(c.length, 2)};
    const Panel panel = panels(faces, testing::kit_polygons(faces), glm::vec3(0.0f))[0];
    const WheelRow row = *place_wheels(panel, faces[0].normal, glm::vec3(0.0f), 32);
    Kit kit;
    std::uint32_t wheels_left = 32;
    std::vector<bool> used(1, false);
    wheels(kit, faces, panel, row, wheels_left, used);
    const std::size_t track = 4 + row.count * 108;
    for (std::size_t v = track; v < track + 18 * 12; ++v) {
      EXPECT_EQ(kit.vertices[v].uv[1], static_cast<std::uint16_t>(std::round(c.links / 255.0f * 65535.0f))) << c.name;
      EXPECT_EQ(kit.vertices[v].color, (std::array<std::uint8_t, 4>{62, 60, 56, 115}));
    }
    // The track closes: the first segment starts at u = 0, the last ends at u = 1.
    EXPECT_EQ(kit.vertices[track].uv[0], 0u) << c.name;
    EXPECT_EQ(kit.vertices[track + 17 * 12 + 1].uv[0], 65535u) << c.name;
  }
}

}  // namespace
}  // namespace zarn_render::model::kit
