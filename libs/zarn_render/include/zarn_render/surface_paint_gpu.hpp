// The GPU side of surfaced-model paint: the two "surface paint" array textures (512 and 1024 texels a
// side, BC3 where the adapter has BC compression, else 8-bit RGBA) and the "surface slots" table that
// `SurfaceTextures` fills. Growth copies the layers in use into the larger texture; a refused texture
// leaves the old one in use. Rendering thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "zarn_render/gpu.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/model/surfaced.hpp"

namespace zarn_render::model::surfaced {

class GpuPaintDevice final : public PaintDevice {
 public:
  // `compressed`: none follows the adapter; true uses BC3 only where the device has it.
  explicit GpuPaintDevice(const gpu::Gpu& gpu, std::optional<bool> compressed = std::nullopt);

  static bool has_bc(const gpu::Device& device);
  bool compressed() const { return compressed_; }
  std::uint32_t max_layers() const { return max_layers_; }

  std::expected<void, std::string> grow(std::uint32_t size, std::uint32_t capacity, std::uint32_t keep) override;
  void put(std::uint32_t size, std::uint32_t layer, std::uint32_t level, zarn_base::ByteView bytes) override;
  void release_arrays() override;
  void make_table(std::uint32_t words) override;
  void write_table(std::uint32_t first_word, std::span<const std::uint32_t> words) override;

  // The array of a side (512: `surface_paint`, 1024: `surface_paint_fine`) and the table.
  const gpu::Texture& texture(std::uint32_t size) const { return array_of(size).texture; }
  const gpu::TextureView& view(std::uint32_t size) const { return array_of(size).view; }
  const gpu::Buffer& slots() const { return slots_; }

 private:
  struct Array {
    gpu::Texture texture;
    gpu::TextureView view;
  };
  const Array& array_of(std::uint32_t size) const { return size == kFineSide ? fine_ : small_; }
  Array& array_of(std::uint32_t size) { return size == kFineSide ? fine_ : small_; }
  // A 2D array texture of `layers` layers of side x side with `levels` mip levels, and its view.
  Array array(std::uint32_t layers, std::uint32_t side, std::uint32_t levels) const;

  gpu::GuardDevice guard_;
  bool compressed_ = false;
  std::uint32_t max_layers_ = 1;
  Array small_, fine_;
  gpu::Buffer slots_;
};

}  // namespace zarn_render::model::surfaced
