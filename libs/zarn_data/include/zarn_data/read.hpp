// Value readers shared by the definition readers of this library: trimming, splitting, the strict
// decimal reader, and the kinds in which definition keys are read (number, count, switch, text).
// Keys are looked up through `TdfSection::get` (ASCII case-insensitive, the last entry wins,
// child sections never searched). Pure functions: any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_base/numeric.hpp"
#include "zarn_formats/tdf.hpp"

namespace zarn_data::read {

using zarn_formats::tdf::TdfSection;

// The text without Unicode white space at either end (UTF-8).
std::string_view trim(std::string_view text);

// The pieces of `text` between any of the `separators` (single bytes), empty pieces dropped.
std::vector<std::string_view> split(std::string_view text, std::string_view separators);
// The pieces of `text` between runs of Unicode white space.
std::vector<std::string_view> split_white(std::string_view text);

// Separators of the classic list values: blank, comma and tab.
inline constexpr std::string_view kListSeparators = " ,\t";

// The whole text as a standard decimal number: an optional sign, digits with an optional point and
// fraction (a digit on at least one side), an optional exponent; or the words inf, infinity and nan
// in any letter case after the optional sign. Nothing is trimmed; any other character, a blank
// included, makes the text unreadable (nothing). Beyond the range of a double: an infinity or 0.
std::optional<double> parse_decimal(std::string_view text);

// A double narrowed to 32 bits without undefined behaviour: beyond the float range it becomes an
// infinity of its sign; NaN stays NaN.
float to_f32(double value);

// The key's value read by `parse_float`; nothing when absent or unreadable.
std::optional<double> number(const TdfSection& section, std::string_view key);
// As `number`, with `fallback` for an absent or unreadable value.
double number_or(const TdfSection& section, std::string_view key, double fallback);
// As `number_or`, then raised to `floor` when below it.
double number_at_least(const TdfSection& section, std::string_view key, double fallback, double floor);

// True when the key reads (`get_i64`) as a whole number other than 0.
bool switch_on(const TdfSection& section, std::string_view key);
// The switch of the first key when it is present and readable, else the switch of the second.
bool switch_either(const TdfSection& section, std::string_view first, std::string_view second);

// The key read by `get_i64` and clamped to `low`..`high`; `fallback` when absent or unreadable.
template <class T>
T count(const TdfSection& section, std::string_view key, T fallback, T low, T high) {
  const auto value = section.get_i64(key);
  if (!value) {
    return fallback;
  }
  return static_cast<T>(std::clamp<std::int64_t>(*value, static_cast<std::int64_t>(low), static_cast<std::int64_t>(high)));
}

// The trimmed value; empty when absent.
std::string text(const TdfSection& section, std::string_view key);
// As `text`, ASCII letters in upper case.
std::string upper_text(const TdfSection& section, std::string_view key);
// The trimmed value; nothing when absent or blank.
std::optional<std::string> optional_text(const TdfSection& section, std::string_view key);
// As `optional_text`, ASCII letters in upper case.
std::optional<std::string> optional_upper_text(const TdfSection& section, std::string_view key);

// The first child section, in file order, whose name equals `name` without regard to ASCII case.
const TdfSection* child(const TdfSection& section, std::string_view name);

// How warnings name a unit: the raw value of its "UnitName", or "?" when it has none.
std::string unit_label(const TdfSection& section);

// The key of a numbered slot: `prefix` followed by `slot` in decimal ("Weapon" 3 gives "Weapon3").
std::string slot_key(std::string_view prefix, int slot);

}  // namespace zarn_data::read
