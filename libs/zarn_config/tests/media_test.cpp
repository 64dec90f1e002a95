#include "zarn_config/media.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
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

TEST(MediaFolders, PicturesAndVideosFollowTheirVariables) {
  struct Case {
    const char* name;
    const char* home;
    const char* xdg_pictures;
    const char* xdg_videos;
    const char* zarn_pictures;
    const char* zarn_videos;
    const char* profile;
    fs::path pictures;
    fs::path videos;
  };
  const Case cases[] = {
      {"home and profile", "/home/ann", nullptr, nullptr, nullptr, nullptr, "ab12",
       "/home/ann/Pictures/Zarn Solvane/profiles/ab12", "/home/ann/Videos/Zarn Solvane"},
      {"home alone", "/home/ann", nullptr, nullptr, nullptr, nullptr, nullptr, "/home/ann/Pictures/Zarn Solvane",
       "/home/ann/Videos/Zarn Solvane"},
      {"xdg wins over home", "/home/ann", "/pics", "/vids", nullptr, nullptr, nullptr, "/pics/Zarn Solvane",
       "/vids/Zarn Solvane"},
      {"nothing set", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "./Zarn Solvane", "./Zarn Solvane"},
      {"empty own variables are ignored", "/home/ann", nullptr, nullptr, "", "", nullptr,
       "/home/ann/Pictures/Zarn Solvane", "/home/ann/Videos/Zarn Solvane"},
      {"own variables taken unchanged", "/home/ann", "/pics", "/vids", "/tmp/shots", "/tmp/films", "ab12",
       "/tmp/shots", "/tmp/films"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    in_child_process([&] {
      set_env("HOME", c.home);
      set_env("XDG_PICTURES_DIR", c.xdg_pictures);
      set_env("XDG_VIDEOS_DIR", c.xdg_videos);
      set_env("ZARN_PICTURES", c.zarn_pictures);
      set_env("ZARN_VIDEOS", c.zarn_videos);
      if (c.profile != nullptr) {
        profiles::set_context("/profiles", std::string(c.profile));
      }
      EXPECT_EQ(pictures_dir(), c.pictures);
      EXPECT_EQ(videos_dir(), c.videos);
    });
  }
}

TEST(MediaFolders, PictureNamesAreCleanedAndTrimmed) {
  struct Case {
    std::string_view base;
    std::string_view file;
  };
  const Case cases[] = {
      {"shot", "shot 001.png"},
      {"  /  ", "_ 001.png"},
      {"", "Zarn Solvane 001.png"},
      {" \t ", "_ 001.png"},  // the tab is a control character, replaced before trimming
      {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
      {"x\x7Fy\xC2\x85z", "x_y_z 001.png"},  // DEL and a C1 control (U+0085)
      {"\xE3\x80\x80" "Café Noir" "\xE3\x80\x80", "Café Noir 001.png"},  // ideographic spaces trimmed
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    const auto expected = std::string(c.file).ends_with(".png") ? std::string(c.file) : std::string(c.file) + " 001.png";
    EXPECT_EQ(next_picture(dir.path(), c.base), dir / expected);
  }
}

TEST(MediaFolders, NextPictureSkipsTakenNamesAndGrowsPastThreeDigits) {
  TempDir dir;
  dir.write("shot 001.png", "");
  dir.write("shot 002.png", "");
  fs::create_directory(dir / "shot 003.png");  // any entry takes the name
  EXPECT_EQ(next_picture(dir.path(), "shot"), dir / "shot 004.png");
  for (int n = 4; n <= 999; ++n) {
    dir.write(fmt::format("shot {:03}.png", n), "");
  }
  EXPECT_EQ(next_picture(dir.path(), "shot"), dir / "shot 1000.png");
}

TEST(MediaFolders, ReservedPictureNamesNeverCollide) {
  TempDir dir;
  dir.write("shot 001.png", "taken");
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::vector<std::vector<fs::path>> reserved(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          auto path = reserve_picture(dir.path(), "shot");
          ASSERT_TRUE(path.has_value()) << path.error().message();
          reserved[t].push_back(*path);
        }
      });
    }
  }
  std::set<fs::path> distinct;
  for (const auto& paths : reserved) {
    distinct.insert(paths.begin(), paths.end());
  }
  EXPECT_EQ(distinct.size(), std::size_t{kThreads * kEach});
  EXPECT_FALSE(distinct.contains(dir / "shot 001.png"));
  EXPECT_TRUE(distinct.contains(dir / "shot 201.png"));
  EXPECT_EQ(fs::file_size(dir / "shot 001.png"), 5U);

  const auto missing = reserve_picture(dir / "missing", "shot");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
}

TEST(MediaFolders, MusicFoldersAreTheSettingsMusicFolderAndTheChosenOne) {
  TempDir root;
  in_child_process([&] {
    profiles::set_context(root.path(), std::nullopt);
    const auto own = root / "music";
    Audio audio;
    EXPECT_EQ(music_folders(audio), std::vector<fs::path>{own});
    audio.music_folder = "/srv/tunes";
    EXPECT_EQ(music_folders(audio), (std::vector<fs::path>{own, "/srv/tunes"}));
    // The same folder written another way is still the same path.
    audio.music_folder = (root.path() / "." / ".." / root.path().filename() / "music").string();
    EXPECT_EQ(music_folders(audio).size(), 2U);
    audio.music_folder = (root.path().string() + "//music");
    EXPECT_EQ(music_folders(audio), std::vector<fs::path>{own});
  });
}

TEST(MediaFolders, MusicFilesWalkFourLevelsWithAnyCaseOfTheirExtensions) {
  TempDir root;
  TempDir chosen;
  const std::vector<std::string> kept = {
      "music/Song.MP3",       "music/a.flac",          "music/b.Ogg",         "music/c.aac",
      "music/d.m4a",         "music/e.WAV",           "music/..flac",        "music/1/2/3/4/deep.mp3",
      "music/1/two.mp3",
  };
  for (const auto& name : kept) {
    root.write(name, "");
  }
  for (const auto& name : {"music/song.mp4", "music/.flac", "music/notes.txt", "music/noext",
                           "music/1/2/3/4/5/too deep.mp3", "music/x.mp3.part"}) {
    root.write(name, "");
  }
  chosen.write("album/z.mp3", "");
  fs::create_directory_symlink(chosen / "album", root / "music" / "linked");
  in_child_process([&] {
    profiles::set_context(root.path(), std::nullopt);
    Audio audio;
    std::vector<fs::path> expected;
    for (const auto& name : kept) {
      expected.push_back(root / name);
    }
    expected.push_back(root / "music/linked/z.mp3");
    std::ranges::sort(expected);
    EXPECT_EQ(music_files(audio), expected);

    // A chosen folder adds its files; the same folder given twice is walked once.
    audio.music_folder = chosen.path().string();
    const auto with_chosen = music_files(audio);
    EXPECT_EQ(with_chosen.size(), expected.size() + 1);
    EXPECT_TRUE(std::ranges::is_sorted(with_chosen));
    audio.music_folder = (root / "music").string();
    EXPECT_EQ(music_files(audio), expected);
    audio.music_folder = (root / "missing").string();
    EXPECT_EQ(music_files(audio), expected);
  });
}

}  // namespace
}  // namespace zarn_config
