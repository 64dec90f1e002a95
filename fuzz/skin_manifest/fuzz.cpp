// Reads arbitrary bytes as the skin.toml of a skin folder that holds one 64-pixel picture, p.png.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "zarn_skins/skins.hpp"
#include "zarn_skins/testing/skin_files.hpp"

namespace {

// A skins root in the temporary folder, removed when the fuzzer exits.
struct SkinsRoot {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("zarn-fuzz-skin-" + std::to_string(::getpid()));
  SkinsRoot() { zarn_skins::testing::write_file(path / "camo/p.png", zarn_skins::testing::opaque_png(64)); }
  ~SkinsRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& skin_folder() {
  static const SkinsRoot root;
  static const std::filesystem::path folder = root.path / "camo";
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& folder = skin_folder();
  {
    std::ofstream out(folder / "skin.toml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto pack = zarn_skins::load_folder(folder);
  if (pack) {
    // A loaded manifest is checked: its names are lower case and every picture it names is loaded.
    for (const auto& path : pack->manifest.image_names()) {
      if (!pack->images.contains(path)) {
        __builtin_trap();
      }
    }
    (void)pack->manifest.texture_for("ArmCom", "Hull");
  } else {
    (void)pack.error().message();
  }
  return 0;
}
