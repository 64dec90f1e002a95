#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_ui/badges.hpp"

namespace {

using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::ImageShape;
using zarn_gui::Rect;
using zarn_gui::Region;
using zarn_gui::Vec2;
namespace badges = zarn_ui::badges;

// The achievement table stand-in: 134 ids "feat_0" … "feat_133" in order.
std::optional<size_t> find_feat(std::string_view id) {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < badges::kAchievements; ++i) out.push_back("feat_" + std::to_string(i));
    return out;
  }();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == id) return i;
  }
  return std::nullopt;
}

zarn_gui::Harness harness_at(float pixels_per_point) {
  zarn_gui::HarnessOptions options;
  options.screen_size = {320.0F, 240.0F};
  options.pixels_per_point = pixels_per_point;
  auto harness = zarn_gui::Harness::create(options);
  if (!harness) std::abort();
  return std::move(*harness);
}

// The image shapes a body paints into a region over the screen, clipped to `clip`.
std::vector<ImageShape> images(Context& ctx, Rect clip, const std::function<void(Region&)>& body) {
  zarn_gui::PaintList list;
  Region region(ctx, {zarn_gui::Order::Middle, 1}, Id::of("r"), ctx.screen_rect(), zarn_gui::Painter(list, clip));
  body(region);
  std::vector<ImageShape> out;
  for (const auto& c : list.shapes()) {
    if (const auto* image = std::get_if<ImageShape>(&c.shape.kind)) out.push_back(*image);
  }
  return out;
}

uint8_t alpha_at(const badges::Picture& p, uint32_t x, uint32_t y) { return p.rgba[(size_t{y} * p.width + x) * 4 + 3]; }

TEST(Badges, CellSizeFollowsTheDrawnPixels) {
  struct Case {
    Rect rect;
    float ppp;
    uint32_t size;
  };
  for (const Case& c : {Case{{{0, 0}, {30, 30}}, 2.0F, 64}, Case{{{0, 0}, {40, 40}}, 2.0F, 128},
                        Case{{{0, 0}, {17, 17}}, 2.0F, 32}, Case{{{0, 0}, {35, 35}}, 2.0F, 64},
                        Case{{{0, 0}, {36, 36}}, 2.0F, 128}, Case{{{0, 0}, {10, 40}}, 1.0F, 64},
                        Case{{{0, 0}, {0, 0}}, 1.0F, 32}}) {
    EXPECT_EQ(badges::cell_size(c.rect, c.ppp), c.size) << c.rect.width() << "x" << c.rect.height() << " @" << c.ppp;
  }
}

TEST(Badges, GreyIsADimBlueTingedShareOfTheLuminance) {
  // L = (0.3 r + 0.59 g + 0.11 b) × 0.42 + 14; the channels are L, L + 2 and L + 5, cut; alpha stays.
  struct Case {
    std::array<uint8_t, 4> in, out;
  };
  for (const Case& c : {Case{{0, 0, 0, 255}, {14, 16, 19, 255}}, Case{{255, 255, 255, 9}, {121, 123, 126, 9}},
                        Case{{100, 200, 50, 7}, {78, 80, 83, 7}}, Case{{255, 0, 0, 0}, {46, 48, 51, 0}}}) {
    std::array<uint8_t, 4> px = c.in;
    badges::make_grey(px);
    EXPECT_EQ(px, c.out) << int{c.in[0]} << "," << int{c.in[1]} << "," << int{c.in[2]};
  }
}

TEST(Badges, BuiltInAtlasesHaveTheirLayout) {
  struct Case {
    const badges::Atlas* atlas;
    uint32_t width, height, last_cell;
  };
  for (const Case& c : {Case{&badges::BADGES, 2048, 1152, badges::kSecretCell},
                        Case{&badges::INSIGNIA, 2048, 256, badges::kTopInsignia}}) {
    const badges::Picture* p = c.atlas->picture();
    ASSERT_NE(p, nullptr) << c.atlas->name();
    ASSERT_EQ(p->width, c.width);
    ASSERT_EQ(p->height, c.height);
    ASSERT_EQ(p->rgba.size(), size_t{c.width} * c.height * 4);
    // Every drawn cell has an opaque middle; the cell after the last one is empty.
    for (uint32_t cell = 0; cell <= c.last_cell + 1; ++cell) {
      const uint32_t x = cell % 16 * 128 + 64;
      const uint32_t y = cell / 16 * 128 + 56;
      EXPECT_EQ(alpha_at(*p, x, y), cell <= c.last_cell ? 255 : 0) << c.atlas->name() << " cell " << cell;
    }
  }
}

TEST(Badges, WidgetsPickTheirCellAndTextureBeforePreload) {
  badges::set_achievement_find(&find_feat);
  zarn_gui::Harness harness = harness_at(2.0F);
  struct Case {
    std::string id;
    uint8_t state;
    float side;
    uint32_t cell, size;
    bool grey;
  };
  const std::vector<Case> cases{
      {"feat_17", badges::kEarned, 30, 17, 64, false},       {"feat_133", badges::kNotEarned, 40, 133, 128, true},
      {"feat_17", badges::kSecret, 40, 134, 128, false},     {"no_such_feat", badges::kEarned, 96, 0, 128, false},
      {"feat_1", badges::kNotEarned, 10, 1, 32, true},       {"FEAT_1", badges::kEarned, 10, 0, 32, false},
  };
  std::vector<zarn_gui::TextureId> first;
  for (int frame = 0; frame < 2; ++frame) {
    harness.run([&](Context& ctx) {
      for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const auto shown = images(ctx, Rect::everything(), [&](Region& r) {
          const auto response = badges::badge(r, c.id, c.state, c.side);
          EXPECT_EQ(response.rect.size(), (Vec2{c.side, c.side}));
          EXPECT_FALSE(response.sense.click);
        });
        ASSERT_EQ(shown.size(), 1U) << c.id;
        const std::string name = "achievement badges " + std::to_string(c.size) + (c.grey ? " grey" : "");
        ASSERT_EQ(ctx.textures().find(name), shown[0].texture) << name;
        const auto texels = ctx.textures().size(shown[0].texture);
        ASSERT_EQ(*texels, (zarn_gui::ImageSize{16 * c.size, 9 * c.size})) << name;
        const Vec2 s{1.0F / 16.0F, 1.0F / 9.0F};
        EXPECT_FLOAT_EQ(shown[0].uv.min.x, s.x * static_cast<float>(c.cell % 16)) << c.id;
        EXPECT_FLOAT_EQ(shown[0].uv.min.y, s.y * static_cast<float>(c.cell / 16)) << c.id;
        EXPECT_FLOAT_EQ(shown[0].uv.max.x, shown[0].uv.min.x + s.x);
        EXPECT_FLOAT_EQ(shown[0].uv.max.y, shown[0].uv.min.y + s.y);
        EXPECT_EQ(shown[0].tint, zarn_gui::Color32::white());
        if (frame == 0) first.push_back(shown[0].texture);
        else EXPECT_EQ(shown[0].texture, first[k]) << "made again: " << name;
      }
      // Insignia: never grey, numbers above 20 show 20.
      for (const uint32_t number : {0U, 5U, 20U, 21U, 4000000000U}) {
        const auto shown = images(ctx, Rect::everything(), [&](Region& r) { badges::insignia(r, number, 60); });
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(ctx.textures().find("rank insignia 128"), shown[0].texture);
        const uint32_t cell = std::min(number, 20U);
        EXPECT_FLOAT_EQ(shown[0].uv.min.x, static_cast<float>(cell % 16) / 16.0F) << number;
        EXPECT_FLOAT_EQ(shown[0].uv.min.y, static_cast<float>(cell / 16) / 2.0F) << number;
      }
    });
  }
  badges::set_achievement_find(nullptr);
}

TEST(Badges, HiddenOrClippedBadgesMakeNoTexture) {
  badges::set_achievement_find(&find_feat);
  zarn_gui::Harness harness = harness_at(1.0F);
  harness.run([&](Context& ctx) {
    // Clipped away (scrolled out), then in an invisible region.
    EXPECT_TRUE(images(ctx, {{0, 200}, {320, 240}}, [](Region& r) { badges::badge(r, "feat_3", 0, 96); }).empty());
    EXPECT_TRUE(images(ctx, Rect::everything(), [](Region& r) {
                  r.set_visible(false);
                  badges::badge(r, "feat_3", 1, 96);
                  badges::insignia(r, 3, 96);
                }).empty());
    EXPECT_FALSE(ctx.textures().find("achievement badges 128").has_value());
    EXPECT_FALSE(ctx.textures().find("achievement badges 128 grey").has_value());
    EXPECT_FALSE(ctx.textures().find("rank insignia 128").has_value());
  });
  badges::set_achievement_find(nullptr);
}

TEST(Badges, AnUndecodableAtlasWarnsOnceAndPaintsNothing) {
  static const std::array<std::byte, 8> kNotAPng{};
  const badges::Atlas broken("broken atlas", kNotAPng, 256, 128);
  zarn_base::testing::LogCapture log;
  zarn_gui::Harness harness = harness_at(1.0F);
  for (int frame = 0; frame < 2; ++frame) {
    harness.run([&](Context& ctx) {
      zarn_gui::PaintList list;
      zarn_gui::Painter painter(list, Rect::everything());
      broken.paint(ctx, painter, {{0, 0}, {64, 64}}, 0, false);
      EXPECT_TRUE(list.empty());
    });
  }
  EXPECT_TRUE(broken.started());
  EXPECT_EQ(broken.picture(), nullptr);
  const auto warnings = log.texts("zarn_ui::badges", spdlog::level::warn);
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].rfind("broken atlas: ", 0), 0U) << warnings[0];
}

TEST(Badges, PreloadDecodesOnceAndAFailedThreadFallsBackToFirstUse) {
  if (badges::BADGES.started()) GTEST_SKIP() << "the badges were decoded by an earlier test of this process";
  {
    zarn_base::testing::LogCapture log;
    badges::detail::preload_with([](void (*)()) { return false; });
    EXPECT_TRUE(log.contains("zarn_ui::badges", spdlog::level::warn, "failed to spawn thread"));
    EXPECT_FALSE(badges::BADGES.started());
  }
  badges::preload();
  // The interface thread and the preload thread share one decoded picture.
  const badges::Picture* badges_picture = badges::BADGES.picture();
  ASSERT_NE(badges_picture, nullptr);
  EXPECT_EQ(badges::BADGES.picture(), badges_picture);
  EXPECT_NE(badges::INSIGNIA.picture(), nullptr);
  // Once both are decoded, preloading starts nothing.
  static bool spawned = false;
  badges::detail::preload_with([](void (*)()) { return spawned = true; });
  EXPECT_FALSE(spawned);
}

}  // namespace
