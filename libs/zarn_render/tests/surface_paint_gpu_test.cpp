#include "zarn_render/surface_paint_gpu.hpp"

#include <cstring>
#include <iostream>
#include <map>

#include <gtest/gtest.h>

#include "zarn_formats/testing/dds_writer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/texture_layers.hpp"

namespace zarn_render::model::surfaced {
namespace {

using namespace std::chrono_literals;
namespace dds = zarn_formats::dds;

// The two formats: RGBA forced, and BC3 where the adapter has it.
std::vector<bool> formats(const gpu::Gpu& gpu) {
  std::vector<bool> out{false};
  if (GpuPaintDevice::has_bc(gpu.device())) {
    out.push_back(true);
  } else {
    std::cerr << "this adapter has no BC compression: only the RGBA path runs\n";
  }
  return out;
}

std::vector<zarn_base::Bytes> random_levels(std::uint32_t size, bool compressed, std::uint32_t seed) {
  std::vector<zarn_base::Bytes> levels;
  for (std::uint32_t s = size; s > 0; s /= 2) {
    const std::size_t bytes = compressed ? std::size_t{(s + 3) / 4} * ((s + 3) / 4) * 16 : std::size_t{s} * s * 4;
    levels.push_back(zarn_formats::testing::random_bytes(bytes, seed++));
  }
  return levels;
}

void expect_layer(const gpu::Gpu& gpu, const gpu::Texture& texture, std::uint32_t layer,
                  std::span<const zarn_base::Bytes> levels, bool compressed, std::size_t first_level = 0) {
  for (std::size_t i = first_level; i < levels.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "layer " << layer << " level " << i - first_level);
    const auto read = testing::read_layer(gpu, texture, layer, static_cast<std::uint32_t>(i - first_level), compressed);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), levels[i].size());
    EXPECT_EQ(std::memcmp(read->data(), levels[i].data(), read->size()), 0);
  }
}

TEST(SurfacePaintGpu, EarlierLayersSurviveAGrowth) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  for (const bool compressed : formats(gpu)) {
    SCOPED_TRACE(compressed ? "BC3" : "RGBA");
    GpuPaintDevice device(gpu, compressed);
    ASSERT_EQ(device.compressed(), compressed);
    EXPECT_EQ(wgpuTextureGetWidth(device.texture(512).get()), 4u);  // the placeholder
    EXPECT_EQ(wgpuTextureGetMipLevelCount(device.texture(512).get()), 1u);
    for (const std::uint32_t size : {512u, 1024u}) {
      SCOPED_TRACE(size);
      const auto first = random_levels(size, compressed, 1);
      const auto second = random_levels(size, compressed, 50);
      ASSERT_TRUE(device.grow(size, 1, 0));
      PaintArray array;
      array.size = size;
      array.capacity = 1;
      EXPECT_EQ(array.put(device, first), 0u);
      ASSERT_TRUE(device.grow(size, 3, 1));
      array.capacity = 3;
      EXPECT_EQ(array.put(device, second), 1u);
      const gpu::Texture& texture = device.texture(size);
      EXPECT_EQ(wgpuTextureGetDepthOrArrayLayers(texture.get()), 3u);
      EXPECT_EQ(wgpuTextureGetMipLevelCount(texture.get()), size == 512 ? 10u : 11u);
      EXPECT_EQ(wgpuTextureGetFormat(texture.get()),
                compressed ? WGPUTextureFormat_BC3RGBAUnorm : WGPUTextureFormat_RGBA8Unorm);
      expect_layer(gpu, texture, 0, first, compressed);
      expect_layer(gpu, texture, 1, second, compressed);
    }
    device.release_arrays();
    EXPECT_EQ(wgpuTextureGetWidth(device.texture(1024).get()), 4u);
    EXPECT_EQ(wgpuTextureGetDepthOrArrayLayers(device.texture(1024).get()), 1u);
  }
}

TEST(SurfacePaintGpu, ARefusedArrayLeavesTheOldOneInUse) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  GpuPaintDevice device(gpu, false);
  ASSERT_TRUE(device.grow(512, 2, 0));
  const gpu::Texture before = device.texture(512);
  const auto refused = device.grow(512, device.max_layers() + 1, 2);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  EXPECT_EQ(device.texture(512), before);
}

zarn_base::Bytes dxt5(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  const dds::DdsFormat format = dds::Dxt5{};
  const auto bytes = zarn_formats::testing::dds_chain_bytes(w, h, 1, format);
  return zarn_formats::testing::write_dds(w, h, 1, format, zarn_formats::testing::random_bytes(bytes, seed));
}

std::vector<std::uint32_t> table_of(const gpu::Gpu& gpu, const GpuPaintDevice& device) {
  const auto size = wgpuBufferGetSize(device.slots().get());
  const auto bytes = testing::read_buffer(gpu, device.slots(), size);
  EXPECT_TRUE(bytes) << bytes.error();
  std::vector<std::uint32_t> words(size / 4);
  if (bytes) {
    std::memcpy(words.data(), bytes->data(), size);
  }
  return words;
}

// The store on the GPU: what a worker made is what the arrays hold, and the table matches the words.
TEST(SurfacePaintGpu, PlacedPaintAndTableMatchWhatWasMade) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  std::map<std::string, zarn_base::Bytes, std::less<>> files{
      {"a.dds", dxt5(300, 200, 1)}, {"b.dds", dxt5(64, 64, 2)}, {"big.dds", dxt5(2048, 1024, 3)}};
  const Reader reader = [&files](std::string_view path) -> std::optional<zarn_base::Bytes> {
    const auto found = files.find(path);
    return found == files.end() ? std::nullopt : std::optional(found->second);
  };
  for (const bool compressed : formats(gpu)) {
    SCOPED_TRACE(compressed ? "BC3" : "RGBA");
    auto device = std::make_shared<GpuPaintDevice>(gpu, compressed);
    SurfaceTextures store(device, device->max_layers(), device->compressed());
    store.set_reader(reader);
    const std::array<std::string, 3> paths{"big.dds", "a.dds", "b.dds"};
    const auto entry = store.register_material({{"m", paths[0], paths[1], paths[2]}, {9, 9, 9}});
    for (int i = 0; i < 5; ++i) {  // six entries: the table grows to 32 words
      store.register_material({{"x", "x" + std::to_string(i), "y", "z"}, {0, 0, 0}});
    }
    store.want(entry);
    EXPECT_TRUE(store.update_waiting(true, 5s));
    const auto words = store.words(entry);
    ASSERT_NE(words[0], kNotLoaded);

    const auto table = table_of(gpu, *device);
    ASSERT_EQ(table.size(), 32u);
    EXPECT_EQ(std::vector(table.begin(), table.begin() + 3), std::vector(words.begin(), words.end()));
    EXPECT_EQ(std::vector(table.begin() + 3, table.end()), std::vector<std::uint32_t>(29, kNotLoaded));

    const auto made = make_paint(reader, std::span<const std::string, 3>(paths), compressed, compressed);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ((*made)[0].size, compressed ? 1024u : 512u);
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const bool fine = (words[k] & kFine) != 0;
      EXPECT_EQ(fine, (*made)[k].size == 1024);
      expect_layer(gpu, device->texture(fine ? 1024 : 512), words[k] & ~kFine, (*made)[k].levels, compressed);
    }
    store.release();
    EXPECT_TRUE(store.update_waiting(false));
    EXPECT_EQ(table_of(gpu, *device), std::vector<std::uint32_t>(32, kNotLoaded));
    EXPECT_EQ(wgpuTextureGetWidth(device->texture(512).get()), 4u);
  }
}

}  // namespace
}  // namespace zarn_render::model::surfaced
