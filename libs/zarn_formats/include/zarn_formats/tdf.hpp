// TDF text definitions: the bracketed-section text of the classic game's units (FBI), weapons,
// features, sounds, sides, missions and maps (OTA). The reader never fails: it keeps what it can use
// of any input. Lookups follow the classic rules (keys without regard to ASCII case, the last of
// duplicate keys wins, numbers read from their leading digits). The map editor builds and writes
// documents with `section_mut`, `set` and `to_bytes`. Pure functions on values: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_formats::tdf {

// Bodies nested deeper than this are read but their content is dropped.
inline constexpr std::size_t kMaxDepth = 64;

struct TdfSection {
  std::string name;                                         // trimmed, case kept
  std::vector<std::pair<std::string, std::string>> entries;  // (key, value), file order, trimmed
  std::vector<TdfSection> sections;                          // nested sections, file order

  TdfSection() = default;
  explicit TdfSection(std::string section_name) : name(std::move(section_name)) {}

  // The value of the last entry whose key matches without regard to ASCII case, or nothing.
  std::optional<std::string_view> get(std::string_view key) const;
  // The value as a signed 64-bit integer from its leading digits (saturating on overflow), else
  // `parse_float` of it cut toward zero; nothing when the key is missing or holds no number.
  std::optional<std::int64_t> get_i64(std::string_view key) const;
  // `parse_float` of the value as a 32-bit float; `fallback` when missing or not a number.
  float get_f32_or(std::string_view key, float fallback) const;

  // The first nested section with this name, made empty at the end when there is none.
  TdfSection& section_mut(std::string_view section_name);
  // Stores the pair: the first entry with the key keeps its spelling and takes the value, later
  // ones are removed; without one, the pair is appended.
  void set(std::string_view key, std::string value);

  // Writes this section in the classic layout at nesting `depth` (tabs) with CR LF line ends.
  void write(std::string& out, std::size_t depth) const;

  friend bool operator==(const TdfSection&, const TdfSection&) = default;
};

struct TdfDocument {
  std::vector<TdfSection> sections;  // top-level sections in file order

  // The file bytes: single bytes when every character fits in ISO 8859-1, else a UTF-8
  // byte-order mark followed by UTF-8.
  zarn_base::Bytes to_bytes() const;

  friend bool operator==(const TdfDocument&, const TdfDocument&) = default;
};

// Reads file bytes: UTF-8 when they start with a byte-order mark and the rest is valid UTF-8,
// otherwise every byte is the ISO 8859-1 character of the same code. Never fails.
TdfDocument parse_bytes(zarn_base::ByteView bytes);
// Reads UTF-8 text (invalid sequences are read as U+FFFD). Never fails.
TdfDocument parse(std::string_view text);

// The number at the start of the trimmed text: an optional sign, then digits with at most one
// "." (at least one digit); no exponent. Nothing when there is no digit.
std::optional<double> parse_float(std::string_view text);

// What a text is written as, for `clean`.
enum class Field { Name, Key, Value };
// The text made safe to write as a section name, key or value: trimmed, without line breaks and
// ";" (and "]" in names; "=", "[", "{", "}" in keys), without a "//" that would start a comment
// ("://" survives), trimmed again.
std::string clean(std::string_view text, Field field);

}  // namespace zarn_formats::tdf
