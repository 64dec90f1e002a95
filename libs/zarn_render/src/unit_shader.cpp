#include "zarn_render/unit_shader.hpp"

namespace zarn_render::shaders::wgsl {
extern const std::string_view livery;
extern const std::string_view unit;
}  // namespace zarn_render::shaders::wgsl

namespace zarn_render::unit_shader {

std::string_view livery_text() { return shaders::wgsl::livery; }

std::string_view model_text() { return shaders::wgsl::unit; }

std::string module_text(bool ray_traced) {
  return shaders::assemble({.common = true, .pieces = {shaders::wgsl::livery, shaders::wgsl::unit}}, ray_traced);
}

}  // namespace zarn_render::unit_shader
