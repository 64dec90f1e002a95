#include "zarn_render/model/switches.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"

namespace zarn_render::model::switches {
namespace {

constexpr std::string_view kNotText = "\xff\xfe";

TEST(Switches, OnlyTheExactValueTurnsASwitch) {
  struct Case {
    Raw value;
    bool on_by_default;   // ZARN_MEND and its kind
    bool off_by_default;  // ZARN_SHOW_BACKS
  };
  const Case cases[] = {
      {std::nullopt, true, false}, {"0", false, false},  {"1", true, true},   {"00", true, false},
      {" 0", true, false},         {"0 ", true, false},  {"false", true, false}, {"true", true, false},
      {"yes", true, false},        {"", true, false},    {" 1", true, false},  {"01", true, false},
      {kNotText, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string(*c.value) : "unset");
    EXPECT_EQ(default_on(c.value), c.on_by_default);
    EXPECT_EQ(default_off(c.value), c.off_by_default);
  }
}

TEST(Switches, TextureBankIsADecimalOf16OrMore) {
  struct Case {
    Raw value;
    std::optional<std::uint32_t> bank;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"15", std::nullopt},   {"abc", std::nullopt},  {"-20", std::nullopt},
      {"", std::nullopt},           {"+", std::nullopt},    {"++32", std::nullopt}, {" 16", std::nullopt},
      {"16 ", std::nullopt},        {"1e3", std::nullopt},  {"4294967296", std::nullopt},
      {"16\xff", std::nullopt},     {"16", 16},             {"+32", 32},            {"0016", 16},
      {"4294967295", 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string(*c.value) : "unset");
    EXPECT_EQ(texture_bank_value(c.value), c.bank);
  }
}

TEST(Switches, RoomModelIsAReadableFileOrNothing) {
  const zarn_base::testing::TempDir dir;
  const std::string file = dir.write("room.glb", "glTF room").string();
  const std::string odd = dir.write(std::string("r\xff") + "m.glb", "odd").string();  // a name that is not text
  EXPECT_EQ(room_model_value(file), zarn_base::to_bytes("glTF room"));
  EXPECT_FALSE(room_model_value(std::nullopt));
  EXPECT_FALSE(room_model_value(""));
  EXPECT_FALSE(room_model_value((dir / "missing.glb").string()));
  EXPECT_FALSE(room_model_value(dir.path().string()));
  EXPECT_FALSE(room_model_value(odd));
}

// Each switch keeps the value it had when first read, whatever the environment says later.
TEST(Switches, ReadOnceForTheWholeProcess) {
  const bool first = rounded();
  ASSERT_EQ(::setenv("ZARN_ROUNDED", first ? "0" : "1", 1), 0);
  EXPECT_EQ(rounded(), first);
  EXPECT_EQ(BuildSwitches::current().rounded, first);
  const bool backs = show_backs();
  ASSERT_EQ(::setenv("ZARN_SHOW_BACKS", backs ? "0" : "1", 1), 0);
  EXPECT_EQ(show_backs(), backs);
  const auto bank = texture_bank();
  ASSERT_EQ(::setenv("ZARN_TEXTURE_BANK", bank ? "abc" : "64", 1), 0);
  EXPECT_EQ(texture_bank(), bank);
}

}  // namespace
}  // namespace zarn_render::model::switches
