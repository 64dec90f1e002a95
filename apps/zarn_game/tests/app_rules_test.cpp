// The window loop's decisions: frame pacing, the game input's flags after the interface, what a lost
// focus releases, the window's clamps, the settings fitted to the card, the benchmark passes' titles
// and the transitions' classes.
#include <gtest/gtest.h>

#include "zarn_config/hardware.hpp"
#include "zarn_game/app_rules.hpp"

namespace zarn_solvane::app {
namespace {

using namespace std::chrono_literals;
using zarn_config::Preset;
using zarn_config::hardware::GpuKind;

const Instant kStart = Instant{} + 1000s;

struct PacingCase {
  std::string name;
  PacingFacts facts;
  Instant now;
  Wake expected;
};

PacingFacts live_shown() {
  PacingFacts facts;
  facts.live = true;
  facts.window_shown = true;
  facts.last_frame = kStart;
  facts.main_focused = true;
  return facts;
}

TEST(Pacing, FrameIntervalsFollowTheCapVsyncAndThrottle) {
  EXPECT_EQ(frame_interval(144, false), Nanos(6'944'444));
  EXPECT_EQ(frame_interval(60, false), Nanos(16'666'667));
  EXPECT_EQ(frame_interval(0, false), std::nullopt);
  EXPECT_EQ(frame_interval(144, true), std::nullopt);

  auto with = [](auto change) {
    PacingFacts facts = live_shown();
    change(facts);
    return paced_interval(facts);
  };
  const auto background = [](PacingFacts& f) {
    f.fps_limit = 60;
    f.main_focused = false;
  };
  EXPECT_EQ(with(background), kBackgroundFrame) << "60 in the background: 33.333 ms";
  EXPECT_EQ(with([&](PacingFacts& f) {
              background(f);
              f.fps_limit = 20;
            }),
            Nanos(50'000'000))
      << "20 stays 50 ms";
  EXPECT_EQ(with([&](PacingFacts& f) {
              background(f);
              f.fps_limit = 0;
            }),
            kBackgroundFrame)
      << "no cap in the background: 33.333 ms";
  EXPECT_EQ(with([&](PacingFacts& f) {
              background(f);
              f.companion_focused = true;
            }),
            frame_interval(60, false))
      << "the companion focused: no throttle";
  EXPECT_EQ(with([&](PacingFacts& f) {
              background(f);
              f.companion_focused = false;
            }),
            kBackgroundFrame);
  EXPECT_EQ(with([&](PacingFacts& f) {
              background(f);
              f.save_power_in_background = false;
            }),
            frame_interval(60, false));
  EXPECT_EQ(with([](PacingFacts& f) {
              f.fps_limit = 144;
              f.companion_page_over_battle = true;
            }),
            kBackgroundFrame)
      << "the companion page over a battle throttles while focused";
}

TEST(Pacing, NextWakeDrawsWhenDueAndWaitsOtherwise) {
  using K = Wake::Kind;
  auto loading = [](Instant due) {
    PacingFacts facts;
    facts.loading = true;
    facts.loading_due = due;
    facts.live = true;
    return facts;
  };
  auto minimised = [](bool film, bool screenshot) {
    PacingFacts facts = live_shown();
    facts.minimised = true;
    facts.recording_film = film;
    facts.screenshot_pending = screenshot;
    return facts;
  };
  auto capped = [](std::uint32_t fps) {
    PacingFacts facts = live_shown();
    facts.fps_limit = fps;
    return facts;
  };
  PacingFacts hidden = capped(0);
  hidden.window_shown = false;
  PacingFacts busy = capped(30);
  busy.stage_run = true;
  PacingFacts vsync = capped(144);
  vsync.vsync = true;

  const std::vector<PacingCase> cases = {
      {"loading, not due", loading(kStart + kLoadingFrame), kStart, {K::WaitUntil, kStart + kLoadingFrame}},
      {"loading, due", loading(kStart), kStart + 1ms, {K::Draw, {}}},
      {"no live state", PacingFacts{}, kStart, {K::Keep, {}}},
      {"minimised", minimised(false, false), kStart + 1ms, {K::WaitUntil, kStart + kBackgroundFrame}},
      {"minimised, due", minimised(false, false), kStart + kBackgroundFrame, {K::Draw, {}}},
      {"minimised with a film", minimised(true, true), kStart + 1ms, {K::WaitUntil, kStart + kBackgroundFrame}},
      {"minimised with a screenshot and no film", minimised(false, true), kStart + 1ms, {K::RequestRedraw, {}}},
      {"144 not due", capped(144), kStart + 1ms, {K::WaitUntil, kStart + Nanos(6'944'444)}},
      {"144 due", capped(144), kStart + Nanos(6'944'444), {K::RequestRedraw, {}}},
      {"no cap", capped(0), kStart, {K::RequestRedraw, {}}},
      {"vsync ignores the cap", vsync, kStart, {K::RequestRedraw, {}}},
      {"busy draws now", busy, kStart + 1ms, {K::RequestRedraw, {}}},
      {"not shown yet: drawn directly", hidden, kStart, {K::Draw, {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_wake(c.facts, c.now), c.expected) << c.name;
  }
}

TEST(Routing, GameInputFlagsAfterTheInterface) {
  using E = EventKind;
  struct Case {
    std::string name;
    InterfaceAnswer answer;
    EventKind kind;
    bool game_key;
    bool tab;
    bool battle;
    std::optional<InputFlags> expected;
  };
  const InterfaceAnswer free_answer{false, false, false};
  const InterfaceAnswer wants_all{false, true, true};
  const InterfaceAnswer consumed{true, true, false};
  const InterfaceAnswer consumed_typing{true, false, true};
  const std::vector<Case> cases = {
      {"not consumed, free", free_answer, E::Keyboard, false, false, false, InputFlags{false, false}},
      {"not consumed, interface wants both", wants_all, E::MouseButton, false, false, false, InputFlags{true, true}},
      {"not consumed game key keeps the keyboard", wants_all, E::Keyboard, true, false, false, InputFlags{true, false}},
      {"consumed game key (Enter with the keyboard pointer)", consumed_typing, E::Keyboard, true, false, false,
       InputFlags{false, false}},
      {"consumed Tab in battle", consumed, E::Keyboard, false, true, true, InputFlags{true, false}},
      {"consumed Tab while typing", consumed_typing, E::Keyboard, false, true, true, InputFlags{true, true}},
      {"consumed Tab outside battle", consumed, E::Keyboard, false, true, false, InputFlags{true, true}},
      {"consumed key", consumed, E::Keyboard, false, false, true, InputFlags{true, true}},
      {"consumed pointer move", consumed, E::PointerMoved, false, false, true, InputFlags{true, true}},
      {"consumed pointer left", consumed, E::PointerLeft, false, false, true, InputFlags{true, true}},
      {"consumed button", consumed, E::MouseButton, false, false, true, InputFlags{true, true}},
      {"consumed wheel", consumed, E::Wheel, false, false, true, std::nullopt},
      {"consumed modifiers", consumed, E::Modifiers, false, false, true, std::nullopt},
      {"consumed touch", consumed, E::Touch, false, false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(game_input_flags(c.answer, c.kind, c.game_key, c.tab, c.battle), c.expected) << c.name;
  }
}

TEST(Routing, FocusLossResizeAndDroppedFiles) {
  const std::array<bool, kPointerButtons> held = {true, false, true, false, true};
  EXPECT_EQ(releases_on_focus_loss(held, std::pair{12.5F, 40.0F}),
            (std::vector<ButtonRelease>{{0, 12.5F, 40.0F}, {2, 12.5F, 40.0F}, {4, 12.5F, 40.0F}}));
  EXPECT_TRUE(releases_on_focus_loss(held, std::nullopt).empty()) << "no known position: nothing queued";
  EXPECT_TRUE(releases_on_focus_loss({}, std::pair{1.0F, 1.0F}).empty());

  EXPECT_EQ(screen_size_after_resize(0, 0), (std::pair{1.0F, 1.0F}));
  EXPECT_EQ(screen_size_after_resize(1920, 0), (std::pair{1920.0F, 1.0F}));

  EXPECT_TRUE(dropped_file_reaches_editor(true, true));
  EXPECT_FALSE(dropped_file_reaches_editor(false, true));
  EXPECT_FALSE(dropped_file_reaches_editor(true, false));
}

TEST(WindowSetUp, SizeIsClampedFromTheCommandLineElseTheSettings) {
  struct Case {
    std::optional<std::uint32_t> width, height;
    std::uint32_t saved_width, saved_height;
    std::pair<std::uint32_t, std::uint32_t> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 100, 5000, {640, 5000}},
      {20000, std::nullopt, 1600, 900, {16384, 900}},
      {800, 100, 1600, 900, {800, 480}},
      {std::nullopt, std::nullopt, 1600, 20000, {1600, 16384}},
  };
  for (const auto& c : cases) {
    Args args;
    args.width = c.width;
    args.height = c.height;
    zarn_config::Graphics graphics;
    graphics.width = c.saved_width;
    graphics.height = c.saved_height;
    EXPECT_EQ(window_size(args, graphics), c.expected) << c.saved_width << "x" << c.saved_height;
  }
}

TEST(WindowSetUp, RenderScaleFormula) {
  struct Case {
    double budget;
    std::uint64_t pixels;
    float cap;
    float expected;
  };
  const Case cases[] = {
      {2'073'600, 2'073'600, 1.0F, 1.0F},     // the budget is the screen
      {2'073'600, 8'294'400, 1.0F, 0.5F},     // 4K on a 1080p budget: sqrt(0.25) = 0.5
      {2'073'600, 3'686'400, 1.0F, 0.75F},    // 1440p: sqrt(0.5625) = 0.75 exactly, kept by the + 0.001
      {2'073'600, 4'096'000, 1.0F, 0.7F},     // sqrt(0.50625) = 0.7115 → 0.70
      {1'000'000, 100'000'000, 1.0F, 0.5F},   // never below one half
      {9'000'000, 2'073'600, 0.75F, 0.75F},   // never above the level's cap
      {2'073'600, 0, 1.0F, 1.0F},             // no pixels counts as one
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(fitted_render_scale(c.budget, c.pixels, c.cap), c.expected) << c.budget << " / " << c.pixels;
  }
}

struct FitCase {
  std::string name;
  CardFacts card;
  Preset level;
  std::uint32_t msaa;
  zarn_config::Quality shadows;
  bool ambient_occlusion;
  zarn_config::Reflections reflections;
  float render_scale;
};

TEST(WindowSetUp, AnAutomaticLevelTakesThePresetOfTheCard) {
  using zarn_config::Quality;
  using zarn_config::Reflections;
  const std::vector<FitCase> cases = {
      {"software", {"llvmpipe", "Cpu", GpuKind::Software, false}, Preset::Low, 1, Quality::Low, false,
       Reflections::Off, 0.75F},
      {"discrete", {"GeForce RTX 4080", "DiscreteGpu", GpuKind::Discrete, false}, Preset::High, 4, Quality::High, true,
       Reflections::Half, 1.0F},
      {"old discrete", {"GeForce MX250", "DiscreteGpu", GpuKind::Discrete, false}, Preset::Medium, 2,
       Quality::Medium, false, Reflections::Off, 1.0F},
  };
  for (const auto& c : cases) {
    zarn_config::Config config;
    ASSERT_EQ(config.graphics.preset, Preset::Auto);
    EXPECT_TRUE(fit_to_card(config, Args{}, c.card, 1920 * 1080)) << c.name;
    const auto& g = config.graphics;
    EXPECT_EQ(g.preset, c.level) << c.name << " got " << static_cast<int>(g.preset);
    EXPECT_EQ(g.msaa, c.msaa) << c.name;
    EXPECT_EQ(g.shadows, c.shadows) << c.name;
    EXPECT_EQ(g.effects, c.shadows) << c.name;
    EXPECT_EQ(g.ambient_occlusion, c.ambient_occlusion) << c.name;
    EXPECT_EQ(g.heat_haze, c.ambient_occlusion) << c.name;
    EXPECT_EQ(g.water_reflections, c.reflections) << c.name;
    EXPECT_EQ(g.bloom, c.level != Preset::Low) << c.name;
    EXPECT_FLOAT_EQ(g.render_scale, c.render_scale) << c.name;
    EXPECT_TRUE(g.scale_fitted) << c.name;
    EXPECT_EQ(g.gpu, c.card.name) << c.name;
  }
}

TEST(WindowSetUp, FittingChangesOnlyWhatIsDueAndOnce) {
  const CardFacts card{"Radeon", "DiscreteGpu", GpuKind::Discrete, false};
  zarn_config::Config fitted;
  fitted.graphics.preset = Preset::High;
  fitted.graphics.render_scale = 0.8F;  // the player's own
  EXPECT_TRUE(fit_to_card(fitted, Args{}, card, 1920 * 1080));
  EXPECT_FLOAT_EQ(fitted.graphics.render_scale, 0.8F) << "a scale off the level's default stays";
  EXPECT_TRUE(fitted.graphics.scale_fitted);
  EXPECT_EQ(fitted.graphics.preset, Preset::High);
  EXPECT_FALSE(fit_to_card(fitted, Args{}, card, 1920 * 1080)) << "a second start changes nothing";

  zarn_config::Config shot;
  shot.graphics.preset = Preset::Medium;
  shot.graphics.gpu = card.name;
  Args screenshot;
  screenshot.screenshot = "shot.png";
  EXPECT_FALSE(fit_to_card(shot, screenshot, card, 1920 * 1080)) << "a screenshot run fits no scale";
  EXPECT_FALSE(shot.graphics.scale_fitted);
}

TEST(WindowSetUp, FirstStartSetsUpOnceAndNeverForAScreenshot) {
  zarn_config::hardware::Hardware machine;
  machine.platform = "linux";
  machine.threads = 8;
  machine.memory_mb = 16384;

  zarn_config::Config first;
  complete_settings(first, Args{}, machine, true);
  EXPECT_TRUE(first.graphics.set_up);
  EXPECT_EQ(first.launcher.seen_version, "1.1.1");
  EXPECT_TRUE(first.gameplay.language.empty()) << "ZARN_LANG set: no language choice";

  zarn_config::Config seen;
  seen.launcher.seen_version = "1.0.9";
  complete_settings(seen, Args{}, machine, true);
  EXPECT_EQ(seen.launcher.seen_version, "1.0.9");

  Args screenshot;
  screenshot.screenshot = "shot.png";
  zarn_config::Config untouched;
  complete_settings(untouched, screenshot, machine, true);
  EXPECT_TRUE(untouched == zarn_config::Config{});

  zarn_config::Config custom;
  custom.graphics.preset = Preset::Custom;
  complete_settings(custom, Args{}, machine, true);
  EXPECT_FALSE(custom.graphics.set_up) << "a chosen level skips the set-up";
}

TEST(Redraw, BenchmarkPassTitles) {
  struct Case {
    PassKind kind;
    std::uint8_t argument;
    std::string title;
  };
  const Case cases[] = {
      {PassKind::Settings, 0, "Settings test · AUTO"}, {PassKind::Settings, 4, "Settings test · ULTRA"},
      {PassKind::Settings, 5, "Settings test · CUSTOM"}, {PassKind::Effect, 0, "Effects test · High"},
      {PassKind::Effect, 3, "Effects test · Soft shadows off"}, {PassKind::Effect, 9, "Effects test · Full resolution off"},
      {PassKind::Effect, 1, "Effects test · Ray tracing off"}, {PassKind::Reference, 7, "Graphics card"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pass_title(c.kind, c.argument), c.title);
  }
}

TEST(Redraw, TransitionClasses) {
  using K = TransitionKind;
  using C = TransitionClass;
  const std::vector<std::pair<K, C>> cases = {
      {K::NetworkBattle, C::Heavy}, {K::Battle, C::Heavy},           {K::Tutorial, C::Heavy},
      {K::Record, C::Heavy},        {K::SharedRecord, C::Heavy},     {K::Menu, C::HeavyMenu},
      {K::LobbyPage, C::HeavyMenu}, {K::Rejoin, C::HeavyMenu},       {K::Title, C::HeavyMenu},
      {K::CampaignPage, C::HeavyMenu}, {K::ConquestPage, C::HeavyMenu}, {K::ScenariosPage, C::HeavyMenu},
      {K::MenuPage, C::HeavyMenu},  {K::Intro, C::Light},            {K::Quit, C::Light},
      {K::MapEditor, C::Light},     {K::BackToEditor, C::Light},     {K::Highlights, C::Light},
  };
  for (const auto& [kind, expected] : cases) {
    EXPECT_EQ(transition_class(kind, false), expected) << static_cast<int>(kind);
  }
  EXPECT_EQ(transition_class(K::StageScene, true), C::Heavy);
  EXPECT_EQ(transition_class(K::StageScene, false), C::Light);
}

}  // namespace
}  // namespace zarn_solvane::app
