// Ray tracing's bookkeeping over a fake of the acceleration structures: the pieces in view, the
// bottom-level structures built at most 64 a frame, the top-level capacity and its refusals, the
// incomplete-scene warning and the rebuild after a failed frame; and the trace uniform's layout.
#include "zarn_render/raytrace.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "zarn_base/testing/log_capture.hpp"

namespace zarn_render::raytrace {
namespace {

class FakeStructures final : public Structures {
 public:
  std::expected<uint32_t, std::string> make_bottom(const BottomGeometry&) override { return bottoms++; }
  std::expected<void, std::string> make_top(uint32_t slots, uint64_t instance_bytes) override {
    tops.push_back({slots, instance_bytes});
    if (refuse_top_above && slots > *refuse_top_above) return std::unexpected(std::string("out of memory"));
    return {};
  }
  void write_pieces(std::span<const TracedPiece> table, uint64_t buffer_bytes) override {
    pieces_written = table.size();
    pieces_bytes = buffer_bytes;
  }
  void set_slots(std::span<const Slot> slots, uint32_t filled_before) override {
    filled = slots.size();
    emptied_from_before = filled_before;
  }
  void write_instances(std::span<const TracedInstance> instances) override {
    instances_written.assign(instances.begin(), instances.end());
  }
  void encode_build(std::span<const BottomBuild> built) override { builds.push_back(built.size()); }

  uint32_t bottoms = 0;
  std::optional<uint32_t> refuse_top_above;
  std::vector<std::pair<uint32_t, uint64_t>> tops;
  std::size_t pieces_written = 0;
  uint64_t pieces_bytes = 0;
  std::size_t filled = 0;
  uint32_t emptied_from_before = 0;
  std::vector<TracedInstance> instances_written;
  std::vector<std::size_t> builds;
};

constexpr Matrix34 kShown{1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};

// A frame of `kinds` one-piece models (6 indices each), each drawn by `per_kind` instances.
struct Frame {
  Frame(uint32_t kinds, uint32_t per_kind) {
    for (uint32_t m = 0; m < kinds; ++m) {
      models.push_back({.first_vertex = int32_t(m * 4), .pieces = {{.first_index = m * 6, .index_count = 6, .vertex_count = 4}}});
      groups.push_back({.one_piece = false, .model = m, .first = uint32_t(instances.size()), .count = per_kind});
      for (uint32_t i = 0; i < per_kind; ++i) {
        instances.push_back({.matrix_base = uint32_t(matrices.size()), .player = 12});
        matrices.push_back(kShown);
      }
    }
  }
  SceneView view() const { return {groups, instances, matrices, models, true}; }
  std::vector<TracedModel> models;
  std::vector<InstanceGroup> groups;
  std::vector<SourceInstance> instances;
  std::vector<Matrix34> matrices;
};

TEST(RayTracingScene, TooManyPiecesTraceTheLimitAndWarnOnce) {
  const zarn_base::testing::LogCapture log;
  const Frame frame(1, 1500);
  FakeStructures fake;
  RayTracing tracing(1024);
  EXPECT_FALSE(tracing.build_scene(frame.view(), fake));
  EXPECT_EQ(fake.filled, 1024U);
  EXPECT_FALSE(tracing.build_scene(frame.view(), fake));
  const auto warnings = log.texts("zarn_render::raytrace", spdlog::level::warn);
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0],
            "ray tracing: 1500 pieces in view (at most 1024 traced), 1 kinds of piece (at most 16777216); incomplete "
            "scenes use raster shadows");
  EXPECT_EQ(fake.instances_written[0].team, kMostTeam) << "player 12 takes the last colour";
}

TEST(RayTracingScene, HiddenFadingAndTinyPiecesStayOut) {
  Frame frame(2, 1);
  frame.models[1].pieces[0].index_count = 2;  // a piece of two indices: neither counted nor traced
  FakeStructures fake;
  RayTracing tracing(0);
  EXPECT_EQ(tracing.most_instances(), 1024U) << "a zero limit counts as 1024";
  EXPECT_TRUE(tracing.build_scene(frame.view(), fake));
  EXPECT_EQ(fake.filled, 1U);
  EXPECT_EQ(tracing.structures().size(), 1U);

  Frame single(1, 1);
  single.matrices[0] = Matrix34{};  // all zeros: hidden
  EXPECT_FALSE(any_piece_in_view(single.view()));
  single.matrices[0] = kShown;
  for (const auto& [flags, opacity, seen] : {std::tuple{1U << 2, 1.0F, false}, std::tuple{1U << 6, 1.0F, false},
                                             std::tuple{1U << 1, 0.4F, false}, std::tuple{1U << 1, 0.5F, true}}) {
    single.instances[0].flags = flags;
    single.instances[0].opacity = opacity;
    EXPECT_EQ(any_piece_in_view(single.view()), seen) << flags << " " << opacity;
  }
}

TEST(RayTracingScene, NewKindsBuildSixtyFourAFrame) {
  const Frame frame(100, 1);
  FakeStructures fake;
  RayTracing tracing(1024);
  EXPECT_FALSE(tracing.build_scene(frame.view(), fake));
  EXPECT_EQ(fake.builds.back(), 64U);
  EXPECT_EQ(fake.filled, 64U) << "the built ones are traced at once";
  EXPECT_EQ(fake.pieces_written, 100U);
  EXPECT_EQ(tracing.pieces()[99], (TracedPiece{99 * 4, 99 * 6}));
  EXPECT_TRUE(tracing.build_scene(frame.view(), fake));
  EXPECT_EQ(fake.builds.back(), 36U);
  EXPECT_EQ(fake.pieces_written, 100U) << "an unchanged table is not written again";
  EXPECT_TRUE(tracing.build_scene(frame.view(), fake));
  EXPECT_EQ(fake.builds.back(), 0U);
}

TEST(RayTracingScene, AFailedFrameBuildsItsStructuresAgain) {
  const Frame frame(3, 1);
  FakeStructures fake;
  RayTracing tracing(1024);
  // Nothing built this frame: forgetting changes nothing.
  tracing.forget_frame();
  EXPECT_TRUE(tracing.structures().empty());
  EXPECT_TRUE(tracing.build_scene(frame.view(), fake));
  EXPECT_EQ(tracing.build_list().size(), 3U);
  tracing.forget_frame();
  EXPECT_TRUE(tracing.build_list().empty());
  EXPECT_TRUE(tracing.pieces_marked());
  for (const auto& [key, entry] : tracing.structures()) EXPECT_FALSE(entry.built);
  EXPECT_TRUE(tracing.build_scene(frame.view(), fake));
  EXPECT_EQ(fake.builds.back(), 3U);
  EXPECT_EQ(fake.bottoms, 3U) << "the same structures are built, none made anew";
}

TEST(RayTracingScene, CapacityGrowsShrinksAndARefusalLowersTheMost) {
  FakeStructures fake;
  RayTracing tracing(1'000'000);
  EXPECT_TRUE(tracing.build_scene(Frame(1, 3000).view(), fake));
  EXPECT_EQ(tracing.capacity(), 4096U);
  EXPECT_EQ(fake.tops.back(), (std::pair<uint32_t, uint64_t>{4096, 4096 * 16}));
  EXPECT_TRUE(tracing.build_scene(Frame(1, 900).view(), fake));
  EXPECT_EQ(tracing.capacity(), 1024U) << "a quarter of 4096 exceeds 900";
  EXPECT_EQ(fake.emptied_from_before, 3000U) << "the slots filled last frame beyond this one are emptied";

  const zarn_base::testing::LogCapture log;
  fake.refuse_top_above = 1024;
  EXPECT_FALSE(tracing.build_scene(Frame(1, 3000).view(), fake));
  EXPECT_EQ(tracing.capacity(), 1024U);
  EXPECT_EQ(tracing.most_instances(), 1024U);
  EXPECT_TRUE(log.contains("zarn_render::raytrace", spdlog::level::warn, "ray tracing: out of memory"));
  const std::size_t tries = fake.tops.size();
  EXPECT_FALSE(tracing.build_scene(Frame(1, 3000).view(), fake));
  EXPECT_EQ(fake.tops.size(), tries) << "no larger one is tried again";
}

TEST(RayTracingScene, WalkCarriesStateAndPieceOrder) {
  Frame frame(1, 1);
  frame.models[0].pieces.resize(70, {.first_index = 0, .index_count = 3, .vertex_count = 3});
  frame.matrices.resize(70, kShown);
  frame.instances[0].lights_out = 200;
  frame.instances[0].play_mask = (uint64_t{1} << 2) | (uint64_t{1} << 63);
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  walk_pieces(frame.view(), [&](const Candidate& c) {
    seen.emplace_back(c.piece, c.state);
    return true;
  });
  ASSERT_EQ(seen.size(), 70U);
  EXPECT_EQ(seen[1], (std::pair<uint32_t, uint32_t>{1, 200 * 256}));
  EXPECT_EQ(seen[2], (std::pair<uint32_t, uint32_t>{2, 200 * 256 + 1}));
  EXPECT_EQ(seen[69].second, 200U * 256 + 1) << "pieces from 63 on read bit 63";
}

TEST(RayTracingParams, PackedForTheTrace) {
  TraceInputs in;
  in.view_proj = glm::mat4(2.0F);
  in.light_dir = glm::vec3(0.0F);
  in.colour_blind = true;
  in.art_style = true;
  in.models_reflected = true;
  const Params p = make_params(in, 64, 32);
  EXPECT_EQ(p.inv_view_proj[0], 0.5F);
  EXPECT_EQ(p.light, (std::array<float, 4>{0.0F, 1.0F, 0.0F, 0.014F})) << "no direction points straight up";
  EXPECT_EQ(p.size, (std::array<uint32_t, 4>{64, 32, 0, 0}));
  EXPECT_EQ(p.depth[2], 30.0F);
  EXPECT_EQ(p.grid_dims[3], 3U);
  EXPECT_EQ(p.ground[3], 1.0F);
}

}  // namespace
}  // namespace zarn_render::raytrace
