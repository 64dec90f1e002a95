#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_toml/parse.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/sound.hpp"

namespace {

namespace i18n = zarn_ui::i18n;
using std::filesystem::path;

// The missing-text log is decided once per process, at its first use: switched on for this program.
const bool kMissingLogOn = [] { return ::setenv("ZARN_I18N_MISSING", "", 1) == 0; }();

constexpr std::string_view kBrokenPack = "[language\nname = \"Broken\"\n";

// Two `lang` folders: beside the program and in the settings folder.
struct Packs {
  zarn_base::testing::TempDir dir;
  path beside = dir / "program/lang";
  path settings = dir / "settings/lang";
  std::vector<path> folders{beside, settings};

  Packs() {
    dir.write("program/lang/de.toml",
              "[language]\nname = \"Deutsch\"\n\n[strings]\n\"Save\" = \"Speichern\"\n\"Blank\" = \"  \\t\"\n"
              "\"Number\" = 5\n\"Trail \" = \"Hinten\"\n\"Save {name}?\" = \"{name} speichern?\"\n");
    dir.write("settings/lang/de.toml", "[language]\nname = \"Deutsch (settings)\"\n[strings]\n\"Save\" = \"Sichern\"\n");
    // Its strings come before its language table: listed under its code, loaded normally.
    dir.write("settings/lang/fr.toml",
              "# French\n[strings]\n\"Save\" = \"Enregistrer\"\n\n[language]\nname = \"Fran\u00E7ais\"\n");
    dir.write("settings/lang/template.toml", "[language]\nname = \"Template\"\n[strings]\n\"Save\" = \"T\"\n");
    dir.write("settings/lang/en.toml", "[language]\nname = \"English (pack)\"\n[strings]\n\"Save\" = \"E\"\n");
    dir.write("settings/lang/nostrings.toml", "[language]\nname = \"No strings\"\nstrings = 5\n");
    dir.write("settings/lang/broken.toml", kBrokenPack);
    dir.write("settings/lang/latin.toml", "[language]\nname = \"Caf\xE9\"\n");
    dir.write("settings/lang/tr.toml", "[language]\nname = \"T\u00FCrk\u00E7e\"\n");
    dir.write("settings/lang/zh-hans.toml", "[language]\nname = \"\u4E2D\u6587\"\n[strings]\n\"Save\" = \"\u4FDD\u5B58\"\n");
    dir.write("settings/lang/readme.txt", "not a pack");
    dir.write("settings/lang/it.TOML", "[language]\nname = \"Italiano\"\n");
    dir.write("settings/lang/.toml", "[language]\nname = \"Nameless\"\n");
  }
  ~Packs() { (void)i18n::set_language("", {}); }
};

TEST(I18n, SetLanguageOverPackFolders) {
  Packs packs;
  const std::string broken_message = zarn_toml::parse_located(kBrokenPack).error().message;
  ASSERT_EQ(broken_message.find("line"), std::string::npos);
  struct Case {
    std::string code;
    std::string error;  // empty: success
    std::string language;
    std::string save;  // what `t` gives for "Save" afterwards
    bool cjk = false;
  };
  const std::vector<Case> cases = {
      {" EN ", "", "", "Save"},
      {"", "", "", "Save"},
      {"pseudo", "", "pseudo", "[S\u00E1v\u00E9]"},
      {"Pseudo", "language 'Pseudo' not found", "", "Save"},
      {"de", "", "de", "Speichern"},  // the folder beside the program comes first
      {" de\t", "", "de", "Speichern"},
      {"template", "", "template", "T"},
      {"fr", "", "fr", "Enregistrer"},
      {"en", "", "", "Save"},  // a pack for English is never loaded
      {"nostrings", "", "nostrings", "Save"},
      {"zh-hans", "", "zh-hans", "\u4FDD\u5B58", true},
      {"xx", "language 'xx' not found", "", "Save"},
      {"../settings/lang/de", "language '../settings/lang/de' not found", "", "Save"},
      {"/etc/passwd", "language '/etc/passwd' not found", "", "Save"},
      {"broken", (packs.settings / "broken.toml").string() + ": " + broken_message, "", "Save"},
      // A pack that cannot be read leaves the language in force.
      {"latin", (packs.settings / "latin.toml").string() + ": stream did not contain valid UTF-8", "de", "Speichern"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(i18n::set_language("de", packs.folders).has_value());
    const uint32_t generation = i18n::GENERATION.load();
    const auto result = i18n::set_language(c.code, packs.folders);
    EXPECT_EQ(result.has_value() ? std::string() : result.error(), c.error) << c.code;
    EXPECT_EQ(i18n::language(), c.language) << c.code;
    EXPECT_EQ(i18n::t("Save"), c.save) << c.code;
    EXPECT_EQ(i18n::CJK.load(), c.cjk) << c.code;
    EXPECT_EQ(i18n::GENERATION.load() - generation, c.code == "latin" ? 0U : 1U) << c.code;
  }
}

TEST(I18n, TranslatesExactKeysAndSkipsBlankOrOddValues) {
  Packs packs;
  ASSERT_TRUE(i18n::set_language("de", packs.folders).has_value());
  EXPECT_EQ(i18n::t("Blank"), "Blank");
  EXPECT_EQ(i18n::t("Number"), "Number");
  EXPECT_EQ(i18n::t("Trail"), "Trail");
  EXPECT_EQ(i18n::t("Trail "), "Hinten");
  EXPECT_EQ(i18n::t("save"), "save");
  EXPECT_EQ(i18n::t(" \t "), " \t ");
  EXPECT_EQ(i18n::tf("Save {name}?", {{"name", "Karte"}}), "Karte speichern?");
}

TEST(I18n, TranslationsAreInternedAcrossSwitches) {
  Packs packs;
  ASSERT_TRUE(i18n::set_language("de", packs.folders).has_value());
  const std::string_view first = i18n::t("Save");
  ASSERT_TRUE(i18n::set_language("fr", packs.folders).has_value());
  ASSERT_TRUE(i18n::set_language("de", packs.folders).has_value());
  EXPECT_EQ(i18n::t("Save").data(), first.data());
  EXPECT_EQ(first, "Speichern");
}

TEST(I18n, TextsStayValidWhileEightThreadsTranslateDuringSwitches) {
  Packs packs;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  const std::vector<std::string_view> allowed = {"Save", "Speichern", "Enregistrer", "[S\u00E1v\u00E9]", "\u4FDD\u5B58"};
  for (int n = 0; n < 8; ++n) {
    threads.emplace_back([&] {
      std::vector<std::string_view> kept;
      while (!stop.load()) {
        const std::string_view text = i18n::t("Save");
        if (std::ranges::find(allowed, std::string(text)) == allowed.end()) ++wrong;
        if (kept.size() < 64) kept.push_back(text);
        (void)i18n::t("Missing text");
      }
      // Texts handed out before the later switches are still readable.
      for (const std::string_view text : kept) {
        if (std::ranges::find(allowed, std::string(text)) == allowed.end()) ++wrong;
      }
    });
  }
  const char* codes[] = {"de", "fr", "pseudo", "zh-hans", "", "de"};
  for (int round = 0; round < 200; ++round) (void)i18n::set_language(codes[round % 6], packs.folders);
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(I18n, FillsInOnePassWithValuesVerbatim) {
  ASSERT_TRUE(i18n::set_language("", {}).has_value());
  struct Case {
    std::string text;
    std::string want;
    std::string got;
  };
  const Case cases[] = {
      {"{a} and {b}", "{b} and x", i18n::tf("{a} and {b}", {{"a", "{b}"}, {"b", "x"}})},
      {"{a}{a} {c}", "11 {c}", i18n::tf("{a}{a} {c}", {{"a", 1}, {"unused", "u"}})},
      {"{n} of {total}", "0.5 of 1234", i18n::tf("{n} of {total}", {{"n", 0.5}, {"total", 1234U}})},
      {"{{a}} {", "{z} {", i18n::tf("{{a}} {", {{"a", "z"}})},
      {"first wins", "1", i18n::tf("{a}", {{"a", 1}, {"a", 2}})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.text;
}

TEST(I18n, PseudoLanguageMarksTextsAndKeepsFillIns) {
  ASSERT_TRUE(i18n::set_language("pseudo", {}).has_value());
  EXPECT_EQ(i18n::t("Save {name}?"), "[S\u00E1v\u00E9 {name}?]");
  EXPECT_EQ(i18n::tf("Save {name}?", {{"name", "Alpha"}}), "[S\u00E1v\u00E9 Alpha?]");
  EXPECT_EQ(i18n::pseudo_text("AEIOU {aeiou} x}y{"), "[\u00C1\u00C9\u00CD\u00D3\u00DA {aeiou} x}y{]");
  // The same text comes back from the cache, not made again.
  EXPECT_EQ(i18n::t("Save {name}?").data(), i18n::t("Save {name}?").data());
  ASSERT_TRUE(i18n::set_language("", {}).has_value());
}

TEST(I18n, MissingTextsAreLoggedOnceWhileARealPackIsInstalled) {
  ASSERT_TRUE(kMissingLogOn);
  Packs packs;
  zarn_base::testing::LogCapture log;
  (void)i18n::t("Unseen \"quoted\" text");  // English: nothing to report
  ASSERT_TRUE(i18n::set_language("de", packs.folders).has_value());
  (void)i18n::t("Unseen \"quoted\" text");
  (void)i18n::t("Unseen \"quoted\" text");
  (void)i18n::t("Save");
  const auto lines = log.texts("zarn_ui::i18n", spdlog::level::info);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], "language de: 3 strings from " + (packs.beside / "de.toml").string());
  EXPECT_EQ(lines[1], "i18n: no translation for \"Unseen \\\"quoted\\\" text\"");
}

TEST(I18n, ListsLanguagesSortedWithEnglishFirst) {
  Packs packs;
  std::vector<path> folders = packs.folders;
  folders.insert(folders.begin(), packs.dir / "missing/lang");
  const std::vector<i18n::Listed> want = {
      {"en", "English"},        {"broken", "broken"}, {"de", "Deutsch"},
      {"en", "English (pack)"}, {"fr", "fr"},         {"latin", "latin"},
      {"nostrings", "No strings"}, {"tr", "T\u00FCrk\u00E7e"}, {"zh-hans", "\u4E2D\u6587"},
  };
  EXPECT_EQ(i18n::languages(folders), want);
}

TEST(I18n, SearchFoldersPutTheBundleAndTheProgramBeforeTheSettings) {
  const path base = "/home/u/.config/zarn";
  struct Case {
    path program;
    std::vector<path> want;
  };
  const std::vector<Case> cases = {
      {"", {base / "lang"}},
      {"/opt/zarn/zarn-solvane", {"/opt/zarn/lang", base / "lang"}},
      {"/Applications/Zarn.APP/Contents/MacOS/zarn-solvane",
       {"/Applications/Zarn.APP/Contents/Resources/lang", "/Applications/Zarn.APP/Contents/MacOS/lang", base / "lang"}},
      {"/opt/Zarn.app/Other/MacOS/zarn-solvane", {"/opt/Zarn.app/Other/MacOS/lang", base / "lang"}},
  };
  for (const Case& c : cases) EXPECT_EQ(i18n::language_dirs(base, c.program), c.want) << c.program;
  EXPECT_EQ(i18n::language_dirs(base).back(), base / "lang");
}

TEST(I18n, ClosestMatchesLocalesToListedPacks) {
  const auto listed = [](std::vector<std::string> codes) {
    std::vector<i18n::Listed> out{{"en", "English"}};
    for (std::string& code : codes) out.push_back({code, code});
    return out;
  };
  struct Case {
    std::string locale;
    std::vector<i18n::Listed> listed;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"zh_TW.UTF-8", listed({"zh-hans", "zh-hant"}), "zh-hant"},
      {"zh_TW.UTF-8", listed({"zh-hans", "zh"}), "zh-hans"},
      {"zh_Hant_HK", listed({"zh-Hant"}), "zh-Hant"},
      {"zh_CN", listed({"zh-hant", "zh-hans"}), "zh-hans"},
      {"de_DE.UTF-8", listed({"de-at", "de-DE"}), "de-DE"},
      {"de_CH@euro", listed({"fr", "DE-at"}), "DE-at"},
      {"pt_BR", listed({"pt"}), "pt"},
      {"en_GB", listed({"en-gb"}), std::nullopt},
      {"C", listed({"de"}), std::nullopt},
      {"", listed({"de"}), std::nullopt},
      {"pseudo", listed({"pseudo"}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(i18n::closest(c.locale, c.listed), c.want) << c.locale;
}

TEST(I18n, GroupingAndUpperCasingFollowTheLanguage) {
  Packs packs;
  packs.dir.write("settings/lang/it.toml", "[language]\nname = \"Italiano\"\n");
  struct Case {
    std::string code;
    uint64_t number;
    std::string grouped;
  };
  const Case cases[] = {
      {"", 999, "999"},
      {"", 1000, "1,000"},
      {"", 0, "0"},
      {"", 1234567, "1,234,567"},
      {"", UINT64_MAX, "18,446,744,073,709,551,615"},
      {"de", 1000, "1.000"},
      {"it", 1234567, "1.234.567"},
      {"fr", 1000, "1\u00A0000"},
      {"zh-hans", 1000, "1,000"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(i18n::set_language(c.code, packs.folders).has_value()) << c.code;
    EXPECT_EQ(i18n::grouped(c.number), c.grouped) << c.code << " " << c.number;
  }
  ASSERT_TRUE(i18n::set_language("", {}).has_value());
  EXPECT_EQ(i18n::upper("istanbul stra\u00DFe"), "ISTANBUL STRASSE");
  ASSERT_TRUE(i18n::set_language("tr", packs.folders).has_value());
  EXPECT_EQ(i18n::upper("istanbul"), "\u0130STANBUL");
}

TEST(I18n, CjkCodes) {
  for (const char* code : {"zh", "ZH-hant", "ja", "ko-KR"}) EXPECT_TRUE(i18n::is_cjk(code)) << code;
  for (const char* code : {"", "zhx", "de", "en-zh", "k"}) EXPECT_FALSE(i18n::is_cjk(code)) << code;
}

TEST(I18n, PickerSetsTheCodeAndQueuesItsSound) {
  auto harness = zarn_gui::testing::small_harness();
  harness.context().memory().insert(zarn_gui::Id::of(zarn_ui::sound::kEnabledKey), true);
  const std::vector<i18n::Listed> listed = {{"en", "English"}, {"de", "Deutsch"}, {"fr", "Fran\u00E7ais"}};
  std::string current;
  bool changed = false;
  const auto body = [&](zarn_gui::Context& ctx) {
    zarn_gui::testing::still_area("settings", {10.0F, 10.0F}).show(ctx, [&](zarn_gui::Region& region) {
      region.set_width(200.0F);
      changed = i18n::picker(region, "language", current, listed) || changed;
    });
  };
  const auto node = [&](std::string_view label) {
    for (const auto& n : harness.output().access_nodes) {
      if (n.label == label) return n.bounds.center();
    }
    ADD_FAILURE() << "no widget " << label;
    return zarn_gui::Vec2{};
  };
  const zarn_gui::Id queued = zarn_gui::Id::of(zarn_ui::sound::kQueuedKey);
  harness.run(body);
  zarn_gui::testing::click(harness, node("English"), body);  // opens the list
  EXPECT_EQ(harness.context().memory().take<zarn_ui::sound::Sound>(queued), zarn_ui::sound::kToggle);
  EXPECT_FALSE(changed);
  zarn_gui::testing::click(harness, node("Deutsch"), body);
  EXPECT_TRUE(changed);
  EXPECT_EQ(current, "de");
  EXPECT_EQ(harness.context().memory().take<zarn_ui::sound::Sound>(queued), zarn_ui::sound::kToggle);
}

}  // namespace
