#include "zarn_render/model/texture_steps.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarn_render::model {
namespace {

TEST(TextureSteps, GreyMapIsThePerceptualLightnessOfEachTexel) {
  remaster::Palette palette;
  palette.colours[1] = {255, 255, 255};
  palette.colours[2] = {128, 60, 10};
  const remaster::LinearTable table = remaster::linear_table();
  const std::vector<std::uint8_t> pixels{1, 2, 2, 1, 0, 2};
  const auto map = grey_map(pixels, 3, 2, palette, table);
  ASSERT_TRUE(map);
  const auto value = [&](std::uint8_t index) {
    const auto& c = palette.colours[index];
    return std::cbrt(0.2126f * table[c[0]] + 0.7152f * table[c[1]] + 0.0722f * table[c[2]]);
  };
  const auto want = kit::PaintMap::create(3, 2, std::vector<float>{value(1), value(2), value(2), value(1), 0.0f, value(2)});
  ASSERT_TRUE(want);
  ASSERT_EQ(map->values().size(), want->values().size());
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(map->values()[i], want->values()[i]) << i;
  }
  EXPECT_FALSE(grey_map(pixels, 0, 2, palette, table));
  EXPECT_FALSE(grey_map(pixels, 4, 2, palette, table));
  EXPECT_FALSE(grey_map({}, 0, 0, palette, table));
}

TEST(TextureSteps, FamilyBrightnessFollowsTheFamilysOrder) {
  const std::vector<FamilyRecord> records{{"arm1", 1, 0, 0.2f}, {"cor2", 1, 1, 0.9f}, {"arm1", 10, 2, 0.4f}};
  EXPECT_EQ(family_brightness(records, std::vector<std::uint32_t>{2, 0, 7}), (std::vector<float>{0.4f, 0.2f}));
  EXPECT_TRUE(family_brightness(records, {}).empty());
}

TEST(TextureSteps, RemasterRequestTakesTheLayersMaterial) {
  struct Case {
    LayerMaterial material;
    bool plain;
  };
  for (const Case& c : {Case{{0.5f, 0.1f, false, false, false, true, true}, false},
                        Case{{0.52f, 0.05f, true, false, true, false, false}, true},
                        Case{{0.28f, 0.0f, false, true, false, false, false}, true},
                        Case{{0.6f, 0.0f, false, false, true, false, false}, true}}) {
    const remaster::RemasterInput input = remaster_request(std::nullopt, c.material, 1.7f);
    EXPECT_EQ(input.plain, c.plain);
    EXPECT_EQ(input.team, c.material.team);
    EXPECT_EQ(input.tread, c.material.tread);
    EXPECT_EQ(input.mottled, c.material.mottled);
    EXPECT_EQ(input.roughness, c.material.roughness);
    EXPECT_EQ(input.metallic, c.material.metallic);
    EXPECT_EQ(input.gain, 1.7f);
    EXPECT_FALSE(input.source);
  }
}

TEST(TextureSteps, NamesAreFoundInAnyAsciiCaseAndTheFirstWins) {
  TextureNames names;
  TextureInfo arm;
  arm.layer = 4;
  arm.frames = 10;
  TextureInfo other;
  other.layer = 9;
  EXPECT_TRUE(names.add("ARM12A", arm));
  EXPECT_FALSE(names.add("arm12a", other));
  EXPECT_TRUE(names.add("Caf\xC3\x89", other));  // "CafÉ": the É is not an ASCII letter
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(names.get("arm12a"), arm);
  EXPECT_EQ(names.get("Arm12A"), arm);
  EXPECT_EQ(names.get("CAF\xC3\x89"), other);
  EXPECT_FALSE(names.get("caf\xC3\xA9"));  // é is another letter
  EXPECT_FALSE(names.get("arm12"));
}

}  // namespace
}  // namespace zarn_render::model
