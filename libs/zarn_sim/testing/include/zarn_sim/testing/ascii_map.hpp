// Maps for the movement tests, benchmarks and fuzz seeds: small maps drawn as ASCII art, one
// character per cell, and larger patterned terrains with hills, lakes, cliffs and holes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "zarn_formats/tnt.hpp"

namespace zarn_sim::testing {

// The sea level of the drawn maps and the ground heights the characters stand for.
inline constexpr std::int32_t kAsciiSeaLevel = 20;
inline constexpr std::uint8_t kAsciiGround = 40;   // '.', '#', 'X': dry, depth -20
inline constexpr std::uint8_t kAsciiShallow = 10;  // '~': water 10 deep
inline constexpr std::uint8_t kAsciiDeep = 0;      // '_': water 20 deep
inline constexpr std::uint8_t kAsciiHill = 100;    // '^': a peak 60 above the ground

// A map whose rows (along z, top first) are the given texts (characters along x): '.' dry ground,
// '~' shallow water, '_' deep water, '^' a hill top, '#' ground the map marks impassable (its
// extension block is present then), 'X' a void cell. Rows shorter than the first are padded with
// '.'; any other character is ground. One tile, no feature names.
zarn_formats::tnt::TntMap ascii_map(std::initializer_list<std::string_view> rows);

// A width x height map of dry, flat ground ('.' everywhere).
zarn_formats::tnt::TntMap flat_map(std::uint32_t width, std::uint32_t height);

// A width x height terrain from `seed`: rolling heights of 0 ... 95 around sea level 30 (so lakes
// and coasts), steep ridges, walls marked impassable with one-cell gaps, about 1 % more cells
// marked and 0.5 % void.
zarn_formats::tnt::TntMap terrain_map(std::uint32_t width, std::uint32_t height, std::uint64_t seed);

}  // namespace zarn_sim::testing
