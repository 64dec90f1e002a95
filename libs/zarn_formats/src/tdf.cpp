#include "zarn_formats/tdf.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"
#include "zarn_formats/bin.hpp"

namespace zarn_formats::tdf {
namespace {

constexpr char32_t kEnd = 0xFFFFFFFF;
constexpr char32_t kDosEndOfFile = 0x1A;
constexpr char32_t kReplacement = 0xFFFD;

// The Unicode White_Space characters.
constexpr bool is_white(char32_t c) {
  if (c <= 0x20) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  }
  if (c < 0x85) {
    return false;
  }
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Between items a DOS end-of-file mark is skipped like white space.
constexpr bool is_trivia_white(char32_t c) { return c == kDosEndOfFile || is_white(c); }

// Classic files: one byte is one character.
class Latin1Source {
 public:
  explicit Latin1Source(std::string_view bytes) : bytes_(bytes) {}
  std::size_t pos() const { return pos_; }
  char32_t peek() const { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : kEnd; }
  char32_t peek_next() const {
    return pos_ + 1 < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_ + 1]) : kEnd;
  }
  void bump() { ++pos_; }
  std::string slice(std::size_t begin, std::size_t end) const { return bin::latin1(bytes_.substr(begin, end - begin)); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// UTF-8 text. A malformed sequence (only possible in text handed to `clean` or `parse_float`)
// reads as one U+FFFD per byte, never past the end.
class Utf8Source {
 public:
  explicit Utf8Source(std::string_view text) : text_(text) {}
  std::size_t pos() const { return pos_; }
  char32_t peek() const { return decode(pos_).first; }
  char32_t peek_next() const {
    const auto [c, length] = decode(pos_);
    return c == kEnd ? kEnd : decode(pos_ + length).first;
  }
  void bump() { pos_ += decode(pos_).second; }
  std::string slice(std::size_t begin, std::size_t end) const { return std::string(text_.substr(begin, end - begin)); }

 private:
  std::pair<char32_t, std::size_t> decode(std::size_t at) const {
    if (at >= text_.size()) {
      return {kEnd, 0};
    }
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text_[at + i])); };
    const char32_t lead = byte(0);
    if (lead < 0x80) {
      return {lead, 1};
    }
    const std::size_t length = lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 0 || text_.size() - at < length) {
      return {kReplacement, 1};
    }
    if (lead < 0xE0) {
      return {((lead & 0x1F) << 6) | (byte(1) & 0x3F), 2};
    }
    if (lead < 0xF0) {
      return {((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F), 3};
    }
    return {((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F), 4};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// One pass over the text with one character of look-ahead (two to tell "//" and "/*" from a "/").
template <class Source>
class Parser {
 public:
  explicit Parser(Source source) : src_(source) {}

  TdfDocument run() {
    TdfSection root;
    root_ = &root;
    body(root, 0);
    return TdfDocument{std::move(root.sections)};
  }

 private:
  void skip_trivia() {
    for (;;) {
      const char32_t c = src_.peek();
      if (c == kEnd) {
        return;
      }
      if (is_trivia_white(c)) {
        src_.bump();
        continue;
      }
      if (c != '/') {
        return;
      }
      const char32_t next = src_.peek_next();
      if (next == '/') {
        skip_line_comment();
      } else if (next == '*') {
        skip_block_comment();
      } else {
        return;
      }
    }
  }

  void skip_line_comment() {
    src_.bump();
    src_.bump();
    for (char32_t c = src_.peek(); c != kEnd; c = src_.peek()) {
      src_.bump();
      if (c == '\n') {
        return;
      }
    }
  }

  // Not nested; an unterminated comment runs to the end.
  void skip_block_comment() {
    src_.bump();
    src_.bump();
    for (char32_t c = src_.peek(); c != kEnd; c = src_.peek()) {
      src_.bump();
      if (c == '*' && src_.peek() == '/') {
        src_.bump();
        return;
      }
    }
  }

  // Reads the items of one body into `into` until its "}" (consumed) or the end of the input. At
  // the top level a stray "}" is ignored.
  void body(TdfSection& into, std::size_t depth) {
    for (;;) {
      skip_trivia();
      switch (src_.peek()) {
        case kEnd:
          return;
        case ';':
          src_.bump();
          break;
        case '}':
          src_.bump();
          if (depth > 0) {
            return;
          }
          break;
        case '[': {
          TdfSection section(header());
          skip_trivia();
          if (src_.peek() == '{') {
            src_.bump();
            nested_body(section, depth + 1);
          }
          into.sections.push_back(std::move(section));
          break;
        }
        case '{':
          src_.bump();
          nested_body(into, depth + 1);
          break;
        default:
          entry(&into);
          break;
      }
    }
  }

  void nested_body(TdfSection& into, std::size_t depth) {
    if (depth > kMaxDepth) {
      skip_body();
    } else {
      body(into, depth);
    }
  }

  // A body too deep to keep, after its "{": read with the same grammar, counting braces instead of
  // recursing, and dropped.
  void skip_body() {
    std::size_t open = 1;
    for (;;) {
      skip_trivia();
      switch (src_.peek()) {
        case kEnd:
          return;
        case ';':
          src_.bump();
          break;
        case '}':
          src_.bump();
          if (--open == 0) {
            return;
          }
          break;
        case '[':
          header();
          skip_trivia();
          if (src_.peek() == '{') {
            src_.bump();
            ++open;
          }
          break;
        case '{':
          src_.bump();
          ++open;
          break;
        default:
          entry(nullptr);
          break;
      }
    }
  }

  // At "[": the name up to "]" (consumed), or up to a line break or the end (not consumed), trimmed.
  std::string header() {
    src_.bump();
    std::size_t begin = src_.pos();
    std::size_t end = begin;
    bool started = false;
    for (char32_t c = src_.peek(); c != kEnd && c != '\n'; c = src_.peek()) {
      const std::size_t at = src_.pos();
      src_.bump();
      if (c == ']') {
        break;
      }
      if (!is_white(c)) {
        if (!started) {
          begin = at;
          started = true;
        }
        end = src_.pos();
      }
    }
    return started ? src_.slice(begin, end) : std::string();
  }

  // An entry "key = value;" read into `into` (dropped when null or at the top level).
  void entry(TdfSection* into) {
    // The item starts after trivia, so the key's first character is not white space.
    const std::size_t key_begin = src_.pos();
    std::size_t key_end = key_begin;
    for (;;) {
      const char32_t c = src_.peek();
      if (c == '=') {
        src_.bump();
        break;
      }
      if (c == '\n' || c == ';') {
        src_.bump();
        return;
      }
      if (c == '[' || c == '{' || c == '}' || c == kEnd) {
        return;
      }
      src_.bump();
      if (!is_white(c)) {
        key_end = src_.pos();
      }
    }

    std::size_t value_begin = src_.pos();
    std::size_t value_end = value_begin;
    bool started = false;
    char32_t previous = '=';
    for (;;) {
      const char32_t c = src_.peek();
      if (c == kEnd || c == '\n' || c == '\r') {
        break;
      }
      if (c == ';') {
        src_.bump();
        break;
      }
      // A comment, unless the "//" belongs to an address such as "http://".
      if (c == '/' && previous != ':' && src_.peek_next() == '/') {
        break;
      }
      const std::size_t at = src_.pos();
      src_.bump();
      if (!is_white(c)) {
        if (!started) {
          value_begin = at;
          started = true;
        }
        value_end = src_.pos();
      }
      previous = c;
    }

    if (into == nullptr || into == root_ || key_end == key_begin) {
      return;
    }
    into->entries.emplace_back(src_.slice(key_begin, key_end), src_.slice(value_begin, value_end));
  }

  Source src_;
  const TdfSection* root_ = nullptr;
};

// Trims Unicode white space from both ends of UTF-8 text.
std::string_view trim(std::string_view text) {
  // Decode from the front.
  while (!text.empty()) {
    Utf8Source source(text);
    const char32_t c = source.peek();
    if (!is_white(c)) {
      break;
    }
    source.bump();
    text.remove_prefix(source.pos());
  }
  // From the back: step to the start of the last character.
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    if (!is_white(Utf8Source(text.substr(start)).peek())) {
      break;
    }
    text.remove_suffix(text.size() - start);
  }
  return text;
}

bool case_equal(std::string_view a, std::string_view b) { return zarn_base::ascii_iequals(a, b); }

// The run of ASCII digits at the start of `text`.
std::size_t digit_run(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && text[length] >= '0' && text[length] <= '9') {
    ++length;
  }
  return length;
}

// The characters `clean` removes from every field, and those it also removes from one field.
bool removed_from(char32_t c, Field field) {
  if (c == '\n' || c == '\r' || c == ';') {
    return true;
  }
  switch (field) {
    case Field::Name:
      return c == ']';
    case Field::Key:
      return c == '=' || c == '[' || c == '{' || c == '}';
    case Field::Value:
      return false;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> TdfSection::get(std::string_view key) const {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (case_equal(it->first, key)) {
      return std::string_view(it->second);
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> TdfSection::get_i64(std::string_view key) const {
  const auto value = get(key);
  if (!value) {
    return std::nullopt;
  }
  const std::string_view text = trim(*value);
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t sign_length = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  const std::string_view digits = text.substr(sign_length, digit_run(text.substr(sign_length)));
  if (!digits.empty()) {
    // Accumulate toward the sign so the smallest value is reachable, saturating on overflow.
    std::int64_t result = 0;
    for (const char digit : digits) {
      const int d = digit - '0';
      if (__builtin_mul_overflow(result, 10, &result) ||
          (negative ? __builtin_sub_overflow(result, d, &result) : __builtin_add_overflow(result, d, &result))) {
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
      }
    }
    return result;
  }
  const auto real = parse_float(text);
  if (!real) {
    return std::nullopt;
  }
  return zarn_base::saturate_cast<std::int64_t>(*real);
}

float TdfSection::get_f32_or(std::string_view key, float fallback) const {
  const auto value = get(key);
  if (!value) {
    return fallback;
  }
  const auto real = parse_float(*value);
  if (!real) {
    return fallback;
  }
  // Beyond the float range the conversion gives an infinity, never undefined behaviour.
  if (std::fabs(*real) > static_cast<double>(std::numeric_limits<float>::max())) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return *real > 0 ? kInfinity : -kInfinity;
  }
  return static_cast<float>(*real);
}

TdfSection& TdfSection::section_mut(std::string_view section_name) {
  for (auto& section : sections) {
    if (case_equal(section.name, section_name)) {
      return section;
    }
  }
  return sections.emplace_back(std::string(section_name));
}

void TdfSection::set(std::string_view key, std::string value) {
  bool found = false;
  std::erase_if(entries, [&](auto& entry) {
    if (!case_equal(entry.first, key)) {
      return false;
    }
    if (found) {
      return true;
    }
    found = true;
    entry.second = std::move(value);
    return false;
  });
  if (!found) {
    entries.emplace_back(std::string(key), std::move(value));
  }
}

void TdfSection::write(std::string& out, std::size_t depth) const {
  const std::string indent(depth, '\t');
  out += indent;
  out += '[';
  out += clean(name, Field::Name);
  out += "]\r\n";
  out += indent;
  out += "\t{\r\n";
  for (const auto& [key, value] : entries) {
    out += indent;
    out += '\t';
    out += clean(key, Field::Key);
    out += '=';
    out += clean(value, Field::Value);
    out += ";\r\n";
  }
  for (const auto& section : sections) {
    section.write(out, depth + 1);
  }
  out += indent;
  out += "\t}\r\n";
}

zarn_base::Bytes TdfDocument::to_bytes() const {
  std::string text;
  for (const auto& section : sections) {
    section.write(text, 0);
    text += "\r\n";
  }
  // Lead bytes 0xC2 and 0xC3 start U+0080..U+00FF; any higher lead starts a character above U+00FF.
  bool single_bytes = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0xC4) {
      single_bytes = false;
      break;
    }
  }
  zarn_base::Bytes out;
  if (!single_bytes) {
    out.reserve(text.size() + 3);
    for (const unsigned char b : {0xEF, 0xBB, 0xBF}) {
      out.push_back(static_cast<std::byte>(b));
    }
    for (const char c : text) {
      out.push_back(static_cast<std::byte>(c));
    }
    return out;
  }
  out.reserve(text.size());
  Utf8Source source(text);
  for (char32_t c = source.peek(); c != kEnd; c = source.peek()) {
    out.push_back(static_cast<std::byte>(c));
    source.bump();
  }
  return out;
}

TdfDocument parse_bytes(zarn_base::ByteView bytes) {
  const std::string_view raw = zarn_base::as_chars(bytes);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (raw.starts_with(kByteOrderMark) && zarn_base::is_utf8(raw.substr(kByteOrderMark.size()))) {
    return Parser<Utf8Source>(Utf8Source(raw.substr(kByteOrderMark.size()))).run();
  }
  return Parser<Latin1Source>(Latin1Source(raw)).run();
}

TdfDocument parse(std::string_view text) {
  if (!zarn_base::is_utf8(text)) {
    const std::string repaired = zarn_base::utf8_lossy(text);
    return Parser<Utf8Source>(Utf8Source(repaired)).run();
  }
  return Parser<Utf8Source>(Utf8Source(text)).run();
}

std::optional<double> parse_float(std::string_view text) {
  text = trim(text);
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t sign_length = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  const std::string_view rest = text.substr(sign_length);
  const std::size_t whole = digit_run(rest);
  std::size_t length = whole;
  std::size_t fraction = 0;
  if (length < rest.size() && rest[length] == '.') {
    fraction = digit_run(rest.substr(length + 1));
    length += 1 + fraction;
  }
  if (whole + fraction == 0) {
    return std::nullopt;
  }
  const std::string_view number = rest.substr(0, length);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Too many digits for a double: a non-zero whole part is beyond its range, else it is below it.
    const bool huge = number.substr(0, whole).find_first_not_of('0') != std::string_view::npos;
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

std::string clean(std::string_view text, Field field) {
  const std::string_view trimmed = trim(text);
  std::string out;
  out.reserve(trimmed.size());
  Utf8Source source(trimmed);
  std::size_t begin = 0;
  for (char32_t c = source.peek(); c != kEnd; c = source.peek()) {
    source.bump();
    const std::string_view character = trimmed.substr(begin, source.pos() - begin);
    begin = source.pos();
    if (removed_from(c, field)) {
      continue;
    }
    // A second "/" would start a comment when read back, unless it completes "://".
    if (c == '/' && out.ends_with('/') && !out.ends_with(":/")) {
      continue;
    }
    out += character;
  }
  return std::string(trim(out));
}

}  // namespace zarn_formats::tdf
