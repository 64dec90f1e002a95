#include "ota_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "zarn_base/text.hpp"

namespace zarn_data::detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// ICU's full case mappings give at most a few code points for one; this is ample.
constexpr int32_t kCaseBufferUnits = 32;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digit_run(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && is_digit(text[end])) {
    ++end;
  }
  return end - from;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::pair<char32_t, std::size_t> decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i])); };
  const char32_t lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (text.size() - at < length) {
    return {kReplacement, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return {kReplacement, 1};
    }
    c = (c << 6) | (byte(i) & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return {kReplacement, 1};
  }
  return {c, length};
}

bool is_white(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool is_letter_or_digit(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) {
    return true;
  }
  const auto type = u_charType(code);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [c, length] = decode_utf8(text, begin);
    if (!is_white(c)) {
      break;
    }
    begin += length;
  }
  // Trailing white space, found by reading forward so multi-byte characters are never split.
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    const auto [c, length] = decode_utf8(text, at);
    at += length;
    if (!is_white(c)) {
      end = at;
    }
  }
  return text.substr(begin, end - begin);
}

bool starts_with_ascii_ci(std::string_view text, std::string_view affix) {
  return text.size() >= affix.size() && zarn_base::ascii_iequals(text.substr(0, affix.size()), affix);
}

bool ends_with_ascii_ci(std::string_view text, std::string_view affix) {
  return text.size() >= affix.size() && zarn_base::ascii_iequals(text.substr(text.size() - affix.size()), affix);
}

std::optional<std::uint32_t> parse_whole_u32(std::string_view text) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  }
  if (text.empty() || digit_run(text, 0) != text.size()) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (const char digit : text) {
    if (__builtin_mul_overflow(value, 10u, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint32_t>(digit - '0'), &value)) {
      return std::nullopt;
    }
  }
  return value;
}

std::optional<float> parse_whole_f32(std::string_view text) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    at = 1;
  }
  const std::size_t number_begin = at;
  const std::size_t whole = digit_run(text, at);
  at += whole;
  std::size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = digit_run(text, at + 1);
    at += 1 + fraction;
  }
  if (whole + fraction == 0) {
    return std::nullopt;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+')) {
      ++exponent;
    }
    const std::size_t exponent_digits = digit_run(text, exponent);
    if (exponent_digits == 0) {
      return std::nullopt;
    }
    at = exponent + exponent_digits;
  }
  if (at != text.size()) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data() + number_begin, text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  if (negative) {
    value = -value;
  }
  // Beyond the float range the number is an infinity, never undefined behaviour.
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return value > 0 ? kInfinity : -kInfinity;
  }
  return static_cast<float>(value);
}

std::string upper_first(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const auto [first, length] = decode_utf8(text, 0);
  std::string out;
  if (first == kReplacement && text.substr(0, length) != "\xEF\xBF\xBD") {
    // Not a character: the byte stays as it is.
    out.assign(text);
    return out;
  }
  UChar source[2];
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(first));
  UChar upper[kCaseBufferUnits];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t upper_length = u_strToUpper(upper, kCaseBufferUnits, source, source_length, "", &status);
  if (U_FAILURE(status) || upper_length > kCaseBufferUnits) {
    out.assign(text);
    return out;
  }
  for (int32_t i = 0; i < upper_length;) {
    UChar32 c = 0;
    U16_NEXT(upper, i, upper_length, c);
    append_utf8(out, static_cast<char32_t>(c));
  }
  out.append(text.substr(length));
  return out;
}

const zarn_formats::tdf::TdfSection* first_section(const std::vector<zarn_formats::tdf::TdfSection>& sections,
                                                   std::string_view name) {
  for (const auto& section : sections) {
    if (zarn_base::ascii_iequals(section.name, name)) {
      return &section;
    }
  }
  return nullptr;
}

std::string read_raw(const zarn_formats::tdf::TdfSection& section, std::string_view key, std::string_view fallback) {
  return std::string(section.get(key).value_or(fallback));
}

std::string read_text(const zarn_formats::tdf::TdfSection& section, std::string_view key) {
  return std::string(trim(section.get(key).value_or("")));
}

double read_number(const zarn_formats::tdf::TdfSection& section, std::string_view key, double fallback) {
  const auto value = section.get(key);
  if (!value) {
    return fallback;
  }
  return zarn_formats::tdf::parse_float(*value).value_or(fallback);
}

bool read_switch(const zarn_formats::tdf::TdfSection& section, std::string_view key) {
  return section.get_i64(key).value_or(0) != 0;
}

}  // namespace zarn_data::detail
