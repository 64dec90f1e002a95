#include "zarn_render/model/texture_info.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "zarn_base/text.hpp"

namespace zarn_render::model {
namespace {

bool contains_any(std::string_view name, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view word) { return name.find(word) != std::string_view::npos; });
}

bool starts_with_any(std::string_view name, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view word) { return name.starts_with(word); });
}

bool emissive_lower(std::string_view lower) { return contains_any(lower, {"flashing", "glow", "beacon", "lamp"}); }

bool tread_lower(std::string_view lower) {
  return contains_any(lower, {"tredside", "tread"}) ||
         (lower.find("track") != std::string_view::npos && lower.find("tracker") == std::string_view::npos);
}

}  // namespace

bool is_effect_piece(std::string_view piece_name) {
  const std::string lower = zarn_base::ascii_lower(piece_name);
  return starts_with_any(lower, {"flare", "fire", "muzzle", "flash", "emit", "beam", "spray"}) ||
         contains_any(lower, {"flare", "flash"});
}

bool emissive_texture(std::string_view texture_name) { return emissive_lower(zarn_base::ascii_lower(texture_name)); }

bool is_tread_texture(std::string_view texture_name) { return tread_lower(zarn_base::ascii_lower(texture_name)); }

Finish material_finish(std::string_view texture_name, glm::vec3 mean_linear, bool team) {
  constexpr float kDarkBelow = 0.055f;
  constexpr float kGreySpreadBelow = 0.12f;
  constexpr float kGreyBrighterThan = 0.2f;
  const std::string lower = zarn_base::ascii_lower(texture_name);
  if (tread_lower(lower) || contains_any(lower, {"rubber", "tyre", "tire"})) {
    return {0.88f, 0.04f};
  }
  if (emissive_lower(lower)) {
    return {0.28f, 0.0f};
  }
  if (team) {
    return {0.52f, 0.05f};
  }
  const float brightest = std::max({mean_linear.r, mean_linear.g, mean_linear.b, 0.0f});
  if (brightest < kDarkBelow) {
    return {0.82f, 0.08f};
  }
  if (contains_any(lower, {"metal", "chrome", "silver", "steel"})) {
    return {0.42f, 0.72f};
  }
  const float darkest = std::min({mean_linear.r, mean_linear.g, mean_linear.b, 1.0f});
  if ((brightest - darkest) / std::max(brightest, 0.001f) < kGreySpreadBelow && brightest > kGreyBrighterThan) {
    return {0.54f, 0.42f};
  }
  return {0.61f, 0.08f};
}

}  // namespace zarn_render::model
