#include "zarn_render/model/detail.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "zarn_base/numeric.hpp"
#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/rounded.hpp"

namespace zarn_render::model {
namespace {

constexpr int kGreyFrom = 64;
constexpr int kGreyTo = 215;
constexpr int kGreySpread = 12;
constexpr float kCornerGrid = 64.0f;
constexpr float kDonorShare = 1.5f;

using Corner = std::array<std::int32_t, 3>;

std::vector<Corner> corners(const smooth::SourceFace& face) {
  std::vector<Corner> out;
  out.reserve(face.vertices.size());
  for (const ModelVertex& v : face.vertices) {
    out.push_back({zarn_base::saturate_cast<std::int32_t>(std::round(v.position.x * kCornerGrid)),
                   zarn_base::saturate_cast<std::int32_t>(std::round(v.position.y * kCornerGrid)),
                   zarn_base::saturate_cast<std::int32_t>(std::round(v.position.z * kCornerGrid))});
  }
  return out;
}

bool shares_edge(const std::vector<Corner>& a, const std::vector<Corner>& b) {
  std::size_t shared = 0;
  for (const Corner& corner : a) {
    if (std::ranges::find(b, corner) != b.end() && ++shared >= 2) {
      return true;
    }
  }
  return false;
}

bool palette_face(const smooth::SourceFace& face) {
  return !face.vertices.empty() && (face.vertices.front().layer & kPaletteColourBit) != 0;
}

bool middle_grey(const ModelVertex& v) {
  const int most = std::max({v.color[0], v.color[1], v.color[2]});
  const int least = std::min({v.color[0], v.color[1], v.color[2]});
  return most >= kGreyFrom && most <= kGreyTo && most - least <= kGreySpread;
}

std::vector<glm::vec3> positions(const smooth::SourceFace& face) {
  std::vector<glm::vec3> out;
  out.reserve(face.vertices.size());
  for (const ModelVertex& v : face.vertices) {
    out.push_back(v.position);
  }
  return out;
}

}  // namespace

std::vector<std::optional<Repaint>> paint_plain_greys(const Prepared& piece) {
  const std::size_t n = std::min(piece.faces.size(), piece.paints.size());
  std::vector<std::optional<Repaint>> out(piece.faces.size());
  std::vector<std::optional<std::vector<Corner>>> quantised(n);
  const auto corners_of = [&](std::size_t i) -> const std::vector<Corner>& {
    if (!quantised[i]) {
      quantised[i] = corners(piece.faces[i]);
    }
    return *quantised[i];
  };
  for (std::size_t i = 0; i < n; ++i) {
    const smooth::SourceFace& face = piece.faces[i];
    const FacePaint& paint = piece.paints[i];
    if (paint.paint_class != kClassOwn || paint.textured != 0 || !palette_face(face) ||
        !middle_grey(face.vertices.front())) {
      continue;
    }
    const std::vector<Corner>& own = corners_of(i);
    bool joined = false;
    for (std::size_t j = 0; j < n && !joined; ++j) {
      const smooth::SourceFace& other = piece.faces[j];
      if (j == i || !palette_face(other) || (!face.added && other.added)) {
        continue;
      }
      joined = shares_edge(own, corners_of(j));
    }
    if (joined) {
      continue;
    }
    const float area = face_area(face.vertices);
    std::optional<std::size_t> donor;
    for (std::size_t j = 0; j < n && !donor; ++j) {
      const smooth::SourceFace& other = piece.faces[j];
      const FacePaint& theirs = piece.paints[j];
      if (j == i || theirs.paint_class != kClassClassic || theirs.team != 0 || theirs.textured == 0 ||
          (other.added && !face.added) || other.vertices.empty() || face_area(other.vertices) < area / kDonorShare) {
        continue;
      }
      if (shares_edge(own, corners_of(j))) {
        donor = j;
      }
    }
    if (!donor) {
      continue;
    }
    const ModelVertex& from = piece.faces[*donor].vertices.front();
    const std::vector<glm::vec2> uvs = polygon_uvs(positions(face), face.normal);
    Repaint repaint;
    repaint.vertices = face.vertices;
    for (std::size_t k = 0; k < repaint.vertices.size(); ++k) {
      ModelVertex& v = repaint.vertices[k];
      v.uv = pack_uv(k < uvs.size() ? uvs[k] : glm::vec2(0.0f));
      v.layer = from.layer;
      v.color = from.color;
      v.normal[3] = from.normal[3];
    }
    const FacePaint& theirs = piece.paints[*donor];
    repaint.paint = {theirs.team, kClassOwn, theirs.r, theirs.g, theirs.b, theirs.textured, theirs.layer};
    out[i] = std::move(repaint);
  }
  return out;
}

std::pair<std::size_t, float> round_kit(kit::Kit& kit) {
  rounded::Mesh mesh{std::move(kit.vertices), std::move(kit.indices)};
  const auto result = rounded::round(mesh);
  kit.vertices = std::move(mesh.vertices);
  kit.indices = std::move(mesh.indices);
  return result;
}

Detail prepare_detail(std::span<const Prepared> pieces, std::span<const glm::vec3> offsets,
                      const TextureView& textures, Rounder round) {
  const auto offset_of = [&](std::size_t p) { return p < offsets.size() ? offsets[p] : glm::vec3(0.0f); };
  // 1. Every flat face of the model that is not added, in the model's frame.
  std::vector<kit::Neighbour> neighbours;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    for (const smooth::SourceFace& face : pieces[p].faces) {
      if (face.added) {
        continue;
      }
      std::vector<glm::vec3> points = positions(face);
      for (glm::vec3& point : points) {
        point += offset_of(p);
      }
      if (auto neighbour = kit::Neighbour::create(p, std::move(points), face.normal)) {
        neighbours.push_back(std::move(*neighbour));
      }
    }
  }

  // 2. One budget for the whole model; 3. the kits piece by piece.
  kit::Allowance budget;
  Detail detail;
  detail.kits.reserve(pieces.size());
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const Prepared& piece = pieces[p];
    const std::vector<std::optional<Repaint>> repaints = paint_plain_greys(piece);
    std::vector<kit::KitFace> inputs;
    inputs.reserve(piece.faces.size());
    for (std::size_t f = 0; f < piece.faces.size() && f < piece.paints.size(); ++f) {
      const smooth::SourceFace& face = piece.faces[f];
      const FacePaint& paint = repaints[f] ? repaints[f]->paint : piece.paints[f];
      kit::KitFace input;
      input.vertices = repaints[f] ? repaints[f]->vertices : face.vertices;
      const std::size_t edges = input.vertices.size();
      input.open_edges.assign(edges, 0);
      if (f < piece.open.size()) {
        for (std::size_t e = 0; e < edges && e < piece.open[f].size(); ++e) {
          input.open_edges[e] = piece.open[f][e] ? 1 : 0;
        }
      }
      input.paint = paint.textured != 0 ? textures.paint_map(paint.layer) : nullptr;
      input.normal = face.normal;
      input.colour = {paint.r, paint.g, paint.b};
      input.role = paint.paint_class;
      input.team_paint = paint.team;
      input.added = face.added ? 1 : 0;
      inputs.push_back(std::move(input));
    }
    // The kit reads at least one vertex of every face.
    std::erase_if(inputs, [](const kit::KitFace& input) { return input.vertices.empty(); });
    kit::Kit kit = kit::build(inputs, kit::Context{neighbours, p, offset_of(p)}, budget);
    if (round != nullptr) {
      const auto [count, value] = round(kit);
      detail.totals.rounded += count;
      detail.totals.largest_rounding = std::max(detail.totals.largest_rounding, value);
    }
    detail.totals.plates += kit.plates;
    detail.totals.bolts += kit.bolts;
    detail.totals.wheels += kit.wheels;
    detail.kits.push_back(std::move(kit));
  }
  return detail;
}

}  // namespace zarn_render::model
