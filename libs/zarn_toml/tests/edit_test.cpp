#include "zarn_toml/edit.hpp"

#include <gtest/gtest.h>

namespace zarn_toml::edit {
namespace {

Document parsed(std::string_view text) {
  auto document = Document::parse(text);
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error());
  return std::move(*document);
}

TEST(EditDocument, WritesEveryLayoutBackUnchanged) {
  const std::string_view texts[] = {
      "",
      "# crlf\r\na = 1\r\n",
      "a = 1",
      "# head\n\n  key   =   \"v\"   # trailing\n\n[t]\nx=1\n[t.sub]  # c\n[[arr]]\nq = [1,\n  2, # two\n]\n[[arr]]\n",
      "s = '''\nmulti\n'''\nb = \"\"\"\na\\\"\"\" c\"\"\"\"\ndt = 1979-05-27 07:32:00Z\nd = 1979-05-27\n",
      "[fruit]\napple.color = \"red\"\napple.taste.sweet = true\n[fruit.apple.texture]\nsmooth = true\n",
      "inline = { a = 1, b.c = { d = [ { e = 'x' } ] } ,f=\"}\" }\nempty = {}\nspaced = {  }\n",
      "\"quoted key\" = 1\n'lit' = 2\n\"esc\\u00e9\" = 3\n[\"a.b\".c]\nx = -0.5e3\n",
      "[b.c]\n[b]\nx = 1\n",
  };
  for (const auto text : texts) {
    auto document = Document::parse(text);
    ASSERT_TRUE(document.has_value()) << text << ": " << document.error();
    EXPECT_EQ(document->text(), text);
  }
  EXPECT_FALSE(Document::parse("a = \n").has_value());
  EXPECT_FALSE(Document::parse("a = 1\na = 2\n").has_value());
}

TEST(EditDocument, KnowsTheTablesAndTheirValues) {
  auto document = parsed("a = 1\n[t]\nb = 'x'\nc.d = true\n[t.e]\n[[arr]]\nv = 1\n[[arr]]\nv = 2\n");
  Table& root = document.root();
  EXPECT_EQ(root.keys(), (std::vector<std::string>{"a", "t", "arr"}));
  Item* t = root.find("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind(), Item::Kind::Table);
  EXPECT_EQ(t->table()->kind(), Table::Kind::Header);
  EXPECT_EQ(t->table()->find("c")->table()->kind(), Table::Kind::Dotted);
  EXPECT_TRUE(same(root.find("a")->plain(), Value(std::int64_t{1})));
  EXPECT_TRUE(same(t->plain(), Value(zarn_toml::Table{{"e", zarn_toml::Table{}},
                                                     {"c", zarn_toml::Table{{"d", true}}},
                                                     {"b", "x"}})));
  EXPECT_EQ(root.find("arr")->kind(), Item::Kind::ArrayOfTables);
}

TEST(EditDocument, ReplacesValuesKeepingTheirSurroundings) {
  auto document = parsed("# top\nversion = \"1.0\"  # the version\nother = 1\n");
  document.root().replace("version", "1.1", false);
  EXPECT_EQ(document.text(), "# top\nversion = \"1.1\"  # the version\nother = 1\n");
  document.root().replace("other", zarn_toml::Table{{"k", "v"}}, false);
  EXPECT_EQ(document.text(), "# top\nversion = \"1.1\"  # the version\n\n[other]\nk = \"v\"\n");
}

TEST(EditDocument, InsertsAfterTheTablesOwnEntries) {
  auto document = parsed("id = \"a\"\n\n# the theme\n[theme]\naccent = \"#fff\"\n\n# sides\n[theme.sides.arm]\ntext = \"x\"\n");
  Table& theme = *document.root().find("theme")->table();
  theme.insert("dim", "#111", false);
  document.root().insert("name", "N", false);
  theme.find("sides")->table()->insert("core", zarn_toml::Table{{"text", "y"}}, false);
  document.root().insert("links", zarn_toml::Table{{"home", "https://x"}}, false);
  EXPECT_EQ(document.text(),
            "id = \"a\"\nname = \"N\"\n\n# the theme\n[theme]\naccent = \"#fff\"\ndim = \"#111\"\n\n# sides\n"
            "[theme.sides.arm]\ntext = \"x\"\n\n[theme.sides.core]\ntext = \"y\"\n\n[links]\nhome = \"https://x\"\n");
}

TEST(EditDocument, EditsInlineTablesInPlace) {
  auto document = parsed("theme = { accent = \"#fff\" }  # inline\nempty = {}\n");
  Table& theme = *document.root().find("theme")->table();
  EXPECT_TRUE(theme.is_inline());
  theme.insert("dim", "#111", false);
  theme.insert("classic", zarn_toml::Table{{"text", "t"}}, false);
  document.root().find("empty")->table()->insert("a", std::int64_t{1}, false);
  EXPECT_EQ(document.text(),
            "theme = { accent = \"#fff\", dim = \"#111\", classic = { text = \"t\" } }  # inline\nempty = { a = 1 }\n");
  theme.remove("accent");
  theme.remove("classic");
  EXPECT_EQ(document.text(), "theme = { dim = \"#111\" }  # inline\nempty = { a = 1 }\n");
  theme.remove("dim");
  EXPECT_EQ(document.text(), "theme = {}  # inline\nempty = { a = 1 }\n");
}

TEST(EditDocument, RemovesEntriesAndWholeTables) {
  auto document = parsed("a = 1\nb = 2 # gone\n[media]\nbanner = \"b.png\"\nextra = 1\n[media.sub]\nx = 1\n[keep]\ny = 2\n");
  document.root().remove("b");
  Table& media = *document.root().find("media")->table();
  media.remove("banner");
  EXPECT_EQ(document.text(), "a = 1\n[media]\nextra = 1\n[media.sub]\nx = 1\n[keep]\ny = 2\n");
  document.root().remove("media");
  EXPECT_EQ(document.text(), "a = 1\n[keep]\ny = 2\n");
}

TEST(EditDocument, GivesAnImpliedTableAHeaderWhenItGetsAValue) {
  auto document = parsed("id = 1\n\n[theme.sides.arm]\ntext = \"x\"\n");
  document.root().find("theme")->table()->insert("accent", "#fff", false);
  EXPECT_EQ(document.text(), "id = 1\n\n[theme]\naccent = \"#fff\"\n\n[theme.sides.arm]\ntext = \"x\"\n");
  EXPECT_TRUE(Document::parse(document.text()).has_value());
}

TEST(EditDocument, WritesDottedKeysIntoTheirSection) {
  auto document = parsed("[fruit]\napple.color = \"red\"\n\n[other]\n");
  Table& apple = *document.root().find("fruit")->table()->find("apple")->table();
  apple.insert("shape", "round", false);
  apple.insert("size", zarn_toml::Table{{"cm", std::int64_t{8}}}, false);
  EXPECT_EQ(document.text(),
            "[fruit]\napple.color = \"red\"\napple.shape = \"round\"\napple.size = { cm = 8 }\n\n[other]\n");
  document.root().find("fruit")->table()->remove("apple");
  EXPECT_EQ(document.text(), "[fruit]\n\n[other]\n");
}

TEST(EditDocument, EndsTheLastLineBeforeAddingOne) {
  auto document = parsed("a = 1");
  document.root().insert("b", std::int64_t{2}, false);
  EXPECT_EQ(document.text(), "a = 1\nb = 2\n");
}

}  // namespace
}  // namespace zarn_toml::edit
