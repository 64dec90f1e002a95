// The ground's heights as the game sees them: a map's height grid (`HeightField`) sampled over the
// terrain mesh's own triangles and cast against for picking; the process-wide store `DRAWN` of the
// current map's drawn heights, which the game's threads read; and the terrain's height state
// (`TerrainHeights`), whose `relevel` and `add_pads` apply building pads and hand each changed
// rectangle to the terrain's GPU data through `TerrainUploads`. Nothing here touches the GPU.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

#include "zarn_render/camera.hpp"
#include "zarn_render/terrain_pads.hpp"

namespace zarn_render::terrain {

using terrain_pads::CellRect;

// World units a cell side spans; height sample (i, j) lies at world (16 i, h, 16 j).
inline constexpr float kCellUnits = 16.0F;
// Cells a chunk side spans.
inline constexpr int32_t kChunkCells = 32;

using Point3 = std::array<float, 3>;

// A map's height grid. Values only: any thread.
struct HeightField {
  std::vector<uint8_t> raw;  // the map's own heights, width x height, row-major
  std::vector<float> drawn;  // the heights as drawn, row-major; may be empty
  uint32_t width = 0;        // cells across
  uint32_t height = 0;       // cells down
  float sea_level = 0.0F;

  // The drawn height at row-major index k when k is below the number of drawn heights, else the
  // raw height (0 past both).
  float at(std::size_t k) const;

  // The ground height at world (x, z), interpolated over the same triangles the terrain mesh draws;
  // outside the map the edge continues flat. 0 for a field without cells. Allocation-free.
  float sample(float x, float z) const;

  // Where a ray first meets the ground: marched in 4-unit steps from where a downward ray passes
  // height 300 (at most 20,000 steps) and refined by 16 halvings. None when nothing is hit or the
  // ray falls below height -50.
  std::optional<Point3> raycast(Point3 origin, Point3 direction) const;

  friend bool operator==(const HeightField&, const HeightField&) = default;
};

// The drawn ground as the battle camera keeps clear of it: the field's size and heights, with the sea
// level as the floor, so the eye stays above the water surface, not the sea bed. The field must
// outlive the view.
camera::GroundHeights camera_ground(const HeightField& field);

// Whether the cell with corner heights h00, h10, h01, h11 is split along its (1,0)-(0,1) diagonal
// (else along (0,0)-(1,1)); the terrain shaders split the same way.
bool split_flipped(float h00, float h10, float h01, float h11);

// The store of the current map's drawn heights: a reader-writer lock over a shared field that
// readers never see change. A writer replaces the field, or writes into it in place while no
// `field` handed out is still held. Any thread; writers are the thread that owns the terrain.
class DrawnStore {
 public:
  DrawnStore();
  ~DrawnStore();
  DrawnStore(const DrawnStore&) = delete;
  DrawnStore& operator=(const DrawnStore&) = delete;

  // Replaces the held field with a copy of `field`.
  void set(const HeightField& field);
  // The drawn height at world (x, z) when a field of that size with drawn heights is held.
  std::optional<float> height(uint32_t width, uint32_t height, float x, float z) const;
  // The held field when it has that size and drawn heights, else null. It never changes while held.
  std::shared_ptr<const HeightField> field(uint32_t width, uint32_t height) const;
  // Publishes the drawn heights of `rect` (within the map) of `field`: copied in place when the
  // held field is not shared, has the same size, number of drawn heights and raw heights; else the
  // held field is replaced by a copy of `field`. Returns whether it was written in place.
  bool publish(const HeightField& field, CellRect rect);

 private:
  struct Held;
  mutable std::shared_mutex mutex_;
  std::shared_ptr<Held> held_;
};

// The process-wide store, empty at start and never cleared.
extern DrawnStore DRAWN;

// The calls the game makes on `DRAWN`, as `DrawnStore::set`, `height` and `field`. The width and
// height are the reader's own map size, so a reader never gets another map's heights.
void set_drawn(const HeightField& field);
std::optional<float> drawn_height(uint32_t width, uint32_t height, float x, float z);
std::shared_ptr<const HeightField> drawn_field(uint32_t width, uint32_t height);

// Chunk columns [column0, column1) and rows [row0, row1).
struct ChunkRange {
  uint32_t column0 = 0;
  uint32_t column1 = 0;
  uint32_t row0 = 0;
  uint32_t row1 = 0;
  friend bool operator==(const ChunkRange&, const ChunkRange&) = default;
};

// What changed GPU data needs after the drawn heights of a rectangle changed. The terrain's GPU
// data implements it (height mips, "terrain occlusion", chunk tops); tests record the calls.
class TerrainUploads {
 public:
  virtual ~TerrainUploads() = default;
  // The drawn heights of `cells` (within the map) changed: their height mips are to be updated and
  // written.
  virtual void heights(const HeightField& field, CellRect cells) = 0;
  // New shore distance bytes of `cells` (within the map, not empty), row-major: to be paired with
  // the stored sky visibility of the same cells and written to "terrain occlusion".
  virtual void shore(CellRect cells, std::span<const uint8_t> bytes) = 0;
  // The chunk tops of these chunks are to be computed again.
  virtual void chunk_tops(ChunkRange chunks) = 0;
};

// The area a relevel changed, in world units, and the value handed to it.
struct ChangedArea {
  float min_x = 0.0F;
  float min_z = 0.0F;
  float max_x = 0.0F;
  float max_z = 0.0F;
  float value = 0.0F;
  friend bool operator==(const ChangedArea&, const ChangedArea&) = default;
};

// The rectangles a relevel works on: touching or overlapping ones merged when at most 32 are
// given; the single bounding rectangle when more were given or more than 24 remain.
std::vector<CellRect> merge_rects(std::vector<CellRect> rects);

// The chunks whose tops a change of `cells` (within the map) can alter, for a map of that size.
ChunkRange chunks_touched(CellRect cells, uint32_t width, uint32_t height);

// The terrain's height state: the height field (raw and drawn heights) and the building pads.
// Owned by the terrain's GPU data, whose `relevel` and `add_pads` call these with its uploads.
// The thread that owns the terrain.
class TerrainHeights {
 public:
  // `field` holds the raw and drawn heights of the whole map.
  explicit TerrainHeights(HeightField field);

  const HeightField& field() const { return field_; }
  HeightField& field() { return field_; }
  const terrain_pads::Pads& pads() const { return pads_; }
  terrain_pads::Pads& pads() { return pads_; }

  // Levels the drawn heights under the pads in `rects` (cells, ends exclusive), hands each changed
  // rectangle to `uploads` and publishes it in `store`. None when `rects` is empty; else the
  // rectangles' world extent (negative ends raised to 0, not clamped to the map) and `value`.
  std::optional<ChangedArea> relevel(TerrainUploads& uploads, std::span<const CellRect> rects, float value,
                                     DrawnStore& store = DRAWN);

  // Adds a batch of pads and relevels the areas of those accepted, handing back the highest level
  // in the batch (refused pads included; the lowest finite value for an empty batch).
  std::optional<ChangedArea> add_pads(TerrainUploads& uploads, std::span<const terrain_pads::Pad> batch,
                                      DrawnStore& store = DRAWN);

 private:
  HeightField field_;
  terrain_pads::Pads pads_;
};

// One level of a byte mip chain: its size and its texels, `bytes per texel` each, row-major.
struct ByteLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bytes;
  friend bool operator==(const ByteLevel&, const ByteLevel&) = default;
};

// The rounded 2 x 2 byte mip chain of a `width` x `height` picture down to 1 x 1: level 0 a copy of
// `data`, each further level max(w/2, 1) x max(h/2, 1) with every byte (a + b + c + d + 2) / 4 of the
// four texels above it (indices clamped to the last column and row). With 0 bytes per texel the
// levels carry only their sizes. Empty when a side is 0 or `data` holds fewer than width x height x
// bytes per texel bytes. Any thread.
std::vector<ByteLevel> byte_mips(uint32_t width, uint32_t height, uint32_t bytes_per_texel,
                                 std::span<const uint8_t> data);

}  // namespace zarn_render::terrain
