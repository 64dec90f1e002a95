#include "zarn_formats/testing/map_font_writers.hpp"

#include <fmt/format.h>

namespace zarn_formats::testing {

tnt::TntMap sample_map(std::uint32_t width, std::uint32_t height, std::uint32_t tile_count, std::uint32_t name_count) {
  tnt::TntMap map;
  map.width = width;
  map.height = height;
  const std::size_t cells = std::size_t{width} * height;
  map.tile_indices.resize(std::size_t{width / 2} * (height / 2));
  for (std::size_t i = 0; i < map.tile_indices.size(); ++i) {
    map.tile_indices[i] = static_cast<std::uint16_t>(i * 7 % tile_count);
  }
  map.heights.resize(cells);
  map.features.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) {
    map.heights[i] = static_cast<std::uint8_t>(i * 13);
    map.features[i] = name_count > 0 && i % 3 == 0 ? static_cast<std::uint16_t>(i % name_count) : 0xFFFF;
  }
  if (cells > 1) {
    map.features[1] = 0xFFFC;
  }
  map.tiles.resize(tile_count);
  for (std::size_t t = 0; t < tile_count; ++t) {
    for (std::size_t p = 0; p < tnt::kTileBytes; ++p) {
      map.tiles[t][p] = static_cast<std::uint8_t>(t * 31 + p / 32 + p % 32);
    }
  }
  for (std::uint32_t n = 0; n < name_count; ++n) {
    map.feature_names.push_back(fmt::format("feature{}", n));
  }
  map.sea_level = -3;
  map.minimap = map.sample_minimap();
  return map;
}

void put_le32(zarn_base::Bytes& file, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    file[offset + i] = std::byte((value >> (8 * i)) & 0xFF);
  }
}

zarn_base::Bytes write_fnt(const fnt::Font& font) {
  zarn_base::Bytes out(4 + 2 * fnt::Font::kGlyphs, std::byte{0});
  out[0] = std::byte(font.height & 0xFF);
  out[1] = std::byte(font.height >> 8);
  for (std::size_t code = 0; code < fnt::Font::kGlyphs; ++code) {
    const auto& glyph = font.glyphs[code];
    if (!glyph) {
      continue;
    }
    const std::size_t offset = out.size();
    out[4 + 2 * code] = std::byte(offset & 0xFF);
    out[5 + 2 * code] = std::byte(offset >> 8);
    out.push_back(std::byte{glyph->width});
    std::vector<std::uint8_t> bits((glyph->pixels.size() + 7) / 8, 0);
    for (std::size_t j = 0; j < glyph->pixels.size(); ++j) {
      if (glyph->pixels[j] != 0) {
        bits[j / 8] |= static_cast<std::uint8_t>(0x80 >> (j % 8));
      }
    }
    for (const auto byte : bits) {
      out.push_back(std::byte{byte});
    }
  }
  return out;
}

fnt::Font sample_font(std::uint16_t height, std::uint8_t first, std::uint8_t last) {
  fnt::Font font;
  font.height = height;
  for (std::size_t code = first; code <= last; ++code) {
    fnt::Glyph glyph;
    glyph.width = static_cast<std::uint8_t>(code % 9);
    glyph.pixels.resize(std::size_t{height} * glyph.width);
    for (std::size_t j = 0; j < glyph.pixels.size(); ++j) {
      glyph.pixels[j] = static_cast<std::uint8_t>((j / glyph.width + j % glyph.width + code) % 2);
    }
    font.glyphs[code] = std::move(glyph);
  }
  return font;
}

std::string sample_fbi(std::size_t index) {
  std::string text = fmt::format(
      "[UNITINFO]\r\n\t{{\r\n"
      "\tUnitName=ARMUNIT{0};\r\n\tVersion=1.2;\r\n\tSide=ARM;\r\n\tObjectName=ARMUNIT{0};\r\n"
      "\tDesigner=ARMVP;\r\n\tName=Sample Unit {0};\r\n\tDescription=Light Assault Unit number {0};\r\n"
      "\tFootprintX=2;\r\n\tFootprintZ=2;\r\n\tBuildCostEnergy={1};\r\n\tBuildCostMetal={2};\r\n"
      "\tMaxDamage={3};\r\n\tMaxWaterDepth=12;\r\n\tMaxSlope=17;\r\n\tEnergyUse=0.3;\r\n\tBuildTime=1499;\r\n"
      "\tWorkerTime=0;\r\n\tBMcode=1;\r\n\tTEDClass=TANK;\r\n\tNoAutoFire=0;\r\n\tSightDistance=300;\r\n"
      "\tRadarDistance=0;\r\n\tSoundCategory=ARM_TANK;\r\n\tMaxVelocity=2.2;\r\n\tBrakeRate=0.11;\r\n"
      "\tAcceleration=0.0528;\r\n\tTurnRate=532;\r\n\tSteeringMode=1;\r\n\tShootMe=1;\r\n"
      "\tCategory=ARM WEAPON NOTAIR NOTSUB CTRL_W LEVEL1 KBOT;\r\n\tUnitNumber={4};\r\n"
      "\tCanMove=1;\r\n\tCanPatrol=1;\r\n\tCanStop=1;\r\n\tCanGuard=1;\r\n\tMovementClass=TANKSH2;\r\n"
      "\tDefaultMissionType=Standby;\r\n\tManeuverLeashLength=640;\r\n\tCorpse=ARMUNIT{0}_dead;\r\n"
      "\tExplodeAs=SMALL_UNITEX; // explosion when destroyed\r\n\tSelfDestructAs=SMALL_UNIT;\r\n"
      "\tWeapon1=ARM_LIGHTLASER{0};\r\n\tBadTargetCategory=VTOL;\r\n\tNoChaseCategory=VTOL;\r\n"
      "\tFrenchName=Unit\xE9 {0};\r\n\tFrenchDescription=Unit\xE9 d'assaut l\xE9g\xE8re;\r\n"
      "\t/* a block comment\r\n\t   over two lines */\r\n"
      "\t[CUSTOMFIELDS]\r\n\t\t{{\r\n\t\tHelp=http://example.invalid/units/{0};\r\n\t\tTier=1;\r\n\t\t}}\r\n"
      "\t}}\r\n",
      index, 900 + index % 700, 100 + index % 90, 600 + index % 1000, 100 + index);
  return text;
}

}  // namespace zarn_formats::testing
