#include "zarn_game/logging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

#include <spdlog/sinks/base_sink.h>

#include "zarn_base/log.hpp"
#include "zarn_game/civil_time.hpp"

namespace zarn_solvane {

std::expected<std::size_t, zarn_base::IoError> Tee::write(std::string_view block) {
  if (to_stderr_) {
    write_stderr(block, stderr_fd_);  // standard error's failures are not the log's
  }
  std::string_view rest = block;
  while (!rest.empty()) {
    const auto written = ::write(file_.get(), rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(zarn_base::IoError::last_os_error());
    }
    if (written == 0) {
      return std::unexpected(zarn_base::IoError::other("failed to write whole buffer"));
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return block.size();
}

void Tee::write_stderr(std::string_view block, int fd) {
  while (!block.empty()) {
    const auto written = ::write(fd, block.data(), block.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    block.remove_prefix(static_cast<std::size_t>(written));
  }
}

namespace logging {
namespace {

std::optional<spdlog::level::level_enum> level_named(std::string_view name) {
  using spdlog::level::level_enum;
  if (name == "trace") return level_enum::trace;
  if (name == "debug") return level_enum::debug;
  if (name == "info") return level_enum::info;
  if (name == "warn" || name == "warning") return level_enum::warn;
  if (name == "error" || name == "err") return level_enum::err;
  if (name == "critical") return level_enum::critical;
  if (name == "off") return level_enum::off;
  return std::nullopt;
}

std::string_view level_text(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO ";
    case spdlog::level::warn: return "WARN ";
    default: return "ERROR";
  }
}

std::string_view level_colour(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "\x1b[36m";
    case spdlog::level::debug: return "\x1b[34m";
    case spdlog::level::info: return "\x1b[32m";
    case spdlog::level::warn: return "\x1b[33m";
    default: return "\x1b[31m";
  }
}

std::atomic<int> g_log_fd{-1};

// Formats each passing record and writes it through the destination in one write.
class LineSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  LineSink(Filter filter, bool colour, std::optional<Tee> tee)
      : filter_(std::move(filter)), colour_(colour), tee_(std::move(tee)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view target(msg.logger_name.data(), msg.logger_name.size());
    if (!filter_.passes(target, msg.level)) {
      return;
    }
    const auto line = format_line(msg.time, msg.level, target,
                                  std::string_view(msg.payload.data(), msg.payload.size()), colour_);
    if (tee_) {
      (void)tee_->write(line);  // a failed file write drops the record
    } else {
      Tee::write_stderr(line);
    }
  }
  void flush_() override {}

 private:
  Filter filter_;
  bool colour_ = false;
  std::optional<Tee> tee_;
};

}  // namespace

Filter Filter::standard() {
  Filter out;
  out.rules_ = {{"", spdlog::level::info},
                {"wgpu_core", spdlog::level::warn},
                {"wgpu_hal", spdlog::level::warn},
                {"naga", spdlog::level::warn}};
  return out;
}

Filter Filter::parse(std::string_view rules) {
  Filter out;
  while (true) {
    const auto cut = rules.find(',');
    const auto item = env::trim(rules.substr(0, cut));
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) {
      if (const auto level = level_named(item)) {
        out.rules_.push_back({"", *level});
      }
    } else if (const auto level = level_named(env::trim(item.substr(equals + 1)))) {
      out.rules_.push_back({std::string(env::trim(item.substr(0, equals))), *level});
    }
    if (cut == std::string_view::npos) {
      break;
    }
    rules.remove_prefix(cut + 1);
  }
  return out;
}

Filter Filter::from(const env::Env& env) {
  if (const auto rules = env.text("SPDLOG_LEVEL")) {
    return parse(*rules);
  }
  return standard();
}

bool Filter::passes(std::string_view target, spdlog::level::level_enum level) const {
  const Rule* best = nullptr;
  for (const auto& rule : rules_) {
    const bool matches =
        rule.prefix.empty() || target == rule.prefix ||
        (target.starts_with(rule.prefix) && target.substr(rule.prefix.size()).starts_with("::"));
    if (matches && (best == nullptr || rule.prefix.size() >= best->prefix.size())) {
      best = &rule;
    }
  }
  const auto threshold = best != nullptr ? best->level : spdlog::level::err;
  return threshold != spdlog::level::off && level >= threshold;
}

spdlog::level::level_enum Filter::lowest() const {
  auto lowest = spdlog::level::err;
  for (const auto& rule : rules_) {
    if (rule.level < lowest) {
      lowest = rule.level;
    }
  }
  return lowest;
}

Style style_from(const env::Env& env) {
  const auto value = env.text("ZARN_LOG_STYLE");
  if (value == "always") return Style::Always;
  if (value == "never") return Style::Never;
  return Style::Auto;
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  char buffer[civil_time::kRfc3339Bytes];
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  civil_time::format_rfc3339(seconds, buffer);
  return std::string(buffer, civil_time::kRfc3339Bytes);
}

std::string format_line(std::chrono::system_clock::time_point time, spdlog::level::level_enum level,
                        std::string_view target, std::string_view message, bool colour) {
  std::string line = "[";
  line += rfc3339_utc(time);
  line += ' ';
  if (colour) {
    line += level_colour(level);
    line += level_text(level);
    line += "\x1b[0m";
  } else {
    line += level_text(level);
  }
  line += ' ';
  line += target;
  line += "] ";
  for (const char c : message) {
    line += c;
    if (c == '\n') {
      line += "    ";
    }
  }
  line += '\n';
  return line;
}

void start(const std::filesystem::path& logs_dir, const env::Env& env) {
  auto filter = Filter::from(env);
  const bool colour = style_from(env) == Style::Always;
  std::optional<Tee> tee;
  if (!env.is_set("ZARN_LOG_REDIRECTED")) {
    std::error_code error;
    std::filesystem::create_directories(logs_dir, error);
    if (!error) {
      const auto path = logs_dir / "game.log";
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd >= 0) {
        g_log_fd.store(fd);
        tee.emplace(zarn_base::UniqueFd(fd), true);
      }
    }
  }
  const auto lowest = filter.lowest();
  auto sink = std::make_shared<LineSink>(std::move(filter), colour, std::move(tee));
  sink->set_level(spdlog::level::trace);
  zarn_base::log::sinks().set_sinks({sink});
  zarn_base::log::set_level(lowest);
}

int log_file_fd() { return g_log_fd.load(); }

}  // namespace logging
}  // namespace zarn_solvane
