// The action button: the standard push button of both programs, a bevelled metal slab in one of
// three tones with its translated text, a hover light and the flash after a click. Built each frame;
// only its hover animation and click time survive, in the toolkit's memory. Interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"
#include "zarn_ui/widgets.hpp"

namespace zarn_ui::widgets {

enum class ButtonTone : uint8_t { Primary = 0, Plain = 1, Danger = 2 };

struct ActionButton {
  std::string_view text;
  ButtonTone tone = ButtonTone::Plain;
  std::optional<float> width;
  float min_width = 72.0F;
  float height = 32.0F;

  static ActionButton make(std::string_view english) { return ActionButton{.text = english}; }

  // The translated text in the strong family at 15 points from a height of 36, else 13.5.
  RichText rich_text() const;
  // The button's size for a laid-out text of `text_width`.
  zarn_gui::Vec2 size_for(float text_width) const;
  // Allocates, senses, paints (when visible) and queues the click sound; the button's own response.
  zarn_gui::Response ui(zarn_gui::Region& region) const;
};

}  // namespace zarn_ui::widgets
