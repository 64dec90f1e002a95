#include "zarn_render/sprites.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn_base/log.hpp"
#include "zarn_render/model/remaster.hpp"

namespace zarn_render::sprites {
namespace {

using zarn_formats::gaf::GafFrame;
using zarn_formats::image::Palette;

constexpr uint8_t kInside = 128;
constexpr int kShadowFadeTexels = 10;
constexpr int kCutSideOpaque = 3;
constexpr int kOutlineReach = 4;
constexpr int kDecalReach = 3;

auto logger() { return zarn_base::log::logger("zarn_render::sprites"); }

float smooth(float t) { return t * t * (3.0F - 2.0F * t); }

uint8_t to_alpha(float value) {
  return static_cast<uint8_t>(std::clamp(std::round(value), 0.0F, 255.0F));
}

size_t texel_count(uint32_t width, uint32_t height) { return size_t{width} * height; }

// The frame as RGBA: palette colours (black in a shadow) where drawn, transparent elsewhere.
std::vector<uint8_t> expand(const GafFrame& frame, const Palette& palette, bool black) {
  std::vector<uint8_t> rgba = frame.image.to_rgba(palette);
  if (black) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
      if (rgba[i + 3] != 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    }
  }
  return rgba;
}

std::array<float, 2> origin_of(const GafFrame& frame) {
  return {static_cast<float>(frame.x_offset), static_cast<float>(frame.y_offset)};
}

std::array<float, 2> size_of(const GafFrame& frame) {
  return {static_cast<float>(frame.image.width), static_cast<float>(frame.image.height)};
}

// Softens a painted shadow: a blurred alpha, faded towards the sides the painting runs past.
void soften_shadow(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba) {
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const auto inside = [&](int x, int y) { return rgba[(size_t(y) * width + size_t(x)) * 4 + 3] >= kInside; };
  int left = 0, right = 0, top = 0, bottom = 0;
  for (int y = 0; y < h; ++y) {
    left += inside(0, y);
    right += inside(w - 1, y);
  }
  for (int x = 0; x < w; ++x) {
    top += inside(x, 0);
    bottom += inside(x, h - 1);
  }
  const bool cut_left = left >= kCutSideOpaque;
  const bool cut_right = right >= kCutSideOpaque;
  const bool cut_top = top >= kCutSideOpaque;
  const bool cut_bottom = bottom >= kCutSideOpaque;

  std::vector<float> value(texel_count(width, height));
  for (size_t i = 0; i < value.size(); ++i) value[i] = rgba[i * 4 + 3];
  std::vector<float> next(value.size());
  const auto blur = [&](bool along_x) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int tap = -2; tap <= 2; ++tap) {
          const int tx = along_x ? x + tap : x;
          const int ty = along_x ? y : y + tap;
          if (tx >= 0 && tx < w && ty >= 0 && ty < h) sum += value[size_t(ty) * width + size_t(tx)];
        }
        next[size_t(y) * width + size_t(x)] = sum / 5.0F;
      }
    }
    value.swap(next);
  };
  blur(true);
  blur(false);
  blur(true);
  blur(false);

  const bool any_cut = cut_left || cut_right || cut_top || cut_bottom;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * width + size_t(x);
      uint8_t alpha = to_alpha(value[i]);
      if (any_cut) {
        float d = std::numeric_limits<float>::max();
        if (cut_left) d = std::min(d, static_cast<float>(x) + 0.5F);
        if (cut_right) d = std::min(d, static_cast<float>(w - x) - 0.5F);
        if (cut_top) d = std::min(d, static_cast<float>(y) + 0.5F);
        if (cut_bottom) d = std::min(d, static_cast<float>(h - y) - 0.5F);
        const float t = std::clamp(d / static_cast<float>(kShadowFadeTexels), 0.0F, 1.0F);
        alpha = to_alpha(std::min(255.0F, std::round(smooth(t) * static_cast<float>(alpha))));
      }
      rgba[i * 4 + 3] = alpha;
    }
  }
}

// The smallest distance from (x, y) to a texel of the other class within `reach`; positions outside
// the frame count as outside for an inside texel and are ignored for an outside one.
float distance_to_other(const std::vector<uint8_t>& rgba, int w, int h, int x, int y, int reach) {
  const auto inside_at = [&](int px, int py) { return rgba[(size_t(py) * size_t(w) + size_t(px)) * 4 + 3] >= kInside; };
  const bool inside = inside_at(x, y);
  float best = std::numeric_limits<float>::max();
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const int px = x + dx;
      const int py = y + dy;
      const bool in_frame = px >= 0 && px < w && py >= 0 && py < h;
      const bool other = in_frame ? inside_at(px, py) != inside : inside;
      if (!other) continue;
      best = std::min(best, std::sqrt(static_cast<float>(dx * dx + dy * dy)));
    }
  }
  return best;
}

}  // namespace

void bleed_from(int32_t width, int32_t height, std::span<uint8_t> rgba, int32_t passes, uint8_t min_alpha) {
  if (width <= 0 || height <= 0) return;
  const size_t count = size_t(width) * size_t(height);
  if (rgba.size() < count * 4) return;
  std::vector<uint8_t> filled(count);
  for (size_t i = 0; i < count; ++i) filled[i] = rgba[i * 4 + 3] >= min_alpha;
  std::vector<uint8_t> snapshot;
  for (int32_t pass = 0; pass < passes; ++pass) {
    snapshot = filled;
    bool changed = false;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        if (snapshot[i]) continue;
        uint32_t sum[3] = {0, 0, 0};
        uint32_t sources = 0;
        for (int32_t dy = -1; dy <= 1; ++dy) {
          for (int32_t dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const int32_t nx = x + dx;
            const int32_t ny = y + dy;
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
            const size_t n = size_t(ny) * size_t(width) + size_t(nx);
            if (!snapshot[n]) continue;
            for (int c = 0; c < 3; ++c) sum[c] += rgba[n * 4 + size_t(c)];
            ++sources;
          }
        }
        if (sources == 0) continue;
        for (int c = 0; c < 3; ++c) rgba[i * 4 + size_t(c)] = static_cast<uint8_t>(sum[c] / sources);
        filled[i] = 1;
        changed = true;
      }
    }
    if (!changed) break;
  }
}

SpriteAtlas::SpriteAtlas(uint32_t initial_side, uint32_t device_max_side) {
  const uint32_t start = std::max(std::min(initial_side, device_max_side), 1U);
  width_ = height_ = grow_step_ = start;
  max_side_ = std::max(device_max_side, start);
  region_width_ = start;
  pixels_.assign(texel_count(width_, height_) * 4, 0);
  frames_.push_back(SpriteFrame{});
  rects_.push_back(Rect{});
}

void SpriteAtlas::recompute_uvs() {
  const float w = static_cast<float>(width_);
  const float h = static_cast<float>(height_);
  for (size_t i = 1; i < frames_.size(); ++i) {
    const Rect& r = rects_[i];
    frames_[i].uv = {static_cast<float>(r[0]) / w, static_cast<float>(r[1]) / h, static_cast<float>(r[0] + r[2]) / w,
                     static_cast<float>(r[1] + r[3]) / h};
  }
}

void SpriteAtlas::log_growth() const { logger()->info("sprite atlas grown to {} x {}", width_, height_); }

std::optional<uint32_t> SpriteAtlas::add_rgba_drawn(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                                                    std::array<float, 2> origin, std::array<float, 2> drawn_size) {
  if (width == 0 || height == 0) return std::nullopt;
  if (rgba.size() / 4 < texel_count(width, height)) return std::nullopt;
  // Cells and sides are compared in 64 bits: a picture near the 32-bit limit cannot wrap round.
  const uint64_t cell_width = uint64_t{width} + 2;
  const uint64_t cell_height = uint64_t{height} + 2;
  while (true) {
    if (cursor_x_ + cell_width > uint64_t{region_x_} + region_width_) {
      cursor_x_ = region_x_;
      shelf_y_ += shelf_height_;
      shelf_height_ = 0;
    }
    if (cursor_x_ + cell_width <= uint64_t{region_x_} + region_width_ && shelf_y_ + cell_height <= height_) break;
    if (height_ < max_side_) {
      height_ = static_cast<uint32_t>(std::min<uint64_t>(max_side_, uint64_t{height_} + grow_step_));
      pixels_.resize(texel_count(width_, height_) * 4, 0);
      recompute_uvs();
      log_growth();
    } else if (width_ < max_side_) {
      const uint32_t old_width = width_;
      const uint32_t new_width = static_cast<uint32_t>(std::min<uint64_t>(max_side_, uint64_t{width_} + grow_step_));
      std::vector<uint8_t> grown(texel_count(new_width, height_) * 4, 0);
      for (uint32_t row = 0; row < height_; ++row) {
        std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(size_t{row} * old_width * 4), size_t{old_width} * 4,
                    grown.begin() + static_cast<std::ptrdiff_t>(size_t{row} * new_width * 4));
      }
      pixels_.swap(grown);
      region_x_ = old_width;
      region_width_ = new_width - old_width;
      cursor_x_ = old_width;
      shelf_y_ = 0;
      shelf_height_ = 0;
      width_ = new_width;
      recompute_uvs();
      log_growth();
    } else {
      if (!warned_full_) {
        logger()->warn(
            "sprite atlas full at {} x {} (the largest this graphics card takes): a {} x {} frame and any more are "
            "left out",
            width_, height_, width, height);
        warned_full_ = true;
      }
      return std::nullopt;
    }
  }

  const uint32_t x = cursor_x_;
  const uint32_t y = shelf_y_;
  for (uint32_t i = 0; i < cell_height; ++i) {
    const uint32_t source_row = std::clamp<uint32_t>(i, 1, height) - 1;
    for (uint32_t j = 0; j < cell_width; ++j) {
      const uint32_t source_column = std::clamp<uint32_t>(j, 1, width) - 1;
      const size_t source = (size_t{source_row} * width + source_column) * 4;
      const size_t target = (size_t{y + i} * width_ + x + j) * 4;
      const bool interior = i >= 1 && i <= height && j >= 1 && j <= width;
      pixels_[target] = rgba[source];
      pixels_[target + 1] = rgba[source + 1];
      pixels_[target + 2] = rgba[source + 2];
      pixels_[target + 3] = interior ? rgba[source + 3] : 0;
    }
  }
  const float w = static_cast<float>(width_);
  const float h = static_cast<float>(height_);
  frames_.push_back(SpriteFrame{{static_cast<float>(x + 1) / w, static_cast<float>(y + 1) / h,
                                 static_cast<float>(x + 1 + width) / w, static_cast<float>(y + 1 + height) / h},
                                {drawn_size[0], drawn_size[1], origin[0], origin[1]}});
  rects_.push_back(Rect{x + 1, y + 1, width, height});
  cursor_x_ += static_cast<uint32_t>(cell_width);
  shelf_height_ = std::max(shelf_height_, static_cast<uint32_t>(cell_height));
  dirty_ = true;
  return static_cast<uint32_t>(frames_.size() - 1);
}

std::optional<uint32_t> SpriteAtlas::add_gaf(const GafFrame& frame, const Palette& palette, bool shadow) {
  const uint32_t width = frame.image.width;
  const uint32_t height = frame.image.height;
  if (width == 0 || height == 0) return std::nullopt;
  std::vector<uint8_t> rgba = expand(frame, palette, shadow);
  if (rgba.size() / 4 < texel_count(width, height)) return std::nullopt;
  if (shadow) {
    soften_shadow(width, height, rgba);
  } else {
    bleed_from(static_cast<int32_t>(width), static_cast<int32_t>(height), rgba, 2, kInside);
  }
  return add_rgba_drawn(width, height, rgba, origin_of(frame), size_of(frame));
}

std::optional<uint32_t> SpriteAtlas::add_gaf_outlined(const GafFrame& frame, const Palette& palette) {
  const uint32_t width = frame.image.width;
  const uint32_t height = frame.image.height;
  if (width == 0 || height == 0) return std::nullopt;
  std::vector<uint8_t> rgba = expand(frame, palette, false);
  if (rgba.size() / 4 < texel_count(width, height)) return std::nullopt;
  if (calm) zarn_render::model::remaster::calm_sprite(width, height, rgba);
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  std::vector<uint8_t> alpha(texel_count(width, height));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * width + size_t(x);
      const bool inside = rgba[i * 4 + 3] >= kInside;
      const float g = distance_to_other(rgba, w, h, x, y, kOutlineReach);
      const float s = std::min(g - 0.5F, 3.0F);
      const float a = std::clamp(((inside ? s : -s) + 0.35F) / 6.0F + 0.5F, 0.0F, 1.0F);
      alpha[i] = to_alpha(std::min(255.0F, std::round(a * 255.0F)));
    }
  }
  bleed_from(w, h, rgba, 4, kInside);
  for (size_t i = 0; i < alpha.size(); ++i) rgba[i * 4 + 3] = alpha[i];
  return add_rgba_drawn(width, height, rgba, origin_of(frame), size_of(frame));
}

std::optional<uint32_t> SpriteAtlas::add_gaf_decal(const GafFrame& frame, const Palette& palette, bool keep_edges) {
  const uint32_t width = frame.image.width;
  const uint32_t height = frame.image.height;
  if (width == 0 || height == 0) return std::nullopt;
  std::vector<uint8_t> rgba = expand(frame, palette, false);
  if (rgba.size() / 4 < texel_count(width, height)) return std::nullopt;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  bleed_from(w, h, rgba, 2, kInside);
  if (!keep_edges) {
    std::vector<float> depth(texel_count(width, height), 0.0F);
    double depth_sum = 0;
    size_t inside_count = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * width + size_t(x);
        if (rgba[i * 4 + 3] < kInside) continue;
        const float l = std::min(3.0F, distance_to_other(rgba, w, h, x, y, kDecalReach));
        const float e = std::clamp((l - 0.5F) * 0.5F, 0.0F, 1.0F);
        depth[i] = smooth(e);
        depth_sum += depth[i];
        ++inside_count;
      }
    }
    const float mean = static_cast<float>(depth_sum / static_cast<double>(std::max<size_t>(inside_count, 1))) - 0.5F;
    const float r = smooth(std::clamp(mean / 0.2F, 0.0F, 1.0F));
    for (size_t i = 0; i < depth.size(); ++i) {
      if (rgba[i * 4 + 3] < kInside) {
        rgba[i * 4 + 3] = 0;
        continue;
      }
      rgba[i * 4 + 3] = to_alpha(std::min(255.0F, std::round((1.0F - r * (1.0F - depth[i])) * 255.0F)));
    }
  }
  return add_rgba_drawn(width, height, rgba, origin_of(frame), size_of(frame));
}

std::optional<uint32_t> SpriteAtlas::add_reduced(const zarn_formats::gaf::reader::ReducedFrame& frame) {
  const uint32_t width = frame.width;
  const uint32_t height = frame.height;
  if (width == 0 || height == 0) return std::nullopt;
  if (frame.rgba.size() / 4 < texel_count(width, height)) return std::nullopt;
  std::vector<uint8_t> rgba(frame.rgba.begin(), frame.rgba.begin() + static_cast<std::ptrdiff_t>(texel_count(width, height) * 4));
  bleed_from(static_cast<int32_t>(width), static_cast<int32_t>(height), rgba, 2, 1);

  const float scale = static_cast<float>(frame.factor);
  const std::array<float, 2> origin{static_cast<float>(frame.x_offset), static_cast<float>(frame.y_offset)};
  uint32_t min_x = width, min_y = height, max_x = 0, max_y = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (rgba[(size_t{y} * width + x) * 4 + 3] == 0) continue;
      min_x = std::min(min_x, x);
      min_y = std::min(min_y, y);
      max_x = std::max(max_x, x);
      max_y = std::max(max_y, y);
    }
  }
  if (min_x > max_x) {
    const std::array<uint8_t, 4> clear{0, 0, 0, 0};
    return add_rgba_drawn(1, 1, clear, origin, {scale, scale});
  }
  const uint32_t x0 = min_x >= 2 ? min_x - 2 : 0;
  const uint32_t y0 = min_y >= 2 ? min_y - 2 : 0;
  const uint32_t x1 = std::min(max_x + 2, width - 1);
  const uint32_t y1 = std::min(max_y + 2, height - 1);
  const uint32_t crop_width = x1 - x0 + 1;
  const uint32_t crop_height = y1 - y0 + 1;
  std::vector<uint8_t> cropped(texel_count(crop_width, crop_height) * 4);
  for (uint32_t row = 0; row < crop_height; ++row) {
    std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>((size_t{y0 + row} * width + x0) * 4), size_t{crop_width} * 4,
                cropped.begin() + static_cast<std::ptrdiff_t>(size_t{row} * crop_width * 4));
  }
  return add_rgba_drawn(crop_width, crop_height, cropped,
                        {origin[0] - scale * static_cast<float>(x0), origin[1] - scale * static_cast<float>(y0)},
                        {scale * static_cast<float>(crop_width), scale * static_cast<float>(crop_height)});
}

}  // namespace zarn_render::sprites
