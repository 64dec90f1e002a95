#include "zarn_render/terrain_gpu.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fmt/format.h>

#include "ground_gpu.hpp"
#include "zarn_base/log.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/occlusion.hpp"
#include "zarn_render/surroundings.hpp"
#include "zarn_render/terrain_surface.hpp"
#include "zarn_render/water.hpp"

namespace zarn_render::terrain {

namespace {

constexpr std::string_view kHeightmap = "heightmap";
constexpr std::string_view kOcclusion = "terrain occlusion";
constexpr std::string_view kAtlas = "tile atlas";
constexpr std::string_view kAverages = "tile averages";
constexpr std::string_view kTileMap = "tile map";
constexpr std::string_view kOverlay = "map overlay";
// Bytes a chunk takes in "terrain chunks": one 8-byte entry in each of the scene's and the
// reflection's lists.
constexpr uint64_t kChunkEntryBytes = 16;
// The displayed-heights filter reaches this many cells (one more in space, where void ground is
// lowered after it); sky visibility reaches kSkyReach.
constexpr uint32_t kSurfaceReach = 27;
constexpr uint32_t kSpaceSurfaceReach = 28;
constexpr uint32_t kSkyReach = 17;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

gpu::Texture make_texture(const gpu::Device& device, std::string_view label, WGPUTextureFormat format, uint32_t width,
                          uint32_t height, uint32_t levels) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width, height, 1};
  descriptor.format = format;
  descriptor.mipLevelCount = levels;
  descriptor.sampleCount = 1;
  return gpu::Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
}

gpu::TextureView view_of(const gpu::Texture& texture) {
  return gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), nullptr));
}

// A buffer created mapped and filled with `bytes` (its size rounded up to 4).
gpu::Buffer buffer_with(const gpu::Device& device, std::string_view label, std::span<const uint8_t> bytes,
                        WGPUBufferUsage usage) {
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = usage;
  descriptor.size = std::max<uint64_t>((bytes.size() + 3) / 4 * 4, 4);
  descriptor.mappedAtCreation = 1;
  auto buffer = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(device.get(), &descriptor));
  if (void* mapped = wgpuBufferGetMappedRange(buffer.get(), 0, descriptor.size)) {
    std::memcpy(mapped, bytes.data(), bytes.size());
  }
  wgpuBufferUnmap(buffer.get());
  return buffer;
}

// Linear colour texels, three floats each, as the colours the surroundings measure (read in place:
// the measure samples near the edges only, so copying a large map's colours would cost more).
std::span<const glm::vec3> as_vec3(std::span<const float> texels) {
  static_assert(sizeof(glm::vec3) == 3 * sizeof(float) && alignof(glm::vec3) == alignof(float));
  return {reinterpret_cast<const glm::vec3*>(texels.data()), texels.size() / 3};
}

TexelRect grown(TexelRect rect, uint32_t by, uint32_t width, uint32_t height) {
  return {rect.x0 > by ? rect.x0 - by : 0, rect.y0 > by ? rect.y0 - by : 0, std::min(rect.x1 + by, width),
          std::min(rect.y1 + by, height)};
}

CellRect cell_rect(TexelRect rect) {
  return {int32_t(rect.x0), int32_t(rect.y0), int32_t(rect.x1), int32_t(rect.y1)};
}

TexelRect texel_rect(CellRect rect) {
  return {uint32_t(std::max(rect.x0, 0)), uint32_t(std::max(rect.y0, 0)), uint32_t(std::max(rect.x1, 0)),
          uint32_t(std::max(rect.y1, 0))};
}

// The values of `rect` of a grid `width` wide, row-major over the rectangle.
template <typename T>
std::vector<T> cut(std::span<const T> grid, uint32_t width, TexelRect rect) {
  std::vector<T> out;
  out.reserve(std::size_t{rect.x1 - rect.x0} * (rect.y1 - rect.y0));
  for (uint32_t y = rect.y0; y < rect.y1; ++y) {
    const auto row = grid.begin() + std::ptrdiff_t(std::size_t{y} * width + rect.x0);
    out.insert(out.end(), row, row + std::ptrdiff_t(rect.x1 - rect.x0));
  }
  return out;
}

// Copies `inner` of a grid covering `outer` into the same cells of a grid `width` wide.
template <typename T>
void paste(std::span<const T> part, TexelRect outer, TexelRect inner, std::span<T> grid, uint32_t width) {
  const uint32_t part_width = outer.x1 - outer.x0;
  for (uint32_t y = inner.y0; y < inner.y1; ++y) {
    const auto from = part.begin() + std::ptrdiff_t(std::size_t{y - outer.y0} * part_width + (inner.x0 - outer.x0));
    std::copy(from, from + std::ptrdiff_t(inner.x1 - inner.x0), grid.begin() + std::ptrdiff_t(std::size_t{y} * width + inner.x0));
  }
}

uint32_t largest_side(const gpu::Device& device) {
  WGPULimits limits{};
  wgpuDeviceGetLimits(device.get(), &limits);
  return limits.maxTextureDimension2D;
}

}  // namespace

void write_float_region(const gpu::Queue& queue, const gpu::Texture& texture, uint32_t mip_level,
                        const FloatLevel& level, TexelRect rect) {
  const std::vector<uint16_t> halves = half_rows(level, rect);
  if (halves.empty()) return;
  const uint32_t width = std::min(rect.x1, level.width) - rect.x0;
  const uint32_t height = std::min(rect.y1, level.height) - rect.y0;
  ground_gpu::write_texture(queue, texture, mip_level, 0, rect.x0, rect.y0, width, height, width * 4,
                            {reinterpret_cast<const uint8_t*>(halves.data()), halves.size() * 2});
}

// What relevelling hands over, written to this terrain's textures.
class TerrainGpu::Uploads : public TerrainUploads {
 public:
  Uploads(TerrainGpu& terrain, const gpu::Queue& queue) : terrain_(terrain), queue_(queue) {}
  void heights(const HeightField& field, CellRect cells) override {
    const auto rects = update_height_mips(terrain_.edit_.height_mips, field.drawn, field.width, texel_rect(cells),
                                          field.sea_level);
    terrain_.write_height_levels(queue_, rects);
  }
  void shore(CellRect cells, std::span<const uint8_t> bytes) override { terrain_.write_occlusion(queue_, cells, bytes); }
  void chunk_tops(ChunkRange chunks) override {
    update_chunk_tops(terrain_.chunk_tops_, terrain_.field(), terrain_.chunks_across_, chunks);
  }

 private:
  TerrainGpu& terrain_;
  const gpu::Queue& queue_;
};

std::optional<std::string> TerrainGpu::fits(const zarn_formats::tnt::TntMap& map, uint32_t side) {
  return terrain::fits(map, side);
}

std::expected<TerrainGpu, std::string> TerrainGpu::create(const gpu::Device& device, const gpu::Queue& queue,
                                                          const gpu::BindGroupLayout& layout,
                                                          const zarn_formats::tnt::TntMap& map,
                                                          const zarn_formats::image::Palette& palette) {
  if (auto refused = fits(map, largest_side(device))) return std::unexpected(std::move(*refused));
  const uint32_t width = map.width;
  const uint32_t height = map.height;
  const std::size_t cells = std::size_t{width} * height;
  if (width == 0 || height == 0 || map.heights.size() < cells) {
    return std::unexpected(fmt::format("the map's heights do not cover its {} x {} cells", width, height));
  }
  const float sea_level = static_cast<float>(map.sea_level);
  const uint32_t columns = width / 2;
  const uint32_t rows = height / 2;
  const std::size_t squares = std::size_t{columns} * rows;
  // A tile map shorter than the map reads as tile 0 there, never past its end.
  std::vector<uint16_t> tile_map(map.tile_indices.begin(),
                                 map.tile_indices.begin() + std::ptrdiff_t(std::min(squares, map.tile_indices.size())));
  tile_map.resize(squares, 0);

  HeightField field;
  field.raw.assign(map.heights.begin(), map.heights.begin() + std::ptrdiff_t(cells));
  field.width = width;
  field.height = height;
  field.sea_level = sea_level;
  TerrainGpu terrain(std::move(field));
  HeightField& heights = terrain.heights_.field();
  auto log = zarn_base::log::logger("zarn_render::terrain");

  // The tile art: atlas, shown tiles, tile averages and the land measures.
  {
    const LinearTiles linear = linear_tiles(map.tiles, palette);
    terrain.atlas_ = atlas_layout(map.tiles.size());
    terrain.atlas_texture_ = make_texture(device, kAtlas, WGPUTextureFormat_RGBA8UnormSrgb, terrain.atlas_.width(),
                                          terrain.atlas_.height(), kAtlasLevels);
    for (uint32_t level = 0; level < kAtlasLevels; ++level) {
      const uint32_t side = kTileSide >> level;
      terrain.write(queue, kAtlas, terrain.atlas_texture_, level,
                    {0, 0, terrain.atlas_.columns * side, terrain.atlas_.rows * side}, 4,
                    atlas_level(linear, terrain.atlas_, level));
    }
    terrain.averages_ = linear.averages();
    terrain.shown_ = terrain::shown_tiles(tile_map, columns, rows, terrain.averages_);
    terrain.edit_.tile_average_mips =
        float_mips(columns, rows, kColourChannels, tile_average_texels(terrain.shown_, terrain.averages_));
    const auto& mips = terrain.edit_.tile_average_mips;
    terrain.averages_texture_ =
        make_texture(device, kAverages, WGPUTextureFormat_RGBA8UnormSrgb, columns, rows, uint32_t(mips.size()));
    for (uint32_t level = 0; level < mips.size(); ++level) {
      const TexelRect whole{0, 0, mips[level].width, mips[level].height};
      terrain.write(queue, kAverages, terrain.averages_texture_, level, whole, 4, srgb_rgba(mips[level], whole));
    }
    terrain.land_ = land_key(map, terrain.shown_, terrain.averages_);
    const PlainTiles plain(plain_tile_order(terrain.shown_, linear), linear);
    terrain.plain_tiles_ = buffer_with(device, "plain tiles", plain.bytes(), WGPUBufferUsage_Uniform);
  }

  // Drawn heights and the heightmap.
  auto started = Clock::now();
  heights.drawn = terrain_surface::display_heights(width, height, heights.raw, false, sea_level);
  log->info("terrain surface smoothed in {:.1f} ms", ms_since(started));
  terrain.edit_.height_mips = float_mips(width, height, kHeightChannels, heightmap_texels(heights.drawn, sea_level));
  terrain.heightmap_ = make_texture(device, kHeightmap, WGPUTextureFormat_RG16Float, width, height,
                                    uint32_t(terrain.edit_.height_mips.size()));
  std::vector<TexelRect> whole_levels;
  for (const FloatLevel& level : terrain.edit_.height_mips) whole_levels.push_back({0, 0, level.width, level.height});
  terrain.write_height_levels(queue, whole_levels);

  // Sky visibility and shore distances.
  started = Clock::now();
  terrain.edit_.sky = occlusion::terrain_visibility(width, height, heights.raw);
  const auto shore = water::shore_distances(heights.drawn, width, height,
                                            {0, 0, int32_t(width), int32_t(height)}, sea_level);
  log->info("terrain occlusion and shore distances baked in {:.1f} ms", ms_since(started));
  terrain.occlusion_ = make_texture(device, kOcclusion, WGPUTextureFormat_RG8Unorm, width, height, 1);
  terrain.write(queue, kOcclusion, terrain.occlusion_, 0, {0, 0, width, height}, 2,
                occlusion_pairs(terrain.edit_.sky, shore));

  set_drawn(heights);
  terrain.has_sea_ = std::any_of(heights.raw.begin(), heights.raw.end(),
                                 [&](uint8_t raw) { return static_cast<float>(raw) < sea_level; });
  terrain.surroundings_ = ground_gpu::make_buffer(device, "surroundings", sizeof(surroundings::Surroundings),
                                                  WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
  terrain.write_surroundings(queue);

  // The tile map, the uniforms, the sampler, the overlay and the bind group.
  terrain.tile_map_ = make_texture(device, kTileMap, WGPUTextureFormat_R16Uint, columns, rows, 1);
  terrain.write(queue, kTileMap, terrain.tile_map_, 0, {0, 0, columns, rows}, 2,
                {reinterpret_cast<const uint8_t*>(terrain.shown_.data()), terrain.shown_.size() * 2});
  const auto params = TerrainParams::of(width, height, terrain.atlas_.columns).bytes();
  terrain.params_ = buffer_with(device, "terrain params", params, WGPUBufferUsage_Uniform);
  terrain.sampler_ = ground_gpu::make_sampler(device, "terrain linear clamp", WGPUAddressMode_ClampToEdge,
                                              WGPUMipmapFilterMode_Linear, 1);
  terrain.overlay_ = make_texture(device, kOverlay, WGPUTextureFormat_RGBA8Unorm, width, height, 1);
  terrain.heightmap_view_ = view_of(terrain.heightmap_);
  terrain.averages_view_ = view_of(terrain.averages_texture_);
  const auto tile_map_view = view_of(terrain.tile_map_);
  const auto atlas_view = view_of(terrain.atlas_texture_);
  const auto occlusion_view = view_of(terrain.occlusion_);
  const auto overlay_view = view_of(terrain.overlay_);
  std::array<WGPUBindGroupEntry, 10> entries{};
  const auto buffer_entry = [](uint32_t binding, const gpu::Buffer& buffer, uint64_t size) {
    WGPUBindGroupEntry entry{};
    entry.binding = binding;
    entry.buffer = buffer.get();
    entry.size = size;
    return entry;
  };
  const auto view_entry = [](uint32_t binding, const gpu::TextureView& view) {
    WGPUBindGroupEntry entry{};
    entry.binding = binding;
    entry.textureView = view.get();
    return entry;
  };
  entries[0] = buffer_entry(0, terrain.params_, params.size());
  entries[1] = view_entry(1, terrain.heightmap_view_);
  entries[2] = view_entry(2, tile_map_view);
  entries[3] = view_entry(3, atlas_view);
  entries[4] = view_entry(4, terrain.averages_view_);
  entries[5].binding = 5;
  entries[5].sampler = terrain.sampler_.get();
  entries[6] = buffer_entry(6, terrain.surroundings_, sizeof(surroundings::Surroundings));
  entries[7] = buffer_entry(9, terrain.plain_tiles_, sizeof(PlainTiles));
  entries[8] = view_entry(11, occlusion_view);
  entries[9] = view_entry(12, overlay_view);
  terrain.group_ = ground_gpu::make_group(device, "terrain", layout, entries);

  // Chunks, void flags and the summary.
  terrain.chunks_across_ = chunk_count(width);
  terrain.chunks_down_ = chunk_count(height);
  terrain.chunks_ = ground_gpu::make_buffer(device, "terrain chunks",
                                            uint64_t{terrain.chunks_across_} * terrain.chunks_down_ * kChunkEntryBytes,
                                            WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
  terrain.chunk_tops_ = terrain::chunk_tops(heights, terrain.chunks_across_, terrain.chunks_down_);
  terrain.void_flags_ = terrain::void_flags(map);
  terrain.edit_.tiles = map.tiles;
  terrain.edit_.palette = palette;
  log->info("terrain: {}x{} cells, {} tiles (atlas {}x{}), {} chunks", width, height, map.tiles.size(),
            terrain.atlas_.width(), terrain.atlas_.height(), terrain.chunks_across_ * terrain.chunks_down_);
  return terrain;
}

Linear TerrainGpu::mean_colour() const {
  if (edit_.tile_average_mips.empty()) return {};
  const auto& texels = edit_.tile_average_mips.back().texels;
  return {texels[0], texels[1], texels[2]};
}

void TerrainGpu::write(const gpu::Queue& queue, std::string_view label, const gpu::Texture& texture, uint32_t level,
                       TexelRect rect, uint32_t bytes_per_texel, std::span<const uint8_t> bytes) {
  if (rect.empty()) return;
  if (recorded_ != nullptr) recorded_->push_back({label, level, rect});
  const uint32_t width = rect.x1 - rect.x0;
  ground_gpu::write_texture(queue, texture, level, 0, rect.x0, rect.y0, width, rect.y1 - rect.y0,
                            width * bytes_per_texel, bytes);
}

void TerrainGpu::write_height_levels(const gpu::Queue& queue, std::span<const TexelRect> rects) {
  for (uint32_t level = 0; level < rects.size() && level < edit_.height_mips.size(); ++level) {
    if (rects[level].empty()) continue;
    if (recorded_ != nullptr) recorded_->push_back({kHeightmap, level, rects[level]});
    write_float_region(queue, heightmap_, level, edit_.height_mips[level], rects[level]);
  }
}

void TerrainGpu::write_occlusion(const gpu::Queue& queue, CellRect cells, std::span<const uint8_t> shore) {
  const TexelRect rect = texel_rect(cells);
  const HeightField& f = field();
  if (rect.empty() || rect.x1 > f.width || rect.y1 > f.height) return;
  const std::vector<uint8_t> sky = cut<uint8_t>(edit_.sky, f.width, rect);
  write(queue, kOcclusion, occlusion_, 0, rect, 2, occlusion_pairs(sky, shore));
}

void TerrainGpu::write_surroundings(const gpu::Queue& queue) {
  const HeightField& f = field();
  const auto colours = edit_.tile_average_mips.empty() ? std::span<const glm::vec3>{}
                                                       : as_vec3(edit_.tile_average_mips[0].texels);
  const auto measured = surroundings::Surroundings::measure(f.width, f.height, f.drawn, colours, f.sea_level);
  wgpuQueueWriteBuffer(queue.get(), surroundings_.get(), 0, &measured, sizeof(measured));
}

void TerrainGpu::redraw(const gpu::Queue& queue) {
  HeightField& f = heights_.field();
  std::vector<float> fresh = terrain_surface::display_heights(f.width, f.height, f.raw, metal_walls_, f.sea_level);
  std::vector<uint8_t> marks;
  if (space_) marks = space_ground(fresh, void_flags_, f.width, f.height);
  terrain_pads::Pads& pads = heights_.pads();
  if (!pads.base().empty()) {
    std::copy(fresh.begin(), fresh.begin() + std::ptrdiff_t(pads.base().size()), pads.unlevelled().begin());
    f.drawn = fresh;
    pads.apply({0, 0, int32_t(f.width), int32_t(f.height)}, f.drawn);
  } else {
    f.drawn = std::move(fresh);
  }
  edit_.height_mips = float_mips(f.width, f.height, kHeightChannels, heightmap_texels(f.drawn, f.sea_level, marks));
  std::vector<TexelRect> whole;
  for (const FloatLevel& level : edit_.height_mips) whole.push_back({0, 0, level.width, level.height});
  write_height_levels(queue, whole);
  const auto shore =
      water::shore_distances(f.drawn, f.width, f.height, {0, 0, int32_t(f.width), int32_t(f.height)}, f.sea_level);
  edit_.sky = occlusion::terrain_visibility(f.width, f.height, f.raw);
  write(queue, kOcclusion, occlusion_, 0, {0, 0, f.width, f.height}, 2, occlusion_pairs(edit_.sky, shore));
  chunk_tops_ = terrain::chunk_tops(f, chunks_across_, chunks_down_);
  set_drawn(f);
  write_surroundings(queue);
}

void TerrainGpu::update_heights(const gpu::Queue& queue, std::span<const uint8_t> raw, uint32_t x0, uint32_t y0,
                                uint32_t x1, uint32_t y1) {
  HeightField& f = heights_.field();
  const TexelRect r{x0, y0, std::min(x1, f.width), std::min(y1, f.height)};
  if (r.empty() || raw.size() < std::size_t{f.width} * f.height) return;
  for (uint32_t y = r.y0; y < r.y1; ++y) {
    const std::size_t row = std::size_t{y} * f.width;
    std::copy(raw.begin() + std::ptrdiff_t(row + r.x0), raw.begin() + std::ptrdiff_t(row + r.x1),
              f.raw.begin() + std::ptrdiff_t(row + r.x0));
  }
  const uint32_t reach = space_ ? kSpaceSurfaceReach : kSurfaceReach;
  const TexelRect r1 = grown(r, reach, f.width, f.height);
  const TexelRect r2 = grown(r1, reach, f.width, f.height);

  // The displayed heights of the twice-grown rectangle, of which the once-grown part is kept.
  const uint32_t w2 = r2.x1 - r2.x0;
  const uint32_t h2 = r2.y1 - r2.y0;
  std::vector<float> part = terrain_surface::display_heights(w2, h2, cut<uint8_t>(f.raw, f.width, r2), metal_walls_,
                                                             f.sea_level);
  if (space_) (void)space_ground(part, cut<uint8_t>(void_flags_, f.width, r2), w2, h2);
  terrain_pads::Pads& pads = heights_.pads();
  if (!pads.base().empty()) {
    paste<float>(part, r2, r1, pads.unlevelled(), f.width);
  } else {
    paste<float>(part, r2, r1, f.drawn, f.width);
  }
  pads.apply(cell_rect(r1), f.drawn);
  write_height_levels(queue, update_height_mips(edit_.height_mips, f.drawn, f.width, r1, f.sea_level));

  // Sky visibility of the raw heights round the change, and shore distances of the drawn ones.
  const TexelRect r3 = grown(r1, kSkyReach, f.width, f.height);
  const TexelRect r4 = grown(r1, 2 * kSkyReach, f.width, f.height);
  const std::vector<uint8_t> sky =
      occlusion::terrain_visibility(r4.x1 - r4.x0, r4.y1 - r4.y0, cut<uint8_t>(f.raw, f.width, r4));
  paste<uint8_t>(sky, r4, r3, edit_.sky, f.width);
  write_occlusion(queue, cell_rect(r3), water::shore_distances(f.drawn, f.width, f.height, cell_rect(r3), f.sea_level));

  set_drawn(f);
  write_surroundings(queue);
  update_chunk_tops(chunk_tops_, f, chunks_across_, chunks_touched(cell_rect(r1), f.width, f.height));
}

void TerrainGpu::update_tiles(const gpu::Queue& queue, std::span<const uint16_t> tile_map, uint32_t x0, uint32_t y0,
                              uint32_t x1, uint32_t y1) {
  const uint32_t columns = field().width / 2;
  const uint32_t rows = field().height / 2;
  if (tile_map.size() < std::size_t{columns} * rows) return;
  const TileUploads plan = tile_uploads(columns, rows, {x0, y0, x1, y1});
  if (!plan.repair) {
    upload_tiles(queue, tile_map, x0, y0, x1, y1);
    return;
  }
  const std::vector<uint16_t> repaired = terrain::shown_tiles(tile_map, columns, rows, averages_);
  for (const TexelRect& rect : plan.rects) upload_tiles(queue, repaired, rect.x0, rect.y0, rect.x1, rect.y1);
}

void TerrainGpu::upload_tiles(const gpu::Queue& queue, std::span<const uint16_t> tile_map, uint32_t x0, uint32_t y0,
                              uint32_t x1, uint32_t y1) {
  const uint32_t columns = field().width / 2;
  const uint32_t rows = field().height / 2;
  const TexelRect rect{std::min(x0, columns), std::min(y0, rows), std::min(x1, columns), std::min(y1, rows)};
  if (rect.empty() || tile_map.size() < std::size_t{columns} * rows || edit_.tile_average_mips.empty()) return;
  FloatLevel& base = edit_.tile_average_mips[0];
  std::vector<uint16_t> indices;
  for (uint32_t y = rect.y0; y < rect.y1; ++y) {
    for (uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t k = std::size_t{y} * columns + x;
      const uint16_t tile = tile_map[k] < averages_.size() ? tile_map[k] : 0;
      indices.push_back(tile);
      shown_[k] = tile;
      const Linear c = tile < averages_.size() ? averages_[tile] : Linear{};
      std::copy(c.begin(), c.end(), base.texels.begin() + std::ptrdiff_t(k * 3));
    }
  }
  write(queue, kTileMap, tile_map_, 0, rect, 2, {reinterpret_cast<const uint8_t*>(indices.data()), indices.size() * 2});
  const auto rects = update_float_mips(edit_.tile_average_mips, kColourChannels, rect);
  for (uint32_t level = 0; level < rects.size(); ++level) {
    write(queue, kAverages, averages_texture_, level, rects[level], 4, srgb_rgba(edit_.tile_average_mips[level], rects[level]));
  }
  write_surroundings(queue);
}

terrain_strands::StrandMap TerrainGpu::strand_map() const {
  return {edit_.tiles, &edit_.palette, shown_, field().raw, field().width, field().height};
}

void TerrainGpu::set_strands(const gpu::Queue& queue, bool on) {
  const auto shown = strands_.switch_to(on, strand_map());
  if (!shown) return;
  for (const terrain_strands::CleanedTile& tile : *shown) {
    const auto levels = terrain_strands::slot_levels(tile.rgb);
    const uint32_t column = tile.tile % atlas_.columns;
    const uint32_t row = tile.tile / atlas_.columns;
    for (uint32_t level = 0; level < levels.size(); ++level) {
      const uint32_t side = kTileSide >> level;
      write(queue, kAtlas, atlas_texture_, level, {column * side, row * side, column * side + side, row * side + side},
            4, levels[level]);
    }
  }
}

std::optional<ChangedArea> TerrainGpu::relevel(const gpu::Queue& queue, std::span<const CellRect> rects, float value) {
  Uploads uploads(*this, queue);
  return heights_.relevel(uploads, rects, value);
}

std::optional<ChangedArea> TerrainGpu::add_pads(const gpu::Queue& queue, std::span<const terrain_pads::Pad> batch) {
  Uploads uploads(*this, queue);
  return heights_.add_pads(uploads, batch);
}

}  // namespace zarn_render::terrain
