// A chooser table for tests of the constructors' work: every chooser records that it was asked,
// with its options and flags, and answers the task given for its name (none otherwise).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zarn_ai/economy.hpp"

namespace zarn_ai::testing {

struct ChooserCall {
  std::string name;
  std::vector<std::uint64_t> options;
  bool opening = false;
  std::int64_t number = 0;
  bool urgent = false;
};

struct RecordingChoosers {
  std::vector<ChooserCall> calls;
  std::map<std::string, Task> answers;  // chooser name -> its answer

  // The real table with every task chooser (and `factory_to_help`, as "factory_to_help" answering
  // the target of a `Guard` answer) recording into this object, which must outlive it.
  economy::Choosers table();
  // The names of the calls, in order.
  std::vector<std::string> names() const;
  // The first call of that name, or none.
  const ChooserCall* find(const std::string& name) const;
};

}  // namespace zarn_ai::testing
