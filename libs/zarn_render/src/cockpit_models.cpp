#include "zarn_render/cockpit_models.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

namespace zarn_render::cockpit_models {
namespace {

constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kGlbVersion = 2;
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"
constexpr int kFloatComponents = 5126;
constexpr int kUnsignedIntComponents = 5125;
constexpr int kArrayBufferTarget = 34962;
constexpr int kElementArrayBufferTarget = 34963;

struct Slab {
  std::array<float, 3> low;
  std::array<float, 3> high;
};

// Each kind's dashboard slab below and ahead of the eye (metres; x right, y up, looking along -z),
// so that the kinds can be told apart.
Slab slab_of(std::string_view kind) {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i] == kind) {
      const float width = 0.5f + 0.1f * static_cast<float>(i);
      return {{-width, -0.55f, -0.95f}, {width, -0.35f, -0.55f}};
    }
  }
  return {{-0.6f, -0.55f, -0.95f}, {0.6f, -0.35f, -0.55f}};
}

void put_u32(zarn_base::Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::byte>((value >> shift) & 0xFFu));
  }
}

template <typename T>
void put_all(zarn_base::Bytes& out, const std::vector<T>& values) {
  const std::size_t at = out.size();
  out.resize(at + values.size() * sizeof(T));
  std::memcpy(out.data() + at, values.data(), values.size() * sizeof(T));
}

}  // namespace

zarn_base::Bytes placeholder(std::string_view kind) {
  const Slab slab = slab_of(kind);
  // A box of six faces with four corners each, so every face has its own normal.
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<std::uint32_t> indices;
  for (int axis = 0; axis < 3; ++axis) {
    for (const int side : {0, 1}) {
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      const auto base = static_cast<std::uint32_t>(positions.size() / 3);
      const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto& corner : corners) {
        std::array<float, 3> point{};
        point[static_cast<std::size_t>(axis)] = side ? slab.high[static_cast<std::size_t>(axis)] : slab.low[static_cast<std::size_t>(axis)];
        point[static_cast<std::size_t>(u)] = corner[0] ? slab.high[static_cast<std::size_t>(u)] : slab.low[static_cast<std::size_t>(u)];
        point[static_cast<std::size_t>(v)] = corner[1] ? slab.high[static_cast<std::size_t>(v)] : slab.low[static_cast<std::size_t>(v)];
        positions.insert(positions.end(), point.begin(), point.end());
        std::array<float, 3> normal{};
        normal[static_cast<std::size_t>(axis)] = side ? 1.0f : -1.0f;
        normals.insert(normals.end(), normal.begin(), normal.end());
      }
      // Counter-clockwise seen from outside.
      if (side) {
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
      } else {
        indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
      }
    }
  }
  zarn_base::Bytes binary;
  put_all(binary, positions);
  put_all(binary, normals);
  put_all(binary, indices);
  const std::size_t position_bytes = positions.size() * sizeof(float);
  const std::size_t normal_bytes = normals.size() * sizeof(float);
  const std::size_t index_bytes = indices.size() * sizeof(std::uint32_t);
  const std::size_t vertex_count = positions.size() / 3;

  const nlohmann::json document = {
      {"asset",
       {{"version", "2.0"},
        {"generator", "Zarn placeholder cockpit"},
        {"extras", {{"placeholder", true}, {"kind", std::string(kind)}}}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes", {{{"name", "body"}, {"mesh", 0}}}},
      {"meshes",
       {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}}}, {"indices", 2}, {"material", 0}}}}}}},
      {"materials",
       {{{"name", "paint"},
         {"pbrMetallicRoughness",
          {{"baseColorFactor", {0.5, 0.5, 0.5, 1.0}}, {"metallicFactor", 0.2}, {"roughnessFactor", 0.7}}}}}},
      {"buffers", {{{"byteLength", binary.size()}}}},
      {"bufferViews",
       {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", position_bytes}, {"target", kArrayBufferTarget}},
        {{"buffer", 0}, {"byteOffset", position_bytes}, {"byteLength", normal_bytes}, {"target", kArrayBufferTarget}},
        {{"buffer", 0},
         {"byteOffset", position_bytes + normal_bytes},
         {"byteLength", index_bytes},
         {"target", kElementArrayBufferTarget}}}},
      {"accessors",
       {{{"bufferView", 0},
         {"componentType", kFloatComponents},
         {"count", vertex_count},
         {"type", "VEC3"},
         {"min", slab.low},
         {"max", slab.high}},
        {{"bufferView", 1}, {"componentType", kFloatComponents}, {"count", vertex_count}, {"type", "VEC3"}},
        {{"bufferView", 2}, {"componentType", kUnsignedIntComponents}, {"count", indices.size()}, {"type", "SCALAR"}}}},
  };
  std::string json = document.dump();
  json.resize((json.size() + 3) / 4 * 4, ' ');
  binary.resize((binary.size() + 3) / 4 * 4, std::byte{0});

  zarn_base::Bytes glb;
  const std::size_t total = 12 + 8 + json.size() + 8 + binary.size();
  put_u32(glb, kGlbMagic);
  put_u32(glb, kGlbVersion);
  put_u32(glb, static_cast<std::uint32_t>(total));
  put_u32(glb, static_cast<std::uint32_t>(json.size()));
  put_u32(glb, kJsonChunk);
  const auto text = zarn_base::as_bytes(json);
  glb.insert(glb.end(), text.begin(), text.end());
  put_u32(glb, static_cast<std::uint32_t>(binary.size()));
  put_u32(glb, kBinChunk);
  glb.insert(glb.end(), binary.begin(), binary.end());
  return glb;
}

std::vector<Model> build(const CockpitFile& cockpit_file) {
  std::vector<Model> list;
  list.reserve(kKinds.size());
  for (const std::string_view kind : kKinds) {
    const zarn_base::Bytes built_in = placeholder(kind);
    list.push_back({kind, cockpit_file(std::string(kind) + ".glb", built_in)});
  }
  return list;
}

const std::vector<Model>& models(const CockpitFile& cockpit_file) {
  static const std::vector<Model> list = build(cockpit_file);
  return list;
}

std::optional<zarn_base::ByteView> find(std::span<const Model> models, std::string_view kind) {
  for (const Model& model : models) {
    if (model.kind == kind) {
      return zarn_base::ByteView(model.bytes);
    }
  }
  return std::nullopt;
}

}  // namespace zarn_render::cockpit_models
