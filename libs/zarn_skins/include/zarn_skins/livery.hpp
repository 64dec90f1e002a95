// Liveries: the procedural paint of a unit skin (colours, trim, a pattern and finish values), its
// TOML form, the range check and the presets of the built-in skins. Read by the skin loader; the
// model library packs it for its shaders. Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_toml/toml.hpp"

namespace zarn_skins::livery {

// The most colours a livery has.
inline constexpr std::size_t kMaxColours = 3;

// A colour of three 8-bit channels: red, green, blue.
struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  // "#rrggbb" or "rrggbb" (either case), white space around it ignored; nothing for any other text.
  static std::optional<Colour> parse(std::string_view text);
  friend bool operator==(const Colour&, const Colour&) = default;
};

// The pattern a livery paints; the number is the stored value, the name its TOML text.
enum class Pattern : std::uint8_t {
  solid = 0,
  blotch = 1,
  splinter = 2,
  digital = 3,
  stripes = 4,
  hex = 5,
  festive = 6,
  tricolour = 7,
  union_ = 8,
  stars = 9,
};

// The TOML names of the patterns, in value order.
inline constexpr std::array<std::string_view, 10> kPatternNames = {
    "solid", "blotch", "splinter", "digital", "stripes", "hex", "festive", "tricolour", "union", "stars"};
std::string_view name(Pattern pattern);
std::optional<Pattern> pattern_named(std::string_view name);

// A livery with its finish values; ranges are checked by `check`.
struct Livery {
  std::vector<Colour> colours;
  std::optional<Colour> trim;
  Pattern pattern = Pattern::solid;
  float scale = 1.0F;
  float sharpness = 0.7F;
  std::uint32_t seed = 0;
  float coverage = 1.0F;
  float detail = 0.8F;
  float gloss = 0.35F;
  float metal = 0.0F;
  float wear = 0.5F;
  float grime = 0.0F;
  float fade = 0.0F;
  bool original = false;

  Livery() = default;
  // The pattern and colours, no trim, every other field at its default.
  Livery(Pattern pattern, std::vector<Colour> colours);

  // Nothing when every value is in range, else the message naming the first that is not:
  // the number of colours, then scale, then the finish values in field order.
  std::expected<void, std::string> check() const;

  friend bool operator==(const Livery&, const Livery&) = default;
};

// The `[livery]` table of a skin manifest: unknown or repeated keys (`colours` with `colors`), a
// bad colour text or pattern name, a missing `colours` or a value of the wrong type give the
// reader's message with its line and column. Ranges are not checked here.
std::expected<Livery, std::string> read(const toml::table& table);

// The preset livery of a built-in skin (matched exactly), or nothing ("solvane" has none).
std::optional<Livery> builtin(std::string_view id);

// A 32-bit float in the shortest decimal form that reads back the same ("5", "0.3", "NaN", "inf").
std::string shortest(float value);

}  // namespace zarn_skins::livery
