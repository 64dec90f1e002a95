// Reads arbitrary text as an editable TOML document and as a mod manifest: written back without
// edits it must give the same bytes, and a manifest written into it must read back as written.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zarn_toml/edit.hpp"
#include "zarn_vfs/mods/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto document = zarn_toml::edit::Document::parse(text);
  if (!document) {
    return 0;
  }
  if (document->text() != text) {
    __builtin_trap();
  }
  const auto manifest = zarn_vfs::mods::ModManifest::from_toml(text);
  if (!manifest) {
    return 0;
  }
  const auto unchanged = zarn_vfs::mods::manifest::write_manifest(text, *manifest);
  if (!unchanged || *unchanged != text) {
    __builtin_trap();
  }
  // A changed manifest written into the document reads back as written.
  auto changed = *manifest;
  changed.version += ".1";
  changed.tags.push_back("fuzz");
  changed.theme.look.accent = "#123456";
  changed.theme.sides["Arm"].dim = "#000000";
  changed.media = {};
  changed.links["site"] = "https://example.org";
  const auto written = zarn_vfs::mods::manifest::write_manifest(text, changed);
  if (!written) {
    __builtin_trap();
  }
  const auto back = zarn_vfs::mods::ModManifest::from_toml(*written);
  if (!back || !(*back == changed)) {
    __builtin_trap();
  }
  return 0;
}
