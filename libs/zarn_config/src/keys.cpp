#include "zarn_config/keys.hpp"

#include <algorithm>
#include <array>

#include "zarn_base/text.hpp"

namespace zarn_config {
namespace {

constexpr std::array<KeyAction, 73> kActions{{
    {"attack", "A", "Attack"},
    {"move", "M", "Move"},
    {"fight", "Alt+F", "Fight (attack-move)"},
    {"patrol", "P", "Patrol"},
    {"guard", "G", "Guard"},
    {"stop", "S", "Stop"},
    {"dgun", "D", "D-gun / launch"},
    {"capture", "C", "Capture"},
    {"repair", "R", "Repair"},
    {"load", "L", "Load"},
    {"unload", "U", "Unload"},
    {"resurrect", "Alt+R", "Resurrect"},
    {"reclaim", "E", "Reclaim"},
    {"area_mex", "Alt+X", "Extractors on every metal spot in an area"},
    {"fire_orders", "F", "Fire orders: hold fire, return fire, fire at will"},
    {"move_orders", "V", "Move orders: hold position, maneuver, roam"},
    {"on_off", "X", "On / off"},
    {"duty", "Alt+D", "Duty: the constructors work by themselves (economy, repair, reclaim, defence, then none)"},
    {"cloak", "K", "Cloak / decloak"},
    {"upgrade", "Alt+U", "Upgrade in place (with Shift: queued after the upgrade under way)"},
    {"weapon_toggle", "Alt+T", "Weapon toggle: switch to the other weapons and back"},
    {"remote_view", "Alt+V", "View from afar (remote viewing)"},
    {"teleport", "Alt+P", "Teleport"},
    {"self_destruct", "Ctrl+D", "Self-destruct"},
    {"select_all", "Ctrl+A", "Select everything"},
    {"select_commander", "Ctrl+C", "Select the Commander"},
    {"select_type", "Ctrl+Z", "Every unit of the selected types"},
    {"select_on_screen", "Ctrl+S", "Every unit on the screen"},
    {"select_builders", "Ctrl+B", "Every constructor (not the Commander)"},
    {"select_factories", "Ctrl+F", "Every factory"},
    {"select_mines", "Ctrl+M", "Every mine"},
    {"select_armed_aircraft", "Ctrl+P", "Every aircraft with weapons"},
    {"select_radar", "Ctrl+R", "Every radar, jammer and sonar"},
    {"select_aircraft", "Ctrl+V", "Every aircraft"},
    {"select_armed", "Ctrl+W", "Every armed unit that moves (not the Commander)"},
    {"idle_builder", "Period", "Next idle constructor"},
    {"idle_factory", "Comma", "Next idle factory"},
    {"follow", "T", "Follow the selected unit"},
    {"next_unit", "N", "Look at the next of your units off the screen (of the selection, if any)"},
    {"perspective", "Q", "Perspective: into the selected unit (Escape leaves)"},
    {"last_alert", "F3", "Look at the last attack"},
    {"pause", "Space", "Pause"},
    {"faster", "Equals", "Faster"},
    {"slower", "Minus", "Slower"},
    {"chat", "Enter", "Chat (with Shift: to allies)"},
    {"jukebox", "J", "Jukebox: the music, your own too"},
    {"clear_messages", "Delete", "Clear the messages and the chat"},
    {"keyboard_pointer", "Alt+K", "Toggle keyboard pointer controls"},
    {"event_history", "Alt+H", "Battle event history"},
    {"players", "Tab", "Players panel (hold)"},
    {"share", "H", "Share resources and units with an ally"},
    {"health_bars", "Backtick", "Health bars: damaged units, every damaged unit, the selection"},
    {"range_overlays", "Alt+O", "Ranges: all, radar, sonar and jammers only, none"},
    {"quick_save", "Ctrl+Shift+S", "Quick save (single player)"},
    {"cheats", "Ctrl+Alt+C", "Cheats (single player)"},
    {"scroll_up", "Up", "Scroll up (Ctrl: tilt)"},
    {"scroll_down", "Down", "Scroll down (Ctrl: tilt)"},
    {"scroll_left", "Left", "Scroll left (Ctrl: orbit)"},
    {"scroll_right", "Right", "Scroll right (Ctrl: orbit)"},
    {"tilt_up", "PageUp", "Tilt the camera up"},
    {"tilt_down", "PageDown", "Tilt the camera down"},
    {"reset_view", "Home", "Reset the view"},
    {"camera_style", "F5", "Modern / classic camera"},
    {"overlay_path", "Alt+F2", "Map: where the selected units can go"},
    {"overlay_height", "Alt+F3", "Map: heights"},
    {"overlay_metal", "F4", "Map: metal"},
    {"overlay_sight", "Alt+L", "Map: sight and radar"},
    {"help", "F1", "Information on the selected unit (with none, the controls reference)"},
    {"game_menu", "F2", "Menu: save, options, statistics"},
    {"screenshot", "F12", "Screenshot"},
    {"photo_mode", "F11", "Photo mode"},
    {"companion", "Alt+C", "Companion screen: the map and intel on a second display (over the battle with one)"},
    {"quit", "F10", "Quit"},
}};

const KeyAction* find_action(std::string_view action) {
  const auto* found = std::ranges::find(kActions, action, &KeyAction::action);
  return found == kActions.end() ? nullptr : found;
}

}  // namespace

std::span<const KeyAction> key_actions() { return kActions; }

std::string Keys::get(std::string_view action) const {
  if (const auto found = bindings.find(std::string(action)); found != bindings.end()) {
    return found->second;
  }
  if (const auto* row = find_action(action)) {
    return std::string(row->default_binding);
  }
  return {};
}

void Keys::set(std::string_view action, std::string_view binding) {
  const auto* row = find_action(action);
  if (row != nullptr && row->default_binding == binding) {
    bindings.erase(std::string(action));
    return;
  }
  bindings.insert_or_assign(std::string(action), std::string(binding));
}

std::vector<std::string> Keys::conflicts(std::string_view action) const {
  const std::string binding = get(action);
  std::vector<std::string> labels;
  for (const auto& row : kActions) {
    if (row.action != action && zarn_base::ascii_iequals(get(row.action), binding)) {
      labels.emplace_back(row.label);
    }
  }
  return labels;
}

}  // namespace zarn_config
