// Motion of the interface: asking for the next frame of a running animation and gliding a value
// towards its target, both honouring the reduced-motion setting that the program writes into the
// context's per-id memory each frame. Draw thread.
#pragma once

#include <chrono>
#include <string_view>

#include "zarn_gui/context.hpp"
#include "zarn_gui/id.hpp"

namespace zarn_ui::motion {

// Per-id memory keys (yes/no values): reduced motion, reduced flashes, and the loading host's stillness.
inline constexpr std::string_view kReducedKey = "zarn_ui::motion::reduced";
inline constexpr std::string_view kReducedFlashesKey = "zarn_ui::motion::reduced_flashes";
inline constexpr std::string_view kStillKey = "zarn_ui::motion::still";
// Combined with the caller's id: where `glide` keeps its state.
inline constexpr std::string_view kGlideKey = "zarn_ui::motion::glide";

// The state of one glide: when it started (seconds of the frame clock), from where, to where.
struct Glide {
  double start_time = 0.0;
  float from = 0.0F;
  float to = 0.0F;
  friend bool operator==(const Glide&, const Glide&) = default;
};

// Whether reduced motion (reduced flashes) is on in the context; absent counts as off.
bool reduced(zarn_gui::Context& ctx);
bool reduced_flashes(zarn_gui::Context& ctx);

// Asks for another frame after `delay` plus the predicted frame interval (a zero delay: at once);
// nothing while reduced motion is on or the context is still.
void next_frame(zarn_gui::Context& ctx, std::chrono::nanoseconds delay);

// The value to show this frame of a glide towards `target` over `duration_seconds`, eased in and out.
// A value shown for the first time does not animate; a new target starts from where the glide was; a
// target change of 0.0001 or less is ignored. Reduced motion (or a duration that is not positive)
// jumps at once. Asks for repaints while the value is away from the target.
float glide(zarn_gui::Context& ctx, zarn_gui::Id id, float target, float duration_seconds);

}  // namespace zarn_ui::motion
