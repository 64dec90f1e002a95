#include "zarn_render/raytrace.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <glm/gtc/type_ptr.hpp>

#include "zarn_base/log.hpp"

namespace zarn_render::raytrace {
namespace {

constexpr std::string_view kTarget = "zarn_render::raytrace";
constexpr uint32_t kLeastIndices = 3;
constexpr uint32_t kShrinkShare = 4;

uint32_t next_power_of_two(uint64_t value) {
  return uint32_t(std::min<uint64_t>(std::bit_ceil(std::max<uint64_t>(value, 1)), uint64_t{1} << 31));
}

const PieceRange* range_of(const SceneView& view, const Candidate& candidate) {
  const std::vector<PieceRange>& pieces = view.models[candidate.model].pieces;
  return candidate.piece < pieces.size() ? &pieces[candidate.piece] : nullptr;
}

}  // namespace

Params make_params(const TraceInputs& in, uint32_t width, uint32_t height) {
  Params p;
  const glm::mat4 inverse = glm::inverse(in.view_proj);
  std::copy_n(glm::value_ptr(inverse), 16, p.inv_view_proj.begin());
  p.eye = {in.eye.x, in.eye.y, in.eye.z, in.time};
  const float length = glm::length(in.light_dir);
  const glm::vec3 light = std::isfinite(length) && length > 0.0F ? in.light_dir / length : glm::vec3(0.0F, 1.0F, 0.0F);
  p.light = {light.x, light.y, light.z, kSunDiscTangent};
  p.size = {width, height, 0, 0};
  p.depth = {in.near, in.far, kOcclusionReach, in.occlusion_strength};
  p.grid = {in.grid_corner.x, in.grid_corner.y, in.inverse_cell, 0.0F};
  p.grid_dims = {in.cells[0], in.cells[1], in.lights,
                 (in.colour_blind ? kFlagColourBlind : 0U) | (in.art_style ? kFlagArtStyle : 0U)};
  p.sun_color = {in.sun_color.x, in.sun_color.y, in.sun_color.z, 0.0F};
  p.ambient = {in.ambient.x, in.ambient.y, in.ambient.z, 0.0F};
  p.ground = {in.ground_inverse_extent.x, in.ground_inverse_extent.y, in.wetness, in.models_reflected ? 1.0F : 0.0F};
  return p;
}

bool any_piece_in_view(const SceneView& view) {
  bool found = false;
  walk_pieces(view, [&](const Candidate&) {
    found = true;
    return false;
  });
  return found;
}

RayTracing::RayTracing(uint64_t max_tlas_instances)
    : most_(uint32_t(std::clamp<uint64_t>(max_tlas_instances, kFirstCapacity, kLargestCapacity))) {}

bool RayTracing::build_scene(const SceneView& view, Structures& structures) {
  if (!view.buffers) return false;
  auto log = zarn_base::log::logger(kTarget);

  // Every traceable piece in view is counted; a new kind gets its bottom-level structure.
  uint32_t counted = 0;
  bool incomplete = false;
  walk_pieces(view, [&](const Candidate& candidate) {
    const PieceRange* range = range_of(view, candidate);
    if (range == nullptr || range->index_count < kLeastIndices) return true;
    if (counted < std::numeric_limits<uint32_t>::max()) ++counted;
    const auto [entry, fresh] = table_.try_emplace(key(candidate.model, candidate.piece));
    if (!fresh) return true;
    if (pieces_.size() >= kMostKinds) {
      incomplete = true;
      return true;
    }
    auto made = structures.make_bottom({.vertex_count = range->vertex_count, .index_count = range->index_count});
    if (!made) {
      log->warn("ray tracing: {}", made.error());
      return true;
    }
    const int32_t first_vertex = std::max(view.models[candidate.model].first_vertex, 0);
    entry->second = {.present = true, .bottom = *made, .kind = uint32_t(pieces_.size()), .built = false};
    pieces_.push_back({uint32_t(first_vertex), range->first_index});
    pieces_marked_ = true;
    return true;
  });

  if ((incomplete || counted > most_) && !warned_) {
    warned_ = true;
    log->warn(
        "ray tracing: {} pieces in view (at most {} traced), {} kinds of piece (at most {}); incomplete scenes use "
        "raster shadows",
        counted, most_, pieces_.size(), kMostKinds);
  }

  if (pieces_marked_) {
    const uint64_t needed = uint64_t{pieces_.size()} * sizeof(TracedPiece);
    if (needed > pieces_bytes_) pieces_bytes_ = std::bit_ceil(needed);
    structures.write_pieces(pieces_, pieces_bytes_);
    pieces_marked_ = false;
  }

  const uint32_t wanted = std::min(counted, most_);
  resize_top(wanted, structures);

  // At most 64 structures are built a frame, in the table's order.
  build_list_.clear();
  builds_.clear();
  for (auto& [piece_key, entry] : table_) {
    if (build_list_.size() >= kBuildsPerFrame) break;
    if (!entry.present || entry.built) continue;
    const uint32_t model = uint32_t(piece_key >> 32);
    const uint32_t piece = uint32_t(piece_key & 0xFFFFFFFFU);
    if (model >= view.models.size() || piece >= view.models[model].pieces.size()) continue;
    const PieceRange& range = view.models[model].pieces[piece];
    entry.built = true;
    build_list_.push_back(piece_key);
    builds_.push_back({.bottom = entry.bottom,
                       .first_vertex = pieces_[entry.kind].first_vertex,
                       .first_index = range.first_index,
                       .index_count = range.index_count});
  }

  // The built pieces in view fill the slots.
  const uint32_t fill = std::min(wanted, capacity_);
  slots_.clear();
  traced_.clear();
  walk_pieces(view, [&](const Candidate& candidate) {
    if (slots_.size() >= fill) return false;
    const PieceRange* range = range_of(view, candidate);
    if (range == nullptr || range->index_count < kLeastIndices) return true;
    const auto found = table_.find(key(candidate.model, candidate.piece));
    if (found == table_.end() || !found->second.present || !found->second.built) return true;
    slots_.push_back({.bottom = found->second.bottom,
                      .transform = *candidate.matrix,
                      .custom_index = found->second.kind,
                      .mask = kAllRays});
    traced_.push_back({candidate.travel, std::min(candidate.player, kMostTeam), candidate.state});
    return true;
  });
  structures.set_slots(slots_, filled_last_);
  filled_last_ = uint32_t(slots_.size());
  structures.write_instances(traced_);
  structures.encode_build(builds_);
  return counted > 0 && slots_.size() == counted;
}

void RayTracing::resize_top(uint32_t wanted, Structures& structures) {
  uint32_t next = capacity_;
  const bool growing = capacity_ < wanted;
  if (growing) {
    next = std::min(next_power_of_two(wanted), most_);
  } else if (capacity_ > kFirstCapacity && capacity_ / kShrinkShare > wanted) {
    next = std::max(next_power_of_two(wanted), kFirstCapacity);
  }
  if (next == capacity_) return;
  const uint64_t instance_bytes = uint64_t{std::min(next, kLargestCapacity)} * sizeof(TracedInstance);
  auto made = structures.make_top(next, instance_bytes);
  if (made) {
    capacity_ = next;
    return;
  }
  zarn_base::log::logger(kTarget)->warn("ray tracing: {}", made.error());
  if (growing) most_ = capacity_;
}

void RayTracing::forget_frame() {
  for (const uint64_t piece_key : build_list_) {
    const auto found = table_.find(piece_key);
    if (found == table_.end() || !found->second.present) continue;
    found->second.built = false;
    pieces_marked_ = true;
  }
  build_list_.clear();
}

}  // namespace zarn_render::raytrace
