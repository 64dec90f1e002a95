#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_game/logging.hpp"

namespace zarn_solvane::logging {
namespace {

using spdlog::level::level_enum;

TEST(LogLine, FormatOfOneRecord) {
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)) + std::chrono::milliseconds(999);
  EXPECT_EQ(format_line(at, level_enum::info, "zarn_solvane", "Zarn Solvane 1.1.1", false),
            "[2023-11-14T22:13:20Z INFO  zarn_solvane] Zarn Solvane 1.1.1\n");
  EXPECT_EQ(format_line(at, level_enum::warn, "zarn_vfs", "a\nb\n", false),
            "[2023-11-14T22:13:20Z WARN  zarn_vfs] a\n    b\n    \n");
  EXPECT_EQ(format_line(at, level_enum::err, "x", "m", true), "[2023-11-14T22:13:20Z \x1b[31mERROR\x1b[0m x] m\n");
  const std::pair<level_enum, std::string_view> levels[] = {{level_enum::trace, "TRACE"}, {level_enum::debug, "DEBUG"},
                                                            {level_enum::critical, "ERROR"}};
  for (const auto& [level, text] : levels) {
    EXPECT_NE(format_line(at, level, "t", "m", false).find(std::string(text) + " t]"), std::string::npos);
  }
  EXPECT_EQ(rfc3339_utc(std::chrono::system_clock::time_point(std::chrono::seconds(951782400))), "2000-02-29T00:00:00Z");
  EXPECT_EQ(rfc3339_utc(std::chrono::system_clock::time_point(std::chrono::seconds(-1))), "1969-12-31T23:59:59Z");
}

TEST(LogFilter, DefaultAndSpdlogSyntaxByTargetPrefix) {
  struct Case {
    std::optional<std::string> rules;
    std::string_view target;
    level_enum level;
    bool passes;
  };
  const Case cases[] = {
      {std::nullopt, "zarn_solvane", level_enum::info, true},
      {std::nullopt, "zarn_solvane", level_enum::debug, false},
      {std::nullopt, "wgpu_core", level_enum::info, false},
      {std::nullopt, "wgpu_hal::vulkan", level_enum::warn, true},
      {std::nullopt, "naga::front", level_enum::info, false},
      {"debug", "wgpu_core", level_enum::debug, true},
      {"debug", "zarn_vfs", level_enum::trace, false},
      {"info,zarn_vfs=warn", "zarn_vfs", level_enum::info, false},
      {"info,zarn_vfs=warn", "zarn_vfs::mods", level_enum::info, false},
      {"info,zarn_vfs=warn", "zarn_vfs_extra", level_enum::info, true},
      {"zarn_render=trace", "zarn_render", level_enum::trace, true},
      {"zarn_render=trace", "zarn_solvane", level_enum::warn, false},  // no overall rule: errors only
      {"zarn_render=trace", "zarn_solvane", level_enum::err, true},
      {"warn,zarn_solvane=debug,zarn_solvane::crash=off", "zarn_solvane::crash", level_enum::err, false},
      {"warn,zarn_solvane=debug,zarn_solvane::crash=off", "zarn_solvane::record_mods", level_enum::debug, true},
      {"bogus,zarn_vfs=loud,info", "zarn_vfs", level_enum::info, true},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string, std::less<>> variables;
    if (c.rules) {
      variables.emplace("SPDLOG_LEVEL", *c.rules);
    }
    const auto filter = Filter::from(env::Env(variables));
    EXPECT_EQ(filter.passes(c.target, c.level), c.passes) << c.rules.value_or("(default)") << " " << c.target;
  }
  EXPECT_EQ(Filter::parse("warn,zarn_vfs=trace").lowest(), level_enum::trace);
  EXPECT_EQ(style_from(env::Env(std::map<std::string, std::string, std::less<>>{{"ZARN_LOG_STYLE", "always"}})), Style::Always);
  EXPECT_EQ(style_from(env::Env(std::map<std::string, std::string, std::less<>>{{"ZARN_LOG_STYLE", "Never"}})), Style::Auto);
}

TEST(Tee, WritesEveryBlockToTheFileAndStandardError) {
  const zarn_base::testing::TempDir dir;
  const auto path = dir / "game.log";
  int stderr_pipe[2];
  ASSERT_EQ(::pipe(stderr_pipe), 0);
  {
    Tee tee(zarn_base::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)), true, stderr_pipe[1]);
    EXPECT_EQ(tee.write("first line\n"), 11u);
    EXPECT_EQ(tee.write(""), 0u);
    EXPECT_EQ(tee.write("second\n"), 7u);
  }
  ::close(stderr_pipe[1]);
  char buffer[64] = {};
  const auto got = ::read(stderr_pipe[0], buffer, sizeof buffer);
  ::close(stderr_pipe[0]);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "first line\nsecond\n");
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first line\nsecond\n");

  // The file's own failure is returned; standard error's is not.
  Tee read_only(zarn_base::UniqueFd(::open(path.c_str(), O_RDONLY)), true, -1);
  const auto failed = read_only.write("x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code.value(), EBADF);
}

}  // namespace
}  // namespace zarn_solvane::logging
