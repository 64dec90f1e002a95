// Scenes of the interface toolkit layer.
#include <imgui.h>

#include <cmath>
#include <numbers>

#include "scene.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/popups.hpp"
#include "zarn_gui/scroll_area.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

using namespace zarn_gui;

constexpr Color32 kSteel{96, 104, 112, 255};
constexpr Color32 kBronze{176, 128, 64, 255};
constexpr Color32 kEdge{16, 15, 13, 255};
constexpr Color32 kText{230, 226, 214, 255};

ImageData checker(uint32_t side) {
  ImageData image{{side, side}, {}, Alpha::Straight};
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      const bool dark = ((x / (side / 2)) + (y / (side / 2))) % 2 == 0;
      image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(dark ? 60 : 200), static_cast<uint8_t>(dark ? 90 : 180),
                                           static_cast<uint8_t>(dark ? 140 : 90), 255});
    }
  }
  return image;
}

void shapes(Context& ctx, TextureId checker_texture) {
  Painter back = ctx.layer_painter({Order::Background, 1});
  const Rect screen = ctx.screen_rect();
  back.rect_filled(screen, {}, {28, 30, 33, 255});

  // Rectangles: radii, stroke placement, a soft shadow.
  back.add(Shape{RectShape{.rect = {{24, 28}, {184, 108}}, .fill = {0, 0, 0, 200}, .blur_width = 16.0F}});
  back.add(Shape{RectShape{.rect = {{20, 20}, {180, 100}}, .radius = CornerRadius::same(10), .fill = kSteel,
                           .stroke = {2.0F, kEdge}, .stroke_kind = StrokeKind::Inside}});
  back.add(Shape{RectShape{.rect = {{200, 20}, {280, 100}}, .radius = {20, 0, 0, 20}, .fill = kBronze,
                           .stroke = {4.0F, {240, 240, 240, 255}}, .stroke_kind = StrokeKind::Outside}});
  back.add(Shape{RectShape{.rect = {{300, 20}, {380, 100}}, .fill = premultiply(80, 160, 255, 128),
                           .stroke = {6.0F, premultiply(255, 255, 255, 160)}, .stroke_kind = StrokeKind::Middle}});

  // Circles, segments, a path, a curve.
  back.circle_filled({60, 150}, 30, {200, 40, 30, 255});
  back.add(Shape{CircleShape{.center = {140, 150}, .radius = 30, .stroke = {3.0F, kBronze}}});
  for (int i = 0; i < 6; ++i) {
    back.line_segment({200, 125.0F + 10.0F * i}, {280, 125.0F + 10.0F * i + 5.0F * i},
                      {0.5F + static_cast<float>(i), kText});
  }
  back.add(Shape{PathShape{.points = {{300, 180}, {340, 120}, {380, 180}}, .closed = true, .fill = {40, 160, 80, 255},
                           .stroke = {2.0F, kEdge}}});
  back.add(Shape{CubicBezierShape{.points = {{{20, 260}, {80, 190}, {140, 330}, {200, 240}}},
                                  .stroke = {3.0F, {250, 200, 60, 255}}}});

  // A mesh with vertex colours and a repeated picture.
  Mesh mesh;
  mesh.vertices = {{{220, 200}, {}, {255, 0, 0, 255}}, {{300, 200}, {}, {0, 255, 0, 255}},
                   {{300, 280}, {}, {0, 0, 255, 255}}, {{220, 280}, {}, {128, 128, 128, 128}}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  back.add(*mesh_shape(std::move(mesh)));
  back.image(checker_texture, {{320, 200}, {400, 280}}, {{0, 0}, {3, 3}}, Color32::white());

  // Text: sizes, spacing, wrapping, a cut row and centring.
  Fonts& fonts = ctx.fonts();
  TextFormat heading;
  heading.size = 26.0F;
  heading.color = kText;
  back.galley({420, 20}, fonts.layout_no_wrap("Zarn interface", heading));
  TextFormat spaced;
  spaced.size = 12.0F;
  spaced.letter_spacing = 2.5F;
  spaced.color = {158, 153, 138, 255};
  back.galley({420, 56}, fonts.layout_no_wrap("LETTER SPACING 2.5", spaced));
  TextFormat body;
  body.color = kText;
  LayoutJob wrapped = LayoutJob::simple(
      "Wrapped text keeps no-break spaces: 10\u00A0km, 5\u00A0units. Greek αβγ, Cyrillic жук, ×▾ …", body, 220.0F);
  back.galley({420, 80}, fonts.layout(wrapped));
  LayoutJob cut = LayoutJob::simple("One row cut with an ellipsis at the limit of its width", body, 200.0F);
  cut.wrap.max_rows = 1;
  cut.wrap.break_anywhere = true;
  back.rect_stroke({{420, 160}, {620, 180}}, {}, {1.0F, {90, 90, 90, 255}}, StrokeKind::Outside);
  back.galley({420, 160}, fonts.layout(cut));
  LayoutJob centred;
  centred.append("Centred rows\n", body);
  TextFormat mono;
  mono.family = std::string(kMonospace);
  mono.color = {120, 220, 140, 255};
  centred.append("monospace 0123", mono);
  centred.halign = HAlign::Center;
  back.galley({420, 190}, fonts.layout(centred));
  back.galley({420, 240}, fonts.layout_no_wrap("Override colour", body), Color32{255, 80, 80, 255});
}

std::expected<zarn_render::Picture, std::string> render_ui_basics(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  auto checker_texture =
      harness->context().textures().set("checker", checker(8), {TextureFilter::Nearest, TextureWrap::Repeat});
  if (!checker_texture) return std::unexpected(checker_texture.error().message);
  char name[64] = "Commander";
  bool check = true;
  float volume = 0.6F;
  int item = 1;
  const auto body = [&](Context& ctx) {
    shapes(ctx, *checker_texture);
    ImGui::SetNextWindowPos({20, 300});
    ImGui::SetNextWindowSize({300, 170});
    ImGui::Begin("ImGui widgets");
    ImGui::InputText("name", name, sizeof(name));
    ImGui::Checkbox("check box", &check);
    ImGui::SliderFloat("volume", &volume, 0.0F, 1.0F);
    const char* items[] = {"one", "two", "three"};
    ImGui::Combo("drop-down", &item, items, 3);
    ImGui::Button("Button");
    Painter painter = ctx.window_painter();
    painter.circle_filled({290, 450}, 8, kBronze);
    ImGui::End();
  };
  harness->input().pointer = Vec2{80, 460};
  harness->run(body);
  harness->run(body);
  return harness->render(zarn_render::testing::headless_gpu(), Color32::black());
}

const zarn_shot::Register kUiBasics{"ui-basics",
                                    "the interface layer's shapes, text layout, textures and ImGui widgets",
                                    &render_ui_basics};

// The toolkit's widgets: an area of labels, buttons (hovered, focused, disabled), a wrapped row, a
// text field, an open drop-down, a striped grid and a spinner; a scroll area with its bar; a tooltip
// beside the hovered button; and the left area's layer copied at half size, faded.
std::expected<zarn_render::Picture, std::string> render_ui_toolkit(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  std::string name = "Commander";
  Response hovered;
  LayerId form_layer;
  const auto body = [&](Context& ctx) {
    ctx.layer_painter({Order::Background, 1}).rect_filled(ctx.screen_rect(), {}, {28, 30, 33, 255});
    const Style& style = *ctx.style();
    const Frame panel{Margin::same(10), style.visuals.window_fill, style.visuals.window_stroke, CornerRadius::same(6)};
    Area form;
    form.id = Id::of("form");
    form.fixed_pos = Vec2{16, 16};
    form.fade_in = false;
    form_layer = form.show(ctx, [&](Region& region) {
      region.frame(panel, [&](Region& inner) {
        inner.set_width(280);
        inner.label("Toolkit widgets", TextStyle::Heading);
        inner.label("A label that wraps within the width of its region, below the heading.");
        inner.with_layout(Layout::left_to_right(), [&](Region& row) {
          row.button("Focused");
          row.scope([](Region& off) {
            off.set_enabled(false);
            off.button("Disabled");
          });
          hovered = row.button("Hovered");
        });
        inner.with_layout(Layout::left_to_right(Align::Center).with_wrap(), [](Region& row) {
          for (const char* word : {"one", "two", "three", "four", "five", "six", "seven"}) row.button(word);
        });
        TextField{.hint = "name", .width = 200.0F, .id = Id::of("name")}.show(inner, name);
        combo_box(inner, Id::of("choice"), "Medium", 160, [](Region& list) {
          selectable(list, false, "Easy");
          selectable(list, true, "Medium");
          selectable(list, false, "Hard");
        });
        inner.add_space(70);
        inner.grid(3, 4, true, [](Region& cell, size_t row, size_t column) {
          cell.label(row == 0 ? (column == 0 ? "Unit" : column == 1 ? "Cost" : "Time")
                              : std::to_string(row * 100 + column * 7));
        });
        inner.spinner();
      });
    }).layer;
    Area list;
    list.id = Id::of("list");
    list.fixed_pos = Vec2{options.screen_size.x - 236, 16};
    list.fade_in = false;
    list.show(ctx, [&](Region& region) {
      region.frame(panel, [&](Region& inner) {
        inner.label("Scroll area", TextStyle::Heading);
        ScrollArea scroll;
        scroll.max_height = 180;
        scroll.max_width = 200;
        scroll.show(inner, [](Region& rows) {
          for (int i = 0; i < 30; ++i) rows.label("Row " + std::to_string(i));
        });
      });
    });
    Tooltip{.placement = TipPlacement::Beside, .delay = 0.0}.show(ctx, hovered, [](Region& tip) {
      tip.label("A tip beside the button, on its right while there is room.");
    });
    ctx.repaint({Order::Foreground, 77}, ctx.layer_shapes(form_layer), {0.5F, {330, 250}}, 0.5F);
  };
  harness->run(body);
  harness->run(body);
  harness->input().pointer = hovered.rect.center();
  harness->run(body);
  // Open the drop-down, focus the second button, show the scroll area scrolled.
  const Rect combo = harness->context().read_response(Id::of("choice"))->rect;
  harness->input().pointer = combo.center();
  harness->input().buttons[0] = true;
  harness->run(body);
  harness->input().buttons[0] = false;
  harness->run(body);
  harness->input().pointer = hovered.rect.center();
  harness->input().keys = {{static_cast<int32_t>(Key::Tab), true, false, {}}};
  harness->run(body);
  for (int i = 0; i < 3; ++i) harness->run(body);
  return harness->render(zarn_render::testing::headless_gpu(), Color32::black());
}

const zarn_shot::Register kUiToolkit{"ui-toolkit",
                                     "the toolkit's regions, widgets, areas, drop-down, scroll area and tooltip",
                                     &render_ui_toolkit};

}  // namespace
