#include "zarn_render/terrain_pads.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include <tbb/parallel_for.h>

#include "zarn_base/numeric.hpp"

namespace zarn_render::terrain_pads {

namespace {

// Below this many bin pieces a rectangle is levelled on the calling thread.
constexpr std::size_t kParallelPieces = 5;
// The ease back to the map's heights spans |difference| / 5 cells, 2 to 6.
constexpr float kRampUnitsPerCell = 5.0F;
constexpr float kMinRampCells = 2.0F;
constexpr float kMaxRampCells = 6.0F;
// The blend never carries ground across the waterline by more than this.
constexpr float kWaterlineMargin = 0.25F;

int32_t clamp32(int64_t value) { return zarn_base::saturate_cast<int32_t>(value); }

bool contains(const Pad& pad, int64_t x, int64_t z) {
  return pad.x0 <= x && x <= pad.x1 && pad.z0 <= z && z <= pad.z1;
}

// Strict overlap of two pads' areas: pads that only share an edge line of cells do not overlap.
bool overlap(const Pad& p, const Pad& q) {
  return p.z0 < q.z1 && q.z0 < p.z1 && q.x0 < p.x1 && p.x0 < q.x1;
}

}  // namespace

Pads::Pads(int32_t width, int32_t height, float sea_level)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), sea_level_(sea_level) {
  bins_across_ = clamp32((int64_t{width_} + kBinCells - 1) / kBinCells);
  const int64_t bins_down = (int64_t{height_} + kBinCells - 1) / kBinCells;
  bins_.resize(static_cast<std::size_t>(int64_t{bins_across_} * bins_down));
}

// The part of the ground a pad may change. Computed in 64 bits: a pad from a damaged saved battle
// may hold any coordinates.
CellRect Pads::widened(const Pad& pad) const {
  return CellRect{
      .x0 = clamp32(std::max<int64_t>(int64_t{pad.x0} - kReachCells, 0)),
      .y0 = clamp32(std::max<int64_t>(int64_t{pad.z0} - kReachCells, 0)),
      .x1 = clamp32(std::min<int64_t>(width_, int64_t{pad.x1} + kReachCells + 1)),
      .y1 = clamp32(std::min<int64_t>(height_, int64_t{pad.z1} + kReachCells + 1)),
  };
}

void Pads::bin(uint32_t index) {
  const CellRect area = widened(pads_[index]);
  for (int32_t by = area.y0 / kBinCells; by <= (area.y1 - 1) / kBinCells; ++by) {
    for (int32_t bx = area.x0 / kBinCells; bx <= (area.x1 - 1) / kBinCells; ++bx) {
      bins_[static_cast<std::size_t>(by) * bins_across_ + bx].push_back(index);
    }
  }
}

std::optional<CellRect> Pads::add(std::span<const float> drawn_heights, const Pad& pad) {
  const std::size_t cells = static_cast<std::size_t>(width_) * height_;
  if (cells == 0) return std::nullopt;
  if (!(pad.x0 < pad.x1 && pad.z0 < pad.z1 && pad.x1 >= 0 && pad.z1 >= 0 && pad.x0 < width_ &&
        pad.z0 < height_ && std::isfinite(pad.level))) {
    return std::nullopt;
  }
  const CellRect area = widened(pad);
  const auto& first_bin =
      bins_[static_cast<std::size_t>(area.y0 / kBinCells) * bins_across_ + area.x0 / kBinCells];
  for (const uint32_t index : first_bin) {
    const Pad& held = pads_[index];
    if (held.x0 == pad.x0 && held.z0 == pad.z0 && held.x1 == pad.x1 && held.z1 == pad.z1 &&
        held.level == pad.level) {
      return std::nullopt;
    }
  }

  const std::span<const float> heights = base_.empty() ? drawn_heights : std::span<const float>(base_);
  if (heights.size() < cells) return std::nullopt;
  float lift = -std::numeric_limits<float>::infinity();
  for (int32_t z = std::max(pad.z0, 0); z <= std::min(pad.z1, height_ - 1); ++z) {
    for (int32_t x = std::max(pad.x0, 0); x <= std::min(pad.x1, width_ - 1); ++x) {
      const float ground = heights[static_cast<std::size_t>(z) * width_ + x];
      const bool dry = sea_level_ <= 0.0F || ground >= sea_level_;
      if (dry) lift = std::max(lift, pad.level - ground);
    }
  }
  if (lift > kMaxLift) return std::nullopt;

  if (base_.empty()) base_.assign(drawn_heights.begin(), drawn_heights.begin() + static_cast<std::ptrdiff_t>(cells));
  pads_.push_back(pad);
  bin(static_cast<uint32_t>(pads_.size() - 1));
  return area;
}

std::vector<float> Pads::drawn(CellRect rect) const {
  const CellRect clipped{std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, width_),
                         std::min(rect.y1, height_)};
  if (clipped.empty() || base_.size() < static_cast<std::size_t>(width_) * height_) return {};
  std::vector<float> out(static_cast<std::size_t>(clipped.x1 - clipped.x0) * (clipped.y1 - clipped.y0));
  levelled(clipped, out);
  return out;
}

// The levelled heights of `rect` (within the map, not empty) into `out`.
void Pads::levelled(CellRect rect, std::span<float> out) const {
  const auto base = [&](int32_t x, int32_t z) { return base_[static_cast<std::size_t>(z) * width_ + x]; };
  const int32_t rect_width = rect.x1 - rect.x0;

  // The pads near the rectangle: those listed in the bins its widened area touches.
  const CellRect near{
      .x0 = std::max(rect.x0 - kReachCells, 0),
      .y0 = std::max(rect.y0 - kReachCells, 0),
      .x1 = clamp32(std::min<int64_t>(width_, int64_t{rect.x1} + kReachCells)),
      .y1 = clamp32(std::min<int64_t>(height_, int64_t{rect.y1} + kReachCells)),
  };
  std::vector<uint32_t> candidates;
  for (int32_t by = near.y0 / kBinCells; by <= (near.y1 - 1) / kBinCells; ++by) {
    for (int32_t bx = near.x0 / kBinCells; bx <= (near.x1 - 1) / kBinCells; ++bx) {
      const auto& listed = bins_[static_cast<std::size_t>(by) * bins_across_ + bx];
      candidates.insert(candidates.end(), listed.begin(), listed.end());
    }
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  // Flat levels over the widened area: the later pad wins where two overlap; pads never flatten
  // the sea bed.
  const int32_t near_width = near.x1 - near.x0;
  std::vector<float> flat(static_cast<std::size_t>(near_width) * (near.y1 - near.y0));
  std::vector<uint8_t> has_flat(flat.size(), 0);
  const auto flat_index = [&](int32_t x, int32_t z) {
    return static_cast<std::size_t>(z - near.y0) * near_width + (x - near.x0);
  };
  for (int32_t z = near.y0; z < near.y1 && !candidates.empty(); ++z) {
    for (int32_t x = near.x0; x < near.x1; ++x) {
      if (sea_level_ > 0.0F && base(x, z) < sea_level_) continue;
      for (std::size_t a = 0; a < candidates.size(); ++a) {
        const Pad& p = pads_[candidates[a]];
        if (!contains(p, x, z)) continue;
        bool beaten = false;
        for (std::size_t b = a + 1; b < candidates.size() && !beaten; ++b) {
          const Pad& q = pads_[candidates[b]];
          beaten = contains(q, x, z) && overlap(p, q);
        }
        if (beaten) continue;
        const std::size_t k = flat_index(x, z);
        flat[k] = has_flat[k] ? std::max(flat[k], p.level) : p.level;
        has_flat[k] = 1;
      }
    }
  }

  for (int32_t z = rect.y0; z < rect.y1; ++z) {
    for (int32_t x = rect.x0; x < rect.x1; ++x) {
      const float ground = base(x, z);
      float value = ground;
      if (has_flat[flat_index(x, z)]) {
        value = flat[flat_index(x, z)];
      } else {
        // Ease toward the flat cells of the pads within reach, nearer pads weighing more.
        float sum = 0.0F;
        float total = 0.0F;
        for (const uint32_t index : candidates) {
          const Pad& p = pads_[index];
          const int32_t cx = std::clamp(x, std::max(p.x0, 0), std::min(p.x1, width_ - 1));
          const int32_t cz = std::clamp(z, std::max(p.z0, 0), std::min(p.z1, height_ - 1));
          const auto dx = static_cast<float>(x - cx);
          const auto dz = static_cast<float>(z - cz);
          const float d = std::sqrt(dx * dx + dz * dz);
          const bool in_near = cx >= near.x0 && cx < near.x1 && cz >= near.y0 && cz < near.y1;
          if (!(d < static_cast<float>(kReachCells)) || !in_near || !has_flat[flat_index(cx, cz)]) continue;
          const float diff = flat[flat_index(cx, cz)] - base(cx, cz);
          const float fade = 1.0F - d / static_cast<float>(kReachCells);
          const float weight = fade * fade / (d * d);
          const float ramp = std::clamp(std::abs(diff) / kRampUnitsPerCell, kMinRampCells, kMaxRampCells);
          const float t = std::min(d / ramp, 1.0F);
          sum += weight * diff * (1.0F + t) * (1.0F - t) * (1.0F - t);
          total += weight;
        }
        if (total > 0.0F) value = ground + sum / total;
      }
      if (sea_level_ > 0.0F) {
        value = ground < sea_level_ ? std::min(value, std::max(ground, sea_level_ - kWaterlineMargin))
                                    : std::max(value, std::min(ground, sea_level_ + kWaterlineMargin));
      }
      out[static_cast<std::size_t>(z - rect.y0) * rect_width + (x - rect.x0)] = value;
    }
  }
}

float Pads::apply(CellRect rect, std::span<float> drawn_heights) const {
  const CellRect clipped{std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, width_),
                         std::min(rect.y1, height_)};
  const std::size_t cells = static_cast<std::size_t>(width_) * height_;
  if (clipped.empty() || base_.size() < cells || drawn_heights.size() < base_.size()) return 0.0F;

  // The rectangle cut along the bin grid, so each piece reads the pads of few bins.
  std::vector<CellRect> pieces;
  for (int32_t y0 = clipped.y0; y0 < clipped.y1; y0 = (y0 / kBinCells + 1) * kBinCells) {
    const int32_t y1 = std::min(clipped.y1, (y0 / kBinCells + 1) * kBinCells);
    for (int32_t x0 = clipped.x0; x0 < clipped.x1; x0 = (x0 / kBinCells + 1) * kBinCells) {
      pieces.push_back({x0, y0, std::min(clipped.x1, (x0 / kBinCells + 1) * kBinCells), y1});
    }
  }
  std::vector<std::vector<float>> levels(pieces.size());
  const auto level_piece = [&](std::size_t i) { levels[i] = drawn(pieces[i]); };
  if (pieces.size() < kParallelPieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) level_piece(i);
  } else {
    tbb::parallel_for(std::size_t{0}, pieces.size(), level_piece);
  }

  float largest = 0.0F;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const CellRect& piece = pieces[i];
    const int32_t piece_width = piece.x1 - piece.x0;
    for (int32_t z = piece.y0; z < piece.y1; ++z) {
      for (int32_t x = piece.x0; x < piece.x1; ++x) {
        float& cell = drawn_heights[static_cast<std::size_t>(z) * width_ + x];
        const float value = levels[i][static_cast<std::size_t>(z - piece.y0) * piece_width + (x - piece.x0)];
        largest = std::max(largest, std::abs(value - cell));
        cell = value;
      }
    }
  }
  return largest;
}

std::vector<CellRect> Pads::retain_until(uint64_t tick) {
  std::vector<CellRect> dropped;
  std::vector<Pad> kept;
  for (const Pad& pad : pads_) {
    if (pad.tick > tick) {
      dropped.push_back(widened(pad));
    } else {
      kept.push_back(pad);
    }
  }
  if (dropped.empty()) return dropped;
  pads_ = std::move(kept);
  for (auto& listed : bins_) listed.clear();
  for (uint32_t index = 0; index < pads_.size(); ++index) bin(index);
  return dropped;
}

}  // namespace zarn_render::terrain_pads
