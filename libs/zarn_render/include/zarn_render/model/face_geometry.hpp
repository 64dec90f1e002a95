// The small geometry of one face that the model build, the mending stages and the surfaced models
// share: the face normal, its area, texture coordinates for faces without their own, the brushed
// layout of long panels, and the corners of a 3DO primitive in model space. Pure functions: any
// thread; they allocate only their results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "zarn_formats/model3do.hpp"
#include "zarn_render/model/kit/paint_map.hpp"
#include "zarn_render/model/vertex.hpp"

namespace zarn_render::model {

// A 3DO vertex in model space: (x / 65536, y / 65536, -z / 65536); the flipped z reverses the
// turning sense of every corner list.
glm::vec3 model_position(zarn_formats::model3do::Vec3 vertex);

// Newell's sum over a polygon's edges (the closing edge last), accumulated in single precision in
// edge order; not normalised: its length is twice the area of a flat polygon.
glm::vec3 newell_sum(std::span<const glm::vec3> points);

// The unit normal of a polygon: Newell's sum over its edges (the closing edge last), negated and
// normalised; (0, -1, 0) when it has no area or the sum is not finite.
glm::vec3 face_normal(std::span<const glm::vec3> points);

// The area of a face from its vertices' positions, as a fan from the first corner; 0 for fewer
// than three corners.
float face_area(std::span<const ModelVertex> vertices);

// Texture coordinates for a face without its own, one per corner: fixed corners for triangles and
// quads, else the face projected on its plane and stretched over 0..1. Fewer than two corners give
// an empty list.
std::vector<glm::vec2> polygon_uvs(std::span<const glm::vec3> points, glm::vec3 normal);

// Coordinates that lay a four-cornered face along one two-texel streak of a texture stretched at
// least three times more one way than the other; none without a map (null), for other faces, or
// when the paint is not streaky along the stretched direction.
std::optional<std::array<glm::vec2, 4>> brushed_uvs(std::span<const glm::vec3> points, const kit::PaintMap* paint);

// The model-space corners of a primitive. An index past the piece's vertices sets `error` and ends
// the list there (the corners read so far stay).
std::vector<glm::vec3> primitive_points(std::span<const std::uint16_t> indices,
                                        std::span<const zarn_formats::model3do::Vec3> vertices, bool& error);

}  // namespace zarn_render::model
