#include "zarn_render/model/texture_plan.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

#include <fmt/format.h>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_render/model/texture_info.hpp"

namespace zarn_render::model {
namespace {

auto logger() { return zarn_base::log::logger("zarn_render"); }

constexpr std::size_t kCells = std::size_t{kGridSide} * kGridSide;

struct Border {
  std::size_t count;                                           // pixels along the border
  std::size_t (*edge)(std::size_t i, std::uint32_t w, std::uint32_t h);   // pixel index of the i-th edge pixel
  std::size_t (*inner)(std::size_t i, std::uint32_t w, std::uint32_t h);  // and of its inner neighbour
};

}  // namespace

bool is_pink(const zarn_formats::image::Rgb& colour) {
  const int r = colour[0];
  const int g = colour[1];
  const int b = colour[2];
  return g + 25 < r && g + 25 < b;
}

std::optional<std::vector<std::uint8_t>> mend_pink_edges(const Picture& frame, const remaster::Palette& palette) {
  const std::uint32_t w = frame.width;
  const std::uint32_t h = frame.height;
  if (w < 4 || h < 4 || !frame.whole()) {
    return std::nullopt;
  }
  const auto& px = frame.pixels;
  const auto pink = [&](std::size_t index) { return is_pink(palette.colours[px[index]]); };
  const Border borders[] = {
      {w, [](std::size_t i, std::uint32_t, std::uint32_t) { return i; },
       [](std::size_t i, std::uint32_t ww, std::uint32_t) { return ww + i; }},
      {w, [](std::size_t i, std::uint32_t ww, std::uint32_t hh) { return std::size_t{hh - 1} * ww + i; },
       [](std::size_t i, std::uint32_t ww, std::uint32_t hh) { return std::size_t{hh - 2} * ww + i; }},
      {h, [](std::size_t i, std::uint32_t ww, std::uint32_t) { return i * ww; },
       [](std::size_t i, std::uint32_t ww, std::uint32_t) { return i * ww + 1; }},
      {h, [](std::size_t i, std::uint32_t ww, std::uint32_t) { return i * ww + ww - 1; },
       [](std::size_t i, std::uint32_t ww, std::uint32_t) { return i * ww + ww - 2; }},
  };
  std::optional<std::vector<std::uint8_t>> mended;
  for (const Border& border : borders) {
    std::size_t pink_edge = 0;
    std::size_t pink_inner = 0;
    for (std::size_t i = 0; i < border.count; ++i) {
      pink_edge += pink(border.edge(i, w, h)) ? 1 : 0;
      pink_inner += pink(border.inner(i, w, h)) ? 1 : 0;
    }
    const double n = static_cast<double>(border.count);
    if (static_cast<double>(pink_edge) / n - static_cast<double>(pink_inner) / n < 0.15) {
      continue;
    }
    if (!mended) {
      mended = px;
    }
    for (std::size_t i = 0; i < border.count; ++i) {
      const std::size_t edge = border.edge(i, w, h);
      const std::size_t inner = border.inner(i, w, h);
      if (pink(edge) && !pink(inner)) {
        (*mended)[edge] = px[inner];
      }
    }
  }
  return mended;
}

Picture scale2x(const Picture& picture) {
  if (!picture.whole()) {
    return picture;
  }
  const std::size_t w = picture.width;
  const std::size_t h = picture.height;
  Picture out;
  out.width = picture.width * 2;
  out.height = picture.height * 2;
  out.pixels.resize(w * h * 4);
  const auto at = [&](std::size_t x, std::size_t y) { return picture.pixels[y * w + x]; };
  const std::size_t ow = w * 2;
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t p = at(x, y);
      const std::uint8_t a = at(x, y == 0 ? 0 : y - 1);
      const std::uint8_t b = at(x + 1 < w ? x + 1 : x, y);
      const std::uint8_t c = at(x == 0 ? 0 : x - 1, y);
      const std::uint8_t d = at(x, y + 1 < h ? y + 1 : y);
      std::uint8_t e0 = p, e1 = p, e2 = p, e3 = p;
      if (b != c && a != d) {
        e0 = a == c ? c : p;
        e1 = a == b ? b : p;
        e2 = c == d ? c : p;
        e3 = b == d ? b : p;
      }
      out.pixels[(2 * y) * ow + 2 * x] = e0;
      out.pixels[(2 * y) * ow + 2 * x + 1] = e1;
      out.pixels[(2 * y + 1) * ow + 2 * x] = e2;
      out.pixels[(2 * y + 1) * ow + 2 * x + 1] = e3;
    }
  }
  return out;
}

Picture enlarged(const Picture& frame) {
  Picture picture = frame;
  while (picture.whole() && !(picture.width >= kGridSide && picture.height >= kGridSide) &&
         std::max(picture.width, picture.height) <= kGridSide) {
    picture = scale2x(picture);
  }
  return picture;
}

std::vector<glm::vec3> colour_grid(const Picture& frame, const remaster::Palette& palette,
                                   const remaster::LinearTable& table) {
  if (!frame.whole()) {
    return std::vector<glm::vec3>(kCells, glm::vec3(1.0f));
  }
  const Picture enlarged_frame = enlarged(frame);
  const Picture* picture = &enlarged_frame;
  const std::uint64_t w = picture->width;
  const std::uint64_t h = picture->height;
  const auto span_of = [](std::uint64_t size, std::uint64_t cell) {
    const std::uint64_t start = size * cell / kGridSide;
    const std::uint64_t end = std::min(std::max(start + 1, (size * (cell + 1) + kGridSide - 1) / kGridSide), size);
    return std::pair{start, end};
  };
  std::vector<glm::vec3> grid(kCells);
  for (std::uint32_t y = 0; y < kGridSide; ++y) {
    const auto [y0, y1] = span_of(h, y);
    for (std::uint32_t x = 0; x < kGridSide; ++x) {
      const auto [x0, x1] = span_of(w, x);
      glm::vec3 sum(0.0f);
      for (std::uint64_t py = y0; py < y1; ++py) {
        for (std::uint64_t px = x0; px < x1; ++px) {
          const auto& rgb = palette.colours[picture->pixels[py * w + px]];
          sum += glm::vec3(table[rgb[0]], table[rgb[1]], table[rgb[2]]);
        }
      }
      grid[std::size_t{y} * kGridSide + x] = sum / static_cast<float>((y1 - y0) * (x1 - x0));
    }
  }
  return grid;
}

std::uint8_t srgb_byte(float linear) {
  const float c = std::clamp(linear, 0.0f, 1.0f);
  const float encoded = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  return static_cast<std::uint8_t>(std::min(encoded * 255.0f + 0.5f, 255.0f));
}

std::array<std::vector<std::uint8_t>, kClassicLevels> classic_levels(std::span<const glm::vec3> grid) {
  std::array<std::vector<std::uint8_t>, kClassicLevels> levels;
  std::vector<glm::vec3> level(grid.begin(), grid.end());
  std::size_t side = kGridSide;
  for (std::size_t k = 0; k < kClassicLevels; ++k) {
    auto& bytes = levels[k];
    bytes.reserve(side * side * 4);
    for (const glm::vec3& cell : level) {
      bytes.insert(bytes.end(), {srgb_byte(cell.r), srgb_byte(cell.g), srgb_byte(cell.b), 255});
    }
    if (side > 1) {
      const std::size_t next = side / 2;
      std::vector<glm::vec3> smaller(next * next);
      for (std::size_t y = 0; y < next; ++y) {
        for (std::size_t x = 0; x < next; ++x) {
          smaller[y * next + x] = 0.25f * (level[2 * y * side + 2 * x] + level[2 * y * side + 2 * x + 1] +
                                           level[(2 * y + 1) * side + 2 * x] + level[(2 * y + 1) * side + 2 * x + 1]);
        }
      }
      level = std::move(smaller);
      side = next;
    }
  }
  return levels;
}

Banking banking(std::uint32_t device_layer_limit, std::optional<std::uint32_t> bank_switch) {
  Banking result;
  result.bank_size = bank_switch && *bank_switch < device_layer_limit ? *bank_switch : device_layer_limit;
  result.budget = result.bank_size > std::numeric_limits<std::uint32_t>::max() / 2
                      ? std::numeric_limits<std::uint32_t>::max()
                      : result.bank_size * 2;
  return result;
}

std::vector<std::uint32_t> TexturePlan::bank_layers() const {
  if (second_bank == 0) {
    return {layers};
  }
  return {second_bank, layers - second_bank};
}

TexturePlan plan_textures(std::span<const zarn_formats::gaf::Gaf> sets, const remaster::Palette& palette,
                          const std::set<std::string>* used, Banking banks, bool remaster) {
  const auto started = std::chrono::steady_clock::now();
  const remaster::LinearTable table = remaster::linear_table();
  TexturePlan plan;
  plan.banking = banks;
  std::vector<FamilyRecord> families;
  std::vector<std::string> fallback_names;  // their entries point at the blank layer, made last
  std::unordered_set<std::string> seen;

  for (const auto& set : sets) {
    for (const auto& entry : set.entries) {
      const std::string name = zarn_base::ascii_lower(entry.name);
      if (entry.frames.empty() || seen.contains(name)) {
        continue;
      }
      if (used != nullptr && !used->contains(name)) {
        ++plan.left_out;
        continue;
      }
      const std::uint64_t frames = entry.frames.size();
      if (frames > kMaxFrames || plan.layers + frames >= banks.budget) {
        seen.insert(name);
        fallback_names.push_back(name);
        ++plan.fallbacks;
        logger()->warn("model texture {} ({} frames) exceeds the {}-layer/frame budget; using fallback", name, frames,
                       banks.budget);
        continue;
      }
      const std::uint32_t first = plan.layers;
      for (const auto& frame : entry.frames) {
        Picture picture{frame.image.pixels, frame.image.width, frame.image.height};
        if (auto mended = mend_pink_edges(picture, palette)) {
          picture.pixels = std::move(*mended);
          ++plan.mended;
        }
        plan.grids.push_back(colour_grid(picture, palette, table));
        plan.sources.emplace_back(std::move(picture));
        ++plan.layers;
      }
      glm::vec3 mean(0.0f);
      for (const glm::vec3& cell : plan.grids[first]) {
        mean += cell;
      }
      mean /= static_cast<float>(kCells);
      const bool team = frames == 10;
      const Finish finish = material_finish(name, mean, team);
      LayerMaterial material;
      material.roughness = finish.roughness;
      material.metallic = finish.metallic;
      material.team = team;
      material.emissive = emissive_texture(name);
      material.animated = frames != 1;
      material.tread = is_tread_texture(name);
      material.mottled = remaster::mottled(name);
      plan.materials.insert(plan.materials.end(), frames, material);
      families.push_back({remaster::family(name), static_cast<std::uint32_t>(frames), first,
                          0.2126f * mean.r + 0.7152f * mean.g + 0.0722f * mean.b});
      TextureInfo info;
      info.layer = first;
      info.frames = static_cast<std::uint32_t>(frames);
      info.roughness = finish.roughness;
      info.metallic = finish.metallic;
      info.emissive = material.emissive;
      info.colour = {srgb_byte(mean.r), srgb_byte(mean.g), srgb_byte(mean.b)};
      seen.insert(name);
      plan.by_name.add(name, info);
    }
  }

  // The blank layer.
  plan.grids.emplace_back(kCells, glm::vec3(1.0f));
  plan.sources.emplace_back();
  LayerMaterial blank;
  blank.roughness = 0.6f;
  blank.metallic = 0.05f;
  plan.materials.push_back(blank);
  ++plan.layers;
  for (const std::string& name : fallback_names) {
    TextureInfo fallback;
    fallback.layer = plan.blank_layer();
    fallback.frames = 1;
    fallback.roughness = 0.6f;
    fallback.metallic = 0.05f;
    fallback.colour = {255, 255, 255};
    plan.by_name.add(name, fallback);
  }
  if (plan.fallbacks > 0) {
    logger()->warn("model textures: {} entries use fallback; {}/{} layers allocated", plan.fallbacks, plan.layers,
                   banks.budget);
  }
  plan.second_bank = plan.layers > banks.bank_size ? banks.bank_size : 0;

  // Gains, family by family.
  plan.gains.assign(plan.layers, 1.0f);
  std::map<std::string, std::vector<std::uint32_t>> groups;
  for (std::uint32_t i = 0; i < families.size(); ++i) {
    groups[families[i].family].push_back(i);
  }
  for (const auto& [family, members] : groups) {
    const std::vector<float> gains = remaster::family_gains(family_brightness(families, members));
    for (std::size_t m = 0; m < members.size() && m < gains.size(); ++m) {
      const FamilyRecord& record = families[members[m]];
      std::fill_n(plan.gains.begin() + record.first_layer, record.frames, gains[m]);
    }
  }

  plan.paint_maps.reserve(plan.layers);
  std::vector<remaster::RemasterInput> inputs;
  inputs.reserve(plan.layers);
  for (std::uint32_t i = 0; i < plan.layers; ++i) {
    const auto& source = plan.sources[i];
    plan.paint_maps.push_back(source ? grey_map(source->pixels, source->width, source->height, palette, table)
                                     : std::nullopt);
    std::optional<remaster::Source> view;
    if (source) {
      view = remaster::Source{source->pixels, source->width, source->height};
    }
    inputs.push_back(remaster_request(view, plan.materials[i], plan.gains[i]));
  }
  if (remaster) {
    plan.remastered = remaster_layers(inputs, palette, table);
  }

  if (logger()->should_log(spdlog::level::info)) {
    const bool two = plan.second_bank != 0;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    logger()->info(
        "model textures: {} names{}, {} layers in {} bank{} ({} with a pink edge mended); Solvane's paint {}x{} "
        "({:.1f} MiB with its finish); built in {} ms",
        plan.by_name.size(),
        plan.left_out > 0 ? fmt::format(" ({} more no model paints with left out)", plan.left_out) : std::string(),
        plan.layers, two ? 2 : 1, two ? "s" : "", plan.mended, remaster::kSide, remaster::kSide,
        static_cast<double>(plan.layers) * 174760.0 / 1048576.0, ms);
  }
  return plan;
}

}  // namespace zarn_render::model
