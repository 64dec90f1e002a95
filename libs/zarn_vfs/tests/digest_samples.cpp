// Writes sample mods into a folder and prints, one JSON object a line, what an independent
// computation of their content digests needs (path, kind, renames, claims) with the digests the
// engine computes: digest_samples <folder>.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zarn_vfs/mods.hpp"

namespace {

namespace fs = std::filesystem;
using zarn_vfs::mods::ModInfo;

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string hex(const zarn_vfs::mods::Digest& digest) {
  std::string out;
  for (const auto byte : digest) out += fmt::format("{:02x}", byte);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: digest_samples <folder>\n");
    return 2;
  }
  const fs::path root = argv[1];

  // A folder mod with counted and uncounted files, a renamed folder, claims, a nested manifest, a
  // file larger than the reading block, an empty file and a link.
  const fs::path alpha = root / "Alpha";
  write(alpha / "mod.toml", "id = \"alpha\"\nname = \"Alpha\"\n");
  write(alpha / "Units/ArmCom.FBI", "[UNITINFO] { Name=Commander; }");
  write(alpha / "units/Thumbs.db", "thumbs");
  write(alpha / "MyUnits/corcom.fbi", "corcom");
  write(alpha / "docs/readme.txt", "docs");
  write(alpha / "docs/mod.toml", "nested");
  write(alpha / "readme.txt", "top readme");
  write(alpha / "extra.hpi", "not really an archive");
  write(alpha / "sounds/empty.wav", "");
  std::string big(2 * 1024 * 1024 + 12345, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  write(alpha / "textures/big.bin", big);
  fs::create_symlink(alpha / "readme.txt", alpha / "units/link.fbi");
  ModInfo alpha_mod{.path = alpha};
  alpha_mod.manifest.id = "alpha";
  alpha_mod.manifest.rename = {{"MyUnits", "Units"}, {"Docs\\", "guis"}};
  alpha_mod.manifest.replaces = {" Kalmur3.HPI ", "units/x.hpi"};

  // A lone archive named like one of the install's archives, and an empty folder mod.
  write(root / "kalmur2.hpi", "archive bytes");
  ModInfo lone{.path = root / "kalmur2.hpi", .is_archive = true};
  lone.manifest.id = "kalmur2";
  fs::create_directories(root / "empty");
  ModInfo empty{.path = root / "empty"};
  empty.manifest.id = "empty";

  for (const ModInfo* mod : {&alpha_mod, &lone, &empty}) {
    const auto digests = zarn_vfs::mods::content_digests(*mod);
    if (!digests) {
      std::fprintf(stderr, "%s: %s\n", mod->path.c_str(), digests.error().message().c_str());
      return 1;
    }
    nlohmann::json line = {{"path", mod->path.string()},
                           {"is_archive", mod->is_archive},
                           {"renames", mod->manifest.rename},
                           {"claims", zarn_vfs::mods::replaced_claims(*mod)},
                           {"v2", hex(digests->v2)},
                           {"v1", hex(digests->v1)}};
    std::printf("%s\n", line.dump().c_str());
  }
  return 0;
}
