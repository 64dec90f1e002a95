#include "zarn_data/feature.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support.hpp"

namespace zarn_data::feature {
namespace {

using test::Warnings;

FeatureDef read_feature(const std::string& text, std::string_view world = "greenworld") {
  return FeatureDef::from_tdf(test::section_of(text), world);
}

TEST(FeatureDef, EmptySectionGivesTheDefaults) {
  const FeatureDef f = read_feature("[Rock1]{}", " caller world ");
  EXPECT_EQ(f.name, "Rock1");
  EXPECT_EQ(f.world, " caller world ");
  EXPECT_EQ(f.footprint_x, 1u);
  EXPECT_EQ(f.footprint_z, 1u);
  EXPECT_TRUE(f.blocking);
  EXPECT_EQ(f.damage, 1.0);
  EXPECT_EQ(f.light, std::nullopt);
  EXPECT_FALSE(f.reclaimable);
  EXPECT_EQ(f.metal, 0.0);
}

TEST(FeatureDef, EdgeCases) {
  struct Row {
    const char* name;
    std::string body;
    std::function<void(const FeatureDef&)> check;
    Warnings warnings = {};
  };
  const Row rows[] = {
      {"footprintx 300", "footprintx=300;", [](const FeatureDef& f) { EXPECT_EQ(f.footprint_x, 256u); },
       {"zarn_data: [Tree] footprintx=300 exceeds the 256-cell footprint limit; clamped"}},
      {"footprintx 256", "footprintx=256;", [](const FeatureDef& f) { EXPECT_EQ(f.footprint_x, 256u); }},
      {"footprintx 0", "footprintx=0;", [](const FeatureDef& f) { EXPECT_EQ(f.footprint_x, 1u); }},
      {"footprintz -2", "footprintz=-2;", [](const FeatureDef& f) { EXPECT_EQ(f.footprint_z, 1u); }},
      {"blocking 0", "blocking=0;", [](const FeatureDef& f) { EXPECT_FALSE(f.blocking); }},
      {"blocking word", "blocking=maybe;", [](const FeatureDef& f) { EXPECT_TRUE(f.blocking); }},
      {"damage 0", "damage=0;", [](const FeatureDef& f) { EXPECT_EQ(f.damage, 0.0); }},
      {"blank world", "world=   ;", [](const FeatureDef& f) { EXPECT_EQ(f.world, ""); }},
      {"own world", "world= Lava World ;", [](const FeatureDef& f) { EXPECT_EQ(f.world, "Lava World"); }},
      {"five light numbers", "solvanelight=1 0.5 0.25 120 1e1;",
       [](const FeatureDef& f) { EXPECT_EQ(f.light, (Light{1, 0.5f, 0.25f, 120, 10})); }},
      {"six light numbers", "solvanelight=1 1 1 1 1 1;", [](const FeatureDef& f) { EXPECT_EQ(f.light, std::nullopt); }},
      {"a word among the light", "solvanelight=1 warm 2 3 400 -5;",
       [](const FeatureDef& f) { EXPECT_EQ(f.light, (Light{1, 2, 3, 400, -5})); }},
      {"light beyond a float", "solvanelight=1e300 0 0 1 1;",
       [](const FeatureDef& f) {
         ASSERT_TRUE(f.light.has_value());
         EXPECT_TRUE(std::isinf((*f.light)[0]));
       }},
      {"keys in any case", "FootprintX=3;metal=5;METAL=7;", [](const FeatureDef& f) {
         EXPECT_EQ(f.footprint_x, 3u);
         EXPECT_EQ(f.metal, 7.0);
       }},
      {"flamable and texts", "flamable=1;featuredead=Tree_Dead;seqnameshad=shadow;solvanemodel=pine;solvanefireworks=1;",
       [](const FeatureDef& f) {
         EXPECT_TRUE(f.flamable);
         EXPECT_EQ(f.feature_dead, "Tree_Dead");
         EXPECT_EQ(f.seqname_shad, "shadow");
         EXPECT_EQ(f.engine_model, "pine");
         EXPECT_TRUE(f.fireworks);
       }},
  };
  zarn_base::testing::LogCapture capture;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    capture.clear();
    row.check(read_feature("[Tree]{" + row.body + "}"));
    EXPECT_EQ(test::warnings(capture), row.warnings);
  }
}

}  // namespace
}  // namespace zarn_data::feature
