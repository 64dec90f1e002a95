// Which map features may lie near a point, without scanning the whole feature list: features are
// bucketed by position into squares of 64 world units (4 cells); a query returns the candidate
// indices of the buckets around a point, and the caller tests each candidate's state and distance
// itself. It belongs to the simulation state: built when the battle starts, grown as features are placed.
// Read-only queries may run from any thread; changes on the simulation's thread.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "zarn_sim/fixed.hpp"

namespace zarn_sim::features {

using fixed::Fx;
using fixed::FxVec3;

// What the grid reads of a map feature: its position and whether it is still on the map.
template <class F>
concept PlacedFeature = requires(const F& feature) {
  { feature.position } -> std::convertible_to<FxVec3>;
  { feature.present } -> std::convertible_to<bool>;
};

inline constexpr std::int64_t kBucketUnits = 64;
// Additions kept apart from the sorted buckets until the next rebuild.
inline constexpr std::size_t kPendingLimit = 256;

class FeatureGrid {
 public:
  FeatureGrid() : FeatureGrid(1, 1) {}
  // A grid of cols x rows buckets (at least 1 x 1), empty.
  FeatureGrid(std::uint32_t cols, std::uint32_t rows);
  // The grid of a map of width x height cells: width / 4 + 1 by height / 4 + 1 buckets.
  static FeatureGrid for_map(std::uint32_t width, std::uint32_t height) { return {width / 4 + 1, height / 4 + 1}; }

  std::uint32_t cols() const noexcept { return cols_; }
  std::uint32_t rows() const noexcept { return rows_; }
  const std::vector<std::uint32_t>& starts() const noexcept { return starts_; }
  const std::vector<std::uint32_t>& items() const noexcept { return items_; }
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pending() const noexcept { return pending_; }
  std::uint32_t known() const noexcept { return known_; }

  // The bucket of a point: whole-unit coordinates divided by 64 (toward zero), clamped.
  std::uint32_t bucket_of(const FxVec3& position) const noexcept;

  // Rebuilds the buckets from the present features and empties the pending additions.
  template <class List>
    requires PlacedFeature<typename List::value_type>
  void sort(const List& features) {
    std::vector<std::uint32_t> buckets(features.size(), kAbsent);
    for (std::size_t i = 0; i < features.size(); ++i) {
      if (features[i].present) buckets[i] = bucket_of(features[i].position);
    }
    rebuild(buckets);
  }

  // Records feature i of the list (an index past the list's end does nothing); the 257th pending
  // addition since the last rebuild rebuilds the buckets from the list.
  template <class List>
    requires PlacedFeature<typename List::value_type>
  void add(std::size_t i, const List& features) {
    if (i >= features.size()) return;
    known_ = std::max<std::uint32_t>(known_, static_cast<std::uint32_t>(i + 1));
    const bool full = pending_.size() >= kPendingLimit;
    pending_.emplace_back(bucket_of(features[i].position), static_cast<std::uint32_t>(i));
    if (full) sort(features);
  }

  // Fills `out` with the candidates of the buckets that the square of `radius` around `point`
  // touches, ascending, not deduplicated; may include features no longer present or out of reach.
  // A square covering the whole grid gives every index below `known`.
  void near(const FxVec3& point, Fx radius, std::vector<std::uint32_t>& out) const;

 private:
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFF;
  // A counting sort of the feature indices by bucket; kAbsent leaves a feature out.
  void rebuild(const std::vector<std::uint32_t>& buckets);
  std::uint32_t column_of(Fx x) const noexcept;
  std::uint32_t row_of(Fx z) const noexcept;

  std::uint32_t cols_ = 1;
  std::uint32_t rows_ = 1;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> items_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pending_;  // (bucket, feature index)
  std::uint32_t known_ = 0;
};

}  // namespace zarn_sim::features
