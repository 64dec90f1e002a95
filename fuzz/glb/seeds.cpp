#include "seeds.hpp"
#include "zarn_render/testing/glb_writer.hpp"

namespace {

using zarn_render::testing::GlbWriter;

// Accessors of every component type, normalised and not, packed and in one interleaved view, and
// a small node tree with transforms and a material.
zarn_base::Bytes accessors_and_nodes() {
  GlbWriter writer;
  writer.add_accessor(std::vector<std::int8_t>{-128, -1, 0, 127}, 4, {.normalized = true});
  writer.add_accessor(std::vector<std::uint8_t>{0, 128, 255, 7}, 2);
  writer.add_accessor(std::vector<std::int16_t>{-32768, 5, 32767, 0}, 2, {.normalized = true});
  writer.add_accessor(std::vector<std::uint16_t>{0, 1, 2, 65535}, 1);
  writer.add_accessor(std::vector<std::uint32_t>{3, 2, 1}, 1);
  writer.add_accessor(std::vector<float>(16, 0.5f), 16);
  zarn_base::Bytes interleaved(32);
  const auto view = writer.add_view(interleaved, 16);
  writer.add("accessors", {{"bufferView", view}, {"componentType", 5126}, {"count", 2}, {"type", "VEC3"}});
  writer.add("accessors", {{"bufferView", view}, {"byteOffset", 12}, {"componentType", 5121}, {"count", 2},
                           {"type", "VEC4"}, {"normalized", true}});
  writer.add("nodes", {{"translation", {1, 2, 3}}, {"rotation", {0, 0, 1, 1}}, {"scale", {2, 2, 2}}, {"children", {1, 2}}});
  writer.add("nodes", {{"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}}});
  writer.add("nodes", {{"children", {3}}});
  writer.add("nodes", nlohmann::json::object());
  writer.add("scenes", {{"nodes", {0}}});
  writer.add("materials", {{"pbrMetallicRoughness", {{"baseColorFactor", {0.1, 0.2, 0.3, 1}}, {"metallicFactor", 0}}},
                           {"emissiveFactor", {1, 1, 0}},
                           {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 3}}}}}});
  return writer.finish();
}

}  // namespace

ZARN_FUZZ_SEEDS(glb) {
  return {
      {"grid.glb", zarn_render::testing::triangle_grid_glb(4, 3)},
      {"accessors_and_nodes.glb", accessors_and_nodes()},
  };
}
