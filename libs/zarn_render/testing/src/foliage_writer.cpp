#include "zarn_render/testing/foliage_writer.hpp"

#include <algorithm>

namespace zarn_render::testing {
namespace {

bool omitted(const FoliagePrimitive& primitive, const std::string& name) {
  return std::find(primitive.omit.begin(), primitive.omit.end(), name) != primitive.omit.end();
}

std::vector<float> or_default(const std::vector<float>& values, std::size_t vertices, std::vector<float> one) {
  if (!values.empty()) return values;
  std::vector<float> out;
  for (std::size_t i = 0; i < vertices; ++i) out.insert(out.end(), one.begin(), one.end());
  return out;
}

}  // namespace

FoliagePrimitive foliage_quad(std::string material, float size, float y) {
  const float h = size / 2;
  FoliagePrimitive quad;
  quad.material = std::move(material);
  quad.positions = {-h, y, -h, -h, y, h, h, y, h, h, y, -h};  // counter-clockwise from above
  quad.indices = {0, 1, 2, 0, 2, 3};
  return quad;
}

nlohmann::json foliage_extras(double height, double width) { return {{"height", height}, {"width", width}}; }

std::uint64_t FoliageGlbWriter::material(const std::string& name) {
  const auto found = std::find(materials_.begin(), materials_.end(), name);
  if (found != materials_.end()) return static_cast<std::uint64_t>(found - materials_.begin());
  materials_.push_back(name);
  return writer_.add("materials", {{"name", name}});
}

std::uint64_t FoliageGlbWriter::mesh(const std::vector<FoliagePrimitive>& primitives) {
  nlohmann::json list = nlohmann::json::array();
  for (const FoliagePrimitive& p : primitives) {
    const std::size_t vertices = p.positions.size() / 3;
    nlohmann::json attributes = nlohmann::json::object();
    AccessorOptions bounds;
    bounds.bounds = true;
    if (!omitted(p, "POSITION")) attributes["POSITION"] = writer_.add_accessor(p.positions, 3, bounds);
    if (!omitted(p, "NORMAL")) attributes["NORMAL"] = writer_.add_accessor(or_default(p.normals, vertices, {0, 1, 0}), 3);
    if (!omitted(p, "TEXCOORD_0")) attributes["TEXCOORD_0"] = writer_.add_accessor(or_default(p.uvs, vertices, {0, 0}), 2);
    if (!omitted(p, "COLOR_0")) {
      attributes["COLOR_0"] = writer_.add_accessor(or_default(p.colours, vertices, {1, 1, 1, 1}), 4);
    }
    nlohmann::json primitive = {{"attributes", attributes}};
    if (!omitted(p, "indices")) primitive["indices"] = writer_.add_accessor(p.indices, 1);
    if (!omitted(p, "material")) primitive["material"] = material(p.material);
    list.push_back(primitive);
  }
  return writer_.add("meshes", {{"primitives", list}});
}

std::uint64_t FoliageGlbWriter::node(const std::string& name, std::optional<std::uint64_t> mesh,
                                     const nlohmann::json& extras, const nlohmann::json& members,
                                     std::optional<std::uint64_t> parent) {
  nlohmann::json node = members;
  node["name"] = name;
  if (mesh) node["mesh"] = *mesh;
  if (!extras.is_null()) node["extras"] = extras;
  const std::uint64_t index = writer_.add("nodes", node);
  if (parent) {
    writer_.json()["nodes"][*parent]["children"].push_back(index);
  } else {
    roots_.push_back(index);
  }
  return index;
}

void FoliageGlbWriter::model(const std::string& name, const nlohmann::json& extras, const std::string& material) {
  for (int level = 0; level < 3; ++level) {
    node(name + ".lod" + std::to_string(level), mesh({foliage_quad(material)}), level == 0 ? extras : nullptr);
  }
}

zarn_base::Bytes FoliageGlbWriter::finish() {
  writer_.json()["scene"] = 0;
  writer_.json()["scenes"] = nlohmann::json::array({{{"nodes", roots_}}});
  return writer_.finish();
}

}  // namespace zarn_render::testing
