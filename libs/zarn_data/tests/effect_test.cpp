#include "zarn_data/effect.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support.hpp"

namespace zarn_data::effect {
namespace {

using Problems = std::vector<EffectProblem>;

std::pair<EffectDef, Problems> read_effect(const std::string& text) {
  return EffectDef::from_tdf(test::section_of(text));
}

// One burst named "b" with the given keys.
std::pair<std::optional<BurstDef>, Problems> read_burst(const std::string& body) {
  Problems problems;
  auto burst = BurstDef::from_tdf(test::section_of("[b]{" + body + "}"), problems);
  return {std::move(burst), std::move(problems)};
}

EffectProblem bad(const char* key, const char* value) { return {EffectProblem::BadValue{"b", key, value}}; }

TEST(EffectDef, BurstEdgeCases) {
  struct Row {
    const char* name;
    std::string body;
    std::function<void(const BurstDef&)> check;
    Problems problems = {};
  };
  const Row rows[] = {
      {"kind with blanks and mixed case", "kind= FireBall ;", [](const BurstDef& b) {
         EXPECT_EQ(b.kind, BurstKind::Fireball);
         EXPECT_EQ(static_cast<int>(b.kind), 8);
         EXPECT_EQ(b.count, 1u);
       }},
      {"count 300", "kind=spark;count=300;", [](const BurstDef& b) { EXPECT_EQ(b.count, 256u); },
       {{EffectProblem::TooMany{"b", 300}}}},
      {"count 256.4", "kind=spark;count=256.4;", [](const BurstDef& b) { EXPECT_EQ(b.count, 256u); },
       {{EffectProblem::TooMany{"b", 256}}}},
      {"count 2.5", "kind=spark;count=2.5;", [](const BurstDef& b) { EXPECT_EQ(b.count, 3u); }},
      {"count -3", "kind=spark;count=-3;", [](const BurstDef& b) { EXPECT_EQ(b.count, 0u); }},
      {"count 1e2", "kind=spark;count=1e2;", [](const BurstDef& b) { EXPECT_EQ(b.count, 100u); }},
      {"count with letters", "kind=spark;count=12abc;", [](const BurstDef& b) { EXPECT_EQ(b.count, 1u); },
       {bad("count", "12abc")}},
      {"count infinite", "kind=spark;count=inf;", [](const BurstDef& b) { EXPECT_EQ(b.count, 1u); },
       {bad("count", "inf")}},
      {"count 1e30", "kind=spark;count=1e30;", [](const BurstDef& b) { EXPECT_EQ(b.count, 256u); },
       {{EffectProblem::TooMany{"b", INT64_MAX}}}},
      {"life of one number", "kind=ember;life=2;", [](const BurstDef& b) { EXPECT_EQ(b.life, (Pair{2, 2})); }},
      {"color of two numbers", "kind=glow;color=1 1;", [](const BurstDef& b) { EXPECT_EQ(b.color, std::nullopt); },
       {bad("color", "1 1")}},
      {"speed of three numbers", "kind=glow;speed=1 2 3;", [](const BurstDef& b) { EXPECT_EQ(b.speed, std::nullopt); },
       {bad("speed", "1 2 3")}},
      {"clamped numbers", "kind=dust;size=5000 10;gravity=-9000;cone=200;inherit=3;endcolor=70,-1,2;",
       [](const BurstDef& b) {
         EXPECT_EQ(b.size, (Pair{2048, 10}));
         EXPECT_EQ(b.gravity, -4096.0f);
         EXPECT_EQ(b.cone, 180.0f);
         EXPECT_EQ(b.inherit, 1.0f);
         EXPECT_EQ(b.end_color, (Triple{64, 0, 2}));
       }},
      {"offset with mixed separators", "kind=dirt;offset=1, 2 ,3;",
       [](const BurstDef& b) { EXPECT_EQ(b.offset, (Triple{1, 2, 3})); }},
      {"offset refused", "kind=dirt;offset=1 2 x;", [](const BurstDef& b) { EXPECT_EQ(b.offset, (Triple{0, 0, 0})); },
       {bad("offset", "1 2 x")}},
      {"drag empty", "kind=dirt;drag=;", [](const BurstDef& b) { EXPECT_EQ(b.drag, std::nullopt); }, {bad("drag", "")}},
      {"direction sideways", "kind=spray;direction=sideways;",
       [](const BurstDef& b) { EXPECT_EQ(b.direction, std::nullopt); }, {bad("direction", "sideways")}},
      {"direction DOWN", "kind=spray;direction=DOWN;",
       [](const BurstDef& b) { EXPECT_EQ(b.direction, BurstDirection::Down); }},
      {"flags", "kind=smoke;collide=no;cold=FALSE;ground=;",
       [](const BurstDef& b) {
         EXPECT_EQ(b.collide, true);
         EXPECT_FALSE(b.cold);
         EXPECT_TRUE(b.ground);
       }},
      {"collide 0", "kind=smoke;collide=0;", [](const BurstDef& b) { EXPECT_EQ(b.collide, false); }},
      {"collide absent", "kind=smoke;", [](const BurstDef& b) {
         EXPECT_EQ(b.collide, std::nullopt);
         EXPECT_FALSE(b.cold);
         EXPECT_EQ(b.radius, std::nullopt);
       }},
      {"a bad value keeps the others", "kind=ring;radius=big;vertical=0.5;intensity=2;over=20;",
       [](const BurstDef& b) {
         EXPECT_EQ(b.radius, std::nullopt);
         EXPECT_EQ(b.vertical, 0.5f);
         EXPECT_EQ(b.intensity, 2.0f);
         EXPECT_EQ(b.over, 10.0f);
       },
       {bad("radius", "big")}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [burst, problems] = read_burst(row.body);
    ASSERT_TRUE(burst.has_value());
    EXPECT_EQ(burst->name, "b");
    row.check(*burst);
    EXPECT_EQ(debug(problems), debug(row.problems));
  }
}

std::string bursts_of(int count) {
  std::string text = "[fx]{";
  for (int i = 0; i < count; ++i) {
    text += "[b" + std::to_string(i) + "]{" + (i == 0 ? "" : "kind=spark;") + "}";
  }
  return text + "}";
}

TEST(EffectDef, EffectEdgeCases) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t bursts;
    std::string problems;  // printed form
  };
  const Row rows[] = {
      {"name trimmed and upper", "[  spark fx  ]{[a]{kind=spark;}}", 1, "[]"},
      {"no kind", "[fx]{[a]{count=3;}[b]{kind=  ;}}", 0,
       R"([UnknownKind { burst: "a", kind: "" }, UnknownKind { burst: "b", kind: "" }])"},
      {"unknown kind", "[fx]{[ a b ]{kind= Plasma ;}[c]{kind=glow;}}", 1,
       R"([UnknownKind { burst: "a b", kind: "Plasma" }])"},
      {"no child sections", "[fx]{kind=spark;}", 0, "[Empty]"},
      {"seventeen bursts", bursts_of(17), 15,
       R"([TooManyBursts { bursts: 17 }, UnknownKind { burst: "b0", kind: "" }])"},
      {"problems in order", "[fx]{[a]{kind=fire;count=300;life=x;}}", 1,
       R"([TooMany { burst: "a", count: 300 }, BadValue { burst: "a", key: "life", value: "x" }])"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [effect, problems] = read_effect(row.text);
    EXPECT_EQ(effect.bursts.size(), row.bursts);
    EXPECT_EQ(debug(problems), row.problems);
  }
  EXPECT_EQ(read_effect("[  spark fx  ]{}").first.name, "SPARK FX");
  const auto [seventeen, ignored] = read_effect(bursts_of(17));
  EXPECT_EQ(seventeen.bursts.back().name, "b15");
}

TEST(EffectProblem, PrintsTextsWithEscapes) {
  const EffectProblem problem{EffectProblem::BadValue{"a\"b\\c", "color", "1\t2\x01"}};
  EXPECT_EQ(problem.debug(), R"(BadValue { burst: "a\"b\\c", key: "color", value: "1\t2\u{1}" })");
  EXPECT_EQ(debug({}), "[]");
}

TEST(EffectNames, MatchInAnyCase) {
  EXPECT_EQ(BurstKind::named(" RING\t"), BurstKind::Ring);
  EXPECT_EQ(BurstKind::named("sparks"), std::nullopt);
  EXPECT_EQ(BurstDirection::named("Out"), BurstDirection::Out);
  EXPECT_EQ(BurstDirection::named(""), std::nullopt);
}

}  // namespace
}  // namespace zarn_data::effect
