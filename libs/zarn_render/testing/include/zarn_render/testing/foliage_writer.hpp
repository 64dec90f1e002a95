// Test helper: writes foliage library files in code (GLB files with the node names, extras and
// layer materials the library reads), for the library's tests, its fuzz seeds and its benchmark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn_base/bytes.hpp"
#include "zarn_render/testing/glb_writer.hpp"

namespace zarn_render::testing {

// One primitive: its material's name and its vertices. Attributes left empty take defaults (normals
// up, texture coordinates 0, colours white); those named in `omit` are not written at all.
struct FoliagePrimitive {
  std::string material = "rock";
  std::vector<float> positions;  // 3 per vertex
  std::vector<std::uint32_t> indices;
  std::vector<float> normals;
  std::vector<float> uvs;
  std::vector<float> colours;
  std::vector<std::string> omit;  // "POSITION", "NORMAL", "TEXCOORD_0", "COLOR_0", "indices", "material"
};

// A square of side `size` at height `y` (two triangles, four vertices).
FoliagePrimitive foliage_quad(std::string material, float size = 2.0F, float y = 0.0F);
// "height" and "width" extras.
nlohmann::json foliage_extras(double height, double width);

class FoliageGlbWriter {
 public:
  // A mesh of the primitives; materials are added by name on first use.
  std::uint64_t mesh(const std::vector<FoliagePrimitive>& primitives);
  // A node of the default scene (or a child of `parent`), with its optional mesh and extras and any
  // further members (a "matrix", a "translation").
  std::uint64_t node(const std::string& name, std::optional<std::uint64_t> mesh,
                     const nlohmann::json& extras = nullptr, const nlohmann::json& members = nlohmann::json::object(),
                     std::optional<std::uint64_t> parent = std::nullopt);
  // A model's three levels, each one quad of `material`, the extras on level 0.
  void model(const std::string& name, const nlohmann::json& extras, const std::string& material = "rock");
  // Adds a material of that name (for libraries whose materials come in a given order).
  std::uint64_t material(const std::string& name);

  zarn_base::Bytes finish();

 private:
  GlbWriter writer_;
  std::vector<std::string> materials_;
  nlohmann::json roots_ = nlohmann::json::array();
};

}  // namespace zarn_render::testing
