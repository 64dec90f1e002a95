// Test helper: writes GLB model files in code (a glTF document and its binary chunk), for the
// reader's tests, its fuzz seeds and its benchmark; and the raw chunk container for broken files.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn_base/bytes.hpp"

namespace zarn_render::testing {

inline constexpr std::uint32_t kGlbJsonChunk = 0x4E4F534A;
inline constexpr std::uint32_t kGlbBinChunk = 0x004E4942;

// One chunk of a GLB container, written as given (no padding added).
struct GlbChunk {
  std::uint32_t type = kGlbJsonChunk;
  zarn_base::Bytes data;
};

// A GLB container: the "glTF" header with `version` and `total_length` (the true length unless
// given), then the chunks.
zarn_base::Bytes glb_container(std::span<const GlbChunk> chunks, std::uint32_t version = 2,
                               std::optional<std::uint32_t> total_length = std::nullopt);

// The glTF component type of a C++ type.
template <class T>
constexpr std::uint32_t component_type_of() {
  if constexpr (std::is_same_v<T, std::int8_t>) {
    return 5120;
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return 5121;
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    return 5122;
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return 5123;
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return 5125;
  } else {
    static_assert(std::is_same_v<T, float>);
    return 5126;
  }
}

// The optional parts of an accessor written by `GlbWriter::add_accessor`.
struct AccessorOptions {
  bool normalized = false;
  bool bounds = false;                  // write "min" and "max" (the stored values, per component)
  std::optional<std::uint32_t> target;  // the buffer view's "target" (34962 vertices, 34963 indices)
};

// Builds a glTF 2.0 document and its binary chunk. `finish` writes the file as glTF wants it:
// the JSON chunk padded with spaces and the BIN chunk with zeros to 4 bytes, and one buffer that
// spans the BIN chunk.
class GlbWriter {
 public:
  GlbWriter();

  // The document, for anything the helpers below do not write.
  nlohmann::json& json() { return json_; }
  // Appends `value` to the top-level array `array` and returns its index.
  std::uint64_t add(const std::string& array, nlohmann::json value);
  // Appends bytes to the BIN chunk at a 4-byte boundary as a buffer view; returns the view's index.
  std::uint64_t add_view(zarn_base::ByteView bytes, std::optional<std::uint32_t> stride = std::nullopt,
                         std::optional<std::uint32_t> target = std::nullopt);
  // A packed view of `values` (little-endian) and an accessor of `components` per element
  // ("SCALAR", "VEC2", "VEC3", "VEC4" or "MAT4" by count) over it; returns the accessor's index.
  template <class T>
  std::uint64_t add_accessor(std::span<const T> values, std::size_t components, AccessorOptions options = {}) {
    zarn_base::Bytes bytes(values.size_bytes());
    std::memcpy(bytes.data(), values.data(), bytes.size());
    std::vector<double> stored(values.begin(), values.end());
    return add_accessor_bytes(bytes, component_type_of<T>(), stored, components, options);
  }
  template <class T>
  std::uint64_t add_accessor(const std::vector<T>& values, std::size_t components, AccessorOptions options = {}) {
    return add_accessor(std::span<const T>(values), components, options);
  }

  zarn_base::Bytes finish() const;

 private:
  std::uint64_t add_accessor_bytes(const zarn_base::Bytes& bytes, std::uint32_t component_type,
                                   const std::vector<double>& stored, std::size_t components,
                                   const AccessorOptions& options);

  nlohmann::json json_;
  zarn_base::Bytes bin_;
};

// The accessor "type" of a component count.
std::string accessor_type(std::size_t components);

// A flat grid mesh of `columns` x `rows` quads (two triangles each) in one node of the default
// scene, with float positions and normals, 16-bit normalised texture coordinates, 8-bit
// normalised colours, a material, and 16-bit indices (32-bit past 65535 vertices).
zarn_base::Bytes triangle_grid_glb(std::uint32_t columns, std::uint32_t rows);

}  // namespace zarn_render::testing
