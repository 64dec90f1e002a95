#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/recycle.hpp"

namespace {

namespace fs = std::filesystem;
using zarn_ui::recycle::Outcome;

TEST(Recycle, MovesFilesIntoTheFreedesktopTrash) {
  zarn_base::testing::TempDir dir;
  // GIO reads the data folder once, at its first use: set here, before anything in this process asks.
  ASSERT_EQ(::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1), 0);
  fs::create_directories(dir / "data");
  const fs::path record = dir.write("records/battle 1.zarnrep", "replay");
  const fs::path other = dir.write("records/battle 2.zarnrep", "replay");
  const std::vector<fs::path> paths = {record, dir / "records/gone.zarnrep", other};
  const auto result = zarn_ui::recycle::recycle_all(paths);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, Outcome::Recycled);
  EXPECT_FALSE(fs::exists(record));
  EXPECT_TRUE(fs::exists(dir / "data/Trash/files/battle 1.zarnrep"));
  EXPECT_TRUE(fs::exists(dir / "data/Trash/files/battle 2.zarnrep"));
  EXPECT_TRUE(fs::exists(dir / "data/Trash/info/battle 1.zarnrep.trashinfo"));
}

TEST(Recycle, PathsThatAreGoneAreDeletedWithoutAskingTheTrash) {
  zarn_base::testing::TempDir dir;
  int calls = 0;
  const auto counting = [&](const fs::path&) -> std::expected<void, std::string> {
    ++calls;
    return {};
  };
  const std::vector<fs::path> gone = {dir / "a.zarnrep", dir / "b.zarnrep"};
  EXPECT_EQ(zarn_ui::recycle::recycle_all({}, counting), Outcome::Deleted);
  EXPECT_EQ(zarn_ui::recycle::recycle_all(gone, counting), Outcome::Deleted);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(zarn_ui::recycle::debug_name(Outcome::Deleted), "Deleted");
  EXPECT_EQ(zarn_ui::recycle::debug_name(Outcome::Recycled), "Recycled");
}

TEST(Recycle, AFailureNamesThePathThatFailedInTheTranslatedMessage) {
  zarn_base::testing::TempDir dir;
  const fs::path first = dir.write("a.zarnrep", "a");
  const fs::path second = dir.write("b.zarnrep", "b");
  const fs::path third = dir.write("c.zarnrep", "c");
  std::vector<fs::path> asked;
  const auto failing_second = [&](const fs::path& path) -> std::expected<void, std::string> {
    asked.push_back(path);
    if (path == second) return std::unexpected("Permission denied");
    return {};
  };
  const std::vector<fs::path> paths = {first, second, third};
  auto result = zarn_ui::recycle::recycle_all(paths, failing_second);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), second.string() + " could not go to the trash: Permission denied");
  EXPECT_EQ(asked, (std::vector<fs::path>{first, second}));

  dir.write("lang/de.toml",
            "[language]\nname = \"Deutsch\"\n[strings]\n"
            "\"{path} could not go to the trash: {error}\" = \"{error}: {path} bleibt\"\n");
  const std::vector<fs::path> folders = {dir / "lang"};
  ASSERT_TRUE(zarn_ui::i18n::set_language("de", folders).has_value());
  result = zarn_ui::recycle::recycle_all(paths, failing_second);
  (void)zarn_ui::i18n::set_language("", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Permission denied: " + second.string() + " bleibt");
}

}  // namespace
