#include "seeds.hpp"
#include "zarn_render/testing/foliage_writer.hpp"

namespace {

using zarn_render::testing::FoliageGlbWriter;
using zarn_render::testing::FoliagePrimitive;
using zarn_render::testing::foliage_extras;
using zarn_render::testing::foliage_quad;

// Two models: a tree of bark and leaves under a moved parent with its own look, and a rock.
zarn_base::Bytes two_models() {
  FoliageGlbWriter writer;
  nlohmann::json extras = foliage_extras(40, 20);
  extras["crown"] = {0, 20, 0, 10};
  extras["own"] = {{"bark", "rock"}, {"leaf", {0.1, 0.3, 0.1}}, {"snow", 0.5}};
  const auto parent = writer.node("holder", std::nullopt, nullptr, {{"translation", {0, 2, 0}}});
  for (int level = 0; level < 3; ++level) {
    writer.node("tree.lod" + std::to_string(level),
                writer.mesh({foliage_quad("bark", 4.0F), foliage_quad("broadleaf", 10.0F, 20.0F)}),
                level == 0 ? extras : nlohmann::json(nullptr), nlohmann::json::object(), parent);
  }
  writer.model("rock", foliage_extras(5, 5));
  return writer.finish();
}

// One model with a missing level and a primitive that lacks its normals.
zarn_base::Bytes broken_model() {
  FoliageGlbWriter writer;
  FoliagePrimitive bare = foliage_quad("rock");
  bare.omit = {"NORMAL"};
  writer.node("oak.lod0", writer.mesh({foliage_quad("rock")}), foliage_extras(1, 1));
  writer.node("oak.lod1", writer.mesh({bare}));
  return writer.finish();
}

}  // namespace

ZARN_FUZZ_SEEDS(foliage) {
  return {
      {"two_models.glb", two_models()},
      {"broken_model.glb", broken_model()},
  };
}
