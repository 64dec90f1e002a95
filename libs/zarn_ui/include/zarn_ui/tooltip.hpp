// Tooltips in the painted metal look (a dark plate with a soft shadow, a dark outline and a bronze
// top line, holding light wrapped text): under the pointer, beside a control, or saying why a
// disabled control cannot be used. With controller focus following on, the tips of the focused
// control are noted as a focus hint for the host, and disabled controls get a focus proxy.
// Texts come translated. Interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zarn_gui/context.hpp"
#include "zarn_gui/popups.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"

namespace zarn_ui::tooltip {

// Memory keys: focus following on (bool), the pointer clearance (float, 24 when absent) and the hint.
inline constexpr std::string_view kFollowFocusKey = "zarn_ui::tooltip::follow_focus";
inline constexpr std::string_view kClearanceKey = "zarn_ui::tooltip_clearance";
inline constexpr std::string_view kFocusedHintKey = "zarn_ui::tooltip::focused_hint";

// The tip texts noted for the focused control in a pass.
struct FocusHint {
  std::optional<std::string> disabled;
  std::optional<std::string> tip;
  zarn_gui::Id widget;
  uint64_t pass = 0;
  friend bool operator==(const FocusHint&, const FocusHint&) = default;
};

enum class Kind : uint8_t { Tip, DisabledReason };

bool follow_focus(zarn_gui::Context& ctx);
// The identifier of a control's focus proxy.
zarn_gui::Id proxy_id(zarn_gui::Id control);
// The hint, when it belongs to the control focused now and is of this pass or the one before.
std::optional<FocusHint> focus_hint(zarn_gui::Context& ctx);

// Notes `text` for the focus hint when focus following is on, the text is not blank and `response`'s
// control (or its proxy) has focus. `text`.
std::string_view noted(zarn_gui::Context& ctx, const zarn_gui::Response& response, std::string_view text, Kind kind);
// The toolkit's tooltip set up for a response: below it, following the pointer at the clearance,
// as wide as the style's tooltip width but at most the screen less 24 points (at least 1).
zarn_gui::Tooltip tooltip(zarn_gui::Context& ctx);
// The toolkit's tooltip set up for a side tip: beside the control (right, else left, else below), 8 away.
zarn_gui::Tooltip side_tooltip(zarn_gui::Context& ctx);
// Whether a tip of the variant may open for `response` (enabled for tips, disabled for reasons).
bool opens(const zarn_gui::Response& response, bool disabled);
// The plate around `contents`, in light text.
void plate(zarn_gui::Region& region, const std::function<void(zarn_gui::Region&)>& contents);

// The tips a widget response offers; each returns the response, so calls chain.
class TooltipExt {
 public:
  TooltipExt(zarn_gui::Context& ctx, const zarn_gui::Response& response) : ctx_(&ctx), response_(response) {}
  const zarn_gui::Response& hover_tip(std::string_view text) const;
  const zarn_gui::Response& hover_tip_ui(const std::function<void(zarn_gui::Region&)>& contents) const;
  const zarn_gui::Response& side_tip(std::string_view text) const;
  const zarn_gui::Response& disabled_tip(std::string_view text) const;

 private:
  zarn_gui::Context* ctx_;
  zarn_gui::Response response_;
};

// A focus proxy over a disabled control while focus following is on (nothing otherwise).
std::optional<zarn_gui::Response> stand_in(zarn_gui::Region& region, const zarn_gui::Response& control);

}  // namespace zarn_ui::tooltip
