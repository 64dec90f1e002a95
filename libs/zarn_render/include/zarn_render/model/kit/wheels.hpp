// Side panels, wheels and tracks: the flat sides of a vehicle whose wheels are only painted on are
// joined into panels, and a long enough panel gets a row of wheels (tyre and hub) in a closed
// track over a darkened copy of the side. Pure functions of their arguments: any thread (the kit
// calls them on the model build's thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/kit/mesh.hpp"

namespace zarn_render::model::kit {

// One flat side: its faces (indices into the piece's faces) and its outline in the piece's frame.
struct Panel {
  std::vector<std::size_t> faces;
  std::vector<glm::vec3> outline;
};

// The piece's side panels in order: side-panel faces that look away from the model's middle plane
// x = 0 (`origin` is the piece's origin in the model), coplanar neighbours joined where their
// union is convex, every other candidate a panel of its own. `polygons` holds each face's convex
// polygon, or none.
std::vector<Panel> panels(std::span<const KitFace> faces, std::span<const std::optional<Polygon>> polygons,
                          glm::vec3 origin);

// Where the wheels of a panel go, in its frame: a along `u` (the length), b along `v` (up).
struct WheelRow {
  glm::vec3 origin{0.0f};  // the outline's first point
  glm::vec3 normal{0.0f};  // of the panel's first face: the wheels' axis
  glm::vec3 u{0.0f};
  glm::vec3 v{0.0f};
  float radius = 0.0f;        // of the track's outside
  float track = 0.0f;         // the track's thickness
  float inner = 0.0f;         // the track's inside radius
  float tyre = 0.0f;          // the tyres' radius
  float spacing = 0.0f;       // the least distance between wheel centres
  float height = 0.0f;        // b of the wheel centres
  float low = 0.0f;           // a of the first wheel
  float high = 0.0f;          // a of the last
  std::uint32_t count = 0;    // 2 to 12
  float hub = 0.0f;           // the tyres' width
  float rim_step = 0.0f;      // how far the hubs stand out of the tyres
  float side = 0.0f;          // the panel's mean x in the model
};

// The row of wheels that fits the panel with `wheels_left` (the model's wheels left); none when the
// panel is too short, too low or too narrow, or fewer than two wheels are left.
std::optional<WheelRow> place_wheels(const Panel& panel, glm::vec3 normal, glm::vec3 origin,
                                     std::uint32_t wheels_left);

// Adds a placed panel's meshes (the darkened copy, the wheels, the track and the back shell), takes
// its wheels from `wheels_left` and marks its faces in `used`.
void wheels(Kit& kit, std::span<const KitFace> faces, const Panel& panel, const WheelRow& row,
            std::uint32_t& wheels_left, std::vector<bool>& used);

// Every side panel of the piece that takes wheels, in order.
void side_panels(Kit& kit, std::span<const KitFace> faces, std::span<const std::optional<Polygon>> polygons,
                 glm::vec3 origin, std::uint32_t& wheels_left, std::vector<bool>& used);

}  // namespace zarn_render::model::kit
