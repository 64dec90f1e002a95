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
