#include "zarn_gui/interaction.hpp"

#include <algorithm>
#include <cmath>

namespace zarn_gui {
namespace {

const WidgetRecord* find(const std::vector<WidgetRecord>& widgets, Id id) {
  for (const WidgetRecord& widget : widgets) {
    if (widget.id == id) return &widget;
  }
  return nullptr;
}

bool focusable(const WidgetRecord& widget) { return widget.enabled && widget.sense.focusable; }

}  // namespace

size_t Interaction::rank(LayerId layer) const {
  const auto found = std::find(layer_order_.begin(), layer_order_.end(), layer);
  if (found != layer_order_.end()) return static_cast<size_t>(found - layer_order_.begin());
  return 0;
}

bool Interaction::blocked(LayerId layer) const { return modal_ && rank(layer) < rank(*modal_); }

bool Interaction::pointer_on_layer_below_modal(LayerId layer) const { return blocked(layer); }

std::optional<Id> Interaction::navigate(FocusMove move) const {
  std::vector<const WidgetRecord*> candidates;
  for (const WidgetRecord& widget : previous_) {
    if (focusable(widget) && !blocked(widget.layer)) candidates.push_back(&widget);
  }
  if (candidates.empty()) return std::nullopt;
  const WidgetRecord* current = focus_ ? find(previous_, *focus_) : nullptr;
  if (move == FocusMove::Next || move == FocusMove::Previous) {
    if (current == nullptr) return move == FocusMove::Next ? candidates.front()->id : candidates.back()->id;
    const auto at = std::find(candidates.begin(), candidates.end(), current);
    if (at == candidates.end()) return candidates.front()->id;
    const auto index = static_cast<size_t>(at - candidates.begin());
    const size_t n = candidates.size();
    return candidates[move == FocusMove::Next ? (index + 1) % n : (index + n - 1) % n]->id;
  }
  if (current == nullptr) return std::nullopt;
  const Vec2 from = current->rect.center();
  const WidgetRecord* best = nullptr;
  float best_score = 0.0F;
  for (const WidgetRecord* widget : candidates) {
    if (widget == current) continue;
    const Vec2 d = widget->rect.center() - from;
    // Along the move and across it.
    float along = 0.0F;
    float across = 0.0F;
    switch (move) {
      case FocusMove::Right: along = d.x; across = d.y; break;
      case FocusMove::Left: along = -d.x; across = d.y; break;
      case FocusMove::Down: along = d.y; across = d.x; break;
      default: along = -d.y; across = d.x; break;
    }
    if (along <= 0.0F) continue;
    // Straight ahead is nearer than off to the side.
    const float score = std::hypot(along, 2.0F * across);
    if (best == nullptr || score < best_score) {
      best = widget;
      best_score = score;
    }
  }
  return best != nullptr ? std::optional<Id>(best->id) : std::nullopt;
}

void Interaction::begin_pass(const PassStart& start) {
  pass_ = start.pass;
  previous_ = std::move(widgets_);
  widgets_.clear();
  previous_responses_ = std::move(responses_);
  responses_.clear();
  layer_order_ = start.layer_order;
  modal_ = start.modal;
  actions_ = start.actions;

  // The pointer's target: the top widget under it of the previous pass.
  hover_target_.reset();
  if (start.pointer) {
    size_t best_rank = 0;
    for (const WidgetRecord& widget : previous_) {
      if (!widget.rect.contains(*start.pointer) || blocked(widget.layer)) continue;
      const size_t r = rank(widget.layer);
      if (!hover_target_ || r >= best_rank) {
        hover_target_ = widget.id;
        best_rank = r;
      }
    }
  }
  click_target_.reset();
  if (start.primary_down && !primary_down_) press_target_ = hover_target_;
  if (!start.primary_down && primary_down_) {
    if (press_target_ && press_target_ == hover_target_) click_target_ = press_target_;
    press_target_.reset();
  }
  primary_down_ = start.primary_down;

  // Focus: a widget that is gone or now below a modal loses it; requests, actions and keys move it.
  const std::optional<Id> before = focus_;
  if (focus_) {
    const WidgetRecord* widget = find(previous_, *focus_);
    if (widget == nullptr || !focusable(*widget) || blocked(widget->layer)) focus_.reset();
  }
  if (requested_focus_) {
    focus_ = requested_focus_;
    requested_focus_.reset();
  }
  for (const ActionRequest& action : actions_) {
    if (action.action == Action::Focus) focus_ = action.target;
  }
  for (const FocusMove move : start.moves) {
    if (const auto next = navigate(move)) focus_ = next;
  }
  if (focus_ != before) {
    focus_changed_pass_ = pass_;
    lost_ = before;
  } else if (focus_changed_pass_ != pass_) {
    lost_.reset();
  }
  keyboard_click_target_.reset();
  if (start.keyboard_click && focus_ && focus_ == before) keyboard_click_target_ = focus_;
}

void Interaction::end_pass() {}

bool Interaction::action_requested(Id id, Action action) const {
  return std::any_of(actions_.begin(), actions_.end(),
                     [&](const ActionRequest& a) { return a.target == id && a.action == action; });
}

Response Interaction::interact(LayerId layer, Rect rect, Id id, Sense sense, bool enabled) {
  widgets_.push_back({id, layer, rect, sense, enabled});
  Response response;
  response.id = id;
  response.layer = layer;
  response.rect = rect;
  response.sense = sense;
  response.enabled = enabled;
  response.hovered = hover_target_ == id;
  if (enabled && sense.click) {
    response.clicked = click_target_ == id || keyboard_click_target_ == id || action_requested(id, Action::Click);
    response.pointer_down = primary_down_ && press_target_ == id;
  }
  response.has_focus = focus_ == id;
  response.gained_focus = response.has_focus && focus_changed_pass_ == pass_;
  response.lost_focus = lost_ == id && focus_changed_pass_ == pass_;
  responses_[id] = response;
  return response;
}

void Interaction::store_response(const Response& response) { responses_[response.id] = response; }

std::optional<Response> Interaction::read_response(Id id) const {
  if (const auto found = responses_.find(id); found != responses_.end()) return found->second;
  if (const auto found = previous_responses_.find(id); found != previous_responses_.end()) return found->second;
  return std::nullopt;
}

void Interaction::surrender_focus(Id id) {
  if (focus_ == id) {
    focus_.reset();
    lost_ = id;
    focus_changed_pass_ = pass_ + 1;
  }
}

}  // namespace zarn_gui
