// The `gameplay` table of the settings record: gameplay, interface, accessibility, controller,
// multiplayer and menu preferences. Read by the game program, edited by the settings view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zarn_config/choice.hpp"
#include "zarn_config/launcher.hpp"

namespace zarn_config {

enum class HealthBars : std::uint8_t { Auto, Damaged, Selected };
ZARN_CONFIG_CHOICE(HealthBars, "Auto", "Damaged", "Selected");

enum class RangeOverlays : std::uint8_t { All, Sensors, Off };
ZARN_CONFIG_CHOICE(RangeOverlays, "All", "Sensors", "Off");

enum class Driving : std::uint8_t { WhereYouLook, Tank };
ZARN_CONFIG_CHOICE(Driving, "WhereYouLook", "Tank");

enum class OrderButton : std::uint8_t { Right, Left };
ZARN_CONFIG_CHOICE(OrderButton, "Right", "Left");

enum class RadialOpens : std::uint8_t { ClickOrHold, Hold };
ZARN_CONFIG_CHOICE(RadialOpens, "ClickOrHold", "Hold");

enum class Coach : std::uint8_t { FirstBattles, Always, Off };
ZARN_CONFIG_CHOICE(Coach, "FirstBattles", "Always", "Off");

enum class MenuBackdrop : std::uint8_t { Film, Battle };
ZARN_CONFIG_CHOICE(MenuBackdrop, "Film", "Battle");

enum class MenuTheme : std::uint8_t { Solvane, DezivoRaroziri };
ZARN_CONFIG_CHOICE(MenuTheme, "Solvane", "DezivoRaroziri");

// The `gameplay` table, in the order its keys are written.
struct Gameplay {
  std::uint32_t unit_limit = 1500;
  float speed = 1.0f;
  bool edge_scroll = true;
  float scroll_speed = 1.0f;
  std::string player_name = "Commander";
  float ui_scale = 1.0f;
  bool autosave = true;
  HealthBars health_bars = HealthBars::Auto;
  RangeOverlays range_overlays = RangeOverlays::All;
  bool strategic_icons = true;
  bool zarn_cursors = true;
  bool classic_interface = false;
  bool minimalist_first_person = false;
  Driving driving = Driving::WhereYouLook;
  float look_sensitivity = 1.0f;
  bool invert_look = false;
  bool classic_pixels = false;
  bool mod_themes = true;
  bool colour_blind = false;
  bool team_markers = false;
  bool keyboard_pointer = false;
  bool screen_reader_announcements = true;
  bool tutorial_voice = true;
  bool reduced_motion = false;
  bool reduced_flashes = false;
  bool screen_shake = true;
  float cursor_scale = 1.0f;
  bool high_contrast_cursor = false;
  float message_duration = 1.0f;
  std::string language;
  std::string join_address;
  std::uint16_t host_port = 0;
  std::string host_title;
  std::vector<RecentGame> recent_games;
  bool gamepad = true;
  float gamepad_deadzone = 0.18f;
  float gamepad_sensitivity = 1.0f;
  OrderButton order_button = OrderButton::Right;
  bool radial_menu = true;
  RadialOpens radial_opens = RadialOpens::ClickOrHold;
  bool ai_chatter = true;
  Coach coach = Coach::FirstBattles;
  bool start_tips = true;
  std::vector<std::string> coach_muted;
  bool companion = false;
  std::string companion_display;
  bool companion_hint_shown = false;
  MenuBackdrop menu_backdrop = MenuBackdrop::Film;
  MenuTheme menu_theme = MenuTheme::Solvane;

  friend bool operator==(const Gameplay&, const Gameplay&) = default;
};

}  // namespace zarn_config
