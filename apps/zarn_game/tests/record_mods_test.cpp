#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_game/once.hpp"
#include "zarn_game/record_mods.hpp"
#include "zarn_vfs/testing/mod_files.hpp"

namespace zarn_solvane::record_mods {
namespace {

using zarn_vfs::mods::ContentDigests;
using zarn_vfs::mods::ModInfo;

// Two mod folders with a little content each.
struct TwoMods {
  zarn_base::testing::TempDir dir;
  Mods mods;
  TwoMods() {
    for (const char* id : {"alpha", "beta"}) {
      const auto folder = dir / id;
      zarn_vfs::testing::write_file(folder / "units" / (std::string(id) + ".fbi"), std::string("[UNITINFO]{Name=") + id + ";}");
      ModInfo mod;
      mod.manifest.id = id;
      mod.manifest.name = id;
      mod.path = folder;
      mods.push_back(mod);
    }
  }
};

TEST(RecordMods, DigestsOfEachModInOrderWithTheTimeLine) {
  const TwoMods two;
  const zarn_base::testing::LogCapture log;
  const auto made = digests(two.mods);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0], *zarn_vfs::mods::content_digests(two.mods[0]));
  EXPECT_EQ(made[1], *zarn_vfs::mods::content_digests(two.mods[1]));
  EXPECT_NE(made[0], made[1]);
  EXPECT_TRUE(log.contains("zarn_solvane::record_mods", spdlog::level::info, "mods' digests in "));

  auto gone = two.mods;
  gone[1].path = two.dir / "missing";
  const auto unknown = digests(gone);
  EXPECT_EQ(unknown[1], (ContentDigests{zarn_vfs::mods::kUnknownDigest, zarn_vfs::mods::kUnknownDigest}));
  EXPECT_TRUE(digests({}).empty());
}

TEST(RecordMods, NoModsStartNoThreadAndGiveAnEmptyListAtOnce) {
  std::atomic<int> calls{0};
  const InPlay none(Mods{}, [&calls](const Mods& mods) {
    ++calls;
    return digests(mods);
  });
  EXPECT_TRUE(none.digests().empty());
  EXPECT_EQ(calls.load(), 1);  // computed on the asking thread, no thread started
  EXPECT_TRUE(none.record().empty());
  EXPECT_TRUE(InPlay().known().second.has_value());
}

TEST(RecordMods, KnownNeverWaitsForTheRunningThread) {
  const TwoMods two;
  std::latch release(1);
  std::atomic<int> calls{0};
  const InPlay in_play(two.mods, [&](const Mods& mods) {
    ++calls;
    release.wait();
    return digests(mods);
  });
  const auto [mods, none] = in_play.known();
  EXPECT_EQ(mods.size(), 2u);
  EXPECT_FALSE(none.has_value());
  // A waiting reader takes the thread's result; `known` asked meanwhile still does not wait.
  auto waiting = std::async(std::launch::async, [&in_play] { return in_play.record(); });
  EXPECT_FALSE(in_play.known().second.has_value());
  release.count_down();
  const auto paired = waiting.get();
  ASSERT_EQ(paired.size(), 2u);
  EXPECT_EQ(paired[1].first.manifest.id, "beta");
  EXPECT_EQ(paired[1].second, *zarn_vfs::mods::content_digests(two.mods[1]));
  EXPECT_EQ(in_play.known().second, in_play.digests());
  EXPECT_EQ(calls.load(), 1);
}

TEST(RecordMods, AFailedThreadStillYieldsTheDigests) {
  const TwoMods two;
  const zarn_base::testing::LogCapture log;
  std::atomic<int> on_thread{0};
  const InPlay in_play(two.mods, [&](const Mods& mods) -> Digests {
    if (crash::thread_name() == "mod digests") {
      ++on_thread;
      throw std::runtime_error("the disk went away");
    }
    return digests(mods);
  });
  EXPECT_EQ(in_play.digests(), digests(two.mods));
  EXPECT_EQ(on_thread.load(), 1);
  // The thread's failure was reported as a crash of that thread.
  EXPECT_TRUE(log.contains("zarn_solvane", spdlog::level::err, "thread: mod digests"));
}

TEST(OnceCells, SetOnceKeepsTheFirstValue) {
  once::SetOnce<std::string> cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_TRUE(cell.set("first"));
  EXPECT_FALSE(cell.set("second"));
  EXPECT_EQ(*cell.get(), "first");
}

TEST(OnceCells, LazyMakesOnceForManyThreadsAndRetriesAfterAFailure) {
  std::atomic<int> makes{0};
  std::atomic<bool> fail{true};
  once::Lazy<int> cell([&]() -> int {
    ++makes;
    if (fail.exchange(false)) {
      throw std::runtime_error("not yet");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 42;
  });
  EXPECT_THROW(cell.get(), std::runtime_error);
  EXPECT_EQ(cell.peek(), nullptr);
  std::vector<std::future<int>> readers;
  for (int i = 0; i < 8; ++i) {
    readers.push_back(std::async(std::launch::async, [&cell] { return cell.get(); }));
  }
  for (auto& reader : readers) {
    EXPECT_EQ(reader.get(), 42);
  }
  EXPECT_EQ(makes.load(), 2);
  EXPECT_EQ(*cell.peek(), 42);
}

}  // namespace
}  // namespace zarn_solvane::record_mods
