#include "zarn_game/closures.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace zarn_solvane::closures {

bool RepeatFilter::pass(std::uint64_t value) {
  if (std::find(seen_.begin(), seen_.end(), value) != seen_.end()) {
    return false;
  }
  seen_.push_back(value);
  return true;
}

std::vector<std::pair<std::uint64_t, std::size_t>> first_slots(
    const std::vector<std::vector<std::optional<std::uint64_t>>>& pages) {
  RepeatFilter filter;
  std::vector<std::pair<std::uint64_t, std::size_t>> out;
  for (std::size_t page = 0; page < pages.size(); ++page) {
    for (const auto& slot : pages[page]) {
      if (slot && filter.pass(*slot)) {
        out.emplace_back(*slot, page);
      }
    }
  }
  return out;
}

std::function<std::optional<zarn_base::Bytes>(std::string_view)> file_reader(const zarn_vfs::Vfs& vfs) {
  return [&vfs](std::string_view path) { return vfs.read_opt(path); };
}

std::function<float(float, float)> searchlight_ground(DrawnHeight drawn, SimulatedHeight simulated) {
  return [drawn = std::move(drawn), simulated = std::move(simulated)](float x, float z) {
    if (const auto height = drawn(x, z)) {
      return *height;
    }
    return simulated(x, z);
  };
}

std::vector<std::string> dev_panel_lines(const DevPanel& panel) {
  constexpr float kDegrees = 57.29578f;
  std::vector<std::string> lines;
  lines.push_back(fmt::format("{:.0f} fps · sim tick {:.2f} ms · {} units", panel.fps, panel.tick_ms, panel.units));
  lines.push_back(panel.frame_times);
  lines.push_back(fmt::format("GPU particles {} / {} (+{} last frame)", panel.particles_alive,
                              panel.particles_capacity, panel.particles_new));
  if (panel.show_pass_times && !panel.pass_times.empty()) {
    std::string line = "GPU ms: ";
    for (std::size_t i = 0; i < panel.pass_times.size(); ++i) {
      line += fmt::format("{}{} {:.2f}", i == 0 ? "" : " · ", panel.pass_times[i].first, panel.pass_times[i].second);
    }
    lines.push_back(line);
  }
  lines.push_back(fmt::format("camera {} focus ({:.0f}, {:.0f}, {:.0f}) zoom {:.2f} yaw {:.0f}° pitch {:.0f}°",
                              panel.camera_mode, panel.focus[0], panel.focus[1], panel.focus[2], panel.zoom,
                              panel.yaw * kDegrees, panel.pitch * kDegrees));
  if (panel.cursor) {
    lines.push_back(fmt::format("cursor ({:.0f}, {:.0f}, {:.0f})", (*panel.cursor)[0], (*panel.cursor)[1],
                                (*panel.cursor)[2]));
  }
  lines.push_back(fmt::format("{0}: every control and its key · Ctrl+{0}: this panel", panel.help_key));
  return lines;
}

}  // namespace zarn_solvane::closures
