#include "zarn_render/glb.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>

namespace zarn_render::glb {
namespace {

using nlohmann::json;

constexpr std::uint32_t kMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;

const json& null_value() {
  static const json null;
  return null;
}

const json& member(const json& value, const char* key) {
  if (!value.is_object()) {
    return null_value();
  }
  const auto found = value.find(key);
  return found == value.end() ? null_value() : *found;
}

const json& element(const json& value, std::uint64_t index) {
  if (!value.is_array() || index >= value.size()) {
    return null_value();
  }
  return value[static_cast<std::size_t>(index)];
}

// An index: a number written without fraction, exponent or sign.
std::optional<std::uint64_t> index_of(const json& value) {
  if (!value.is_number_unsigned()) {
    return std::nullopt;
  }
  return value.get<std::uint64_t>();
}

std::uint64_t index_or(const json& value, std::uint64_t fallback) { return index_of(value).value_or(fallback); }

float float_or(const json& value, float fallback) {
  if (value.is_number_unsigned()) {
    return static_cast<float>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) {
    return static_cast<float>(value.get<std::int64_t>());
  }
  if (value.is_number_float()) {
    return static_cast<float>(value.get<double>());
  }
  return fallback;
}

std::uint32_t u32_at(zarn_base::ByteView bytes, std::size_t offset) {
  const auto* at = zarn_base::as_u8(bytes.data() + offset);
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

std::uint16_t u16_at(zarn_base::ByteView bytes, std::size_t offset) {
  const auto* at = zarn_base::as_u8(bytes.data() + offset);
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint8_t u8_at(zarn_base::ByteView bytes, std::size_t offset) { return *zarn_base::as_u8(bytes.data() + offset); }

// The reading of one component from its first byte.
struct ComponentReader {
  std::uint64_t bytes = 0;
  float (*read)(zarn_base::ByteView view, std::size_t offset) = nullptr;
};

// Signed normalised values map the most negative stored value to -1, not below it.
template <bool kNormalized>
ComponentReader reader_for(std::uint64_t type) {
  switch (type) {
    case kSignedByte:
      return {1, [](zarn_base::ByteView view, std::size_t offset) {
                const auto value = static_cast<float>(static_cast<std::int8_t>(u8_at(view, offset)));
                return kNormalized ? std::max(value / 127.0f, -1.0f) : value;
              }};
    case kUnsignedByte:
      return {1, [](zarn_base::ByteView view, std::size_t offset) {
                const auto value = static_cast<float>(u8_at(view, offset));
                return kNormalized ? value / 255.0f : value;
              }};
    case kSignedShort:
      return {2, [](zarn_base::ByteView view, std::size_t offset) {
                const auto value = static_cast<float>(static_cast<std::int16_t>(u16_at(view, offset)));
                return kNormalized ? std::max(value / 32767.0f, -1.0f) : value;
              }};
    case kUnsignedShort:
      return {2, [](zarn_base::ByteView view, std::size_t offset) {
                const auto value = static_cast<float>(u16_at(view, offset));
                return kNormalized ? value / 65535.0f : value;
              }};
    case kUnsignedInt:  // normalisation applies to 8- and 16-bit components only
      return {4, [](zarn_base::ByteView view, std::size_t offset) { return static_cast<float>(u32_at(view, offset)); }};
    case kFloat:
      return {4, [](zarn_base::ByteView view, std::size_t offset) { return std::bit_cast<float>(u32_at(view, offset)); }};
    default:
      return {};
  }
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

// Whether `count` elements `stride` apart, each ending `element_end` bytes after its start, fit
// in `available` bytes; in 64-bit arithmetic that cannot wrap. `count` is at least 1.
bool elements_fit(std::uint64_t count, std::uint64_t stride, std::uint64_t element_end, std::uint64_t available) {
  std::uint64_t last_start = 0;
  std::uint64_t last_end = 0;
  return !__builtin_mul_overflow(count - 1, stride, &last_start) &&
         !__builtin_add_overflow(last_start, element_end, &last_end) && last_end <= available;
}

Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 product{};
  for (std::size_t column = 0; column < 4; ++column) {
    for (std::size_t row = 0; row < 4; ++row) {
      float sum = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        sum += a[k * 4 + row] * b[column * 4 + k];
      }
      product[column * 4 + row] = sum;
    }
  }
  return product;
}

// The elements of an array of exactly `N` elements as floats (non-numbers as 0), or none.
template <std::size_t N>
std::optional<std::array<float, N>> floats_of(const json& value) {
  if (!value.is_array() || value.size() != N) {
    return std::nullopt;
  }
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    out[i] = float_or(value[i], 0.0f);
  }
  return out;
}

}  // namespace

std::string_view GlbError::message() const {
  switch (kind_) {
    case Kind::NotGlb:
      return "GLB: not glTF 2.0 binary";
    case Kind::CutShort:
      return "GLB: cut short";
    case Kind::NoJson:
      return "GLB: no JSON";
    case Kind::ChunkPastEnd:
      return "GLB: a chunk runs past the end";
    case Kind::Json:
      return "GLB: JSON";
    case Kind::NoBufferView:
      return "GLB: an accessor without a buffer view";
    case Kind::ViewPastBinary:
      return "GLB: a buffer view runs past the binary chunk";
    case Kind::AccessorPastBuffer:
      return "GLB: an accessor runs past its buffer";
    case Kind::IndicesPastBuffer:
      return "GLB: indices run past their buffer";
    case Kind::UnknownComponentType:
      return "GLB: an unknown component type";
    case Kind::NodeCycle:
      return "GLB: a node is among its own descendants";
    case Kind::TooManyNodes:
      return "GLB: the node trees list too many nodes";
  }
  return "GLB: ?";
}

std::string GlbError::to_string() const {
  std::string text(message());
  if (!cause_.empty()) {
    text += ": " + cause_;
  }
  return text;
}

std::expected<Glb, GlbError> Glb::parse(zarn_base::ByteView file) {
  using Kind = GlbError::Kind;
  if (file.size() < 4 || u32_at(file, 0) != kMagic) {
    return std::unexpected(GlbError(Kind::NotGlb));
  }
  if (file.size() < 8) {
    return std::unexpected(GlbError(Kind::CutShort));
  }
  if (u32_at(file, 4) != kVersion) {
    return std::unexpected(GlbError(Kind::NotGlb));
  }
  if (file.size() < kHeaderBytes + kChunkHeaderBytes) {
    return std::unexpected(GlbError(Kind::NoJson));
  }
  std::optional<zarn_base::ByteView> json_text;
  zarn_base::ByteView bin;
  // Chunks follow each other without padding; fewer than a chunk header's bytes after the last
  // chunk are ignored.
  std::size_t chunk = kHeaderBytes;
  while (file.size() - chunk >= kChunkHeaderBytes) {
    const std::uint64_t length = u32_at(file, chunk);
    const std::uint32_t type = u32_at(file, chunk + 4);
    const std::size_t data = chunk + kChunkHeaderBytes;
    if (length > file.size() - data) {
      return std::unexpected(GlbError(Kind::ChunkPastEnd));
    }
    const auto bytes = file.subspan(data, static_cast<std::size_t>(length));
    if (type == kJsonChunk) {
      json_text = bytes;
    } else if (type == kBinChunk) {
      bin = bytes;
    }
    chunk = data + static_cast<std::size_t>(length);
  }
  if (!json_text) {
    return std::unexpected(GlbError(Kind::NoJson));
  }
  const auto text = zarn_base::as_chars(*json_text);
  try {
    return Glb(json::parse(text.begin(), text.end()), bin);
  } catch (const json::exception& error) {
    return std::unexpected(GlbError(Kind::Json, error.what()));
  }
}

std::vector<std::uint64_t> Glb::roots() const {
  const auto scene = index_or(member(json_, "scene"), 0);
  const auto& nodes = member(element(member(json_, "scenes"), scene), "nodes");
  std::vector<std::uint64_t> roots;
  if (!nodes.is_array()) {
    return roots;
  }
  for (const auto& node : nodes) {
    if (const auto index = index_of(node)) {
      roots.push_back(*index);
    }
  }
  return roots;
}

std::expected<std::vector<WalkedNode>, GlbError> Glb::walk() const {
  struct Pending {
    std::uint64_t node;
    Mat4 parent;
    std::size_t depth;  // the length of the path above the node
  };
  const auto& nodes = member(json_, "nodes");
  const std::size_t node_count = nodes.is_array() ? nodes.size() : 0;
  // The nodes from a root down to the one being visited, to refuse a node that is its own
  // ancestor (the walk would never end). Indices past the end have no children and are not kept.
  std::vector<std::uint64_t> path;
  std::vector<bool> on_path(node_count, false);

  std::vector<Pending> stack;
  const auto roots = this->roots();
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
    stack.push_back({*root, kIdentity, 0});
  }
  std::vector<WalkedNode> walked;
  while (!stack.empty()) {
    const Pending pending = stack.back();
    stack.pop_back();
    while (path.size() > pending.depth) {
      on_path[static_cast<std::size_t>(path.back())] = false;
      path.pop_back();
    }
    if (walked.size() == kMaxWalkedNodes) {
      return std::unexpected(GlbError(GlbError::Kind::TooManyNodes));
    }
    const bool in_nodes = pending.node < node_count;
    if (in_nodes && on_path[static_cast<std::size_t>(pending.node)]) {
      return std::unexpected(GlbError(GlbError::Kind::NodeCycle));
    }
    const auto& node = element(nodes, pending.node);
    const Mat4 world = multiply(pending.parent, node_matrix(node));
    walked.push_back({pending.node, world});
    if (!in_nodes) {
      continue;
    }
    on_path[static_cast<std::size_t>(pending.node)] = true;
    path.push_back(pending.node);
    const auto& children = member(node, "children");
    if (!children.is_array()) {
      continue;
    }
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      if (const auto child_index = index_of(*child)) {
        stack.push_back({*child_index, world, path.size()});
      }
    }
  }
  return walked;
}

Mat4 node_matrix(const json& node) {
  if (!node.is_object()) {
    return kIdentity;
  }
  if (const auto& matrix = member(node, "matrix"); matrix.is_array()) {
    return floats_of<16>(matrix).value_or(kIdentity);
  }
  const auto t = floats_of<3>(member(node, "translation")).value_or(std::array<float, 3>{0, 0, 0});
  const auto q = floats_of<4>(member(node, "rotation")).value_or(std::array<float, 4>{0, 0, 0, 1});
  const auto s = floats_of<3>(member(node, "scale")).value_or(std::array<float, 3>{1, 1, 1});
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  return {
      (1 - 2 * (y * y + z * z)) * s[0], 2 * (x * y + z * w) * s[0],       2 * (x * z - y * w) * s[0],       0,
      2 * (x * y - z * w) * s[1],       (1 - 2 * (x * x + z * z)) * s[1], 2 * (y * z + x * w) * s[1],       0,
      2 * (x * z + y * w) * s[2],       2 * (y * z - x * w) * s[2],       (1 - 2 * (x * x + y * y)) * s[2], 0,
      t[0],                             t[1],                             t[2],                             1,
  };
}

MaterialFactors material_factors(const json& material) {
  const auto& pbr = member(material, "pbrMetallicRoughness");
  const auto& base = member(pbr, "baseColorFactor");
  const auto& emissive = member(material, "emissiveFactor");
  const float strength =
      float_or(member(member(member(material, "extensions"), "KHR_materials_emissive_strength"), "emissiveStrength"),
               1.0f);
  return {
      float_or(element(base, 0), 0.5f),
      float_or(element(base, 1), 0.5f),
      float_or(element(base, 2), 0.5f),
      float_or(element(base, 3), 1.0f),
      float_or(member(pbr, "metallicFactor"), 1.0f),
      float_or(member(pbr, "roughnessFactor"), 1.0f),
      float_or(element(emissive, 0), 0.0f) * strength,
      float_or(element(emissive, 1), 0.0f) * strength,
      float_or(element(emissive, 2), 0.0f) * strength,
  };
}

std::size_t Glb::width(std::uint64_t accessor) const {
  const auto& type = member(element(member(json_, "accessors"), accessor), "type");
  if (!type.is_string()) {
    return 1;
  }
  const auto& name = type.get_ref<const std::string&>();
  if (name == "VEC2") {
    return 2;
  }
  if (name == "VEC3") {
    return 3;
  }
  if (name == "VEC4") {
    return 4;
  }
  return name == "MAT4" ? 16 : 1;
}

std::expected<AccessorView, GlbError> Glb::view_of(const nlohmann::json& accessor, std::uint64_t element_bytes) const {
  const auto view_index = index_of(member(accessor, "bufferView"));
  if (!view_index) {
    return std::unexpected(GlbError(GlbError::Kind::NoBufferView));
  }
  const auto& view = element(member(json_, "bufferViews"), *view_index);
  const auto view_offset = index_or(member(view, "byteOffset"), 0);
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  if (__builtin_add_overflow(view_offset, index_or(member(accessor, "byteOffset"), 0), &start) ||
      __builtin_add_overflow(view_offset, index_or(member(view, "byteLength"), 0), &end) || end < start ||
      end > bin_.size()) {
    return std::unexpected(GlbError(GlbError::Kind::ViewPastBinary));
  }
  // A stride of 0 is not a stride glTF allows; read it as packed, like a missing one, so that a
  // large count over a few bytes cannot ask for an unbounded result.
  const auto stride = index_or(member(view, "byteStride"), 0);
  return AccessorView{bin_.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
                      stride == 0 ? element_bytes : stride};
}

std::expected<std::vector<float>, GlbError> Glb::read_vec(std::uint64_t accessor_index, std::size_t components) const {
  const auto& accessor = element(member(json_, "accessors"), accessor_index);
  const auto count = index_or(member(accessor, "count"), 0);
  const auto type = index_or(member(accessor, "componentType"), kFloat);
  const auto& normalized = member(accessor, "normalized");
  const auto reader = normalized.is_boolean() && normalized.get<bool>() ? reader_for<true>(type) : reader_for<false>(type);
  if (reader.read == nullptr) {
    return std::unexpected(GlbError(GlbError::Kind::UnknownComponentType));
  }
  const auto view = view_of(accessor, saturating_multiply(components, reader.bytes));
  if (!view) {
    return std::unexpected(view.error());
  }
  std::vector<float> values;
  if (count == 0 || components == 0) {
    return values;
  }
  // The last component of the last element must end inside the view before anything is reserved.
  const auto element_end = saturating_multiply(components, reader.bytes);
  if (!elements_fit(count, view->stride, element_end, view->bytes.size())) {
    return std::unexpected(GlbError(GlbError::Kind::AccessorPastBuffer));
  }
  values.reserve(static_cast<std::size_t>(count) * components);
  for (std::uint64_t e = 0; e < count; ++e) {
    const auto start = static_cast<std::size_t>(e * view->stride);
    for (std::size_t k = 0; k < components; ++k) {
      values.push_back(reader.read(view->bytes, start + k * static_cast<std::size_t>(reader.bytes)));
    }
  }
  return values;
}

std::expected<std::vector<std::uint32_t>, GlbError> Glb::read_indices(std::uint64_t accessor_index) const {
  const auto& accessor = element(member(json_, "accessors"), accessor_index);
  const auto count = index_or(member(accessor, "count"), 0);
  const auto& type = member(accessor, "componentType");
  std::uint64_t index_bytes = 0;
  if (type.is_null() || index_of(type) == kUnsignedInt) {
    index_bytes = 4;
  } else if (index_of(type) == kUnsignedShort) {
    index_bytes = 2;
  } else if (index_of(type) == kUnsignedByte) {
    index_bytes = 1;
  } else {
    return std::unexpected(GlbError(GlbError::Kind::UnknownComponentType));
  }
  const auto view = view_of(accessor, index_bytes);
  if (!view) {
    return std::unexpected(view.error());
  }
  std::vector<std::uint32_t> indices;
  if (count == 0) {
    return indices;
  }
  if (!elements_fit(count, view->stride, index_bytes, view->bytes.size())) {
    return std::unexpected(GlbError(GlbError::Kind::IndicesPastBuffer));
  }
  indices.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t e = 0; e < count; ++e) {
    const auto offset = static_cast<std::size_t>(e * view->stride);
    indices.push_back(index_bytes == 4   ? u32_at(view->bytes, offset)
                      : index_bytes == 2 ? u16_at(view->bytes, offset)
                                         : u8_at(view->bytes, offset));
  }
  return indices;
}

}  // namespace zarn_render::glb
