#include "zarn_render/model_textures.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "zarn_render/model/switches.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/texture_layers.hpp"

namespace zarn_render::model {
namespace {

zarn_formats::gaf::GafEntry entry_of(std::string name, std::size_t frames) {
  zarn_formats::gaf::GafEntry entry{std::move(name), {}};
  for (std::size_t i = 0; i < frames; ++i) {
    zarn_formats::gaf::GafFrame frame;
    frame.image = zarn_formats::image::IndexedImage(16, 16, static_cast<std::uint8_t>(i));
    entry.frames.push_back(std::move(frame));
  }
  return entry;
}

zarn_skins::Pack pack_of(std::string id, zarn_skins::livery::Pattern pattern) {
  zarn_skins::Pack pack;
  pack.manifest.id = std::move(id);
  pack.manifest.livery = zarn_skins::livery::Livery(pattern, {{200, 10, 10}});
  return pack;
}

TEST(ModelTextures, BuildsOneBankWithThePlaceholderAndBothSkins) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  zarn_formats::gaf::Gaf set;
  set.entries.push_back(entry_of("arm1", 3));
  set.entries.push_back(entry_of("team", 10));
  remaster::Palette palette;
  for (std::size_t i = 0; i < 256; ++i) {
    palette.colours[i] = {static_cast<std::uint8_t>(i), 80, 40};
  }
  const auto library = TextureLibrary::build(gpu, {&set, 1}, palette, nullptr, nullptr, true, nullptr);
  EXPECT_EQ(library.layers, 14u);
  EXPECT_EQ(library.second_bank, 0u);
  ASSERT_TRUE(library.classic[0]);
  EXPECT_EQ(wgpuTextureGetDepthOrArrayLayers(library.classic[0].get()), 14u);
  EXPECT_EQ(wgpuTextureGetMipLevelCount(library.solvane[0].get()), 8u);
  EXPECT_FALSE(library.classic[1]);
  ASSERT_TRUE(library.placeholder);
  EXPECT_EQ(wgpuTextureGetWidth(library.placeholder.get()), 1u);
  EXPECT_TRUE(library.textures_2);
  EXPECT_EQ(library.get("TEAM")->layer, 3u);
  EXPECT_EQ(library.paint_maps.size(), 14u);
  EXPECT_TRUE(library.liveries);
  EXPECT_EQ(wgpuBufferGetSize(library.liveries.get()), 288u);
  EXPECT_TRUE(library.always_skinned);
}

TEST(ModelTextures, AnEnemyLibraryOnlyForAnotherSkin) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const auto red = pack_of("red", zarn_skins::livery::Pattern::stripes);
  const auto red_again = pack_of("red", zarn_skins::livery::Pattern::stripes);
  const auto blue = pack_of("blue", zarn_skins::livery::Pattern::hex);
  struct Case {
    const char* what;
    const zarn_skins::Pack* own;
    const zarn_skins::Pack* enemy;
    bool enemy_library;
    bool enemy_manifest;
  };
  for (const Case& c : {Case{"none", nullptr, nullptr, false, false}, Case{"same", &red, &red_again, false, false},
                        Case{"own only", &red, nullptr, true, false}, Case{"two", &red, &blue, true, true}}) {
    SCOPED_TRACE(c.what);
    const auto library = TextureLibrary::build(gpu, {}, remaster::Palette{}, c.own, c.enemy, false, nullptr);
    EXPECT_EQ(library.enemy_skins.has_value(), c.enemy_library);
    if (library.enemy_skins) {
      EXPECT_EQ(library.enemy_skins->manifest.has_value(), c.enemy_manifest);
      EXPECT_EQ(wgpuTextureGetWidth(library.enemy_skins->texture.get()), 1u);
    }
    EXPECT_EQ(library.skins.manifest.has_value(), c.own != nullptr);
  }
}

// Every layer of the three families, read back at every level, is what the CPU half made.
TEST(ModelTextures, EachFamilysLayersHoldTheCpuHalfsBytes) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  zarn_formats::gaf::Gaf set;
  zarn_formats::gaf::GafEntry entry{"Rough", {}};
  for (std::uint32_t f = 0; f < 2; ++f) {
    zarn_formats::gaf::GafFrame frame;
    frame.image = zarn_formats::image::IndexedImage(16 + 8 * f, 16, 0);
    for (std::size_t i = 0; i < frame.image.pixels.size(); ++i) {
      frame.image.pixels[i] = static_cast<std::uint8_t>((i * 37 + f * 11) % 200 + 16);
    }
    entry.frames.push_back(std::move(frame));
  }
  set.entries.push_back(std::move(entry));
  remaster::Palette palette;
  for (std::size_t i = 0; i < 256; ++i) {
    palette.colours[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i * 7)};
  }
  const auto library = TextureLibrary::build(gpu, {&set, 1}, palette, nullptr, nullptr, false, nullptr);
  WGPULimits limits{};
  wgpuDeviceGetLimits(gpu.device().get(), &limits);
  const TexturePlan plan =
      plan_textures({&set, 1}, palette, nullptr, banking(limits.maxTextureArrayLayers, switches::texture_bank()));
  ASSERT_EQ(library.layers, plan.layers);
  ASSERT_EQ(plan.second_bank, 0u);
  const auto expect_level = [&](const gpu::Texture& texture, std::uint32_t layer, std::uint32_t level,
                                const std::vector<std::uint8_t>& bytes) {
    SCOPED_TRACE(::testing::Message() << "layer " << layer << " level " << level);
    const auto read = testing::read_layer(gpu, texture, layer, level, false);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, bytes);
  };
  for (std::uint32_t layer = 0; layer < plan.layers; ++layer) {
    const auto classic = classic_levels(plan.grids[layer]);
    for (std::uint32_t level = 0; level < kClassicLevels; ++level) {
      expect_level(library.classic[0], layer, level, classic[level]);
    }
    ASSERT_LT(layer, plan.remastered.size());
    for (std::uint32_t level = 0; level < remaster::kLevels; ++level) {
      expect_level(library.solvane[0], layer, level, plan.remastered[layer].paint[level]);
      expect_level(library.physical[0], layer, level, plan.remastered[layer].finish[level]);
    }
  }
}

}  // namespace
}  // namespace zarn_render::model
