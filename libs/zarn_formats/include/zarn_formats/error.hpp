// FormatError: the one error type of every reader of the classic game's binary formats and of the
// engine's own animation, surface and texture files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "zarn_base/io_error.hpp"

namespace zarn_formats {

// The input ended before a structure that it declares.
struct Eof {
  std::uint64_t offset = 0;  // where the failed read began, relative to the reader's input
  std::uint64_t needed = 0;  // how many bytes that read required
  friend bool operator==(const Eof&, const Eof&) = default;
};

// A value, count, magic or limit is not acceptable.
struct Invalid {
  std::string_view what;  // a constant of the program: the format ("GAF") or structure ("HPI header")
  std::string detail;     // what was wrong, built at the failure
  friend bool operator==(const Invalid&, const Invalid&) = default;
};

class FormatError {
 public:
  using Io = zarn_base::IoError;
  using Kind = std::variant<Eof, Invalid, Io>;

  FormatError(Eof eof) : kind_(eof) {}                    // NOLINT: errors convert implicitly
  FormatError(Invalid invalid) : kind_(std::move(invalid)) {}  // NOLINT
  FormatError(Io io) : kind_(std::move(io)) {}             // NOLINT

  static FormatError eof(std::uint64_t offset, std::uint64_t needed) { return Eof{offset, needed}; }
  // `what` must name a constant (a string literal): it is kept as a view.
  static FormatError invalid(std::string_view what, std::string detail) { return Invalid{what, std::move(detail)}; }

  const Kind& kind() const { return kind_; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind_);
  }

  // "unexpected end of data at offset {offset} (needed {needed} bytes)", "invalid {what}: {detail}",
  // or the I/O error's own text.
  std::string message() const;
  // The variant's name and its fields: `Eof { offset: 3, needed: 4 }`,
  // `Invalid { what: "GAF", detail: "..." }`, `Io(<the I/O error's debugging form>)`.
  std::string debug() const;

  friend bool operator==(const FormatError&, const FormatError&) = default;
  friend std::ostream& operator<<(std::ostream& out, const FormatError& error) { return out << error.debug(); }

 private:
  Kind kind_;
};

}  // namespace zarn_formats
