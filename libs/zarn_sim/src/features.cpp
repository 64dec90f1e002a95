#include "zarn_sim/features.hpp"

#include <algorithm>

namespace zarn_sim::features {

namespace {

std::uint32_t bucket_index(Fx coordinate, std::uint32_t count) noexcept {
  const std::int64_t units = coordinate.floor();
  const std::int64_t bucket = units / kBucketUnits;  // toward zero: -10 units lands in bucket 0
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(bucket, 0, std::int64_t{count} - 1));
}

}  // namespace

FeatureGrid::FeatureGrid(std::uint32_t cols, std::uint32_t rows)
    : cols_(std::max<std::uint32_t>(cols, 1)),
      rows_(std::max<std::uint32_t>(rows, 1)),
      starts_(static_cast<std::size_t>(cols_) * rows_ + 1, 0) {}

std::uint32_t FeatureGrid::column_of(Fx x) const noexcept { return bucket_index(x, cols_); }
std::uint32_t FeatureGrid::row_of(Fx z) const noexcept { return bucket_index(z, rows_); }

std::uint32_t FeatureGrid::bucket_of(const FxVec3& position) const noexcept {
  return column_of(position.x) + row_of(position.z) * cols_;
}

void FeatureGrid::rebuild(const std::vector<std::uint32_t>& buckets) {
  const std::size_t bucket_count = static_cast<std::size_t>(cols_) * rows_;
  starts_.assign(bucket_count + 1, 0);
  for (const std::uint32_t bucket : buckets) {
    if (bucket != kAbsent) ++starts_[std::size_t{bucket} + 1];
  }
  for (std::size_t b = 0; b < bucket_count; ++b) starts_[b + 1] += starts_[b];
  items_.assign(starts_[bucket_count], 0);
  std::vector<std::uint32_t> cursors(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    if (buckets[i] != kAbsent) items_[cursors[buckets[i]]++] = static_cast<std::uint32_t>(i);
  }
  pending_.clear();
  known_ = static_cast<std::uint32_t>(buckets.size());
}

void FeatureGrid::near(const FxVec3& point, Fx radius, std::vector<std::uint32_t>& out) const {
  out.clear();
  const std::uint32_t x0 = column_of(point.x - radius);
  const std::uint32_t x1 = column_of(point.x + radius);
  const std::uint32_t z0 = row_of(point.z - radius);
  const std::uint32_t z1 = row_of(point.z + radius);
  if (x0 == 0 && z0 == 0 && x1 == cols_ - 1 && z1 == rows_ - 1) {
    out.resize(known_);
    for (std::uint32_t i = 0; i < known_; ++i) out[i] = i;
    return;
  }
  for (std::uint32_t z = z0; z <= z1; ++z) {
    const std::size_t row = static_cast<std::size_t>(z) * cols_;
    out.insert(out.end(), items_.begin() + starts_[row + x0], items_.begin() + starts_[row + x1 + 1]);
  }
  for (const auto& [bucket, index] : pending_) {
    const std::uint32_t column = bucket % cols_;
    const std::uint32_t row = bucket / cols_;
    if (column >= x0 && column <= x1 && row >= z0 && row <= z1) out.push_back(index);
  }
  std::sort(out.begin(), out.end());
}

}  // namespace zarn_sim::features
