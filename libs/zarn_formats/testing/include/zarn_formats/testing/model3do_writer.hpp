// Writes 3DO model bytes for tests, benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/model3do.hpp"

namespace zarn_formats::testing {

struct PrimitiveFixture {
  std::uint32_t colour = 0;
  std::vector<std::int16_t> indices;
  std::optional<std::string> texture;  // none: texture offset 0; "" writes an empty name
};

struct PieceFixture {
  std::string name;
  model3do::Vec3 offset;
  std::vector<model3do::Vec3> vertices;
  std::vector<PrimitiveFixture> primitives;
  std::int32_t selection = -1;
  std::vector<PieceFixture> children;
};

// The first object of `root_chain` lies at offset 0 and the rest of the chain's headers follow it
// directly (header i at 52 * i); every piece's data and child chains come after.
zarn_base::Bytes write_3do(const std::vector<PieceFixture>& root_chain);

inline constexpr std::size_t k3doHeaderBytes = 52;

}  // namespace zarn_formats::testing
