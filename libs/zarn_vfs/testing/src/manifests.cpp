#include "zarn_vfs/testing/manifests.hpp"

namespace zarn_vfs::testing {

mods::ModManifest full_manifest() {
  mods::ModManifest m;
  m.id = "full_mod";
  m.name = "Full \"Mod\" \\ with\ttabs\nand lines \x01\x7F \xC3\x9C";
  m.version = "1.2.3";
  m.description = "";
  m.authors = {"A", "", "C"};
  m.depends = {"core"};
  m.load_after = {"x", "y"};
  m.conflicts = {"other"};
  m.requires_solvane = "1.0.7";
  m.source = "https://example.org/mod";
  m.rename = {{"MyUnits", "units"}, {"deep/path", "guis"}, {"with space", "weapons"}};
  m.replaces = {"kalmur4.hpi"};
  m.tags = {"Maps", "Big one"};
  m.media = {.banner = "media/banner.png", .preview = "", .icon = "i.png", .screenshots = {"a.png", "b.png"}};
  m.links = {{"Forum", "https://f"}, {"a.b", "https://g"}, {"", "https://empty-label"}};
  m.theme.look.accent = "#ff8800";
  m.theme.look.bar_texture = "bar.png";
  m.theme.font = "font.ttf";
  m.theme.classic = {.text = "#fff", .pressed = "#000"};
  m.theme.sides["Arm"].accent = "#00f";
  m.theme.sides["Core Side"].panel_texture = "core.png";
  m.theme.sides["empty"];  // a side that sets nothing still counts
  return m;
}

std::vector<std::pair<std::string, mods::ModManifest>> sample_manifests() {
  mods::ModManifest minimal;
  minimal.id = "x";
  minimal.name = "n";
  auto only_side = minimal;
  only_side.theme.sides["s"];
  auto only_classic = minimal;
  only_classic.theme.classic.dim = "#123";
  auto only_media = minimal;
  only_media.media.screenshots = {""};
  return {{"full", full_manifest()},
          {"minimal", minimal},
          {"only-side", only_side},
          {"only-classic", only_classic},
          {"only-media", only_media}};
}

}  // namespace zarn_vfs::testing
