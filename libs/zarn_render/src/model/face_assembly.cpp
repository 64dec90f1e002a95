#include "zarn_render/model/face_assembly.hpp"

#include <algorithm>
#include <cmath>

#include "zarn_base/text.hpp"
#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/geometry_helpers.hpp"
#include "zarn_render/model/texture_plan.hpp"

namespace zarn_render::model {
namespace {

constexpr std::uint8_t kPaintedFrom = 48;  // the brightest channel an untextured face needs for paint
constexpr std::uint32_t kTeamFrames = 10;
constexpr std::uint32_t kMostFrames = 255;
constexpr std::array<std::uint8_t, 3> kMendedGrey{58, 58, 55};
constexpr float kMendedRoughness = 0.62f;
constexpr float kMendedMetallic = 0.55f;
constexpr std::uint32_t kNoTextureWord = 0x0001FFFFu;  // no layer, one frame

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::uint8_t brightest(const zarn_formats::image::Rgb& c) { return std::max({c[0], c[1], c[2]}); }

// The entry a skin gives a textured face in place of the classic one, or the classic one.
TextureInfo skinned_entry(const TextureInfo& entry, std::string_view name, const SkinBuild& skin) {
  if (skin.side.manifest == nullptr || !skin_eligible(name, entry)) {
    return entry;
  }
  const std::string* picture = skin.side.manifest->texture_for(skin.unit, name);
  if (picture == nullptr) {
    return entry;
  }
  const std::optional<skin::ImageSlot> slot = skin.side.image(*picture);
  if (!slot) {
    return entry;
  }
  TextureInfo out = entry;
  out.layer = slot->layer | kSkinBit | skin.enemy_bit;
  out.colour = slot->colour;
  return out;
}

// The coordinate rule: brushed along the streak for the stripe panels, else laid on the plane.
std::vector<glm::vec2> lay_uvs(std::span<const glm::vec3> points, glm::vec3 normal,
                               const std::optional<TextureInfo>& entry, std::uint8_t klass, std::string_view name,
                               const TextureView& textures) {
  if (entry && klass <= kClassOwn && brushed_name(name)) {
    if (const auto brushed = brushed_uvs(points, textures.paint_map(entry->layer))) {
      return {brushed->begin(), brushed->end()};
    }
  }
  return polygon_uvs(points, normal);
}

}  // namespace

std::optional<skin::ImageSlot> SkinSide::image(std::string_view name) const {
  if (images == nullptr) {
    return std::nullopt;
  }
  const auto found = images->find(std::string(name));
  return found == images->end() ? std::nullopt : std::optional(found->second);
}

TextureView TextureView::of(const TexturePlan& plan, const skin::Paint* own, const skin::Paint* enemy,
                            bool always_skinned) {
  const auto side = [](const skin::Paint& paint) {
    return SkinSide{paint.manifest ? &*paint.manifest : nullptr, &paint.images};
  };
  TextureView view{&plan.by_name, plan.paint_maps, own != nullptr ? side(*own) : SkinSide{}, std::nullopt,
                   always_skinned};
  if (enemy != nullptr) {
    view.enemy = side(*enemy);
  }
  return view;
}

std::optional<TextureInfo> TextureView::get(std::string_view name) const {
  return names == nullptr ? std::nullopt : names->get(name);
}

const kit::PaintMap* TextureView::paint_map(std::uint32_t layer_word) const {
  if (layer_word >= paint_maps.size() || !paint_maps[layer_word]) {
    return nullptr;
  }
  return &*paint_maps[layer_word];
}

std::uint8_t paint_class(bool plain, const std::optional<TextureInfo>& entry, std::string_view name) {
  if (plain) {
    return kClassKeep;
  }
  if (!entry || (entry->layer & kSkinBit) != 0) {
    return kClassOwn;
  }
  if (contains(name, "tredside")) {
    return kClassTrackSide;
  }
  if (entry->emissive || (entry->frames != 0 && entry->frames != 1 && entry->frames != kTeamFrames)) {
    return kClassKeep;
  }
  if (contains(name, "logo") || is_tread_texture(name)) {
    return kClassKeep;
  }
  const std::size_t length = name.size();
  if (length < 6) {
    return kClassClassic;
  }
  if (length == 6) {
    return name.starts_with("corv05") ? kClassOwn : kClassClassic;
  }
  if (name.starts_with("helipad") || name.starts_with("corse11") || name.starts_with("corcl03") ||
      name.starts_with("armcam1b") || name.starts_with("armplat02") || name.starts_with("corebridge")) {
    return kClassKeep;
  }
  return name.starts_with("coreap0") || name.starts_with("corv05") ? kClassOwn : kClassClassic;
}

bool brushed_name(std::string_view name) {
  for (const std::string_view prefix : {"corsea1a", "corsea1b", "corsea1c", "corsea1d", "corsea12", "corsea2",
                                        "corsea3"}) {
    if (name.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

std::uint8_t team_grey(std::array<std::uint8_t, 3> mean, const LinearTable& linear) {
  const auto luminance = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0.2126f * linear[r] + 0.7152f * linear[g] + 0.0722f * linear[b];
  };
  const float y = luminance(mean[0], mean[1], mean[2]) / luminance(48, 92, 220);
  return srgb_byte(y);
}

zarn_formats::image::Rgb palette_colour(const zarn_formats::image::Palette& palette, std::uint32_t index) {
  return palette.colours[index & 0xFFu];
}

AssembledFace assemble_face(const FacePair& pair, std::span<const WornEdge> worn, const AssemblyContext& context) {
  const Face& face = pair.face;
  const FaceSource& source = pair.source;
  const TextureView& textures = *context.textures;
  const SkinBuild* skin = context.skin;
  const zarn_formats::image::Rgb palette_rgb = palette_colour(*context.palette, face.palette_index);

  // 1. Worn edges.
  worn = worn.first(std::min(worn.size(), kWornEdges));
  std::vector<float> weights;
  for (const WornEdge& edge : worn) {
    weights.push_back(edge.weight);
  }
  const std::array<std::int8_t, 4> edge_weight = pack_edge_weight(weights);

  // 2. The texture entry.
  const bool skinnable = !context.effect_piece && !face.plain;
  std::string name;
  std::optional<TextureInfo> entry;
  if (source.texture_name) {
    name = zarn_base::ascii_lower(*source.texture_name);
    entry = textures.get(name);
    if (entry && skin != nullptr && skinnable) {
      entry = skinned_entry(*entry, name, *skin);
    }
  } else if (skinnable && brightest(palette_rgb) >= kPaintedFrom && skin != nullptr) {
    entry = skin->untextured;
  }

  // 3. Paint class; 4. tread.
  const std::uint8_t klass = paint_class(face.plain, entry, name);
  const glm::vec2 tread =
      source.texture_name && is_tread_texture(name) ? tread_of(face.points, context.rest_offset.x) : glm::vec2(0.0f);

  // 5. Colour, layer word, finish and team.
  std::array<std::uint8_t, 3> colour{};
  std::uint32_t word = 0;
  Finish finish;
  std::uint8_t team = 0;
  if (!entry && face.plain) {
    colour = kMendedGrey;
    word = kNoTextureWord;
    finish = {kMendedRoughness, kMendedMetallic};
  } else if (!entry) {
    colour = palette_rgb;
    const LinearTable& linear = *context.linear;
    finish = material_finish(name, {linear[colour[0]], linear[colour[1]], linear[colour[2]]}, false);
    word = kNoTextureWord | kPaletteColourBit;
  } else {
    word = entry->layer | (entry->emissive ? kLightBit : 0u) | (std::min(entry->frames, kMostFrames) << kFramesShift);
    finish = {entry->roughness, entry->metallic};
    if (entry->frames == kTeamFrames) {
      const std::uint8_t grey = team_grey(entry->colour, *context.linear);
      colour = {grey, grey, grey};
      team = 1;
    } else {
      colour = entry->colour;
    }
  }

  // 6. Livery bits.
  std::uint32_t livery = 0;
  if (skin != nullptr && skin->livery_on && skinnable) {
    const bool painted = entry ? (entry->layer & kSkinBit) == 0 && skin_eligible(name, *entry)
                               : brightest(colour) >= kPaintedFrom;
    livery = painted ? kLiveryBit | skin->enemy_bit : 0u;
  }

  // 8. Texture coordinates, one pair a corner.
  std::vector<glm::vec2> uvs;
  if (source.given_uvs) {
    uvs = *source.given_uvs;
  } else if (source.source_polygon) {
    uvs = lay_uvs(*source.source_polygon, face_normal(*source.source_polygon), entry, klass, name, textures);
    std::ranges::reverse(uvs);
  } else {
    uvs = lay_uvs(face.points, face.normal, entry, klass, name, textures);
  }

  // 9. The vertices.
  AssembledFace out;
  const std::array<std::int8_t, 4> normal = pack_normal(face.normal, finish.roughness);
  const std::uint32_t layer = word | livery | kOwnFinishBit;
  const std::array<std::uint8_t, 4> packed_colour = pack_color(colour, finish.metallic);
  out.vertices.reserve(face.points.size());
  for (std::size_t i = 0; i < face.points.size(); ++i) {
    const glm::vec3 point = face.points[i];
    std::array<float, kWornEdges> distances{};
    for (std::size_t e = 0; e < worn.size(); ++e) {
      distances[e] = std::max(glm::dot(point - worn[e].from, worn[e].inward), 0.0f);
    }
    ModelVertex v;
    v.position = point;
    v.normal = normal;
    v.uv = pack_uv(i < uvs.size() ? uvs[i] : glm::vec2(0.0f));
    v.layer = layer;
    v.color = packed_colour;
    v.piece = piece_word(context.piece);
    v.edge_dist = pack_edge_dist(std::span(distances).first(worn.size()));
    v.edge_weight = edge_weight;
    v.tread = tread;
    out.vertices.push_back(v);
  }
  out.source = {out.vertices, face.normal, face.added};
  out.paint = {team, klass, colour[0], colour[1], colour[2], entry ? 1u : 0u, entry ? entry->layer : 0u};
  return out;
}

}  // namespace zarn_render::model
