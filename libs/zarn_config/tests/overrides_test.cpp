#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_config/config.hpp"

namespace zarn_config {
namespace {

using zarn_base::testing::TempDir;

TEST(ChangeForThisRun, SetsSafeGraphicsThatAreNeverSaved) {
  TempDir dir;
  const auto path = dir.write("config.toml", "[graphics]\npreset = \"Ultra\"\nray_tracing = true\nmsaa = 8\nfps_limit = 144\n");
  Config config = Config::load_from(path);
  config.change_for_this_run();
  EXPECT_EQ(config.graphics.preset, Preset::Low);
  EXPECT_EQ(config.graphics.msaa, 1u);
  EXPECT_EQ(config.graphics.render_scale, 0.75f);
  EXPECT_FALSE(config.graphics.ray_tracing);
  EXPECT_EQ(config.graphics.window_mode, WindowMode::Windowed);
  EXPECT_EQ(config.graphics.water_reflections, Reflections::Off);
  EXPECT_EQ(config.graphics.fps_limit, 144u);
  EXPECT_EQ(config.graphics.matching_preset(), Preset::Low);

  ASSERT_TRUE(config.save_keeping_launcher(path).has_value());
  Config saved = Config::load_from(path);
  EXPECT_EQ(saved.graphics.preset, Preset::Ultra);
  EXPECT_TRUE(saved.graphics.ray_tracing);
  EXPECT_EQ(saved.graphics.msaa, 8u);

  // A key the user changes during the run is saved; the other overridden keys keep the file's values.
  config.graphics.shadows = Quality::High;
  ASSERT_TRUE(config.save_keeping_launcher(path).has_value());
  saved = Config::load_from(path);
  EXPECT_EQ(saved.graphics.shadows, Quality::High);
  EXPECT_EQ(saved.graphics.preset, Preset::Ultra);
  EXPECT_TRUE(saved.graphics.ray_tracing);
}

TEST(ChangeForThisRun, WithoutAFileTheNewFileHoldsTheSafeValues) {
  TempDir dir;
  Config config = Config::load_from(dir / "config.toml");
  config.change_for_this_run();
  ASSERT_TRUE(config.save_keeping_launcher(dir / "config.toml").has_value());
  EXPECT_EQ(Config::load_from(dir / "config.toml"), config);
}

}  // namespace
}  // namespace zarn_config
