#include "tables.hpp"

#include "zarn_base/text.hpp"

namespace zarn_config::detail {

// Each table's keys are listed once per direction, in declaration order; a key read with the wrong
// type, range or spelling fails the whole file.

void read_table(Reader& r, Launcher& out) {
  r.read("on_play", out.on_play);
  r.read("skip_intro", out.skip_intro);
  r.read("seasonal_effects", out.seasonal_effects);
  r.read("seasonal_theme", out.seasonal_theme);
  r.read("themed_cursor", out.themed_cursor);
  if (const auto* node = r.find("window")) {
    const auto* array = node->as_array();
    if (array == nullptr || array->size() != 2) {
      r.fail("window", "expected an array of two numbers (width, height)");
    } else {
      float size[2] = {0, 0};
      for (std::size_t i = 0; i < 2; ++i) {
        if (const auto* real = (*array)[i].as_floating_point()) {
          size[i] = Reader::narrow(real->get());
        } else if (const auto* whole = (*array)[i].as_integer()) {
          size[i] = static_cast<float>(whole->get());
        } else {
          r.fail("window", "expected an array of two numbers (width, height)");
        }
      }
      if (!r.failed()) {
        out.window = std::pair{size[0], size[1]};
      }
    }
  }
  r.read("maximized", out.maximized);
  r.read("seen_version", out.seen_version);
  r.read("experimental_features", out.experimental_features);
}

zarn_toml::Table write_table(const Launcher& v) {
  Writer w;
  w.put("on_play", v.on_play);
  w.put("skip_intro", v.skip_intro);
  w.put("seasonal_effects", v.seasonal_effects);
  w.put("seasonal_theme", v.seasonal_theme);
  w.put("themed_cursor", v.themed_cursor);
  if (v.window) {
    w.put("window", zarn_toml::Array{zarn_toml::widen_shortest(v.window->first),
                                     zarn_toml::widen_shortest(v.window->second)});
  }
  w.put("maximized", v.maximized);
  w.put("seen_version", v.seen_version);
  w.put("experimental_features", v.experimental_features);
  return w.take();
}

void read_table(Reader& r, Updates& out) {
  r.read("check", out.check);
  r.read("url", out.url);
}

zarn_toml::Table write_table(const Updates& v) {
  Writer w;
  w.put("check", v.check);
  w.put("url", v.url);
  return w.take();
}

namespace {

void read_mod_ids(Reader& r, std::string_view key, std::vector<std::string>& out) {
  std::vector<std::string> texts;
  r.read(key, texts);
  if (r.has(key) && !r.failed()) {
    out = mod_ids(texts);
  }
}

}  // namespace

void read_table(Reader& r, Mods& out) {
  read_mod_ids(r, "enabled", out.enabled);
  r.read("extra_dir", out.extra_dir);
  read_mod_ids(r, "hidden", out.hidden);
  r.read_tables("sets", out.sets, [](Reader& element) {
    ModSet set;
    element.read("name", set.name);
    read_mod_ids(element, "mods", set.mods);
    return set;
  });
}

zarn_toml::Table write_table(const Mods& v) {
  Writer w;
  w.put("enabled", v.enabled);
  if (v.extra_dir) {
    w.put("extra_dir", zarn_base::utf8_lossy(v.extra_dir->native()));
  }
  w.put("hidden", v.hidden);
  zarn_toml::Array sets;
  for (const auto& set : v.sets) {
    Writer element;
    element.put("name", set.name);
    element.put("mods", set.mods);
    sets.emplace_back(element.take());
  }
  w.put("sets", std::move(sets));
  return w.take();
}

void read_table(Reader& r, Gameplay& out) {
  r.read("unit_limit", out.unit_limit);
  r.read("speed", out.speed);
  r.read("edge_scroll", out.edge_scroll);
  r.read("scroll_speed", out.scroll_speed);
  r.read("player_name", out.player_name);
  r.read("ui_scale", out.ui_scale);
  r.read("autosave", out.autosave);
  r.read("health_bars", out.health_bars);
  r.read("range_overlays", out.range_overlays);
  r.read("strategic_icons", out.strategic_icons);
  r.read("zarn_cursors", out.zarn_cursors);
  r.read("classic_interface", out.classic_interface);
  r.read("minimalist_first_person", out.minimalist_first_person);
  r.read("driving", out.driving);
  r.read("look_sensitivity", out.look_sensitivity);
  r.read("invert_look", out.invert_look);
  r.read("classic_pixels", out.classic_pixels);
  r.read("mod_themes", out.mod_themes);
  r.read("colour_blind", out.colour_blind);
  r.read("team_markers", out.team_markers);
  r.read("keyboard_pointer", out.keyboard_pointer);
  r.read("screen_reader_announcements", out.screen_reader_announcements);
  r.read("tutorial_voice", out.tutorial_voice);
  r.read("reduced_motion", out.reduced_motion);
  r.read("reduced_flashes", out.reduced_flashes);
  r.read("screen_shake", out.screen_shake);
  r.read("cursor_scale", out.cursor_scale);
  r.read("high_contrast_cursor", out.high_contrast_cursor);
  r.read("message_duration", out.message_duration);
  r.read("language", out.language);
  r.read("join_address", out.join_address);
  r.read("host_port", out.host_port);
  r.read("host_title", out.host_title);
  r.read_tables("recent_games", out.recent_games, [](Reader& element) {
    RecentGame game;
    element.read("address", game.address);
    element.read("title", game.title);
    return game;
  });
  r.read("gamepad", out.gamepad);
  r.read("gamepad_deadzone", out.gamepad_deadzone);
  r.read("gamepad_sensitivity", out.gamepad_sensitivity);
  r.read("order_button", out.order_button);
  r.read("radial_menu", out.radial_menu);
  r.read("radial_opens", out.radial_opens);
  r.read("ai_chatter", out.ai_chatter);
  r.read("coach", out.coach);
  r.read("start_tips", out.start_tips);
  r.read("coach_muted", out.coach_muted);
  r.read("companion", out.companion);
  r.read("companion_display", out.companion_display);
  r.read("companion_hint_shown", out.companion_hint_shown);
  r.read("menu_backdrop", out.menu_backdrop);
  r.read("menu_theme", out.menu_theme);
}

zarn_toml::Table write_table(const Gameplay& v) {
  Writer w;
  w.put("unit_limit", v.unit_limit);
  w.put("speed", v.speed);
  w.put("edge_scroll", v.edge_scroll);
  w.put("scroll_speed", v.scroll_speed);
  w.put("player_name", v.player_name);
  w.put("ui_scale", v.ui_scale);
  w.put("autosave", v.autosave);
  w.put("health_bars", v.health_bars);
  w.put("range_overlays", v.range_overlays);
  w.put("strategic_icons", v.strategic_icons);
  w.put("zarn_cursors", v.zarn_cursors);
  w.put("classic_interface", v.classic_interface);
  w.put("minimalist_first_person", v.minimalist_first_person);
  w.put("driving", v.driving);
  w.put("look_sensitivity", v.look_sensitivity);
  w.put("invert_look", v.invert_look);
  w.put("classic_pixels", v.classic_pixels);
  w.put("mod_themes", v.mod_themes);
  w.put("colour_blind", v.colour_blind);
  w.put("team_markers", v.team_markers);
  w.put("keyboard_pointer", v.keyboard_pointer);
  w.put("screen_reader_announcements", v.screen_reader_announcements);
  w.put("tutorial_voice", v.tutorial_voice);
  w.put("reduced_motion", v.reduced_motion);
  w.put("reduced_flashes", v.reduced_flashes);
  w.put("screen_shake", v.screen_shake);
  w.put("cursor_scale", v.cursor_scale);
  w.put("high_contrast_cursor", v.high_contrast_cursor);
  w.put("message_duration", v.message_duration);
  w.put("language", v.language);
  w.put("join_address", v.join_address);
  w.put("host_port", v.host_port);
  w.put("host_title", v.host_title);
  zarn_toml::Array games;
  for (const auto& game : v.recent_games) {
    Writer element;
    element.put("address", game.address);
    element.put("title", game.title);
    games.emplace_back(element.take());
  }
  w.put("recent_games", std::move(games));
  w.put("gamepad", v.gamepad);
  w.put("gamepad_deadzone", v.gamepad_deadzone);
  w.put("gamepad_sensitivity", v.gamepad_sensitivity);
  w.put("order_button", v.order_button);
  w.put("radial_menu", v.radial_menu);
  w.put("radial_opens", v.radial_opens);
  w.put("ai_chatter", v.ai_chatter);
  w.put("coach", v.coach);
  w.put("start_tips", v.start_tips);
  w.put("coach_muted", v.coach_muted);
  w.put("companion", v.companion);
  w.put("companion_display", v.companion_display);
  w.put("companion_hint_shown", v.companion_hint_shown);
  w.put("menu_backdrop", v.menu_backdrop);
  w.put("menu_theme", v.menu_theme);
  return w.take();
}

void read_table(Reader& r, Graphics& out) {
  // A table without the key holds values chosen one by one.
  out.preset = Preset::Custom;
  r.read("preset", out.preset);
  r.read("gpu", out.gpu);
  r.read("width", out.width);
  r.read("height", out.height);
  r.read("window_mode", out.window_mode);
  r.read("vsync", out.vsync);
  r.read("msaa", out.msaa);
  r.read("shadows", out.shadows);
  r.read("effects", out.effects);
  r.read("bloom", out.bloom);
  r.read("terrain_relight", out.terrain_relight);
  r.read("camera", out.camera);
  r.read("art_style", out.art_style);
  r.read("unit_skin", out.unit_skin);
  r.read("enemy_unit_skin", out.enemy_unit_skin);
  r.read("fps_limit", out.fps_limit);
  r.read("save_power_in_background", out.save_power_in_background);
  r.read("weather", out.weather);
  r.read("ambient_occlusion", out.ambient_occlusion);
  r.read("cloud_shadows", out.cloud_shadows);
  r.read("heat_haze", out.heat_haze);
  r.read("water_reflections", out.water_reflections);
  r.read("hd_surfaces", out.hd_surfaces);
  r.read("trees_3d", out.trees_3d);
  r.read("render_scale", out.render_scale);
  r.read("time_of_day", out.time_of_day);
  r.read("ray_tracing", out.ray_tracing);
  r.read("gpu_ray_tracing", out.gpu_ray_tracing);
  r.read("intro_room", out.intro_room);
  r.read("ground_life", out.ground_life);
  r.read("show_frame_rate", out.show_frame_rate);
  r.read("scale_fitted", out.scale_fitted);
  r.read("set_up", out.set_up);
}

zarn_toml::Table write_table(const Graphics& v) {
  Writer w;
  w.put("preset", v.preset);
  w.put("gpu", v.gpu);
  w.put("width", v.width);
  w.put("height", v.height);
  w.put("window_mode", v.window_mode);
  w.put("vsync", v.vsync);
  w.put("msaa", v.msaa);
  w.put("shadows", v.shadows);
  w.put("effects", v.effects);
  w.put("bloom", v.bloom);
  w.put("terrain_relight", v.terrain_relight);
  w.put("camera", v.camera);
  w.put("art_style", v.art_style);
  w.put("unit_skin", v.unit_skin);
  w.put("enemy_unit_skin", v.enemy_unit_skin);
  w.put("fps_limit", v.fps_limit);
  w.put("save_power_in_background", v.save_power_in_background);
  w.put("weather", v.weather);
  w.put("ambient_occlusion", v.ambient_occlusion);
  w.put("cloud_shadows", v.cloud_shadows);
  w.put("heat_haze", v.heat_haze);
  w.put("water_reflections", v.water_reflections);
  w.put("hd_surfaces", v.hd_surfaces);
  w.put("trees_3d", v.trees_3d);
  w.put("render_scale", v.render_scale);
  w.put("time_of_day", v.time_of_day);
  w.put("ray_tracing", v.ray_tracing);
  w.put("gpu_ray_tracing", v.gpu_ray_tracing);
  w.put("intro_room", v.intro_room);
  w.put("ground_life", v.ground_life);
  w.put("show_frame_rate", v.show_frame_rate);
  w.put("scale_fitted", v.scale_fitted);
  w.put("set_up", v.set_up);
  return w.take();
}

void read_table(Reader& r, Audio& out) {
  r.read("master", out.master);
  r.read("music", out.music);
  r.read("effects", out.effects);
  r.read("voice", out.voice);
  r.read("max_voices", out.max_voices);
  r.read("user_music", out.user_music);
  r.read("music_folder", out.music_folder);
  r.read("launcher_sounds", out.launcher_sounds);
  r.read("launcher_music", out.launcher_music);
  r.read("launcher_music_volume", out.launcher_music_volume);
  r.read("music_shuffle", out.music_shuffle);
  r.read("music_repeat", out.music_repeat);
  r.read("mute_in_background", out.mute_in_background);
  r.read("unit_replies", out.unit_replies);
  r.read("soundtrack", out.soundtrack);
}

zarn_toml::Table write_table(const Audio& v) {
  Writer w;
  w.put("master", v.master);
  w.put("music", v.music);
  w.put("effects", v.effects);
  w.put("voice", v.voice);
  w.put("max_voices", v.max_voices);
  w.put("user_music", v.user_music);
  if (v.music_folder) {
    w.put("music_folder", *v.music_folder);
  }
  w.put("launcher_sounds", v.launcher_sounds);
  w.put("launcher_music", v.launcher_music);
  w.put("launcher_music_volume", v.launcher_music_volume);
  w.put("music_shuffle", v.music_shuffle);
  w.put("music_repeat", v.music_repeat);
  w.put("mute_in_background", v.mute_in_background);
  w.put("unit_replies", v.unit_replies);
  w.put("soundtrack", v.soundtrack);
  return w.take();
}

void read_table(Reader& r, Keys& out) {
  const auto* node = r.find("bindings");
  if (node == nullptr) {
    return;
  }
  Reader bindings = r.table("bindings");
  if (r.failed()) {
    return;
  }
  for (const auto& [action, value] : *node->as_table()) {
    std::string binding;
    bindings.read(action.str(), binding);
    if (r.failed()) {
      return;
    }
    out.bindings.insert_or_assign(std::string(action.str()), std::move(binding));
  }
}

zarn_toml::Table write_table(const Keys& v) {
  Writer bindings;
  for (const auto& [action, binding] : v.bindings) {
    bindings.put(action, binding);
  }
  Writer w;
  w.put("bindings", bindings.take());
  return w.take();
}

void read_table(Reader& r, maps::Maps& out) {
  r.read("disabled", out.disabled);
  r.read("favourites", out.favourites);
  Reader quick = r.table("quick_battle");
  quick.read("opponents", out.quick_battle.opponents);
  quick.read("difficulty", out.quick_battle.difficulty);
}

zarn_toml::Table write_table(const maps::Maps& v) {
  Writer quick;
  quick.put("opponents", v.quick_battle.opponents);
  quick.put("difficulty", v.quick_battle.difficulty);
  Writer w;
  w.put("disabled", v.disabled);
  w.put("favourites", v.favourites);
  w.put("quick_battle", quick.take());
  return w.take();
}

}  // namespace zarn_config::detail
