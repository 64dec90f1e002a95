// Test helper: records every log line written while it lives, so tests can assert on warnings.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>

namespace zarn_base::testing {

struct LogLine {
  spdlog::level::level_enum level;
  std::string target;
  std::string text;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  // The texts of the lines of one target at one level, in the order written.
  std::vector<std::string> texts(std::string_view target, spdlog::level::level_enum level) const;
  // Whether some line of the target at the level contains `fragment`.
  bool contains(std::string_view target, spdlog::level::level_enum level, std::string_view fragment) const;
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace zarn_base::testing
