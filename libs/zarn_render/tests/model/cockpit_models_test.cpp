#include "zarn_render/cockpit_models.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zarn_render::cockpit_models {
namespace {

std::uint32_t u32_at(zarn_base::ByteView bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

TEST(CockpitModels, EightKindsInOrderThroughTheCockpitFile) {
  std::vector<std::string> asked;
  const zarn_base::Bytes own_titan = zarn_base::to_bytes("my titan");
  const auto lookup = [&](std::string_view file, zarn_base::ByteView built_in) {
    asked.emplace_back(file);
    return file == "titan.glb" ? own_titan : zarn_base::Bytes(built_in.begin(), built_in.end());
  };
  const std::vector<Model> list = build(lookup);
  EXPECT_EQ(asked, (std::vector<std::string>{"vehicle.glb", "walker.glb", "titan.glb", "commander.glb", "bridge.glb",
                                              "canopy.glb", "gunship.glb", "emplacement.glb"}));
  ASSERT_EQ(list.size(), 8u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].kind, kKinds[i]);
    EXPECT_EQ(list[i].bytes, list[i].kind == "titan" ? own_titan : placeholder(list[i].kind));
  }
  const auto titan = find(list, "titan");
  ASSERT_TRUE(titan);
  EXPECT_EQ(titan->data(), list[2].bytes.data());
  EXPECT_EQ(titan->size(), list[2].bytes.size());
  EXPECT_FALSE(find(list, "periscope"));
  EXPECT_FALSE(find(list, "Walker"));
}

TEST(CockpitModels, BuiltInPlaceholdersAreMarkedBinaryGltf) {
  for (const std::string_view kind : kKinds) {
    SCOPED_TRACE(kind);
    const zarn_base::Bytes glb = placeholder(kind);
    ASSERT_GE(glb.size(), 28u);
    EXPECT_EQ(u32_at(glb, 0), 0x46546C67u);  // "glTF"
    EXPECT_EQ(u32_at(glb, 4), 2u);
    EXPECT_EQ(u32_at(glb, 8), glb.size());
    const std::uint32_t json_length = u32_at(glb, 12);
    EXPECT_EQ(u32_at(glb, 16), 0x4E4F534Au);  // "JSON"
    EXPECT_EQ(json_length % 4, 0u);
    const std::size_t binary_at = 20 + json_length;
    ASSERT_LE(binary_at + 8, glb.size());
    const std::uint32_t binary_length = u32_at(glb, binary_at);
    EXPECT_EQ(u32_at(glb, binary_at + 4), 0x004E4942u);  // "BIN"
    EXPECT_EQ(binary_at + 8 + binary_length, glb.size());

    const auto json = nlohmann::json::parse(zarn_base::as_chars(zarn_base::ByteView(glb).subspan(20, json_length)));
    EXPECT_EQ(json["asset"]["version"], "2.0");
    EXPECT_EQ(json["asset"]["extras"]["placeholder"], true);
    EXPECT_EQ(json["asset"]["extras"]["kind"], kind);
    EXPECT_LE(json["buffers"][0]["byteLength"].get<std::size_t>(), binary_length);
    // 24 corners of the slab, 36 indices, inside the buffer.
    EXPECT_EQ(json["accessors"][0]["count"], 24);
    EXPECT_EQ(json["accessors"][2]["count"], 36);
    std::size_t views_end = 0;
    for (const auto& view : json["bufferViews"]) {
      views_end = std::max(views_end, view["byteOffset"].get<std::size_t>() + view["byteLength"].get<std::size_t>());
    }
    EXPECT_EQ(views_end, json["buffers"][0]["byteLength"].get<std::size_t>());
  }
  EXPECT_NE(placeholder("vehicle"), placeholder("walker"));
}

TEST(CockpitModels, TheProcessListIsMadeOnce) {
  int calls = 0;
  const auto counting = [&](std::string_view, zarn_base::ByteView built_in) {
    ++calls;
    return zarn_base::Bytes(built_in.begin(), built_in.end());
  };
  const std::vector<Model>& first = models(counting);
  const std::vector<Model>& again = models(counting);
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(first.size(), 8u);
}

}  // namespace
}  // namespace zarn_render::cockpit_models
