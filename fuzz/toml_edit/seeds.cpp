#include "seeds.hpp"
#include "zarn_vfs/testing/manifests.hpp"

ZARN_FUZZ_SEEDS(toml_edit) {
  std::vector<zarn_fuzz::Seed> seeds;
  for (const auto& [name, manifest] : zarn_vfs::testing::sample_manifests()) {
    seeds.emplace_back(name + ".toml", zarn_base::to_bytes(manifest.to_toml()));
  }
  seeds.emplace_back("hand.toml",
                     zarn_base::to_bytes("# a mod\nid = \"cool\"  # id\nname = 'Cool'\ndepends = \"Core\"\n\n"
                                         "theme = { accent = \"#fff\", sides.arm = { dim = \"#000\" } }\n"
                                         "media.banner = \"b.png\"\n\n[links]\nhome = \"https://a\"\n"
                                         "[[extra]]\nx = [1,\n 2, # two\n]\n"));
  seeds.emplace_back("tables.toml", zarn_base::to_bytes("id = 'a'\nname = 'b'\n[theme.sides.Arm]\naccent = '#f00'\n"
                                                        "[theme]\nfont = 'f.ttf'\n[media]\nbanner = 'x'\nkept = 1\n"));
  return seeds;
}
