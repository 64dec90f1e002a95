// Surfaced-model paint streaming: the DDS paint of models with surfaces of their own, made on worker
// threads (read, brought to 512 or 1024 texels a side, BC3 mip levels) and placed on the rendering
// thread into two growing texture arrays, with a table of three u32 words per material that says in
// which layer each texture lies. The arrays and the table live behind `PaintDevice`, which the GPU
// library implements; the logic here needs no device. Used on the rendering thread only.
#pragma once

#include <array>
#include <bit>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/image.hpp"
#include "zarn_formats/model3do.hpp"
#include "zarn_formats/surface.hpp"
#include "zarn_render/model/library.hpp"
#include "zarn_render/model/texture_steps.hpp"

namespace zarn_render::model::surfaced {

// The table word of a texture that is not loaded, and the mark of a layer of the fine array.
inline constexpr std::uint32_t kNotLoaded = 0xFFFFFFFFu;
inline constexpr std::uint32_t kFine = 0x80000000u;
inline constexpr std::uint32_t kSmallSide = 512;
inline constexpr std::uint32_t kFineSide = 1024;
inline constexpr std::uint32_t kFirstTableWords = 16;
inline constexpr std::size_t kResultPlaces = 16;

// When set, each frame's step waits until every requested paint has arrived (frame capture).
extern std::atomic<bool> WAITS;

// The named fields of a surface material.
inline std::string_view material_name(const zarn_formats::surface::Material& m) { return m.texts[0]; }
inline std::span<const std::string, 3> texture_paths(const zarn_formats::surface::Material& m) {
  return std::span<const std::string, 3>(m.texts.data() + 1, 3);
}
inline std::array<std::uint8_t, 3> average_colour(const zarn_formats::surface::Material& m) { return m.bytes; }

// The fields of a surface vertex record: its two words are u and v (f32 bits), its three halves
// the normal (i16 x, y, z).
inline glm::vec2 record_uv(const zarn_formats::surface::VertexRecord& r) {
  return {std::bit_cast<float>(r.words[0]), std::bit_cast<float>(r.words[1])};
}
inline glm::vec3 record_normal(const zarn_formats::surface::VertexRecord& r) {
  return {static_cast<float>(std::bit_cast<std::int16_t>(r.halves[0])),
          static_cast<float>(std::bit_cast<std::int16_t>(r.halves[1])),
          static_cast<float>(std::bit_cast<std::int16_t>(r.halves[2]))};
}

// The highest slot word a vertex's 16-bit layer field carries; faces of a material with a higher
// word keep its average colour.
inline constexpr std::uint32_t kMostPackedSlot = 0xFFFE;

// Builds a model with a surface of its own into the library under `name` (or returns the id
// stored under it, in any letter case): the surface's coordinates and normals per 3DO vertex,
// faces of one material sharing vertices, no mending and no detail. `slots` holds each
// material's slot word in the surface's material order; faces naming no material are painted
// from `textures` or in the palette's colour. Records the model's slot words in the library's
// material map and marks the library dirty.
ModelId add_surfaced(ModelLibrary& library, std::string_view name, const zarn_formats::model3do::Model3do& model,
                     const zarn_formats::surface::Surface& surface, std::span<const std::uint32_t> slots,
                     const TextureNames& textures, const zarn_formats::image::Palette& palette);

// A file's bytes from a path, or none; callable from several threads at once.
using Reader = std::function<std::optional<zarn_base::Bytes>(std::string_view path)>;

struct Layer {
  std::vector<zarn_base::Bytes> levels;  // largest first
  std::uint32_t size = 0;                // 512 or 1024
};

// The side a picture of width x height is made at: 512 below 512, else the largest power of two not
// above its larger side, capped at 1024 with compression and fine paint, else at 512.
std::uint32_t paint_side(std::uint32_t width, std::uint32_t height, bool compressed, bool fine);

// The three layers of a material's paths, BC3 levels (RGBA when not `compressed`), or the first
// error's message.
std::expected<std::vector<Layer>, std::string> make_paint(const Reader& reader, std::span<const std::string, 3> paths,
                                                          bool compressed, bool fine);

// Bytes of one layer of `size` with its whole mip chain.
std::uint64_t layer_bytes(std::uint32_t size, bool compressed);

// A worker's result: the layers or the error message, for an entry and the generation of its job.
struct Made {
  std::expected<std::vector<Layer>, std::string> result;
  std::uint32_t entry = 0;
  std::uint32_t generation = 0;
};

// What the renderer's device gives the paint store: two arrays (by side) and the table.
class PaintDevice {
 public:
  virtual ~PaintDevice() = default;
  // A new array texture of `capacity` layers replacing the one of that side, after copying its
  // first `keep` layers over; an error leaves the old one in use.
  virtual std::expected<void, std::string> grow(std::uint32_t size, std::uint32_t capacity, std::uint32_t keep) = 0;
  // Writes one mip level of a layer.
  virtual void put(std::uint32_t size, std::uint32_t layer, std::uint32_t level, zarn_base::ByteView bytes) = 0;
  // Both arrays back to placeholders.
  virtual void release_arrays() = 0;
  // A new table of `words` words; then writes words at a word offset.
  virtual void make_table(std::uint32_t words) = 0;
  virtual void write_table(std::uint32_t first_word, std::span<const std::uint32_t> words) = 0;
};

// One growing array of paint layers.
struct PaintArray {
  std::uint32_t size = kSmallSide;
  std::uint32_t capacity = 0;
  std::uint32_t count = 0;
  bool full = false;

  struct Room {
    bool room = false;
    bool grown = false;
  };
  Room room(PaintDevice& device, bool compressed, std::uint32_t max_layers, std::uint32_t extra);
  // Writes the levels (at most the array's) as the next layer and returns its number.
  std::uint32_t put(PaintDevice& device, std::span<const zarn_base::Bytes> levels);
};

class SurfaceTextures {
 public:
  SurfaceTextures(std::shared_ptr<PaintDevice> device, std::uint32_t max_layers, bool compressed);
  // Closes the channels and joins the workers, including one blocked on a full result channel.
  ~SurfaceTextures();
  SurfaceTextures(const SurfaceTextures&) = delete;
  SurfaceTextures& operator=(const SurfaceTextures&) = delete;

  void set_reader(Reader reader);
  std::uint32_t register_material(const zarn_formats::surface::Material& material);
  void want(std::uint32_t entry);
  // The per-frame step; true when the table or an array was replaced. `wait` holds the step until
  // every requested paint arrived or `timeout` passed without a result.
  bool update_waiting(bool wait, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void release();

  bool fine_allowed() const { return fine_allowed_; }
  void set_fine_allowed(bool fine) { fine_allowed_ = fine; }
  std::uint32_t slot_capacity() const { return slot_capacity_; }
  std::size_t entries() const { return entries_.size(); }
  // The three table words of an entry (all not loaded until placed).
  std::array<std::uint32_t, 3> words(std::uint32_t entry) const;
  bool failed(std::uint32_t entry) const { return entries_.at(entry).failed; }
  bool requested(std::uint32_t entry) const { return entries_.at(entry).requested; }
  const PaintArray& paint() const { return paint_; }
  const PaintArray& paint_fine() const { return paint_fine_; }

  struct Shared;

 private:
  struct Entry {
    zarn_formats::surface::Material material;
    std::optional<std::array<std::uint32_t, 3>> words;
    bool requested = false;
    bool failed = false;
  };
  void start_workers();
  void place(Made made);

  std::shared_ptr<PaintDevice> device_;
  std::shared_ptr<Shared> shared_;
  std::vector<Entry> entries_;
  std::deque<Made> waiting_;
  PaintArray paint_{kSmallSide};
  PaintArray paint_fine_{kFineSide};
  std::map<std::array<std::string, 3>, std::uint32_t> by_paths_;
  std::uint32_t slot_capacity_ = kFirstTableWords;
  std::shared_ptr<const Reader> reader_;
  std::uint32_t max_layers_ = 0;
  bool compressed_ = false;
  bool fine_allowed_ = false;
  bool table_changed_ = false;
  bool workers_started_ = false;
};

}  // namespace zarn_render::model::surfaced
