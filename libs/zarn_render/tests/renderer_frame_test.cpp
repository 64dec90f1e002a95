// The renderer's frames on the software device with recording stand-ins and an off-screen window
// surface: the battle frame (skipped frames, the clock and the wind drift, caught errors, the
// interface), the interface, room and space frames, and off-screen pictures.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/renderer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/standins.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace zarn_render {
namespace {

using testing::Journal;
constexpr uint32_t kSide = 64;

struct Fixture {
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::shared_ptr<gpu::OffscreenRecord> window;
  std::optional<Renderer> renderer;

  explicit Fixture(testing::StandinOptions options = {}, WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm,
                   uint32_t samples = 1) {
    gpu::Gpu gpu = testing::headless_gpu();
    window = gpu.use_offscreen_surface(kSide, kSide, format);
    renderer.emplace(Renderer::with_gpu(std::move(gpu), kSide, kSide, samples,
                                        testing::standin_parts(journal, std::move(options)), {.watch = false}));
  }
  Renderer& r() { return *renderer; }
  std::vector<std::string> lines(std::string_view prefix) const { return journal->starting(prefix); }
  void load_map() {
    testing::MapPlan plan;
    plan.width = 16;
    plan.height = 16;
    plan.sea_level = 20;
    plan.ground = [](uint32_t x, uint32_t z) { return double((x * 7 + z * 3) % 60); };
    const testing::TerrainFixture fixture = testing::make_terrain(plan);
    ASSERT_TRUE(r().load_map(fixture.map, fixture.palette).has_value());
  }
};

camera::Camera view_camera() { return camera::Camera::first({float(kSide), float(kSide)}); }

std::array<uint8_t, 4> pixel(const Picture& p, uint32_t x, uint32_t y) {
  const std::size_t at = (std::size_t{y} * p.width + x) * 4;
  return {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2], p.rgba[at + 3]};
}

heat::HeatSource some_heat() { return heat::HeatSource{}; }

class StandinRoom final : public parts::RoomRenderer {
 public:
  glm::vec3 focus() const override { return {0.0F, 4.0F, 0.0F}; }
  std::array<float, 2> prepare(const gpu::Queue&, const parts::RoomView&, uint32_t, uint32_t, float e) override {
    exposure = e;
    return {0.5F, 300.0F};
  }
  void draw(const gpu::Device&, const gpu::CommandEncoder&, const gpu::TextureView&, const gpu::TextureView*,
            const gpu::TextureView&, const gpu::TextureView&, uint32_t, uint32_t) override {
    ++draws;
  }
  float exposure = 0;
  int draws = 0;
};

// The painter's pipeline, and the rectangles it draws, on the software device.
TEST(InterfacePainter, RectanglesLandWhereThePointsSay) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  SolidRectPainter painter(gpu.device(), WGPUTextureFormat_RGBA8Unorm, {kSide, kSide}, 2.0F);
  ASSERT_TRUE(painter.pipeline());
  painter.rects = {{.x = 4, .y = 8, .width = 8, .height = 4, .colour = {0.0F, 1.0F, 0.0F, 1.0F}},
                   {.x = 0, .y = 0, .width = 0, .height = 9}};
  const std::vector<RectRecord> records = rect_records(painter.rects, painter.size(), painter.pixels_per_point());
  ASSERT_EQ(records.size(), 1U);
  // Points 4..12 x 8..12 at two pixels a point: pixels 8..24 x 16..24 of 64.
  EXPECT_FLOAT_EQ(records[0].corners[0], 8.0F / 32.0F - 1.0F);
  EXPECT_FLOAT_EQ(records[0].corners[1], 1.0F - 16.0F / 32.0F);
  EXPECT_FLOAT_EQ(records[0].corners[2], 24.0F / 32.0F - 1.0F);
  EXPECT_FLOAT_EQ(records[0].corners[3], 1.0F - 24.0F / 32.0F);
}

TEST(RendererFrame, SkippedFrameDrawsNothingAndKeepsTheReadbackRequest) {
  Fixture f;
  Renderer& r = f.r();
  f.window->unavailable = true;
  r.heat_sources.push_back(some_heat());
  r.readback_requested = true;
  r.render(view_camera());
  EXPECT_TRUE(r.heat_sources.empty());
  EXPECT_EQ(f.window->presented, 0U);
  EXPECT_TRUE(r.readback_requested);
  EXPECT_FALSE(r.last_readback);
  EXPECT_TRUE(f.lines("Post::run").empty());
  // The next drawn frame takes the request.
  f.window->unavailable = false;
  r.render(view_camera());
  EXPECT_EQ(f.window->presented, 1U);
  EXPECT_FALSE(r.readback_requested);
  ASSERT_TRUE(r.last_readback);
  EXPECT_EQ(r.last_readback->width, kSide);
}

TEST(RendererFrame, ClockWrapsAndWindDriftAdvancesAtMostAQuarterSecond) {
  Fixture f;
  Renderer& r = f.r();
  BuildClock::time_point now = r.start + std::chrono::seconds(70000);
  r.frame_clock = [&] { return now; };
  r.lighting.wind = {2.0F, 0.0F};
  r.render(view_camera());
  ASSERT_TRUE(r.previous_time);
  EXPECT_FLOAT_EQ(*r.previous_time, 4464.0F);
  EXPECT_EQ(r.wind_drift, glm::vec2(0.0F));
  now += std::chrono::seconds(2);
  r.render(view_camera());
  EXPECT_FLOAT_EQ(r.wind_drift.x, 0.5F);  // 2 units a second for 0.25 s
  // dt <= 0 leaves it.
  now -= std::chrono::seconds(1);
  r.render(view_camera());
  EXPECT_FLOAT_EQ(r.wind_drift.x, 0.5F);
  // Past 65536 it drops back to 0.
  r.wind_drift = {65536.0F, 0.0F};
  now += std::chrono::seconds(5);
  r.render(view_camera());
  EXPECT_EQ(r.wind_drift, glm::vec2(0.0F));
}

TEST(RendererFrame, CaughtErrorWithReliefWorkIsLoggedOnceAndTheFrameStillShown) {
  Fixture f({.relief_update_refused = true});
  Renderer& r = f.r();
  f.load_map();
  zarn_base::testing::LogCapture log;
  r.readback_requested = true;
  r.render(view_camera());
  const std::vector<std::string> errors = log.texts("zarn_render", spdlog::level::err);
  ASSERT_EQ(std::count_if(errors.begin(), errors.end(), [](const std::string& t) { return t.starts_with("frame failed: "); }),
            1);
  EXPECT_EQ(f.lines("TerrainShadow::invalidate").size(), 1U);
  EXPECT_EQ(f.window->presented, 1U);
  EXPECT_TRUE(r.last_readback);
}

TEST(RendererFrame, NoScopeWithoutReliefWorkOrRayTracer) {
  Fixture f;
  Renderer& r = f.r();
  zarn_base::testing::LogCapture log;
  r.render(view_camera());
  EXPECT_TRUE(log.texts("zarn_render", spdlog::level::err).empty());
  EXPECT_TRUE(f.lines("TerrainShadow::invalidate").empty());
  // The battle frame's post chain ran with the perspective planes, the picture the surface's size.
  const std::vector<std::string> runs = f.lines("Post::run");
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_TRUE(runs[0].starts_with("Post::run kind 0 picture 64x64")) << runs[0];
  EXPECT_TRUE(runs[0].contains("linear 0 room false")) << runs[0];
  EXPECT_TRUE(r.last_plan.runs(frame_plan::Work::ScenePass));
}

TEST(RendererFrame, InterfaceIsReadBackOnlyWithAPainter) {
  Fixture f;
  Renderer& r = f.r();
  SolidRectPainter painter(r.gpu.device(), r.gpu.config().format, {kSide, kSide});
  painter.rects = {{.x = 16, .y = 16, .width = 16, .height = 16, .colour = {1.0F, 0.5F, 0.0F, 1.0F}}};
  const auto inside = [&] { return pixel(*r.last_readback, 20, 20); };
  r.readback_requested = true;
  r.render(view_camera());
  ASSERT_TRUE(r.last_readback);
  EXPECT_NE(inside(), (std::array<uint8_t, 4>{255, 128, 0, 255}));
  r.readback_requested = true;
  r.render(view_camera(), &painter);
  ASSERT_TRUE(r.last_readback);
  EXPECT_EQ(inside(), (std::array<uint8_t, 4>{255, 128, 0, 255}));
  // Refused buffers leave the interface out of that frame only.
  painter.refuse_next_update = true;
  r.readback_requested = true;
  r.render(view_camera(), &painter);
  EXPECT_NE(inside(), (std::array<uint8_t, 4>{255, 128, 0, 255}));
  EXPECT_EQ(f.window->presented, 3U);
}

TEST(RendererFrame, InterfaceAloneOverOpaqueBlack) {
  Fixture f;
  Renderer& r = f.r();
  SolidRectPainter painter(r.gpu.device(), r.gpu.config().format, {kSide, kSide});
  r.readback_requested = true;
  r.render_ui(painter);
  ASSERT_TRUE(r.last_readback);
  for (uint32_t y = 0; y < kSide; y += 9) {
    for (uint32_t x = 0; x < kSide; x += 9) EXPECT_EQ(pixel(*r.last_readback, x, y), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  }
  painter.rects = {{.x = 0, .y = 32, .width = 64, .height = 32, .colour = {0.0F, 0.0F, 1.0F, 1.0F}}};
  r.readback_requested = true;
  r.render_ui(painter);
  EXPECT_EQ(pixel(*r.last_readback, 5, 10), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*r.last_readback, 5, 40), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(f.window->presented, 2U);
  EXPECT_TRUE(f.lines("Post::run").empty());
}

TEST(RendererFrame, RoomAndSpaceWithoutTheirRendererTakeNoTexture) {
  Fixture f;
  Renderer& r = f.r();
  SolidRectPainter painter(r.gpu.device(), r.gpu.config().format, {kSide, kSide});
  r.readback_requested = true;
  r.heat_sources.push_back(some_heat());
  r.render_room({}, painter);
  EXPECT_TRUE(r.heat_sources.empty());
  r.heat_sources.push_back(some_heat());
  r.render_space({});
  EXPECT_TRUE(r.heat_sources.empty());
  EXPECT_EQ(f.window->acquired, 0U);
  EXPECT_EQ(f.window->presented, 0U);
  EXPECT_TRUE(r.readback_requested);
}

TEST(RendererFrame, RoomFocusesDownAndRestoresTheLook) {
  Fixture f;
  Renderer& r = f.r();
  auto room = std::make_unique<StandinRoom>();
  StandinRoom& seen = *room;
  r.room = std::move(room);
  post::PostLook& look = r.post->look();
  look.focus = 7.0F;
  look.blur = 0.3F;
  look.band = 0.2F;
  look.mode = post::kDofTiltShift;
  look.exposure = 2.0F;
  SolidRectPainter painter(r.gpu.device(), r.gpu.config().format, {kSide, kSide});
  // Eye on the looked-at point: straight down, onto the focus point 6 below.
  r.render_room({.eye = {0.0F, 10.0F, 0.0F}, .looked_at = {0.0F, 10.0F, 0.0F}, .time = 1.0F, .blur = 0.4F}, painter);
  // The focus point above the eye: at least 0.05; no blur: no depth of field.
  r.render_room({.eye = {0.0F, 1.0F, 0.0F}, .looked_at = {0.0F, 0.0F, 0.0F}, .time = 1.0F, .blur = 0.0F}, painter);
  const std::vector<std::string> runs = f.lines("Post::run");
  ASSERT_EQ(runs.size(), 2U);
  EXPECT_TRUE(runs[0].contains("near 0.5 far 300 linear 0 room true | mode 0 focus 6 blur 0.4 band 0")) << runs[0];
  EXPECT_TRUE(runs[1].contains("mode 3 focus 0.05 blur 0 band 0")) << runs[1];
  EXPECT_FLOAT_EQ(seen.exposure, 2.0F * 1.35F);
  EXPECT_EQ(seen.draws, 2);
  EXPECT_FLOAT_EQ(look.focus, 7.0F);
  EXPECT_FLOAT_EQ(look.blur, 0.3F);
  EXPECT_FLOAT_EQ(look.band, 0.2F);
  EXPECT_EQ(look.mode, post::kDofTiltShift);
  EXPECT_EQ(f.window->presented, 2U);
}

TEST(RendererPicture, SizeCheckGivesNoneSilently) {
  Fixture f;
  Renderer& r = f.r();
  WGPULimits limits{};
  wgpuDeviceGetLimits(r.gpu.device().get(), &limits);
  zarn_base::testing::LogCapture log;
  for (const auto& [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{
           {0, 16}, {16, 0}, {limits.maxTextureDimension2D + 1, 16}, {16, limits.maxTextureDimension2D + 1}}) {
    EXPECT_FALSE(r.render_image(view_camera(), w, h)) << w << "x" << h;
  }
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(f.lines("Post::resize").empty());
}

TEST(RendererPicture, ScalesTheCameraKeepsIconsAndRestoresThePostSize) {
  Fixture f;
  Renderer& r = f.r();
  r.strategic_icons.resize(3);
  camera::Camera camera = camera::Camera::first({1280.0F, 720.0F});
  f.journal->clear();
  const std::optional<Picture> picture = r.render_image(camera, 192, 192);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 192U);
  EXPECT_EQ(picture->rgba.size(), std::size_t{192} * 192 * 4);
  EXPECT_EQ(f.lines("Post::resize"), (std::vector<std::string>{"Post::resize 192x192", "Post::resize 64x64"}));
  EXPECT_EQ(f.lines("IconRenderer::prepare"), (std::vector<std::string>{"IconRenderer::prepare 0 192x192"}));
  EXPECT_EQ(r.strategic_icons.size(), 3U);
  EXPECT_EQ(f.window->acquired, 0U);
  const std::vector<std::string> runs = f.lines("Post::run");
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_TRUE(runs[0].starts_with("Post::run kind 0 picture 192x192")) << runs[0];
}

TEST(RendererPicture, InjectedErrorGivesNoneAndTheNextFrameDraws) {
  Fixture f({.relief_update_refused = true});
  Renderer& r = f.r();
  f.load_map();
  zarn_base::testing::LogCapture log;
  EXPECT_FALSE(r.render_image(view_camera(), 640, 360));
  EXPECT_TRUE(log.contains("zarn_render", spdlog::level::err, "photo 640 x 360 failed: "));
  EXPECT_EQ(f.lines("Post::resize").back(), "Post::resize 64x64");
  r.render(view_camera());
  EXPECT_EQ(f.window->presented, 1U);
}

TEST(RendererPicture, BgraSurfaceGivesRgbaPixelsWithTheLayer) {
  for (const WGPUTextureFormat format : {WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_BGRA8Unorm}) {
    Fixture f({}, format);
    Renderer& r = f.r();
    SolidRectPainter layer(r.gpu.device(), format, {32, 32});
    layer.label_ = "film interface";
    layer.rects = {{.x = 0, .y = 0, .width = 16, .height = 32, .colour = {1.0F, 0.0F, 0.0F, 1.0F}}};
    const std::optional<Picture> picture = r.render_image_inner(view_camera(), 32, 32, &layer);
    ASSERT_TRUE(picture) << int(format);
    EXPECT_EQ(pixel(*picture, 4, 4), (std::array<uint8_t, 4>{255, 0, 0, 255})) << int(format);
  }
}

}  // namespace
}  // namespace zarn_render
