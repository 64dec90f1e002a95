#include "zarn_formats/error.hpp"

#include <fmt/format.h>

#include "zarn_base/overloaded.hpp"

namespace zarn_formats {

std::string FormatError::message() const {
  return std::visit(
      zarn_base::Overloaded{
          [](const Eof& e) {
            return fmt::format("unexpected end of data at offset {} (needed {} bytes)", e.offset, e.needed);
          },
          [](const Invalid& e) { return fmt::format("invalid {}: {}", e.what, e.detail); },
          [](const Io& e) { return e.message(); },
      },
      kind_);
}

std::string FormatError::debug() const {
  return std::visit(
      zarn_base::Overloaded{
          [](const Eof& e) { return fmt::format("Eof {{ offset: {}, needed: {} }}", e.offset, e.needed); },
          [](const Invalid& e) { return fmt::format("Invalid {{ what: \"{}\", detail: \"{}\" }}", e.what, e.detail); },
          [](const Io& e) { return fmt::format("Io({})", e.debug()); },
      },
      kind_);
}

}  // namespace zarn_formats
