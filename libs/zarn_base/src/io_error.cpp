#include "zarn_base/io_error.hpp"

#include <cerrno>

#include <fmt/format.h>

namespace zarn_base {

IoError IoError::last_os_error() { return from_errno(errno); }

IoError IoError::from_errno(int error_number) {
  return IoError{std::error_code(error_number, std::generic_category()), {}};
}

IoError IoError::other(std::string text) {
  return IoError{std::make_error_code(std::errc::io_error), std::move(text)};
}

IoError IoError::invalid_input(std::string text) {
  return IoError{std::make_error_code(std::errc::invalid_argument), std::move(text)};
}

IoError IoError::invalid_data(std::string text) {
  return IoError{std::make_error_code(std::errc::illegal_byte_sequence), std::move(text)};
}

std::string IoError::message() const { return text.empty() ? code.message() : text; }

std::string IoError::debug() const {
  if (text.empty()) {
    return fmt::format("Os {{ code: {}, message: \"{}\" }}", code.value(), code.message());
  }
  const char* kind = code == std::errc::invalid_argument       ? "InvalidInput"
                     : code == std::errc::illegal_byte_sequence ? "InvalidData"
                                                                : "Other";
  return fmt::format("Custom {{ kind: {}, error: \"{}\" }}", kind, text);
}

}  // namespace zarn_base
