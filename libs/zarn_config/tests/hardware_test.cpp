#include "zarn_config/hardware.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "process.hpp"
#include "zarn_config/config.hpp"
#include "zarn_config/testing/child.hpp"

namespace zarn_config::hardware {
namespace {

using Display = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

TEST(Hardware, LevelForAnAdapter) {
  struct Case {
    GpuKind kind;
    std::string_view gpu;
    Preset level;
  };
  const Case cases[] = {
      {GpuKind::Software, "llvmpipe", Preset::Low},
      {GpuKind::Software, "AMD Custom GPU 0405", Preset::Low},
      {GpuKind::Discrete, "AMD Custom GPU 0405", Preset::Medium},
      {GpuKind::Integrated, "VANGOGH", Preset::Medium},
      {GpuKind::Integrated, "Apple M3 Max", Preset::High},
      {GpuKind::Integrated, "Apple M2 Ultra", Preset::High},
      {GpuKind::Integrated, "Apple M1", Preset::Medium},
      {GpuKind::Integrated, "Apple M2 Pro", Preset::Medium},
      {GpuKind::Integrated, "Intel(R) Iris(R) Xe Graphics", Preset::Medium},
      {GpuKind::Integrated, "AMD Radeon 780M", Preset::Medium},
      {GpuKind::Integrated, "Intel(R) UHD Graphics 620", Preset::Low},
      {GpuKind::Discrete, "NVIDIA GeForce RTX 4090", Preset::High},
      {GpuKind::Discrete, "NVIDIA GeForce GT 1030", Preset::Medium},
      {GpuKind::Discrete, "NVIDIA GeForce GTX 1060", Preset::High},
      {GpuKind::Discrete, "AMD Radeon HD 7970", Preset::Medium},
      {GpuKind::Other, "", Preset::Medium},
      {GpuKind::Unknown, "anything", Preset::Medium},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gpu);
    EXPECT_EQ(for_gpu(c.kind, c.gpu), c.level);
  }
}

TEST(Hardware, PixelBudget) {
  struct Case {
    Preset level;
    GpuKind kind;
    std::string_view gpu;
    std::optional<double> budget;
  };
  const Case cases[] = {
      {Preset::High, GpuKind::Integrated, "Apple M3 Max", 8294400.0},
      {Preset::Medium, GpuKind::Integrated, "Apple M1", 2073600.0},
      {Preset::Medium, GpuKind::Integrated, "Apple M2 Pro", 4147200.0},
      {Preset::Ultra, GpuKind::Integrated, "Apple M2 Ultra", 29491200.0},
      {Preset::Ultra, GpuKind::Integrated, "Intel Arc Graphics", 3686400.0},
      {Preset::Low, GpuKind::Integrated, "Intel UHD", 2073600.0},
      {Preset::High, GpuKind::Discrete, "Apple M3 Max", std::nullopt},
      {Preset::Auto, GpuKind::Integrated, "Apple M1", std::nullopt},
      {Preset::Custom, GpuKind::Integrated, "Apple M1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gpu);
    EXPECT_EQ(pixel_budget(c.level, c.kind, c.gpu), c.budget);
  }
}

struct MachineCase {
  std::string_view name;
  Hardware machine;
  Preset level;
  float render_scale;  // after pick_level_for
};

Hardware machine(GpuKind kind, std::string gpu, std::uint64_t gpu_memory_mb = 0, Display display = std::nullopt,
                 std::uint64_t threads = 0, std::uint64_t memory_mb = 0, std::string platform = "macos") {
  Hardware hardware;
  hardware.gpu_kind = kind;
  hardware.gpu = std::move(gpu);
  hardware.gpu_memory_mb = gpu_memory_mb;
  hardware.display = display;
  hardware.threads = threads;
  hardware.memory_mb = memory_mb;
  hardware.platform = std::move(platform);
  hardware.steam_deck = steam_deck_gpu(hardware.gpu);
  return hardware;
}

TEST(Hardware, LevelForTheMachineAndItsRenderScale) {
  const MachineCase cases[] = {
      {"Apple M3 Max", machine(GpuKind::Integrated, "Apple M3 Max"), Preset::High, 1.0f},
      {"Apple M1 on a 2560x1600 display", machine(GpuKind::Integrated, "Apple M1", 0, Display{{2560, 1600}}),
       Preset::Medium, 0.7f},
      {"small budget is raised to 0.5", machine(GpuKind::Integrated, "Intel UHD", 0, Display{{7680, 4320}}), Preset::Low,
       0.5f},
      {"a budget above the display stops at the ceiling", machine(GpuKind::Integrated, "Intel UHD", 0, Display{{640, 480}}),
       Preset::Low, 0.75f},
      {"RTX 4090 with 24 GiB", machine(GpuKind::Discrete, "NVIDIA GeForce RTX 4090", 24576), Preset::Ultra, 1.0f},
      {"RTX 4090 with 8 GiB on 4K", machine(GpuKind::Discrete, "NVIDIA GeForce RTX 4090", 8192, Display{{3840, 2160}}),
       Preset::Medium, 1.0f},
      {"discrete with 3 GiB", machine(GpuKind::Discrete, "GeForce GTX 1060", 3072), Preset::Medium, 1.0f},
      {"discrete with 2 GiB", machine(GpuKind::Discrete, "GeForce GTX 950", 2048), Preset::Low, 0.75f},
      {"16 GiB and 8 threads do not lower", machine(GpuKind::Discrete, "RTX", 0, std::nullopt, 8, 16384), Preset::High,
       1.0f},
      {"4 GiB caps High at Medium", machine(GpuKind::Discrete, "RTX", 0, std::nullopt, 8, 4096), Preset::Medium, 1.0f},
      {"2 threads cap High at Medium", machine(GpuKind::Discrete, "RTX", 0, std::nullopt, 2, 0), Preset::Medium, 1.0f},
      {"unknown kind counts as Other", machine(GpuKind::Unknown, ""), Preset::Medium, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.machine.preset(), c.level);
    Graphics graphics;
    graphics.pick_level_for(c.machine);
    EXPECT_EQ(graphics.preset, c.level);
    EXPECT_FLOAT_EQ(graphics.render_scale, c.render_scale);
    EXPECT_EQ(graphics.gpu, c.machine.gpu);
  }

  // Linux with no known adapter leaves the record alone.
  Graphics untouched;
  untouched.pick_level_for(machine(GpuKind::Unknown, "", 0, std::nullopt, 8, 16384, "linux"));
  EXPECT_EQ(untouched, Graphics{});
}

TEST(Hardware, FirstRunSetUp) {
  struct Case {
    std::string_view name;
    Hardware machine;
    std::uint32_t width;
    std::uint32_t height;
    float ui_scale;
    bool maximized;
  };
  const Case cases[] = {
      {"Steam Deck on Linux without a display", machine(GpuKind::Integrated, "AMD Custom GPU 0405", 0, std::nullopt, 8, 16384, "linux"),
       1280, 800, 1.25f, true},
      {"Steam Deck on Linux with a large display",
       machine(GpuKind::Integrated, "AMD Custom GPU 0932", 0, Display{{2560, 1440}}, 8, 16384, "linux"), 2560, 1440, 2.0f, true},
      {"Steam Deck elsewhere keeps the interface scale", machine(GpuKind::Integrated, "vangogh", 0, std::nullopt),
       1280, 800, 1.0f, true},
      {"a display too small for a window", machine(GpuKind::Discrete, "RTX", 0, Display{{600, 400}}), 1600, 900, 1.0f, false},
      {"a known display", machine(GpuKind::Discrete, "RTX", 0, Display{{1920, 1080}}), 1920, 1080, 1.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    config.set_up_for(c.machine);
    EXPECT_EQ(config.graphics.width, c.width);
    EXPECT_EQ(config.graphics.height, c.height);
    EXPECT_EQ(config.graphics.window_mode, WindowMode::Fullscreen);
    EXPECT_FLOAT_EQ(config.gameplay.ui_scale, c.ui_scale);
    EXPECT_EQ(config.launcher.maximized, c.maximized);
    EXPECT_TRUE(config.graphics.set_up);
    EXPECT_EQ(config.graphics.preset, c.machine.preset());
    if (c.machine.steam_deck) {
      EXPECT_EQ(config.graphics.preset, Preset::Medium);
      EXPECT_TRUE(config.graphics.vsync);
    }
  }
}

TEST(Hardware, SummaryAndNames) {
  struct SummaryCase {
    Hardware machine;
    std::string_view line;
  };
  Hardware m2 = machine(GpuKind::Integrated, "Apple M2 Pro", 0, std::nullopt, 10, 16384);
  Hardware deck = machine(GpuKind::Integrated, "AMD Custom GPU 0405", 1536, std::nullopt, 8, 15000);
  Hardware card = machine(GpuKind::Discrete, "RTX", 1023);
  const SummaryCase cases[] = {
      {m2, "Apple M2 Pro · 10 threads · 16 GB"},
      {deck, "Steam Deck · AMD Custom GPU 0405 (2 GB) · 8 threads · 15 GB"},
      {card, "RTX"},
      {Hardware{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.machine.summary(), c.line);
  }

  struct ChipCase {
    std::string_view brand;
    std::optional<std::string> gpu;
  };
  const ChipCase chips[] = {
      {"Apple M1", "Apple M1"},
      {"Apple  M1", "Apple M1"},
      {"  Apple M3   Max ", "Apple M3 Max"},
      {"Apple M", "Apple M"},
      {"Apple", std::nullopt},
      {"Intel(R) Core(TM) i7", std::nullopt},
      {"apple m1", std::nullopt},
  };
  for (const auto& c : chips) {
    SCOPED_TRACE(c.brand);
    EXPECT_EQ(apple_chip_gpu(c.brand), c.gpu);
  }
  EXPECT_TRUE(steam_deck_gpu("AMD Custom GPU 0932 (RADV VANGOGH)"));
  EXPECT_FALSE(steam_deck_gpu("AMD Radeon 780M"));
}

TEST(Hardware, SystemLanguage) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"C", nullptr, "de_DE.UTF-8", "de_DE.UTF-8"},
      {"", "POSIX", nullptr, std::nullopt},
      {"fr_FR", "de_DE", "en_US", "fr_FR"},
      {nullptr, "\xff", "pt_BR.UTF-8", "pt_BR.UTF-8"},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::in_child_process([&] {
      const std::pair<const char*, const char*> variables[] = {
          {"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}};
      for (const auto& [name, value] : variables) {
        if (value == nullptr) {
          ::unsetenv(name);
        } else {
          ::setenv(name, value, 1);
        }
      }
      EXPECT_EQ(system_language(), c.answer);
    });
  }
}

TEST(Hardware, DetectReadsWhatTheSystemTells) {
  const Hardware detected = Hardware::detect();
#if defined(__linux__)
  EXPECT_EQ(detected.platform, "linux");
  EXPECT_EQ(detected.gpu_kind, GpuKind::Unknown);
#endif
  EXPECT_GT(detected.threads, 0u);
  EXPECT_GT(detected.memory_mb, 0u);
  EXPECT_FALSE(detected.summary().empty());
}

TEST(Hardware, ProgramAnswersCountOnlyWhenClean) {
  EXPECT_EQ(detail::program_answer("/bin/echo", {"  42 "}), "42");
  EXPECT_EQ(detail::program_answer("/bin/echo", {"-n", "$HOME; rm -rf /"}), "$HOME; rm -rf /");
  EXPECT_EQ(detail::program_answer("/bin/false", {}), std::nullopt);
  EXPECT_EQ(detail::program_answer("/bin/echo", {""}), std::nullopt);
  EXPECT_EQ(detail::program_answer("/bin/printf", {"\\377"}), std::nullopt);
  EXPECT_EQ(detail::program_answer("/nonexistent/sysctl", {"-n", "hw.memsize"}), std::nullopt);

  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> number;
  };
  const Case cases[] = {{"17179869184", 17179869184ULL}, {"+5", 5}, {"-5", std::nullopt}, {"5 GB", std::nullopt},
                        {"", std::nullopt},              {"+", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(detail::parse_unsigned(c.text), c.number) << c.text;
  }
}

}  // namespace
}  // namespace zarn_config::hardware
