// Smoothing of a piece's normals across gently curved surfaces, and the evening of palette colours
// over the smooth patches of a whole model. Pure functions of the faces they are given: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/vertex.hpp"

namespace zarn_render::model::smooth {

// One polygon of a piece as smoothing sees it.
struct SourceFace {
  std::vector<ModelVertex> vertices;  // in winding order; fewer than three: no area
  glm::vec3 normal{0.0f};             // the face's flat unit normal
  bool added = false;                 // smoothed against every face, never bends the others
};

// A position on a grid of 1/4096 model units (halves away from zero, saturating); two vertices lie
// at the same place exactly when their keys are equal.
using PositionKey = std::array<std::int32_t, 3>;
PositionKey position_key(glm::vec3 position);

// Limits of one call: beyond them nothing changes and 0 is reported.
inline constexpr std::size_t kMaxFaces = 4096;
inline constexpr std::size_t kMaxVertices = 40000;
// More corners than this at one place are left flat.
inline constexpr std::size_t kMaxCornersAtPlace = 64;
// Faces whose normals' dot product is below this meet at a crease.
inline constexpr float kSmoothDot = 0.7072f;

// Smooths a piece's faces in place; faces carrying `added` never change the others' normals.
// Returns the number of corners whose normal now differs from their face's flat normal.
std::size_t smooth_normals(std::span<SourceFace> faces);

// Smooths the faces among themselves. With a mask (one entry per face; empty: none), only corners
// of faces whose entry is set are written, while every face still takes part in the blends.
std::size_t smooth_all(std::span<SourceFace> faces, std::span<const std::uint8_t> mask = {});

// A piece's faces with the piece's rest offset in model space.
struct PieceFaces {
  std::span<SourceFace> faces;
  glm::vec3 offset{0.0f};
};

// Gives every patch of three or more palette-coloured faces joined by smooth edges (across pieces,
// in model space) one colour from its darker half by area, averaged in linear light. Returns the
// number of faces whose colour changed.
std::size_t even_hand_shading(std::span<const PieceFaces> pieces);

}  // namespace zarn_render::model::smooth
