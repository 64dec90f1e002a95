// Mounting the classic game's folder as it was shipped, without the legacy mods installed into it.
#include "zarn_vfs/mods.hpp"
#include "zarn_vfs/vfs.hpp"

namespace zarn_vfs {

std::expected<void, VfsError> Vfs::mount_game_dir_without(const std::filesystem::path& game_dir,
                                                          std::string_view name,
                                                          const std::vector<std::string>& left_out) {
  std::vector<std::string> without = left_out;
  for (const auto& legacy : mods::game_folder_mods(game_dir)) {
    for (const auto& archive : legacy.archives) {
      without.push_back(archive.filename().native());
    }
  }
  if (auto loose = mount_loose_renamed(game_dir, name, true, Renames()); !loose) {
    return loose;
  }
  return mount_archives_without(game_dir, name, Renames(), without);
}

}  // namespace zarn_vfs
