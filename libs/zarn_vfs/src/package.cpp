#include "zarn_vfs/package.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "zarn_base/text.hpp"
#include "zarn_formats/hpi.hpp"
#include "zarn_vfs/vfs.hpp"

namespace zarn_vfs::package {
namespace {

// The classic game's own data folders: they never stand for another folder.
constexpr std::array<std::string_view, 21> kGameFolders = {
    "ai",      "anims",    "bitmaps", "camps",    "download", "effects",   "features",
    "fonts",   "gamedata", "guis",    "maps",     "menus",    "music",     "objects3d",
    "palettes", "scripts", "sounds",  "textures", "unitpics", "units",     "weapons"};

// Folders that are renamed into, beside those a candidate names.
constexpr std::array<std::string_view, 6> kRenameTargets = {"guis",     "units",    "weapons",
                                                            "unitpics", "gamedata", "download"};

constexpr std::array<std::string_view, 7> kDeviceNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};

// Decodes one UTF-8 character at `at`, advancing it; -1 for an invalid sequence.
std::int32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::int32_t value = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return -1;
  }
  if (at + length > text.size()) {
    return -1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      return -1;
    }
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  at += length;
  return value;
}

bool is_reserved_device(std::string_view stem) {
  const std::string upper = zarn_base::ascii_upper(stem);
  if (std::find(kDeviceNames.begin(), kDeviceNames.end(), upper) != kDeviceNames.end()) {
    return true;
  }
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) {
    return false;
  }
  // Exactly one more character: a digit or one of the superscript digits ¹ ² ³.
  const std::string_view rest = std::string_view(upper).substr(3);
  if (rest.size() == 1) {
    return rest[0] >= '0' && rest[0] <= '9';
  }
  return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

}  // namespace

std::string PackageError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Unsafe>) {
          return fmt::format("unsafe package content: {}", e.detail);
        } else if constexpr (std::is_same_v<T, NoUnpacker>) {
          return fmt::format("no program to unpack archives was found (install 7-Zip from {})", kSevenZipPage);
        } else if constexpr (std::is_same_v<T, Unpack>) {
          return fmt::format("{} could not unpack {}: {}", e.tool, e.file, e.message);
        } else if constexpr (std::is_same_v<T, Incomplete>) {
          return fmt::format("only part of {} could be unpacked; install 7-Zip ({}) and try again", e.file,
                             kSevenZipPage);
        } else if constexpr (std::is_same_v<T, NoContent>) {
          return "no Kalmurra content was found in the package";
        } else if constexpr (std::is_same_v<T, Manifest>) {
          return fmt::format("the package's {} does not read: {}", e.path, e.message);
        } else if constexpr (std::is_same_v<T, Io>) {
          return fmt::format("{}: {}", e.path, e.source.message());
        } else {
          return "cancelled";
        }
      },
      kind_);
}

bool safe_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  if (name.back() == ' ' || name.back() == '.') {
    return false;
  }
  constexpr std::string_view kReserved = "<>:\"/\\|?*";
  for (std::size_t at = 0; at < name.size();) {
    const std::int32_t c = next_code_point(name, at);
    if (c < 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      return false;
    }
    if (c < 0x80 && kReserved.find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  return !is_reserved_device(name.substr(0, name.find('.')));
}

std::optional<std::pair<std::string_view, std::string_view>> rename_candidate(std::string_view name) {
  using Candidate = std::pair<std::string_view, std::string_view>;
  const std::string lower = zarn_base::ascii_lower(name);
  if (std::find(kGameFolders.begin(), kGameFolders.end(), lower) != kGameFolders.end()) {
    return std::nullopt;
  }
  if (lower.size() < 4 && lower != "gui") {
    return std::nullopt;
  }
  if (lower.size() > 6 && lower.starts_with("unitpic")) return Candidate{"unitpics", "pcx"};
  if (lower == "gui") return Candidate{"guis", "gui"};
  if (lower.starts_with("unit")) return Candidate{"units", "fbi"};
  if (lower.starts_with("weap")) return Candidate{"weapons", "tdf"};
  if (lower.starts_with("gui")) return Candidate{"guis", "gui"};
  if (lower.starts_with("game")) return Candidate{"gamedata", "tdf"};
  if (lower.size() >= 8 && lower.starts_with("download")) return Candidate{"download", "tdf"};
  return std::nullopt;
}

bool rename_matters(std::string_view name) {
  return rename_candidate(name).has_value() ||
         std::find(kRenameTargets.begin(), kRenameTargets.end(), name) != kRenameTargets.end();
}

void count_content(ContentCounts& counts, std::string_view path) {
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) {
    return;
  }
  const std::string_view folder = path.substr(0, slash);
  const std::string_view rest = path.substr(slash + 1);
  const auto dot = rest.rfind('.');
  const std::string_view kind = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  ++counts[std::string(folder)][std::string(kind)];
}

std::optional<ContentCounts> archive_contents(const std::filesystem::path& archive) {
  auto opened = zarn_formats::hpi::HpiArchive::open(archive);
  if (!opened) {
    return std::nullopt;
  }
  ContentCounts counts;
  for (const auto& file : opened->files()) {
    count_content(counts, normalize(file.path));
  }
  return counts;
}

std::map<std::string, std::string> detected_renames(const ContentCounts& counts, const std::set<std::string>& kept) {
  std::map<std::string, std::string> out;
  for (const auto& [folder, kinds] : counts) {
    const auto candidate = rename_candidate(folder);
    if (!candidate) {
      continue;
    }
    const auto& [target, expected] = *candidate;
    const auto found = kinds.find(std::string(expected));
    if (found == kinds.end()) {
      continue;
    }
    std::uint64_t total = 0;
    for (const auto& [kind, count] : kinds) {
      total += count;
    }
    const std::uint64_t matching = found->second;
    // total < 2 * matching, without overflow: the expected kind is more than half of the files.
    if (total - matching < matching && !counts.contains(std::string(target)) && !kept.contains(folder)) {
      out.emplace(folder, target);
    }
  }
  return out;
}

}  // namespace zarn_vfs::package
