#include "zarn_video/error.hpp"

#include <fmt/format.h>

#include "zarn_base/overloaded.hpp"

namespace zarn_video {

std::string VideoError::message() const {
  return std::visit(
      zarn_base::Overloaded{
          [](const NotSmacker& e) { return fmt::format("not a Smacker file (signature \"{}\")", e.signature); },
          [](const Eof& e) {
            return fmt::format("unexpected end of data at offset {} (needed {} bytes)", e.offset, e.needed);
          },
          [](const BitstreamEnded& e) { return fmt::format("{} bitstream ended early", e.what); },
          [](const Invalid& e) { return fmt::format("invalid {}: {}", e.what, e.detail); },
          [](const Frame& e) {
            return fmt::format("frame {}: {}", e.index, e.error ? e.error->message() : std::string("unknown error"));
          },
      },
      kind_);
}

}  // namespace zarn_video
