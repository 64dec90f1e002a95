// Building pads: where a building stands the drawn ground is flattened to the building's level and
// eased back to the map's heights over a few cells. `Pads` keeps the current map's pads, accepts or
// refuses new ones and computes the levelled heights of any rectangle of cells. Pads change only the
// drawn heights (what is displayed and picked), never the simulation's ground. Used by the terrain
// (`terrain::TerrainHeights`). `add` and `retain_until` on the thread that owns the terrain; `drawn`
// and `apply` only read the pads and may run while other readers do.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarn_render::terrain_pads {

// A rectangle of cells (or vertices), ends exclusive.
struct CellRect {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;

  bool empty() const { return x1 <= x0 || y1 <= y0; }
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// One pad as the game hands it in (32 bytes).
struct Pad {
  int32_t x0 = 0;  // first cell column of the flattened area
  int32_t z0 = 0;  // first cell row
  int32_t x1 = 0;  // last cell column, inclusive
  int32_t z1 = 0;  // last cell row, inclusive
  uint64_t tick = 0;   // the simulation tick at which the pad appeared
  float level = 0.0F;  // the height the area is flattened to
};
static_assert(sizeof(Pad) == 32);

// Cells a pad eases the ground over beyond its own area.
inline constexpr int32_t kReachCells = 6;
// Side of the square bins that index the pads.
inline constexpr int32_t kBinCells = 16;
// A pad may lift dry ground by at most this much.
inline constexpr float kMaxLift = 40.0F;

class Pads {
 public:
  // Empty pads for a map of `width` x `height` cells with its sea level.
  Pads(int32_t width, int32_t height, float sea_level);

  // Adds a pad given the current drawn heights (one per cell, row-major). Returns the widened area
  // to relevel, or none when the pad is refused: a degenerate or off-map area, a level that is not
  // finite, the same area and level as a pad already held, a lift of dry ground over `kMaxLift`, or
  // drawn heights shorter than the map while no pad holds the unlevelled heights yet.
  std::optional<CellRect> add(std::span<const float> drawn_heights, const Pad& pad);

  // Writes the levelled heights of `rect` (clipped to the map) into `drawn_heights` and returns the
  // largest absolute change made. Does nothing and gives 0 when the rectangle is empty, no pad was
  // ever accepted, or `drawn_heights` is shorter than the map. Pieces are computed on the
  // data-parallel pool when there are 5 or more; the result equals the sequential one.
  float apply(CellRect rect, std::span<float> drawn_heights) const;

  // The levelled heights of `rect` clipped to the map, row-major over the clipped rectangle; empty
  // when no pad was ever accepted.
  std::vector<float> drawn(CellRect rect) const;

  // Drops every pad that appeared after `tick` and returns the widened areas of those dropped, in
  // the order they were added. The unlevelled heights stay as they are.
  std::vector<CellRect> retain_until(uint64_t tick);

  std::span<const Pad> pads() const { return pads_; }
  // The drawn heights as they were before any pad; empty until the first pad is accepted.
  const std::vector<float>& base() const { return base_; }
  // The same, for the terrain to write newly derived unlevelled heights into (never resized).
  std::span<float> unlevelled() { return base_; }

 private:
  CellRect widened(const Pad& pad) const;
  void bin(uint32_t index);
  void levelled(CellRect rect, std::span<float> out) const;

  std::vector<Pad> pads_;
  std::vector<std::vector<uint32_t>> bins_;
  std::vector<float> base_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  float sea_level_ = 0.0F;
  int32_t bins_across_ = 0;
};

}  // namespace zarn_render::terrain_pads
