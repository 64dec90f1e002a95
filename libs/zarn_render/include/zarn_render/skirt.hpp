// The extended ground's mesh on the CPU: rings of points round the map's rectangle out to the
// reach, each ring a closed loop with rounded corners, stitched to the ring inside it; and the
// renderer's decision whether the skirt is drawn and at which size. The GPU mesh (sky_pass.hpp)
// uploads what `skirt_geometry` makes. Pure, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

namespace zarn_render::sky {

// The farthest the extended ground reaches beyond the map (world units).
inline constexpr float kMaxSkirtReach = 1'000'000.0F;
// The smallest ring step and point spacing (world units): one map cell.
inline constexpr float kSkirtStep = 16.0F;
// The most vertices one skirt may have; a larger one is not built.
inline constexpr uint64_t kMaxSkirtVertices = 8'000'000;

// One point of a ring: its perimeter parameter (0..8, north side first, clockwise) and its vertex.
struct RingPoint {
  float parameter = 0;
  uint32_t vertex = 0;
};

// The rings' distances from the map's edge: 0, then each step max(15 %, 16 units) further, the last
// exactly at the reach.
std::vector<float> ring_distances(float reach);
// The spacing of a ring's points along its sides: the largest 16 x 2^n not above max(0.2 d, 16).
float ring_spacing(float distance);
// The points of each rounded corner: ceil(d x pi / 2 / spacing) within 2..12.
uint32_t corner_segments(float distance, float spacing);

struct SkirtGeometry {
  // World (x, z) of every vertex, ring after ring.
  std::vector<glm::vec2> vertices;
  std::vector<uint32_t> indices;
  // Each ring's points in perimeter order (kept for tests and tools).
  std::vector<std::vector<RingPoint>> rings;
};

// The mesh round a map of width x height world units out to `reach`; empty when any of the three
// is not positive (or not finite), and when it would exceed kMaxSkirtVertices. The reach is taken
// as at most kMaxSkirtReach.
SkirtGeometry skirt_geometry(float width, float height, float reach);

// What the skirt is built for: the map's size in world units and the reach.
struct SkirtSize {
  float width = 0;
  float height = 0;
  float reach = 0;
  bool operator==(const SkirtSize&) const = default;
};

// The skirt the frame wants: none without a terrain (its size in height samples); else the map's
// size (samples x 16) and the reach clamped to 0..kMaxSkirtReach, 0 in space or with the void.
std::optional<SkirtSize> skirt_size(std::optional<glm::uvec2> map_samples, float reach, bool space, bool void_beyond);

}  // namespace zarn_render::sky
