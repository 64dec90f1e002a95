// COB unit scripts: the classic game's compiled unit scripts (functions, piece names, code words,
// static variables and, in version 6, sound names). The simulation compiles unit types from them
// and runs the code in its script machine; this module only reads the file. Pure: any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/error.hpp"

namespace zarn_formats::cob {

struct CobFunction {
  std::string name;
  std::uint32_t entry = 0;  // index of the function's first word in CobScript::code
  friend bool operator==(const CobFunction&, const CobFunction&) = default;
};

// Limits on what one script may declare.
inline constexpr std::int32_t kMaxPieces = 1024;
inline constexpr std::int32_t kMaxFunctions = 65536;
inline constexpr std::int32_t kMaxStatics = 4096;
inline constexpr std::int32_t kMaxSounds = 4096;
inline constexpr std::uint64_t kBudgetBytes = 64ull << 20;

struct CobScript {
  std::vector<CobFunction> functions;  // in file order; every entry lies inside `code`
  std::vector<std::string> pieces;     // the script names pieces by their position here
  std::vector<std::uint32_t> code;
  std::uint32_t static_count = 0;
  std::vector<std::string> sounds;     // version 6 only; empty when the sound table is broken

  // Reads a whole COB file (version 4 or 6). Fails with Eof for a header field, table or name
  // beyond the file and with Invalid "COB" for an unsupported version, implausible or excessive
  // counts, an entry point outside the code or more than 64 MiB of decoded content. A broken sound
  // table only leaves `sounds` empty.
  static std::expected<CobScript, FormatError> parse(zarn_base::ByteView bytes);

  friend bool operator==(const CobScript&, const CobScript&) = default;
};

}  // namespace zarn_formats::cob
