#include "zarn_render/foliage_batches.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zarn_render/foliage.hpp"

namespace zarn_render::foliage {
namespace {

constexpr float kCoarsest = 2.0F;
// The reflection draws no finer than this level.
constexpr float kFinestReflected = 1.0F;
// The leaf coverage search: scales between these, this many halvings.
constexpr double kLowestScale = 0.25;
constexpr double kHighestScale = 16.0;
constexpr int kSearchSteps = 16;
constexpr double kOpaqueAlpha = 127.5;

struct Draw {
  std::size_t instance = 0;
  uint8_t level = 0;
  float fade = 0.0F;
  std::array<float, 2> range{};
};

// The draws of one pass, in kept-instance order.
std::vector<Draw> pass_draws(std::span<const FoliageInstance> instances, std::span<const std::size_t> kept, Pass pass,
                             bool full_shadows) {
  std::vector<Draw> draws;
  draws.reserve(kept.size() * 2);
  for (const std::size_t i : kept) {
    float lod = std::clamp(instances[i].lod, 0.0F, kCoarsest);
    float fade = instances[i].fade;
    if (pass == Pass::Shadow) {
      if (!full_shadows) fade *= std::clamp(kCoarsest - lod, 0.0F, 1.0F);
      lod = kCoarsest;
    } else if (pass == Pass::Reflection) {
      lod = std::max(lod, kFinestReflected);
    }
    if (!(fade > 0.0F)) continue;
    const float whole = std::floor(lod);
    const float share = 1.0F - (lod - whole);
    const auto level = static_cast<uint8_t>(whole);
    if (share > 0.0F) draws.push_back({i, level, fade, {0.0F, share}});
    if (share < 1.0F) draws.push_back({i, static_cast<uint8_t>(level + 1), fade, {share, 1.0F}});
  }
  return draws;
}

FoliageDrawInstance record_of(const FoliageInstance& instance, const Draw& draw) {
  return FoliageDrawInstance{instance.pos,   instance.yaw,   instance.scale, draw.fade,     instance.leaf,
                             instance.bark,  instance.extra, instance.light, instance.snow, draw.range};
}

}  // namespace

PreparedFoliage prepare_batches(std::span<const FoliageInstance> instances, std::size_t model_count,
                                bool full_shadows) {
  PreparedFoliage out;
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const FoliageInstance& instance = instances[i];
    if (instance.model < model_count && std::isfinite(instance.lod) && instance.fade > 0.0F) kept.push_back(i);
  }
  if (kept.empty()) return out;
  for (std::size_t p = 0; p < kPasses; ++p) {
    const std::vector<Draw> draws = pass_draws(instances, kept, static_cast<Pass>(p), full_shadows);
    // Counting sort by (model, level), stable within each group.
    std::vector<uint32_t> starts(model_count * kLevels + 1, 0);
    for (const Draw& draw : draws) ++starts[std::size_t{instances[draw.instance].model} * kLevels + draw.level + 1];
    for (std::size_t g = 1; g < starts.size(); ++g) starts[g] += starts[g - 1];
    const auto base = static_cast<uint32_t>(out.records.size());
    out.records.resize(out.records.size() + draws.size());
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (const Draw& draw : draws) {
      const std::size_t group = std::size_t{instances[draw.instance].model} * kLevels + draw.level;
      out.records[base + next[group]++] = record_of(instances[draw.instance], draw);
    }
    for (std::size_t g = 0; g + 1 < starts.size(); ++g) {
      const uint32_t count = starts[g + 1] - starts[g];
      if (count == 0) continue;
      out.batches[p].push_back({base + starts[g], static_cast<uint16_t>(g / kLevels),
                                static_cast<uint8_t>(g % kLevels), count});
    }
  }
  return out;
}

std::size_t instance_capacity(std::size_t current, std::size_t needed) {
  return current >= needed ? current : std::bit_ceil(needed);
}

double opaque_share(std::span<const uint8_t> rgba) {
  const std::size_t texels = rgba.size() / 4;
  if (texels == 0) return 0.0;
  std::size_t opaque = 0;
  for (std::size_t i = 0; i < texels; ++i) opaque += rgba[i * 4 + 3] >= 128 ? 1 : 0;
  return static_cast<double>(opaque) / static_cast<double>(texels);
}

namespace {

// The share of texels whose alpha times `scale` reaches the opaque threshold.
double scaled_share(const std::array<std::size_t, 256>& histogram, std::size_t texels, double scale) {
  std::size_t count = 0;
  for (std::size_t alpha = 0; alpha < histogram.size(); ++alpha) {
    if (static_cast<double>(alpha) * scale >= kOpaqueAlpha) count += histogram[alpha];
  }
  return static_cast<double>(count) / static_cast<double>(texels);
}

void keep_coverage(terrain::ByteLevel& level, double target) {
  std::array<std::size_t, 256> histogram{};
  const std::size_t texels = level.bytes.size() / 4;
  for (std::size_t i = 0; i < texels; ++i) ++histogram[level.bytes[i * 4 + 3]];
  double lo = kLowestScale;
  double hi = kHighestScale;
  for (int step = 0; step < kSearchSteps; ++step) {
    const double scale = std::sqrt(lo * hi);
    if (scaled_share(histogram, texels, scale) < target) {
      lo = scale;
    } else {
      hi = scale;
    }
  }
  // The smallest scale tried that reaches the target: the midpoint of the last interval may lie
  // below the threshold and cut every leaf of a picture whose alpha is only 0 and 255.
  const double scale = hi;
  for (std::size_t i = 0; i < texels; ++i) {
    uint8_t& alpha = level.bytes[i * 4 + 3];
    alpha = static_cast<uint8_t>(std::min(std::round(alpha * scale), 255.0));
  }
}

}  // namespace

std::vector<terrain::ByteLevel> layer_levels(std::span<const uint8_t> rgba, bool leaves) {
  if (rgba.size() != std::size_t{kPictureSide} * kPictureSide * 4) return {};
  std::vector<terrain::ByteLevel> levels = terrain::byte_mips(kPictureSide, kPictureSide, 4, rgba);
  if (leaves) {
    const double target = opaque_share(rgba);
    for (terrain::ByteLevel& level : levels) keep_coverage(level, target);
  }
  return levels;
}

}  // namespace zarn_render::foliage
