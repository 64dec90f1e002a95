// Small functions the game program hands to other code: the repeat filter of the classic HUD's
// build menu, the file reader of the loaders a battle starts, the ground height of the credits'
// searchlights and the text lines of the developer panel. Plain functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_vfs/vfs.hpp"

namespace zarn_solvane::closures {

// Passes each 64-bit slot value the first time only.
class RepeatFilter {
 public:
  bool pass(std::uint64_t value);

 private:
  std::vector<std::uint64_t> seen_;
};

// The occupied slots of a builder's menu pages as (slot value, page index) pairs, page after page
// and slot after slot, each value once with the first page that holds it.
std::vector<std::pair<std::uint64_t, std::size_t>> first_slots(
    const std::vector<std::vector<std::optional<std::uint64_t>>>& pages);

// The reader the loaders a battle starts (unit-type compilation among them) take files through: the
// bytes of a path from the file system, or nothing when no layer holds it or it cannot be read
// (read_opt warns then). The file system must outlive the reader.
std::function<std::optional<zarn_base::Bytes>(std::string_view)> file_reader(const zarn_vfs::Vfs& vfs);

// The ground height the credits' searchlights use at (x, z): the drawn height when there is one,
// else the simulated ground height.
using DrawnHeight = std::function<std::optional<float>(float x, float z)>;
using SimulatedHeight = std::function<float(float x, float z)>;
std::function<float(float, float)> searchlight_ground(DrawnHeight drawn, SimulatedHeight simulated);

// What the developer panel shows, as its text lines give it.
struct DevPanel {
  double fps = 0;
  double tick_ms = 0;  // the battle's running average of one simulation tick
  std::size_t units = 0;
  std::string frame_times;  // the summary line of the frame timings
  std::uint64_t particles_alive = 0;
  std::uint64_t particles_new = 0;
  std::uint64_t particles_capacity = 0;
  bool show_pass_times = false;
  std::vector<std::pair<std::string, double>> pass_times;  // name, milliseconds
  std::string camera_mode;
  float focus[3] = {0, 0, 0};
  float zoom = 0;
  float yaw = 0;    // radians
  float pitch = 0;  // radians
  std::optional<std::array<float, 3>> cursor;
  std::string help_key;
};

// The panel's text lines from top to bottom (its checkbox and sections are drawn around them).
std::vector<std::string> dev_panel_lines(const DevPanel& panel);

}  // namespace zarn_solvane::closures
