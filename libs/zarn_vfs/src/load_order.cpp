// The load order of the enabled mods, the install archives they replace, and mounting the install,
// the built-in layer and the mods into one file system.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "mods_detail.hpp"
#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_vfs/mods.hpp"

namespace zarn_vfs::mods {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBaseLayer = "base";
constexpr std::string_view kBuiltinLayer = "solvane";
constexpr std::string_view kCycleJoin = " \xE2\x86\x92 ";  // " → "

std::optional<std::vector<std::uint64_t>> read_version(std::string_view text) {
  text = zarn_base::unicode_trim(text);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) {
    text.remove_prefix(1);
  }
  text = text.substr(0, text.find_first_of("-+"));
  if (text.empty()) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> numbers;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at != text.size() && text[at] != '.') {
      continue;
    }
    const std::string_view piece = text.substr(start, at - start);
    start = at + 1;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    // from_chars takes leading digits only, and refuses a sign, an empty piece and overflow.
    if (error != std::errc() || end == piece.data() || piece.front() < '0' || piece.front() > '9') {
      return std::nullopt;
    }
    numbers.push_back(number);
  }
  return numbers;
}

// A declared archive name: trimmed and lower-cased, kept when not empty and without separators.
std::optional<std::string> declared_name(std::string_view entry) {
  std::string name = zarn_base::unicode_lower(zarn_base::unicode_trim(entry));
  if (name.empty() || name.find_first_of("/\\") != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

struct Resolver {
  std::map<std::string, const ModInfo*> by_id;
  std::map<std::string, std::vector<std::string>> edges;
  std::map<std::string, bool> done;  // false while being visited
  std::vector<std::string> path;
  std::vector<const ModInfo*> result;

  std::expected<void, ModError> visit(const std::string& id) {
    if (const auto mark = done.find(id); mark != done.end()) {
      if (mark->second) {
        return {};
      }
      const auto first = std::find(path.begin(), path.end(), id);
      std::string cycle;
      for (auto it = first; it != path.end(); ++it) {
        cycle += *it;
        cycle += kCycleJoin;
      }
      cycle += id;
      return std::unexpected(ModError::Cycle{std::move(cycle)});
    }
    if (path.size() > kMaxLoadDepth) {
      return std::unexpected(ModError::Depth{id});
    }
    done[id] = false;
    path.push_back(id);
    if (const auto found = edges.find(id); found != edges.end()) {
      // Copied: visiting adds marks, never edges, but the list is read while recursing.
      for (const auto& before : std::vector<std::string>(found->second)) {
        if (auto visited = visit(before); !visited) {
          return visited;
        }
      }
    }
    path.pop_back();
    done[id] = true;
    result.push_back(by_id.at(id));
    return {};
  }

  // Whether `from` already loads after `target`, directly or through others.
  bool reaches(const std::string& from, const std::string& target) const {
    std::vector<std::string> stack = {from};
    std::set<std::string> seen;
    while (!stack.empty()) {
      const std::string id = std::move(stack.back());
      stack.pop_back();
      if (id == target) {
        return true;
      }
      if (!seen.insert(id).second) {
        continue;
      }
      if (const auto found = edges.find(id); found != edges.end()) {
        stack.insert(stack.end(), found->second.begin(), found->second.end());
      }
    }
    return false;
  }
};

std::string file_names(const std::vector<fs::path>& archives) {
  std::string out;
  for (const auto& archive : archives) {
    if (!out.empty()) {
      out += ", ";
    }
    out += zarn_base::utf8_lossy(archive.filename().native());
  }
  return out;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) {
    return text;
  }
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::optional<bool> version_older(std::string_view a, std::string_view b) {
  const auto first = read_version(a);
  const auto second = read_version(b);
  if (!first || !second) {
    return std::nullopt;
  }
  const std::size_t positions = std::max(first->size(), second->size());
  for (std::size_t i = 0; i < positions; ++i) {
    const std::uint64_t x = i < first->size() ? (*first)[i] : 0;
    const std::uint64_t y = i < second->size() ? (*second)[i] : 0;
    if (x != y) {
      return x < y;
    }
  }
  return false;
}

std::expected<std::vector<const ModInfo*>, ModError> resolve_load_order(const std::vector<ModInfo>& mods,
                                                                         const std::vector<std::string>& enabled) {
  Resolver resolver;
  for (const auto& mod : mods) {
    resolver.by_id.insert_or_assign(mod.manifest.id, &mod);
  }
  const std::set<std::string> on(enabled.begin(), enabled.end());
  for (const auto& id : enabled) {
    const auto found = resolver.by_id.find(id);
    if (found == resolver.by_id.end()) {
      return std::unexpected(ModError::Missing{id});
    }
    const ModManifest& manifest = found->second->manifest;
    for (const auto& dependency : manifest.depends) {
      if (!on.contains(dependency)) {
        return std::unexpected(ModError::MissingDependency{.module = id, .dependency = dependency});
      }
    }
    for (const auto& other : manifest.conflicts) {
      if (other != id && on.contains(other)) {
        return std::unexpected(ModError::Conflict{.module = id, .other = other});
      }
    }
    if (version_older(kEngineVersion, manifest.requires_solvane) == true) {
      return std::unexpected(ModError::NeedsNewer{
          .module = id, .version = std::string(zarn_base::unicode_trim(manifest.requires_solvane))});
    }
  }
  for (const auto& id : enabled) {
    resolver.edges.try_emplace(id, resolver.by_id.at(id)->manifest.depends);
  }
  for (const auto& id : enabled) {
    for (const auto& after : resolver.by_id.at(id)->manifest.load_after) {
      auto& before = resolver.edges[id];
      if (!on.contains(after) || after == id || std::find(before.begin(), before.end(), after) != before.end()) {
        continue;
      }
      // Of two mods that name each other, the entry met first stands; the other would close a cycle.
      if (!resolver.reaches(after, id)) {
        resolver.edges[id].push_back(after);
      }
    }
  }
  for (const auto& id : enabled) {
    if (auto visited = resolver.visit(id); !visited) {
      return std::unexpected(std::move(visited.error()));
    }
  }
  return std::move(resolver.result);
}

std::set<std::string> replaces(const ModInfo& mod) {
  std::set<std::string> names;
  const auto add_own = [&](const fs::path& archive) {
    if (const auto name = detail::last_name(archive)) {
      names.insert(zarn_base::unicode_lower(zarn_base::utf8_lossy(*name)));
    }
  };
  if (mod.is_archive) {
    add_own(mod.path);
  } else if (auto archives = archive_files(mod.path)) {
    for (const auto& archive : *archives) {
      add_own(archive);
    }
  }
  for (const auto& entry : mod.manifest.replaces) {
    if (auto name = declared_name(entry)) {
      names.insert(std::move(*name));
    }
  }
  if (mod.manifest.id == detail::kClaimingModId) {
    for (const auto claimed : detail::kClaimedArchives) {
      if (claimed.find_first_of("/\\") == std::string_view::npos) {
        names.emplace(claimed);
      }
    }
  }
  return names;
}

std::vector<std::string> replaced_archives(const fs::path& install_dir, const std::vector<const ModInfo*>& mods) {
  std::set<std::string> wanted;
  for (const ModInfo* mod : mods) {
    wanted.merge(replaces(*mod));
  }
  if (wanted.empty()) {
    return {};
  }
  std::vector<fs::path> legacy;
  for (const auto& mod : game_folder_mods(install_dir)) {
    legacy.insert(legacy.end(), mod.archives.begin(), mod.archives.end());
  }
  std::vector<std::string> out;
  auto archives = archive_files(install_dir);
  if (archives) {
    for (const auto& archive : *archives) {
      if (std::find(legacy.begin(), legacy.end(), archive) != legacy.end()) {
        continue;
      }
      std::string name = zarn_base::utf8_lossy(archive.filename().native());
      if (wanted.contains(zarn_base::unicode_lower(name))) {
        out.push_back(std::move(name));
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

Mounted mount(const std::optional<fs::path>& install_dir, const std::optional<fs::path>& builtin,
              const std::vector<const ModInfo*>& mods, const std::function<std::string(const ModInfo&)>& layer_name) {
  // Every mod's layer is built before anything is mounted, so a broken mod is found first.
  std::vector<Layer> layers;
  std::optional<ModError> problem;
  for (const ModInfo* mod : mods) {
    Renames renames(mod->manifest.rename);
    const std::string name = layer_name(*mod);
    auto layer = mod->is_archive ? Layer::archive(mod->path, name, std::move(renames))
                                 : Layer::mod_dir(mod->path, name, std::move(renames));
    if (!layer) {
      // The message names the mod by its folder or file name, not by where it lies.
      problem = ModError::Unreadable{
          .id = mod->manifest.id,
          .message = replace_all(layer.error().message(), detail::shown(mod->path), detail::last_name_text(mod->path))};
      layers.clear();
      break;
    }
    layers.push_back(std::move(*layer));
  }

  Mounted mounted{.loaded = std::vector<std::string>{}};
  if (install_dir) {
    mounted.replaced = replaced_archives(*install_dir, problem ? std::vector<const ModInfo*>{} : mods);
    mounted.game_folder = game_folder_mods(*install_dir);
  }
  std::vector<std::string> left_out = mounted.replaced;
  for (const auto& legacy : mounted.game_folder) {
    detail::log().info(
        "{} is in the game's folder, made for its own engine: its archives are left out of the original game ({})",
        legacy.name, file_names(legacy.archives));
    for (const auto& archive : legacy.archives) {
      std::string name = zarn_base::utf8_lossy(archive.filename().native());
      const bool listed = std::any_of(mounted.replaced.begin(), mounted.replaced.end(),
                                      [&](const std::string& replaced) { return zarn_base::ascii_iequals(replaced, name); });
      if (!listed) {
        left_out.push_back(std::move(name));
      }
    }
  }
  if (install_dir) {
    if (auto base = mounted.vfs.mount_install(*install_dir, kBaseLayer, left_out); !base) {
      mounted.base_error = std::move(base.error());
    }
  }
  if (builtin) {
    if (auto built_in = mounted.vfs.mount_mod_dir(*builtin, kBuiltinLayer); !built_in) {
      mounted.builtin_error = std::move(built_in.error());
    }
  }
  if (problem) {
    mounted.loaded = std::unexpected(std::move(*problem));
    return mounted;
  }
  for (std::size_t index = 0; index < layers.size(); ++index) {
    mounted.vfs.mount_layer(std::move(layers[index]));
    mounted.loaded->push_back(mods[index]->manifest.id);
  }
  return mounted;
}

Mounted mount_enabled(const std::optional<fs::path>& install_dir, const std::optional<fs::path>& builtin,
                      const std::vector<ModInfo>& mods, const std::vector<std::string>& enabled) {
  auto order = resolve_load_order(mods, enabled);
  if (!order) {
    Mounted mounted = mount(install_dir, builtin, {}, [](const ModInfo& mod) { return mod.manifest.id; });
    mounted.loaded = std::unexpected(std::move(order.error()));
    return mounted;
  }
  return mount(install_dir, builtin, *order, [](const ModInfo& mod) { return mod.manifest.id; });
}

}  // namespace zarn_vfs::mods
