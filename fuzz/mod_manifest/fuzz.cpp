// Reads arbitrary bytes as a mod manifest file, through the same file read the mod scan uses, and
// checks that what reads writes back to an equal manifest.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "zarn_vfs/mods.hpp"

namespace {

// One in-memory file, rewritten for every input.
const std::string& manifest_path() {
  static const std::string path = [] {
    const int fd = ::memfd_create("mod.toml", 0);
    if (fd < 0) {
      __builtin_trap();
    }
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

int manifest_fd() { return std::stoi(manifest_path().substr(std::string("/proc/self/fd/").size())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = manifest_fd();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    __builtin_trap();
  }
  const auto text = zarn_vfs::mods::read_manifest(manifest_path());
  if (!text) {
    return 0;
  }
  const auto manifest = zarn_vfs::mods::ModManifest::from_toml(*text);
  if (!manifest) {
    return 0;
  }
  // A manifest as read has its id and relation lists in lower case, so it must survive writing.
  const auto again = zarn_vfs::mods::ModManifest::from_toml(manifest->to_toml());
  if (!again || !(*again == *manifest)) {
    __builtin_trap();
  }
  (void)manifest->theme.colour("arm", "accent");
  (void)manifest->theme.texture("core", "bar");
  return 0;
}
