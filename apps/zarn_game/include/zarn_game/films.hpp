// Films and highlights as the battle controller holds them: the highlight tally and its chronicle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn_solvane::films {

// A fact of the battle worth a highlight.
struct Fact {
  std::uint64_t tick = 0;
  std::string text;
};

struct Tally {
  std::vector<Fact> chronicle;
  // Forgets the chronicle's facts after `tick`.
  void forget_after(std::uint64_t tick) {
    std::erase_if(chronicle, [tick](const Fact& fact) { return fact.tick > tick; });
  }
};

}  // namespace zarn_solvane::films
