// Writes each sample manifest as the TOML document the engine writes (<name>.toml) and its values
// as JSON (<name>.json), for a check with an independent TOML reader: manifest_samples <folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "zarn_vfs/testing/manifests.hpp"

namespace {

using nlohmann::ordered_json;
using zarn_vfs::mods::Look;

ordered_json look_json(const Look& look) {
  ordered_json out = ordered_json::object();
  for (const auto key : Look::kKeys) {
    out[std::string(key)] = *look.field(key);
  }
  return out;
}

// Every field, set or not: the reader's side fills in what the document leaves out.
ordered_json manifest_json(const zarn_vfs::mods::ModManifest& m) {
  ordered_json theme = look_json(m.theme.look);
  theme["font"] = m.theme.font;
  theme["classic"] = {{"text", m.theme.classic.text},
                      {"button_text", m.theme.classic.button_text},
                      {"dim", m.theme.classic.dim},
                      {"pressed", m.theme.classic.pressed}};
  theme["sides"] = ordered_json::object();
  for (const auto& [side, look] : m.theme.sides) {
    theme["sides"][side] = look_json(look);
  }
  return {{"id", m.id},
          {"name", m.name},
          {"version", m.version},
          {"description", m.description},
          {"authors", m.authors},
          {"depends", m.depends},
          {"load_after", m.load_after},
          {"conflicts", m.conflicts},
          {"requires_solvane", m.requires_solvane},
          {"source", m.source},
          {"rename", m.rename},
          {"replaces", m.replaces},
          {"tags", m.tags},
          {"media",
           {{"banner", m.media.banner},
            {"preview", m.media.preview},
            {"icon", m.media.icon},
            {"screenshots", m.media.screenshots}}},
          {"links", m.links},
          {"theme", theme}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: manifest_samples <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  for (const auto& [name, manifest] : zarn_vfs::testing::sample_manifests()) {
    std::ofstream(folder / (name + ".toml"), std::ios::binary) << manifest.to_toml();
    std::ofstream(folder / (name + ".json"), std::ios::binary) << manifest_json(manifest).dump();
  }
  return 0;
}
