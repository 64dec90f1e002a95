// The frame's draw instances grouped by model for instanced draws, and the piece-matrix slots the
// unit shader reads. The model renderer's per-frame preparation fills both; no GPU here. Run on
// the renderer's thread (write_matrices uses the data-parallel pool for large frames).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

namespace zarn_render::model {

// One drawn thing of a frame: a unit, feature, wreck, weapon model or piece of debris.
struct DrawInstance {
  std::optional<std::uint32_t> only_piece;  // draw only this piece of the model
  std::span<const glm::mat4> pieces;        // one world matrix per piece (column-major), borrowed
  glm::vec2 travel{0.0f};                   // distance driven and turned (tread animation)
  std::array<std::uint32_t, 2> playing{};   // which pieces' animated textures play
  std::uint64_t key = 0;                    // stable identity across frames; 0 none
  std::uint32_t model = 0;
  std::uint32_t team = 0;
  std::uint32_t flags = 0;
  float build = 0.0f;
  float damage = 0.0f;
};

// One piece-matrix slot: the first three rows of a column-major affine matrix.
struct Affine {
  std::array<std::array<float, 4>, 3> rows{};
  friend bool operator==(const Affine&, const Affine&) = default;
};
static_assert(sizeof(Affine) == 48);

Affine to_affine(const glm::mat4& matrix);

}  // namespace zarn_render::model

namespace zarn_render::model::batching {

// The instances of model m are order[starts[m]] .. order[starts[m + 1] - 1], in the order they
// came. Both lists keep their storage from frame to frame.
struct InstanceGroups {
  std::vector<std::uint64_t> starts;  // one more than the models
  std::vector<std::uint32_t> order;   // instance numbers

  // Regroups `instances` (a counting sort by model). Instances drawn on their own piece and
  // instances of a model not below `models` are left out; the others keep their numbers.
  void build(std::size_t models, std::span<const DrawInstance> instances);
};

// A matrix written at a slot of its own (a one-piece instance).
struct PieceSlot {
  std::uint32_t slot = 0;
  glm::mat4 matrix{1.0f};
};

// From 8,192 grouped matrices on, the instances are converted on the data-parallel pool.
inline constexpr std::size_t kParallelMatrices = 8192;

// Fills slots 0 .. `grouped` with the matrices of the instances named by `order`, one slot a piece
// one after another, zeroes every slot from `grouped` to the end, then writes each one-piece
// matrix at its slot. Order entries past the instances, matrices past `grouped` and slots past the
// end are not written. With `counts` (one per instance) each ordered instance takes exactly its
// count of slots: matrices it lacks stay zero, matrices past its count are not written.
void write_matrices(std::span<Affine> slots, std::span<const std::uint32_t> order,
                    std::span<const DrawInstance> instances, std::span<const PieceSlot> one_piece,
                    std::size_t grouped, std::span<const std::uint32_t> counts = {});

}  // namespace zarn_render::model::batching
