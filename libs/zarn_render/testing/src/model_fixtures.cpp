#include "zarn_render/testing/model_fixtures.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <utility>

#include <glm/geometric.hpp>

namespace zarn_render::testing {
namespace {

using zarn_formats::testing::PieceFixture;
using zarn_formats::testing::PrimitiveFixture;

constexpr float kFixedPointOne = 65536.0f;
constexpr std::uint32_t kBoxColour = 10;
constexpr std::uint32_t kSheetColour = 12;

// Appends a model-space point to the piece and returns its index.
std::int16_t add_vertex(PieceFixture& piece, glm::vec3 point) {
  piece.vertices.push_back(fixed_point(point));
  return static_cast<std::int16_t>(piece.vertices.size() - 1);
}

// A quad whose corners run clockwise seen from the side `outward` points to: the order in which
// a classic model's faces look outward.
PrimitiveFixture outward_quad(PieceFixture& piece, std::array<glm::vec3, 4> corners, glm::vec3 outward,
                              std::uint32_t colour, std::optional<std::string> texture = std::nullopt) {
  const glm::vec3 right_handed = glm::cross(corners[1] - corners[0], corners[2] - corners[1]);
  if (glm::dot(right_handed, outward) > 0.0f) {
    std::swap(corners[1], corners[3]);
  }
  std::vector<std::int16_t> indices;
  for (const glm::vec3& corner : corners) {
    indices.push_back(add_vertex(piece, corner));
  }
  return polygon(std::move(indices), colour, std::move(texture));
}

// The six faces of an axis-aligned box, each facing out; `skip_bottom` leaves the floor open.
void add_box(PieceFixture& piece, glm::vec3 low, glm::vec3 high, std::uint32_t colour, bool skip_bottom = false) {
  for (int axis = 0; axis < 3; ++axis) {
    for (const int side : {0, 1}) {
      if (skip_bottom && axis == 1 && side == 0) {
        continue;
      }
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      std::array<glm::vec3, 4> corners{};
      const std::array<std::array<int, 2>, 4> steps{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
      for (std::size_t k = 0; k < 4; ++k) {
        glm::vec3 point(0.0f);
        point[axis] = side ? high[axis] : low[axis];
        point[u] = steps[k][0] ? high[u] : low[u];
        point[v] = steps[k][1] ? high[v] : low[v];
        corners[k] = point;
      }
      glm::vec3 outward(0.0f);
      outward[axis] = side ? 1.0f : -1.0f;
      piece.primitives.push_back(outward_quad(piece, corners, outward, colour));
    }
  }
}

PieceFixture box_piece(std::string name, glm::vec3 low, glm::vec3 high, bool skip_bottom = false) {
  PieceFixture piece;
  piece.name = std::move(name);
  add_box(piece, low, high, kBoxColour, skip_bottom);
  return piece;
}

PieceFixture sheet_piece(bool with_back) {
  PieceFixture piece;
  piece.name = "sheet";
  const std::array<glm::vec3, 4> corners{glm::vec3{-10, 0, 0}, glm::vec3{10, 0, 0}, glm::vec3{10, 2, 0},
                                         glm::vec3{-10, 2, 0}};
  piece.primitives.push_back(outward_quad(piece, corners, {0, 0, 1}, kSheetColour));
  if (with_back) {
    piece.primitives.push_back(polygon({3, 2, 1, 0}, kSheetColour));
  }
  return piece;
}

PieceFixture logo_piece(std::array<glm::vec3, 4> corners) {
  PieceFixture piece;
  piece.name = "logo";
  piece.primitives.push_back(outward_quad(piece, corners, {0, 0, 1}, 0, "ArmLogo"));
  return piece;
}

std::vector<PieceFixture> turret() {
  PieceFixture flare;
  flare.name = "flare";
  flare.offset = fixed_point({0, 0, -4});
  flare.vertices.push_back(fixed_point({0, 0, 0}));
  flare.primitives.push_back(polygon({0}));

  PieceFixture barrel = box_piece("barrel", {-0.5f, -0.5f, -4}, {0.5f, 0.5f, 0});
  barrel.offset = fixed_point({0, 1, -2});
  barrel.children.push_back(std::move(flare));

  PieceFixture top = box_piece("turret", {-2, 0, -2}, {2, 2, 2});
  top.offset = fixed_point({0, 4, 0});
  top.children.push_back(std::move(barrel));

  PieceFixture base = box_piece("base", {-4, 0, -4}, {4, 4, 4});
  base.children.push_back(std::move(top));
  return {std::move(base)};
}

std::vector<PieceFixture> ground_plate() {
  PieceFixture plate;
  plate.name = "ground";
  const std::array<glm::vec3, 4> corners{glm::vec3{-6, 0, -6}, glm::vec3{6, 0, -6}, glm::vec3{6, 0, 6},
                                         glm::vec3{-6, 0, 6}};
  plate.primitives.push_back(outward_quad(plate, corners, {0, -1, 0}, kBoxColour));
  PieceFixture base = box_piece("base", {-4, 0, -4}, {4, 4, 4});
  base.children.push_back(std::move(plate));
  return {std::move(base)};
}

std::vector<PieceFixture> tracked() {
  PieceFixture hull = box_piece("hull", {-5, 1, -8}, {5, 4, 8});
  hull.primitives[3].texture = "hulltop";  // the +y face of add_box's order (x-, x+, y-, y+, ...)
  for (const float side : {-1.0f, 1.0f}) {
    const float x = 5.5f * side;
    const std::array<glm::vec3, 4> corners{glm::vec3{x, 0, -8}, glm::vec3{x, 0, 8}, glm::vec3{x, 2, 8},
                                           glm::vec3{x, 2, -8}};
    hull.primitives.push_back(outward_quad(hull, corners, {side, 0, 0}, 0, "tracks01"));
  }
  return {std::move(hull)};
}

struct Entry {
  std::string_view name;
  std::function<std::vector<PieceFixture>()> make;
};

const std::array<Entry, 9>& entries() {
  static const std::array<Entry, 9> table{{
      {"box", [] { return std::vector{box_piece("base", {-4, 0, -4}, {4, 8, 4})}; }},
      {"open_box", [] { return std::vector{box_piece("base", {-4, 0, -4}, {4, 8, 4}, true)}; }},
      {"lone_sheet", [] { return std::vector{sheet_piece(false)}; }},
      {"sheet_with_back", [] { return std::vector{sheet_piece(true)}; }},
      {"logo_trapezoid", [] { return std::vector{logo_piece({glm::vec3{0, 0, 0}, {8, 0, 0}, {6, 4, 0}, {2, 4, 0}})}; }},
      {"logo_rectangle", [] { return std::vector{logo_piece({glm::vec3{0, 0, 0}, {6, 0, 0}, {6, 4, 0}, {0, 4, 0}})}; }},
      {"turret", turret},
      {"ground_plate", ground_plate},
      {"tracked", tracked},
  }};
  return table;
}

}  // namespace

zarn_formats::model3do::Vec3 fixed_point(glm::vec3 model_space) {
  const auto fixed = [](float value) { return static_cast<std::int32_t>(std::lround(value * kFixedPointOne)); };
  return {fixed(model_space.x), fixed(model_space.y), fixed(-model_space.z)};
}

zarn_formats::testing::PrimitiveFixture polygon(std::vector<std::int16_t> corners, std::uint32_t colour,
                                                std::optional<std::string> texture) {
  return {colour, std::move(corners), std::move(texture)};
}

std::span<const std::string_view> model_fixture_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> list;
    for (const Entry& entry : entries()) {
      list.push_back(entry.name);
    }
    return list;
  }();
  return names;
}

zarn_base::Bytes model_fixture_bytes(std::string_view name) {
  for (const Entry& entry : entries()) {
    if (entry.name == name) {
      return zarn_formats::testing::write_3do(entry.make());
    }
  }
  return {};
}

std::optional<zarn_formats::model3do::Model3do> model_fixture(std::string_view name) {
  const zarn_base::Bytes bytes = model_fixture_bytes(name);
  if (bytes.empty()) {
    return std::nullopt;
  }
  auto model = zarn_formats::model3do::Model3do::parse(bytes);
  if (!model) {
    return std::nullopt;
  }
  return std::move(*model);
}

}  // namespace zarn_render::testing
