// Shared pieces of the mods module: the classic game's folder and archive names, path helpers and
// the module's logger.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

namespace zarn_vfs::mods::detail {

// The classic game's data folders.
inline constexpr std::array<std::string_view, 19> kDataFolders = {
    "ai",       "anims",   "bitmaps", "camps",  "download", "features", "fonts",    "gamedata", "guis",   "maps",
    "music",    "objects3d", "palettes", "scripts", "sounds", "textures", "unitpics", "units",   "weapons"};

// The classic game's own archives (lower case): never taken for mods.
inline constexpr std::array<std::string_view, 33> kClassicArchives = {
    "kalmur1.hpi",  "kalmur2.hpi",  "kalmur3.hpi",   "kalmur4.hpi",  "worlds.hpi",   "keldra1.hpi",
    "keldra2.hpi",  "keldra3.hpi",  "keldra4.hpi",   "keldra5.hpi",  "keldra6.hpi",  "keldra7.hpi",
    "keldra8.hpi",  "afark.ufo",    "aflea.ufo",     "ascarab.ufo",  "cornecro.ufo", "cormabm.ufo",
    "corplas.ufo",  "cometctr.ufo", "evadrivd.ufo",  "example.ufo",  "mndsmars.ufo", "floggen.ufo",
    "uldata.dwx",   "ulmaps.dwx",   "dwdata.dwx",    "dwmaps.dwx",   "dwmiss.dwx",   "rev31.gp3",
    "dwunits.dwx",  "dwfeatures.dwx", "ulunits.dwx"};

// The built-in replacement claims: a community mod that replaces these archives of the classic
// install even when its manifest does not say so.
inline constexpr std::string_view kClaimingModId = "ulmarch_restored";
inline constexpr std::array<std::string_view, 10> kClaimedArchives = {
    "uldata.dwx",  "afark.ufo",   "aflea.ufo",   "ascarab.ufo", "cornecro.ufo",
    "cormabm.ufo", "corplas.ufo", "dwunits.dwx", "dwfeatures.dwx", "ulunits.dwx"};

bool is_data_folder(std::string_view lower_name);
bool is_classic_archive(std::string_view lower_name);

// The path's components, without empty pieces (trailing separators) and "." pieces; a root is "/".
std::vector<std::string> ordinary_pieces(const std::filesystem::path& path);
// The path's last component when it is an ordinary name (trailing separators and "." pieces
// aside), as raw bytes; nothing for a root, an empty path or one ending in "..".
std::optional<std::string> last_name(const std::filesystem::path& path);
// The same as text, invalid UTF-8 replaced; the empty text when there is none.
std::string last_name_text(const std::filesystem::path& path);
// The file name without its last extension, as text (invalid UTF-8 replaced).
std::string stem_text(const std::filesystem::path& path);
// The path as text, invalid UTF-8 replaced.
std::string shown(const std::filesystem::path& path);

// The logger of mod mounting, "zarn_vfs::mods".
spdlog::logger& log();

}  // namespace zarn_vfs::mods::detail
