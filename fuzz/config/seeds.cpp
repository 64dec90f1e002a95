#include "seeds.hpp"
#include "zarn_config/config.hpp"

ZARN_FUZZ_SEEDS(config) {
  zarn_config::Config changed;
  changed.game_dir = "/games/kalmurra";
  changed.mods.enabled = {"alpha"};
  changed.mods.sets = {{"duel", {"alpha", "beta"}}};
  changed.gameplay.recent_games = {{"host:7890", "Friday"}};
  changed.keys.bindings = {{"move", "K"}};
  changed.launcher.window = std::pair{1280.0f, 720.0f};
  return {
      {"default.toml", zarn_base::to_bytes(zarn_toml::write(zarn_config::Config{}.to_ordered()))},
      {"changed.toml", zarn_base::to_bytes(zarn_toml::write(changed.to_ordered()))},
      {"user.toml", zarn_base::to_bytes("when = 1979-05-27T07:32:00Z\n[audio]\nmusic = nan\n[graphics]\nwidth = 1920\n")},
      {"bad.toml", zarn_base::to_bytes("[gameplay]\nhealth_bars = \"auto\"\n")},
  };
}
