// Named 3DO models for the tests, benchmarks and pictures of the model library and model mending:
// each is written with the 3DO test writer and read back with Model3do::parse, so every user sees
// exactly what the reader makes of it. Corners are given in model space (y up, the 3DO z negated).
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/model3do.hpp"
#include "zarn_formats/testing/model3do_writer.hpp"

namespace zarn_render::testing {

// The 3DO vertex (16.16 fixed point, z negated) of a model-space point.
zarn_formats::model3do::Vec3 fixed_point(glm::vec3 model_space);

// A flat-coloured or textured primitive over the given corners of a piece's vertex list.
zarn_formats::testing::PrimitiveFixture polygon(std::vector<std::int16_t> corners, std::uint32_t colour = 0,
                                                std::optional<std::string> texture = std::nullopt);

// The names of every fixture:
//   "box"             one closed 8 x 8 x 8 cube, its faces turned outward, palette colour 10
//   "open_box"        the cube without its bottom face
//   "lone_sheet"      one upright untextured 20 x 2 sheet standing alone
//   "sheet_with_back" the sheet and a copy of it with its corners in reverse order
//   "logo_trapezoid"  one quad textured "ArmLogo", a trapezoid far from a parallelogram
//   "logo_rectangle"  the same texture on a 6 x 4 rectangle
//   "turret"          a base cube, a turret piece above it, a barrel on the turret and a "flare"
//                     effect point at the barrel's end
//   "ground_plate"    a base cube with a child piece that is one untextured quad lying on the
//                     ground facing down
//   "tracked"         a hull with two "tracks01" side faces and a textured top
std::span<const std::string_view> model_fixture_names();

// The fixture's 3DO bytes; empty for an unknown name.
zarn_base::Bytes model_fixture_bytes(std::string_view name);

// The fixture read back; none for an unknown name.
std::optional<zarn_formats::model3do::Model3do> model_fixture(std::string_view name);

}  // namespace zarn_render::testing
