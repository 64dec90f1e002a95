#include "zarn_game/env.hpp"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"

extern char** environ;  // NOLINT: the process environment

namespace zarn_solvane::env {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` (after an optional sign) is decimal notation: digits, optional point and
// fraction with at least one digit in all, optional exponent with digits.
bool decimal_notation(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) {
    ++i;
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) {
    return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) {
      ++i;
    }
    if (i == start) {
      return false;
    }
  }
  return i == text.size();
}

}  // namespace

std::string_view trim(std::string_view text) { return zarn_base::unicode_trim(text); }

std::optional<std::uint32_t> whole(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  for (const char c : text) {
    if (!is_digit(c)) {
      return std::nullopt;
    }
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<float> real(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  float value = 0;
  if (zarn_base::ascii_iequals(text, "inf") || zarn_base::ascii_iequals(text, "infinity")) {
    value = std::numeric_limits<float>::infinity();
  } else if (zarn_base::ascii_iequals(text, "nan")) {
    value = std::numeric_limits<float>::quiet_NaN();
  } else if (decimal_notation(text)) {
    double wide = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wide);
    if (error == std::errc::result_out_of_range) {
      // Beyond a double either way: huge exponents overflow, tiny ones vanish.
      const auto exponent = text.find_first_of("eE");
      wide = (exponent != std::string_view::npos && text.substr(exponent + 1).starts_with('-'))
                 ? 0.0
                 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc() || end != text.data() + text.size()) {
      return std::nullopt;
    }
    value = std::fabs(wide) > FLT_MAX ? std::numeric_limits<float>::infinity() : static_cast<float>(wide);
  } else {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::pair<float, float>> point(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) {
    return std::nullopt;
  }
  const auto x = real(trim(text.substr(0, comma)));
  const auto y = real(trim(text.substr(comma + 1)));
  if (!x || !y) {
    return std::nullopt;
  }
  return std::pair{*x, *y};
}

std::vector<Entry> entries(std::string_view text) {
  std::vector<Entry> out;
  while (true) {
    const auto cut = text.find(';');
    const auto piece = trim(text.substr(0, cut));
    if (!piece.empty()) {
      Entry entry{.piece = piece};
      const auto colon = piece.find(':');
      if (colon == std::string_view::npos) {
        entry.frame = piece;
      } else {
        entry.frame = piece.substr(0, colon);
        entry.rest = piece.substr(colon + 1);
        entry.has_colon = true;
      }
      out.push_back(entry);
    }
    if (cut == std::string_view::npos) {
      break;
    }
    text.remove_prefix(cut + 1);
  }
  return out;
}

Env Env::process() {
  std::map<std::string, std::string, std::less<>> variables;
  for (char** each = environ; each != nullptr && *each != nullptr; ++each) {
    const std::string_view entry(*each);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    variables.emplace(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
  }
  return Env(std::move(variables));
}

std::optional<std::string> Env::raw(std::string_view name) const {
  const auto found = variables_.find(name);
  if (found == variables_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::optional<std::string> Env::text(std::string_view name) const {
  auto value = raw(name);
  if (value && !zarn_base::is_utf8(*value)) {
    return std::nullopt;
  }
  return value;
}

bool Env::exactly(std::string_view name, std::string_view word) const {
  const auto value = text(name);
  return value && *value == word;
}

std::optional<std::uint32_t> Env::whole(std::string_view name, bool trimmed) const {
  const auto value = text(name);
  if (!value) {
    return std::nullopt;
  }
  return env::whole(trimmed ? trim(*value) : std::string_view(*value));
}

std::optional<float> Env::real(std::string_view name, bool trimmed) const {
  const auto value = text(name);
  if (!value) {
    return std::nullopt;
  }
  return env::real(trimmed ? trim(*value) : std::string_view(*value));
}

}  // namespace zarn_solvane::env
