#include "zarn_formats/tdf.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zarn_formats/testing/map_font_writers.hpp"

namespace zarn_formats::tdf {
namespace {

using zarn_base::as_bytes;

// A compact form of a document to compare against: [name]{key=value;...[nested]{...}} per section.
void describe(const TdfSection& section, std::string& out) {
  out += "[" + section.name + "]{";
  for (const auto& [key, value] : section.entries) {
    out += key + "=" + value + ";";
  }
  for (const auto& nested : section.sections) {
    describe(nested, out);
  }
  out += "}";
}

std::string describe(const TdfDocument& document) {
  std::string out;
  for (const auto& section : document.sections) {
    describe(section, out);
  }
  return out;
}

TEST(TdfParse, GrammarCases) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"classic layout", "[UNIT]\r\n\t{\r\n\tName=Tank;\r\n\tSpeed = 2.5 ;\r\n\t}\r\n", "[UNIT]{Name=Tank;Speed=2.5;}"},
      {"duplicate keys kept in order", "[a]{k=1;K=2;}", "[a]{k=1;K=2;}"},
      {"line comment", "[a]{ // note = x;\n k=1; }", "[a]{k=1;}"},
      {"comment cuts a value", "[a]{k=1 // comment\n j=2;}", "[a]{k=1;j=2;}"},
      {"address keeps its //", "[a]{url=http://x.invalid/a//b;}", "[a]{url=http://x.invalid/a;}"},
      {"block comment", "[a]{ /* k=1; } */ j=2; }", "[a]{j=2;}"},
      {"unterminated block comment", "[a]{ j=2; /* k=1; }", "[a]{j=2;}"},
      {"lone slash starts an entry", "[a]{/k=1;}", "[a]{/k=1;}"},
      {"entry without = dropped at ;", "[a]{junk; k=1;}", "[a]{k=1;}"},
      {"entry without = dropped at line break", "[a]{junk\nk=1;}", "[a]{k=1;}"},
      {"entry without = stops before }", "[a]{k=1; junk}[b]{}", "[a]{k=1;}[b]{}"},
      {"empty key dropped", "[a]{=1; k=;}", "[a]{k=;}"},
      {"value ends at line break", "[a]{k=1\nj=2\r\n}", "[a]{k=1;j=2;}"},
      {"value takes a } on its line", "[a]{k=1}\n}[b]{}", "[a]{k=1};}[b]{}"},
      {"value keeps brackets", "[a]{k=[x]{y};}", "[a]{k=[x]{y};}"},
      {"header without ] ends at the line break", "[a\n{k=1;}", "[a]{k=1;}"},
      {"header at the end of input", "[a", "[a]{}"},
      {"header without body", "[a] [b]{k=1;}", "[a]{}[b]{k=1;}"},
      {"nested sections", "[a]{[b]{k=1;}[c]{}}", "[a]{[b]{k=1;}[c]{}}"},
      {"bare braces merge into the section", "[a]{{k=1;[b]{}}j=2;}", "[a]{k=1;j=2;[b]{}}"},
      {"top-level entries dropped", "k=1;\n[a]{}", "[a]{}"},
      {"no section at all", "k=1;\nj=2;\n", ""},
      {"stray } at the top level", "}}[a]{k=1;}}", "[a]{k=1;}"},
      {"unclosed body ends at the end", "[a]{k=1;[b]{j=2;", "[a]{k=1;[b]{j=2;}}"},
      {"DOS end-of-file mark is white space", "[a]{\x1A k=1;}\x1A", "[a]{k=1;}"},
      {"names and keys trimmed", "[  a b  ]{  k  x =  v  w  ;}", "[a b]{k  x=v  w;}"},
      {"semicolons ignored", ";;[a]{;;k=1;;}", "[a]{k=1;}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(parse_bytes(as_bytes(c.input))), c.expected);
  }
}

TEST(TdfParse, ReadsSingleBytesUnlessAValidUtf8MarkLeads) {
  // A classic file: 0xE9 is é.
  const auto classic = parse_bytes(as_bytes("[caf\xE9]{k=\xE9t\xE9;}"));
  EXPECT_EQ(describe(classic), "[caf\xC3\xA9]{k=\xC3\xA9t\xC3\xA9;}");
  // With the mark and valid UTF-8 the rest is UTF-8.
  const auto marked = parse_bytes(as_bytes("\xEF\xBB\xBF[\xE2\x82\xAC]{k=\xC3\xA9;}"));
  EXPECT_EQ(describe(marked), "[\xE2\x82\xAC]{k=\xC3\xA9;}");
  // The mark followed by invalid UTF-8: every byte is one character, the mark included.
  const auto broken = parse_bytes(as_bytes("\xEF\xBB\xBF[a]{k=\xE9;}"));
  EXPECT_EQ(describe(broken), "[a]{k=\xC3\xA9;}");
  EXPECT_EQ(describe(parse_bytes(as_bytes("\xEF\xBB"))), "");
}

TEST(TdfParse, DropsBodiesDeeperThan64Levels) {
  std::string text;
  for (int depth = 1; depth <= 65; ++depth) {
    text += fmt::format("[s{}]{{k{}=v;", depth, depth);
  }
  text += "[inner]{x=1;}";
  text += std::string(65, '}');
  text += "[after]{k=1;}";
  const auto document = parse(text);
  ASSERT_EQ(document.sections.size(), 2u);
  const TdfSection* section = &document.sections[0];
  for (int depth = 1; depth < 65; ++depth) {
    ASSERT_EQ(section->name, fmt::format("s{}", depth));
    ASSERT_EQ(section->get(fmt::format("k{}", depth)), "v");
    ASSERT_EQ(section->sections.size(), 1u);
    section = &section->sections[0];
  }
  EXPECT_EQ(section->name, "s65");
  EXPECT_TRUE(section->entries.empty());
  EXPECT_TRUE(section->sections.empty());
  EXPECT_EQ(document.sections[1].name, "after");
}

TEST(TdfParse, SkipsVeryDeepInputWithoutRecursing) {
  const std::size_t depth = 200000;
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) {
    text += "[s]{";
  }
  text += std::string(depth, '}');
  text += "[after]{}";
  const auto document = parse(text);
  EXPECT_EQ(document.sections.size(), 2u);
}

TEST(TdfSection, LookupsFollowTheClassicRules) {
  const auto document = parse(
      "[u]{a=1;A=2;n=12abc;f=1.9;g=.9;h=-.9;w=abc;big=99999999999999999999;"
      "small=-99999999999999999999;e=1e5;s=+3;sp=  4  ;}");
  const TdfSection& u = document.sections.at(0);
  EXPECT_EQ(u.get("a"), "2");
  EXPECT_EQ(u.get("missing"), std::nullopt);
  struct Case {
    const char* key;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"n", 12},
      {"f", 1},
      {"g", 0},
      {"h", 0},
      {"w", std::nullopt},
      {"big", std::numeric_limits<std::int64_t>::max()},
      {"small", std::numeric_limits<std::int64_t>::min()},
      {"e", 1},
      {"s", 3},
      {"sp", 4},
      {"missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(u.get_i64(c.key), c.expected);
  }
  EXPECT_EQ(u.get_f32_or("f", 7.0f), 1.9f);
  EXPECT_EQ(u.get_f32_or("w", 7.0f), 7.0f);
  EXPECT_EQ(u.get_f32_or("missing", 7.0f), 7.0f);
  EXPECT_EQ(u.get_f32_or("big", 0.0f), 1e20f);
}

TEST(TdfParseFloat, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"1.5abc", 1.5}, {"5.", 5.0},          {"-.5", -0.5},         {"1e5", 1.0},         {" +2.25 ", 2.25},
      {"1.2.3", 1.2},  {".", std::nullopt}, {"-", std::nullopt},   {"", std::nullopt},   {"x1", std::nullopt},
      {"007", 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_float(c.text), c.expected);
  }
  EXPECT_EQ(parse_float(std::string(400, '9')), std::numeric_limits<double>::infinity());
  // (Built with append: g++ 12 warns wrongly about "-" + std::string in optimised builds.)
  EXPECT_EQ(parse_float(std::string("-").append(400, '9')), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_float(std::string("0.").append(400, '0').append("1")), 0.0);
  // Far beyond a float: an infinity, not undefined behaviour.
  const auto document = parse("[u]{k=" + std::string(60, '9') + ";}");
  EXPECT_TRUE(std::isinf(document.sections[0].get_f32_or("k", 0.0f)));
}

TEST(TdfSection, SetAndSectionMutKeepPlaceAndSpelling) {
  auto document = parse("[u]{a=1;b=x;A=2;}");
  TdfSection& u = document.sections[0];
  EXPECT_EQ(u.get("a"), "2");
  u.set("A", "3");
  ASSERT_EQ(u.entries.size(), 2u);
  EXPECT_EQ(u.entries[0], std::make_pair(std::string("a"), std::string("3")));
  u.set("new", "v");
  EXPECT_EQ(u.entries.back().first, "new");

  TdfSection& made = u.section_mut("Schema 0");
  made.set("k", "1");
  EXPECT_EQ(&u.section_mut("SCHEMA 0"), &u.sections[0]);
  EXPECT_EQ(u.sections.size(), 1u);
  EXPECT_EQ(u.sections[0].name, "Schema 0");
}

TEST(TdfWrite, WritesTheClassicLayout) {
  TdfDocument document;
  TdfSection header("GlobalHeader");
  header.set("missionname", "Caf\xC3\xA9");
  header.section_mut("Schema 0").set("Type", "Network 1");
  document.sections.push_back(header);
  const auto bytes = document.to_bytes();
  EXPECT_EQ(zarn_base::as_chars(bytes),
            "[GlobalHeader]\r\n\t{\r\n\tmissionname=Caf\xE9;\r\n"
            "\t[Schema 0]\r\n\t\t{\r\n\t\tType=Network 1;\r\n\t\t}\r\n"
            "\t}\r\n\r\n");
  EXPECT_EQ(parse_bytes(bytes), document);
}

TEST(TdfWrite, CleansFieldsSoTheyReadBack) {
  struct Case {
    const char* name;
    Field field;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"value semicolon", Field::Value, " a;b ", "ab"},
      {"value line breaks", Field::Value, "a\r\nb", "ab"},
      {"value comment", Field::Value, "a // b", "a / b"},
      {"value address", Field::Value, "http://x.invalid//y", "http://x.invalid/y"},
      {"value triple slash", Field::Value, "a:///b", "a://b"},
      {"value keeps braces", Field::Value, "{x}", "{x}"},
      {"key", Field::Key, "k=[{x}]", "kx]"},
      {"name", Field::Name, " [a]b ", "[ab"},
      {"trimmed again", Field::Value, " ; x ; ", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clean(c.text, c.field), c.expected);
  }

  TdfDocument document;
  TdfSection section("odd]name");
  section.set("k=ey", "va;lue // not a comment");
  section.set("url", "http://x.invalid/a");
  document.sections.push_back(section);
  const auto back = parse_bytes(document.to_bytes());
  EXPECT_EQ(describe(back), "[oddname]{key=value / not a comment;url=http://x.invalid/a;}");
}

TEST(TdfWrite, UsesUtf8WithAMarkOnlyWhenACharacterNeedsIt) {
  TdfDocument document;
  document.sections.emplace_back("\xE2\x82\xAC");  // the euro sign, above U+00FF
  const auto bytes = document.to_bytes();
  EXPECT_EQ(zarn_base::as_chars(bytes).substr(0, 7), "\xEF\xBB\xBF[\xE2\x82\xAC");
  EXPECT_EQ(parse_bytes(bytes), document);
}

TEST(TdfParse, ReadsASampleUnitDefinition) {
  const auto document = parse_bytes(as_bytes(testing::sample_fbi(3)));
  ASSERT_EQ(document.sections.size(), 1u);
  const TdfSection& unit = document.sections[0];
  EXPECT_EQ(unit.get("unitname"), "ARMUNIT3");
  EXPECT_EQ(unit.get("ExplodeAs"), "SMALL_UNITEX");
  EXPECT_EQ(unit.get("frenchname"), "Unit\xC3\xA9 3");
  ASSERT_EQ(unit.sections.size(), 1u);
  EXPECT_EQ(unit.sections[0].get("help"), "http://example.invalid/units/3");
  EXPECT_EQ(parse_bytes(document.to_bytes()), document);
}

}  // namespace
}  // namespace zarn_formats::tdf
