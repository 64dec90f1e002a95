#include "seeds.hpp"
#include "zarn_vfs/testing/manifests.hpp"

ZARN_FUZZ_SEEDS(mod_manifest) {
  std::vector<zarn_fuzz::Seed> seeds;
  for (const auto& [name, manifest] : zarn_vfs::testing::sample_manifests()) {
    seeds.emplace_back(name + ".toml", zarn_base::to_bytes(manifest.to_toml()));
  }
  seeds.emplace_back("loose.toml", zarn_base::to_bytes("id = \"My_Mod\"\nname = \"N\"\nversion = 1.0\n"
                                                       "depends = \"Core\"\ntags = [\"a\", 1]\nlinks = \"x\"\n"
                                                       "[theme]\nclassic = 3\n[theme.sides.arm]\naccent = \" #f00 \"\n"));
  return seeds;
}
