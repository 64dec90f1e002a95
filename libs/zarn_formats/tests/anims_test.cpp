#include "zarn_formats/anims.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "zarn_formats/testing/anims_writer.hpp"
#include "zarn_formats/testing/le_buffer.hpp"

namespace zarn_formats::anims {
namespace {

using testing::patch;
using testing::write_anims;

Pose pose(std::int32_t x, std::int32_t angle) { return Pose{{x, 0, 0, angle, 0, 0}}; }

// One piece with keys at 0 and 1 over a clip of two seconds.
Clip two_keys() {
  Clip clip;
  clip.name = "walk";
  clip.pieces = {3};
  clip.times = {0.0f, 1.0f};
  clip.poses = {pose(0, 0), pose(100, 1000)};
  clip.duration = 2.0f;
  return clip;
}

std::string invalid(const std::string& detail) { return "Invalid { what: \"anims\", detail: \"" + detail + "\" }"; }

TEST(Anims, ReadsClipsInFileOrder) {
  Clip second = two_keys();
  second.name = "id\xC3\xA9";  // UTF-8 names are kept as they are
  second.pieces = {0, 1};
  second.times = {0.5f};
  second.poses = {Pose{{1, -2, 3, -4, 5, -6}}, Pose{{7, 8, 9, 10, 11, 12}}};
  const Anims anims = Anims::parse(write_anims({two_keys(), second, Clip{}})).value();
  EXPECT_EQ(anims.clips, (std::vector<Clip>{two_keys(), second, Clip{}}));
}

TEST(Anims, RefusesBadFiles) {
  struct Case {
    std::string name;
    std::function<void(zarn_base::Bytes&)> damage;
    std::string expected;
  };
  // The clip "walk" begins at 16: name length, 4 name bytes, duration at 22, pieces at 26, keys at 30,
  // the piece number at 34, the times at 38 and 42, the poses at 46.
  const Case cases[] = {
      {"seven bytes", [](auto& b) { b.resize(7); }, "Eof { offset: 0, needed: 8 }"},
      {"wrong magic", [](auto& b) { b[6] = std::byte{'T'}; }, invalid("not an animation file")},
      {"no version", [](auto& b) { b.resize(10); }, "Eof { offset: 8, needed: 4 }"},
      {"version 2", [](auto& b) { patch<std::uint32_t>(b, 8, 2); }, invalid("version 2 (1 is read)")},
      {"no clip count", [](auto& b) { b.resize(12); }, "Eof { offset: 12, needed: 4 }"},
      {"65537 clips", [](auto& b) { patch<std::uint32_t>(b, 12, 65537); }, invalid("65537 clips")},
      {"more clips than written", [](auto& b) { patch<std::uint32_t>(b, 12, 2); },
       "Eof { offset: " + std::to_string(16 + 30 + 48) + ", needed: 2 }"},
      {"name cut", [](auto& b) { b.resize(19); }, "Eof { offset: 18, needed: 4 }"},
      {"name not UTF-8", [](auto& b) { b[18] = std::byte{0xFF}; }, invalid("a name not in UTF-8")},
      {"no key count", [](auto& b) { b.resize(32); }, "Eof { offset: 30, needed: 4 }"},
      {"65537 pieces", [](auto& b) { patch<std::uint32_t>(b, 26, 65537); },
       invalid("a clip of 65537 pieces and 2 frames, 2 s")},
      {"65537 keys", [](auto& b) { patch<std::uint32_t>(b, 30, 65537); },
       invalid("a clip of 1 pieces and 65537 frames, 2 s")},
      {"poses beyond the file", [](auto& b) { patch<std::uint32_t>(b, 30, 3); },
       invalid("a clip of 1 pieces and 3 frames, 2 s")},
      {"negative duration", [](auto& b) { patch<float>(b, 22, -0.5f); },
       invalid("a clip of 1 pieces and 2 frames, -0.5 s")},
      {"infinite duration", [](auto& b) { patch<float>(b, 22, std::numeric_limits<float>::infinity()); },
       invalid("a clip of 1 pieces and 2 frames, inf s")},
      {"NaN duration", [](auto& b) { patch<float>(b, 22, std::numeric_limits<float>::quiet_NaN()); },
       invalid("a clip of 1 pieces and 2 frames, nan s")},
      {"negative zero duration", [](auto& b) { patch<float>(b, 22, -0.0f); }, "ok"},
      {"last pose cut", [](auto& b) { b.resize(b.size() - 1); }, "Eof { offset: 70, needed: 24 }"},
      {"a time cut (no pieces, so no poses)",
       [](auto& b) {
         patch<std::uint32_t>(b, 26, 0);
         b.resize(36);
       },
       "Eof { offset: 34, needed: 4 }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = write_anims({two_keys()});
    c.damage(bytes);
    auto anims = Anims::parse(bytes);
    EXPECT_EQ(anims ? "ok" : anims.error().debug(), c.expected);
  }
}

TEST(Clip, FitsOnlyAModelItCanDrive) {
  struct Case {
    std::string name;
    std::function<void(Clip&)> change;
    std::size_t model_pieces;
    bool fits;
  };
  const Case cases[] = {
      {"as written", [](Clip&) {}, 4, true},
      {"piece number at the count", [](Clip&) {}, 3, false},
      {"piece used twice",
       [](Clip& c) {
         c.pieces = {1, 1};
         c.poses.resize(4);
       },
       4, false},
      {"poses missing", [](Clip& c) { c.poses.pop_back(); }, 4, false},
      {"times decreasing", [](Clip& c) { c.times = {1.0f, 0.5f}; }, 4, false},
      {"equal times", [](Clip& c) { c.times = {1.0f, 1.0f}; }, 4, true},
      {"negative zero time", [](Clip& c) { c.times[0] = -0.0f; }, 4, true},
      {"negative time", [](Clip& c) { c.times[0] = -0.25f; }, 4, false},
      {"time after the duration", [](Clip& c) { c.times[1] = 2.5f; }, 4, false},
      {"NaN time", [](Clip& c) { c.times[1] = std::nanf(""); }, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clip clip = two_keys();
    c.change(clip);
    EXPECT_EQ(clip.fits(c.model_pieces), c.fits);
  }
}

TEST(Clip, FrameGivesOneKeyOrNothing) {
  Clip clip = two_keys();
  clip.pieces = {0, 1};
  clip.poses = {pose(1, 0), pose(2, 0), pose(3, 0), pose(4, 0)};
  const auto second = clip.frame(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(std::vector<Pose>(second->begin(), second->end()), (std::vector<Pose>{pose(3, 0), pose(4, 0)}));
  EXPECT_FALSE(clip.frame(2));
  EXPECT_FALSE(clip.frame(std::numeric_limits<std::size_t>::max()));
  clip.poses.pop_back();  // a hand-made clip whose poses fall short
  EXPECT_FALSE(clip.frame(1));
}

TEST(Clip, SamplesBetweenKeys) {
  struct Case {
    std::string name;
    bool loop;
    float time;
    float x;      // word 0
    float angle;  // word 3
  };
  // Keys: x 0 -> 100, angle 0 -> 1000, at 0 s and 1 s of a 2 s clip.
  const Case cases[] = {
      {"first key", false, 0.0f, 0, 0},
      {"half way", false, 0.5f, 50, 500},
      {"before the start holds the first key", false, -3.0f, 0, 0},
      {"after the last key holds it", false, 1.5f, 100, 1000},
      {"after the end holds the last key", false, 9.0f, 100, 1000},
      {"looping blends the last key toward the first", true, 1.5f, 50, 500},
      {"looping wraps past the end", true, 2.5f, 50, 500},
      {"looping wraps negative times", true, -1.5f, 50, 500},
      {"NaN time holds a key", false, std::nanf(""), 100, 1000},
  };
  std::vector<SampledPose> out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    two_keys().sample(c.loop, out, c.time);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0][0], c.x);
    EXPECT_FLOAT_EQ(out[0][3], c.angle);
  }
}

TEST(Clip, AnglesTakeTheShortWayAndEqualTimesHoldTheEarlierKey) {
  Clip clip = two_keys();
  clip.poses = {pose(0, 65000), pose(0, 100)};
  std::vector<SampledPose> out;
  clip.sample(false, out, 0.5f);
  EXPECT_FLOAT_EQ(out[0][3], 65000 + 636 * 0.5f);  // through 65535, not back down

  clip.poses = {pose(0, 100), pose(0, 65000)};
  clip.sample(false, out, 0.25f);
  EXPECT_FLOAT_EQ(out[0][3], 100 - 636 * 0.25f);

  clip.times = {0.5f, 0.5f, 1.0f};
  clip.poses = {pose(10, 0), pose(20, 0), pose(30, 0)};
  clip.sample(false, out, 0.5f);
  EXPECT_FLOAT_EQ(out[0][0], 20);  // two keys at 0.5: the later pair starts at weight 0
  clip.sample(false, out, 0.75f);
  EXPECT_FLOAT_EQ(out[0][0], 25);
}

TEST(Clip, ClipsWithoutKeysSampleToZero) {
  Clip clip;
  clip.pieces = {0, 1, 2};
  clip.duration = 1;
  std::vector<SampledPose> out(7, SampledPose{1, 1, 1, 1, 1, 1});
  clip.sample(true, out, 0.3f);
  EXPECT_EQ(out, std::vector<SampledPose>(3, SampledPose{}));
  clip.pieces.clear();
  clip.sample(true, out, 0.3f);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace zarn_formats::anims
