#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "zarn_ui/fonts.hpp"

namespace {

TEST(Fonts, CjkOfLanguageCodes) {
  using Kind = zarn_ui::theme::Cjk::Kind;
  struct Case {
    const char* code;
    std::optional<Kind> kind;
  };
  const Case cases[] = {{"zh-TW", Kind::TraditionalChinese}, {"ZH-tw", Kind::TraditionalChinese},
                        {"zh-Hant-CN", Kind::TraditionalChinese}, {"zh-HK", Kind::TraditionalChinese},
                        {"zh-mo", Kind::TraditionalChinese}, {"zh", Kind::SimplifiedChinese},
                        {"zh-CN", Kind::SimplifiedChinese}, {"zh-SG", Kind::SimplifiedChinese},
                        {"zh-Hans", Kind::SimplifiedChinese}, {"ja-JP", Kind::Japanese}, {"ko", Kind::Korean},
                        {"zho", std::nullopt}, {"j", std::nullopt}, {"en", std::nullopt}, {"", std::nullopt},
                        {"zh_TW", std::nullopt}};
  for (const Case& c : cases) {
    const auto got = zarn_ui::theme::Cjk::of(c.code);
    EXPECT_EQ(got.has_value(), c.kind.has_value()) << c.code;
    if (got && c.kind) {
      EXPECT_EQ(got->kind, *c.kind) << c.code;
    }
  }
}

TEST(Fonts, WindowsFontsFolderOnlyFromWindirAndFilesReadOnce) {
  const char* saved = std::getenv("WINDIR");
  const std::string kept = saved != nullptr ? saved : "";
  unsetenv("WINDIR");
  EXPECT_FALSE(zarn_ui::theme::windows_fonts().has_value());
  const auto dir = std::filesystem::temp_directory_path() / ("zarn-fonts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Fonts");
  setenv("WINDIR", dir.c_str(), 1);
  EXPECT_EQ(zarn_ui::theme::windows_fonts(), dir / "Fonts");
  const auto file = dir / "Fonts" / "a.ttf";
  { std::ofstream(file, std::ios::binary) << "abc"; }
  const auto first = zarn_ui::theme::font_file(file);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, (std::vector<uint8_t>{'a', 'b', 'c'}));
  std::filesystem::remove(file);
  EXPECT_EQ(zarn_ui::theme::font_file(file), first);  // the same bytes, not read again
  EXPECT_EQ(zarn_ui::theme::font_file(dir / "missing.ttf"), nullptr);
  { std::ofstream(dir / "missing.ttf") << "late"; }
  EXPECT_EQ(zarn_ui::theme::font_file(dir / "missing.ttf"), nullptr);  // a failed read is remembered
  std::filesystem::remove_all(dir);
  if (saved != nullptr) {
    setenv("WINDIR", kept.c_str(), 1);
  } else {
    unsetenv("WINDIR");
  }
}

}  // namespace

namespace {

TEST(Fonts, RoomyThenCompactLeavesCompactStylesAndDefaultSpacing) {
  namespace theme = zarn_ui::theme;
  using zarn_gui::TextStyle;
  zarn_gui::Style style;
  theme::roomy(style);
  EXPECT_EQ(style.font(TextStyle::Button), (zarn_gui::FontId{14.0F, "zarn-strong"}));
  EXPECT_EQ(style.font(TextStyle::Heading), (zarn_gui::FontId{26.0F, "zarn-display"}));
  EXPECT_EQ(style.spacing.scroll.dormant_handle_opacity, 0.45F);
  EXPECT_EQ(style.spacing.window_margin, zarn_gui::Margin::same(12.0F));
  theme::compact(style);
  EXPECT_EQ(style.font(TextStyle::Button), (zarn_gui::FontId{12.5F, "zarn-strong"}));
  EXPECT_EQ(style.font(TextStyle::Monospace), (zarn_gui::FontId{11.5F, "monospace"}));
  EXPECT_EQ(style.font(TextStyle::Small), (zarn_gui::FontId{11.0F, "proportional"}));
  zarn_gui::Spacing expected;
  expected.window_margin = zarn_gui::Margin::same(8.0F);
  EXPECT_EQ(style.spacing, expected);
}

}  // namespace

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_gui/testing/fixtures.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/testing/fonts.hpp"

namespace {

namespace theme = zarn_ui::theme;
using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
using Names = std::vector<std::string>;
using zarn_base::testing::TempDir;
using zarn_ui::testing::place_font;

constexpr std::string_view kUnusable = "Bahnschrift unusable; the interface is in Sofia Sans";

// Sets (or, with null, unsets) an environment variable while alive.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Points the Noto search at the given folders while alive.
class ScopedNoto {
 public:
  explicit ScopedNoto(std::vector<std::filesystem::path> folders) : old_(theme::detail::noto_folders()) {
    theme::detail::noto_folders() = std::move(folders);
  }
  ~ScopedNoto() { theme::detail::noto_folders() = old_; }
  ScopedNoto(const ScopedNoto&) = delete;
  ScopedNoto& operator=(const ScopedNoto&) = delete;

 private:
  std::vector<std::filesystem::path> old_;
};

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>());
}

zarn_data::font::VerticalMetrics metrics(const Bytes& bytes, uint32_t index) {
  const auto m = zarn_data::font::vmetrics(std::as_bytes(std::span(*bytes)), index);
  EXPECT_TRUE(m.has_value());
  return m.value_or(zarn_data::font::VerticalMetrics{});
}

TEST(Fonts, FaceSoundnessOfCollectionsAndSingleFonts) {
  const Bytes collection = read_file(zarn_ui::testing::cjk_test_font("cjk-regular.ttc"));
  const Bytes single = read_file(zarn_ui::testing::cjk_test_font("cjk-single.otf"));
  std::vector<uint8_t> bad_version = *single;
  bad_version[0] = 0x02;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t index;
    bool single;
    bool sound;
  };
  const Case cases[] = {
      {"collection face 0", *collection, 0, false, true},
      {"collection face 3", *collection, 3, false, true},
      {"collection face 4 of 4", *collection, 4, false, false},
      {"collection header only", {collection->begin(), collection->begin() + 16}, 0, false, false},
      {"collection cut in face 0's directory", {collection->begin(), collection->begin() + 0x2c}, 0, false, false},
      {"collection of 10 bytes", {collection->begin(), collection->begin() + 10}, 0, false, false},
      {"single font allowed", *single, 0, true, true},
      {"single font not allowed", *single, 0, false, false},
      {"single font at face 1", *single, 1, true, false},
      {"single font cut in its directory", {single->begin(), single->begin() + 20}, 0, true, false},
      {"unknown version", bad_version, 0, true, false},
      {"empty", {}, 0, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(theme::detail::face_is_sound(c.bytes, c.index, c.single), c.sound) << c.name;
  }
}

TEST(Fonts, InterfaceFontChoice) {
  struct Case {
    const char* name;
    const char* bahnschrift;  // the test font placed as bahnschrift.ttf, or none
    bool windir;
    const char* ui_font;
    bool chosen;
    bool logged;
  };
  const Case cases[] = {
      {"a variable Bahnschrift", "variable.ttf", true, nullptr, true, false},
      {"bundled in capitals", "variable.ttf", true, "BUNDLED", false, false},
      {"bundled in mixed case", "variable.ttf", true, "BuNdLeD", false, false},
      {"another value", "variable.ttf", true, "system", true, false},
      {"no wght axis", "fallback.ttf", true, nullptr, false, true},
      {"no file", nullptr, true, nullptr, false, false},
      {"no Windows folder", nullptr, false, nullptr, false, false},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    if (c.bahnschrift != nullptr) {
      std::filesystem::create_directories(dir / "Fonts");
      std::filesystem::copy_file(zarn_gui::testing::test_font_path(c.bahnschrift), dir / "Fonts" / "bahnschrift.ttf");
    }
    const ScopedEnv windir("WINDIR", c.windir ? dir.path().c_str() : nullptr);
    const ScopedEnv ui_font("ZARN_UI_FONT", c.ui_font);
    const zarn_base::testing::LogCapture log;
    const Bytes chosen = theme::detail::choose_interface_font();
    EXPECT_EQ(chosen != nullptr, c.chosen) << c.name;
    EXPECT_EQ(log.texts("zarn_ui::theme", spdlog::level::info),
              c.logged ? Names{std::string(kUnusable)} : Names{})
        << c.name;
  }
}

// The process-wide choice is made once: a fresh process (threadsafe death tests run the test anew)
// with an unusable Bahnschrift logs it once however often the choice is asked for.
TEST(FontsDeathTest, UnusableBahnschriftIsLoggedOncePerProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const TempDir dir;
        std::filesystem::create_directories(dir / "Fonts");
        std::filesystem::copy_file(zarn_gui::testing::test_font_path("fallback.ttf"), dir / "Fonts" / "bahnschrift.ttf");
        const ScopedEnv windir("WINDIR", dir.path().c_str());
        const ScopedEnv ui_font("ZARN_UI_FONT", nullptr);
        const zarn_base::testing::LogCapture log;
        const bool built_in = theme::bahnschrift::found() == nullptr && theme::bahnschrift::found() == nullptr;
        zarn_gui::Harness harness = zarn_gui::testing::small_harness();
        const bool bahnschrift = theme::install_fonts(harness.context());
        const size_t lines = log.texts("zarn_ui::theme", spdlog::level::info).size();
        std::fprintf(stderr, "built-in %d, Bahnschrift %d, lines %zu\n", built_in, bahnschrift, lines);
        std::exit(built_in && !bahnschrift && lines == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "built-in 1, Bahnschrift 0, lines 1");
}

struct FamiliesCase {
  const char* name;
  const char* language;
  Names proportional;
  Names monospace;
  Names strong;
  Names display;
};

TEST(Fonts, FamilyOrders) {
  const TempDir noto;
  place_font("cjk-regular.ttc", noto.path(), "NotoSansCJK-Regular.ttc");
  place_font("cjk-bold.ttc", noto.path(), "NotoSansCJK-Bold.ttc");
  const ScopedNoto folders({noto / "missing", noto.path()});
  const ScopedEnv windir("WINDIR", nullptr);
  const Names defaults{"DejaVuSans", "DejaVuSansMono"};
  const auto with = [](Names front, const Names& more, const Names& back = {}) {
    front.insert(front.end(), more.begin(), more.end());
    front.insert(front.end(), back.begin(), back.end());
    return front;
  };
  const std::string sc = "cjk-msyh.ttc-1";
  const std::string ko = "cjk-malgun.ttf-0";
  const FamiliesCase cases[] = {
      {"English", "", with({"ui-regular"}, defaults, {sc, ko}), with({"DejaVuSansMono", "DejaVuSans"}, {sc, ko}),
       with({"ui-strong"}, defaults, {sc, ko}), with({"ui-display"}, defaults, {sc, ko})},
      {"Korean", "ko", with({"ui-regular"}, defaults, {ko, sc}), with({"DejaVuSansMono", "DejaVuSans"}, {ko, sc}),
       with({"ui-strong"}, defaults, {"cjk-malgunbd.ttf-0", ko, sc}),
       with({"ui-display"}, defaults, {"cjk-malgunbd.ttf-0", ko, sc})},
      {"simplified Chinese once", "zh-CN", with({"ui-regular"}, defaults, {sc, ko}),
       with({"DejaVuSansMono", "DejaVuSans"}, {sc, ko}), with({"ui-strong"}, defaults, {"cjk-msyhbd.ttc-1", sc, ko}),
       with({"ui-display"}, defaults, {"cjk-msyhbd.ttc-1", sc, ko})},
      {"Japanese", "ja", with({"ui-regular"}, defaults, {"cjk-YuGothM.ttc-1", sc, ko}),
       with({"DejaVuSansMono", "DejaVuSans"}, {"cjk-YuGothM.ttc-1", sc, ko}),
       with({"ui-strong"}, defaults, {"cjk-YuGothB.ttc-1", "cjk-YuGothM.ttc-1", sc, ko}),
       with({"ui-display"}, defaults, {"cjk-YuGothB.ttc-1", "cjk-YuGothM.ttc-1", sc, ko})},
  };
  for (const FamiliesCase& c : cases) {
    const zarn_gui::FontDefinitions defs = theme::detail::font_definitions(nullptr, std::nullopt, c.language);
    EXPECT_EQ(defs.families.at("proportional"), c.proportional) << c.name;
    EXPECT_EQ(defs.families.at("monospace"), c.monospace) << c.name;
    EXPECT_EQ(defs.families.at("zarn-strong"), c.strong) << c.name;
    EXPECT_EQ(defs.families.at("zarn-display"), c.display) << c.name;
    EXPECT_EQ(defs.families.at("zarn-hud-strong"), c.strong) << c.name;
    EXPECT_EQ(defs.families.at("zarn-hud-display"), c.display) << c.name;
    EXPECT_EQ(defs.families.size(), 6U) << c.name;
  }

  // Without CJK fonts on the system the families hold the interface, default and battle faces only.
  const ScopedNoto none({noto / "missing"});
  const Bytes battle_bytes = read_file(zarn_ui::testing::cjk_test_font("cjk-single.otf"));
  const theme::BattleFont battle{battle_bytes, std::make_shared<const zarn_gui::FontData>(
                                                   zarn_gui::FontData{.bytes = battle_bytes})};
  const zarn_gui::FontDefinitions defs = theme::detail::font_definitions(nullptr, battle, "ko");
  EXPECT_EQ(defs.families.at("zarn-strong"), with({"ui-strong"}, defaults));
  EXPECT_EQ(defs.families.at("zarn-hud-strong"), with({"battle", "ui-strong"}, defaults));
  EXPECT_EQ(defs.families.at("zarn-hud-display"), with({"battle", "ui-display"}, defaults));
  EXPECT_EQ(defs.families.at("proportional"), with({"ui-regular"}, defaults));
  EXPECT_EQ(defs.font_data.at("battle"), *battle.face);
}

TEST(Fonts, InterfaceFacesOfEachFont) {
  const ScopedNoto none({});
  const ScopedEnv windir("WINDIR", nullptr);
  using V = zarn_gui::VariationCoordinate;
  const auto centring = [](const Bytes& bytes) {
    const auto m = metrics(bytes, 0);
    return (m.ascent + m.descent + m.line_gap) / 2.0F - (m.ascent - m.cap_height / 2.0F);
  };
  const Bytes semi = theme::semi_condensed_bytes();
  const Bytes extra = theme::extra_condensed_bytes();
  const zarn_gui::FontDefinitions built_in = theme::detail::font_definitions(nullptr, std::nullopt, "");
  EXPECT_EQ(built_in.font_data.at("ui-regular").bytes, semi);
  EXPECT_EQ(built_in.font_data.at("ui-regular").variations, (std::vector<V>{{"wght", 400.0F}}));
  EXPECT_EQ(built_in.font_data.at("ui-strong").bytes, semi);
  EXPECT_EQ(built_in.font_data.at("ui-strong").variations, (std::vector<V>{{"wght", 600.0F}}));
  EXPECT_EQ(built_in.font_data.at("ui-display").bytes, extra);
  EXPECT_EQ(built_in.font_data.at("ui-display").variations, (std::vector<V>{{"wght", 700.0F}}));
  EXPECT_FLOAT_EQ(built_in.font_data.at("ui-regular").tweak.y_offset_factor, centring(semi));
  EXPECT_FLOAT_EQ(built_in.font_data.at("ui-display").tweak.y_offset_factor, centring(extra));
  EXPECT_EQ(built_in.font_data.at("ui-display").tweak.scale, 1.0F);
  const auto& sans = built_in.font_data.at("DejaVuSans");
  EXPECT_FLOAT_EQ(sans.tweak.y_offset_factor, centring(sans.bytes));
  EXPECT_NE(sans.tweak.y_offset_factor, 0.0F);

  const Bytes bahnschrift = read_file(zarn_gui::testing::test_font_path("variable.ttf"));
  const zarn_gui::FontDefinitions system = theme::detail::font_definitions(bahnschrift, std::nullopt, "");
  for (const char* face : {"ui-regular", "ui-strong", "ui-display"}) {
    EXPECT_EQ(system.font_data.at(face).bytes, bahnschrift) << face;
    EXPECT_FLOAT_EQ(system.font_data.at(face).tweak.y_offset_factor, centring(bahnschrift)) << face;
  }
  EXPECT_EQ(system.font_data.at("ui-display").variations, (std::vector<V>{{"wght", 700.0F}, {"wdth", 75.0F}}));

  // Every built-in face opens in the toolkit with its weight applied.
  auto fonts = zarn_gui::Fonts::create(built_in, 1.0F);
  ASSERT_TRUE(fonts.has_value()) << fonts.error();
}

TEST(Fonts, CjkFaceSearch) {
  const TempDir dir;
  const TempDir noto;
  place_font("cjk-regular.ttc", noto.path(), "NotoSansCJK-Regular.ttc");
  place_font("cjk-bold.ttc", noto.path(), "NotoSansCJK-Bold.ttc");
  // Windows: Malgun Gothic as a single font (face 0), and a "collection" of Microsoft YaHei that is a
  // single font, which holds no face 1.
  place_font("cjk-single.otf", dir / "Fonts", "malgun.ttf");
  place_font("cjk-single.otf", dir / "Fonts", "msyh.ttc");
  place_font("cjk-regular.ttc", dir / "Fonts", "msjhbd.ttc");
  const ScopedEnv windir("WINDIR", dir.path().c_str());
  const ScopedNoto folders({noto.path()});
  const Bytes noto_regular = theme::font_file(noto / "NotoSansCJK-Regular.ttc");
  const Bytes noto_bold = theme::font_file(noto / "NotoSansCJK-Bold.ttc");
  const Bytes malgun = theme::font_file(dir / "Fonts" / "malgun.ttf");
  const Bytes msjhbd = theme::font_file(dir / "Fonts" / "msjhbd.ttc");
  using Kind = theme::Cjk::Kind;
  struct Case {
    Kind kind;
    bool bold;
    std::string name;
    Bytes bytes;
    uint32_t index;
  };
  const Case cases[] = {
      {Kind::Korean, false, "cjk-malgun.ttf-0", malgun, 0},
      {Kind::Korean, true, "cjk-malgunbd.ttf-0", noto_bold, 1},
      {Kind::SimplifiedChinese, false, "cjk-msyh.ttc-1", noto_regular, 2},
      {Kind::TraditionalChinese, false, "cjk-msjh.ttc-1", noto_regular, 3},
      {Kind::TraditionalChinese, true, "cjk-msjhbd.ttc-1", msjhbd, 1},
      {Kind::Japanese, false, "cjk-YuGothM.ttc-1", noto_regular, 0},
  };
  const zarn_data::font::VerticalMetrics interface = metrics(theme::semi_condensed_bytes(), 0);
  for (const Case& c : cases) {
    const auto face = theme::Cjk{c.kind}.face(c.bold, interface);
    ASSERT_TRUE(face.has_value()) << c.name;
    EXPECT_EQ(face->name, c.name);
    EXPECT_EQ(face->data.bytes, c.bytes) << c.name;
    EXPECT_EQ(face->data.index, c.index) << c.name;
    // The fixture's faces: descent 0.2, no line gap, ascent known per file and face.
    const zarn_data::font::VerticalMetrics own = metrics(c.bytes, c.index);
    EXPECT_FLOAT_EQ(face->data.tweak.y_offset_factor, (interface.cap_height + 0.2F - own.ascent) / 2.0F) << c.name;
    EXPECT_EQ(face->data.tweak.scale, 1.0F) << c.name;
    EXPECT_EQ(theme::Cjk{c.kind}.face(c.bold, std::nullopt)->data.tweak.y_offset_factor, 0.0F) << c.name;
  }
}

TEST(Fonts, NotoSingleFontOnlyForJapanese) {
  const TempDir noto;
  place_font("cjk-single.otf", noto.path(), "NotoSansCJK-Regular.ttc");
  const ScopedEnv windir("WINDIR", nullptr);
  const ScopedNoto folders({noto.path()});
  using Kind = theme::Cjk::Kind;
  EXPECT_TRUE(theme::Cjk{Kind::Japanese}.face(false, std::nullopt).has_value());
  for (const Kind kind : {Kind::SimplifiedChinese, Kind::TraditionalChinese, Kind::Korean}) {
    EXPECT_FALSE(theme::Cjk{kind}.face(false, std::nullopt).has_value()) << static_cast<int>(kind);
  }
  // fallback_faces collects the one face once, though four kinds ask for it.
  const auto faces = theme::fallback_faces();
  ASSERT_EQ(faces.size(), 1U);
  EXPECT_EQ(faces[0], (theme::FaceBytes{theme::font_file(noto / "NotoSansCJK-Regular.ttc"), 0}));
}

TEST(Fonts, FallbackFacesInKindOrder) {
  const TempDir noto;
  place_font("cjk-regular.ttc", noto.path(), "NotoSansCJK-Regular.ttc");
  const ScopedEnv windir("WINDIR", nullptr);
  const ScopedNoto folders({noto.path()});
  const Bytes file = theme::font_file(noto / "NotoSansCJK-Regular.ttc");
  // English: simplified Chinese, Japanese, Korean, traditional Chinese.
  EXPECT_EQ(theme::fallback_faces(),
            (std::vector<theme::FaceBytes>{{file, 2}, {file, 0}, {file, 1}, {file, 3}}));
}

struct ContextFixture : ::testing::Test {
  const ScopedNoto none{{}};
  const ScopedEnv windir{"WINDIR", nullptr};
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  zarn_gui::Context& ctx = harness.context();
  const zarn_gui::FontDefinitions& definitions() { return ctx.fonts().definitions(); }
  // A galley laid out now survives until the fonts are installed anew.
  void lay_out_something() { (void)ctx.fonts().layout_no_wrap("A", zarn_gui::TextFormat{}); }
  bool reinstalled() { return ctx.fonts().cached_galleys() == 0; }
  void TearDown() override {
    theme::LOOK = 0;
    theme::HUD_FONT = 0;
  }
};

TEST_F(ContextFixture, ACjkFaceTheToolkitRefusesCostsOnlyTheCjkFaces) {
  // A collection whose face has a sound but empty table directory: it passes the face check, and the
  // font reader refuses it.
  const std::vector<uint8_t> empty_face = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0, 28, 0, 0, 0, 28,
                                           0, 0, 0, 28, 0, 0, 0, 28, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(theme::detail::face_is_sound(empty_face, 2, false));
  const TempDir noto;
  noto.write("NotoSansCJK-Regular.ttc", std::as_bytes(std::span(empty_face)));
  const ScopedNoto folders({noto.path()});
  const zarn_base::testing::LogCapture log;
  theme::install_fonts(ctx);
  EXPECT_EQ(log.texts("zarn_ui::theme", spdlog::level::warn).size(), 1U);
  EXPECT_EQ(definitions().families.at("zarn-strong"), (Names{"ui-strong", "DejaVuSans", "DejaVuSansMono"}));
  EXPECT_EQ(definitions().families.at("proportional"), (Names{"ui-regular", "DejaVuSans", "DejaVuSansMono"}));
}

TEST_F(ContextFixture, SetBattleFont) {
  theme::install_fonts(ctx);
  const Bytes font = read_file(zarn_ui::testing::cjk_test_font("cjk-single.otf"));
  EXPECT_FALSE(theme::set_battle_font(ctx, std::make_shared<const std::vector<uint8_t>>(4, uint8_t{'x'})));
  EXPECT_FALSE(theme::has_battle_font(ctx));
  EXPECT_TRUE(theme::set_battle_font(ctx, nullptr));  // none after none
  EXPECT_FALSE(theme::has_battle_font(ctx));

  ASSERT_TRUE(theme::set_battle_font(ctx, font));
  EXPECT_EQ(definitions().families.at("zarn-hud-strong").front(), "battle");
  EXPECT_EQ(definitions().families.at("zarn-hud-display").front(), "battle");
  EXPECT_NE(definitions().font_data.at("battle").bytes, font);  // a copy
  EXPECT_EQ(*definitions().font_data.at("battle").bytes, *font);

  // The same bytes, shared or only equal, install nothing; a non-font leaves the battle font.
  lay_out_something();
  EXPECT_TRUE(theme::set_battle_font(ctx, font));
  EXPECT_TRUE(theme::set_battle_font(ctx, std::make_shared<const std::vector<uint8_t>>(*font)));
  EXPECT_FALSE(theme::set_battle_font(ctx, std::make_shared<const std::vector<uint8_t>>(100, uint8_t{0})));
  EXPECT_FALSE(reinstalled());
  EXPECT_TRUE(theme::has_battle_font(ctx));

  EXPECT_TRUE(theme::set_battle_font(ctx, nullptr));
  EXPECT_FALSE(theme::has_battle_font(ctx));
  for (const char* family : {"zarn-hud-strong", "zarn-hud-display"}) {
    const Names& faces = definitions().families.at(family);
    EXPECT_EQ(std::ranges::find(faces, "battle"), faces.end()) << family;
  }
  EXPECT_FALSE(definitions().font_data.contains("battle"));
}

TEST_F(ContextFixture, BattleFontScaleFollowsTheInterfaceLine) {
  const auto line = [](const zarn_data::font::VerticalMetrics& m) { return m.ascent + m.descent + m.line_gap; };
  const float interface_line = line(metrics(theme::semi_condensed_bytes(), 0));
  struct Case {
    const char* font;
    float scale;
  };
  const Case cases[] = {{"battle-tall.ttf", 0.25F}, {"battle-short.ttf", 4.0F}, {"cjk-single.otf", interface_line / 0.96F}};
  for (const Case& c : cases) {
    const Bytes font = read_file(zarn_ui::testing::cjk_test_font(c.font));
    ASSERT_TRUE(theme::set_battle_font(ctx, font)) << c.font;
    const zarn_gui::FontData& face = definitions().font_data.at("battle");
    EXPECT_FLOAT_EQ(face.tweak.scale, c.scale) << c.font;
    const auto m = metrics(font, 0);
    EXPECT_FLOAT_EQ(face.tweak.y_offset_factor, line(m) / 2.0F - (m.ascent - m.cap_height / 2.0F)) << c.font;
  }
}

TEST_F(ContextFixture, FollowFontsCopiesTheSourcesBattleFont) {
  zarn_gui::Harness source_harness = zarn_gui::testing::small_harness();
  zarn_gui::Context& source = source_harness.context();
  theme::install_fonts(ctx);
  theme::install_fonts(source);
  lay_out_something();
  theme::follow_fonts(ctx, source);  // neither has one
  EXPECT_FALSE(reinstalled());

  ASSERT_TRUE(theme::set_battle_font(source, read_file(zarn_ui::testing::cjk_test_font("cjk-single.otf"))));
  theme::follow_fonts(ctx, source);
  ASSERT_TRUE(theme::has_battle_font(ctx));
  EXPECT_EQ(ctx.memory().get<theme::BattleFont>(theme::battle_font_id())->face,
            source.memory().get<theme::BattleFont>(theme::battle_font_id())->face);
  EXPECT_EQ(definitions().families.at("zarn-hud-strong").front(), "battle");
  lay_out_something();
  theme::follow_fonts(ctx, source);  // the same face
  EXPECT_FALSE(reinstalled());

  ASSERT_TRUE(theme::set_battle_font(source, nullptr));
  theme::follow_fonts(ctx, source);
  EXPECT_FALSE(theme::has_battle_font(ctx));
  EXPECT_EQ(definitions().families.at("zarn-hud-strong").front(), "ui-strong");
}

TEST_F(ContextFixture, FollowLanguageReinstallsOncePerGeneration) {
  theme::follow_language(ctx);
  // Fonts follow what the context holds when they are installed: a battle font stored behind the
  // fonts' back shows whether a pass reinstalled them.
  const auto battle_in_families = [&] { return definitions().families.at("zarn-hud-strong").front() == "battle"; };
  theme::install_fonts(ctx);
  const Bytes font = read_file(zarn_ui::testing::cjk_test_font("cjk-single.otf"));
  ctx.memory().insert(theme::battle_font_id(),
                      theme::BattleFont{font, std::make_shared<const zarn_gui::FontData>(zarn_gui::FontData{.bytes = font})});
  harness.run([](zarn_gui::Context&) {});
  EXPECT_FALSE(battle_in_families());  // the same generation

  zarn_ui::i18n::GENERATION.fetch_add(1);
  harness.run([](zarn_gui::Context&) {});
  EXPECT_TRUE(battle_in_families());

  ctx.memory().remove(theme::battle_font_id());
  harness.run([](zarn_gui::Context&) {});
  EXPECT_TRUE(battle_in_families());  // once per change

  theme::follow_language(ctx);  // a second call registers nothing new and stores the generation
  zarn_ui::i18n::GENERATION.fetch_add(1);
  harness.run([](zarn_gui::Context&) {});
  EXPECT_FALSE(battle_in_families());
}

TEST_F(ContextFixture, InstallCompact) {
  theme::LOOK = 1;
  theme::HUD_FONT = 1;
  EXPECT_FALSE(theme::install_compact(ctx));  // no Windows fonts folder: the built-in fonts
  EXPECT_EQ(theme::LOOK, 1);
  EXPECT_EQ(theme::HUD_FONT, 1);
  const zarn_gui::Style& style = *ctx.style();
  EXPECT_EQ(style.font(zarn_gui::TextStyle::Button), (zarn_gui::FontId{12.5F, "zarn-strong"}));
  EXPECT_EQ(style.font(zarn_gui::TextStyle::Heading), (zarn_gui::FontId{22.0F, "zarn-display"}));
  EXPECT_EQ(style.visuals, theme::visuals_of(theme::Palette::MODERN));
  EXPECT_FLOAT_EQ(style.animation_time, 0.12F);
  EXPECT_EQ(style.spacing.window_margin, zarn_gui::Margin::same(8.0F));
  EXPECT_TRUE(definitions().families.contains("zarn-strong"));

  theme::LOOK = 0;
  theme::HUD_FONT = 0;
  ASSERT_TRUE(theme::set_battle_font(ctx, read_file(zarn_ui::testing::cjk_test_font("cjk-single.otf"))));
  {
    const auto classic = theme::InLook::enter(ctx, true);
    EXPECT_EQ(theme::strong(12.5F), (zarn_gui::FontId{12.5F, "zarn-hud-strong"}));
  }
  EXPECT_EQ(theme::strong(12.5F), (zarn_gui::FontId{12.5F, "zarn-strong"}));
}

}  // namespace
