#include "zarn_render/model/kit/build.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "zarn_render/testing/kit_fixtures.hpp"

namespace zarn_render::model::kit {
namespace {

using testing::kit_quad;

constexpr float kNoLimit = std::numeric_limits<float>::infinity();
const glm::vec3 kUp{0, 1, 0};

std::vector<float> clearances_of(std::span<const KitFace> faces, const Context& context) {
  return clearances(faces, testing::kit_polygons(faces), context);
}

// A square facing up at height y, `side` long, starting at (x, z).
KitFace up_square(float side, float y = 0.0f, float x = 0.0f, float z = 0.0f,
                  std::uint8_t role = kRoleBoltedPlate) {
  return kit_quad({x, y, z}, {side, 0, 0}, {0, 0, side}, role);
}

// The same face with every vertex normal leaning toward +x, or only the listed ones.
KitFace bent(KitFace face, std::vector<std::size_t> which = {}) {
  const auto lean = pack_normal(glm::normalize(glm::vec3(0.2f, 1.0f, 0.0f)), 0.5f);
  for (std::size_t i = 0; i < face.vertices.size(); ++i) {
    if (which.empty() || std::ranges::find(which, i) != which.end()) {
      face.vertices[i].normal = lean;
    }
  }
  return face;
}

TEST(KitBuild, RoomInFrontIsMeasuredToOtherPiecesParallelFaces) {
  const struct {
    const char* name;
    KitFace other;
    std::size_t other_piece;
    glm::vec3 origin;
    float clearance;
  } cases[] = {
      {"0.05 in front", up_square(4, 0.05f), 1, {0, 0, 0}, 0.0f},
      {"0.3 in front", up_square(4, 0.3f), 1, {0, 0, 0}, 0.27f},
      {"0.3 in front, smaller", up_square(1, 0.3f, 1.5f, 1.5f), 1, {0, 0, 0}, 0.27f},
      {"0.02 behind", up_square(4, -0.02f), 1, {0, 0, 0}, kNoLimit},
      {"0.5 in front", up_square(4, 0.5f), 1, {0, 0, 0}, kNoLimit},
      {"own piece", up_square(4, 0.3f), 0, {0, 0, 0}, kNoLimit},
      {"beside, touching", up_square(4, 0.3f, 4.0f), 1, {0, 0, 0}, kNoLimit},
      {"facing down", kit_quad({0, 0.3f, 0}, {0, 0, 4}, {4, 0, 0}), 1, {0, 0, 0}, kNoLimit},
      {"piece raised 0.2", up_square(4, 0.3f), 1, {0, 0.2f, 0}, 0.07f},
  };
  for (const auto& c : cases) {
    const std::vector<Neighbour> neighbours = testing::kit_neighbours(std::vector<KitFace>{c.other}, c.other_piece);
    ASSERT_EQ(neighbours.size(), 1u) << c.name;
    const std::vector<KitFace> faces{up_square(4)};
    const std::vector<float> room = clearances_of(faces, {neighbours, 0, c.origin});
    if (std::isinf(c.clearance)) {
      EXPECT_TRUE(std::isinf(room[0])) << c.name << ": " << room[0];
    } else {
      EXPECT_NEAR(room[0], c.clearance, 1e-5f) << c.name;
    }
  }
}

TEST(KitBuild, FacesDrawnTwiceHaveNoRoom) {
  KitFace added = up_square(4);
  added.added = 1;
  const struct {
    const char* name;
    std::vector<KitFace> faces;
    std::vector<bool> no_room;
  } cases[] = {
      {"twice", {up_square(4), up_square(4)}, {true, true}},
      {"smaller copy on it", {up_square(4), up_square(1, 0.2f, 1, 1)}, {true, true}},
      {"second added", {up_square(4), added}, {false, true}},
      {"first added", {added, up_square(4)}, {true, false}},
      {"both added", {added, added}, {true, true}},
      {"back to back", {up_square(4), kit_quad({0, 0, 0}, {0, 0, 4}, {4, 0, 0})}, {false, false}},
      {"0.5 apart", {up_square(4), up_square(4, 0.5f)}, {false, false}},
      {"side by side", {up_square(4), up_square(4, 0, 4)}, {false, false}},
  };
  for (const auto& c : cases) {
    const std::vector<float> room = clearances_of(c.faces, {});
    for (std::size_t i = 0; i < room.size(); ++i) {
      EXPECT_EQ(room[i] == 0.0f, c.no_room[i]) << c.name << " face " << i;
    }
  }
}

TEST(KitBuild, EachFaceBecomesWhatItsRoleShapeAndNormalsAllow) {
  const KitFace triangle = testing::kit_face(std::vector<glm::vec3>{{0, 0, 0}, {5, 0, 0}, {0, 0, 4}});
  const struct {
    const char* name;
    KitFace face;
    std::uint32_t plates;
    std::uint32_t bolts;
  } cases[] = {
      {"role 0, 6 x 6", up_square(6), 1, 4},
      {"role 0, area 4.9", kit_quad({0, 0, 0}, {7, 0, 0}, {0, 0, 0.7f}), 0, 0},
      {"role 0, triangle of area 10", triangle, 1, 0},
      {"role 0, smoothed all round", bent(up_square(6)), 0, 0},
      {"role 0, one rounded edge", bent(up_square(6), {1, 2}), 1, 4},
      {"role 0, last and first bent", bent(up_square(6), {3, 0}), 1, 4},
      {"role 0, opposite corners bent", bent(up_square(6), {0, 2}), 0, 0},
      {"role 0, one corner bent", bent(up_square(6), {1}), 0, 0},
      {"role 1, 6 x 6", up_square(6, 0, 0, 0, kRolePlate), 1, 0},
      {"role 1, area 4.9", kit_quad({0, 0, 0}, {7, 0, 0}, {0, 0, 0.7f}, kRolePlate), 0, 0},
      {"role 1, smoothed, no neighbour", bent(up_square(6, 0, 0, 0, kRolePlate)), 0, 0},
      {"role 3", up_square(6, 0, 0, 0, 3), 0, 0},
      {"side panel without wheels", up_square(6, 0, 0, 0, kRoleSidePanel), 0, 0},
  };
  for (const auto& c : cases) {
    Allowance allowance;
    const std::vector<KitFace> faces{c.face};
    const Kit kit = build(faces, {}, allowance);
    EXPECT_EQ(kit.plates, c.plates) << c.name;
    EXPECT_EQ(kit.bolts, c.bolts) << c.name;
    EXPECT_EQ(allowance.bolts, 48u - c.bolts) << c.name;
    if (c.plates == 0) {
      // Copied as it is, each triangle facing the way the face does.
      EXPECT_EQ(kit.vertices.size(), c.face.vertices.size()) << c.name;
      ASSERT_EQ(kit.indices.size(), (c.face.vertices.size() - 2) * 3) << c.name;
      for (std::size_t t = 0; t < kit.indices.size() / 3; ++t) {
        const glm::vec3 a = kit.vertices[kit.indices[3 * t]].position;
        const glm::vec3 g = glm::cross(kit.vertices[kit.indices[3 * t + 1]].position - a,
                                       kit.vertices[kit.indices[3 * t + 2]].position - a);
        EXPECT_GT(glm::dot(g, c.face.normal), 0.0f) << c.name;
      }
    }
  }
}

TEST(KitBuild, SmoothedPlateFacesMayLeanOnSmallerNeighbours) {
  // A bent role-1 face sharing its edge x = 6 with a coplanar neighbour.
  const struct {
    const char* name;
    KitFace neighbour;
    std::uint32_t plates;
  } cases[] = {
      // Neighbours of no kit role of their own, sharing the corners (6, 0, 0) and (6, 0, 6).
      {"neighbour of a third its size", kit_quad({6, 0, 0}, {2, 0, 0}, {0, 0, 6}, 3), 1},
      {"neighbour as large", kit_quad({6, 0, 0}, {6, 0, 0}, {0, 0, 6}, 3), 0},
      {"neighbour bent beyond 45 degrees", kit_quad({6, 0, 0}, {0, 2, 0}, {0, 0, 6}, 3), 0},
      {"neighbour sharing one corner", kit_quad({6, 0, 0}, {2, 0, 0}, {0, 0, 2}, 3), 0},
  };
  for (const auto& c : cases) {
    Allowance allowance;
    const std::vector<KitFace> faces{bent(up_square(6, 0, 0, 0, kRolePlate)), c.neighbour};
    EXPECT_EQ(build(faces, {}, allowance).plates, c.plates) << c.name;
  }
}

TEST(KitBuild, LargePiecesGetNoPlates) {
  const std::vector<KitFace> deck = testing::kit_deck(64, 64, 3, 0, kRolePlate);
  const struct {
    std::size_t faces;
    std::uint32_t plates;
  } cases[] = {{3000, 0}, {2049, 0}, {2048, 2048}};
  for (const auto& c : cases) {
    Allowance allowance;
    const Kit kit = build(std::span(deck).first(c.faces), {}, allowance);
    EXPECT_EQ(kit.plates, c.plates) << c.faces << " faces";
  }
}

TEST(KitBuild, AllowanceRunsOutAcrossPieces) {
  Allowance allowance{6, 7};
  const std::vector<KitFace> vehicle = testing::kit_vehicle();
  const std::vector<KitFace> plated{up_square(6)};

  const Kit first = build(vehicle, {}, allowance);
  EXPECT_EQ(first.wheels, 7u);  // 5 on the right, the 2 left on the left
  EXPECT_EQ(first.plates, 1u);  // the deck
  EXPECT_EQ(allowance.wheels, 0u);
  const Kit second = build(vehicle, {}, allowance);
  EXPECT_EQ(second.wheels, 0u);
  EXPECT_EQ(second.plates, 1u);

  EXPECT_EQ(build(plated, {}, allowance).bolts, 4u);
  EXPECT_EQ(allowance.bolts, 2u);
  const Kit last = build(plated, {}, allowance);
  EXPECT_EQ(last.plates, 1u);
  EXPECT_EQ(last.bolts, 0u);
}

TEST(KitBuild, NeighbourIsAConvexFaceWithItsReach) {
  const std::optional<Neighbour> square =
      Neighbour::create(3, {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}}, kUp);
  ASSERT_TRUE(square);
  EXPECT_EQ(square->piece, 3u);
  EXPECT_EQ(square->polygon.centre, glm::vec3(1, 0, 1));
  EXPECT_NEAR(square->polygon.area, 4.0f, 1e-5f);
  EXPECT_NEAR(square->radius, std::sqrt(2.0f), 1e-6f);
  EXPECT_FALSE(Neighbour::create(3, {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}, {1, 0, 2}, {0, 0, 2}}, kUp));

  // Inside with a margin of 0.05, whatever the height.
  const struct {
    glm::vec3 point;
    bool in;
  } cases[] = {{{1, 0, 1}, true}, {{1, 5, 1}, true}, {{-0.04f, 0, 1}, true}, {{-0.06f, 0, 1}, false},
               {{1, 0, 2.06f}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(inside(square->polygon, kUp, c.point), c.in) << c.point.x << " " << c.point.y << " " << c.point.z;
  }
}

}  // namespace
}  // namespace zarn_render::model::kit
