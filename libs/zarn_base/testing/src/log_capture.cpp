#include "zarn_base/testing/log_capture.hpp"

#include <mutex>

#include <spdlog/sinks/base_sink.h>

#include "zarn_base/log.hpp"

namespace zarn_base::testing {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogLine> snapshot() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }
  void reset() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    lines_.push_back(LogLine{message.level, std::string(message.logger_name.begin(), message.logger_name.end()),
                             std::string(message.payload.begin(), message.payload.end())});
  }
  void flush_() override {}

 private:
  std::vector<LogLine> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { log::sinks().add_sink(sink_); }

LogCapture::~LogCapture() { log::sinks().remove_sink(sink_); }

std::vector<LogLine> LogCapture::lines() const { return sink_->snapshot(); }

std::vector<std::string> LogCapture::texts(std::string_view target, spdlog::level::level_enum level) const {
  std::vector<std::string> out;
  for (const auto& line : lines()) {
    if (line.target == target && line.level == level) {
      out.push_back(line.text);
    }
  }
  return out;
}

bool LogCapture::contains(std::string_view target, spdlog::level::level_enum level, std::string_view fragment) const {
  for (const auto& text : texts(target, level)) {
    if (text.find(fragment) != std::string::npos) {
      return true;
    }
  }
  return false;
}

void LogCapture::clear() { sink_->reset(); }

}  // namespace zarn_base::testing
