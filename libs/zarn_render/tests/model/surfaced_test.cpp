#include "zarn_render/model/surfaced.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_formats/testing/dds_writer.hpp"

namespace zarn_render::model::surfaced {
namespace {

using namespace std::chrono_literals;
namespace dds = zarn_formats::dds;
constexpr const char* kTarget = "zarn_render::model::surfaced";

// Records what the store asks of the GPU; growth of one side can be refused.
class ScriptedDevice : public PaintDevice {
 public:
  std::expected<void, std::string> grow(std::uint32_t size, std::uint32_t capacity, std::uint32_t keep) override {
    grows.push_back({size, capacity, keep});
    if (size == refuse) {
      return std::unexpected("out of memory");
    }
    return {};
  }
  void put(std::uint32_t size, std::uint32_t layer, std::uint32_t level, zarn_base::ByteView bytes) override {
    puts.push_back({size, layer, level, bytes.size()});
  }
  void release_arrays() override { ++releases; }
  void make_table(std::uint32_t words) override { table.assign(words, 0); }
  void write_table(std::uint32_t first, std::span<const std::uint32_t> words) override {
    ASSERT_LE(first + words.size(), table.size());
    std::copy(words.begin(), words.end(), table.begin() + first);
  }

  struct Grow {
    std::uint32_t size, capacity, keep;
  };
  struct Put {
    std::uint32_t size, layer, level;
    std::size_t bytes;
  };
  std::vector<Grow> grows;
  std::vector<Put> puts;
  std::vector<std::uint32_t> table;
  int releases = 0;
  std::uint32_t refuse = 0;
};

zarn_base::Bytes dxt5(std::uint32_t w, std::uint32_t h, std::uint32_t mips = 1) {
  const dds::DdsFormat format = dds::Dxt5{};
  const auto bytes = zarn_formats::testing::dds_chain_bytes(w, h, mips, format);
  return zarn_formats::testing::write_dds(w, h, mips, format, zarn_formats::testing::random_bytes(bytes, 7));
}

zarn_formats::surface::Material material(std::string a, std::string b, std::string c) {
  return {{"mat", std::move(a), std::move(b), std::move(c)}, {1, 2, 3}};
}

struct Files {
  std::map<std::string, zarn_base::Bytes> files;
  std::atomic<int> reads{0};
  Reader reader() {
    return [this](std::string_view path) -> std::optional<zarn_base::Bytes> {
      ++reads;
      const auto found = files.find(std::string(path));
      return found == files.end() ? std::nullopt : std::optional(found->second);
    };
  }
};

TEST(SurfacedPaint, SidesFromPictureSize) {
  struct Case {
    std::uint32_t w, h;
    bool compressed, fine;
    std::uint32_t side;
  };
  for (const Case c : {Case{300, 200, true, true, 512}, Case{4096, 2048, true, true, 1024},
                       Case{4096, 2048, true, false, 512}, Case{4096, 2048, false, true, 512},
                       Case{700, 900, true, true, 512}, Case{1000, 1000, true, true, 512}}) {
    EXPECT_EQ(paint_side(c.w, c.h, c.compressed, c.fine), c.side) << c.w << "x" << c.h;
  }
  EXPECT_EQ((32u << 20) / layer_bytes(512, true), 96u);
  EXPECT_EQ((32u << 20) / layer_bytes(1024, true), 24u);
  EXPECT_EQ((32u << 20) / layer_bytes(512, false), 24u);
}

TEST(SurfacedPaint, MakePaintLevelsAndErrors) {
  Files files;
  files.files["a.dds"] = dxt5(300, 200);
  files.files["bad.dds"] = zarn_base::Bytes(20);
  const std::string three[] = {"a.dds", "a.dds", "a.dds"};
  auto made = make_paint(files.reader(), std::span<const std::string, 3>(three), true, true);
  ASSERT_TRUE(made) << made.error();
  ASSERT_EQ(made->size(), 3u);
  EXPECT_EQ((*made)[0].size, 512u);
  ASSERT_EQ((*made)[0].levels.size(), 10u);
  EXPECT_EQ((*made)[0].levels[0].size(), 512u * 512);  // BC3: a byte a texel
  auto rgba = make_paint(files.reader(), std::span<const std::string, 3>(three), false, true);
  ASSERT_TRUE(rgba);
  EXPECT_EQ((*rgba)[0].levels[0].size(), 512u * 512 * 4);
  EXPECT_EQ((*rgba)[0].levels[9].size(), 4u);

  const std::string missing[] = {"a.dds", "gone.dds", "bad.dds"};
  EXPECT_EQ(make_paint(files.reader(), std::span<const std::string, 3>(missing), true, true).error(),
            "gone.dds: not in the game's files");
  const std::string bad[] = {"bad.dds", "a.dds", "a.dds"};
  EXPECT_TRUE(make_paint(files.reader(), std::span<const std::string, 3>(bad), true, true).error().starts_with("bad.dds: "));
}

TEST(SurfacedPaint, TableGrowsWithEntriesAndSharesPaths) {
  auto device = std::make_shared<ScriptedDevice>();
  SurfaceTextures store(device, 256, true);
  EXPECT_EQ(device->table, std::vector<std::uint32_t>(16, kNotLoaded));
  for (int i = 0; i < 5; ++i) {
    store.register_material(material("c" + std::to_string(i), "s", "n"));
  }
  EXPECT_EQ(store.register_material(material("C0", "S", "N")), 0u);  // same files, other case
  EXPECT_FALSE(store.update_waiting(false));
  EXPECT_EQ(store.register_material(material("c5", "s", "n")), 5u);
  EXPECT_TRUE(store.update_waiting(false));
  EXPECT_EQ(store.slot_capacity(), 32u);
  EXPECT_EQ(device->table.size(), 32u);
  for (int i = 6; i < 10; ++i) {
    store.register_material(material("c" + std::to_string(i), "s", "n"));
  }
  EXPECT_FALSE(store.update_waiting(false));  // 30 words fit in 32
  store.register_material(material("c10", "s", "n"));
  EXPECT_TRUE(store.update_waiting(false));
  EXPECT_EQ(store.slot_capacity(), 64u);
  EXPECT_EQ(device->table, std::vector<std::uint32_t>(64, kNotLoaded));
}

// A store with one material of three 300 x 200 files ("a"), one of a 1024-texel file ("f") and
// one whose specular file is missing ("m").
struct Stream : ::testing::Test {
  std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
  Files files;
  void SetUp() override {
    files.files["a.dds"] = dxt5(300, 200);
    files.files["f.dds"] = dxt5(1024, 1024, 11);
  }
};

TEST_F(Stream, PlacesLayersAndWritesTheirWords) {
  for (const bool compressed : {true, false}) {
    SCOPED_TRACE(compressed);
    device = std::make_shared<ScriptedDevice>();
    SurfaceTextures store(device, 256, compressed);
    store.set_reader(files.reader());
    const auto a = store.register_material(material("a.dds", "a.dds", "a.dds"));
    const auto f = store.register_material(material("f.dds", "f.dds", "a.dds"));
    store.want(a);
    EXPECT_TRUE(store.update_waiting(true));  // the array grew
    store.want(f);
    EXPECT_EQ(store.update_waiting(true), compressed);  // the fine array grew
    EXPECT_EQ(store.words(a), (std::array<std::uint32_t, 3>{0, 1, 2}));
    if (compressed) {
      EXPECT_EQ(store.words(f), (std::array<std::uint32_t, 3>{kFine | 0, kFine | 1, 3}));
      EXPECT_EQ(store.paint_fine().capacity, 24u);
      EXPECT_EQ(store.paint().capacity, 96u);
    } else {
      EXPECT_EQ(store.words(f), (std::array<std::uint32_t, 3>{3, 4, 5}));
      EXPECT_EQ(store.paint_fine().capacity, 0u);
      EXPECT_EQ(store.paint().capacity, 24u);
    }
    EXPECT_EQ(std::vector<std::uint32_t>(device->table.begin(), device->table.begin() + 6),
              (std::vector<std::uint32_t>{store.words(a)[0], store.words(a)[1], store.words(a)[2],
                                          store.words(f)[0], store.words(f)[1], store.words(f)[2]}));
    const auto& first = device->puts.front();
    EXPECT_EQ(first.bytes, compressed ? 512u * 512 : 512u * 512 * 4);
    EXPECT_EQ(device->puts.size(), compressed ? 4u * 10 + 2 * 11 : 6u * 10);
  }
}

TEST_F(Stream, AFineLayerFallsToTheSmallArrayFromItsSecondLevel) {
  device->refuse = kFineSide;
  zarn_base::testing::LogCapture log;
  SurfaceTextures store(device, 256, true);
  store.set_reader(files.reader());
  const auto f = store.register_material(material("f.dds", "a.dds", "a.dds"));
  store.want(f);
  store.update_waiting(true);
  EXPECT_EQ(store.words(f), (std::array<std::uint32_t, 3>{0, 1, 2}));
  EXPECT_TRUE(store.paint_fine().full);
  ASSERT_FALSE(device->puts.empty());
  EXPECT_EQ(device->puts[0].size, kSmallSide);
  EXPECT_EQ(device->puts[0].bytes, 512u * 512);  // the fine layer's second level
  EXPECT_TRUE(log.contains(kTarget, spdlog::level::warn,
                           "surface paint: no graphics memory for room for 24 layers of 1024 (out of memory)"));
}

TEST_F(Stream, ARefusedGrowthWarnsOnceAndFailsLaterRequests) {
  device->refuse = kSmallSide;
  zarn_base::testing::LogCapture log;
  SurfaceTextures store(device, 256, true);
  store.set_reader(files.reader());
  const auto a = store.register_material(material("a.dds", "a.dds", "a.dds"));
  const auto b = store.register_material(material("a.dds", "a.dds", "b.dds"));
  store.want(a);
  store.update_waiting(true);
  EXPECT_TRUE(store.failed(a));
  store.want(b);
  EXPECT_TRUE(store.failed(b));
  EXPECT_EQ(log.texts(kTarget, spdlog::level::warn).size(), 1u);
  EXPECT_EQ(device->grows.size(), 1u);

  device->refuse = 0;
  store.release();
  EXPECT_TRUE(store.update_waiting(false));
  store.want(a);
  store.update_waiting(true);
  EXPECT_EQ(store.words(a), (std::array<std::uint32_t, 3>{0, 1, 2}));
}

TEST_F(Stream, AMissingFileFailsItsEntryOnceUntilARelease) {
  zarn_base::testing::LogCapture log;
  SurfaceTextures store(device, 256, true);
  store.set_reader(files.reader());
  const auto m = store.register_material(material("a.dds", "gone.dds", "a.dds"));
  const auto a = store.register_material(material("a.dds", "a.dds", "a.dds"));
  store.want(m);
  store.want(a);
  store.update_waiting(true);
  EXPECT_TRUE(store.failed(m));
  EXPECT_EQ(store.words(m), (std::array<std::uint32_t, 3>{kNotLoaded, kNotLoaded, kNotLoaded}));
  EXPECT_EQ(store.words(a), (std::array<std::uint32_t, 3>{0, 1, 2}));
  EXPECT_EQ(log.texts(kTarget, spdlog::level::warn), std::vector<std::string>{"gone.dds: not in the game's files"});
  const int reads = files.reads.load();
  store.want(m);
  store.update_waiting(true);
  EXPECT_EQ(files.reads.load(), reads);

  store.release();
  EXPECT_FALSE(store.failed(m));
  EXPECT_EQ(device->table[3], kNotLoaded);  // the placed entry's words are let go too
  EXPECT_TRUE(log.contains(kTarget, spdlog::level::info, "surface paint: let go of room for 96 layers of 512 and 0 of 1024"));
}

// A reader that holds every read until it is opened.
struct Gate {
  std::mutex lock;
  std::condition_variable opened_cv;
  bool opened = false;
  void open() {
    {
      std::lock_guard guard(lock);
      opened = true;
    }
    opened_cv.notify_all();
  }
  Reader wrap(Reader inner) {
    return [this, inner](std::string_view path) {
      std::unique_lock guard(lock);
      opened_cv.wait(guard, [&] { return opened; });
      guard.unlock();
      return inner(path);
    };
  }
};

TEST_F(Stream, StaleResultsAreDroppedAndWaitingStopsAtItsTimeout) {
  Gate gate;
  SurfaceTextures store(device, 256, true);
  store.set_reader(gate.wrap(files.reader()));
  const auto a = store.register_material(material("a.dds", "a.dds", "a.dds"));
  store.want(a);
  const auto began = std::chrono::steady_clock::now();
  store.update_waiting(true, 100ms);  // the reader is stuck: gives up after the timeout
  EXPECT_GE(std::chrono::steady_clock::now() - began, 100ms);
  EXPECT_EQ(store.words(a)[0], kNotLoaded);

  store.release();  // the job in flight is now stale
  gate.open();
  std::this_thread::sleep_for(50ms);
  store.update_waiting(true, 100ms);
  EXPECT_TRUE(device->puts.empty());
  EXPECT_EQ(store.words(a)[0], kNotLoaded);
  EXPECT_FALSE(store.requested(a));
}

TEST_F(Stream, DroppingTheStoreWithQueuedJobsAndAFullResultChannelReturns) {
  Gate gate;
  {
    SurfaceTextures store(device, 256, true);
    store.set_reader(files.reader());
    for (int i = 0; i < 40; ++i) {
      const auto e = store.register_material(material("a.dds", "a.dds", "x" + std::to_string(i)));
      store.want(e);  // each fails fast: results pile up past the channel's 16 places
    }
    std::this_thread::sleep_for(100ms);
  }
  {
    SurfaceTextures store(device, 256, true);
    store.set_reader(gate.wrap(files.reader()));
    store.want(store.register_material(material("a.dds", "a.dds", "a.dds")));
    std::this_thread::sleep_for(20ms);
    gate.open();  // let the worker finish after the store is gone
  }
  SUCCEED();
}

}  // namespace
}  // namespace zarn_render::model::surfaced
