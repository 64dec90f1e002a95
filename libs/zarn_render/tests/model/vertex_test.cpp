#include "zarn_render/model/vertex.hpp"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace zarn_render::model {
namespace {

// Each field's packing, from one table: the value given and the bytes expected.
TEST(ModelVertex, FieldsPackAsTheVertexFormatSays) {
  struct NormalCase {
    float value;
    std::int8_t packed;
  };
  for (const NormalCase c : {NormalCase{1.0f, 127}, {-1.0f, -127}, {0.999f, 126}, {-0.999f, -126}, {2.0f, 127},
                             {-2.0f, -128}, {0.0f, 0}}) {
    SCOPED_TRACE(c.value);
    const auto normal = pack_normal({c.value, 0.0f, 0.0f}, 0.0f);
    EXPECT_EQ(normal[0], c.packed);
  }
  struct UnitCase {
    const char* what;
    float value;
    int packed;
  };
  const UnitCase units[] = {
      {"roughness 0.62", 0.62f, 79},  {"roughness 1", 1.0f, 127},   {"roughness 0.5/127 rounds away", 0.5f / 127.0f, 1},
      {"metallic 0.55", 0.55f, 140},  {"metallic 1.5", 1.5f, 255},   {"metallic -0.2", -0.2f, 0},
      {"uv 0.5", 0.5f, 32767},        {"uv 1.2", 1.2f, 65535},       {"uv -0.1", -0.1f, 0},
      {"edge 70000", 70000.0f, 0x7BFF}, {"edge 0.00001", 0.00001f, 0}, {"edge 1", 1.0f, 0x3C00},
      {"weight 0.45", 0.45f, 57},     {"weight -3", -3.0f, -127},
  };
  for (const UnitCase& c : units) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    const float values[] = {c.value};
    if (what.starts_with("roughness")) {
      EXPECT_EQ(pack_normal({0, 1, 0}, c.value)[3], c.packed);
    } else if (what.starts_with("metallic")) {
      EXPECT_EQ(pack_color({1, 2, 3}, c.value)[3], c.packed);
    } else if (what.starts_with("uv")) {
      EXPECT_EQ(pack_uv({c.value, 0.0f})[0], c.packed);
    } else if (what.starts_with("edge")) {
      EXPECT_EQ(pack_edge_dist(values)[0], c.packed);
    } else {
      EXPECT_EQ(pack_edge_weight(values)[0], c.packed);
    }
  }
}

TEST(ModelVertex, MissingWornEdgesAndWordsFillTheirPlaces) {
  const float two[] = {3.0f, 70000.0f};
  EXPECT_EQ(pack_edge_dist(two), (std::array<std::uint16_t, 4>{0x4200, 0x7BFF, 0x6C20, 0x6C20}));  // 4224.0
  const float five[] = {0.5f, -0.5f, 1.0f, -1.0f, 0.9f};
  EXPECT_EQ(pack_edge_weight(five), (std::array<std::int8_t, 4>{63, -63, 127, -127}));
  EXPECT_EQ(pack_edge_weight({}), (std::array<std::int8_t, 4>{0, 0, 0, 0}));

  const std::uint32_t word = layer_word(0x1234, 300, kTeamPaintBit | kEnemyBankBit);
  EXPECT_EQ(word, 0x84FF1234u);
  EXPECT_EQ(layer_of(word), 0x1234);
  EXPECT_EQ(frames_of(word), 255u);
  EXPECT_EQ(layer_word(static_cast<std::uint16_t>(kNoLayer), 1, kPaletteColourBit | kOwnFinishBit), 0x1801FFFFu);

  EXPECT_EQ(piece_word(7), 7u);
  EXPECT_EQ(piece_word(7, 0), 0x00010007u);
  EXPECT_EQ(piece_word(3, 41), 0x002A0003u);
  EXPECT_EQ(piece_of(0x002A0003u), 3);
}

TEST(ModelVertex, BytesLieAtTheirOffsets) {
  ModelVertex vertex;
  vertex.position = {1.0f, 2.0f, 3.0f};
  vertex.normal = pack_normal({0.0f, -1.0f, 0.0f}, 0.62f);
  vertex.uv = pack_uv({1.0f, 0.0f});
  vertex.layer = 0xA1B2C3D4u;
  vertex.color = pack_color({10, 20, 30}, 0.55f);
  vertex.piece = piece_word(5, 2);
  vertex.tread = {0.25f, -4.0f};
  std::array<unsigned char, sizeof(ModelVertex)> bytes{};
  std::memcpy(bytes.data(), &vertex, sizeof vertex);
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
  };
  EXPECT_EQ(u32(0), 0x3F800000u);   // 1.0f
  EXPECT_EQ(u32(12), 0x4F008100u);  // x 0, y -127 (0x81), z 0, w 79 (0x4F)
  EXPECT_EQ(u32(16), 0x0000FFFFu);
  EXPECT_EQ(u32(20), 0xA1B2C3D4u);
  EXPECT_EQ(u32(24), 0x8C1E140Au);
  EXPECT_EQ(u32(28), 0x00030005u);
  EXPECT_EQ(u32(44), 0x3E800000u);  // 0.25f
  EXPECT_EQ(u32(48), 0xC0800000u);  // -4.0f
}

}  // namespace
}  // namespace zarn_render::model
