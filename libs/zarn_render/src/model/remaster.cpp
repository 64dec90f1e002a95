#include "zarn_render/model/remaster.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <tuple>

#include <glm/vec2.hpp>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"

namespace zarn_render::model::remaster {
namespace {

constexpr float kTeamExposure = 0.78f;
constexpr float kLeastGain = 0.5f;
constexpr float kMostGain = 3.0f;
constexpr float kRelief = 3.0f;
constexpr float kCoolBlurSigma = static_cast<float>(kSide) / 24.0f;

float luminance(glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// The linear picture of the layer: its palette colours exposed (and, unless plain, with bright
// colours compressed), or white when it has no picture or one whose pixel count disagrees with its
// size. A white picture is the same at any size, so it is never made larger than the paint.
ColourGrid picture_of(const RemasterInput& input, const Palette& palette, const LinearTable& table) {
  const std::size_t width = input.source ? std::max<std::size_t>(input.source->width, 1) : 1;
  const std::size_t height = input.source ? std::max<std::size_t>(input.source->height, 1) : 1;
  if (!input.source || input.source->pixels.size() != width * height) {
    return ColourGrid(std::min(width, kSide), std::min(height, kSide), glm::vec3(1.0f));
  }
  const float exposure = input.team ? kTeamExposure : input.plain ? 1.0f : std::clamp(input.gain, kLeastGain, kMostGain);
  Grid<std::uint8_t> indices(width, height);
  std::ranges::copy(input.source->pixels, indices.cells.begin());
  return palette_colour(indices, palette, table, exposure, !input.plain);
}

// The cleaned Oklab picture at its own size, resampled edge-aware to 128 x 128 linear colours.
ColourGrid enlarge(const ColourGrid& picture, bool plain) {
  ColourGrid lab = to_oklab(picture);
  Grid<float> weight(lab.width, lab.height, 0.0f);
  if (!plain) {
    lab = soften_spikes(lone_pixels(chroma_fill(lab)));
    const Grid<float> tolerance = tone_tolerance(lab);
    lab = bilateral(bilateral(lab, tolerance), tolerance);
    weight = deband_weight(deband_masks(lab));
    lab = deband_smooth(lab, weight);
  }
  TensorGrid tensor = structure_tensor(lab);
  for (int pass = 0; pass < 2; ++pass) {
    tensor = tensor_blur(tensor_blur(tensor, 1, 0), 0, 1);
  }
  return resample(lab, tensor, weight, kSide);
}

// The cool cast and the mottle of the 128 x 128 linear picture graded away.
ColourGrid grade(ColourGrid linear, bool mottled_paint) {
  ColourGrid lab = to_oklab(linear);
  const float strength = cool_strength(lab);
  if (strength > 0.0f) {
    std::vector<float> l(lab.cells.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < l.size(); ++i) {
      l[i] = lab.cells[i].x;
      sum += l[i];
    }
    const auto mean = static_cast<float>(sum / static_cast<double>(l.size()));
    linear = calm_blue(lab, gaussian(l, kSide, kCoolBlurSigma), mean, strength);
  }
  if (mottled_paint) {
    lab = to_oklab(linear);
    linear = flatten_mottle(lab, band_split(lab));
  }
  return linear;
}

glm::vec4 mean4(glm::vec4 p, glm::vec4 q, glm::vec4 r, glm::vec4 s) { return (p + q + r + s) * 0.25f; }

// The next mip level of the paint and the finish; normals that vary inside a block add roughness.
std::pair<Grid<glm::vec4>, Grid<glm::vec4>> next_level(const Grid<glm::vec4>& paint, const Grid<glm::vec4>& finish) {
  const std::size_t side = std::max<std::size_t>(paint.width / 2, 1);
  Grid<glm::vec4> small_paint(side, side);
  Grid<glm::vec4> small_finish(side, side);
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      const auto sx = static_cast<std::int64_t>(2 * x);
      const auto sy = static_cast<std::int64_t>(2 * y);
      small_paint(x, y) = mean4(paint.at(sx, sy), paint.at(sx + 1, sy), paint.at(sx, sy + 1), paint.at(sx + 1, sy + 1));
      const std::array<glm::vec4, 4> block{finish.at(sx, sy), finish.at(sx + 1, sy), finish.at(sx, sy + 1),
                                           finish.at(sx + 1, sy + 1)};
      glm::vec4 mean = mean4(block[0], block[1], block[2], block[3]);
      float square = 0.0f;
      for (const glm::vec4& t : block) {
        square += (t.x * t.x + t.y * t.y) * 0.25f;
      }
      const float spread = std::max(square - mean.x * mean.x - mean.y * mean.y, 0.0f);
      mean.z = std::min(mean.z + 0.5f * std::sqrt(spread), 1.0f);
      small_finish(x, y) = mean;
    }
  }
  return {std::move(small_paint), std::move(small_finish)};
}

glm::vec4 rubber(glm::vec3 c) {
  const float p = std::min(std::sqrt(std::max(luminance(c), 0.0f)), 1.0f);
  return {0.188f * p + 0.012f, 0.178f * p + 0.012f, 0.164f * p + 0.011f, 1.0f};
}

constexpr std::size_t kMostNeighbours = 8;

// The opaque pixels of a sprite's 3 x 3 window other than the pixel itself.
struct SpriteNeighbours {
  std::array<std::size_t, kMostNeighbours> index{};
  std::array<glm::ivec2, kMostNeighbours> offset{};
  std::size_t count = 0;
};

}  // namespace

std::string family(std::string_view texture_name) {
  std::string name = zarn_base::ascii_lower(texture_name);
  if (name.size() >= 2) {
    const char last = name.back();
    const char before = name[name.size() - 2];
    if (last >= 'a' && last <= 'd' && before >= '0' && before <= '9') {
      name.pop_back();
    }
  }
  return name;
}

std::vector<float> family_gains(std::span<const float> luminances) {
  constexpr float kPercentile = 0.75f;
  constexpr float kDimmest = 0.0001f;
  constexpr float kLeast = 0.8f;
  constexpr float kMost = 2.5f;
  std::vector<float> gains(luminances.size(), 1.0f);
  if (luminances.size() < 2) {
    return gains;
  }
  std::vector<float> sorted(luminances.begin(), luminances.end());
  std::ranges::sort(sorted, [](float p, float q) { return std::strong_order(p, q) < 0; });
  const float p = static_cast<float>(sorted.size() - 1) * kPercentile;
  const auto low = static_cast<std::size_t>(std::floor(p));
  const auto high = static_cast<std::size_t>(std::ceil(p));
  const float target = sorted[low] + (p - static_cast<float>(low)) * (sorted[high] - sorted[low]);
  for (std::size_t i = 0; i < gains.size(); ++i) {
    gains[i] = std::clamp(target / std::max(luminances[i], kDimmest), kLeast, kMost);
  }
  return gains;
}

bool mottled(std::string_view texture_name) {
  const std::string name = zarn_base::ascii_lower(texture_name);
  return name.find("cam") != std::string::npos || name.find("noise") != std::string::npos;
}

SurfaceMaps build(const RemasterInput& input, const Palette& palette, const LinearTable& table) {
  const ColourGrid picture = picture_of(input, palette, table);
  ColourGrid linear = picture.width > kSide || picture.height > kSide ? box_down(picture) : enlarge(picture, input.plain);
  if (!input.plain && !input.tread) {
    linear = grade(std::move(linear), input.mottled);
  }
  Grid<glm::vec4> paint(kSide, kSide);
  std::ranges::transform(linear.cells, paint.cells.begin(),
                         [&](glm::vec3 c) { return input.tread ? rubber(c) : glm::vec4(c, 1.0f); });
  const Grid<float> height = binomial3(lightness(paint));
  Grid<glm::vec4> finish = surface_texels(height, input.plain ? 0.0f : kRelief, input.roughness, input.metallic);

  SurfaceMaps maps;
  for (std::size_t level = 0; level < kLevels; ++level) {
    if (level > 0) {
      std::tie(paint, finish) = next_level(paint, finish);
    }
    maps.paint[level] = to_srgb8(paint.cells);
    maps.finish[level] = pack_surface(finish.cells);
  }
  return maps;
}

void calm_sprite(std::uint32_t width, std::uint32_t height, std::span<std::uint8_t> rgba) {
  constexpr std::uint8_t kOpaqueFrom = 128;
  constexpr float kNearChroma = 0.05f;
  constexpr float kFarChroma = 0.1f;
  constexpr float kSameLightness = 0.1f;
  constexpr float kGreyBelow = 0.09f;
  constexpr float kChromaSpread = 0.08f;
  constexpr int kPasses = 3;
  if (width == 0 || height == 0 || rgba.size() / 4 / width < height) {
    return;
  }
  static const LinearTable table = linear_table();
  const std::size_t w = width;
  const std::size_t h = height;
  const std::size_t count = w * h;
  const std::vector<glm::vec3> original = sprite_to_oklab(rgba.first(count * 4), table);
  const auto opaque = [&](std::size_t i) { return rgba[i * 4 + 3] >= kOpaqueFrom; };
  const auto neighbours_of = [&](std::size_t x, std::size_t y) {
    SpriteNeighbours near;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const auto nx = static_cast<std::int64_t>(x) + dx;
        const auto ny = static_cast<std::int64_t>(y) + dy;
        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= static_cast<std::int64_t>(w) ||
            ny >= static_cast<std::int64_t>(h)) {
          continue;
        }
        const std::size_t i = static_cast<std::size_t>(nx) + w * static_cast<std::size_t>(ny);
        if (opaque(i)) {
          near.index[near.count] = i;
          near.offset[near.count] = {dx, dy};
          ++near.count;
        }
      }
    }
    return near;
  };
  // Runs fn(x, y, i) for every opaque pixel, rows split over the pool.
  const auto each_opaque = [&](auto&& fn) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, h), [&](const tbb::blocked_range<std::size_t>& rows) {
      for (std::size_t y = rows.begin(); y != rows.end(); ++y) {
        for (std::size_t x = 0; x < w; ++x) {
          if (opaque(x + w * y)) {
            fn(x, y, x + w * y);
          }
        }
      }
    });
  };

  std::vector<float> threshold(count, 0.0f);
  std::vector<glm::vec3> current = original;
  each_opaque([&](std::size_t x, std::size_t y, std::size_t i) {
    const glm::vec3 c = original[i];
    const SpriteNeighbours near = neighbours_of(x, y);
    float chroma_sum = chroma(c);
    std::size_t close = 0;
    for (std::size_t k = 0; k < near.count; ++k) {
      const glm::vec3 n = original[near.index[k]];
      chroma_sum += chroma(n);
      close += chroma_distance(n, c) <= kNearChroma ? 1 : 0;
    }
    threshold[i] = 0.07f - 0.02f * smoothstep((chroma_sum / static_cast<float>(near.count + 1) - 0.02f) / 0.03f);
    if (near.count <= 4 || close >= 3) {
      return;
    }
    glm::vec3 median{};
    for (int channel = 0; channel < 3; ++channel) {
      std::array<float, kMostNeighbours> values{};
      for (std::size_t k = 0; k < near.count; ++k) {
        values[k] = original[near.index[k]][channel];
      }
      std::sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(near.count),
                [](float p, float q) { return std::strong_order(p, q) < 0; });
      median[channel] = values[near.count / 2];
    }
    if (chroma_distance(median, c) > kFarChroma && std::fabs(median.x - c.x) < kSameLightness &&
        chroma(c) < kGreyBelow) {
      current[i] = {c.x, median.y, median.z};
    }
  });

  for (int pass = 0; pass < kPasses; ++pass) {
    std::vector<glm::vec3> next = current;
    each_opaque([&](std::size_t x, std::size_t y, std::size_t i) {
      const glm::vec3 c = current[i];
      const float tau = threshold[i];
      const SpriteNeighbours near = neighbours_of(x, y);
      glm::vec3 sum{0.0f};
      float total = 1.0f;  // the pixel itself weighs exp(0)
      for (std::size_t k = 0; k < near.count; ++k) {
        const glm::vec3 n = current[near.index[k]];
        const glm::vec3 d = n - c;
        const auto offset = near.offset[k];
        const float w = weight_of(-static_cast<float>(offset.x * offset.x + offset.y * offset.y) / 2.0f -
                                 d.x * d.x / (2.0f * tau * tau) - (d.y * d.y + d.z * d.z) / kChromaSpread);
        sum += w * d;
        total += w;
      }
      next[i] = c + sum / total;
    });
    current = std::move(next);
  }

  for (std::size_t i = 0; i < count; ++i) {
    if (!opaque(i)) {
      continue;
    }
    const glm::vec3 linear = from_oklab(current[i]);
    for (int channel = 0; channel < 3; ++channel) {
      rgba[i * 4 + static_cast<std::size_t>(channel)] =
          zarn_base::saturate_cast<std::uint8_t>(std::min(srgb_encode(linear[channel]) * 255.0f + 0.5f, 255.0f));
    }
  }
}

}  // namespace zarn_render::model::remaster
