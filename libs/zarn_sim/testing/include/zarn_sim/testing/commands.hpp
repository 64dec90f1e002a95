// A table of command values covering every variant of `Command` and of the values inside it (orders,
// targets, cheats, formation shapes, sharing offers, driver's inputs), each with its size in the
// binary form, for the tests, the benchmarks and the fuzz seeds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zarn_sim/command.hpp"

namespace zarn_sim::testing {

struct SampleCommand {
  std::string name;
  sim::Command command;
  std::size_t size = 0;        // bytes in the current layout
  std::size_t older_size = 0;  // bytes with the layout flag set (differs for `DirectControl` input only)
};

// Every value reads back equal in both layouts: the driver's inputs here have a full or zero
// throttle and no course, which the older layout keeps.
std::vector<SampleCommand> sample_commands();

}  // namespace zarn_sim::testing
