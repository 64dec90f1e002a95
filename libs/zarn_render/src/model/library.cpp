#include "zarn_render/model/library.hpp"

#include <glm/ext/matrix_transform.hpp>

namespace zarn_render::model {

std::vector<glm::mat4> ModelInfo::rest_pose() const {
  std::vector<glm::mat4> pose;
  pose.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const glm::mat4 own = glm::translate(glm::mat4(1.0f), pieces[i].offset);
    const auto& parent = pieces[i].parent;
    // Parents come first in every model the build makes; a record that says otherwise is read as a
    // root rather than reaching past the matrices made so far.
    pose.push_back(parent && *parent < i ? pose[*parent] * own : own);
  }
  return pose;
}

}  // namespace zarn_render::model
