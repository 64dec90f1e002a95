#include "zarn_render/model/texture_steps.hpp"

#include <cmath>

#include <tbb/parallel_for.h>

#include "zarn_base/text.hpp"

namespace zarn_render::model {

std::optional<kit::PaintMap> grey_map(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                      const remaster::Palette& palette, const remaster::LinearTable& table) {
  if (width == 0 || height == 0 || pixels.size() / width != height || pixels.size() % width != 0) {
    return std::nullopt;
  }
  std::vector<float> values(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto& rgb = palette.colours[pixels[i]];
    values[i] = std::cbrt(0.2126f * table[rgb[0]] + 0.7152f * table[rgb[1]] + 0.0722f * table[rgb[2]]);
  }
  return kit::PaintMap::create(width, height, values);
}

std::vector<float> family_brightness(std::span<const FamilyRecord> records, std::span<const std::uint32_t> members) {
  std::vector<float> brightness;
  brightness.reserve(members.size());
  for (const std::uint32_t member : members) {
    if (member < records.size()) {
      brightness.push_back(records[member].brightness);
    }
  }
  return brightness;
}

remaster::RemasterInput remaster_request(std::optional<remaster::Source> source, const LayerMaterial& material,
                                         float gain) {
  remaster::RemasterInput input;
  input.source = source;
  input.gain = gain;
  input.roughness = material.roughness;
  input.metallic = material.metallic;
  input.plain = material.team || material.emissive || material.animated;
  input.team = material.team;
  input.tread = material.tread;
  input.mottled = material.mottled;
  return input;
}

std::vector<remaster::SurfaceMaps> remaster_layers(std::span<const remaster::RemasterInput> inputs,
                                                   const remaster::Palette& palette,
                                                   const remaster::LinearTable& table) {
  std::vector<remaster::SurfaceMaps> maps(inputs.size());
  tbb::parallel_for(std::size_t{0}, inputs.size(),
                    [&](std::size_t i) { maps[i] = remaster::build(inputs[i], palette, table); });
  return maps;
}

bool TextureNames::add(std::string_view name, const TextureInfo& info) {
  return by_name_.try_emplace(zarn_base::ascii_lower(name), info).second;
}

std::optional<TextureInfo> TextureNames::get(std::string_view name) const {
  const auto found = by_name_.find(zarn_base::ascii_lower(name));
  if (found == by_name_.end()) {
    return std::nullopt;
  }
  return found->second;
}

}  // namespace zarn_render::model
