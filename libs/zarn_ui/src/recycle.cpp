#include "zarn_ui/recycle.hpp"

#include <gio/gio.h>

#include <vector>

#include "zarn_base/text.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_ui::recycle {

std::string_view debug_name(Outcome outcome) { return outcome == Outcome::Recycled ? "Recycled" : "Deleted"; }

std::expected<void, std::string> gio_trash(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (moved) return {};
  std::string text = error != nullptr ? std::string(error->message) : std::string("unknown error");
  if (error != nullptr) g_error_free(error);
  return std::unexpected(std::move(text));
}

std::expected<Outcome, std::string> recycle_all(std::span<const std::filesystem::path> paths, const TrashOne& trash) {
  std::vector<std::filesystem::path> remaining;
  for (const std::filesystem::path& path : paths) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) remaining.push_back(path);
  }
  if (remaining.empty()) return Outcome::Deleted;
  for (const std::filesystem::path& path : remaining) {
    if (auto moved = trash(path); !moved) {
      return std::unexpected(i18n::tf("{path} could not go to the trash: {error}",
                                      {{"path", zarn_base::utf8_lossy(path.string())}, {"error", moved.error()}}));
    }
  }
  return Outcome::Recycled;
}

}  // namespace zarn_ui::recycle
