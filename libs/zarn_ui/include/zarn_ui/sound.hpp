// Interface sounds: widgets queue the sound of a click for the program to play after the frame. Only
// the last sound queued in a frame is heard, and a context whose program never enabled sounds (the
// launcher's) stays silent. Draw thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "zarn_gui/context.hpp"

namespace zarn_ui::sound {

// An interface sound 0 … 14: the classic interface sound at that position of `kNames`.
using Sound = uint8_t;

inline constexpr std::array<std::string_view, 15> kNames = {
    "BIGBUTTON", "SMLBUTTON", "SMALLBUTTON", "PREVIOUS", "MORE",  "SKIRMISH", "MULTI",          "OPTIONS",
    "EXIT",      "MessageArrived", "ENDGAMESCORE", "SLIDER", "PANEL", "SKIRMISHCHEAT", "ENDGAMESTATBAR"};

// What the shared widgets queue.
inline constexpr Sound kHeroButton = 0;
inline constexpr Sound kActionButton = 1;
inline constexpr Sound kToggle = 2;
inline constexpr Sound kBack = 3;
inline constexpr Sound kNavigation = 4;
inline constexpr Sound kCareerToast = 10;
inline constexpr Sound kDialogOpens = 12;

// Per-id memory keys: whether the program plays interface sounds (yes/no), and the frame's sound.
inline constexpr std::string_view kEnabledKey = "zarn_ui::sound::enabled";
inline constexpr std::string_view kQueuedKey = "zarn_ui::sound::queued";

// Queues `sound` for this frame, replacing one queued earlier in it; nothing unless the context's
// "zarn_ui::sound::enabled" value is yes.
void play(zarn_gui::Context& ctx, Sound sound);

}  // namespace zarn_ui::sound
