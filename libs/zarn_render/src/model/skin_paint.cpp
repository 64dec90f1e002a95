#include "zarn_render/model/skin_paint.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

#include "zarn_base/log.hpp"
#include "zarn_render/model/remaster_kernels.hpp"
#include "zarn_render/model/texture_plan.hpp"

namespace zarn_render::model::skin {
namespace {

auto logger() { return zarn_base::log::logger("zarn_render"); }

std::vector<std::uint8_t> encode(const std::vector<float>& rgb) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(rgb.size() / 3 * 4);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    bytes.insert(bytes.end(), {srgb_byte(rgb[i]), srgb_byte(rgb[i + 1]), srgb_byte(rgb[i + 2]), 255});
  }
  return bytes;
}

std::vector<float> halve(const std::vector<float>& rgb, std::size_t side) {
  const std::size_t next = side / 2;
  std::vector<float> out(next * next * 3);
  for (std::size_t y = 0; y < next; ++y) {
    for (std::size_t x = 0; x < next; ++x) {
      for (std::size_t c = 0; c < 3; ++c) {
        const auto at = [&](std::size_t px, std::size_t py) { return rgb[(py * side + px) * 3 + c]; };
        out[(y * next + x) * 3 + c] =
            0.25f * (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1));
      }
    }
  }
  return out;
}

float srgb_to_linear(std::uint8_t byte) {
  const float c = static_cast<float>(byte) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

std::optional<std::string> refusal(const zarn_skins::Pack& pack, Limits limits) {
  const std::size_t count = pack.images.size();
  if (count > kMaxPictures) {
    return fmt::format("{} pictures", count);
  }
  std::uint32_t side = 0;
  for (const auto& [name, image] : pack.images) {
    if (image.width != image.height || !std::has_single_bit(image.width) || image.width < kMinSide ||
        image.width > kMaxSide || image.rgba.size() != std::size_t{image.width} * image.height * 4) {
      return fmt::format("{} is {}x{}", name, image.width, image.height);
    }
    side = std::max(side, image.width);
  }
  if (side > limits.max_side) {
    return fmt::format("a side of {}", side);
  }
  if (count >= limits.max_layers) {
    return fmt::format("{} layers", count + 1);
  }
  if (std::uint64_t{side} * side * (count + 1) > kMaxTexels) {
    return fmt::format("{} layers of {}", count + 1, side);
  }
  return std::nullopt;
}

Paint plan(const zarn_skins::Pack* pack, Limits limits) {
  Paint paint;
  if (pack != nullptr && refusal(*pack, limits)) {
    logger()->warn("skin {} exceeds this graphics card's texture limits; using Solvane", pack->manifest.id);
    pack = nullptr;
  }
  if (pack != nullptr) {
    paint.manifest = pack->manifest;
    for (const auto& [name, image] : pack->images) {
      paint.side = std::max(paint.side, image.width);
    }
    paint.mip_levels = static_cast<std::uint32_t>(std::bit_width(paint.side));
    paint.layers = static_cast<std::uint32_t>(pack->images.size()) + 1;
    const auto table = remaster::linear_table();
    const std::size_t side = paint.side;
    std::uint32_t layer = 0;
    for (const auto& [name, image] : pack->images) {
      std::vector<float> linear(std::size_t{image.width} * image.height * 3);
      for (std::size_t i = 0; i < std::size_t{image.width} * image.height; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
          linear[i * 3 + c] = table[image.rgba[i * 4 + c]];
        }
      }
      std::vector<float> level(side * side * 3);
      stbir_resize_float_generic(linear.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0,
                                 level.data(), static_cast<int>(side), static_cast<int>(side), 0, 3,
                                 STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                                 STBIR_COLORSPACE_LINEAR, nullptr);
      double sums[3] = {0.0, 0.0, 0.0};
      for (std::size_t i = 0; i < side * side; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
          sums[c] += std::clamp(level[i * 3 + c], 0.0f, 1.0f);
        }
      }
      const double texels = static_cast<double>(side * side);
      paint.images[name] = {layer,
                            {srgb_byte(static_cast<float>(sums[0] / texels)),
                             srgb_byte(static_cast<float>(sums[1] / texels)),
                             srgb_byte(static_cast<float>(sums[2] / texels))}};
      auto& levels = paint.levels.emplace_back();
      for (std::size_t s = side;; s /= 2) {
        levels.push_back(encode(level));
        if (s == 1) {
          break;
        }
        level = halve(level, s);
      }
      ++layer;
    }
  }
  auto& white = paint.levels.emplace_back();
  for (std::size_t s = paint.side;; s /= 2) {
    white.emplace_back(s * s * 4, std::uint8_t{255});
    if (s == 1) {
      break;
    }
  }
  return paint;
}

zarn_skins::livery::Livery default_livery() {
  zarn_skins::livery::Livery livery(zarn_skins::livery::Pattern::solid, {{128, 128, 128}});
  livery.scale = 1.0f;
  livery.sharpness = 0.7f;
  livery.seed = 0;
  livery.coverage = 0.0f;
  livery.detail = 0.8f;
  livery.gloss = 0.35f;
  livery.metal = 0.0f;
  livery.wear = 0.5f;
  livery.grime = 0.0f;
  livery.fade = 0.0f;
  livery.original = false;
  livery.trim.reset();
  return livery;
}

LiveryUniform LiveryUniform::of(const std::optional<zarn_skins::livery::Livery>& given) {
  const zarn_skins::livery::Livery livery = given ? *given : default_livery();
  std::vector<zarn_skins::livery::Colour> colours = livery.colours;
  if (colours.empty()) {
    colours.push_back({128, 128, 128});
  }
  const std::size_t count = std::min<std::size_t>(colours.size(), 3);
  const auto linear = [](const zarn_skins::livery::Colour& c) {
    return glm::vec3(srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b));
  };
  LiveryUniform u;
  std::array<glm::vec3, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    rgb[i] = linear(i < count ? colours[i] : colours[0]);
    u.colours[i] = glm::vec4(rgb[i], i < count ? 1.0f : 0.0f);
  }
  if (livery.trim) {
    u.trim = glm::vec4(linear(*livery.trim), 1.0f);
  }
  static constexpr float kShares[10][3] = {
      {1.0f, 0.0f, 0.0f},   {0.42f, 0.36f, 0.22f}, {0.45f, 0.33f, 0.22f}, {0.42f, 0.36f, 0.22f},
      {0.62f, 0.3f, 0.08f}, {0.6f, 0.3f, 0.1f},    {0.47f, 0.47f, 0.06f}, {0.34f, 0.33f, 0.33f},
      {0.6f, 0.25f, 0.15f}, {0.6f, 0.2f, 0.2f},
  };
  const auto number = static_cast<std::size_t>(livery.pattern);
  float shares[3] = {kShares[number % 10][0], kShares[number % 10][1], kShares[number % 10][2]};
  if (count == 2) {
    shares[0] += shares[2];
    shares[2] = 0.0f;
  } else if (count == 1) {
    shares[0] = 1.0f;
    shares[1] = shares[2] = 0.0f;
  }
  u.average = glm::vec4(shares[0] * rgb[0] + shares[1] * rgb[1] + shares[2] * rgb[2], 0.0f);
  u.pattern = glm::vec4(static_cast<float>(number), 1.0f / std::clamp(livery.scale, 0.25f, 4.0f), livery.sharpness,
                        static_cast<float>(count));
  static constexpr std::uint32_t kSeeds[3] = {0x9E3779B9u, 0x3C6EF372u, 0xDAA66D2Bu};
  for (std::size_t i = 0; i < 3; ++i) {
    std::uint32_t h = (livery.seed ^ kSeeds[i]) * 0x85EBCA6Bu;
    h = std::rotl(h, 13) * 0xC2B2AE35u;
    u.offset[static_cast<int>(i)] = static_cast<float>(h >> 8) / 16777216.0f * 256.0f;
  }
  u.finish = glm::vec4(livery.coverage, livery.detail, 0.82f - 0.6f * livery.gloss, livery.metal);
  u.weather = glm::vec4(livery.wear, livery.grime, livery.original ? 1.0f : 0.0f, livery.fade);
  return u;
}

std::array<std::byte, 144> LiveryUniform::bytes() const {
  std::array<std::byte, 144> out{};
  const glm::vec4 vectors[9] = {colours[0], colours[1], colours[2], trim, average, pattern, offset, finish, weather};
  std::memcpy(out.data(), vectors, sizeof(vectors));
  return out;
}

}  // namespace zarn_render::model::skin
