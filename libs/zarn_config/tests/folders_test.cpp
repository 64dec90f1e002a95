#include "zarn_config/folders.hpp"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_config/profiles.hpp"
#include "zarn_config/testing/child.hpp"

namespace zarn_config {
namespace {

using zarn_base::testing::TempDir;
using zarn_config::testing::in_child_process;
namespace fs = std::filesystem;

void set_env(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

std::vector<std::string> temp_files(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".tmp") {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

TEST(ConfigDirs, FollowTheXdgRuleThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    fs::path current;
    std::optional<fs::path> earlier;
  };
  const Case cases[] = {
      {"/x/conf", "/home/ann", "/x/conf/zarn-solvane", fs::path("/x/conf/zarn-velmoran")},
      {nullptr, "/home/ann", "/home/ann/.config/zarn-solvane", fs::path("/home/ann/.config/zarn-velmoran")},
      {nullptr, nullptr, ".", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    in_child_process([&] {
      set_env("XDG_CONFIG_HOME", c.xdg);
      set_env("HOME", c.home);
      const auto [current, earlier] = config_dirs();
      EXPECT_EQ(current, c.current);
      EXPECT_EQ(earlier, c.earlier);
      EXPECT_EQ(config_dir(), c.current);
      if (!c.earlier) {
        EXPECT_EQ(adopt_old_folder(), std::nullopt);
      }
    });
  }
}

TEST(ConfigDirs, TheProfilesContextWinsOnceSet) {
  in_child_process([] {
    set_env("XDG_CONFIG_HOME", "/x/conf");
    EXPECT_EQ(profiles::context_root(), std::nullopt);
    EXPECT_EQ(profiles::context_data_dir(), std::nullopt);
    EXPECT_EQ(profiles::current_profile_id(), std::nullopt);
    profiles::set_context("/profiles/root", std::nullopt);
    EXPECT_EQ(config_dir(), "/profiles/root");
    EXPECT_EQ(profiles::context_data_dir(), fs::path("/profiles/root"));
    profiles::set_context("/other", "ab12");
    EXPECT_EQ(config_dir(), "/other");
    EXPECT_EQ(profiles::context_data_dir(), fs::path("/other/profiles/ab12"));
    EXPECT_EQ(profiles::current_profile_id(), "ab12");
  });
}

TEST(AdoptOldFolder, MovesTheEarlierFolderOnlyWhenItIsAloneAndADirectory) {
  enum class Setup { OnlyEarlier, Both, Neither, EarlierIsAFile };
  for (const Setup setup : {Setup::OnlyEarlier, Setup::Both, Setup::Neither, Setup::EarlierIsAFile}) {
    SCOPED_TRACE(static_cast<int>(setup));
    TempDir base;
    in_child_process([&] {
      set_env("XDG_CONFIG_HOME", base.path().c_str());
      const auto current = base / "zarn-solvane";
      const auto earlier = base / "zarn-velmoran";
      if (setup == Setup::OnlyEarlier || setup == Setup::Both) {
        base.write("zarn-velmoran/config.toml", "x = 1");
      }
      if (setup == Setup::Both) {
        base.write("zarn-solvane/config.toml", "x = 2");
      }
      if (setup == Setup::EarlierIsAFile) {
        base.write("zarn-velmoran", "not a folder");
      }
      const auto line = adopt_old_folder();
      if (setup == Setup::OnlyEarlier) {
        EXPECT_EQ(line, fmt::format("moved {} to {}", earlier.string(), current.string()));
        EXPECT_TRUE(fs::exists(current / "config.toml"));
        EXPECT_FALSE(fs::exists(earlier));
      } else {
        EXPECT_EQ(line, std::nullopt);
      }
      EXPECT_EQ(config_dir(), current);
    });
  }
}

TEST(AdoptOldFolder, AFailedMoveKeepsUsingTheEarlierFolder) {
  TempDir base;
  in_child_process([&] {
    set_env("XDG_CONFIG_HOME", base.path().c_str());
    base.write("zarn-velmoran/config.toml", "x = 1");
    // A dangling link has no metadata of its own to follow, and a folder cannot replace it.
    fs::create_symlink(base / "nowhere", base / "zarn-solvane");
    const auto line = adopt_old_folder();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, fmt::format("could not move {} to {} (Not a directory); using it where it is",
                                 (base / "zarn-velmoran").string(), (base / "zarn-solvane").string()));
    EXPECT_EQ(config_dir(), base / "zarn-velmoran");
  });
}

TEST(LockSettings, RefusesBadPathsAndLockFilesThatAreNotOrdinary) {
  TempDir dir;
  fs::create_directory(dir / "dirlock.toml.lock");
  fs::create_symlink(dir / "target", dir / "linklock.toml.lock");
  struct Case {
    fs::path path;
    std::string_view message;
  };
  const Case cases[] = {
      {dir / "dirlock.toml", "settings lock must be an ordinary file"},
      {dir / "linklock.toml", "settings lock must be an ordinary file"},
      {dir.path() / "", "settings path has no file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto lock = lock_settings(c.path);
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().message(), c.message);
  }
  EXPECT_FALSE(fs::exists(dir / "target"));
  auto made = lock_settings(dir / "new/folder/config.toml");
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_TRUE(fs::is_regular_file(dir / "new/folder/config.toml.lock"));
}

TEST(LockSettings, ExcludesOtherProcessesAndThreadsUntilClosed) {
  TempDir dir;
  const auto path = dir / "config.toml";
  auto held = lock_settings(path);
  ASSERT_TRUE(held.has_value());

  in_child_process([&] {
    const int fd = ::open((dir / "config.toml.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "another process got the held lock";
    ::close(fd);
  });

  std::atomic<bool> second_has_it{false};
  std::thread second([&] {
    auto lock = lock_settings(path);
    EXPECT_TRUE(lock.has_value());
    second_has_it = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second_has_it.load()) << "a second lock in the same process did not wait";
  *held = zarn_base::UniqueFd();
  second.join();
  EXPECT_TRUE(second_has_it.load());
}

TEST(ReadSettings, ReadsUpToFourMibOfUtf8FromRegularFiles) {
  TempDir dir;
  const auto exact = dir.write("exact.toml", std::string(kSettingsLimitBytes, 'a'));
  const auto over = dir.write("over.toml", std::string(kSettingsLimitBytes + 1, 'a'));
  const auto bad_utf8 = dir.write("bad.toml", "a = \"\xff\"");
  const auto plain = dir.write("plain.toml", "a = 1");
  fs::create_symlink(plain, dir / "link.toml");
  fs::create_directory(dir / "folder.toml");

  auto read = read_settings(exact);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), kSettingsLimitBytes);
  EXPECT_EQ(read_settings(dir / "link.toml").value_or(""), "a = 1");

  struct Case {
    fs::path path;
    std::string_view message;
    std::errc code;
  };
  const Case cases[] = {
      {over, "settings file exceeds the 4 MiB limit", std::errc::illegal_byte_sequence},
      {dir / "folder.toml", "settings path is not a regular file", std::errc::illegal_byte_sequence},
      {"/dev/null", "settings path is not a regular file", std::errc::illegal_byte_sequence},
      {bad_utf8, "stream did not contain valid UTF-8", std::errc::illegal_byte_sequence},
      {dir / "missing.toml", "No such file or directory", std::errc::no_such_file_or_directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto refused = read_settings(c.path);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), c.message);
    EXPECT_EQ(refused.error().code, std::make_error_code(c.code));
  }
}

TEST(WriteAtomicBytes, ReplacesTheFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto path = dir / "deep/folder/config.toml";
  ASSERT_TRUE(write_atomic_bytes(path, zarn_base::as_bytes("first")).has_value());
  ASSERT_TRUE(write_atomic_bytes(path, zarn_base::as_bytes("second")).has_value());
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "second");
  EXPECT_TRUE(temp_files(path.parent_path()).empty());

  auto no_name = write_atomic_bytes(dir.path() / "", zarn_base::as_bytes("x"));
  ASSERT_FALSE(no_name.has_value());
  EXPECT_EQ(no_name.error().message(), "settings path has no file name");
}

TEST(WriteAtomicBytes, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  // A folder with contents cannot be replaced by a file: the rename fails.
  dir.write("config.toml/keep", "kept");
  auto failed = write_atomic_bytes(dir / "config.toml", zarn_base::as_bytes("new"));
  EXPECT_FALSE(failed.has_value());
  EXPECT_TRUE(fs::exists(dir / "config.toml/keep"));
  EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(WriteAtomicBytes, StaleTemporaryNamesAreSkipped) {
  TempDir dir;
  in_child_process([&] {
    // Every name this fresh child could pick first is taken already.
    for (int counter = 0; counter < 200; ++counter) {
      dir.write(fmt::format("config.toml.{}-{}.tmp", ::getpid(), counter), "stale");
    }
    ASSERT_TRUE(write_atomic_bytes(dir / "config.toml", zarn_base::as_bytes("fresh")).has_value());
    std::ifstream in(dir / "config.toml");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "fresh");
    EXPECT_EQ(temp_files(dir.path()).size(), 200u);
  });
}

}  // namespace
}  // namespace zarn_config
