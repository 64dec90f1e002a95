// Implicit manifests, the renames of mods without a manifest (with their cache) and the legacy mods
// installed straight into the classic game's folder (with theirs).
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <span>
#include <tuple>

#include <fmt/format.h>

#include "mods_detail.hpp"
#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_vfs/mods.hpp"
#include "zarn_vfs/package.hpp"

namespace zarn_vfs::mods {
namespace {

namespace fs = std::filesystem;
using package::ContentCounts;

constexpr std::string_view kLegacyDescription = "Legacy Kalmurra content";
constexpr std::size_t kMaxIdCharacters = 60;
constexpr std::string_view kFallbackId = "game-folder-mod";

// The fingerprint of one file: its name (or path), size and modification time.
struct ScanStamp {
  fs::path name;
  std::uint64_t size = 0;
  std::optional<std::pair<std::int64_t, std::int64_t>> modified;  // seconds, nanoseconds

  friend bool operator==(const ScanStamp& a, const ScanStamp& b) {
    return a.name == b.name && a.size == b.size && a.modified == b.modified;
  }
};

std::optional<ScanStamp> stamp_of(const fs::path& path, fs::path name, bool follow_links) {
  struct stat info {};
  const int status = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (status != 0) {
    return std::nullopt;
  }
  return ScanStamp{std::move(name), static_cast<std::uint64_t>(info.st_size),
                   std::pair<std::int64_t, std::int64_t>{info.st_mtim.tv_sec, info.st_mtim.tv_nsec}};
}

// A community mod that was installed into the game folder, recognised by its marker archive.
struct KnownMod {
  std::string_view marker;
  std::span<const std::string_view> members;
  std::string_view id;
  std::string_view name;
};
constexpr std::string_view kAshenTide[] = {"ashtide.ufo",  "ashtide1.ufo", "ashtide2.ufo", "ashtide3.ufo",
                                           "ashunits.ufo", "ashweap.ufo",  "ashmaps.ufo",  "ashsound.ufo"};
constexpr std::string_view kIronReach[] = {"ironreach.hpi", "irmaps.hpi"};
const KnownMod kKnownMods[] = {
    {"ashtide.ufo", kAshenTide, "ashen_tide", "Ashen Tide"},
    {"ironreach.hpi", kIronReach, "iron_reach", "Iron Reach"},
};

// The cache of implicit renames: mod path -> (stamps, renames).
struct RenameCache {
  std::mutex lock;
  std::map<fs::path, std::pair<std::vector<ScanStamp>, RenameMap>> entries;
};
RenameCache& renames_cache() {
  static RenameCache cache;
  return cache;
}

// The cache of legacy game-folder mods: the last folder asked about.
struct KeptSlot {
  fs::path game_dir;
  std::vector<ScanStamp> stamps;
  std::vector<GameFolderMod> mods;
};
struct KeptCache {
  std::mutex lock;
  std::optional<KeptSlot> slot;
};
KeptCache& kept_cache() {
  static KeptCache cache;
  return cache;
}

std::vector<fs::path> archives_in(const fs::path& dir) {
  auto archives = archive_files(dir);
  return archives ? std::move(*archives) : std::vector<fs::path>{};
}

void merge(ContentCounts& into, const ContentCounts& counts) {
  for (const auto& [folder, kinds] : counts) {
    auto& target = into[folder];
    for (const auto& [kind, count] : kinds) {
      target[kind] += count;
    }
  }
}

// Pieces of one side of a rename entry: trimmed, trailing separators dropped, split at either
// separator with empty pieces kept.
std::vector<std::string_view> rename_pieces(std::string_view side) {
  side = zarn_base::unicode_trim(side);
  while (!side.empty() && (side.back() == '/' || side.back() == '\\')) {
    side.remove_suffix(1);
  }
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= side.size(); ++at) {
    if (at == side.size() || side[at] == '/' || side[at] == '\\') {
      pieces.push_back(side.substr(start, at - start));
      start = at + 1;
    }
  }
  return pieces;
}

// The stamps of a mod folder beyond its own: its archives and the files of its rename folders,
// sorted; nothing when something cannot be read or there are too many files to cache.
std::optional<std::vector<ScanStamp>> folder_stamps(const fs::path& folder) {
  std::vector<ScanStamp> stamps;
  for (const auto& archive : archives_in(folder)) {
    auto stamp = stamp_of(archive, archive.filename(), true);
    if (!stamp) {
      return std::nullopt;
    }
    stamps.push_back(std::move(*stamp));
  }
  for (const auto& rename_folder : rename_folders(folder)) {
    std::vector<std::pair<fs::path, fs::path>> stack = {{rename_folder, rename_folder.filename()}};
    while (!stack.empty()) {
      const auto [dir, relative] = std::move(stack.back());
      stack.pop_back();
      std::error_code error;
      fs::directory_iterator listing(dir, error);
      if (error) {
        return std::nullopt;
      }
      for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) {
          break;
        }
        std::error_code kind_error;
        const auto status = listing->symlink_status(kind_error);
        if (kind_error) {
          continue;
        }
        const fs::path name = listing->path().filename();
        if (fs::is_directory(status)) {
          stack.emplace_back(listing->path(), relative / name);
        } else if (fs::is_regular_file(status)) {
          auto stamp = stamp_of(listing->path(), relative / name, false);
          if (!stamp) {
            continue;
          }
          stamps.push_back(std::move(*stamp));
          if (stamps.size() > kMaxRenameStamps) {
            return std::nullopt;
          }
        }
      }
    }
  }
  std::sort(stamps.begin(), stamps.end(), [](const ScanStamp& a, const ScanStamp& b) {
    return std::tie(a.name.native(), a.size, a.modified) < std::tie(b.name.native(), b.size, b.modified);
  });
  return stamps;
}

void unite(RenameMap& into, const RenameMap& renames) {
  for (const auto& [key, value] : renames) {
    into.insert_or_assign(key, value);
  }
}

// One archive of the game folder that is not the classic game's own.
struct Found {
  fs::path path;
  std::string name;  // the file name, lower case
  RenameMap renames;
  std::uint64_t size = 0;
};

std::vector<Found> scan_game_folder(const fs::path& game_dir) {
  std::vector<Found> found;
  for (const auto& archive : archives_in(game_dir)) {
    std::string name = zarn_base::unicode_lower(zarn_base::utf8_lossy(archive.filename().native()));
    if (detail::is_classic_archive(name)) {
      continue;
    }
    const auto counts = package::archive_contents(archive);
    if (!counts) {
      continue;
    }
    const auto stamp = stamp_of(archive, {}, true);
    found.push_back(Found{archive, std::move(name), package::detected_renames(*counts, {}), stamp ? stamp->size : 0});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.name, a.path) < std::tie(b.name, b.path);
  });
  return found;
}

std::string group_base_id(const std::string& stem) {
  const std::string lower = zarn_base::unicode_lower(stem);
  // The first 60 characters (not bytes): a character starts at every byte that is not a continuation.
  std::size_t end = 0;
  std::size_t characters = 0;
  while (end < lower.size()) {
    if ((static_cast<unsigned char>(lower[end]) & 0xC0) != 0x80) {
      if (characters == kMaxIdCharacters) {
        break;
      }
      ++characters;
    }
    ++end;
  }
  std::string id = lower.substr(0, end);
  while (!id.empty() && (id.back() == '.' || id.back() == ' ')) {
    id.pop_back();
  }
  return package::safe_component(id) ? id : std::string(kFallbackId);
}

std::vector<GameFolderMod> legacy_mods(const fs::path& game_dir) {
  std::vector<Found> found = scan_game_folder(game_dir);
  std::vector<GameFolderMod> result;
  std::set<std::string> claimed;

  for (const auto& known : kKnownMods) {
    const bool marked = std::any_of(found.begin(), found.end(), [&](const Found& f) {
      return f.name == known.marker && !f.renames.empty();
    });
    if (!marked) {
      continue;
    }
    GameFolderMod mod{.id = std::string(known.id), .name = std::string(known.name)};
    for (const auto& member : found) {
      if (std::find(known.members.begin(), known.members.end(), member.name) == known.members.end()) {
        continue;
      }
      claimed.insert(member.name);
      mod.archives.push_back(member.path);
      unite(mod.renames, member.renames);
    }
    result.push_back(std::move(mod));
  }

  // Archives linked, directly or through each other, by a folder of their own that they share.
  std::vector<std::vector<const Found*>> groups;
  for (const auto& candidate : found) {
    if (candidate.renames.empty() || claimed.contains(candidate.name)) {
      continue;
    }
    std::vector<const Found*> group = {&candidate};
    for (std::size_t index = groups.size(); index-- > 0;) {
      const bool shares = std::any_of(groups[index].begin(), groups[index].end(), [&](const Found* member) {
        return std::any_of(member->renames.begin(), member->renames.end(),
                           [&](const auto& entry) { return candidate.renames.contains(entry.first); });
      });
      if (shares) {
        group.insert(group.end(), groups[index].begin(), groups[index].end());
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(index));
      }
    }
    groups.push_back(std::move(group));
  }

  for (auto& group : groups) {
    std::stable_sort(group.begin(), group.end(), [](const Found* a, const Found* b) { return a->name < b->name; });
    // The largest archive names the mod; of equally large ones the first by name (of two with
    // equal names, the later).
    const Found* main = group.front();
    for (const Found* member : group) {
      if (member->size > main->size || (member->size == main->size && member->name == main->name)) {
        main = member;
      }
    }
    const std::string stem = detail::stem_text(main->path);
    const std::string base_id = group_base_id(stem);
    const auto taken = [&](const std::string& id) {
      return std::any_of(result.begin(), result.end(), [&](const GameFolderMod& mod) { return mod.id == id; });
    };
    std::string id = base_id;
    for (std::uint64_t n = 2; taken(id); ++n) {
      id = fmt::format("{}-{}", base_id, n);
    }
    GameFolderMod mod{.id = std::move(id), .name = stem};
    for (const Found* member : group) {
      mod.archives.push_back(member->path);
      unite(mod.renames, member->renames);
    }
    result.push_back(std::move(mod));
  }
  return result;
}

}  // namespace

ModManifest implicit_manifest(std::string_view name) {
  ModManifest manifest;
  manifest.id = zarn_base::unicode_lower(name);
  manifest.name = std::string(name);
  manifest.description = std::string(kLegacyDescription);
  return manifest;
}

ModManifest implicit_folder_manifest(const fs::path& folder) {
  ModManifest manifest = implicit_manifest(detail::last_name_text(folder));
  manifest.rename = kept_renames(folder, false);
  return manifest;
}

bool valid_rename(std::string_view key, std::string_view value) {
  const auto key_pieces = rename_pieces(key);
  const auto value_pieces = rename_pieces(value);
  const auto all_safe = [](const std::vector<std::string_view>& pieces) {
    return std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) { return package::safe_component(piece); });
  };
  if (!all_safe(key_pieces) || !all_safe(value_pieces)) {
    return false;
  }
  return detail::is_data_folder(zarn_base::ascii_lower(value_pieces.front()));
}

RenameMap kept_renames(const fs::path& path, bool is_archive) {
  auto own = stamp_of(path, {}, true);
  if (!own) {
    return implicit_renames(path, is_archive);
  }
  std::vector<ScanStamp> stamps = {std::move(*own)};
  if (!is_archive) {
    auto further = folder_stamps(path);
    if (!further) {
      return implicit_renames(path, is_archive);
    }
    stamps.insert(stamps.end(), std::make_move_iterator(further->begin()), std::make_move_iterator(further->end()));
  }
  auto& cache = renames_cache();
  {
    const std::lock_guard guard(cache.lock);
    const auto hit = cache.entries.find(path);
    if (hit != cache.entries.end() && hit->second.first == stamps) {
      return hit->second.second;
    }
  }
  RenameMap renames = implicit_renames(path, is_archive);
  const std::lock_guard guard(cache.lock);
  if (cache.entries.size() >= kMaxKeptRenames) {
    cache.entries.clear();
  }
  cache.entries.insert_or_assign(path, std::pair{std::move(stamps), renames});
  return renames;
}

RenameMap implicit_renames(const fs::path& path, bool is_archive) {
  ContentCounts counts;
  if (is_archive) {
    if (auto archive = package::archive_contents(path)) {
      merge(counts, *archive);
    }
    return package::detected_renames(counts, {});
  }
  for (const auto& archive : archives_in(path)) {
    if (auto contents = package::archive_contents(archive)) {
      merge(counts, *contents);
    }
  }
  std::vector<fs::path> loose;
  bool complete = true;
  for (const auto& folder : rename_folders(path)) {
    if (!collect_files(path, folder, false, loose)) {
      complete = false;
      break;
    }
  }
  if (complete) {
    ContentCounts loose_counts;
    for (const auto& file : loose) {
      package::count_content(loose_counts, normalize(zarn_base::utf8_lossy(file.native())));
    }
    merge(counts, loose_counts);
  }
  return package::detected_renames(counts, {});
}

std::vector<fs::path> rename_folders(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) {
    return out;
  }
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    if (error) {
      break;
    }
    const std::string name = listing->path().filename().native();
    if (!zarn_base::is_utf8(name) || !package::rename_matters(zarn_base::ascii_lower(name))) {
      continue;
    }
    std::error_code kind_error;
    if (fs::is_directory(fs::symlink_status(listing->path(), kind_error))) {
      out.push_back(listing->path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<GameFolderMod> game_folder_mods(const fs::path& game_dir) {
  std::vector<ScanStamp> stamps;
  for (const auto& archive : archives_in(game_dir)) {
    auto stamp = stamp_of(archive, archive, true);
    stamps.push_back(stamp ? std::move(*stamp) : ScanStamp{archive, 0, std::nullopt});
  }
  auto& cache = kept_cache();
  {
    const std::lock_guard guard(cache.lock);
    if (cache.slot && (cache.slot->game_dir.native() == game_dir.native() ||
                        detail::ordinary_pieces(cache.slot->game_dir) == detail::ordinary_pieces(game_dir)) &&
        cache.slot->stamps == stamps) {
      return cache.slot->mods;
    }
  }
  std::vector<GameFolderMod> mods = legacy_mods(game_dir);
  const std::lock_guard guard(cache.lock);
  cache.slot = KeptSlot{game_dir, std::move(stamps), mods};
  return mods;
}

}  // namespace zarn_vfs::mods
