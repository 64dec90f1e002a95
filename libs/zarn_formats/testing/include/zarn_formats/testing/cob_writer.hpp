// Writes COB unit-script bytes for tests, benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_formats::testing {

struct CobFixture {
  std::int32_t version = 6;
  std::vector<std::pair<std::string, std::uint32_t>> functions;  // name, entry word
  std::vector<std::string> pieces;
  std::vector<std::uint32_t> code;
  std::int32_t static_count = 0;
  std::vector<std::string> sounds;  // version 6 only
};

// Header field offsets, for damaging fixtures.
struct CobField {
  enum : std::size_t {
    kVersion = 0,
    kFunctionCount = 4,
    kPieceCount = 8,
    kCodeWords = 12,
    kStaticCount = 16,
    kEntryOffset = 24,
    kFunctionNameOffset = 28,
    kPieceNameOffset = 32,
    kCodeOffset = 36,
    kSoundTableOffset = 44,
    kSoundCount = 48,
  };
};

// A header of 52 bytes (44 for version 4), then the entry points, the function-name offsets, the
// piece-name offsets, the code, the sound-name offsets and the names.
zarn_base::Bytes write_cob(const CobFixture& fixture);

}  // namespace zarn_formats::testing
