// The `audio` table of the settings record: volumes, simultaneous sounds, the player's own music
// and the soundtrack. Read by the game's audio and the launcher, edited by the settings view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zarn_config/choice.hpp"

namespace zarn_config {

enum class UserMusic : std::uint8_t { Off, Mixed, Only };
ZARN_CONFIG_CHOICE(UserMusic, "Off", "Mixed", "Only");

enum class Soundtrack : std::uint8_t { KalmurraGame, DezivoRaroziri, Both, BySide };
ZARN_CONFIG_CHOICE(Soundtrack, "KalmurraGame", "DezivoRaroziri", "Both", "BySide");

// The `audio` table, in the order its keys are written.
struct Audio {
  float master = 0.8f;
  float music = 0.6f;
  float effects = 0.9f;
  float voice = 1.0f;
  std::uint32_t max_voices = 64;
  UserMusic user_music = UserMusic::Mixed;
  // The player's music folder; no key in the file when there is none.
  std::optional<std::string> music_folder;
  bool launcher_sounds = true;
  bool launcher_music = true;
  float launcher_music_volume = 0.45f;
  bool music_shuffle = true;
  bool music_repeat = false;
  bool mute_in_background = false;
  bool unit_replies = true;
  Soundtrack soundtrack = Soundtrack::KalmurraGame;

  friend bool operator==(const Audio&, const Audio&) = default;
};

}  // namespace zarn_config
