#include "zarn_ui/badges.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "zarn_base/log.hpp"
#include "zarn_gui/textures.hpp"
#include "zarn_image/lanczos.hpp"
#include "zarn_image/png.hpp"
#include "embed.hpp"

// The built-in placeholder atlases, written at build time (the folder is given by CMake).
ZARN_UI_EMBED(zarn_ui_atlas_badges, ZARN_UI_BADGES_DIR "/badges.png");
ZARN_UI_EMBED(zarn_ui_atlas_insignia, ZARN_UI_BADGES_DIR "/insignia.png");

namespace zarn_ui::badges {
namespace {

using zarn_gui::Rect;

constexpr const char* kLogTarget = "zarn_ui::badges";
constexpr float kCellShare = 0.9F;
constexpr uint32_t kSmallCell = 32;
constexpr uint32_t kMiddleCell = 64;

std::atomic<AchievementFind> g_find{nullptr};

// The whole texture of one cell size and grey flag: the picture resampled and recoloured.
std::optional<zarn_gui::ImageData> texture_pixels(const Picture& picture, uint32_t size, bool grey) {
  std::vector<uint8_t> rgba;
  uint32_t width = picture.width;
  uint32_t height = picture.height;
  if (size == kCellPixels) {
    rgba = picture.rgba;
  } else {
    width = size * picture.width / kCellPixels;
    height = size * picture.height / kCellPixels;
    auto resized = zarn_image::resize_rgba(picture.rgba, picture.width, picture.height, width, height);
    if (!resized) return std::nullopt;
    rgba = std::move(*resized);
  }
  if (grey) make_grey(rgba);
  return zarn_gui::ImageData{{width, height}, std::move(rgba), zarn_gui::Alpha::Straight};
}

bool spawn_detached(void (*work)()) {
  try {
    std::thread(work).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void decode_both() {
  BADGES.picture();
  INSIGNIA.picture();
}

// Whether a widget's square can be seen this frame.
bool shows(zarn_gui::Region& region, Rect rect) {
  return region.visible() && !region.ctx().will_discard() && rect.intersect(region.clip_rect()).is_positive();
}

}  // namespace

struct Atlas::State {
  std::once_flag once;
  std::atomic<bool> started{false};
  std::optional<Picture> picture;
};

Atlas::Atlas(std::string_view name, zarn_base::ByteView png, uint32_t width, uint32_t height)
    : name_(name), png_(png), width_(width), height_(height), state_(std::make_unique<State>()) {}

Atlas::~Atlas() = default;

const Picture* Atlas::picture() const {
  std::call_once(state_->once, [&] {
    state_->started = true;
    const zarn_image::PngLimits limits{
        .max_width = width_, .max_height = height_, .max_memory_bytes = uint64_t{width_} * height_ * 4 + (1U << 20U)};
    auto rgba = zarn_image::png_rgba(png_, limits);
    if (rgba && rgba->size() != size_t{width_} * height_ * 4) {
      rgba = std::unexpected("the picture is not " + std::to_string(width_) + " × " + std::to_string(height_) + " pixels");
    }
    if (!rgba) {
      zarn_base::log::logger(kLogTarget)->warn("{}: {}", name_, rgba.error());
      return;
    }
    state_->picture = Picture{width_, height_, std::move(*rgba)};
  });
  return state_->picture ? &*state_->picture : nullptr;
}

bool Atlas::started() const { return state_->started; }

void Atlas::paint(zarn_gui::Context& ctx, zarn_gui::Painter& painter, Rect rect, uint32_t cell, bool grey) const {
  const uint32_t size = cell_size(rect, ctx.pixels_per_point());
  const zarn_gui::Id key = zarn_gui::Id::of(kLogTarget).with(name_).with(uint64_t{size}, uint64_t{grey});
  std::optional<zarn_gui::TextureId> texture = ctx.memory().get<zarn_gui::TextureId>(key);
  if (!texture) {
    const Picture* source = picture();
    if (source == nullptr) return;
    auto pixels = texture_pixels(*source, size, grey);
    if (!pixels) return;
    std::string name = std::string(name_) + " " + std::to_string(size) + (grey ? " grey" : "");
    auto made = ctx.textures().set(name, std::move(*pixels), {zarn_gui::TextureFilter::Linear, zarn_gui::TextureWrap::Clamp});
    if (!made) return;  // a refused texture leaves the picture out
    texture = *made;
    ctx.memory().insert(key, *texture);
  }
  const std::optional<zarn_gui::ImageSize> texels = ctx.textures().size(*texture);
  if (!texels || texels->width == 0 || texels->height == 0) return;
  const zarn_gui::Vec2 s{static_cast<float>(size) / static_cast<float>(texels->width),
                         static_cast<float>(size) / static_cast<float>(texels->height)};
  const zarn_gui::Vec2 corner{s.x * static_cast<float>(cell % kColumns), s.y * static_cast<float>(cell / kColumns)};
  painter.image(*texture, rect, {corner, corner + s}, zarn_gui::Color32::white());
}

const Atlas& BADGES = *new Atlas("achievement badges", zarn_ui::detail::embedded(zarn_ui_atlas_badges, zarn_ui_atlas_badges_end),
                                 kColumns * kCellPixels, 9 * kCellPixels);
const Atlas& INSIGNIA = *new Atlas("rank insignia", zarn_ui::detail::embedded(zarn_ui_atlas_insignia, zarn_ui_atlas_insignia_end),
                                   kColumns * kCellPixels, 2 * kCellPixels);

void preload() { detail::preload_with(&spawn_detached); }

void detail::preload_with(bool (*spawn)(void (*work)())) {
  if (BADGES.started() && INSIGNIA.started()) return;
  if (!spawn(&decode_both)) {
    zarn_base::log::logger(kLogTarget)->warn("failed to spawn thread: the badges are decoded on first use instead");
  }
}

uint32_t cell_size(Rect rect, float pixels_per_point) {
  const float p = std::max(rect.width(), rect.height()) * pixels_per_point * kCellShare;
  if (p <= static_cast<float>(kSmallCell)) return kSmallCell;
  if (p <= static_cast<float>(kMiddleCell)) return kMiddleCell;
  return kCellPixels;
}

void make_grey(std::span<uint8_t> rgba) {
  constexpr float kShare = 0.42F;
  constexpr float kLift = 14.0F;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const float l = (0.3F * rgba[i] + 0.59F * rgba[i + 1] + 0.11F * rgba[i + 2]) * kShare + kLift;
    rgba[i] = static_cast<uint8_t>(std::min(std::trunc(l), 255.0F));
    rgba[i + 1] = static_cast<uint8_t>(std::min(std::trunc(l + 2.0F), 255.0F));
    rgba[i + 2] = static_cast<uint8_t>(std::min(std::trunc(l + 5.0F), 255.0F));
  }
}

void set_achievement_find(AchievementFind find) { g_find = find; }

uint32_t achievement_cell(std::string_view id) {
  const AchievementFind find = g_find;
  const std::optional<size_t> position = find != nullptr ? find(id) : std::nullopt;
  return position && *position < kAchievements ? static_cast<uint32_t>(*position) : 0;
}

zarn_gui::Response badge(zarn_gui::Region& region, std::string_view id, uint8_t state, float side) {
  const zarn_gui::Response response = region.allocate({side, side}, zarn_gui::Sense::hover());
  if (shows(region, response.rect)) {
    const uint32_t cell = state == kSecret ? kSecretCell : achievement_cell(id);
    BADGES.paint(region.ctx(), region.painter(), response.rect, cell, state == kNotEarned);
  }
  return response;
}

zarn_gui::Response insignia(zarn_gui::Region& region, uint32_t number, float side) {
  const zarn_gui::Response response = region.allocate({side, side}, zarn_gui::Sense::hover());
  if (shows(region, response.rect)) {
    INSIGNIA.paint(region.ctx(), region.painter(), response.rect, std::min(number, kTopInsignia), false);
  }
  return response;
}

}  // namespace zarn_ui::badges
