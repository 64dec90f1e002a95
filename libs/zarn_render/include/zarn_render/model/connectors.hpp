// Connector tubes: thin metal rods, with a dark sleeve and collar where the pieces lie well apart,
// linking the separate pieces of a few walking units, listed in a built-in table by model name.
// Every vertex belongs to one of the two pieces and names the other. Pure functions: any thread
// (the warning for a missing piece goes to the log).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/vertex.hpp"

namespace zarn_render::model::connectors {

// A mesh fragment: vertices and three indices a triangle into them.
struct Connectors {
  std::vector<ModelVertex> vertices;
  std::vector<std::uint32_t> indices;
};

struct Material {
  float metallic = 0.0f;
  std::array<std::uint8_t, 3> colour{};
  float roughness = 0.0f;
};
inline constexpr Material kRod{0.9f, {132, 134, 136}, 0.28f};
inline constexpr Material kSleeve{0.55f, {58, 58, 55}, 0.62f};

// One end of a tube: its piece, its model-space position and the piece at the other end.
struct TubeEnd {
  std::uint16_t piece = 0;
  glm::vec3 position{0.0f};
  std::uint16_t other = 0;
};

// A corner for `face`: its model-space position and its vertex (positioned on its own piece).
struct Corner {
  glm::vec3 model_position{0.0f};
  ModelVertex vertex;
};

inline constexpr int kSegments = 10;

// A piece's polygons as lists of positions.
using Polygons = std::vector<std::vector<glm::vec3>>;

// The connectors of a model (a file path or a bare name); empty when it has no row in the table or
// no connector could be built. `polygons` are piece-local; `offsets` are the pieces' rest origins.
Connectors build(std::string_view model, std::span<const std::string> names, std::span<const Polygons> polygons,
                 std::span<const glm::vec3> offsets);

// Appends a capless tube of ten segments (40 vertices, 20 triangles) from end `a` to end `b`.
void tube(Connectors& out, const TubeEnd& a, const TubeEnd& b, const Material& material,
          std::span<const glm::vec3> offsets, float radius);

// Appends a polygon as a triangle fan, turned so that its normal points along `outward`.
void face(Connectors& out, std::vector<Corner> corners, glm::vec3 outward);

// The heights at which the vertical line through (x, z) meets the polygons, in the order found.
std::vector<float> heights(std::span<const std::vector<glm::vec3>> polygons, float x, float z);

}  // namespace zarn_render::model::connectors
