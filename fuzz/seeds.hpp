// Registration of seed-corpus writers for the fuzz targets.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_fuzz {

// One seed: a file name within the target's corpus folder and its bytes.
using Seed = std::pair<std::string, zarn_base::Bytes>;
using SeedWriter = std::function<std::vector<Seed>()>;

struct SeedRegistry {
  static std::vector<std::pair<std::string, SeedWriter>>& all() {
    static std::vector<std::pair<std::string, SeedWriter>> writers;
    return writers;
  }
  SeedRegistry(std::string target, SeedWriter writer) { all().emplace_back(std::move(target), std::move(writer)); }
};

}  // namespace zarn_fuzz

#define ZARN_FUZZ_SEEDS_CAT2(a, b) a##b
#define ZARN_FUZZ_SEEDS_CAT(a, b) ZARN_FUZZ_SEEDS_CAT2(a, b)
// ZARN_FUZZ_SEEDS(hpi) { return {{"name", bytes}, ...}; }
#define ZARN_FUZZ_SEEDS(target)                                                                 \
  static std::vector<zarn_fuzz::Seed> ZARN_FUZZ_SEEDS_CAT(seeds_for_, target)();                \
  static const zarn_fuzz::SeedRegistry ZARN_FUZZ_SEEDS_CAT(seed_registry_, target){             \
      #target, &ZARN_FUZZ_SEEDS_CAT(seeds_for_, target)};                                       \
  static std::vector<zarn_fuzz::Seed> ZARN_FUZZ_SEEDS_CAT(seeds_for_, target)()
