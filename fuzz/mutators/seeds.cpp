#include "seeds.hpp"
#include "zarn_sim/rules_toml.hpp"

ZARN_FUZZ_SEEDS(mutators) {
  zarn_sim::unit::GameRules rules;
  rules.mutators.resources = 8;
  rules.mutators.no_air = true;
  return {
      {"empty.txt", zarn_base::to_bytes("")},
      {"text.txt", zarn_base::to_bytes("resources=8, build_speed = +2,no_air,no_naval=false,No_Air,toughness=300")},
      {"rules.toml", zarn_base::to_bytes(zarn_sim::unit::rules_to_toml(rules))},
      {"twice.toml", zarn_base::to_bytes("[mutators]\nresources = 4\nresources = 8\n")},
  };
}
