// The reader of binary glTF 2.0 model files (GLB): splits a file into its JSON document and its
// binary chunk, and offers what every model builder needs: the default scene's nodes with their
// world matrices, a node's local matrix, a material's factors, and accessors read as floats or
// indices. The cockpit, the intro room and the foliage read their models through it; everything
// else (names, meshes, primitives, extras) they read straight from the JSON document.
//
// Headless: needs no GPU. Holds no state besides the parsed file; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn_base/bytes.hpp"

namespace zarn_render::glb {

// A 4x4 matrix of 32-bit floats in column-major order, as glTF stores it; a column vector is
// transformed as matrix times vector.
using Mat4 = std::array<float, 16>;
inline constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The glTF component types.
inline constexpr std::uint64_t kSignedByte = 5120;
inline constexpr std::uint64_t kUnsignedByte = 5121;
inline constexpr std::uint64_t kSignedShort = 5122;
inline constexpr std::uint64_t kUnsignedShort = 5123;
inline constexpr std::uint64_t kUnsignedInt = 5125;
inline constexpr std::uint64_t kFloat = 5126;

// The most nodes one walk lists (a node reached by several paths counts each time): a graph of
// shared subtrees can list exponentially many.
inline constexpr std::size_t kMaxWalkedNodes = 1 << 18;

// Why a file or one of its accessors cannot be read. Each error carries exactly one fixed message;
// a JSON error also carries the JSON reader's own text as its cause. Callers wrap it in their own
// context.
class GlbError {
 public:
  enum class Kind : std::uint8_t {
    NotGlb,                // "GLB: not glTF 2.0 binary"
    CutShort,              // "GLB: cut short"
    NoJson,                // "GLB: no JSON"
    ChunkPastEnd,          // "GLB: a chunk runs past the end"
    Json,                  // "GLB: JSON"
    NoBufferView,          // "GLB: an accessor without a buffer view"
    ViewPastBinary,        // "GLB: a buffer view runs past the binary chunk"
    AccessorPastBuffer,    // "GLB: an accessor runs past its buffer"
    IndicesPastBuffer,     // "GLB: indices run past their buffer"
    UnknownComponentType,  // "GLB: an unknown component type"
    NodeCycle,             // "GLB: a node is among its own descendants"
    TooManyNodes,          // "GLB: the node trees list too many nodes"
  };

  explicit GlbError(Kind kind, std::string cause = {}) : kind_(kind), cause_(std::move(cause)) {}

  Kind kind() const { return kind_; }
  // The fixed message of the kind.
  std::string_view message() const;
  // The JSON reader's text for a JSON error; empty otherwise.
  const std::string& cause() const { return cause_; }
  // The message, then ": " and the cause when there is one.
  std::string to_string() const;

  friend bool operator==(const GlbError&, const GlbError&) = default;
  friend std::ostream& operator<<(std::ostream& out, const GlbError& error) { return out << error.to_string(); }

 private:
  Kind kind_;
  std::string cause_;
};

// A node reached by `Glb::walk`: its index into "nodes" and its world matrix.
struct WalkedNode {
  std::uint64_t node = 0;
  Mat4 world = kIdentity;
  friend bool operator==(const WalkedNode&, const WalkedNode&) = default;
};

// A material's factors: base colour red, green, blue, alpha; metallic; roughness; emissive red,
// green, blue (already multiplied by the emissive strength).
using MaterialFactors = std::array<float, 9>;

// The bytes an accessor may read (from its first element to its buffer view's end) and the
// distance between its elements.
struct AccessorView {
  zarn_base::ByteView bytes;
  std::uint64_t stride = 0;
};

// A parsed GLB file. It borrows the BIN chunk from the file's bytes, so it must not outlive them.
//
// Lookups in the JSON document never fail: a missing member, a member of something that is not an
// object, or an element past an array's end reads as null, and mistyped members take their
// defaults. An index is a JSON number written without fraction or exponent and not negative.
class Glb {
 public:
  // Splits the file into its chunks and parses the JSON chunk (a later JSON or BIN chunk replaces
  // an earlier one; chunks of other types are skipped; the header's total length is not read).
  static std::expected<Glb, GlbError> parse(zarn_base::ByteView file);

  const nlohmann::json& json() const { return json_; }
  // The BIN chunk's bytes inside the file; empty without a BIN chunk.
  zarn_base::ByteView bin() const { return bin_; }

  // The root nodes of the default scene ("scene", else scene 0), in their listed order; empty
  // when that scene does not exist. Elements that are not indices are skipped.
  std::vector<std::uint64_t> roots() const;
  // Every node reached from the roots through "children": depth first, pre-order, children in
  // their listed order, each with the parent's world matrix times its own. A node reached by two
  // paths is listed twice; an index past the end of "nodes" is listed with its parent's matrix and
  // no children. Fails with `NodeCycle` when a node is among its own descendants and with
  // `TooManyNodes` past `kMaxWalkedNodes` entries.
  std::expected<std::vector<WalkedNode>, GlbError> walk() const;

  // The number of components of the accessor's "type": 2, 3, 4 or 16 for "VEC2", "VEC3", "VEC4"
  // and "MAT4"; 1 for anything else, a missing type or a missing accessor.
  std::size_t width(std::uint64_t accessor) const;
  // The bytes of an accessor (its JSON value) and its stride: the view's "byteStride", else
  // `element_bytes`. Fails with `NoBufferView` or `ViewPastBinary`.
  std::expected<AccessorView, GlbError> view_of(const nlohmann::json& accessor, std::uint64_t element_bytes) const;
  // The accessor's "count" elements of `components` components each, converted to floats by the
  // accessor's "componentType" (float when missing) and "normalized", element by element. Fails
  // with the errors of `view_of`, `UnknownComponentType` or `AccessorPastBuffer`; the whole range
  // is checked before anything is allocated.
  std::expected<std::vector<float>, GlbError> read_vec(std::uint64_t accessor, std::size_t components) const;
  // The accessor's indices: 32-bit when "componentType" is 5125 or missing, 16-bit for 5123, 8-bit
  // for 5121. Fails with the errors of `view_of`, `UnknownComponentType` or `IndicesPastBuffer`.
  std::expected<std::vector<std::uint32_t>, GlbError> read_indices(std::uint64_t accessor) const;

 private:
  Glb(nlohmann::json json, zarn_base::ByteView bin) : json_(std::move(json)), bin_(bin) {}

  nlohmann::json json_;
  zarn_base::ByteView bin_;
};

// A node's local matrix: its "matrix" when that is an array (16 elements, else the identity),
// otherwise translation x rotation x scale. The rotation quaternion is used as stored, not
// normalised. Elements that are not numbers count as 0.
Mat4 node_matrix(const nlohmann::json& node);

// A material's factors; what is missing takes the defaults: base colour 0.5 grey with alpha 1,
// metallic 1, roughness 1, emissive 0, emissive strength 1.
MaterialFactors material_factors(const nlohmann::json& material);

}  // namespace zarn_render::glb
