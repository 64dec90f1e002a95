#include "zarn_data/read.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "zarn_base/text.hpp"

namespace zarn_data::read {
namespace {

// The UTF-8 forms of the Unicode White_Space characters above U+007F.
constexpr std::array<std::string_view, 18> kWideWhite = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
};
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

constexpr bool is_ascii_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The byte length of the white-space character at the start (or end) of `text`, or 0.
std::size_t white_at_start(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  if (is_ascii_white(text.front())) {
    return 1;
  }
  for (const auto white : kWideWhite) {
    if (text.starts_with(white)) {
      return white.size();
    }
  }
  return text.starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

std::size_t white_at_end(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  if (is_ascii_white(text.back())) {
    return 1;
  }
  for (const auto white : kWideWhite) {
    if (text.ends_with(white)) {
      return white.size();
    }
  }
  return text.ends_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digit_run(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && is_digit(text[end])) {
    ++end;
  }
  return end - from;
}

// The value of a number whose digits `from_chars` could not hold in a double: its order of
// magnitude tells an overflow (an infinity) from an underflow (zero).
double out_of_range_value(std::string_view whole, std::string_view fraction, std::string_view exponent) {
  // Decimal exponent of the first non-zero digit, relative to the point.
  std::int64_t order = 0;
  const std::size_t first_whole = whole.find_first_not_of('0');
  if (first_whole != std::string_view::npos) {
    order = static_cast<std::int64_t>(whole.size() - first_whole);
  } else {
    const std::size_t first_fraction = fraction.find_first_not_of('0');
    if (first_fraction == std::string_view::npos) {
      return 0.0;
    }
    order = -static_cast<std::int64_t>(first_fraction);
  }
  // The exponent saturates far beyond any double's range.
  constexpr std::int64_t kExponentCap = 1'000'000'000;
  std::int64_t power = 0;
  const bool negative_power = !exponent.empty() && exponent.front() == '-';
  for (const char c : exponent) {
    if (is_digit(c)) {
      power = std::min<std::int64_t>(power * 10 + (c - '0'), kExponentCap);
    }
  }
  order += negative_power ? -power : power;
  return order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  for (std::size_t length = white_at_start(text); length > 0; length = white_at_start(text)) {
    text.remove_prefix(length);
  }
  for (std::size_t length = white_at_end(text); length > 0; length = white_at_end(text)) {
    text.remove_suffix(length);
  }
  return text;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, begin), text.size());
    if (end > begin) {
      pieces.push_back(text.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  return pieces;
}

std::vector<std::string_view> split_white(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t white = white_at_start(text.substr(at));
    if (white == 0) {
      ++at;
      continue;
    }
    if (at > begin) {
      pieces.push_back(text.substr(begin, at - begin));
    }
    at += white;
    begin = at;
  }
  if (at > begin) {
    pieces.push_back(text.substr(begin, at - begin));
  }
  return pieces;
}

std::optional<double> parse_decimal(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) {
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  for (const std::string_view word : {"inf", "infinity"}) {
    if (zarn_base::ascii_iequals(text, word)) {
      return sign * std::numeric_limits<double>::infinity();
    }
  }
  if (zarn_base::ascii_iequals(text, "nan")) {
    return std::numeric_limits<double>::quiet_NaN();
  }

  // The grammar is checked here, so that `from_chars` only ever sees a plain unsigned number.
  const std::size_t whole_length = digit_run(text, 0);
  std::size_t at = whole_length;
  std::size_t fraction_length = 0;
  if (at < text.size() && text[at] == '.') {
    fraction_length = digit_run(text, at + 1);
    at += 1 + fraction_length;
  }
  if (whole_length + fraction_length == 0) {
    return std::nullopt;
  }
  const std::size_t mantissa_end = at;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t digits_at = at + 1;
    if (digits_at < text.size() && (text[digits_at] == '+' || text[digits_at] == '-')) {
      ++digits_at;
    }
    const std::size_t exponent_digits = digit_run(text, digits_at);
    if (exponent_digits == 0) {
      return std::nullopt;
    }
    at = digits_at + exponent_digits;
  }
  if (at != text.size()) {
    return std::nullopt;
  }

  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    const std::string_view exponent = mantissa_end < text.size() ? text.substr(mantissa_end + 1) : std::string_view();
    value = out_of_range_value(text.substr(0, whole_length),
                               fraction_length > 0 ? text.substr(whole_length + 1, fraction_length) : std::string_view(),
                               exponent);
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return sign * value;
}

float to_f32(double value) {
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  if (std::isnan(value)) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  // Values just above the float maximum still round to it; only beyond the rounding edge is the
  // result an infinity.
  const double rounding_edge = kFloatMax + std::ldexp(1.0, 103);
  if (value >= rounding_edge) {
    return std::numeric_limits<float>::infinity();
  }
  if (value <= -rounding_edge) {
    return -std::numeric_limits<float>::infinity();
  }
  if (value > kFloatMax) {
    return std::numeric_limits<float>::max();
  }
  if (value < -kFloatMax) {
    return std::numeric_limits<float>::lowest();
  }
  return static_cast<float>(value);
}

std::optional<double> number(const TdfSection& section, std::string_view key) {
  const auto value = section.get(key);
  if (!value) {
    return std::nullopt;
  }
  return zarn_formats::tdf::parse_float(*value);
}

double number_or(const TdfSection& section, std::string_view key, double fallback) {
  return number(section, key).value_or(fallback);
}

double number_at_least(const TdfSection& section, std::string_view key, double fallback, double floor) {
  return std::max(number_or(section, key, fallback), floor);
}

bool switch_on(const TdfSection& section, std::string_view key) {
  const auto value = section.get_i64(key);
  return value && *value != 0;
}

bool switch_either(const TdfSection& section, std::string_view first, std::string_view second) {
  if (const auto value = section.get_i64(first)) {
    return *value != 0;
  }
  return switch_on(section, second);
}

std::string text(const TdfSection& section, std::string_view key) {
  const auto value = section.get(key);
  return value ? std::string(trim(*value)) : std::string();
}

std::string upper_text(const TdfSection& section, std::string_view key) {
  return zarn_base::ascii_upper(text(section, key));
}

std::optional<std::string> optional_text(const TdfSection& section, std::string_view key) {
  std::string value = text(section, key);
  if (value.empty()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> optional_upper_text(const TdfSection& section, std::string_view key) {
  auto value = optional_text(section, key);
  if (value) {
    *value = zarn_base::ascii_upper(*value);
  }
  return value;
}

const TdfSection* child(const TdfSection& section, std::string_view name) {
  for (const auto& candidate : section.sections) {
    if (zarn_base::ascii_iequals(candidate.name, name)) {
      return &candidate;
    }
  }
  return nullptr;
}

std::string unit_label(const TdfSection& section) {
  const auto value = section.get("UnitName");
  return value ? std::string(*value) : std::string("?");
}

std::string slot_key(std::string_view prefix, int slot) {
  std::string key(prefix);
  key += std::to_string(slot);
  return key;
}

}  // namespace zarn_data::read
