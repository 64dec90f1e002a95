// Hits and keyboard focus of a context. Widgets register their rectangle, id, layer and sense each
// pass; the pointer's target of a pass is resolved from the widgets of the previous pass: the highest
// layer in painting order, and within a layer the widget registered later. A modal layer of the
// previous pass hides every layer painted beneath it from the pointer and from focus. Tab and
// Shift+Tab cycle the focusable widgets in registration order; arrows move to the nearest focusable
// widget in their direction. Draw thread.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zarn_gui/accessibility.hpp"
#include "zarn_gui/input.hpp"
#include "zarn_gui/response.hpp"

namespace zarn_gui {

struct WidgetRecord {
  Id id;
  LayerId layer;
  Rect rect;
  Sense sense;
  bool enabled = true;
};

enum class FocusMove : uint8_t { Next, Previous, Left, Right, Up, Down };

class Interaction {
 public:
  struct PassStart {
    std::optional<Vec2> pointer;
    bool primary_down = false;
    uint64_t pass = 0;
    // The previous pass's layers in painting order, and its top modal layer.
    std::vector<LayerId> layer_order;
    std::optional<LayerId> modal;
    // Focus moves, keyboard clicks (Enter or Space) and actions of this frame (first pass only).
    std::vector<FocusMove> moves;
    bool keyboard_click = false;
    std::vector<ActionRequest> actions;
  };
  void begin_pass(const PassStart& start);
  void end_pass();

  Response interact(LayerId layer, Rect rect, Id id, Sense sense, bool enabled);
  // This pass's response of `id`, else the previous pass's.
  std::optional<Response> read_response(Id id) const;
  void store_response(const Response& response);

  // Focus moves to `id` from the next pass on.
  void request_focus(Id id) { requested_focus_ = id; }
  void surrender_focus(Id id);
  std::optional<Id> focused() const { return focus_; }
  // The widget under the pointer this pass (none: nothing or a blocked layer).
  std::optional<Id> hover_target() const { return hover_target_; }
  // Seconds-free count of passes the hover target has been the same (for tooltip delays).
  bool pointer_on_layer_below_modal(LayerId layer) const;
  bool action_requested(Id id, Action action) const;
  const std::vector<WidgetRecord>& widgets() const { return widgets_; }
  const std::vector<WidgetRecord>& previous_widgets() const { return previous_; }

 private:
  size_t rank(LayerId layer) const;
  bool blocked(LayerId layer) const;
  std::optional<Id> navigate(FocusMove move) const;

  std::vector<WidgetRecord> widgets_;
  std::vector<WidgetRecord> previous_;
  std::unordered_map<Id, Response> responses_;
  std::unordered_map<Id, Response> previous_responses_;
  std::vector<LayerId> layer_order_;
  std::optional<LayerId> modal_;
  std::vector<ActionRequest> actions_;
  std::optional<Id> hover_target_;
  std::optional<Id> press_target_;
  std::optional<Id> click_target_;
  std::optional<Id> keyboard_click_target_;
  std::optional<Id> focus_;
  std::optional<Id> requested_focus_;
  std::optional<Id> lost_;
  uint64_t focus_changed_pass_ = 0;
  uint64_t pass_ = 0;
  bool primary_down_ = false;
};

}  // namespace zarn_gui
