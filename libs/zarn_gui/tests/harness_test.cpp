// Passes run headless: ImGui's widgets captured into the paint lists in call order, the same script
// giving byte-identical output, layer order, and repaint requests.
#include <gtest/gtest.h>

#include <SDL_scancode.h>
#include <imgui.h>

#include <cstring>

#include "zarn_gui/harness.hpp"

namespace zarn_gui {
namespace {

constexpr Color32 kRed{200, 0, 0, 200};
constexpr Color32 kBlue{0, 0, 255, 255};

Harness make_harness() {
  HarnessOptions options;
  options.screen_size = {320, 240};
  auto harness = Harness::create(options);
  EXPECT_TRUE(harness) << harness.error();
  return std::move(*harness);
}

bool is_fill(const ClippedShape& shape, Color32 fill) {
  const auto* rect = std::get_if<RectShape>(&shape.shape.kind);
  return rect != nullptr && rect->fill == fill;
}

TEST(Harness, ImGuiTextFieldLandsBetweenTwoRectangles) {
  Harness harness = make_harness();
  char text[32] = "typed";
  Rect field;
  const PassOutput& output = harness.run([&](Context& ctx) {
    ImGui::SetNextWindowPos({10, 10});
    ImGui::SetNextWindowSize({200, 150});
    ImGui::Begin("panel");
    Painter painter = ctx.window_painter();
    painter.rect_filled({{20, 40}, {200, 60}}, {}, kRed);
    ImGui::InputText("##field", text, sizeof(text));
    field = {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y}, {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
    painter.rect_filled({{20, 90}, {200, 110}}, {}, kBlue);
    ImGui::End();
  });
  ASSERT_EQ(output.layers.size(), 1U);
  const auto& shapes = output.layers[0].shapes.shapes();
  size_t red = shapes.size();
  size_t blue = shapes.size();
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (is_fill(shapes[i], kRed)) red = i;
    if (is_fill(shapes[i], kBlue)) blue = i;
  }
  ASSERT_LT(red, blue);
  ASSERT_GT(red, 0U) << "the window's own background comes first";
  EXPECT_TRUE(std::holds_alternative<MeshShape>(shapes[0].shape.kind));
  size_t meshes_between = 0;
  for (size_t i = red + 1; i < blue; ++i) {
    const auto* mesh = std::get_if<MeshShape>(&shapes[i].shape.kind);
    ASSERT_NE(mesh, nullptr) << "only ImGui's geometry lies between the two rectangles";
    ++meshes_between;
    for (const Vertex& v : mesh->mesh->vertices) {
      EXPECT_TRUE(field.expand(1.0F).contains(v.pos)) << v.pos.x << ", " << v.pos.y;
    }
  }
  EXPECT_GT(meshes_between, 0U) << "the text field's frame and text";
  EXPECT_EQ(output.draw_lists.size(), output.layers.size());
}

struct Script {
  char text[64] = "";
  bool clicked = false;
  void operator()(Context& ctx) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({300, 200});
    ImGui::Begin("form");
    ImGui::InputText("name", text, sizeof(text));
    if (ImGui::Button("go")) clicked = true;
    ImGui::Text("clicked %d", clicked ? 1 : 0);
    ctx.window_painter().circle_filled({150, 150}, 20, kBlue);
    ImGui::End();
    ctx.layer_painter({Order::Foreground, 1}).galley(
        {10, 180}, ctx.fonts().layout_no_wrap(text, TextFormat{}), std::nullopt);
  }
};

// Clicks into the field, types, clicks the button: a fixed script.
std::vector<PassOutput> run_script() {
  Harness harness = make_harness();
  Script script;
  std::vector<PassOutput> outputs;
  const auto pass = [&] { outputs.push_back(harness.run(std::ref(script))); };
  pass();
  ImGui::SetCurrentContext(harness.context().imgui());
  harness.input().pointer = Vec2{60, 30};
  pass();
  harness.input().buttons[0] = true;
  pass();
  harness.input().buttons[0] = false;
  harness.input().text = "Zarn";
  pass();
  harness.input().keys.push_back({SDL_SCANCODE_BACKSPACE, true, false, {}});
  pass();
  harness.input().keys.push_back({SDL_SCANCODE_BACKSPACE, false, false, {}});
  harness.input().pointer = Vec2{20, 52};
  pass();
  harness.input().buttons[0] = true;
  pass();
  harness.input().buttons[0] = false;
  pass();
  pass();
  EXPECT_TRUE(script.clicked);
  EXPECT_STREQ(script.text, "Zar");
  return outputs;
}

template <typename T>
std::string_view bytes_of(const std::vector<T>& values) {
  return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)};
}

TEST(Harness, SameScriptGivesIdenticalOutputWithoutDevice) {
  const std::vector<PassOutput> first = run_script();
  const std::vector<PassOutput> second = run_script();
  ASSERT_EQ(first.size(), second.size());
  for (size_t pass = 0; pass < first.size(); ++pass) {
    ASSERT_EQ(first[pass].layers.size(), second[pass].layers.size()) << "pass " << pass;
    for (size_t i = 0; i < first[pass].layers.size(); ++i) {
      EXPECT_EQ(first[pass].layers[i].layer, second[pass].layers[i].layer);
      EXPECT_TRUE(first[pass].layers[i].shapes == second[pass].layers[i].shapes) << "pass " << pass << " layer " << i;
      const DrawList& a = first[pass].draw_lists[i];
      const DrawList& b = second[pass].draw_lists[i];
      EXPECT_EQ(bytes_of(a.vertices), bytes_of(b.vertices)) << "pass " << pass;
      EXPECT_EQ(bytes_of(a.indices), bytes_of(b.indices)) << "pass " << pass;
      EXPECT_EQ(a.commands, b.commands) << "pass " << pass;
    }
    EXPECT_EQ(first[pass].repaint_after, second[pass].repaint_after);
  }
  // The typed text reached both the field and the layer's own text.
  const auto& last = first.back();
  ASSERT_EQ(last.layers.size(), 2U);
  EXPECT_EQ(last.layers[1].layer, (LayerId{Order::Foreground, 1}));
}

TEST(Harness, LayersPaintByOrderThenFirstUse) {
  Harness harness = make_harness();
  const auto body = [](Context& ctx) {
    ctx.layer_painter({Order::Foreground, 7}).rect_filled({{0, 0}, {5, 5}}, {}, kRed);
    ctx.layer_painter({Order::Background, 9}).rect_filled({{0, 0}, {5, 5}}, {}, kRed);
    ctx.layer_painter({Order::Foreground, 3}).rect_filled({{0, 0}, {5, 5}}, {}, kRed);
    ImGui::Begin("window");
    ImGui::TextUnformatted("text");
    ImGui::End();
  };
  harness.run(body);  // a new window that fits its contents shows from its second pass on
  const PassOutput& output = harness.run(body);
  ASSERT_EQ(output.layers.size(), 4U);
  EXPECT_EQ(output.layers[0].layer, (LayerId{Order::Background, 9}));
  EXPECT_EQ(output.layers[1].layer.order, Order::Middle) << "ImGui's window";
  EXPECT_EQ(output.layers[2].layer, (LayerId{Order::Foreground, 7}));
  EXPECT_EQ(output.layers[3].layer, (LayerId{Order::Foreground, 3}));
}

TEST(Harness, RepaintRequestsReachTheOutput) {
  Harness harness = make_harness();
  EXPECT_FALSE(harness.run([](Context&) {}).repaint_after);
  EXPECT_EQ(harness.run([](Context& ctx) {
                     ctx.request_repaint_after(2.0);
                     ctx.request_repaint_after(0.5);
                   }).repaint_after,
            0.5);
  EXPECT_EQ(harness.run([](Context& ctx) { ctx.request_repaint(); }).repaint_after, 0.0);
  EXPECT_FALSE(harness.run([](Context&) {}).repaint_after) << "requests last one pass";
}

}  // namespace
}  // namespace zarn_gui

namespace zarn_gui {
namespace {

// ImGui's own atlas holds its fixed ranges and the language pack's characters, premultiplied.
TEST(ImGuiAtlas, HoldsItsRangesAndThePacksCharacters) {
  struct Case {
    ImWchar character;
    bool with_pack;
    bool without_pack;
  };
  const std::vector<Case> cases = {
      {0x00D7, true, true},  {0x25BE, true, true},  {0x2026, true, true},  {0x202F, true, true},
      {0x0416, true, true},  {0x03A9, true, true},  {0x0159, true, true},  {0x0531, true, false},
  };
  for (const bool pack : {true, false}) {
    ContextOptions options;
    if (pack) options.extra_characters = "\u0531\u0532";
    auto context = Context::create(options);
    ASSERT_TRUE(context) << context.error();
    ImGui::SetCurrentContext((*context)->imgui());
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    for (const Case& c : cases) {
      const bool expected = pack ? c.with_pack : c.without_pack;
      EXPECT_EQ(font->FindGlyphNoFallback(c.character) != nullptr, expected)
          << "U+" << std::hex << c.character << (pack ? " with" : " without") << " the pack";
    }
    const std::vector<uint8_t>* pixels = (*context)->textures().pending_pixels((*context)->imgui_atlas());
    ASSERT_NE(pixels, nullptr);
    for (size_t i = 0; i < pixels->size(); i += 4) {
      ASSERT_LE((*pixels)[i], (*pixels)[i + 3]) << "white at a coverage is premultiplied to that coverage";
    }
  }
}

}  // namespace
}  // namespace zarn_gui
