#include "zarn_render/testing/glb_writer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zarn_render::testing {
namespace {

static_assert(std::endian::native == std::endian::little, "the writer copies values as little-endian");

constexpr std::uint32_t kMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kVertexTarget = 34962;
constexpr std::uint32_t kIndexTarget = 34963;

void put_u32(zarn_base::Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::byte>(value >> shift));
  }
}

void pad_to_4(zarn_base::Bytes& bytes, std::byte filler) {
  while (bytes.size() % 4 != 0) {
    bytes.push_back(filler);
  }
}

}  // namespace

zarn_base::Bytes glb_container(std::span<const GlbChunk> chunks, std::uint32_t version,
                               std::optional<std::uint32_t> total_length) {
  std::size_t length = 12;
  for (const auto& chunk : chunks) {
    length += 8 + chunk.data.size();
  }
  zarn_base::Bytes out;
  put_u32(out, kMagic);
  put_u32(out, version);
  put_u32(out, total_length.value_or(static_cast<std::uint32_t>(length)));
  for (const auto& chunk : chunks) {
    put_u32(out, static_cast<std::uint32_t>(chunk.data.size()));
    put_u32(out, chunk.type);
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
  }
  return out;
}

std::string accessor_type(std::size_t components) {
  switch (components) {
    case 2:
      return "VEC2";
    case 3:
      return "VEC3";
    case 4:
      return "VEC4";
    case 16:
      return "MAT4";
    default:
      return "SCALAR";
  }
}

GlbWriter::GlbWriter() : json_({{"asset", {{"version", "2.0"}, {"generator", "Zarn test writer"}}}}) {}

std::uint64_t GlbWriter::add(const std::string& array, nlohmann::json value) {
  auto& list = json_[array];
  list.push_back(std::move(value));
  return list.size() - 1;
}

std::uint64_t GlbWriter::add_view(zarn_base::ByteView bytes, std::optional<std::uint32_t> stride,
                                  std::optional<std::uint32_t> target) {
  pad_to_4(bin_, std::byte{0});
  nlohmann::json view = {{"buffer", 0}, {"byteOffset", bin_.size()}, {"byteLength", bytes.size()}};
  if (stride) {
    view["byteStride"] = *stride;
  }
  if (target) {
    view["target"] = *target;
  }
  bin_.insert(bin_.end(), bytes.begin(), bytes.end());
  return add("bufferViews", std::move(view));
}

std::uint64_t GlbWriter::add_accessor_bytes(const zarn_base::Bytes& bytes, std::uint32_t component_type,
                                            const std::vector<double>& stored, std::size_t components,
                                            const AccessorOptions& options) {
  const auto view = add_view(bytes, std::nullopt, options.target);
  nlohmann::json accessor = {{"bufferView", view},
                             {"componentType", component_type},
                             {"count", components == 0 ? 0 : stored.size() / components},
                             {"type", accessor_type(components)}};
  if (options.normalized) {
    accessor["normalized"] = true;
  }
  if (options.bounds && components > 0 && stored.size() >= components) {
    std::vector<double> low(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(components));
    std::vector<double> high = low;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      low[i % components] = std::min(low[i % components], stored[i]);
      high[i % components] = std::max(high[i % components], stored[i]);
    }
    accessor["min"] = low;
    accessor["max"] = high;
  }
  return add("accessors", std::move(accessor));
}

zarn_base::Bytes GlbWriter::finish() const {
  nlohmann::json document = json_;
  zarn_base::Bytes bin = bin_;
  pad_to_4(bin, std::byte{0});
  if (!bin.empty()) {
    document["buffers"] = nlohmann::json::array({{{"byteLength", bin.size()}}});
  }
  auto text = zarn_base::to_bytes(document.dump());
  pad_to_4(text, std::byte{' '});
  std::vector<GlbChunk> chunks = {{kGlbJsonChunk, std::move(text)}};
  if (!bin.empty()) {
    chunks.push_back({kGlbBinChunk, std::move(bin)});
  }
  return glb_container(chunks);
}

zarn_base::Bytes triangle_grid_glb(std::uint32_t columns, std::uint32_t rows) {
  const std::uint32_t across = columns + 1;
  const std::uint64_t vertex_count = std::uint64_t{across} * (rows + 1);
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<std::uint16_t> uvs;
  std::vector<std::uint8_t> colours;
  for (std::uint32_t row = 0; row <= rows; ++row) {
    for (std::uint32_t column = 0; column < across; ++column) {
      const float x = static_cast<float>(column);
      const float z = static_cast<float>(row);
      positions.insert(positions.end(), {x, 0.25f * std::sin(x * 0.5f) * std::cos(z * 0.5f), z});
      normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
      uvs.push_back(static_cast<std::uint16_t>(column * 65535ull / std::max(columns, 1u)));
      uvs.push_back(static_cast<std::uint16_t>(row * 65535ull / std::max(rows, 1u)));
      colours.insert(colours.end(), {static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row), 128, 255});
    }
  }
  std::vector<std::uint32_t> indices;
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t column = 0; column < columns; ++column) {
      const std::uint32_t corner = row * across + column;
      indices.insert(indices.end(), {corner, corner + across, corner + 1, corner + 1, corner + across, corner + across + 1});
    }
  }

  GlbWriter writer;
  const AccessorOptions vertices{.target = kVertexTarget};
  nlohmann::json attributes = {
      {"POSITION", writer.add_accessor(positions, 3, {.bounds = true, .target = kVertexTarget})},
      {"NORMAL", writer.add_accessor(normals, 3, vertices)},
      {"TEXCOORD_0", writer.add_accessor(uvs, 2, {.normalized = true, .target = kVertexTarget})},
      {"COLOR_0", writer.add_accessor(colours, 4, {.normalized = true, .target = kVertexTarget})},
  };
  std::uint64_t index_accessor = 0;
  if (vertex_count <= 65535) {
    const std::vector<std::uint16_t> short_indices(indices.begin(), indices.end());
    index_accessor = writer.add_accessor(short_indices, 1, {.target = kIndexTarget});
  } else {
    index_accessor = writer.add_accessor(indices, 1, {.target = kIndexTarget});
  }
  const auto material = writer.add(
      "materials", {{"name", "ground"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.4, 0.6, 0.3, 1.0}}}}});
  const auto mesh = writer.add(
      "meshes", {{"primitives", {{{"attributes", attributes}, {"indices", index_accessor}, {"material", material}}}}});
  const auto node = writer.add("nodes", {{"name", "grid"}, {"mesh", mesh}});
  writer.add("scenes", {{"nodes", {node}}});
  writer.json()["scene"] = 0;
  return writer.finish();
}

}  // namespace zarn_render::testing
