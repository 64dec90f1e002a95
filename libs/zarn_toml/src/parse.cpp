#include "zarn_toml/parse.hpp"

#include <utility>

#include <fmt/format.h>

namespace zarn_toml {
namespace {

// Raw control characters are invalid everywhere in TOML, in strings and comments too, except tab,
// line feed, and carriage return right before a line feed.
bool forbidden_control(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == '\t' || byte == '\n') {
    return false;
  }
  if (byte == '\r') {
    return at + 1 >= text.size() || text[at + 1] != '\n';
  }
  return byte < 0x20 || byte == 0x7f;
}

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The TOML library (3.3) asks its whitespace test about every character outside strings and about
// some characters inside multi-line basic strings, and that test has undefined behaviour for many
// non-ASCII characters (Latin-1 letters among them). Outside strings and comments a non-ASCII
// character is a syntax error anyway, so this scan refuses the document before the library sees
// one there; inside multi-line basic strings it refuses the two places the library would test.
// Also refuses raw control characters. Returns the offending offset and the reason, or none.
struct Refusal {
  std::size_t at;
  std::string_view reason;
};

std::optional<Refusal> scan(std::string_view text) {
  enum class State { Outside, Comment, Basic, MultiBasic, Literal, MultiLiteral };
  State state = State::Outside;
  auto starts = [&](std::size_t at, std::string_view token) { return text.substr(at, token.size()) == token; };
  // Past a closing run of quotes: up to two quotes before the closing three belong to the string.
  auto close_run = [&](std::size_t at, char quote) {
    std::size_t end = at;
    while (end < text.size() && text[end] == quote && end - at < 5) {
      ++end;
    }
    return end;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    if (forbidden_control(text, at)) {
      return Refusal{at, "control character"};
    }
    const char c = text[at];
    switch (state) {
      case State::Outside:
        if (!is_ascii(c)) {
          return Refusal{at, "unexpected character outside a string"};
        }
        if (c == '#') {
          state = State::Comment;
        } else if (starts(at, "\"\"\"")) {
          state = State::MultiBasic;
          at += 3;
          continue;
        } else if (c == '"') {
          state = State::Basic;
        } else if (starts(at, "'''")) {
          state = State::MultiLiteral;
          at += 3;
          continue;
        } else if (c == '\'') {
          state = State::Literal;
        }
        break;
      case State::Comment:
        if (c == '\n') {
          state = State::Outside;
        }
        break;
      case State::Basic:
        if (c == '\\' && at + 1 < text.size() && is_ascii(text[at + 1])) {
          ++at;
        } else if (c == '"' || c == '\n') {
          state = State::Outside;
        }
        break;
      case State::Literal:
        if (c == '\'' || c == '\n') {
          state = State::Outside;
        }
        break;
      case State::MultiLiteral:
        if (starts(at, "'''")) {
          at = close_run(at, '\'');
          state = State::Outside;
          continue;
        }
        break;
      case State::MultiBasic:
        if (starts(at, "\"\"\"")) {
          at = close_run(at, '"');
          state = State::Outside;
          continue;
        }
        if (c == '\\') {
          ++at;
          if (at < text.size() && !is_ascii(text[at])) {
            return Refusal{at, "unexpected character after a backslash"};
          }
          if (at < text.size() && is_space(text[at])) {
            // A line-ending backslash: the library tests the first character after the white space.
            while (at < text.size() && is_space(text[at])) {
              if (forbidden_control(text, at)) {
                return Refusal{at, "control character"};
              }
              ++at;
            }
            if (at < text.size() && !is_ascii(text[at])) {
              return Refusal{at, "a non-ASCII character right after a line-ending backslash is not supported"};
            }
            continue;
          }
        }
        break;
    }
    ++at;
  }
  return std::nullopt;
}

std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t at = 0; at < offset && at < text.size(); ++at) {
    if (text[at] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

}  // namespace

std::string ParseError::located() const { return fmt::format("line {}, column {}: {}", line, column, message); }

std::expected<toml::table, ParseError> parse_located(std::string_view text) {
  if (const auto refusal = scan(text)) {
    const auto [line, column] = line_and_column(text, refusal->at);
    if (refusal->reason == "control character") {
      return std::unexpected(ParseError{line, column,
                                        fmt::format("control character U+{:04X} is not allowed here",
                                                    static_cast<unsigned char>(text[refusal->at]))});
    }
    return std::unexpected(ParseError{line, column, std::string(refusal->reason)});
  }
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& begin = error.source().begin;
    return std::unexpected(ParseError{begin.line, begin.column, std::string(error.description())});
  }
}

std::expected<toml::table, std::string> parse(std::string_view text) {
  auto parsed = parse_located(text);
  if (!parsed) return std::unexpected(parsed.error().located());
  return std::move(*parsed);
}

}  // namespace zarn_toml
