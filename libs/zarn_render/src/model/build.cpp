// The model build: one parsed 3DO model turned into the library's vertices, triangles, piece ranges
// and footprint, through the mending stages, face assembly, smoothing and the kit parts.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "zarn_base/text.hpp"
#include "zarn_render/model/backs.hpp"
#include "zarn_render/model/caps/mend.hpp"
#include "zarn_render/model/connectors.hpp"
#include "zarn_render/model/detail.hpp"
#include "zarn_render/model/edges.hpp"
#include "zarn_render/model/face_assembly.hpp"
#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/geometry_helpers.hpp"
#include "zarn_render/model/halves.hpp"
#include "zarn_render/model/joints.hpp"
#include "zarn_render/model/library.hpp"
#include "zarn_render/model/piece_views.hpp"
#include "zarn_render/model/remaster_kernels.hpp"
#include "zarn_render/model/smooth.hpp"

namespace zarn_render::model {
namespace {

using zarn_formats::model3do::Model3do;

constexpr std::uint64_t kMostDetailedCorners = 80000;

occlusion::Point point_of(glm::vec3 p) { return {p.x, p.y, p.z}; }

// A face made by mending: painted plain grey, no source primitive.
FacePair plain_face(std::vector<glm::vec3> points, glm::vec3 normal, bool added) {
  FacePair pair;
  pair.face.plain = true;
  pair.face.added = added;
  pair.face.points = std::move(points);
  pair.face.normal = normal;
  return pair;
}

// The mending patches of a piece as faces.
void append_caps(std::vector<FacePair>& faces, const caps::Mending& mending, std::size_t drawn) {
  for (const caps::Cap& cap : mending.caps) {
    const bool added = cap.underside || cap.upward ||
                       std::ranges::any_of(cap.borders, [&](std::uint32_t border) { return border >= drawn; });
    if (cap.convex) {
      faces.push_back(plain_face(cap.points, cap.normal, added));
      continue;
    }
    for (const auto& triangle : cap.triangles) {
      std::vector<glm::vec3> points;
      for (const auto corner : triangle) {
        if (corner < cap.points.size()) {
          points.push_back(cap.points[corner]);
        }
      }
      const glm::vec3 normal = face_normal(points);
      faces.push_back(plain_face(std::move(points), normal, added));
    }
  }
}

// Where a face's vertices went in the library.
struct Placed {
  std::size_t first = 0;
};

}  // namespace

ModelId ModelLibrary::add_cpu_scoped(std::string_view key, std::string_view object, const Model3do& model,
                                     const TextureView& textures, const zarn_formats::image::Palette& palette,
                                     Flavour flavour, const SkinBuild* skin, switches::BuildSwitches build) {
  // 1. The key.
  std::string lowered = zarn_base::ascii_lower(key);
  if (const auto found = by_name.find(lowered); found != by_name.end()) {
    return found->second;
  }
  // 2-4.
  const auto start = std::chrono::steady_clock::now();
  const LinearTable linear = remaster::linear_table();
  const std::vector<glm::vec3> offsets = rest_offsets(model);
  const std::size_t piece_count = model.pieces.size();
  if (flavour != Flavour::Skinned) {
    skin = nullptr;
  }

  // 5-6. Detail and rounding.
  std::uint64_t corner_total = 0;
  for (const auto& piece : model.pieces) {
    for (const auto& primitive : piece.primitives) {
      corner_total += primitive.indices.size();
    }
  }
  const bool unmended = flavour == Flavour::Unmended;
  const bool detail_allowed = !unmended && corner_total <= kMostDetailedCorners &&
                              !(flavour == Flavour::Skinned && skin != nullptr && skin->keep_classic_shapes);
  const bool round_on = !unmended && rounded.value_or(build.rounded);

  // 7-8. Drawn primitives and piece views.
  const bool mend_on = build.mend && !unmended;
  std::vector<std::vector<DrawnPrimitive>> drawn(piece_count);
  std::vector<PiecePolygons> views(piece_count);
  for (std::size_t p = 0; p < piece_count; ++p) {
    drawn[p] = drawn_primitives(model.pieces[p], offsets[p].y);
    for (const DrawnPrimitive& primitive : drawn[p]) {
      views[p].polygons.push_back(primitive.points);
    }
    views[p].offset = offsets[p];
    views[p].mend = mend_on && !is_effect_piece(model.pieces[p].name);
  }

  // 9. Forms.
  const bool halves_done = mend_on && forms.value_or(build.forms);
  std::vector<std::vector<joints::Polygon>> supports(piece_count);
  std::vector<halves::Halves> halves(piece_count);
  if (halves_done) {
    supports = joints::supports(model, views);
    supports.resize(piece_count);
    halves = halves::complete(views);
    halves.resize(piece_count);
    for (std::size_t p = 0; p < piece_count; ++p) {
      for (const halves::NewFace& face : halves[p].faces) {
        views[p].polygons.push_back(face.points);
      }
    }
  }
  // 10. Caps.
  std::vector<caps::Mending> mendings = caps::mend(views, halves_done);
  mendings.resize(piece_count);
  // 11. Backs.
  if (halves_done) {
    std::vector<std::size_t> before(piece_count);
    for (std::size_t p = 0; p < piece_count; ++p) {
      before[p] = halves[p].faces.size();
    }
    halves::give_backs(views, mendings, halves);
    for (std::size_t p = 0; p < piece_count; ++p) {
      for (std::size_t f = before[p]; f < halves[p].faces.size(); ++f) {
        views[p].polygons.push_back(halves[p].faces[f].points);
      }
    }
  }
  // 12. Counters.
  for (std::size_t p = 0; p < piece_count; ++p) {
    for (const caps::Hole& hole : mendings[p].holes) {
      counters.holes_closed += hole.outcome == caps::kClosed ? 1 : 0;
    }
    counters.caps += mendings[p].caps.size();
    for (const caps::Cap& cap : mendings[p].caps) {
      counters.cap_triangles += cap.triangles.size();
    }
    counters.faces_turned += mendings[p].turned.size();
    for (const halves::Verdict& verdict : halves[p].verdicts) {
      counters.halves_made_whole +=
          verdict.outcome == halves::Outcome::Lidded || verdict.outcome == halves::Outcome::Mirrored ? 1 : 0;
      counters.sheets_given_backs += verdict.outcome == halves::Outcome::Backed ? 1 : 0;
    }
    counters.faces_mirrored += halves[p].faces.size();
  }
  // 13. Connectors.
  connectors::Connectors tubes;
  if (halves_done) {
    std::vector<std::string> names;
    std::vector<connectors::Polygons> polygons;
    for (std::size_t p = 0; p < piece_count; ++p) {
      names.push_back(model.pieces[p].name);
      polygons.push_back(views[p].polygons);
    }
    tubes = connectors::build(object, names, polygons, offsets);
  }

  // 14. The pieces' faces.
  const auto model_first_index = static_cast<std::uint32_t>(indices.size());
  const auto base = static_cast<std::uint32_t>(vertices.size());
  std::vector<Prepared> records(piece_count);
  std::vector<std::vector<Placed>> placed(piece_count);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges(piece_count);
  std::vector<std::vector<occlusion::Point>> footprint_polygons;
  float top = 0.0f;
  float widest = 0.0f;
  for (std::size_t p = 0; p < piece_count; ++p) {
    const auto piece_first = static_cast<std::uint32_t>(indices.size());
    const bool effect = is_effect_piece(model.pieces[p].name);
    // 14.1 Face pairs.
    std::vector<ExtraPolygon> extras;
    for (const halves::NewFace& face : halves[p].faces) {
      extras.push_back({face.points, face.source, face.back});
    }
    const std::vector<std::size_t> turned(mendings[p].turned.begin(), mendings[p].turned.end());
    std::vector<FacePair> faces;
    for (const FacePair& pair : build_faces(drawn[p], extras, turned)) {
      for (FacePair& cell : even_grid(pair)) {
        faces.push_back(std::move(cell));
      }
    }
    append_caps(faces, mendings[p], drawn[p].size());
    for (const joints::Polygon& polygon : supports[p]) {
      const glm::vec3 normal = face_normal(polygon);
      faces.push_back(plain_face(polygon, normal, true));
    }
    // 14.2-14.3
    if (views[p].mend) {
      thicken_lone_sheets(faces);
    }
    std::ranges::stable_partition(faces, [](const FacePair& pair) { return !pair.face.added; });
    // 14.4 Edges.
    std::vector<std::reference_wrapper<const Face>> refs;
    std::vector<bool> backs;
    std::vector<bool> added;
    for (const FacePair& pair : faces) {
      refs.emplace_back(pair.face);
      backs.push_back(pair.face.back);
      added.push_back(pair.face.added);
    }
    const std::vector<std::vector<WornEdge>> worn = worn_edges(refs, added);
    std::vector<std::vector<bool>> open = open_edges(refs, backs, added);
    // 14.5 Face assembly.
    const AssemblyContext context{static_cast<std::uint16_t>(p), offsets[p], effect, &palette, &linear, &textures,
                                  skin};
    Prepared& record = records[p];
    for (std::size_t f = 0; f < faces.size(); ++f) {
      AssembledFace assembled =
          assemble_face(faces[f], f < worn.size() ? std::span(worn[f]) : std::span<const WornEdge>{}, context);
      if (!faces[f].face.added) {
        std::vector<occlusion::Point>& polygon = footprint_polygons.emplace_back();
        for (const glm::vec3 point : faces[f].face.points) {
          polygon.push_back(point_of(point + offsets[p]));
        }
      }
      for (const ModelVertex& v : assembled.vertices) {
        const glm::vec3 at = v.position + offsets[p];
        top = std::max(top, at.y);
        widest = std::max(widest, at.x * at.x + at.z * at.z);
      }
      record.faces.push_back(std::move(assembled.source));
      record.paints.push_back(assembled.paint);
      record.origins.push_back(faces[f].source.origin);
    }
    record.open = std::move(open);
    record.open.resize(faces.size());
    // 14.6 Smoothing.
    smooth::smooth_normals(record.faces);
    // 14.7 Into the shared lists: a fan round the first corner, wound against the corner order.
    for (const smooth::SourceFace& face : record.faces) {
      const auto first = static_cast<std::uint32_t>(vertices.size()) - base;
      placed[p].push_back({vertices.size()});
      vertices.insert(vertices.end(), face.vertices.begin(), face.vertices.end());
      for (std::uint32_t k = 0; k + 2 < face.vertices.size(); ++k) {
        indices.insert(indices.end(), {first, first + k + 2, first + k + 1});
      }
    }
    // 14.8
    ranges[p] = {piece_first, static_cast<std::uint32_t>(indices.size()) - piece_first};
  }
  // 15. Measures.
  const float radius = std::sqrt(widest);
  const float height = top;
  // 16. Connector tubes.
  {
    const auto shift = static_cast<std::uint32_t>(vertices.size()) - base;
    vertices.insert(vertices.end(), tubes.vertices.begin(), tubes.vertices.end());
    for (const std::uint32_t index : tubes.indices) {
      indices.push_back(index + shift);
    }
  }
  // 17. Even-hand shading over the whole model.
  std::vector<smooth::PieceFaces> shading;
  for (std::size_t p = 0; p < piece_count; ++p) {
    shading.push_back({records[p].faces, offsets[p]});
  }
  smooth::even_hand_shading(shading);
  // 18. Added copies of palette-coloured faces take their twin's colour.
  for (Prepared& record : records) {
    for (std::size_t f = 0; f < record.faces.size(); ++f) {
      smooth::SourceFace& face = record.faces[f];
      if (!record.origins[f] || !face.added || face.vertices.empty() ||
          (face.vertices.front().layer & kPaletteColourBit) == 0) {
        continue;
      }
      for (std::size_t g = 0; g < record.faces.size(); ++g) {
        if (!record.faces[g].added && record.origins[g] == record.origins[f] && !record.faces[g].vertices.empty()) {
          const auto& colour = record.faces[g].vertices.front().color;
          for (ModelVertex& v : face.vertices) {
            std::copy_n(colour.begin(), 3, v.color.begin());
          }
          break;
        }
      }
    }
  }
  // The shaded colours replace those appended in step 14.
  for (std::size_t p = 0; p < piece_count; ++p) {
    for (std::size_t f = 0; f < records[p].faces.size(); ++f) {
      std::ranges::copy(records[p].faces[f].vertices, vertices.begin() + static_cast<std::ptrdiff_t>(placed[p][f].first));
    }
  }
  // 19. Detail.
  Detail detail;
  if (detail_allowed) {
    detail = prepare_detail(records, offsets, textures, round_on ? &round_kit : nullptr);
  }
  // 20-22. The model's records.
  ModelInfo info;
  info.name = std::string(object);
  for (std::size_t p = 0; p < piece_count; ++p) {
    const auto& piece = model.pieces[p];
    PieceInfo record;
    record.parent = piece.parent && *piece.parent < p ? piece.parent : std::nullopt;
    record.name = piece.name;
    record.offset = model_position(piece.offset);
    record.first_index = ranges[p].first;
    record.index_count = ranges[p].second;
    info.pieces.push_back(std::move(record));
  }
  const occlusion::Point pivot = piece_count > 0 ? point_of(offsets.front()) : occlusion::Point{};
  if (footprint_of != nullptr) {
    info.footprint = footprint_of(footprint_polygons, pivot);
  } else {
    info.footprint.pivot_offset = pivot;
  }
  info.first_index = model_first_index;
  info.index_count = static_cast<std::uint32_t>(indices.size()) - model_first_index;
  info.base_vertex = base;
  info.radius = radius;
  info.height = height;
  const auto id = static_cast<ModelId>(models.size());
  models.push_back(std::move(info));
  kinds.resize(models.size(), 0);
  by_name.emplace(std::move(lowered), id);
  // 23. Figures and the detail variant.
  UnitStats stats = detail.totals;
  stats.triangles = models[id].index_count / 3;
  if (stats.plates + stats.bolts + stats.wheels + stats.rounded == 0) {
    stats.triangles_with_detail = stats.triangles;
  } else {
    for (const kit::Kit& kit : detail.kits) {
      stats.triangles_with_detail += kit.indices.size() / 3;
    }
    const ModelId variant = append_surface_variant(id, std::move(detail.kits), tubes);
    detail_variants[id] = variant;
    detail_bases[variant] = id;
  }
  unit_stats[id] = stats;
  // 24.
  dirty = true;
  build_time += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  return id;
}

ModelId ModelLibrary::append_surface_variant(ModelId base_id, std::vector<kit::Kit> kits,
                                             const connectors::Connectors& tubes) {
  const ModelInfo& base = models.at(base_id);
  ModelInfo variant;
  variant.pieces = base.pieces;
  variant.footprint = base.footprint;
  variant.radius = base.radius;
  variant.height = base.height;
  const std::vector<glm::mat4> pose = variant.rest_pose();
  for (std::size_t i = 0; i < pose.size() && i < kits.size(); ++i) {
    for (const ModelVertex& v : kits[i].vertices) {
      const glm::vec4 p = pose[i] * glm::vec4(v.position, 1.0f);
      variant.radius = std::max(variant.radius, std::hypot(p.x, p.z));
      variant.height = std::max(variant.height, p.y);
    }
  }
  variant.name = base.name + " (Solvane detail)";
  variant.first_index = static_cast<std::uint32_t>(indices.size());
  variant.base_vertex = static_cast<std::uint32_t>(vertices.size());
  std::uint32_t appended = 0;
  for (std::size_t i = 0; i < kits.size() && i < variant.pieces.size(); ++i) {
    variant.pieces[i].first_index = static_cast<std::uint32_t>(indices.size());
    variant.pieces[i].index_count = static_cast<std::uint32_t>(kits[i].indices.size());
    for (const std::uint32_t index : kits[i].indices) {
      indices.push_back(index + appended);
    }
    vertices.insert(vertices.end(), kits[i].vertices.begin(), kits[i].vertices.end());
    appended += static_cast<std::uint32_t>(kits[i].vertices.size());
  }
  for (const std::uint32_t index : tubes.indices) {
    indices.push_back(index + appended);
  }
  vertices.insert(vertices.end(), tubes.vertices.begin(), tubes.vertices.end());
  variant.index_count = static_cast<std::uint32_t>(indices.size()) - variant.first_index;
  const auto id = static_cast<ModelId>(models.size());
  models.push_back(std::move(variant));
  kinds.resize(models.size(), 0);
  return id;
}

}  // namespace zarn_render::model
