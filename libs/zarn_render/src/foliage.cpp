#include "zarn_render/foliage.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "zarn_data/presentation.hpp"
#include "zarn_render/glb.hpp"

namespace zarn_render::foliage {
namespace {

using nlohmann::json;
using Vec3 = std::array<float, 3>;

constexpr std::string_view kLodMark = ".lod";
constexpr uint64_t kMaxLevel = kLevels - 1;
// A model's level 1 gives its measured width from this many outline points on.
constexpr std::size_t kMeasuredOutlinePoints = 20;
// The share of the outline points inside the measured width, in per cent.
constexpr std::size_t kWidthPercentile = 95;
// Pictures larger than this are refused before decoding (the layers are 512 a side).
constexpr uint32_t kMaxPictureSide = 8192;
constexpr uint64_t kMaxPictureBytes = uint64_t{256} << 20;
constexpr double kWeldUnitsPerWorldUnit = 1000.0;

const json& member(const json& object, std::string_view name) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  const auto found = object.find(name);
  return found == object.end() ? kNull : *found;
}

std::optional<uint64_t> index_of(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  return std::nullopt;
}

float number_or_zero(const json& value) { return value.is_number() ? value.get<float>() : 0.0F; }

template <std::size_t N>
std::optional<std::array<float, N>> exact_array(const json& value) {
  if (!value.is_array() || value.size() != N) return std::nullopt;
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = number_or_zero(value[i]);
  return out;
}

std::optional<uint32_t> layer_index(std::string_view name) {
  const auto found = std::find(LAYER_NAMES.begin(), LAYER_NAMES.end(), name);
  if (found == LAYER_NAMES.end()) return std::nullopt;
  return static_cast<uint32_t>(found - LAYER_NAMES.begin());
}

// The level written after ".lod": decimal with an optional leading "+".
std::expected<uint64_t, std::string> parse_level(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  uint64_t level = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), level);
  if (error == std::errc::result_out_of_range) {
    return std::unexpected("level of detail: " + std::string(text) + " is too large");
  }
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return std::unexpected("level of detail: " + std::string(text) + " is not a whole number");
  }
  return level;
}

std::optional<std::string> read_extras(FoliageModel& model, const json& extras) {
  const json& height = member(extras, "height");
  if (!height.is_number()) return model.name + ": no height";
  const json& width = member(extras, "width");
  if (!width.is_number()) return model.name + ": no width";
  model.height = static_cast<float>(height.get<double>());
  model.width = static_cast<float>(width.get<double>());
  if (const auto crown = exact_array<4>(member(extras, "crown"))) model.crown = *crown;
  const auto plain = [&](const char* name) {
    const json& value = member(extras, name);
    return value.is_number() ? static_cast<float>(value.get<double>()) : 0.0F;
  };
  model.contact = plain("contact");
  model.length = plain("length");
  model.breadth = plain("breadth");
  const json& own = member(extras, "own");
  if (own.is_object()) {
    OwnLook look;
    const json& bark = member(own, "bark");
    if (bark.is_string()) look.bark = layer_index(bark.get<std::string>());
    look.leaf = exact_array<3>(member(own, "leaf"));
    look.light = exact_array<3>(member(own, "light")).value_or(Rgb{});
    const json& snow = member(own, "snow");
    look.snow = snow.is_number() ? static_cast<float>(snow.get<double>()) : 0.0F;
    model.own = look;
  } else {
    model.own.reset();
  }
  return std::nullopt;
}

Vec3 transform_point(const glb::Mat4& m, float x, float y, float z) {
  return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
          m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// The inverse transpose of the matrix's upper 3 x 3 (the cofactors over the determinant), row-major.
std::array<float, 9> normal_matrix(const glb::Mat4& m) {
  const auto a = [&](int row, int column) { return m[static_cast<std::size_t>(column * 4 + row)]; };
  std::array<float, 9> cofactor{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const int r0 = (row + 1) % 3, r1 = (row + 2) % 3, c0 = (column + 1) % 3, c1 = (column + 2) % 3;
      cofactor[static_cast<std::size_t>(row * 3 + column)] = a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0);
    }
  }
  const float determinant = a(0, 0) * cofactor[0] + a(0, 1) * cofactor[1] + a(0, 2) * cofactor[2];
  for (float& value : cofactor) value /= determinant;
  return cofactor;
}

std::array<int8_t, 4> pack_normal(const std::array<float, 9>& n, float x, float y, float z) {
  Vec3 v = {n[0] * x + n[1] * y + n[2] * z, n[3] * x + n[4] * y + n[5] * z, n[6] * x + n[7] * y + n[8] * z};
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(length > 0.0F) || !std::isfinite(length)) {
    v = {0.0F, 1.0F, 0.0F};
  } else {
    for (float& c : v) c /= length;
  }
  std::array<int8_t, 4> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    out[i] = static_cast<int8_t>(std::lround(std::clamp(v[i], -1.0F, 1.0F) * 127.0F));
  }
  return out;
}

uint8_t pack_unit(float value) {
  if (!(value > 0.0F)) return 0;  // NaN too
  return static_cast<uint8_t>(std::lround(std::min(value, 1.0F) * 255.0F));
}

// Reads one node's mesh into the shared lists; fills the node's opaque and cutout lists.
struct NodeLists {
  std::vector<uint32_t> opaque;
  std::vector<uint32_t> cutout;
};

std::optional<std::string> read_primitive(const glb::Glb& file, const json& primitive,
                                          const std::vector<std::string>& materials, const glb::Mat4& world,
                                          const std::array<float, 9>& normals, bool outline_level,
                                          uint32_t node_base, FoliageModel& model, FoliageLibrary& library,
                                          NodeLists& lists) {
  const auto material = index_of(member(primitive, "material"));
  if (!material || *material >= materials.size()) return model.name + ": a primitive without a material";
  const auto layer = layer_index(materials[*material]);
  if (!layer) return model.name + ": unknown layer " + materials[*material];

  const json& attributes = member(primitive, "attributes");
  struct Attribute {
    const char* name;
    std::size_t components;
    std::vector<float> values;
  };
  std::array<Attribute, 4> read = {
      {{"POSITION", 3, {}}, {"NORMAL", 3, {}}, {"TEXCOORD_0", 2, {}}, {"COLOR_0", 4, {}}}};
  for (Attribute& attribute : read) {
    const auto accessor = index_of(member(attributes, attribute.name));
    if (!accessor) return model.name + ": no " + attribute.name;
    auto values = file.read_vec(*accessor, attribute.components);
    if (!values) return model.name + ": " + values.error().to_string();
    attribute.values = std::move(*values);
  }
  const std::size_t count = read[0].values.size() / 3;
  for (std::size_t i = 1; i < read.size(); ++i) {
    if (read[i].values.size() != count * read[i].components) return model.name + ": attribute counts differ";
  }
  const auto indices_accessor = index_of(member(primitive, "indices"));
  if (!indices_accessor) return model.name + ": no indices";
  auto indices = file.read_indices(*indices_accessor);
  if (!indices) return model.name + ": " + indices.error().to_string();
  if (library.vertices.size() + count > std::numeric_limits<uint32_t>::max() ||
      library.indices.size() + lists.opaque.size() + lists.cutout.size() + indices->size() >
          std::numeric_limits<uint32_t>::max()) {
    return model.name + ": too many vertices";
  }
  // Indices address this primitive's vertices only, so neither the GPU nor the welding reads past them.
  for (const uint32_t index : *indices) {
    if (index >= count) return model.name + ": an index past the primitive's vertices";
  }

  const auto offset = static_cast<uint32_t>(library.vertices.size() - node_base);
  const std::vector<float>& p = read[0].values;
  const std::vector<float>& n = read[1].values;
  const std::vector<float>& uv = read[2].values;
  const std::vector<float>& c = read[3].values;
  library.vertices.reserve(library.vertices.size() + count);
  for (std::size_t v = 0; v < count; ++v) {
    FoliageVertex vertex;
    vertex.position = transform_point(world, p[v * 3], p[v * 3 + 1], p[v * 3 + 2]);
    vertex.normal = pack_normal(normals, n[v * 3], n[v * 3 + 1], n[v * 3 + 2]);
    vertex.uv = {uv[v * 2], uv[v * 2 + 1]};
    for (std::size_t k = 0; k < 4; ++k) vertex.colour[k] = pack_unit(c[v * 4 + k]);
    vertex.layer = *layer;
    library.vertices.push_back(vertex);
    if (outline_level && v % 3 == 0) model.outline.push_back(vertex.position);
  }
  std::vector<uint32_t>& target = *layer < kFirstOpaqueLayer ? lists.cutout : lists.opaque;
  for (const uint32_t index : *indices) target.push_back(index + offset);
  return std::nullopt;
}

void measure_width(FoliageModel& model) {
  if (model.outline.size() < kMeasuredOutlinePoints) return;
  std::vector<float> distances;
  distances.reserve(model.outline.size());
  for (const Vec3& point : model.outline) distances.push_back(std::sqrt(point[0] * point[0] + point[2] * point[2]));
  std::sort(distances.begin(), distances.end());
  model.width = 2.0F * distances[distances.size() * kWidthPercentile / 100];
}

}  // namespace

std::vector<uint16_t> FoliageLibrary::variants(std::string_view prefix) const {
  std::vector<uint16_t> found;
  for (std::size_t i = 0; i < models.size() && i < kMaxModels; ++i) {
    if (std::string_view(models[i].name).starts_with(prefix)) found.push_back(static_cast<uint16_t>(i));
  }
  std::stable_sort(found.begin(), found.end(), [&](uint16_t a, uint16_t b) { return models[a].name < models[b].name; });
  return found;
}

std::expected<FoliageLibrary, std::string> parse_file(zarn_base::ByteView bytes) {
  auto file = glb::Glb::parse(bytes);
  if (!file) return std::unexpected(file.error().to_string());
  const json& document = file->json();

  std::vector<std::string> materials;
  const json& material_list = member(document, "materials");
  if (material_list.is_array()) {
    for (const json& material : material_list) {
      const json& name = member(material, "name");
      materials.push_back(name.is_string() ? name.get<std::string>() : std::string());
    }
  }
  auto walked = file->walk();
  if (!walked) return std::unexpected(walked.error().to_string());

  const json& nodes = member(document, "nodes");
  const json& meshes = member(document, "meshes");
  FoliageLibrary library;
  std::unordered_map<std::string, std::size_t> by_name;
  for (const glb::WalkedNode& walked_node : *walked) {
    if (!nodes.is_array() || walked_node.node >= nodes.size()) continue;
    const json& node = nodes[walked_node.node];
    const json& name_value = member(node, "name");
    if (!name_value.is_string()) continue;
    const std::string node_name = name_value.get<std::string>();
    const std::size_t mark = node_name.rfind(kLodMark);
    if (mark == std::string::npos) continue;
    const std::string model_name = node_name.substr(0, mark);
    const auto level = parse_level(std::string_view(node_name).substr(mark + kLodMark.size()));
    if (!level) return std::unexpected(level.error());
    if (*level > kMaxLevel) return std::unexpected(model_name + ": level " + std::to_string(*level));
    const auto mesh = index_of(member(node, "mesh"));
    if (!mesh) continue;

    auto [entry, added] = by_name.try_emplace(model_name, library.models.size());
    if (added) {
      if (library.models.size() >= kMaxModels) return std::unexpected(model_name + ": more than 65536 models");
      library.models.push_back(FoliageModel{.name = model_name});
    }
    FoliageModel& model = library.models[entry->second];
    if (*level == 0) {
      if (auto error = read_extras(model, member(node, "extras"))) return std::unexpected(*error);
    }

    const auto node_base = static_cast<uint32_t>(library.vertices.size());
    NodeLists lists;
    const std::array<float, 9> normals = normal_matrix(walked_node.world);
    if (meshes.is_array() && *mesh < meshes.size()) {
      const json& primitives = member(meshes[*mesh], "primitives");
      if (primitives.is_array()) {
        for (const json& primitive : primitives) {
          if (auto error = read_primitive(*file, primitive, materials, walked_node.world, normals, *level == 1,
                                          node_base, model, library, lists)) {
            return std::unexpected(*error);
          }
        }
      }
    }
    FoliageLevel& out = model.levels[*level];
    out.base_vertex = node_base;
    out.opaque_start = static_cast<uint32_t>(library.indices.size());
    library.indices.insert(library.indices.end(), lists.opaque.begin(), lists.opaque.end());
    out.opaque_end = out.cutout_start = static_cast<uint32_t>(library.indices.size());
    library.indices.insert(library.indices.end(), lists.cutout.begin(), lists.cutout.end());
    out.cutout_end = static_cast<uint32_t>(library.indices.size());
  }
  for (FoliageModel& model : library.models) {
    for (const FoliageLevel& level : model.levels) {
      if (level.empty()) return std::unexpected(model.name + ": a level of detail is missing");
    }
    measure_width(model);
  }
  return library;
}

std::expected<FoliageLibrary, std::string> parse() { return parse_file(builtin_features()); }

std::optional<WeldedMesh> weld_model(const FoliageLibrary& library, std::string_view name) {
  const auto model = std::find_if(library.models.begin(), library.models.end(),
                                  [&](const FoliageModel& m) { return m.name == name; });
  if (model == library.models.end()) return std::nullopt;
  const FoliageLevel& level = model->levels[0];
  WeldedMesh mesh;
  std::map<std::array<int32_t, 3>, uint32_t> welded;
  const auto weld = [&](uint32_t index) {
    const Vec3& p = library.vertices[std::size_t{level.base_vertex} + index].position;
    std::array<int32_t, 3> key{};
    for (std::size_t k = 0; k < 3; ++k) {
      const double scaled = std::round(double{p[k]} * kWeldUnitsPerWorldUnit);
      key[k] = static_cast<int32_t>(std::clamp(std::isnan(scaled) ? 0.0 : scaled, -2147483648.0, 2147483647.0));
    }
    const auto [entry, added] = welded.try_emplace(key, static_cast<uint32_t>(mesh.positions.size()));
    if (added) mesh.positions.push_back(p);
    return entry->second;
  };
  for (const auto& [start, end] : {std::pair{level.opaque_start, level.opaque_end},
                                  std::pair{level.cutout_start, level.cutout_end}}) {
    for (uint32_t i = start; i + 3 <= end; i += 3) {
      const std::array<uint32_t, 3> triangle = {weld(library.indices[i]), weld(library.indices[i + 1]),
                                                weld(library.indices[i + 2])};
      if (triangle[0] != triangle[1] && triangle[1] != triangle[2] && triangle[0] != triangle[2]) {
        mesh.triangles.push_back(triangle);
      }
    }
  }
  return mesh;
}

std::expected<WeldedMesh, std::string> model_mesh(std::string_view name) {
  auto library = parse();
  if (!library) return std::unexpected("features.glb: " + library.error());
  auto mesh = weld_model(*library, name);
  if (!mesh) return std::unexpected("features.glb has no " + std::string(name));
  return std::move(*mesh);
}

std::expected<std::vector<uint8_t>, std::string> texels(zarn_base::ByteView picture) {
  auto decoded = zarn_data::presentation::decode(picture, kMaxPictureSide, kMaxPictureBytes);
  if (!decoded) return std::unexpected(decoded.error());
  if (decoded->width != kPictureSide || decoded->height != kPictureSide) {
    return std::unexpected(std::to_string(decoded->width) + "x" + std::to_string(decoded->height) + ", not 512x512");
  }
  return decoded->to_rgba().pixels;
}

Rgb mean_colour(std::span<const uint8_t> rgba) {
  const auto linear = [](uint8_t byte) {
    const double v = byte / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  std::array<double, 3> sums{};
  double alpha_sum = 0.0;
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    const double alpha = rgba[i + 3] / 255.0;
    for (std::size_t k = 0; k < 3; ++k) sums[k] += alpha * linear(rgba[i + k]);
    alpha_sum += alpha;
  }
  const double divisor = std::max(alpha_sum, 1e-9);
  return {static_cast<float>(sums[0] / divisor), static_cast<float>(sums[1] / divisor),
          static_cast<float>(sums[2] / divisor)};
}

}  // namespace zarn_render::foliage
