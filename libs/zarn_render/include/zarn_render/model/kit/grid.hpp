// Plate grids: a large four-cornered face cut into up to 3 x 3 cells, each a plate of its own, with
// the cuts moved onto quiet lines of the face's paint (panel lines or plain areas). Pure functions
// of their arguments: any thread (the kit calls them on the model build's thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/kit/mesh.hpp"

namespace zarn_render::model::kit {

// The two ends of the cut at position x across the face.
using CutLine = std::function<std::pair<glm::vec3, glm::vec3>(float)>;

// The cut positions of n bands: 0, one cut near each i / n, 1. Without a paint map the cuts lie at
// i / n; with one, each cut takes the nearby line along which the paint varies least, and is
// dropped when every line nearby crosses painted detail.
std::vector<float> parts(const KitFace& face, std::size_t n, const CutLine& line);

// Makes the face's plates as a grid of cells (plates, bolts from `bolts_left`); false, adding
// nothing, when the face is to be one plate (too small, sides not parallel, or every cut
// dropped). `polygon` is the face's convex polygon of four points.
bool grid(Kit& kit, const KitFace& face, const Polygon& polygon, float clearance, std::uint32_t& bolts_left);

}  // namespace zarn_render::model::kit
