// The texture registry on a counting fake device: deferred frees and replacements, size limits,
// premultiplied uploads and pixels handed over by worker threads.
#include <gtest/gtest.h>

#include <thread>

#include "zarn_gui/testing/fixtures.hpp"
#include "zarn_gui/textures.hpp"

namespace zarn_gui {
namespace {

using testing::CountingTextureDevice;

ImageData opaque(uint32_t width, uint32_t height) {
  return {{width, height}, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 255), Alpha::Straight};
}

TEST(Textures, FreedAndReplacedOnlyAfterTheFrameIsSubmitted) {
  CountingTextureDevice device;
  TextureRegistry registry;
  const auto id = registry.set("picture", opaque(4, 4), {});
  ASSERT_TRUE(id);
  EXPECT_EQ(device.created, 0U) << "nothing reaches the card before the draw thread uploads";
  registry.upload(device);
  ASSERT_EQ(device.created, 1U);
  const uint64_t first_slot = *registry.slot(*id);

  // Replaced during the next frame: the new texture is made, the old one stays until submission.
  registry.frame_submitted(device);
  EXPECT_EQ(registry.set("picture", opaque(8, 8), {}), id) << "a replacement keeps the id";
  registry.upload(device);
  EXPECT_EQ(device.created, 2U);
  EXPECT_EQ(device.released, 0U);
  EXPECT_TRUE(device.live.contains(first_slot));
  EXPECT_EQ(registry.size(*id), (ImageSize{8, 8}));
  registry.frame_submitted(device);
  EXPECT_EQ(device.released, 1U);
  EXPECT_FALSE(device.live.contains(first_slot));

  // Freed: gone from the registry at once, from the card after the frame.
  registry.free(*id);
  EXPECT_FALSE(registry.find("picture"));
  EXPECT_FALSE(registry.size(*id));
  registry.upload(device);
  EXPECT_EQ(device.released, 1U);
  registry.frame_submitted(device);
  EXPECT_EQ(device.released, 2U);
  EXPECT_TRUE(device.live.empty());
}

TEST(Textures, RefusesBadSizes) {
  CountingTextureDevice device;
  device.max_side_value = 64;
  TextureRegistry registry;
  // Taken before the device's limit is known, refused at upload.
  const auto early = registry.set("early", opaque(65, 1), {});
  ASSERT_TRUE(early);
  registry.upload(device);
  EXPECT_EQ(device.created, 0U);
  EXPECT_FALSE(registry.slot(*early));

  struct Case {
    ImageData image;
    const char* why;
  };
  const std::vector<Case> cases = {
      {opaque(65, 1), "larger than the card's 64 pixels a side"},
      {opaque(1, 65), "larger than the card's 64 pixels a side"},
      {opaque(0, 4), "is empty"},
      {{{2, 2}, std::vector<uint8_t>(15, 0), Alpha::Straight}, "came with 15 bytes instead of 16"},
  };
  for (const Case& c : cases) {
    const auto set = registry.set("bad", c.image, {});
    ASSERT_FALSE(set) << c.why;
    EXPECT_NE(set.error().message.find(c.why), std::string::npos) << set.error().message;
  }
  EXPECT_TRUE(registry.set("edge", opaque(64, 64), {}));
}

TEST(Textures, StraightPixelsArePremultipliedOnTheWayIn) {
  CountingTextureDevice device;
  TextureRegistry registry;
  ASSERT_TRUE(registry.set("straight", {{2, 1}, {200, 100, 50, 128, 9, 9, 9, 0}, Alpha::Straight}, {}));
  registry.upload(device);
  EXPECT_EQ(device.last_pixels, (std::vector<uint8_t>{100, 50, 25, 128, 0, 0, 0, 0}));
  ASSERT_TRUE(registry.set("kept", {{1, 1}, {10, 9, 8, 0}, Alpha::Premultiplied}, {}));
  registry.upload(device);
  EXPECT_EQ(device.last_pixels, (std::vector<uint8_t>{10, 9, 8, 0})) << "premultiplied pixels are taken as they are";
}

TEST(Textures, WorkersHandPixelsOverAndTheDrawThreadUploads) {
  CountingTextureDevice device;
  TextureRegistry registry;
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([inbox = registry.inbox(), i] {
      inbox->send("worker-" + std::to_string(i), opaque(2, 2), {TextureFilter::Nearest, TextureWrap::Repeat});
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_FALSE(registry.find("worker-0")) << "not before the draw thread takes them";
  registry.receive();
  EXPECT_EQ(device.created, 0U);
  for (int i = 0; i < 4; ++i) {
    const auto id = registry.find("worker-" + std::to_string(i));
    ASSERT_TRUE(id);
    EXPECT_EQ(registry.options(*id), (TextureOptions{TextureFilter::Nearest, TextureWrap::Repeat}));
  }
  registry.upload(device);
  EXPECT_EQ(device.created, 4U);
}

}  // namespace
}  // namespace zarn_gui
