// Ground pads and ground plates of a freshly parsed 3DO model, edited in place before the model
// library builds it: pads lying at ground height are lifted into a thin layer just above the
// ground, and downward ground quads that the file does not mark become the piece's selection
// primitive or are emptied. Pure functions: any thread.
#pragma once

#include <cstddef>

#include "zarn_formats/model3do.hpp"

namespace zarn_render::model::pads {

// Raises every flat primitive lying from 0.75 below to 0.15 above the ground into the layer from
// 0.15 up to at most 0.25 (and below the lowest flat primitive above it). Returns the number of
// vertices moved; a model without pads is left unchanged and gives 0.
std::size_t lift_ground_pads(zarn_formats::model3do::Model3do& model);

// Finds each piece's untextured downward quads lying on the ground and covering at least half the
// model on x and on z: the largest becomes the selection primitive of a piece without one, every
// other is emptied (its index list cleared). Returns the number of such quads found.
std::size_t flag_ground_plates(zarn_formats::model3do::Model3do& model);

}  // namespace zarn_render::model::pads
