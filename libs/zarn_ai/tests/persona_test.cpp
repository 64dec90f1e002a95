#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/persona.hpp"
#include "zarn_ai/testing/kit.hpp"
#include "zarn_sim/binary.hpp"

namespace {

using zarn_ai::Difficulty;
using zarn_ai::kNever;
using zarn_ai::Persona;
using zarn_ai::Tuning;
using zarn_sim::binary::BinaryError;

TEST(PersonaTest, KeysParseTrimmedAndAsciiCaseFolded) {
  struct Case {
    std::string text;
    std::optional<Persona> persona;
  };
  const Case cases[] = {
      {" \tRUSH\t", Persona::Rush},
      {"Random", Persona::Random},
      {"balanced", Persona::Balanced},
      {"\u00a0NaVaL\u2003\n", Persona::Naval},  // Unicode white space is trimmed too
      {"tech", Persona::Tech},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"rushx", std::nullopt},
      {"ru sh", std::nullopt},
      {"ru\u0455h", std::nullopt},    // a Cyrillic letter that looks like s
      {"\u0422URTLE", std::nullopt},  // a Cyrillic capital that looks like T
      {"A\u0130R", std::nullopt},     // no folding beyond A-Z
  };
  for (const Case& c : cases) EXPECT_EQ(zarn_ai::persona_from_key(c.text), c.persona) << c.text;
  for (std::uint8_t i = 0; i < zarn_ai::kPersonaCount; ++i) {
    const auto persona = static_cast<Persona>(i);
    EXPECT_EQ(zarn_ai::persona_from_key(zarn_ai::persona_key(persona)), persona);
  }
  EXPECT_EQ(fmt::format("{} {} {}", Difficulty::Easy, Difficulty::Normal, Difficulty::Hard), "Easy Normal Hard");
}

TEST(PersonaTest, StoredAsFourByteVariantIndex) {
  const auto bytes = [](std::uint32_t value, std::size_t length = 4) {
    zarn_base::Bytes out;
    zarn_sim::binary::Encoder encoder(out);
    encoder.u32(value);
    out.resize(length);
    return out;
  };
  for (std::uint8_t i = 0; i < zarn_ai::kPersonaCount; ++i) {
    zarn_base::Bytes out;
    zarn_sim::binary::Encoder encoder(out);
    zarn_ai::write(encoder, static_cast<Persona>(i));
    EXPECT_EQ(out, bytes(i));
  }
  {
    const zarn_base::Bytes in = bytes(6);
    zarn_sim::binary::Decoder decoder(in);
    Persona persona = Persona::Balanced;
    zarn_ai::read(decoder, persona);
    EXPECT_TRUE(decoder.ok());
    EXPECT_EQ(persona, Persona::Random);
  }
  {
    const zarn_base::Bytes in = bytes(2);
    zarn_sim::binary::Decoder decoder(in);
    Difficulty difficulty = Difficulty::Easy;
    zarn_ai::read(decoder, difficulty);
    EXPECT_EQ(difficulty, Difficulty::Hard);
  }
  struct Failure {
    std::uint32_t value;
    std::size_t length;
    bool persona;
    BinaryError error;
  };
  const Failure failures[] = {
      {7, 4, true, {BinaryError::Kind::InvalidValue, 0, 7, "variant index 0 <= i < 7"}},
      {3, 4, false, {BinaryError::Kind::InvalidValue, 0, 3, "variant index 0 <= i < 3"}},
      {1, 3, true, {BinaryError::Kind::UnexpectedEnd, 0, 0, ""}},
      {1, 3, false, {BinaryError::Kind::UnexpectedEnd, 0, 0, ""}},
  };
  for (const Failure& f : failures) {
    const zarn_base::Bytes in = bytes(f.value, f.length);
    zarn_sim::binary::Decoder decoder(in);
    Persona persona = Persona::Tech;
    Difficulty difficulty = Difficulty::Normal;
    if (f.persona) {
      zarn_ai::read(decoder, persona);
    } else {
      zarn_ai::read(decoder, difficulty);
    }
    ASSERT_TRUE(decoder.error().has_value()) << f.value;
    EXPECT_EQ(decoder.error()->kind, f.error.kind) << f.value;
    EXPECT_EQ(decoder.error()->found, f.error.found) << f.value;
    EXPECT_EQ(decoder.error()->expected, f.error.expected) << f.value;
    EXPECT_EQ(persona, Persona::Tech);  // a failed read leaves the value alone
    EXPECT_EQ(difficulty, Difficulty::Normal);
  }
  // The size count: four bytes each, over a budget of three.
  auto counting = zarn_sim::binary::Encoder::counting(7);
  zarn_ai::write(counting, Persona::Air);
  EXPECT_FALSE(counting.over_budget());
  zarn_ai::write(counting, Difficulty::Easy);
  EXPECT_TRUE(counting.over_budget());
}

// Every tuning value of every difficulty and persona: the difficulty's values, then the persona's
// changes, as the set-up's tables give them.
TEST(PersonaTest, TuningOfEveryDifficultyAndPersona) {
  using Values = std::array<std::uint64_t, 3>;  // Easy, Normal, Hard
  struct Count {
    std::uint64_t Tuning::*field;
    Values values;
  };
  struct Flag {
    bool Tuning::*field;
    std::array<bool, 3> values;
  };
  constexpr std::uint64_t N = kNever;
  const std::vector<Count> base = {
      {&Tuning::tech_minute, {14, 7, 7}},       {&Tuning::tech_income, {10, 7, 7}},
      {&Tuning::builders_base, {2, 3, 3}},      {&Tuning::builder_minutes, {4, 2, 2}},
      {&Tuning::builders_cap, {4, 8, 8}},       {&Tuning::advanced_builders_cap, {1, 3, 3}},
      {&Tuning::reach_pct, {80, 105, 105}},     {&Tuning::wave_base, {600, 1600, 1600}},
      {&Tuning::wave_growth, {150, 400, 400}},  {&Tuning::wave_cooldown, {2700, 1500, 1500}},
      {&Tuning::max_factories, {1, 5, 5}},      {&Tuning::max_makers, {6, 40, 60}},
      {&Tuning::nuke_minute, {N, 24, 24}},      {&Tuning::anti_nukes, {1, 1, 2}},
      {&Tuning::silos, {0, 1, 2}},              {&Tuning::strike_group, {5, 4, 4}},
      {&Tuning::army_cap, {25, 120, 160}},      {&Tuning::hold_ticks, {1350, 0, 0}},
      {&Tuning::army_ratio, {0, 60, 60}},       {&Tuning::expanders, {1, 2, 3}},
      {&Tuning::upgrades, {0, 1, 2}},           {&Tuning::power_plants, {1, 1, 2}},
      {&Tuning::extra_towers, {0, 0, 1}},       {&Tuning::transports, {2, 8, 12}},
      {&Tuning::tactical, {0, 1, 1}},           {&Tuning::tactical_minute, {N, 18, 15}},
      {&Tuning::tactical_covers, {1, 2, 3}},    {&Tuning::save_share, {0, 34, 34}},
      {&Tuning::anti_minute, {N, 22, 18}},      {&Tuning::long_guns, {0, 1, 2}},
      {&Tuning::long_gun_minute, {N, 22, 18}},  {&Tuning::experimentals, {0, 1, 2}},
      {&Tuning::experimental_minute, {N, 28, 24}}, {&Tuning::heavy_towers, {0, 2, 3}},
      {&Tuning::heavy_minute, {N, 18, 15}},     {&Tuning::top_tier, {25, 60, 75}},
      {&Tuning::air_bias, {0, 0, 0}},           {&Tuning::naval_bias, {0, 0, 0}},
      {&Tuning::tower_minutes, {5, 5, 5}},      {&Tuning::tower_cap, {8, 8, 8}},
      {&Tuning::mex_upgrade_minute, {4, 4, 4}},
  };
  const std::vector<Flag> base_flags = {
      {&Tuning::towers, {false, true, true}},        {&Tuning::choose_best, {false, true, true}},
      {&Tuning::efficient, {false, false, true}},    {&Tuning::micro, {false, false, true}},
      {&Tuning::air_doctrine, {false, false, true}}, {&Tuning::clear_way, {true, true, true}},
  };
  const Count tactical_as_upgrades{&Tuning::tactical, {0, 1, 2}};
  struct Changes {
    Persona persona;
    std::vector<Count> counts;
    std::vector<Flag> flags;
  };
  const std::vector<Changes> personas = {
      {Persona::Balanced, {tactical_as_upgrades}, {}},
      {Persona::Random, {tactical_as_upgrades}, {}},
      {Persona::Rush,
       {{&Tuning::tech_minute, {20, 13, 13}},
        {&Tuning::wave_base, {250, 640, 640}},
        {&Tuning::wave_growth, {75, 200, 200}},
        {&Tuning::wave_cooldown, {1800, 1000, 1000}},
        {&Tuning::max_factories, {2, 6, 6}},
        {&Tuning::nuke_minute, {N, 34, 34}},
        {&Tuning::army_ratio, {90, 90, 90}},
        {&Tuning::extra_towers, {0, 0, 0}},
        {&Tuning::tactical, {0, 1, 1}},
        {&Tuning::tactical_minute, {N, 28, 25}},
        {&Tuning::save_share, {0, 15, 15}},
        {&Tuning::anti_minute, {N, 32, 28}},
        {&Tuning::long_guns, {0, 0, 0}},
        {&Tuning::experimental_minute, {N, 36, 32}},
        {&Tuning::heavy_towers, {0, 1, 1}},
        {&Tuning::top_tier, {8, 20, 25}},
        {&Tuning::mex_upgrade_minute, {10, 10, 10}}},
       {}},
      {Persona::Turtle,
       {{&Tuning::wave_base, {900, 2400, 2400}},
        {&Tuning::wave_growth, {225, 600, 600}},
        {&Tuning::wave_cooldown, {4050, 2250, 2250}},
        {&Tuning::anti_nukes, {1, 2, 3}},
        {&Tuning::army_ratio, {0, 30, 30}},
        {&Tuning::extra_towers, {1, 4, 5}},
        {&Tuning::tactical, {0, 2, 3}},
        {&Tuning::tactical_minute, {N, 14, 11}},
        {&Tuning::tactical_covers, {1, 3, 4}},
        {&Tuning::anti_minute, {N, 16, 12}},
        {&Tuning::long_guns, {0, 2, 3}},
        {&Tuning::long_gun_minute, {N, 18, 14}},
        {&Tuning::heavy_towers, {0, 5, 6}},
        {&Tuning::heavy_minute, {N, 13, 10}},
        {&Tuning::tower_minutes, {5, 3, 3}},
        {&Tuning::tower_cap, {10, 14, 14}}},
       {{&Tuning::towers, {true, true, true}},
        {&Tuning::front_towers, {false, true, true}},
        {&Tuning::defence_first, {true, true, true}}}},
      {Persona::Tech,
       {{&Tuning::tech_minute, {11, 4, 4}},
        {&Tuning::tech_income, {8, 5, 5}},
        {&Tuning::advanced_builders_cap, {3, 5, 5}},
        {&Tuning::wave_base, {750, 2000, 2000}},
        {&Tuning::nuke_minute, {N, 20, 20}},
        {&Tuning::silos, {0, 2, 3}},
        {&Tuning::tactical, {0, 2, 3}},
        {&Tuning::tactical_minute, {N, 14, 11}},
        {&Tuning::save_share, {0, 50, 50}},
        {&Tuning::experimentals, {0, 2, 3}},
        {&Tuning::experimental_minute, {N, 20, 16}},
        {&Tuning::top_tier, {55, 90, 95}},
        {&Tuning::mex_upgrade_minute, {3, 3, 3}}},
       {{&Tuning::tech_first, {true, true, true}}}},
      {Persona::Air,
       {{&Tuning::strike_group, {4, 3, 3}}, {&Tuning::air_bias, {4, 16, 16}}, tactical_as_upgrades},
       {{&Tuning::air_first, {true, true, true}}}},
      {Persona::Naval,
       {{&Tuning::naval_bias, {2, 12, 12}}, tactical_as_upgrades},
       {{&Tuning::naval_first, {true, true, true}}}},
  };
  for (const Changes& changes : personas) {
    for (std::size_t d = 0; d < 3; ++d) {
      Tuning expected;
      for (const Count& row : base) expected.*row.field = row.values[d];
      for (const Flag& row : base_flags) expected.*row.field = row.values[d];
      for (const Count& row : changes.counts) expected.*row.field = row.values[d];
      for (const Flag& row : changes.flags) expected.*row.field = row.values[d];
      EXPECT_EQ(zarn_ai::tuning_for(static_cast<Difficulty>(d), changes.persona), expected)
          << "difficulty " << d << ", persona " << zarn_ai::persona_key(changes.persona);
    }
  }
}

// The persona a Random slot plays and the AI's own generator, against an independent version.
TEST(PersonaTest, RandomDrawAndGeneratorSeedEqualTheReference) {
  std::ifstream reference(ZARN_AI_SEED_REFERENCE);
  ASSERT_TRUE(reference.is_open());
  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(1);
  std::uint64_t seed = 0;
  unsigned player = 0;
  unsigned persona = 0;
  std::uint64_t state = 0;
  std::uint64_t increment = 0;
  int cases = 0;
  while (reference >> seed >> player >> persona >> state >> increment) {
    const auto p = static_cast<std::uint8_t>(player);
    EXPECT_EQ(zarn_ai::draw_persona(seed, p), static_cast<Persona>(persona)) << seed << " " << player;
    sim.seed = seed;
    const auto ai = zarn_ai::SkirmishAi::with_persona(p, sim, Difficulty::Hard, Persona::Random);
    EXPECT_EQ(ai.persona, static_cast<Persona>(persona));
    EXPECT_EQ(ai.tuning, zarn_ai::tuning_for(Difficulty::Hard, ai.persona));
    EXPECT_EQ(ai.rng.state, state) << seed << " " << player;
    EXPECT_EQ(ai.rng.increment, increment) << seed << " " << player;
    ++cases;
  }
  EXPECT_EQ(cases, 42);
}

TEST(PersonaTest, TweakSetsOneOptionOrNothing) {
  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(1);
  const auto fresh = zarn_ai::SkirmishAi::with_persona(0, sim, Difficulty::Normal, Persona::Balanced);
  struct Case {
    const char* key;
    std::int64_t value;
    bool known;
    std::uint64_t Tuning::*count;
    bool Tuning::*flag;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"max_makers", 10, true, &Tuning::max_makers, nullptr, 10},
      {"max_makers", -3, true, &Tuning::max_makers, nullptr, 0},
      {"top_tier", 250, true, &Tuning::top_tier, nullptr, 100},
      {"save_share", -1, true, &Tuning::save_share, nullptr, 0},
      {"wave_cooldown", 50, true, &Tuning::wave_cooldown, nullptr, 1500},
      {"wave_cooldown", -50, true, &Tuning::wave_cooldown, nullptr, 0},
      {"wave_cooldown", INT64_MAX, true, &Tuning::wave_cooldown, nullptr, kNever},  // saturates
      {"army_ratio", -5, true, &Tuning::army_ratio, nullptr, static_cast<std::uint64_t>(-5)},
      {"wave_base", 12345, true, &Tuning::wave_base, nullptr, 12345},
      {"experimental_minute", 3, true, &Tuning::experimental_minute, nullptr, 3},
      {"micro", 7, true, nullptr, &Tuning::micro, 1},
      {"clear_way", 0, true, nullptr, &Tuning::clear_way, 0},
      {"Max_makers", 10, false, nullptr, nullptr, 0},
      {"max_makers ", 10, false, nullptr, nullptr, 0},
      {"tech_income", 3, false, nullptr, nullptr, 0},
      {"hold_ticks", 3, false, nullptr, nullptr, 0},
      {"air_first", 1, false, nullptr, nullptr, 0},
      {"", 1, false, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    auto ai = fresh;
    EXPECT_EQ(ai.tweak(c.key, c.value), c.known) << c.key;
    auto expected = fresh.tuning;
    if (c.count != nullptr) expected.*c.count = c.expected;
    if (c.flag != nullptr) expected.*c.flag = c.expected != 0;
    EXPECT_EQ(ai.tuning, expected) << c.key << " " << c.value;
  }
}

}  // namespace
