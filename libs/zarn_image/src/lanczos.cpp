#include "zarn_image/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

namespace zarn_image {
namespace {

// The taps of one output pixel along one axis: the first source index and the normalised weights.
struct Taps {
  std::uint32_t first = 0;
  std::vector<double> weights;
};

std::vector<Taps> taps_for(std::uint32_t in, std::uint32_t out) {
  const double factor = static_cast<double>(out) / in;
  const double widen = std::max(1.0 / factor, 1.0);
  const double support = 3.0 * widen;
  std::vector<Taps> all(out);
  for (std::uint32_t x = 0; x < out; ++x) {
    const double center = (x + 0.5) / factor;
    const auto start = static_cast<std::int64_t>(std::max(std::floor(center - support + 0.5), 0.0));
    const auto stop = std::min(static_cast<std::int64_t>(std::floor(center + support + 0.5)), static_cast<std::int64_t>(in));
    Taps& taps = all[x];
    taps.first = static_cast<std::uint32_t>(start);
    double sum = 0.0;
    for (std::int64_t j = start; j < stop; ++j) {
      const double w = lanczos3((static_cast<double>(j) + 0.5 - center) / widen);
      taps.weights.push_back(w);
      sum += w;
    }
    if (sum != 0.0) {
      for (double& w : taps.weights) w /= sum;
    }
  }
  return all;
}

}  // namespace

double lanczos3(double x) {
  x = std::abs(x);
  if (x >= 3.0) return 0.0;
  if (x < 1e-12) return 1.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

std::expected<std::vector<std::uint8_t>, std::string> resize_rgba(std::span<const std::uint8_t> pixels,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::uint32_t out_width, std::uint32_t out_height) {
  if (width == 0 || height == 0 || out_width == 0 || out_height == 0) {
    return std::unexpected(fmt::format("cannot resample {}×{} pixels to {}×{}", width, height, out_width, out_height));
  }
  if (pixels.size() != static_cast<std::uint64_t>(width) * height * 4) {
    return std::unexpected(
        fmt::format("{} bytes are not a {}×{} RGBA picture", pixels.size(), width, height));
  }
  // Across first (height rows of out_width), then down.
  const auto across = taps_for(width, out_width);
  std::vector<float> middle(static_cast<size_t>(out_width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + static_cast<size_t>(y) * width * 4;
    float* out = middle.data() + static_cast<size_t>(y) * out_width * 4;
    for (std::uint32_t x = 0; x < out_width; ++x) {
      const Taps& taps = across[x];
      double sum[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < taps.weights.size(); ++k) {
        const std::uint8_t* px = row + (taps.first + k) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += taps.weights[k] * px[c];
      }
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<float>(sum[c]);
    }
  }
  const auto down = taps_for(height, out_height);
  std::vector<std::uint8_t> result(static_cast<size_t>(out_width) * out_height * 4);
  for (std::uint32_t y = 0; y < out_height; ++y) {
    const Taps& taps = down[y];
    std::uint8_t* out = result.data() + static_cast<size_t>(y) * out_width * 4;
    for (std::uint32_t x = 0; x < out_width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < taps.weights.size(); ++k) {
        const float* px = middle.data() + ((taps.first + k) * out_width + x) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += taps.weights[k] * px[c];
      }
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::round(sum[c]), 0.0, 255.0));
    }
  }
  return result;
}

}  // namespace zarn_image
