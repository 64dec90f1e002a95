// Files built into the library: ZARN_UI_EMBED(symbol, "path") places the file's bytes in read-only data
// between `symbol` and `symbol_end` (at namespace scope), and `embedded` views them.
#pragma once

#include <cstdint>
#include <span>

#include "zarn_base/bytes.hpp"

#define ZARN_UI_EMBED(symbol, path)                                                                        \
  __asm__(".section .rodata\n.balign 16\n.global " #symbol "\n" #symbol ":\n.incbin \"" path "\"\n.global " #symbol \
          "_end\n" #symbol "_end:\n.byte 0\n.previous\n");                                                         \
  extern "C" const uint8_t symbol[];                                                                               \
  extern "C" const uint8_t symbol##_end[]

namespace zarn_ui::detail {

inline zarn_base::ByteView embedded(const uint8_t* begin, const uint8_t* end) {
  return std::as_bytes(std::span<const uint8_t>(begin, end));
}

}  // namespace zarn_ui::detail
