// Joint supports: a closed block under each hub plate of a model, the thin, level, single-sheet
// plate piece that several children (legs, arms, turrets) hang from above and below. The block
// reaches from the lowest to the highest attachment point of the plate's children so that they
// join onto something solid. Pure functions: any thread; they allocate only their results.
#pragma once

#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_formats/model3do.hpp"
#include "zarn_render/model/piece_views.hpp"

namespace zarn_render::model::joints {

using Polygon = std::vector<glm::vec3>;

// The new polygons of every piece, in piece order (`pieces` pairs with the model's pieces): a
// prism for each hub plate, nothing for every other piece.
std::vector<std::vector<Polygon>> supports(const zarn_formats::model3do::Model3do& model,
                                           std::span<const PiecePolygons> pieces);

// The convex hull of the points in the x-z plane (monotone chain), as input points starting at
// the least (x, z) and turning positively; one point gives none, two distinct points both.
Polygon convex_hull(Polygon points);

// The prism over an outline between two heights: bottom (facing down), top (facing up), then one
// side per outline edge facing away from the outline's centroid. Either winding gives one solid.
std::vector<Polygon> extrude(const Polygon& outline, float low, float high);

// Whether any polygon, shifted by `offset` in x and z, overlaps the convex outline in x-z.
bool overlaps(const Polygon& outline, std::span<const Polygon> polygons, glm::vec3 offset);

}  // namespace zarn_render::model::joints
