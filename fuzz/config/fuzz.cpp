// Arbitrary bytes as config.toml: loading never crashes, and whatever loads is written back as a
// file that loads again to the same record.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "zarn_config/config.hpp"
#include "zarn_config/folders.hpp"

namespace {

const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-fuzz-config-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ::abort();
    }
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = scratch_folder() / "config.toml";
  const zarn_base::ByteView bytes(reinterpret_cast<const std::byte*>(data), size);
  if (!zarn_config::write_atomic_bytes(path, bytes)) {
    ::abort();
  }
  auto loaded = zarn_config::Config::try_load_from(path);
  if (!loaded) {
    (void)loaded.error().message();
    return 0;
  }
  zarn_config::Config config = std::move(*loaded);
  if (!config.save_to(path)) {
    return 0;  // over the size limit
  }
  auto again = zarn_config::Config::try_load_from(path);
  if (!again) {
    ::abort();
  }
  // Not-a-number values equal nothing; compare once they are brought into range.
  config.sanitize();
  again->sanitize();
  if (config.gameplay != again->gameplay || config.mods != again->mods || config.keys != again->keys ||
      config.maps != again->maps || config.updates != again->updates || config.game_dir != again->game_dir) {
    ::abort();
  }
  return 0;
}
