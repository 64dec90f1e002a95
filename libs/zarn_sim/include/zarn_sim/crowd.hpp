// The crowd grid: unit bodies bucketed by position so that overlapping bodies can be pushed apart.
// Owned by the simulation between ticks and rebuilt by the crowd pass of every tick. Each body's
// push reads only the grid, the bodies and the units as they were before the pass, so pushes may be
// computed on any thread; the grid is built on one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit.hpp"

namespace zarn_sim::crowd {

// One unit's body in the crowd: where it stands, how wide it is and which way it faces.
struct Body {
  fixed::Fx x;
  fixed::Fx z;
  fixed::Fx radius;
  fixed::Fx sin;  // of the heading
  fixed::Fx cos;
  std::uint32_t slot = 0;
  std::uint8_t owner = 0;
  bool moving = false;
  bool yielding = false;  // holding back after a jam: head-on friends and idle friends stop pushing
  friend bool operator==(const Body&, const Body&) = default;
};

// How far the crowd pushes one body this tick; `flag` marks a jam the unit must not push through.
struct Push {
  fixed::Fx dx;
  fixed::Fx dz;
  std::uint32_t slot = 0;
  bool flag = false;
  friend bool operator==(const Push&, const Push&) = default;
};

// Buckets of 64 x 64 world units (4 x 4 cells), row by row.
struct CrowdGrid {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::vector<std::uint32_t> starts;  // per bucket and one more, the first entry of `items`
  std::vector<std::uint32_t> items;   // body indices, bucket by bucket, in body order within one
  fixed::Fx largest;                  // the largest body radius
  friend bool operator==(const CrowdGrid&, const CrowdGrid&) = default;

  // Buckets `bodies` over a map of `width` x `height` cells (width / 4 + 1 by height / 4 + 1
  // buckets); positions off the map fall into the edge buckets. Reuses the lists' storage.
  void build(std::span<const Body> bodies, std::uint32_t width, std::uint32_t height);
};

// The push that the bodies overlapping body `index` give it, the share of each overlap depending
// on who moves, averaged and cut to 2.0 on the larger axis; none when nothing pushes it or when its
// unit (in `units`) leaves its factory or is held by its script.
std::optional<Push> body_push(const CrowdGrid& grid, std::span<const Body> bodies, std::size_t index,
                              std::span<const std::optional<unit::Unit>> units);

}  // namespace zarn_sim::crowd
