// Arbitrary bytes as config.toml: loading never crashes, and whatever loads is written back as a
// file that loads again to the same record.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <fmt/format.h>

#include "zarn_config/config.hpp"
#include "zarn_config/folders.hpp"
#include "zarn_toml/writer.hpp"

namespace {

// A file in memory when the system has a memory folder; removed after every input.
const std::filesystem::path& scratch_file() {
  static const std::filesystem::path file = [] {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    return base / fmt::format("zarn-fuzz-config-{}.toml", ::getpid());
  }();
  return file;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    ::abort();
  }
}

std::expected<zarn_config::Config, zarn_config::LoadError> load(std::string_view bytes) {
  write_file(scratch_file(), bytes);
  auto loaded = zarn_config::Config::try_load_from(scratch_file());
  std::filesystem::remove(scratch_file());
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto loaded = load(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!loaded) {
    (void)loaded.error().message();
    return 0;
  }
  zarn_config::Config config = std::move(*loaded);
  const std::string text = zarn_toml::write(config.to_ordered());
  if (text.size() > zarn_config::kSettingsLimitBytes) {
    return 0;
  }
  auto again = load(text);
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
