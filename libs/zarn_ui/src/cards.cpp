#include "zarn_ui/cards.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "zarn_ui/fonts.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/scroll.hpp"
#include "zarn_ui/widgets.hpp"

namespace zarn_ui::widgets {
namespace {

using zarn_gui::Color32;
using zarn_gui::Rect;
using zarn_gui::Shape;
using zarn_gui::Vec2;

constexpr double kPressSeconds = 0.22;

Shape gradient(Rect r, Color32 c00, Color32 c10, Color32 c01, Color32 c11) {
  zarn_gui::Mesh m;
  m.vertices = {{r.min, {}, c00}, {{r.max.x, r.min.y}, {}, c10}, {{r.min.x, r.max.y}, {}, c01}, {r.max, {}, c11}};
  m.indices = {0, 1, 2, 1, 3, 2};
  return Shape{zarn_gui::MeshShape{std::make_shared<const zarn_gui::Mesh>(std::move(m))}};
}

Shape ring(Rect rect, float width, Color32 colour) {
  return Shape{zarn_gui::RectShape{.rect = rect.expand(3.0F), .radius = zarn_gui::CornerRadius::same(3.0F),
                                   .fill = Color32::transparent(), .stroke = {width, colour},
                                   .stroke_kind = zarn_gui::StrokeKind::Outside}};
}

RichText title_text(std::string_view english) {
  return RichText{.text = std::string(i18n::t(english)), .family = theme::strong(13.5F).family, .size = 13.5F,
                  .letter_spacing = i18n::CJK.load() ? 0.0F : 1.6F};
}

}  // namespace

void paint_focus_ring(zarn_gui::Painter& painter, Rect rect) {
  painter.add(ring(rect, 4.0F, {0, 0, 0, 255}));
  painter.add(ring(rect, 2.0F, {242, 210, 124, 255}));
}

void focus_ring(zarn_gui::Region& region, const zarn_gui::Response& response, Rect rect) {
  if (!region.ctx().window_focused() || region.ctx().focused() != response.id) return;
  paint_focus_ring(region.painter(), rect);
}

float press_light(zarn_gui::Region& region, const zarn_gui::Response& response) {
  zarn_gui::Context& ctx = region.ctx();
  const zarn_gui::Id key = response.id.with("zarn_ui::widgets::pressed_at");
  const double now = ctx.time();
  if (response.clicked) ctx.memory().insert(key, now);
  if (motion::reduced_flashes(ctx)) return 0.0F;
  const auto at = ctx.memory().get<double>(key);
  if (!at) return 0.0F;
  const double e = now - *at;
  if (!(e < kPressSeconds)) return 0.0F;
  ctx.request_repaint();
  const double k = std::clamp(1.0 - e / kPressSeconds, 0.0, 1.0);
  return static_cast<float>(k * k);
}

void gradient_h(zarn_gui::Painter& painter, Rect rect, Color32 left, Color32 right) {
  painter.add(gradient(rect, left, right, left, right));
}

void gradient_v(zarn_gui::Painter& painter, Rect rect, Color32 top, Color32 bottom) {
  painter.add(gradient(rect, top, top, bottom, bottom));
}

Shape card_background(zarn_gui::Context& ctx, Rect r, std::optional<Color32> accent) {
  std::vector<Shape> shapes{metal::plate(ctx, r, {31, 30, 26, 255}), metal::pipe_frame(r, 3.0F)};
  if (accent) {
    const Color32 lit = metal::lightened(*accent, 0.25F);
    const Color32 dark = metal::darkened_tint(*accent);
    shapes.push_back(metal::joint_plated(lit, dark, r.min.x + 4.8F, r.min.y + 4.8F, 9.0F));
    shapes.push_back(metal::joint_plated(lit, dark, r.max.x - 4.8F, r.min.y + 4.8F, 9.0F));
    shapes.push_back(metal::faded_lamp(*accent, {r.max.x - 20.0F, r.min.y + 20.0F}, 4.0F, 1.0F, 1.0F));
  }
  return Shape{zarn_gui::GroupShape{std::move(shapes)}};
}

namespace detail {

CardScope open_card(zarn_gui::Region& region) {
  const zarn_gui::ShapeIdx slot = region.painter().add_placeholder();
  const Rect available = region.available_rect();
  const zarn_gui::Margin m = zarn_gui::Margin::same(19.0F);
  zarn_gui::Region inner = region.child({{available.min.x + m.left, available.min.y + m.top},
                                         {available.max.x - m.right, available.max.y - m.bottom}},
                                        region.layout());
  inner.set_min_width(inner.available_size().x);
  return {slot, std::move(inner)};
}

zarn_gui::Response close_card(zarn_gui::Region& region, CardScope& scope, std::optional<Color32> accent) {
  const Rect used = scope.inner.used_rect();
  const Rect outer = used.expand(19.0F);
  region.painter().set(scope.slot, card_background(region.ctx(), outer, accent));
  region.advance_cursor_after_rect(outer);
  return region.interact(outer, region.next_auto_id(), zarn_gui::Sense::hover());
}

}  // namespace detail

Shape title_rivet(float cx, float cy) {
  return Shape{zarn_gui::GroupShape{
      {Shape{zarn_gui::CircleShape{{cx + 0.5F, cy + 0.8F}, 3.2F, {0, 0, 0, 140}, {}}},
       Shape{zarn_gui::CircleShape{{cx, cy}, 3.2F, {98, 96, 88, 255}, {0.8F, metal::kEdgeDark}}},
       Shape{zarn_gui::CircleShape{{cx - 0.96F, cy - 0.96F}, 1.28F, {120, 120, 120, 120}, {}}}}}};
}

void card_title(zarn_gui::Region& region, std::string_view english) {
  const Rect available = region.available_rect();
  const Vec2 top_left = region.cursor();
  const bool rtl = region.layout().main == zarn_gui::Direction::RightToLeft;
  const zarn_gui::Layout row = rtl ? zarn_gui::Layout::right_to_left() : zarn_gui::Layout::left_to_right();
  float right = available.max.x;
  region.with_layout(row, [&](zarn_gui::Region& inner) {
    inner.set_min_width(inner.available_size().x);
    const Rect cell = inner.allocate_space({8.0F, 15.0F});
    inner.add_space(7.0F - inner.style().spacing.item_spacing.x);
    const RichText text = title_text(english);
    const Galley laid = galley(inner, text);
    const zarn_gui::Response label = inner.allocate(laid->size() + Vec2{2.0F, 2.0F}, zarn_gui::Sense::hover());
    inner.ctx().add_access_node({label.id, zarn_gui::Role::Label, text.text, {}, label.rect});
    metal::embossed(inner.painter(), laid, kCardTitleColour, label.rect.min.x + 1.0F, label.rect.min.y);
    inner.painter().add(title_rivet(cell.center().x, label.rect.min.y + (label.rect.height() - 2.0F) / 2.0F - 0.4F));
    right = std::max(inner.used_rect().max.x, available.max.x);
  });
  region.add_space(4.0F);
  scroll::keep_whole(region.ctx(), region.layer(), {top_left, {right, region.cursor().y + 12.0F}});
}

Rect card_title_at(zarn_gui::Region& region, zarn_gui::Painter& painter, std::string_view english, Vec2 at) {
  const Galley laid = galley(region, title_text(english));
  const Vec2 size = laid->size();
  metal::embossed(painter, laid, kCardTitleColour, at.x + 16.0F, at.y);
  painter.add(title_rivet(at.x + 4.0F, at.y + size.y / 2.0F - 0.6F));
  return {at, {at.x + size.x + 17.0F, at.y + size.y + 2.0F}};
}

}  // namespace zarn_ui::widgets
