#include "zarn_render/terrain.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "zarn_base/log.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_render/water.hpp"

namespace zarn_render::terrain {

namespace {

constexpr float kCellsPerUnit = 1.0F / kCellUnits;
// A cell whose corner heights span this much or more may flip its diagonal.
constexpr float kFlipRange = 16.0F;

// Picking: downward rays start where they pass this height, above any ground ...
constexpr float kRayStartHeight = 300.0F;
constexpr float kDownwardSlope = -0.00001F;
// ... march in steps of this many units, at most this many, ...
constexpr float kRayStep = 4.0F;
constexpr int kRaySteps = 20000;
// ... give up below this height, ...
constexpr float kRayFloor = -50.0F;
// ... test the ground within this margin round the map, and refine a hit by this many halvings.
constexpr float kRayMargin = 64.0F;
constexpr int kRayHalvings = 16;

// At most this many rectangles are merged one by one, and at most this many are levelled apart;
// otherwise their bounding rectangle is levelled.
constexpr std::size_t kMaxMergedInput = 32;
constexpr std::size_t kMaxRects = 24;
// Shore distances look 2 vertices round each vertex, so a change reaches 3 cells further.
constexpr int32_t kShoreReach = 3;

int64_t floor_cell(float cells) {
  return zarn_base::saturate_cast<int64_t>(std::floor(cells));
}

bool touches(const CellRect& a, const CellRect& b) {
  return !(a.x1 < b.x0 || a.y1 < b.y0 || b.x1 < a.x0 || b.y1 < a.y0);
}

CellRect bounding(const CellRect& a, const CellRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

float HeightField::at(std::size_t k) const {
  if (k < drawn.size()) return drawn[k];
  if (k < raw.size()) return static_cast<float>(raw[k]);
  return 0.0F;
}

bool split_flipped(float h00, float h10, float h01, float h11) {
  const float range = std::max({h00, h10, h01, h11}) - std::min({h00, h10, h01, h11});
  return range >= kFlipRange && std::abs(h10 - h01) < std::abs(h00 - h11);
}

float HeightField::sample(float x, float z) const {
  if (width == 0 || height == 0) return 0.0F;
  const float fx = x * kCellsPerUnit;
  const float fz = z * kCellsPerUnit;
  const float floor_x = std::floor(fx);
  const float floor_z = std::floor(fz);
  // Cells held to one past the map on each side, so the next cell cannot overflow.
  const int64_t cell_x = std::clamp<int64_t>(floor_cell(fx), -1, width);
  const int64_t cell_z = std::clamp<int64_t>(floor_cell(fz), -1, height);
  const auto column = [&](int64_t i) { return static_cast<std::size_t>(std::clamp<int64_t>(i, 0, width - 1)); };
  const auto row = [&](int64_t j) { return static_cast<std::size_t>(std::clamp<int64_t>(j, 0, height - 1)); };
  const std::size_t i = column(cell_x);
  const std::size_t i1 = column(cell_x + 1);
  const std::size_t j = row(cell_z);
  const std::size_t j1 = row(cell_z + 1);
  const float h00 = at(j * width + i);
  const float h10 = at(j * width + i1);
  const float h01 = at(j1 * width + i);
  const float h11 = at(j1 * width + i1);
  // Fractions of the unclamped position: outside the map the clamped corners coincide.
  const float tx = fx - floor_x;
  const float tz = fz - floor_z;
  if (split_flipped(h00, h10, h01, h11)) {
    if (tx + tz <= 1.0F) return h00 + tx * (h10 - h00) + tz * (h01 - h00);
    return h11 + (1.0F - tz) * (h10 - h11) + (1.0F - tx) * (h01 - h11);
  }
  if (tx >= tz) return h00 + tx * (h10 - h00) + tz * (h11 - h10);
  return h00 + tx * (h11 - h01) + tz * (h01 - h00);
}

std::optional<Point3> HeightField::raycast(Point3 origin, Point3 direction) const {
  const auto at_t = [&](float t) {
    return Point3{origin[0] + t * direction[0], origin[1] + t * direction[1], origin[2] + t * direction[2]};
  };
  const auto under_ground = [&](float t) {
    const Point3 p = at_t(t);
    return p[1] <= sample(p[0], p[2]);
  };
  const float start =
      direction[1] < kDownwardSlope ? std::max((origin[1] - kRayStartHeight) / -direction[1], 0.0F) : 0.0F;
  const float max_x = kCellUnits * static_cast<float>(width) + kRayMargin;
  const float max_z = kCellUnits * static_cast<float>(height) + kRayMargin;
  float previous = start;
  for (int step = 0; step < kRaySteps; ++step) {
    const float t = start + kRayStep * static_cast<float>(step);
    const Point3 p = at_t(t);
    if (p[1] < kRayFloor) return std::nullopt;
    const bool over_map = p[0] >= -kRayMargin && p[0] <= max_x && p[2] >= -kRayMargin && p[2] <= max_z;
    if (over_map && p[1] <= sample(p[0], p[2])) {
      float lo = previous;
      float hi = t;
      for (int halving = 0; halving < kRayHalvings; ++halving) {
        const float mid = (lo + hi) * 0.5F;
        (under_ground(mid) ? hi : lo) = mid;
      }
      return at_t(hi);
    }
    previous = t;
  }
  return std::nullopt;
}

// ---- DRAWN ----------------------------------------------------------------------------------------

// The held field and how many handles `field` gave out are still held. A handle counts down with
// release order when dropped, and the writer reads the count with acquire order under the write
// lock (no new handle can be made then), so whatever a former holder read happens before an
// in-place write.
struct DrawnStore::Held {
  explicit Held(const HeightField& copy) : field(copy) {}
  HeightField field;
  std::atomic<uint32_t> holders{0};
};

DrawnStore DRAWN;

DrawnStore::DrawnStore() = default;
DrawnStore::~DrawnStore() = default;

void DrawnStore::set(const HeightField& field) {
  auto fresh = std::make_shared<Held>(field);  // built before locking
  std::shared_ptr<Held> old;
  {
    std::unique_lock lock(mutex_);
    old = std::exchange(held_, std::move(fresh));
  }
  // `old` is released here, outside the lock.
}

std::optional<float> DrawnStore::height(uint32_t width, uint32_t height, float x, float z) const {
  std::shared_lock lock(mutex_);
  if (!held_ || held_->field.width != width || held_->field.height != height || held_->field.drawn.empty()) {
    return std::nullopt;
  }
  return held_->field.sample(x, z);
}

std::shared_ptr<const HeightField> DrawnStore::field(uint32_t width, uint32_t height) const {
  std::shared_lock lock(mutex_);
  if (!held_ || held_->field.width != width || held_->field.height != height || held_->field.drawn.empty()) {
    return nullptr;
  }
  std::shared_ptr<Held> keep = held_;
  keep->holders.fetch_add(1, std::memory_order_relaxed);
  const HeightField* shown = &keep->field;
  // Should making the handle fail, the deleter still runs, so the count stays right.
  return std::shared_ptr<const HeightField>(shown, [keep = std::move(keep)](const HeightField*) {
    keep->holders.fetch_sub(1, std::memory_order_release);
  });
}

bool DrawnStore::publish(const HeightField& field, CellRect rect) {
  const auto same_shape = [&](const Held& held) {
    return held.field.width == field.width && held.field.height == field.height &&
           held.field.drawn.size() == field.drawn.size();
  };
  // The raw heights of a held field never change, so they are compared under the read lock.
  std::shared_ptr<Held> candidate;
  {
    std::shared_lock lock(mutex_);
    if (held_ && same_shape(*held_) && held_->field.raw == field.raw) candidate = held_;
  }
  const bool rect_inside = !rect.empty() && rect.x0 >= 0 && rect.y0 >= 0 &&
                           static_cast<uint32_t>(rect.x1) <= field.width &&
                           static_cast<uint32_t>(rect.y1) <= field.height &&
                           field.drawn.size() >= std::size_t{field.width} * field.height;
  if (candidate && rect_inside) {
    std::unique_lock lock(mutex_);
    if (held_ == candidate && candidate->holders.load(std::memory_order_acquire) == 0) {
      const std::size_t row_cells = static_cast<std::size_t>(rect.x1 - rect.x0);
      for (int32_t z = rect.y0; z < rect.y1; ++z) {
        const std::size_t first = static_cast<std::size_t>(z) * field.width + static_cast<std::size_t>(rect.x0);
        std::memcpy(held_->field.drawn.data() + first, field.drawn.data() + first, row_cells * sizeof(float));
      }
      return true;
    }
  }
  candidate.reset();
  set(field);
  return false;
}

void set_drawn(const HeightField& field) { DRAWN.set(field); }

std::optional<float> drawn_height(uint32_t width, uint32_t height, float x, float z) {
  return DRAWN.height(width, height, x, z);
}

std::shared_ptr<const HeightField> drawn_field(uint32_t width, uint32_t height) {
  return DRAWN.field(width, height);
}

// ---- Relevelling ------------------------------------------------------------------------------------

std::vector<CellRect> merge_rects(std::vector<CellRect> rects) {
  if (rects.size() <= kMaxMergedInput) {
    bool merged = true;
    while (merged) {
      merged = false;
      for (std::size_t a = 0; a < rects.size(); ++a) {
        std::size_t b = a + 1;
        while (b < rects.size()) {
          if (!touches(rects[a], rects[b])) {
            ++b;
            continue;
          }
          rects[a] = bounding(rects[a], rects[b]);
          rects[b] = rects.back();
          rects.pop_back();
          merged = true;
        }
      }
    }
  }
  if (rects.size() > kMaxRects) {
    CellRect all = rects.front();
    for (const CellRect& rect : rects) all = bounding(all, rect);
    rects.assign(1, all);
  }
  return rects;
}

ChunkRange chunks_touched(CellRect cells, uint32_t width, uint32_t height) {
  const int64_t across = (int64_t{width} - 1) / kChunkCells + 1;
  const int64_t down = (int64_t{height} - 1) / kChunkCells + 1;
  const auto first = [](int32_t start) { return static_cast<uint32_t>(std::max<int64_t>(int64_t{start} - 1, 0) / kChunkCells); };
  const auto end = [](int32_t stop, int64_t count) {
    return static_cast<uint32_t>(std::clamp<int64_t>(int64_t{stop} / kChunkCells + 1, 0, count));
  };
  return {first(cells.x0), end(cells.x1, across), first(cells.y0), end(cells.y1, down)};
}

TerrainHeights::TerrainHeights(HeightField field)
    : field_(std::move(field)),
      pads_(zarn_base::saturate_cast<int32_t>(field_.width), zarn_base::saturate_cast<int32_t>(field_.height),
            field_.sea_level) {}

std::optional<ChangedArea> TerrainHeights::relevel(TerrainUploads& uploads, std::span<const CellRect> rects,
                                                   float value, DrawnStore& store) {
  if (rects.empty()) return std::nullopt;
  const auto started = std::chrono::steady_clock::now();
  const std::vector<CellRect> used = merge_rects({rects.begin(), rects.end()});
  const int32_t width = zarn_base::saturate_cast<int32_t>(field_.width);
  const int32_t height = zarn_base::saturate_cast<int32_t>(field_.height);

  float largest = 0.0F;
  for (const CellRect& rect : used) {
    largest = std::max(largest, pads_.apply(rect, field_.drawn));
    const CellRect cells{std::clamp(rect.x0, 0, width), std::clamp(rect.y0, 0, height), std::clamp(rect.x1, 0, width),
                         std::clamp(rect.y1, 0, height)};
    if (cells.empty()) continue;
    uploads.heights(field_, cells);
    const CellRect shore{std::max(cells.x0 - kShoreReach, 0), std::max(cells.y0 - kShoreReach, 0),
                         std::min(cells.x1 + kShoreReach, width), std::min(cells.y1 + kShoreReach, height)};
    const std::vector<uint8_t> bytes =
        water::shore_distances(field_.drawn, field_.width, field_.height, shore, field_.sea_level);
    if (!bytes.empty()) uploads.shore(shore, bytes);
    uploads.chunk_tops(chunks_touched(cells, field_.width, field_.height));
    store.publish(field_, cells);
  }

  const double elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  zarn_base::log::logger("zarn_render::terrain")
      ->debug("{} pads: {} areas levelled (by up to {:.1f}) in {:.2f} ms", pads_.pads().size(), used.size(), largest,
              elapsed_ms);

  // World corners in 64 bits: rectangles from a damaged saved battle may hold any coordinates.
  float min_x = std::numeric_limits<float>::max();
  float min_z = std::numeric_limits<float>::max();
  float max_x = -std::numeric_limits<float>::max();
  float max_z = -std::numeric_limits<float>::max();
  const auto world = [](int32_t cell) {
    return static_cast<float>(std::max<int64_t>(cell, 0) * static_cast<int64_t>(kCellUnits));
  };
  for (const CellRect& rect : used) {
    min_x = std::min(min_x, world(rect.x0));
    min_z = std::min(min_z, world(rect.y0));
    max_x = std::max(max_x, world(rect.x1));
    max_z = std::max(max_z, world(rect.y1));
  }
  return ChangedArea{min_x, min_z, max_x, max_z, value};
}

std::optional<ChangedArea> TerrainHeights::add_pads(TerrainUploads& uploads, std::span<const terrain_pads::Pad> batch,
                                                    DrawnStore& store) {
  std::vector<CellRect> areas;
  float highest = std::numeric_limits<float>::lowest();
  for (const terrain_pads::Pad& pad : batch) {
    if (auto area = pads_.add(field_.drawn, pad)) areas.push_back(*area);
    highest = std::max(highest, pad.level);
  }
  return relevel(uploads, areas, highest, store);
}

camera::GroundHeights camera_ground(const HeightField& field) {
  return camera::GroundHeights{field.width, field.height, field.sea_level, &field,
                               [](const void* ground, float x, float z) {
                                 return static_cast<const HeightField*>(ground)->sample(x, z);
                               }};
}

std::vector<ByteLevel> byte_mips(uint32_t width, uint32_t height, uint32_t bytes_per_texel,
                                 std::span<const uint8_t> data) {
  const uint64_t needed = uint64_t{width} * height * bytes_per_texel;
  if (width == 0 || height == 0 || data.size() < needed) {
    return {};
  }
  std::vector<ByteLevel> levels;
  levels.push_back({width, height, std::vector<uint8_t>(data.begin(), data.begin() + std::ptrdiff_t(needed))});
  while (levels.back().width > 1 || levels.back().height > 1) {
    const ByteLevel& above = levels.back();
    ByteLevel next{std::max(above.width / 2, 1U), std::max(above.height / 2, 1U), {}};
    next.bytes.resize(std::size_t{next.width} * next.height * bytes_per_texel);
    const auto texel = [&](uint32_t x, uint32_t y) {
      return above.bytes.data() +
             (std::size_t{std::min(y, above.height - 1)} * above.width + std::min(x, above.width - 1)) *
                 bytes_per_texel;
    };
    uint8_t* out = next.bytes.data();
    for (uint32_t y = 0; y < next.height; ++y) {
      for (uint32_t x = 0; x < next.width; ++x) {
        const uint8_t* a = texel(2 * x, 2 * y);
        const uint8_t* b = texel(2 * x + 1, 2 * y);
        const uint8_t* c = texel(2 * x, 2 * y + 1);
        const uint8_t* d = texel(2 * x + 1, 2 * y + 1);
        for (uint32_t k = 0; k < bytes_per_texel; ++k) {
          *out++ = static_cast<uint8_t>((unsigned{a[k]} + b[k] + c[k] + d[k] + 2) / 4);
        }
      }
    }
    levels.push_back(std::move(next));
  }
  return levels;
}

}  // namespace zarn_render::terrain
