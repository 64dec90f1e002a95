#include "zarn_skins/livery.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "toml_read.hpp"
#include "zarn_base/unicode.hpp"

namespace zarn_skins::livery {
namespace {

constexpr float kMinScale = 0.25F;
constexpr float kMaxScale = 4.0F;
constexpr std::string_view kLiveryKeys =
    "`colours`, `trim`, `pattern`, `scale`, `sharpness`, `seed`, `coverage`, `detail`, `gloss`, `metal`, `wear`, "
    "`grime`, `fade`, `original`";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::expected<Colour, std::string> read_colour(const toml::node& node, std::string_view key) {
  auto text = detail::text(node, key);
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  if (const auto colour = Colour::parse(*text)) {
    return *colour;
  }
  return std::unexpected(detail::at(node, fmt::format("'{}' is not a colour: write it as \"#rrggbb\"", *text)));
}

std::expected<std::vector<Colour>, std::string> read_colours(const toml::node& node, std::string_view key) {
  const auto* array = node.as_array();
  if (array == nullptr) {
    return std::unexpected(detail::wrong_type(node, key, "an array of colours"));
  }
  std::vector<Colour> colours;
  for (const auto& element : *array) {
    auto colour = read_colour(element, key);
    if (!colour) {
      return std::unexpected(std::move(colour.error()));
    }
    colours.push_back(*colour);
  }
  return colours;
}

// The finish values in field order, with their keys.
auto finish_fields(const Livery& livery) {
  return std::array<std::pair<std::string_view, float>, 8>{{{"sharpness", livery.sharpness},
                                                            {"coverage", livery.coverage},
                                                            {"detail", livery.detail},
                                                            {"gloss", livery.gloss},
                                                            {"metal", livery.metal},
                                                            {"wear", livery.wear},
                                                            {"grime", livery.grime},
                                                            {"fade", livery.fade}}};
}

float* finish_field(Livery& livery, std::string_view key) {
  if (key == "scale") return &livery.scale;
  if (key == "sharpness") return &livery.sharpness;
  if (key == "coverage") return &livery.coverage;
  if (key == "detail") return &livery.detail;
  if (key == "gloss") return &livery.gloss;
  if (key == "metal") return &livery.metal;
  if (key == "wear") return &livery.wear;
  if (key == "grime") return &livery.grime;
  if (key == "fade") return &livery.fade;
  return nullptr;
}

Colour hex(std::uint32_t rgb) {
  return Colour{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb)};
}

struct Preset {
  std::string_view id;
  Pattern pattern;
  std::vector<std::uint32_t> colours;
  std::optional<std::uint32_t> trim;
  float scale, sharpness;
  std::uint32_t seed;
  float coverage, detail, gloss, metal, wear, grime, fade;
  bool original;
};

const std::vector<Preset>& presets() {
  using P = Pattern;
  static const std::vector<Preset> table = {
      {"builtin:heritage", P::solid, {0x7a7f6c}, {}, 1.0F, 0.7F, 0, 0.0F, 0.8F, 0.35F, 0.0F, 0.8F, 0.55F, 0.12F, true},
      {"christmas", P::festive, {0x0e5a27, 0xa3171f, 0xe9eef0}, 0xc9a646, 1.0F, 0.9F, 0, 1.0F, 0.85F, 0.55F, 0.05F,
       0.3F, 0.0F, 0.0F, false},
      {"builtin:halloween", P::splinter, {0x47295e, 0x16111a, 0x6b3f8a}, 0xe0761c, 0.9F, 0.9F, 31, 1.0F, 0.8F, 0.35F,
       0.1F, 0.4F, 0.3F, 0.0F, false},
      {"builtin:desert", P::blotch, {0xc4a676, 0x9b7445, 0x5e4630}, {}, 1.1F, 0.7F, 11, 1.0F, 0.8F, 0.15F, 0.0F, 0.6F,
       0.35F, 0.0F, false},
      {"builtin:winter", P::blotch, {0xe4e7e6, 0xa6adb0, 0x5b646a}, {}, 1.25F, 0.45F, 23, 0.92F, 0.85F, 0.2F, 0.0F,
       0.75F, 0.25F, 0.0F, false},
      {"builtin:woodlands", P::blotch, {0x4f5d34, 0x5f4a32, 0x22231f}, {}, 0.95F, 0.9F, 5, 1.0F, 0.8F, 0.15F, 0.0F,
       0.55F, 0.4F, 0.0F, false},
      {"builtin:navy", P::splinter, {0x8e99a0, 0x5f6c75, 0x333e48}, {}, 1.4F, 0.95F, 7, 1.0F, 0.75F, 0.45F, 0.1F,
       0.45F, 0.3F, 0.0F, false},
      {"builtin:urban", P::digital, {0xb7b9b8, 0x7f8386, 0x3e4144}, {}, 1.0F, 1.0F, 3, 1.0F, 0.8F, 0.25F, 0.0F, 0.5F,
       0.3F, 0.0F, false},
      {"builtin:midnight", P::hex, {0x1b1f27, 0x232a36, 0x12151a}, {}, 0.8F, 0.9F, 0, 1.0F, 0.8F, 0.5F, 0.35F, 0.4F,
       0.1F, 0.0F, false},
      {"builtin:tiger", P::stripes, {0xc86a1e, 0x1c1712}, {}, 1.0F, 0.85F, 2, 1.0F, 0.8F, 0.3F, 0.0F, 0.55F, 0.25F,
       0.0F, false},
      {"builtin:ceremonial", P::solid, {0xece8dc}, 0xc9a44c, 1.0F, 0.7F, 0, 1.0F, 0.6F, 0.8F, 0.1F, 0.15F, 0.0F, 0.0F,
       false},
      {"builtin:uk", P::union_, {0x0d2a6b, 0xe9e9e4, 0xc8102e}, {}, 1.15F, 0.95F, 0, 1.0F, 0.7F, 0.4F, 0.0F, 0.4F,
       0.15F, 0.0F, false},
      {"builtin:usa", P::stars, {0x2e3a6e, 0xe9e9e4, 0xb22234}, 0xb22234, 1.0F, 0.95F, 0, 1.0F, 0.7F, 0.4F, 0.0F, 0.4F,
       0.15F, 0.0F, false},
      {"builtin:australia", P::stars, {0x00733a, 0xffcd00}, 0xffcd00, 1.1F, 0.95F, 0, 1.0F, 0.7F, 0.45F, 0.0F, 0.4F,
       0.15F, 0.0F, false},
      {"builtin:new-zealand", P::solid, {0x161616}, 0xc3c7cb, 1.0F, 0.7F, 0, 1.0F, 0.75F, 0.3F, 0.05F, 0.35F, 0.1F,
       0.0F, false},
      {"builtin:italy", P::tricolour, {0x009246, 0xeeeeea, 0xce2b37}, {}, 1.0F, 1.0F, 0, 1.0F, 0.7F, 0.5F, 0.0F, 0.35F,
       0.1F, 0.0F, false},
      {"builtin:france", P::tricolour, {0x0055a4, 0xeeeeea, 0xef4135}, {}, 1.0F, 1.0F, 0, 1.0F, 0.7F, 0.5F, 0.0F,
       0.35F, 0.1F, 0.0F, false},
      {"builtin:germany", P::tricolour, {0x1b1b1b, 0xdd0000, 0xffce00}, {}, 1.0F, 1.0F, 0, 1.0F, 0.7F, 0.5F, 0.0F,
       0.35F, 0.1F, 0.0F, false},
  };
  return table;
}

}  // namespace

std::optional<Colour> Colour::parse(std::string_view text) {
  constexpr std::size_t kDigits = 6;
  text = zarn_base::unicode_trim(text);
  if (text.starts_with('#')) {
    text.remove_prefix(1);
  }
  if (text.size() != kDigits) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 3> channels{};
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Colour{channels[0], channels[1], channels[2]};
}

std::string_view name(Pattern pattern) { return kPatternNames.at(static_cast<std::size_t>(pattern)); }

std::optional<Pattern> pattern_named(std::string_view text) {
  for (std::size_t i = 0; i < kPatternNames.size(); ++i) {
    if (kPatternNames[i] == text) {
      return static_cast<Pattern>(i);
    }
  }
  return std::nullopt;
}

Livery::Livery(Pattern pattern_, std::vector<Colour> colours_) : colours(std::move(colours_)), pattern(pattern_) {}

std::string shortest(float value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::expected<void, std::string> Livery::check() const {
  if (colours.empty() || colours.size() > kMaxColours) {
    return std::unexpected(fmt::format("a livery has one to {} colours", kMaxColours));
  }
  if (!std::isfinite(scale) || scale < kMinScale || scale > kMaxScale) {
    return std::unexpected(fmt::format("livery scale {} is outside 0.25 to 4", shortest(scale)));
  }
  for (const auto& [key, value] : finish_fields(*this)) {
    if (!std::isfinite(value) || value < 0.0F || value > 1.0F) {
      return std::unexpected(fmt::format("livery {} {} is outside 0 to 1", key, shortest(value)));
    }
  }
  return {};
}

std::expected<Livery, std::string> read(const toml::table& table) {
  Livery livery;
  bool has_colours = false;
  for (const auto& [key, node_ptr] : detail::in_written_order(table)) {
    const toml::node& node = *node_ptr;
    std::expected<void, std::string> ok;
    const auto fail = [&](std::string message) { ok = std::unexpected(std::move(message)); };
    if (key == "colours" || key == "colors") {
      if (has_colours) {
        return std::unexpected(detail::at(node, "duplicate key `colours` (also written as `colors`)"));
      }
      has_colours = true;
      if (auto colours = read_colours(node, key)) {
        livery.colours = std::move(*colours);
      } else {
        fail(std::move(colours.error()));
      }
    } else if (key == "trim") {
      if (auto colour = read_colour(node, key)) {
        livery.trim = *colour;
      } else {
        fail(std::move(colour.error()));
      }
    } else if (key == "pattern") {
      auto text = detail::text(node, key);
      if (!text) {
        fail(std::move(text.error()));
      } else if (const auto pattern = pattern_named(*text)) {
        livery.pattern = *pattern;
      } else {
        fail(detail::at(node, fmt::format("unknown pattern `{}`, expected one of {}", *text,
                                          fmt::join(kPatternNames, ", "))));
      }
    } else if (key == "seed") {
      if (auto seed = detail::unsigned32(node, key)) {
        livery.seed = *seed;
      } else {
        fail(std::move(seed.error()));
      }
    } else if (key == "original") {
      if (const auto* flag = node.as_boolean()) {
        livery.original = flag->get();
      } else {
        fail(detail::wrong_type(node, key, "a boolean"));
      }
    } else if (float* field = finish_field(livery, key)) {
      if (auto number = detail::number32(node, key)) {
        *field = *number;
      } else {
        fail(std::move(number.error()));
      }
    } else {
      return std::unexpected(detail::unknown_key(node, key, kLiveryKeys));
    }
    if (!ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  if (!has_colours) {
    const auto& begin = table.source().begin;
    return std::unexpected(fmt::format("line {}, column {}: missing key `colours` in the livery", begin.line,
                                       begin.column));
  }
  return livery;
}

std::optional<Livery> builtin(std::string_view id) {
  for (const auto& preset : presets()) {
    if (preset.id != id) {
      continue;
    }
    std::vector<Colour> colours;
    for (const auto rgb : preset.colours) {
      colours.push_back(hex(rgb));
    }
    Livery livery(preset.pattern, std::move(colours));
    if (preset.trim) {
      livery.trim = hex(*preset.trim);
    }
    livery.scale = preset.scale;
    livery.sharpness = preset.sharpness;
    livery.seed = preset.seed;
    livery.coverage = preset.coverage;
    livery.detail = preset.detail;
    livery.gloss = preset.gloss;
    livery.metal = preset.metal;
    livery.wear = preset.wear;
    livery.grime = preset.grime;
    livery.fade = preset.fade;
    livery.original = preset.original;
    return livery;
  }
  return std::nullopt;
}

}  // namespace zarn_skins::livery
