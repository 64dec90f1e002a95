// The settings folder and the three file primitives every writer of shared files in it uses:
// the settings lock, the bounded settings reader and the atomic writer.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "zarn_base/bytes.hpp"
#include "zarn_base/file.hpp"
#include "zarn_base/io_error.hpp"

namespace zarn_config {

// Settings files larger than this are refused, on reading and on saving.
inline constexpr std::uint64_t kSettingsLimitBytes = 4194304;
inline constexpr std::string_view kSettingsTooLarge = "settings file exceeds the 4 MiB limit";

// The current settings folder and, when a base folder is known, the folder of the product's
// earlier name: from XDG_CONFIG_HOME, else HOME/.config; (".", none) when neither is set.
// Any thread.
std::pair<std::filesystem::path, std::optional<std::filesystem::path>> config_dirs();

// The settings folder: the profiles context's root when one is set, else the earlier folder when
// it could not be moved at start-up, else the current folder of `config_dirs`. Any thread.
std::filesystem::path config_dir();

// Moves the earlier settings folder to the current name when only the earlier one exists. Returns
// a line for the log when it moved it or failed to (then the earlier folder stays in use for the
// rest of the process), nothing otherwise. Call once at start-up, before logging starts.
std::optional<std::string> adopt_old_folder();

// Takes the exclusive lock of one read-merge-write of `path` (on the sibling "<name>.lock",
// created when missing, waiting while another holder keeps it). The lock lasts until the returned
// file is closed. Fails on a path without a file name, a lock path that is not an ordinary file,
// and the system's errors. Any thread; each call opens its own lock file, so threads exclude each
// other too.
std::expected<zarn_base::UniqueFd, zarn_base::IoError> lock_settings(const std::filesystem::path& path);

// The text of a regular settings file (links followed) of at most 4 MiB of UTF-8. Fails with the
// system's error (not found included), or with an invalid-data error for a file that is not
// regular, too large, or not UTF-8. Any thread.
std::expected<std::string, zarn_base::IoError> read_settings(const std::filesystem::path& path);

// Replaces the file at `path` by `bytes` so that readers see the old or the new contents, never a
// mixture, and the new contents survive a power loss once this returns: a temporary sibling
// "<name>.<pid>-<n>.tmp" is written, synchronised, renamed over the target, and the folder is
// synchronised. A failure leaves the target as it was and removes the temporary file. Any thread.
std::expected<void, zarn_base::IoError> write_atomic_bytes(const std::filesystem::path& path, zarn_base::ByteView bytes);

}  // namespace zarn_config
