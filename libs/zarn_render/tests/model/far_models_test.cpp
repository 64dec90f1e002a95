#include "zarn_render/model/far_models.hpp"

#include <gtest/gtest.h>

namespace zarn_render::model {
namespace {

ModelInfo model_of(std::vector<std::pair<std::string, std::optional<std::size_t>>> pieces) {
  ModelInfo model;
  for (auto& [name, parent] : pieces) {
    PieceInfo piece;
    piece.parent = parent;
    piece.name = name;
    model.pieces.push_back(std::move(piece));
  }
  return model;
}

TEST(FarModels, PairsOnlyModelsWithTheSamePieces) {
  const ModelInfo near = model_of({{"Base", std::nullopt}, {"Turret", 0}, {"Barrel", 1}});
  struct Case {
    const char* what;
    ModelInfo far;
    bool paired;
  };
  const Case cases[] = {
      {"letter case only", model_of({{"base", std::nullopt}, {"TURRET", 0}, {"barrel", 1}}), true},
      {"one piece more", model_of({{"base", std::nullopt}, {"turret", 0}, {"barrel", 1}, {"flare", 2}}), false},
      {"another parent", model_of({{"base", std::nullopt}, {"turret", 0}, {"barrel", 0}}), false},
      {"a root made a child", model_of({{"base", 0}, {"turret", 0}, {"barrel", 1}}), false},
      {"another name", model_of({{"base", std::nullopt}, {"tower", 0}, {"barrel", 1}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelLibrary library;
    library.models = {ModelInfo{}, near, c.far};
    library.kinds = {0};  // shorter than the models: grows on a pairing
    EXPECT_EQ(set_far(library, 1, 2), c.paired);
    if (c.paired) {
      EXPECT_EQ(library.far_variants.at(1), 2u);
      EXPECT_EQ(library.kinds, (std::vector<std::uint8_t>{kNoFarRole, kHasFarModel, kIsFarModel}));
    } else {
      EXPECT_TRUE(library.far_variants.empty());
      EXPECT_EQ(library.kinds, std::vector<std::uint8_t>{0});
    }
  }
  ModelLibrary library;
  library.models = {near};
  EXPECT_FALSE(set_far(library, 0, 0));
  EXPECT_FALSE(set_far(library, 0, 5));
}

}  // namespace
}  // namespace zarn_render::model
