// The interface layer's context: one ImGui context with its premultiplied style and font atlas, the
// layer's fonts and texture registry, and the paint lists of the pass. A pass runs between
// begin_pass and end_pass; ImGui's widgets draw into their windows' paint lists as meshes in call
// order with the layer's own shapes, and end_pass tessellates every layer into draw lists.
// Draw thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn_gui/fonts.hpp"
#include "zarn_gui/input.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/tessellator.hpp"
#include "zarn_gui/textures.hpp"

struct ImGuiContext;
struct ImDrawList;
struct ImGuiStyle;

namespace zarn_gui {

struct ContextOptions {
  FontDefinitions fonts = FontDefinitions::defaults();
  float pixels_per_point = 1.0F;
  // Size of ImGui's own font (its text fields and drop-down lists), points.
  float imgui_font_size = 14.0F;
  // Characters of the installed language pack that ImGui's atlas must hold besides its fixed ranges.
  std::string extra_characters;
  // Whether begin_pass feeds ImGui the input record (tests, the harness). The game leaves that to
  // ImGui's SDL backend.
  bool feed_imgui_input = true;
};

struct LayerOutput {
  LayerId layer;
  PaintList shapes;
  TSTransform transform;
  float opacity = 1.0F;
};

struct PassOutput {
  // Every layer painted this pass, in painting order, and its draw list (same order).
  std::vector<LayerOutput> layers;
  std::vector<DrawList> draw_lists;
  // Seconds until the next wanted frame (0: at once), or none.
  std::optional<double> repaint_after;
  float pixels_per_point = 1.0F;
  Vec2 screen_size;
};

// ImGui's own ranges: Latin-1, Latin Extended-A, Greek, Cyrillic, General Punctuation, U+00D7, U+25BE.
std::vector<uint32_t> imgui_glyph_ranges(std::string_view extra_characters);

// The style colours of ImGui in premultiplied form, global and disabled alpha 1.
void premultiply_style(ImGuiStyle& style);

class Context {
 public:
  // Errors: the fonts could not be loaded, or ImGui's atlas could not be built.
  static std::expected<std::unique_ptr<Context>, std::string> create(ContextOptions options = {});
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  void begin_pass(const RawInput& input);
  PassOutput end_pass();

  // A painter of a layer of the layer's own, clipped to the screen.
  Painter layer_painter(LayerId layer);
  // A painter of the current ImGui window, at ImGui's current clip.
  Painter window_painter();
  void set_layer_transform(LayerId layer, TSTransform transform);
  void set_layer_opacity(LayerId layer, float opacity);

  void request_repaint() { repaint_.now(); }
  void request_repaint_after(double seconds) { repaint_.after(seconds); }

  Fonts& fonts() { return *fonts_; }
  TextureRegistry& textures() { return textures_; }
  ImGuiContext* imgui() const { return imgui_; }
  TextureId imgui_atlas() const { return imgui_atlas_; }
  TextureId glyph_atlas() const { return glyph_atlas_; }
  float pixels_per_point() const { return pixels_per_point_; }
  Rect screen_rect() const { return {{0.0F, 0.0F}, screen_size_}; }
  uint64_t pass() const { return pass_; }

 private:
  struct Layer {
    PaintList list;
    ImDrawList* source = nullptr;
    int captured_indices = 0;
    TSTransform transform;
    float opacity = 1.0F;
    uint64_t first_use = 0;
  };
  Context() = default;
  Layer& layer(LayerId id);
  void capture(Layer& layer);
  std::expected<void, std::string> build_imgui_atlas();
  void sync_glyph_atlas();

  ContextOptions options_;
  ImGuiContext* imgui_ = nullptr;
  std::unique_ptr<Fonts> fonts_;
  TextureRegistry textures_;
  TextureId imgui_atlas_;
  TextureId glyph_atlas_;
  std::vector<uint16_t> imgui_ranges_;
  std::map<LayerId, Layer> layers_;
  Repaint repaint_;
  float pixels_per_point_ = 1.0F;
  float atlas_pixels_per_point_ = 0.0F;
  Vec2 screen_size_;
  double last_time_ = 0.0;
  bool started_ = false;
  bool focused_ = true;
  uint64_t pass_ = 0;
  uint64_t uses_ = 0;
};

}  // namespace zarn_gui
