#include "zarn_config/hardware.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "graphics_levels.hpp"
#include "process.hpp"
#include "zarn_base/text.hpp"
#include "zarn_config/config.hpp"

namespace zarn_config {
namespace {

// Steps of 0.05, with a tolerance of 0.001 against rounding.
float floor_to_twentieth(float value) { return std::floor(value * 20.0f + 0.001f) / 20.0f; }

}  // namespace
}  // namespace zarn_config

namespace zarn_config::hardware {
namespace {

constexpr std::uint64_t kBytesPerMib = 1024 * 1024;
constexpr std::uint64_t kLargeDisplayPixels = 3840ULL * 2160ULL;
constexpr std::uint64_t kLargeDisplayGpuMib = 11500;
constexpr std::uint64_t kSmallMachineMib = 7500;
constexpr double kFullHdPixels = 1920.0 * 1080.0;
constexpr double kQuadHdPixels = 2560.0 * 1440.0;
constexpr std::string_view kSeparator = " \xC2\xB7 ";  // " · "

#if defined(__APPLE__)
constexpr std::string_view kPlatform = "macos";
#elif defined(__linux__)
constexpr std::string_view kPlatform = "linux";
#elif defined(_WIN32)
constexpr std::string_view kPlatform = "windows";
#else
constexpr std::string_view kPlatform = "unknown";
#endif

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) { return contains(text, part); });
}

Preset step_down(Preset level) {
  switch (level) {
    case Preset::Ultra:
      return Preset::High;
    case Preset::High:
      return Preset::Medium;
    case Preset::Medium:
      return Preset::Low;
    default:
      return level;
  }
}

#if defined(__APPLE__)
constexpr std::string_view kSysctl = "/usr/sbin/sysctl";

std::optional<std::string> sysctl(std::string_view name) {
  return detail::program_answer(std::string(kSysctl), {"-n", std::string(name)});
}
#endif

}  // namespace

Hardware Hardware::detect() {
  Hardware machine;
  machine.platform = kPlatform;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  machine.threads = online > 0 ? static_cast<std::uint64_t>(online) : 0;
#if defined(__APPLE__)
  if (auto answer = sysctl("hw.memsize")) {
    if (auto bytes = detail::parse_unsigned(*answer)) {
      machine.memory_mb = *bytes / kBytesPerMib;
    }
  }
  if (auto brand = sysctl("machdep.cpu.brand_string")) {
    machine.cpu = *brand;
    if (auto chip = apple_chip_gpu(*brand)) {
      machine.gpu = *chip;
      machine.gpu_kind = GpuKind::Integrated;
    }
  }
#else
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    machine.memory_mb = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / kBytesPerMib;
  }
#endif
  machine.steam_deck = steam_deck_gpu(machine.gpu);
  return machine;
}

std::string Hardware::summary() const {
  std::vector<std::string> parts;
  if (steam_deck) {
    parts.emplace_back("Steam Deck");
  }
  if (!gpu.empty()) {
    if (gpu_memory_mb < 1024) {
      parts.push_back(gpu);
    } else {
      parts.push_back(fmt::format("{} ({:.0f} GB)", gpu, static_cast<double>(gpu_memory_mb) / 1024.0));
    }
  }
  if (threads != 0) {
    parts.push_back(fmt::format("{} threads", threads));
  }
  if (memory_mb != 0) {
    parts.push_back(fmt::format("{:.0f} GB", static_cast<double>(memory_mb) / 1024.0));
  }
  std::string line;
  for (const auto& part : parts) {
    if (!line.empty()) {
      line += kSeparator;
    }
    line += part;
  }
  return line;
}

Preset Hardware::preset() const {
  const GpuKind kind = gpu_kind == GpuKind::Unknown ? GpuKind::Other : gpu_kind;
  Preset level = for_gpu(kind, gpu);
  if (kind == GpuKind::Discrete && level == Preset::High && gpu_memory_mb != 0) {
    level = gpu_memory_mb >= 9500 ? Preset::Ultra
            : gpu_memory_mb >= 5500 ? Preset::High
            : gpu_memory_mb >= 2800 ? Preset::Medium
                                    : Preset::Low;
  }
  if (display && kind != GpuKind::Integrated &&
      static_cast<std::uint64_t>(display->first) * display->second >= kLargeDisplayPixels &&
      gpu_memory_mb < kLargeDisplayGpuMib) {
    level = step_down(level);
  }
  const bool few_threads = threads >= 1 && threads <= 3;
  const bool little_memory = memory_mb >= 1 && memory_mb < kSmallMachineMib;
  if ((few_threads || little_memory) && (level == Preset::High || level == Preset::Ultra)) {
    level = Preset::Medium;
  }
  return level;
}

Preset for_gpu(GpuKind kind, std::string_view gpu) {
  const std::string name = zarn_base::ascii_lower(gpu);
  if (kind == GpuKind::Software) {
    return Preset::Low;
  }
  if (steam_deck_gpu(gpu)) {
    return Preset::Medium;
  }
  switch (kind) {
    case GpuKind::Integrated:
      if (name.starts_with("apple") && (contains(name, "ultra") || contains(name, " max"))) {
        return Preset::High;
      }
      if (contains_any(name, {"xe graphics", "arc(", "arc graphics", "610m", "660m", "680m", "740m", "760m", "780m",
                              "880m", "890m", "8060s"})) {
        return Preset::Medium;
      }
      return contains(name, "apple") ? Preset::Medium : Preset::Low;
    case GpuKind::Discrete:
      if (contains_any(name, {"geforce gt ", "geforce mx", "geforce 9", "geforce 7", "radeon r5", "radeon r7",
                              "radeon hd"})) {
        return Preset::Medium;
      }
      return Preset::High;
    default:
      return Preset::Medium;
  }
}

std::optional<double> pixel_budget(Preset level, GpuKind kind, std::string_view gpu) {
  if (kind != GpuKind::Integrated || level == Preset::Auto || level == Preset::Custom) {
    return std::nullopt;
  }
  double budget = level == Preset::Ultra ? kQuadHdPixels : kFullHdPixels;
  const std::string name = zarn_base::ascii_lower(gpu);
  if (name.starts_with("apple")) {
    if (contains(name, "ultra")) {
      budget *= 8;
    } else if (contains(name, " max")) {
      budget *= 4;
    } else if (contains(name, " pro")) {
      budget *= 2;
    }
  }
  return budget;
}

std::optional<std::string> system_language() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
      continue;
    }
    const std::string_view text(value);
    if (!text.empty() && text != "C" && text != "POSIX" && zarn_base::is_utf8(text)) {
      return std::string(text);
    }
  }
  return std::nullopt;
}

std::optional<std::string> apple_chip_gpu(std::string_view cpu_brand) {
  std::string joined;
  std::size_t at = 0;
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  while (at < cpu_brand.size()) {
    const auto start = cpu_brand.find_first_not_of(kSpace, at);
    if (start == std::string_view::npos) {
      break;
    }
    const auto end = std::min(cpu_brand.find_first_of(kSpace, start), cpu_brand.size());
    if (!joined.empty()) {
      joined += ' ';
    }
    joined += cpu_brand.substr(start, end - start);
    at = end;
  }
  if (joined.size() > 6 && joined.starts_with("Apple M")) {
    return joined;
  }
  return std::nullopt;
}

bool steam_deck_gpu(std::string_view gpu) {
  const std::string name = zarn_base::ascii_lower(gpu);
  return contains_any(name, {"custom gpu 0405", "custom gpu 0932", "vangogh"});
}

}  // namespace zarn_config::hardware

namespace zarn_config {

void Graphics::pick_level_for(const hardware::Hardware& machine) {
  using hardware::GpuKind;
  if (machine.gpu_kind == GpuKind::Unknown && machine.platform == "linux") {
    return;
  }
  const Preset level = machine.preset();
  detail::apply_level(*this, level);
  const float ceiling = detail::render_scale_ceiling(level);
  render_scale = ceiling;
  preset = level;
  if (!machine.gpu.empty()) {
    gpu = machine.gpu;
  }
  if (machine.gpu_kind == GpuKind::Unknown || !machine.display) {
    return;
  }
  const auto budget = hardware::pixel_budget(level, machine.gpu_kind, machine.gpu);
  if (!budget) {
    return;
  }
  const std::uint64_t pixels =
      std::max<std::uint64_t>(1, static_cast<std::uint64_t>(machine.display->first) * machine.display->second);
  float scale = static_cast<float>(std::sqrt(*budget / static_cast<double>(pixels)));
  scale = floor_to_twentieth(scale);
  render_scale = std::min(std::max(scale, 0.5f), ceiling);
}

}  // namespace zarn_config

namespace zarn_config {

void Config::set_up_for(const hardware::Hardware& machine) {
  constexpr std::pair<std::uint32_t, std::uint32_t> kSteamDeckScreen{1280, 800};
  graphics.pick_level_for(machine);
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size = machine.display;
  if (!size && machine.steam_deck) {
    size = kSteamDeckScreen;
  }
  if (size && size->first >= 640 && size->second >= 480) {
    graphics.width = size->first;
    graphics.height = size->second;
  }
  graphics.window_mode = WindowMode::Fullscreen;
  if (machine.steam_deck) {
    graphics.vsync = true;
    launcher.maximized = true;
    if (machine.platform == "linux" && size) {
      const float fit = std::min(static_cast<float>(size->first) / 1024.0f, static_cast<float>(size->second) / 600.0f);
      gameplay.ui_scale = std::clamp(floor_to_twentieth(fit), 1.0f, 2.0f);
    }
  }
  graphics.set_up = true;
}

}  // namespace zarn_config
