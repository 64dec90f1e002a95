// What machine the programs run on, and the graphics levels and first-run choices that follow from
// it; also the system's language. Used at start-up by the game program and the launcher, and by
// the settings view for the pixel budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarn_config/choice.hpp"
#include "zarn_config/graphics.hpp"

namespace zarn_config::hardware {

// What kind of graphics adapter a name belongs to.
enum class GpuKind : std::uint8_t { Software, Integrated, Discrete, Other, Unknown };

// The detected machine; every field may be unknown (empty, 0, none, Unknown).
struct Hardware {
  std::string gpu;
  std::string cpu;
  // "linux", "macos", "windows" or the like.
  std::string platform;
  std::uint64_t gpu_memory_mb = 0;
  std::uint64_t threads = 0;
  std::uint64_t memory_mb = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> display;
  bool steam_deck = false;
  GpuKind gpu_kind = GpuKind::Unknown;

  // Detects what the system tells without a window: on macOS memory and the processor's brand
  // (by running /usr/sbin/sysctl), elsewhere memory; the thread count everywhere. Never fails;
  // blocks the calling thread for the child processes it runs.
  static Hardware detect();

  // One line for logs: the known parts joined with " · ".
  std::string summary() const;

  // The level (Low to Ultra) this machine should get.
  Preset preset() const;
};

// The level (Low to Ultra) for an adapter of the kind and name.
Preset for_gpu(GpuKind kind, std::string_view gpu);

// The most pixels the battlefield should be drawn at for the level on such an adapter, or none
// when no budget applies (only integrated chips have one).
std::optional<double> pixel_budget(Preset level, GpuKind kind, std::string_view gpu);

// The first of LC_ALL, LC_MESSAGES and LANG that is set, valid UTF-8, not empty and neither "C"
// nor "POSIX", unchanged; none otherwise. Any thread.
std::optional<std::string> system_language();

// The graphics chip's name of an Apple M-series processor brand (its words joined by single
// spaces), or none.
std::optional<std::string> apple_chip_gpu(std::string_view cpu_brand);

// Whether the graphics name is a Steam Deck's chip.
bool steam_deck_gpu(std::string_view gpu);

}  // namespace zarn_config::hardware

namespace zarn_config {
ZARN_CONFIG_CHOICE(hardware::GpuKind, "Software", "Integrated", "Discrete", "Other", "Unknown");
}  // namespace zarn_config
