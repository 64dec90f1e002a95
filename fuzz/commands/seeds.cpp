#include "seeds.hpp"
#include "zarn_sim/binary.hpp"
#include "zarn_sim/game_rules.hpp"
#include "zarn_sim/testing/commands.hpp"

ZARN_FUZZ_SEEDS(commands) {
  std::vector<zarn_fuzz::Seed> seeds;
  for (const bool older : {false, true}) {
    zarn_base::Bytes all{std::byte{older ? std::uint8_t{1} : std::uint8_t{0}}};
    for (const auto& sample : zarn_sim::testing::sample_commands()) {
      const zarn_base::Bytes bytes =
          zarn_sim::unit::with_inputs_before_course(older, [&] { return zarn_sim::binary::encode(sample.command); });
      zarn_base::Bytes seed{all.front()};
      seed.insert(seed.end(), bytes.begin(), bytes.end());
      seeds.emplace_back(sample.name + (older ? "-older" : ""), seed);
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    seeds.emplace_back(older ? "all-older" : "all", all);
  }
  zarn_base::Bytes with_rules{std::byte{2}};
  const zarn_base::Bytes rules = zarn_sim::binary::encode(
      zarn_sim::unit::GameRules{.start_metal = 1000, .start_energy = 1000, .fog_of_war = true, .unit_limit = 500});
  with_rules.insert(with_rules.end(), rules.begin(), rules.end());
  using zarn_sim::sim::Command;
  const zarn_base::Bytes hand_over = zarn_sim::binary::encode(Command{Command::HandOver{.player = 1}});
  with_rules.insert(with_rules.end(), hand_over.begin(), hand_over.end());
  seeds.emplace_back("rules", with_rules);
  return seeds;
}
