// Moving files to the system trash (the freedesktop.org trash, through GIO), with a translated
// message on failure. It never deletes. The records page deletes battle records with it. Blocks the
// calling thread for the duration of the moves; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zarn_ui::recycle {

enum class Outcome : uint8_t {
  // The paths were moved to the trash.
  Recycled,
  // None of the paths existed any more, so nothing had to be moved.
  Deleted,
};

// "Recycled" or "Deleted".
std::string_view debug_name(Outcome outcome);

// Moves one path to the trash, or gives the trash facility's error text.
using TrashOne = std::function<std::expected<void, std::string>(const std::filesystem::path&)>;

// The system trash through GIO's g_file_trash.
std::expected<void, std::string> gio_trash(const std::filesystem::path& path);

// Moves the paths that still exist to the trash, one at a time: `Deleted` when none exists (the trash
// is not asked), `Recycled` when all moved. On a failure, the message "{path} could not go to the
// trash: {error}" (translated) names the path that failed; the paths moved before it stay in the trash.
std::expected<Outcome, std::string> recycle_all(std::span<const std::filesystem::path> paths,
                                                const TrashOne& trash = gio_trash);

}  // namespace zarn_ui::recycle
