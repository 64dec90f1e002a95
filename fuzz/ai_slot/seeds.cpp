#include "seeds.hpp"
#include "zarn_ai/persona.hpp"

ZARN_FUZZ_SEEDS(ai_slot) {
  std::vector<zarn_fuzz::Seed> seeds;
  zarn_base::Bytes all;
  zarn_sim::binary::Encoder every(all);
  for (std::uint8_t d = 0; d < zarn_ai::kDifficultyCount; ++d) {
    for (std::uint8_t p = 0; p < zarn_ai::kPersonaCount; ++p) {
      zarn_base::Bytes one;
      zarn_sim::binary::Encoder encoder(one);
      for (auto* e : {&encoder, &every}) {
        zarn_ai::write(*e, static_cast<zarn_ai::Difficulty>(d));
        zarn_ai::write(*e, static_cast<zarn_ai::Persona>(p));
      }
      seeds.emplace_back("slot-" + std::to_string(d) + "-" + std::to_string(p), one);
    }
  }
  seeds.emplace_back("all", all);
  return seeds;
}
