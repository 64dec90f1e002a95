#include "zarn_formats/error.hpp"

#include <fmt/format.h>

namespace zarn_formats {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// clang 16 (the fuzz build) does not deduce aggregate template arguments by itself.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string FormatError::message() const {
  return std::visit(
      Overloaded{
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
      Overloaded{
          [](const Eof& e) { return fmt::format("Eof {{ offset: {}, needed: {} }}", e.offset, e.needed); },
          [](const Invalid& e) { return fmt::format("Invalid {{ what: \"{}\", detail: \"{}\" }}", e.what, e.detail); },
          [](const Io& e) { return fmt::format("Io({})", e.debug()); },
      },
      kind_);
}

}  // namespace zarn_formats
