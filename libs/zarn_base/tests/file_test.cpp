#include "zarn_base/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"

namespace zarn_base {
namespace {

using testing::TempDir;

TEST(OpenBeneath, OpensRegularFilesAndRefusesLinksBelowTheRoot) {
  TempDir dir;
  dir.write("data/units/a.fbi", "hello");
  std::filesystem::create_directory_symlink(dir / "data/units", dir / "data/linked");
  std::filesystem::create_symlink(dir / "data/units/a.fbi", dir / "data/units/b.fbi");
  ASSERT_EQ(::mkfifo((dir / "data/units/pipe").c_str(), 0600), 0);
  // The root itself may be reached through a link.
  std::filesystem::create_directory_symlink(dir / "data", dir / "root-link");

  EXPECT_TRUE(open_beneath(dir / "data", "units/a.fbi").has_value());
  EXPECT_TRUE(open_beneath(dir / "root-link", "units/a.fbi").has_value());

  const std::filesystem::path refused[] = {"linked/a.fbi", "units/b.fbi", "units/pipe", "units/../units/a.fbi",
                                           "/etc/passwd", "units", "missing.txt"};
  for (const auto& relative : refused) {
    SCOPED_TRACE(relative);
    EXPECT_FALSE(open_beneath(dir / "data", relative).has_value());
  }
}

TEST(ReadToEndLimited, ReadsUpToTheLimitAndRefusesMore) {
  TempDir dir;
  dir.write("four", "1234");
  dir.write("five", "12345");
  auto four = open_beneath(dir.path(), "four");
  ASSERT_TRUE(four);
  auto bytes = read_to_end_limited(*four, 4, "too big");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(as_chars(*bytes), "1234");

  auto five = open_beneath(dir.path(), "five");
  ASSERT_TRUE(five);
  auto refused = read_to_end_limited(*five, 4, "too big");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "too big");
  EXPECT_EQ(refused.error().debug(), "Custom { kind: Other, error: \"too big\" }");
}

TEST(MappedFile, MapsWholeFilesAndEmptyOnes) {
  TempDir dir;
  auto mapped = MappedFile::open(dir.write("x.bin", "abc"));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(as_chars(mapped->bytes()), "abc");
  auto empty = MappedFile::open(dir.write("empty.bin", ""));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->bytes().empty());
  auto missing = MappedFile::open(dir / "missing.bin");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace zarn_base
