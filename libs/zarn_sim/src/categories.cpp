#include "zarn_base/text.hpp"
#include "zarn_sim/defs.hpp"
#include "text_chars.hpp"

namespace zarn_sim::defs {

namespace {

// The code point starting at `at` and its length in bytes; a byte that starts no valid UTF-8
// sequence is returned as a character of its own (never white space).
std::pair<char32_t, std::size_t> next_char(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return {0xFFFD, 1};
  }
  if (at + length > text.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto [code, length] = next_char(text, at);
    if (is_white_space(code)) {
      if (at > start) tokens.push_back(text.substr(start, at - start));
      start = at + length;
    }
    at += length;
  }
  if (text.size() > start) tokens.push_back(text.substr(start));
  return tokens;
}

// Yard maps skip white space character by character; shared with the yard compile.
std::vector<std::string_view> split_chars_skipping_white_space(std::string_view text) {
  std::vector<std::string_view> chars;
  for (std::size_t at = 0; at < text.size();) {
    const auto [code, length] = next_char(text, at);
    if (!is_white_space(code)) chars.push_back(text.substr(at, length));
    at += length;
  }
  return chars;
}

CategoryNumbers category_numbers(std::span<const zarn_data::unit::UnitDef> units) {
  CategoryNumbers numbers;
  for (const auto& unit : units) {
    for (const std::string_view token : split_tokens(unit.category)) {
      numbers.try_emplace(zarn_base::ascii_upper(token), numbers.size());
    }
  }
  return numbers;
}

TokenSet token_set(const CategoryNumbers& numbers, std::string_view text) {
  TokenSet set;
  if (numbers.empty()) return set;
  for (const std::string_view token : split_tokens(text)) {
    if (const auto found = numbers.find(zarn_base::ascii_upper(token)); found != numbers.end()) {
      set.insert(found->second);
    }
  }
  return set;
}

std::string target_tags(std::string_view unit_name, std::string_view text) {
  // Two anti-air units of the classic data name "VTOL" as their bad target although they exist to
  // shoot aircraft; treat the bare word as "NOTAIR" for them.
  const bool anti_air_unit = zarn_base::ascii_iequals(unit_name, "corah") || zarn_base::ascii_iequals(unit_name, "armah");
  if (anti_air_unit) {
    // The text trimmed of white space is "vtol" exactly when it holds that one word alone.
    const auto tokens = split_tokens(text);
    if (tokens.size() == 1 && zarn_base::ascii_iequals(tokens.front(), "vtol")) return "NOTAIR";
  }
  return std::string(text);
}

}  // namespace zarn_sim::defs
