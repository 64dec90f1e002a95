#include "zarn_render/model/far_models.hpp"

#include "zarn_base/text.hpp"

namespace zarn_render::model {

bool set_far(ModelLibrary& library, ModelId near, ModelId far) {
  if (near == far || near >= library.models.size() || far >= library.models.size()) {
    return false;
  }
  const auto& a = library.models[near].pieces;
  const auto& b = library.models[far].pieces;
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].parent != b[i].parent || !zarn_base::ascii_iequals(a[i].name, b[i].name)) {
      return false;
    }
  }
  library.far_variants[near] = far;
  if (library.kinds.size() < library.models.size()) {
    library.kinds.resize(library.models.size(), kNoFarRole);
  }
  library.kinds[near] = kHasFarModel;
  library.kinds[far] = kIsFarModel;
  return true;
}

}  // namespace zarn_render::model
