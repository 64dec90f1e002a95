// The interface layer's context: one ImGui context with its premultiplied style and font atlas, the
// layer's fonts and texture registry, the paint lists of the pass, the per-id memory, the style,
// the frame's keys, hits and focus, and the order of layers. A pass runs between begin_pass and
// end_pass; `run` runs a frame: one pass, and a second at once when the first asked to be discarded
// (input events reach the first pass only). ImGui's widgets draw into their windows' paint lists as
// meshes in call order with the layer's own shapes, and end_pass tessellates every layer into draw
// lists. One context per window; every context lives on the main thread, since ImGui's current
// context is process-wide.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn_gui/accessibility.hpp"
#include "zarn_gui/fonts.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/input.hpp"
#include "zarn_gui/interaction.hpp"
#include "zarn_gui/keys.hpp"
#include "zarn_gui/memory.hpp"
#include "zarn_gui/style.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/tessellator.hpp"
#include "zarn_gui/textures.hpp"

struct ImGuiContext;
struct ImDrawList;
struct ImGuiStyle;
struct ImGuiWindow;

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
  // The pointer's shape wanted for the next frame.
  Cursor cursor = Cursor::Default;
  // The accessibility nodes recorded during the pass.
  std::vector<AccessNode> access_nodes;
  // Why the frame's first pass was discarded (empty: it was not).
  std::vector<std::string> discard_reasons;
};

enum class Ease : uint8_t { Linear, CubicOut };
// The eased progress of t in 0..1 (clamped).
float ease(Ease kind, float t);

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
  // A frame: a pass of `body`, repeated once at once when it asks to be discarded; the output of the
  // last pass.
  PassOutput run(const RawInput& input, const std::function<void(Context&)>& body);

  // Passes.
  uint64_t pass() const { return pass_; }
  // 0 in a frame's first pass, 1 in its repeat.
  uint32_t pass_in_frame() const { return pass_in_frame_; }
  // Asks for the pass to run again at once (at most two passes a frame: a request in the repeat has
  // no effect).
  void request_discard(std::string reason);
  bool will_discard() const { return !discard_reasons_.empty() && pass_in_frame_ == 0; }
  // Whether the area being shown measures itself in this pass (its first), painting nothing.
  bool is_sizing_pass() const { return sizing_depth_ > 0; }
  void begin_sizing() { ++sizing_depth_; }
  void end_sizing() { --sizing_depth_; }
  // Runs `hook` at the start of every pass from now on; a hook of the same name is replaced.
  void on_begin_pass(std::string name, std::function<void(Context&)> hook);

  // Time: the input's clock, the step since the last frame and the predicted interval to the next.
  double time() const { return last_time_; }
  float frame_step() const { return frame_step_; }
  float predicted_interval() const { return predicted_interval_; }

  Memory& memory() { return memory_; }
  // 0..1 moving towards `value` over `duration` seconds; a bool seen for the first time does not
  // animate. Asks for repaints while moving.
  float animate_bool(Id id, bool value, float duration, Ease kind = Ease::Linear);
  float animate_bool_from(Id id, bool value, bool first, float duration, Ease kind = Ease::Linear);
  // Moves from the value shown towards `target` over `duration` seconds.
  float animate_value(Id id, float target, float duration, Ease kind = Ease::Linear);

  const SharedStyle& style() const { return style_; }
  void set_style(SharedStyle style);

  // Keys of the frame (first pass only), with what was added by push_key.
  const std::vector<KeyEvent>& key_events() const { return keys_; }
  // Presses of `key` with exactly `modifiers` not yet consumed.
  int count_pressed(Key key, Modifiers modifiers = {}) const;
  // Consumes every such press and hides it from ImGui's widgets for the rest of the pass; the count.
  int consume_key(Key key, Modifiers modifiers = {});
  // Events for the next frame: a synthetic key, an accessibility or controller action.
  void push_key(KeyEvent event) { pushed_keys_.push_back(event); }
  void push_action(ActionRequest action) { pushed_actions_.push_back(action); }

  // Hits and focus.
  Response interact(LayerId layer, Rect rect, Id id, Sense sense, bool enabled = true);
  std::optional<Response> read_response(Id id) const { return interaction_.read_response(id); }
  void store_response(const Response& response) { interaction_.store_response(response); }
  void request_focus(Id id) { interaction_.request_focus(id); }
  void surrender_focus(Id id) { interaction_.surrender_focus(id); }
  std::optional<Id> focused() const { return interaction_.focused(); }
  bool action_requested(Id id, Action action) const { return interaction_.action_requested(id, action); }
  // The hovered widget of this pass and for how long (seconds) it has been hovered.
  std::optional<Id> hover_target() const { return interaction_.hover_target(); }
  double hovered_since() const { return hovered_since_; }
  std::optional<Vec2> pointer() const { return pointer_; }
  bool pointer_pressed() const { return primary_pressed_; }
  // Whether the primary pointer button is held.
  bool pointer_down() const { return primary_down_; }
  bool window_focused() const { return focused_; }
  // Whether a text field has the keyboard.
  bool wants_keyboard_input() const;
  void set_cursor(Cursor cursor) { cursor_ = cursor; }

  // Layers.
  // The layer of an ImGui window shown as an area of `order`.
  void set_window_order(uint32_t imgui_window, Order order);
  // Paints the layer above every other layer of its order from now on.
  void move_to_top(LayerId layer);
  // The shapes painted so far into a layer this pass.
  PaintList layer_shapes(LayerId layer);
  // Paints `shapes` into layer `into`, which is drawn through `transform` at `opacity`.
  void repaint(LayerId into, const PaintList& shapes, TSTransform transform, float opacity);
  // Modal areas register their layer; the highest of a pass blocks the layers beneath it in the next.
  void add_modal(LayerId layer) { modals_.push_back(layer); }
  std::optional<LayerId> top_modal() const { return previous_modal_; }
  // Popups (drop-downs) say they are open; the query reads the previous pass and this one.
  void popup_open() { popup_open_ = true; }
  bool any_popup_open() const { return popup_open_ || previous_popup_open_; }
  // Scroll requests: the rectangle the enclosing scroll areas bring into view.
  void scroll_to_rect(Rect rect) { scroll_target_ = rect; }
  std::optional<Rect>& scroll_target() { return scroll_target_; }

  void add_access_node(AccessNode node) { access_nodes_.push_back(std::move(node)); }

  // A painter of a layer of the layer's own, clipped to the screen.
  Painter layer_painter(LayerId layer);
  // A painter of the current ImGui window, at ImGui's current clip, and its layer.
  Painter window_painter();
  LayerId window_layer();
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
 private:
  struct Layer {
    PaintList list;
    ImDrawList* source = nullptr;
    int captured_indices = 0;
    int captured_commands = 0;
    TSTransform transform;
    float opacity = 1.0F;
    uint64_t first_use = 0;
  };
  Context() = default;
  void start_pass(const RawInput& input, bool repeat);
  Layer& layer(LayerId id);
  LayerId layer_of_window(const ImGuiWindow* window) const;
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
  uint32_t pass_in_frame_ = 0;
  std::vector<std::string> discard_reasons_;
  int sizing_depth_ = 0;
  std::vector<std::pair<std::string, std::function<void(Context&)>>> hooks_;
  float frame_step_ = 1.0F / 60.0F;
  float predicted_interval_ = 1.0F / 60.0F;
  Memory memory_;
  SharedStyle style_;
  std::vector<KeyEvent> keys_;
  std::vector<bool> consumed_;
  std::vector<KeyEvent> pushed_keys_;
  std::vector<ActionRequest> pushed_actions_;
  Interaction interaction_;
  std::optional<Id> last_hover_;
  double hovered_since_ = 0.0;
  std::optional<Vec2> pointer_;
  bool primary_down_ = false;
  bool primary_pressed_ = false;
  Cursor cursor_ = Cursor::Default;
  std::map<uint32_t, Order> window_orders_;
  std::map<LayerId, uint64_t> ranks_;
  uint64_t next_rank_ = 0;
  std::vector<LayerId> previous_order_;
  std::vector<LayerId> modals_;
  std::optional<LayerId> previous_modal_;
  bool popup_open_ = false;
  bool previous_popup_open_ = false;
  std::optional<Rect> scroll_target_;
  std::vector<AccessNode> access_nodes_;
};

}  // namespace zarn_gui
