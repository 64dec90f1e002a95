#include "zarn_render/model_texture_banks.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "zarn_render/testing/scene.hpp"

namespace zarn_render::model {
namespace {

TEST(ModelTextureBanks, TheThreeSetsOnTheSoftwareDevice) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  const std::vector<std::uint32_t> layers{3, 2};
  for (const BankSet& set : {kClassicPaint, kSolvanePaint, kSolvaneFinish}) {
    SCOPED_TRACE(set.label);
    const auto textures = bank_textures(gpu.instance(), gpu.device(), set, layers);
    ASSERT_TRUE(textures) << textures.error();
    ASSERT_EQ(textures->size(), 2u);
    for (std::size_t bank = 0; bank < 2; ++bank) {
      WGPUTexture texture = (*textures)[bank].get();
      EXPECT_EQ(wgpuTextureGetWidth(texture), set.side);
      EXPECT_EQ(wgpuTextureGetHeight(texture), set.side);
      EXPECT_EQ(wgpuTextureGetDepthOrArrayLayers(texture), layers[bank]);
      EXPECT_EQ(wgpuTextureGetMipLevelCount(texture), set.mip_levels);
      EXPECT_EQ(wgpuTextureGetSampleCount(texture), 1u);
      EXPECT_EQ(wgpuTextureGetFormat(texture), set.format);
      EXPECT_EQ(wgpuTextureGetUsage(texture),
                WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
    }
  }
  EXPECT_EQ(kClassicPaint.mip_levels, 7u);
  EXPECT_EQ(kSolvanePaint.mip_levels, 8u);
  EXPECT_EQ(kSolvaneFinish.format, WGPUTextureFormat_RGBA8Unorm);
  EXPECT_EQ(bank_label(kClassicPaint, 1), "classic model paint (bank 1)");
  EXPECT_EQ(bank_label(kSolvaneFinish, 2), "Solvane model finish (bank 2)");
}

TEST(ModelTextureBanks, WhatTheDeviceCannotMakeIsAnErrorNamingTheBank) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  // More layers than any device allows: the device refuses the second bank by its label.
  const auto too_deep = bank_textures(gpu.instance(), gpu.device(), kClassicPaint, std::vector<std::uint32_t>{1, 1u << 20});
  ASSERT_FALSE(too_deep);
  // The device names the texture by its label in its own message, after ours.
  const std::string label = "classic model paint (bank 2)";
  ASSERT_EQ(too_deep.error().rfind(label + ": ", 0), 0u) << too_deep.error();
  EXPECT_NE(too_deep.error().find(label, label.size()), std::string::npos) << too_deep.error();

  EXPECT_FALSE(bank_textures(gpu.instance(), gpu.device(), kSolvanePaint, std::vector<std::uint32_t>{4, 0}));
  const BankSet too_many_levels{"paint", 64, 8, WGPUTextureFormat_RGBA8Unorm};
  EXPECT_FALSE(bank_textures(gpu.instance(), gpu.device(), too_many_levels, std::vector<std::uint32_t>{1}));
  const auto none = bank_textures(gpu.instance(), gpu.device(), kSolvanePaint, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace zarn_render::model
