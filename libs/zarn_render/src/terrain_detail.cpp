#include "zarn_render/terrain_detail.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <initializer_list>

#include "zarn_base/log.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"
#include "zarn_render/model/switches.hpp"

namespace zarn_render::terrain_detail {

namespace {

constexpr std::string_view kLogTarget = "zarn_render::terrain_detail";

// Slopes: six times the height change per texel, over the two neighbours.
constexpr float kSlopeScale = 6.0F;
constexpr float kNeutralByte = 128.0F;
// The coarse levels fade to neutral from level 3 over six levels.
constexpr float kFadeStartLevel = 3.0F;
constexpr float kFadeLevels = 6.0F;
constexpr uint32_t kMaxDecodedSide = 4096;

// Gains are kept within these bounds, and a luminance never drops below kLeastLuminance.
constexpr float kLeastGain = 1.0F / 3.0F;
constexpr float kMostGain = 3.0F;
constexpr float kLeastChannelGain = 0.625F;
constexpr float kMostChannelGain = 1.6F;
constexpr float kLeastLuminance = 0.0001F;

using Keywords = std::initializer_list<std::string_view>;

bool contains_any(std::string_view lower, Keywords keywords) {
  return std::ranges::any_of(keywords, [&](std::string_view k) { return lower.find(k) != std::string_view::npos; });
}

// Whether the text is empty or holds only Unicode white space (invalid UTF-8 is not white space).
bool blank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    uint32_t code = 0;
    std::size_t length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0U) == 0xC0U) {
      code = lead & 0x1FU;
      length = 2;
    } else if ((lead & 0xF0U) == 0xE0U) {
      code = lead & 0x0FU;
      length = 3;
    } else {
      return false;  // no white space lies beyond the three-byte forms
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0U) != 0x80U) return false;
      code = (code << 6U) | (next & 0x3FU);
    }
    const bool white = (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 ||
                       code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
                       code == 0x202F || code == 0x205F || code == 0x3000;
    if (!white) return false;
    i += length;
  }
  return true;
}

const Keywords kMetalWorld = {"metal", "urban"};
const Keywords kLavaWorld = {"lava", "volcan", "basalt"};
const Keywords kIceWorld = {"ice", "snow", "arctic", "frozen", "tundra"};
const Keywords kMoonWorld = {"lunar", "moon", "regolith"};
const Keywords kRedWorld = {"red", "mars", "martian"};
const Keywords kDesertWorld = {"desert", "arid", "dune"};

constexpr WorldLook kLookMetal = {{{1, 1, 1, 1}, {1, 1, 1, 0.85F}, {1, 1, 1, 1}, {0, 0.3F, 0, 0}, {0.045F, 0.04F, 160, 900}}};
constexpr WorldLook kLookLava = {{{1.0426804F, 0.99302894F, 0.9433775F, 1.12F},
                                  {1, 1, 1, 0.72F},
                                  {1.5461686F, 0.8761622F, 0.61846745F, 0.95F},
                                  {0.3F, 0.35F, 0.4F, 1},
                                  {0.05F, 0.06F, 150, 900}}};
constexpr WorldLook kLookIce = {{{1, 1, 1, 1.06F},
                                 {0.941319F, 1.0027094F, 1.1459535F, 0.9F},
                                 {1, 1, 1, 1},
                                 {0.3F, 0.35F, 0, 0},
                                 {0.045F, 0.05F, 200, 1200}}};
constexpr WorldLook kLookMoon = {{{1, 1, 1, 1.12F}, {1, 1, 1, 0.85F}, {1, 1, 1, 1}, {0.35F, 0.35F, 0, 0}, {0.045F, 0.06F, 140, 900}}};
constexpr WorldLook kLookAcid = {{{1.0662869F, 1.0091643F, 0.71403146F, 1.1F},
                                  {1.0279943F, 0.99715453F, 0.9457548F, 0.8F},
                                  {0.97269243F, 1.0027757F, 1.0529144F, 1.15F},
                                  {0.3F, 0.3F, 0.35F, 0},
                                  {0, 0.07F, 170, 1000}}};
constexpr WorldLook kLookDesert = {{{1, 1, 1, 1.1F}, {1, 1, 1, 0.85F}, {1, 1, 1, 0.8F}, {0.4F, 0.4F, 0.5F, 0}, {0.045F, 0.06F, 200, 1200}}};
constexpr WorldLook kLookTemperate = {{{1.0925488F, 0.99322623F, 0.794581F, 1.1F},
                                       {0.9192297F, 1.0291375F, 0.9492045F, 0.82F},
                                       {1.0886455F, 0.98967767F, 0.84122604F, 0.88F},
                                       {0.35F, 0.35F, 0.3F, 0},
                                       {0.12F, 0.08F, 170, 1100}}};
constexpr WorldLook kLookOther = {{{1, 1, 1, 1.08F}, {1, 1, 1, 0.9F}, {1, 1, 1, 1}, {0.3F, 0.3F, 0, 0}, {0.045F, 0.05F, 170, 1000}}};

constexpr WorldGradeParams kNeutralGrade{0.05F, 0, {0, 0, 0}, 0, 1, 1, {1, 1, 1}, {1, 1, 1}, 0};

void log_world(std::string_view world, float land_key, Rgb balance, float gain, Rgb gains) {
  zarn_base::log::logger(kLogTarget)->info(
      "world \"{}\": land key {:.4f}, balance [{:.3f}, {:.3f}, {:.3f}], grade gain {:.2f}, balance gains [{:.3f}, "
      "{:.3f}, {:.3f}]",
      world, land_key, balance[0], balance[1], balance[2], gain, gains[0], gains[1], gains[2]);
}

bool positive(float value) { return std::isfinite(value) && value > 0.0F; }

model::switches::Raw environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? model::switches::Raw{value} : std::nullopt;
}

uint8_t rounded_byte(float value) {
  return static_cast<uint8_t>(std::min(zarn_base::saturate_cast<int32_t>(std::round(value)), 255));
}

}  // namespace

const std::array<Material, kMaterials>& materials() {
  static const std::array<Material, kMaterials> kTable = {{
      {"sand", 36, 0.55F, 0.5F, 0.6F, 0.9F, {1.04F, 1.0F, 0.87F}, {1.0F, 0.85F, 0.3F}},
      {"soil", 18, 0.6F, 0.35F, 0.3F, 0.94F, {1.02F, 0.95F, 0.85F}, {0.45F, 0.25F, 0.1F}},
      {"grass", 12, 0.7F, 0.65F, 0.35F, 0.9F, {0.88F, 1.0F, 0.78F}, {0.1F, 0.8F, 0.1F}},
      {"rock", 56, 0.6F, 0.8F, 0.12F, 0.8F, {0.96F, 0.98F, 1.02F}, {0.5F, 0.5F, 0.55F}},
      {"gravel", 18, 0.7F, 0.3F, 0.2F, 0.78F, {1.0F, 0.97F, 0.91F}, {0.8F, 0.4F, 0.8F}},
      {"snow", 72, 0.3F, 2.4F, 0.6F, 0.7F, {0.96F, 1.01F, 1.05F}, {1.0F, 1.0F, 1.0F}},
      {"ice", 72, 0.45F, 1.4F, 0.45F, 0.29F, {0.85F, 1.01F, 1.10F}, {0.3F, 0.8F, 1.0F}},
      {"volcanic", 26, 0.6F, 0.35F, 0.2F, 0.88F, {0.97F, 0.95F, 0.95F}, {0.9F, 0.1F, 0.05F}},
      {"metal", 40, 0.5F, 0.75F, 0.3F, 0.43F, {0.92F, 0.99F, 1.06F}, {0.2F, 0.3F, 0.9F}},
      {"regolith", 56, 0.55F, 1.0F, 0.35F, 0.95F, {1.0F, 0.99F, 0.97F}, {0.75F, 0.75F, 0.6F}},
  }};
  return kTable;
}

bool space_world(std::string_view lower_world) { return contains_any(lower_world, {"asteroid", "space", "orbit"}); }

WorldLook world_look(std::string_view world) {
  const std::string lower = zarn_base::ascii_lower(world);
  if (contains_any(lower, kMetalWorld)) return kLookMetal;
  if (contains_any(lower, kLavaWorld)) return kLookLava;
  if (contains_any(lower, kIceWorld)) return kLookIce;
  if (contains_any(lower, kMoonWorld) || space_world(lower)) return kLookMoon;
  if (contains_any(lower, {"acid"})) return kLookAcid;
  if (contains_any(lower, {"desert", "arid", "dune", "red", "mars", "martian"})) return kLookDesert;
  if (blank(lower) || contains_any(lower, {"green", "lush", "archi", "water", "wet", "forest", "jungle", "earth"})) {
    return kLookTemperate;
  }
  return kLookOther;
}

WorldWeights world_weights(std::string_view world) {
  const std::string lower = zarn_base::ascii_lower(world);
  //                 sand soil grass rock gravel snow ice volcanic metal regolith
  if (contains_any(lower, kMetalWorld)) return {{0, 0, 0, 0.5F, 0.6F, 0, 0, 0, 1.6F, 0}, true};
  if (contains_any(lower, kLavaWorld)) return {{0.2F, 0.6F, 0, 1, 0.6F, 0, 0, 1.5F, 0, 0}, false};
  if (contains_any(lower, kIceWorld)) return {{0.3F, 0.2F, 0, 1, 0.4F, 1.5F, 1.1F, 0, 0, 0}, false};
  if (contains_any(lower, kMoonWorld) || space_world(lower)) return {{0, 0, 0, 0.8F, 0.5F, 0, 0, 0, 0, 1.6F}, false};
  if (contains_any(lower, {"slate"})) return {{0.3F, 0.5F, 0.3F, 1.4F, 1, 0, 0, 0, 0, 0}, false};
  if (contains_any(lower, {"crystal"})) return {{0.3F, 0.3F, 0, 1.2F, 0.6F, 0, 0.6F, 0, 0, 0.6F}, false};
  if (contains_any(lower, {"acid"})) return {{0.4F, 1.2F, 0.3F, 1, 0.8F, 0, 0, 0, 0, 0}, false};
  if (contains_any(lower, kRedWorld)) return {{1, 1.3F, 0, 1, 0.6F, 0, 0, 0, 0, 0}, false};
  if (contains_any(lower, kDesertWorld)) return {{1.4F, 0.8F, 0.15F, 1, 0.6F, 0, 0, 0, 0, 0}, false};
  if (contains_any(lower, {"earth"})) return {{1.1F, 1, 1.25F, 1, 0.6F, 0.9F, 0.5F, 0, 0, 0}, false};
  if (contains_any(lower, {"alien", "barren"})) return {{0.5F, 0.8F, 0, 1.2F, 0.8F, 0, 0, 0.3F, 0, 0.4F}, false};
  return {{1, 1, 1.3F, 1, 0.6F, 0, 0, 0, 0, 0}, false};
}

WorldGradeParams world_grade(std::string_view world) {
  const std::string lower = zarn_base::ascii_lower(world);
  if (contains_any(lower, {"urban"})) {
    return {0.07F, 0.9F, {0, 0, 0}, 0, 1.5F, 1.35F, {0.9F, 0.97F, 1.15F}, {1.06F, 1, 0.91F}, 0.6F};
  }
  if (contains_any(lower, kRedWorld)) {
    return {0.075F, 0.8F, {0, 0, 0}, 0, 1.4F, 1.1F, {0.88F, 0.9F, 1.2F}, {1.1F, 0.98F, 0.8F}, 0.6F};
  }
  if (contains_any(lower, kLavaWorld)) {
    return {0.04F, 0.8F, {1.5F, 0.9F, 0.5F}, 0.5F, 1.45F, 1.3F, {0.86F, 0.95F, 1.18F}, {1.14F, 1, 0.8F}, 0.6F};
  }
  return kNeutralGrade;
}

bool world_strands(std::string_view world) {
  const std::string lower = zarn_base::ascii_lower(world);
  return !(contains_any(lower, {"metal", "urban", "lunar", "moon", "regolith", "crystal", "ice", "snow", "arctic",
                                "frozen", "tundra", "slate", "lava", "volcan", "basalt", "acid", "alien", "barren"}) ||
           space_world(lower));
}

float world_wall_lift(std::string_view world) {
  const std::string lower = zarn_base::ascii_lower(world);
  return contains_any(lower, {"slate", "ice", "snow", "arctic", "frozen", "tundra"}) ? 0.0F : 0.75F;
}

float world_wall_colour(std::string_view world) {
  const std::string lower = zarn_base::ascii_lower(world);
  return contains_any(lower, {"red", "mars", "martian", "slate", "ice", "snow", "arctic", "frozen", "tundra"}) ? 0.85F
                                                                                                             : 0.4F;
}

std::array<std::byte, kDetailWorldBytes> detail_world_bytes(const DetailWorld& world) {
  std::array<std::byte, kDetailWorldBytes> bytes{};
  std::memcpy(bytes.data(), &world, kDetailWorldBytes);
  return bytes;
}

std::string material_tables_wgsl() {
  const auto& table = materials();
  std::string out;
  const auto scalars = [&](std::string_view name, float Material::*column) {
    out += fmt::format("const {} = array<f32, {}>(", name, kMaterials);
    for (uint32_t i = 0; i < kMaterials; ++i) out += fmt::format("{}{:.6f}", i == 0 ? "" : ", ", table[i].*column);
    out += ");\n";
  };
  const auto colours = [&](std::string_view name, Rgb Material::*column) {
    out += fmt::format("const {} = array<vec3<f32>, {}>(", name, kMaterials);
    for (uint32_t i = 0; i < kMaterials; ++i) {
      const Rgb& c = table[i].*column;
      out += fmt::format("{}vec3<f32>({:.6f}, {:.6f}, {:.6f})", i == 0 ? "" : ", ", c[0], c[1], c[2]);
    }
    out += ");\n";
  };
  scalars("MATERIAL_TILE", &Material::tile);
  scalars("MATERIAL_GRAIN", &Material::grain);
  scalars("MATERIAL_RELIEF", &Material::relief);
  scalars("MATERIAL_SMOOTH", &Material::smooth);
  scalars("MATERIAL_ROUGHNESS", &Material::roughness);
  colours("MATERIAL_TINT", &Material::tint);
  colours("MATERIAL_CHECK", &Material::check);
  return out;
}

DetailSwitches DetailSwitches::read() {
  return {.detail = model::switches::default_on(environment("ZARN_GROUND_DETAIL")),
          .debug = model::switches::default_off(environment("ZARN_GROUND_DEBUG")),
          .macro = model::switches::default_on(environment("ZARN_GROUND_MACRO")),
          .grade = model::switches::default_on(environment("ZARN_WORLD_GRADE"))};
}

GroundWorld ground_world(std::string_view world, Rgb balance, float land_key, const DetailSwitches& switches) {
  GroundWorld out;
  DetailWorld& uniform = out.uniform;
  const WorldWeights weights = world_weights(world);
  for (uint32_t i = 0; i < kMaterials; ++i) {
    uniform.weights[i / 4][i % 4] = switches.detail ? weights.weights[i] : 0.0F;
  }
  uniform.flags = {switches.detail && weights.metal ? 1.0F : 0.0F, switches.debug ? 1.0F : 0.0F,
                   world_wall_colour(world), world_wall_lift(world)};
  uniform.look = world_look(world);
  if (!switches.macro) {
    uniform.look[3] = {0, 0, 0, 0};
    uniform.look[4][1] = 0.0F;
  }

  const WorldGradeParams grade = switches.grade ? world_grade(world) : kNeutralGrade;
  float gain = 1.0F;
  if (switches.grade && grade.gain_power != 0.0F && positive(land_key) && grade.key > 0.0F) {
    gain = std::clamp(std::pow(grade.key / land_key, grade.gain_power), kLeastGain, kMostGain);
  }
  Rgb& gains = out.balance_gains;
  const bool balanced = std::ranges::all_of(grade.balance_target, positive) && grade.balance_power != 0.0F &&
                        std::ranges::all_of(balance, positive);
  if (balanced) {
    Rgb factors{};
    for (int c = 0; c < 3; ++c) {
      factors[c] = std::clamp(std::pow(grade.balance_target[c] / balance[c], grade.balance_power), kLeastChannelGain,
                              kMostChannelGain);
    }
    const float luminance = std::max(
        0.2126F * balance[0] * factors[0] + 0.7152F * balance[1] * factors[1] + 0.0722F * balance[2] * factors[2],
        kLeastLuminance);
    for (int c = 0; c < 3; ++c) gains[c] = factors[c] / luminance;
  }
  log_world(world, land_key, balance, gain, gains);

  // A NaN land key must not reach the frame: the key after the gain uses at least the least luminance.
  const float key_after = (positive(land_key) ? std::max(land_key, kLeastLuminance) : kLeastLuminance) * gain;
  const bool graded = !((grade.key <= 0.0F || grade.gain_power == 0.0F) && grade.balance_power == 0.0F &&
                        grade.contrast == 1.0F && grade.saturation == 1.0F && grade.tint_strength == 0.0F);
  out.grade[0] = {gain, grade.contrast, grade.saturation, key_after};
  for (int c = 0; c < 3; ++c) {
    out.grade[1][c] = gains[c] * (1.0F + (grade.shade_tint[c] - 1.0F) * grade.tint_strength);
    out.grade[2][c] = gains[c] * (1.0F + (grade.light_tint[c] - 1.0F) * grade.tint_strength);
  }
  out.grade[1][3] = 1.0F;
  out.grade[2][3] = graded ? 1.0F : 0.0F;
  return out;
}

// ---- The detail texture ----

std::expected<GreyAlpha, std::string> decode_picture(std::span<const uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    return std::unexpected(std::string(image.message));
  }
  if (image.width > kMaxDecodedSide || image.height > kMaxDecodedSide) {
    png_image_free(&image);
    return std::unexpected(fmt::format("{}x{}, larger than {} a side", image.width, image.height, kMaxDecodedSide));
  }
  image.format = PNG_FORMAT_GA;
  GreyAlpha out{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (png_image_finish_read(&image, nullptr, out.texels.data(), 0, nullptr) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return std::unexpected(std::move(message));
  }
  return out;
}

std::vector<uint8_t> detail_layer(uint32_t material, std::span<const uint8_t> png) {
  std::vector<uint8_t> layer(kLayerBytes, static_cast<uint8_t>(kNeutralByte));
  const std::string_view name = material < kMaterials ? materials()[material].name : std::string_view("?");
  auto picture = decode_picture(png);
  if (picture && (picture->width != kPictureSide || picture->height != kPictureSide)) {
    picture = std::unexpected(
        fmt::format("{}x{}, not {}x{}", picture->width, picture->height, kPictureSide, kPictureSide));
  }
  if (!picture) {
    zarn_base::log::logger(kLogTarget)->warn("terrain detail {}: {}", name, picture.error());
    return layer;
  }
  constexpr uint32_t kMask = kPictureSide - 1;
  const auto grey = [&](uint32_t x, uint32_t y) {
    return float(picture->texels[(std::size_t{y & kMask} * kPictureSide + (x & kMask)) * 2]) / 255.0F;
  };
  const auto encode = [](float slope) { return rounded_byte(std::clamp(slope, -1.0F, 1.0F) * 127.0F + 128.0F); };
  for (uint32_t y = 0; y < kPictureSide; ++y) {
    for (uint32_t x = 0; x < kPictureSide; ++x) {
      const std::size_t at = std::size_t{y} * kPictureSide + x;
      const float sx = (grey(x + 1, y) - grey(x + kMask, y)) * 0.5F * kSlopeScale;
      const float sy = (grey(x, y + 1) - grey(x, y + kMask)) * 0.5F * kSlopeScale;
      layer[at * 4 + 0] = picture->texels[at * 2 + 1];
      layer[at * 4 + 1] = encode(sx);
      layer[at * 4 + 2] = encode(sy);
      layer[at * 4 + 3] = picture->texels[at * 2];
    }
  }
  return layer;
}

std::vector<terrain::ByteLevel> layer_levels(std::span<const uint8_t> layer) {
  const std::vector<uint8_t> flat(kLayerBytes, static_cast<uint8_t>(kNeutralByte));
  std::vector<terrain::ByteLevel> levels =
      terrain::byte_mips(kPictureSide, kPictureSide, 4, layer.size() == kLayerBytes ? layer : flat);
  levels.resize(std::min<std::size_t>(levels.size(), kLevels));
  for (std::size_t level = 0; level < levels.size(); ++level) {
    const float t = std::clamp((float(level) - kFadeStartLevel) / kFadeLevels, 0.0F, 1.0F);
    if (t == 0.0F) continue;
    for (uint8_t& byte : levels[level].bytes) byte = rounded_byte(kNeutralByte * t + float(byte) * (1.0F - t));
  }
  return levels;
}

}  // namespace zarn_render::terrain_detail
