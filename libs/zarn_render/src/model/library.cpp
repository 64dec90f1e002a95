#include "zarn_render/model/library.hpp"

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_transform.hpp>
#include <spdlog/spdlog.h>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_render/camera.hpp"
#include "zarn_render/model/face_assembly.hpp"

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

namespace zarn_render::model {
namespace {

constexpr float kFarFromModel = 42.0f;   // below: a drawn model gives way to its far variant
constexpr float kFarFromOther = 48.0f;   // below: a far variant (or a new instance) stays far
constexpr float kDetailFrom = 56.0f;     // from here up the detail variant is drawn
constexpr float kUntexturedRoughness = 0.6f;
constexpr float kUntexturedMetallic = 0.1f;

// Where the skin applies: a livery, textures for all units, or this unit's own replacements.
bool skin_applies(const zarn_skins::Manifest& manifest, const std::string& unit) {
  if (manifest.livery || !manifest.textures.empty()) {
    return true;
  }
  const auto found = manifest.units.find(unit);
  return found != manifest.units.end() && !found->second.textures.empty();
}

}  // namespace

bool skin_eligible(std::string_view texture_name, const TextureInfo& entry) {
  const std::string name = zarn_base::ascii_lower(texture_name);
  if (entry.frames != 1 || entry.emissive) {
    return false;
  }
  if (is_tread_texture(name) || name.find("logo") != std::string::npos) {
    return false;
  }
  if (name.size() < 7) {
    return true;
  }
  if (name.starts_with("helipad") || name.starts_with("corse11")) {
    return false;
  }
  if (name.size() == 7) {
    return name != "corcl03";
  }
  if (name.starts_with("armcam1b") || name.starts_with("corcl03") || name.starts_with("armplat02")) {
    return false;
  }
  if (name.size() == 9) {
    return true;
  }
  return !name.starts_with("corebridge");
}

ModelId add_plain(ModelLibrary& library, std::string_view object, const zarn_formats::model3do::Model3do& model,
                  const TextureView& textures, const zarn_formats::image::Palette& palette,
                  switches::BuildSwitches build) {
  return library.add_cpu_scoped(object, object, model, textures, palette, Flavour::Plain, nullptr, build);
}

ModelId ModelLibrary::add_unit_for_side(std::string_view unit_name, std::string_view object,
                                        const zarn_formats::model3do::Model3do& model, const TextureView& textures,
                                        const zarn_formats::image::Palette& palette, bool second_side,
                                        switches::BuildSwitches build) {
  const std::string unit = zarn_base::ascii_lower(unit_name);
  const bool enemy = second_side && textures.enemy.has_value();
  const SkinSide& side = enemy ? *textures.enemy : textures.own;
  const std::uint32_t enemy_bit = enemy ? kEnemyBankBit : 0u;
  const zarn_skins::Manifest* manifest = side.manifest;
  if (!textures.always_skinned && (manifest == nullptr || !skin_applies(*manifest, unit))) {
    return add_plain(*this, object, model, textures, palette, build);
  }
  SkinBuild skin;
  skin.side = side;
  skin.unit = unit;
  skin.enemy_bit = enemy_bit;
  skin.livery_on = (manifest != nullptr && manifest->livery) || textures.always_skinned;
  skin.keep_classic_shapes = manifest != nullptr && manifest->livery && manifest->livery->original;
  if (manifest != nullptr) {
    if (const std::string* picture = manifest->texture_for(unit, "_untextured")) {
      if (const auto slot = side.image(*picture)) {
        skin.untextured = TextureInfo{slot->layer | enemy_bit | kSkinBit, 1, kUntexturedRoughness,
                                      kUntexturedMetallic, slot->colour, false};
      }
    }
  }
  const std::string skin_name = manifest != nullptr ? manifest->id : std::string("solvane");
  const std::string key = "(unit:" + unit + "/" + std::string(object) + "/skin:" + skin_name + ")";
  return add_cpu_scoped(key, object, model, textures, palette, Flavour::Skinned, &skin, build);
}

std::optional<ModelId> ModelLibrary::id(std::string_view name) const {
  const auto found = by_name.find(zarn_base::ascii_lower(name));
  if (found == by_name.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::uint32_t ModelLibrary::piece_vertex_count(ModelId model, std::uint32_t piece) const {
  if (model >= models.size() || piece >= models[model].pieces.size()) {
    return 0;
  }
  const PieceInfo& info = models[model].pieces[piece];
  const std::uint64_t end = std::uint64_t{info.first_index} + info.index_count;
  if (info.index_count == 0 || end > indices.size() || end > 0xFFFFFFFFu) {
    return 0;
  }
  const auto range = std::span(indices).subspan(info.first_index, info.index_count);
  return *std::ranges::max_element(range) + 1;
}

void ModelLibrary::register_unit(std::string_view object, ModelId id) const {
  const auto found = unit_stats.find(id);
  if (found == unit_stats.end() || id >= models.size()) {
    return;
  }
  const auto log = zarn_base::log::logger("zarn_render::model");
  if (!log->should_log(spdlog::level::debug)) {
    return;
  }
  const UnitStats& s = found->second;
  log->debug("unit model {}: {} pieces, {} triangles ({} with Solvane's detail: {} plates, {} bolts, {} wheels)",
             zarn_base::ascii_lower(object), models[id].pieces.size(), s.triangles, s.triangles_with_detail,
             s.plates, s.bolts, s.wheels);
}

ModelId ModelLibrary::detail_for(ModelId id, const glm::mat4& instance, const camera::Camera* camera,
                                 bool want_detail, std::uint8_t previous, bool detail_switch) const {
  const auto far = far_variants.find(id);
  const auto detail = detail_variants.find(id);
  if ((far == far_variants.end() && detail == detail_variants.end()) || id >= models.size()) {
    return id;
  }
  const ModelInfo& model = models[id];
  // The size the model covers on the screen, in pixels; none when it lies behind the eye.
  std::optional<float> size;
  if (camera != nullptr) {
    const float r = std::max(model.radius, model.height / 2.0f);
    const glm::vec3 centre = glm::vec3(instance * glm::vec4(0.0f, model.height / 2.0f, 0.0f, 1.0f));
    if (camera->mode == camera::CameraMode::Perspective) {
      const float h = camera->viewport.y;
      const float tan_half = std::tan(camera->fov / 2.0f);
      const float d = h / (2.0f * tan_half * camera->zoom);
      const float a = camera->yaw;
      const float p = camera->effective_pitch();
      const glm::vec3 f{std::cos(p) * std::sin(a), -std::sin(p), -std::cos(p) * std::cos(a)};
      const glm::vec3 eye = camera->target - d * f;
      const float depth = glm::dot(f, centre - eye);
      if (r + depth > 0.0f) {
        size = r * h / (tan_half * std::max(depth, 1.0f));
      }
    } else {
      size = 2.0f * r * camera->zoom;
    }
  }
  if (far != far_variants.end()) {
    if (camera == nullptr) {
      return id;
    }
    if (!size) {
      return far->second;
    }
    const float threshold = previous == kChoseModel ? kFarFromModel : kFarFromOther;
    return *size < threshold ? far->second : id;
  }
  if (!want_detail || !detail_switch) {
    return id;
  }
  if (camera == nullptr) {
    return detail->second;
  }
  if (!size) {
    return id;
  }
  return *size >= kDetailFrom ? detail->second : id;
}

}  // namespace zarn_render::model
