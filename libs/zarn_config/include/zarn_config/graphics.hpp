// The `graphics` table of the settings record: display, quality and look settings of the game
// program, with the four fixed quality levels. Read by the renderer and the start-up, edited by
// the settings view and the benchmark pages.
#pragma once

#include <cstdint>
#include <string>

#include "zarn_config/choice.hpp"

namespace zarn_config {

namespace hardware {
struct Hardware;
}

// A graphics quality level: Auto picks one for the graphics card, Custom means values chosen one
// by one.
enum class Preset : std::uint8_t { Auto, Low, Medium, High, Ultra, Custom };
ZARN_CONFIG_CHOICE(Preset, "Auto", "Low", "Medium", "High", "Ultra", "Custom");

enum class Quality : std::uint8_t { Low, Medium, High, Ultra };
ZARN_CONFIG_CHOICE(Quality, "Low", "Medium", "High", "Ultra");

enum class WindowMode : std::uint8_t { Windowed, Borderless, Fullscreen };
ZARN_CONFIG_CHOICE(WindowMode, "Windowed", "Borderless", "Fullscreen");

enum class Reflections : std::uint8_t { Off, Half, Full };
ZARN_CONFIG_CHOICE(Reflections, "Off", "Half", "Full");

enum class TimeOfDay : std::uint8_t { ZarnDay, Dawn, Dusk, Night, Cycle };
ZARN_CONFIG_CHOICE(TimeOfDay, "ZarnDay", "Dawn", "Dusk", "Night", "Cycle");

enum class CameraStyle : std::uint8_t { Modern, Classic };
ZARN_CONFIG_CHOICE(CameraStyle, "Modern", "Classic");

// Written in lower case, unlike the other choices.
enum class ArtStyle : std::uint8_t { Solvane, Classic };
ZARN_CONFIG_CHOICE(ArtStyle, "solvane", "classic");

// The `graphics` table, in the order its keys are written.
struct Graphics {
  // The default record asks for a level to be picked; a table without the key reads as Custom.
  Preset preset = Preset::Auto;
  std::string gpu;
  std::uint32_t width = 1600;
  std::uint32_t height = 900;
  WindowMode window_mode = WindowMode::Windowed;
  bool vsync = true;
  std::uint32_t msaa = 4;
  Quality shadows = Quality::High;
  Quality effects = Quality::High;
  bool bloom = true;
  float terrain_relight = 0.35f;
  CameraStyle camera = CameraStyle::Modern;
  ArtStyle art_style = ArtStyle::Solvane;
  std::string unit_skin = "solvane";
  std::string enemy_unit_skin;
  std::uint32_t fps_limit = 0;
  bool save_power_in_background = true;
  bool weather = true;
  bool ambient_occlusion = true;
  bool cloud_shadows = true;
  bool heat_haze = true;
  Reflections water_reflections = Reflections::Half;
  bool hd_surfaces = true;
  bool trees_3d = true;
  float render_scale = 1.0f;
  TimeOfDay time_of_day = TimeOfDay::ZarnDay;
  bool ray_tracing = false;
  bool gpu_ray_tracing = false;
  bool intro_room = true;
  bool ground_life = true;
  bool show_frame_rate = false;
  bool scale_fitted = false;
  bool set_up = false;

  friend bool operator==(const Graphics&, const Graphics&) = default;

  // The fixed level (Low to Ultra) whose values this record holds, else Custom; never Auto.
  Preset matching_preset() const;

  // Applies the level this machine should get, and a render scale within an integrated chip's
  // pixel budget for the display (defined with the hardware rules).
  void pick_level_for(const hardware::Hardware& machine);
};

// Sets the fixed level's quality values (not the render scale); Auto and Custom change nothing.
void apply_level(Graphics& graphics, Preset level);
// The most the render scale may be at the level: 0.75 for Low, 1.0 otherwise.
float render_scale_ceiling(Preset level);

}  // namespace zarn_config
