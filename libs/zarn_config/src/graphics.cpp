#include <algorithm>

#include "graphics_levels.hpp"
#include "zarn_config/graphics.hpp"

namespace zarn_config::detail {

float render_scale_ceiling(Preset level) { return level == Preset::Low ? 0.75f : 1.0f; }

void apply_level(Graphics& graphics, Preset level) {
  struct Column {
    std::uint32_t msaa;
    Quality quality;
    Reflections reflections;
    bool medium_switches;  // bloom, weather, cloud shadows, HD surfaces, 3D trees
    bool high_switches;    // ambient occlusion, heat haze
  };
  Column column{};
  switch (level) {
    case Preset::Low:
      column = {1, Quality::Low, Reflections::Off, false, false};
      break;
    case Preset::Medium:
      column = {2, Quality::Medium, Reflections::Off, true, false};
      break;
    case Preset::High:
      column = {4, Quality::High, Reflections::Half, true, true};
      break;
    case Preset::Ultra:
      column = {8, Quality::Ultra, Reflections::Full, true, true};
      break;
    case Preset::Auto:
    case Preset::Custom:
      return;
  }
  graphics.msaa = column.msaa;
  graphics.shadows = column.quality;
  graphics.effects = column.quality;
  graphics.water_reflections = column.reflections;
  graphics.bloom = column.medium_switches;
  graphics.weather = column.medium_switches;
  graphics.cloud_shadows = column.medium_switches;
  graphics.hd_surfaces = column.medium_switches;
  graphics.trees_3d = column.medium_switches;
  graphics.ambient_occlusion = column.high_switches;
  graphics.heat_haze = column.high_switches;
}

}  // namespace zarn_config::detail

namespace zarn_config {

void apply_level(Graphics& graphics, Preset level) { detail::apply_level(graphics, level); }

float render_scale_ceiling(Preset level) { return detail::render_scale_ceiling(level); }

Preset Graphics::matching_preset() const {
  for (const Preset level : {Preset::Low, Preset::Medium, Preset::High, Preset::Ultra}) {
    Graphics copy = *this;
    detail::apply_level(copy, level);
    copy.render_scale = std::min(render_scale, detail::render_scale_ceiling(level));
    if (copy == *this) {
      return level;
    }
  }
  return Preset::Custom;
}

}  // namespace zarn_config
