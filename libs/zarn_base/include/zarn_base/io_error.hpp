// The operating system's I/O error as a value, shared by every library that touches files.
#pragma once

#include <string>
#include <system_error>

namespace zarn_base {

// An I/O failure: the error code, and for errors raised by our own code (a read limit, a corrupt
// stream) a text of its own that replaces the code's generic message.
struct IoError {
  std::error_code code;
  std::string text;

  // The error of the last failed system call (errno).
  static IoError last_os_error();
  static IoError from_errno(int error_number);
  // An error of kind "other" with its own text, for limits our code enforces.
  static IoError other(std::string text);
  // An error of kind "invalid input" with its own text, for data a decoder rejects.
  static IoError invalid_input(std::string text);
  // An error of kind "invalid data" with its own text, for bytes that are not what they must be
  // (text that is not UTF-8).
  static IoError invalid_data(std::string text);

  // The text shown to people: the own text when there is one, else the system's message.
  std::string message() const;
  // The debugging form: `Os { code: 2, message: "No such file or directory" }` for system errors,
  // `Custom { kind: Other, error: "..." }` for errors with a text of their own.
  std::string debug() const;

  friend bool operator==(const IoError&, const IoError&) = default;
};

}  // namespace zarn_base
