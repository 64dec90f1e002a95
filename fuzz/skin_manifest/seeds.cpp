#include "seeds.hpp"

ZARN_FUZZ_SEEDS(skin_manifest) {
  std::vector<zarn_fuzz::Seed> seeds;
  seeds.emplace_back("full.toml",
                     zarn_base::to_bytes("format = 2\nid = \"camo\"\nname = \"Camo\"\nauthor = \"Me\"\n"
                                         "description = \"Two\\nlines\"\n[livery]\ncolours = [\"#4f5d34\", \"5f4a32\"]\n"
                                         "trim = \"#c9a646\"\npattern = \"blotch\"\nscale = 1.5\nseed = 9\nwear = 0.2\n"
                                         "original = true\n[textures]\nHull = \"p.png\"\n\"*\" = \"p.png\"\n"
                                         "[units.ArmCom.textures]\n\"*\" = \"p.png\"\n"));
  seeds.emplace_back("format1.toml",
                     zarn_base::to_bytes("format = 1\nid = \"camo\"\nname = \"C\"\nbase = \"christmas\"\n"
                                         "[textures]\n_heritage_detail = \"d.png\"\nhull = \"p.png\"\n"));
  seeds.emplace_back("bad.toml", zarn_base::to_bytes("format = 2\nid = \"camo\"\nname = \"C\"\nbase = \"x\"\n"));
  return seeds;
}
