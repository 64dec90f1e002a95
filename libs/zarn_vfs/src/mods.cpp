#include "zarn_vfs/mods.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "debug_text.hpp"
#include "zarn_base/file.hpp"
#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"

namespace zarn_vfs::mods {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string Look::*, 16> kLookFields = {
    &Look::accent, &Look::accent_bright, &Look::text,  &Look::text_bright, &Look::dim,    &Look::panel,
    &Look::inset,  &Look::line,          &Look::good,  &Look::bad,         &Look::info,   &Look::button_text,
    &Look::metal,  &Look::energy,        &Look::panel_texture, &Look::bar_texture};
constexpr std::array<std::string ClassicLook::*, 4> kClassicFields = {&ClassicLook::text, &ClassicLook::button_text,
                                                                       &ClassicLook::dim, &ClassicLook::pressed};
constexpr std::string_view kClassicPrefix = "classic.";

template <class Keys>
std::optional<std::size_t> index_of(const Keys& keys, std::string_view key) {
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    if (keys[i] == key) {
      return i;
    }
  }
  return std::nullopt;
}

// The trimmed text, or nothing when it is empty once trimmed.
std::optional<std::string_view> trimmed(const std::string& text) {
  const auto view = zarn_base::unicode_trim(text);
  if (view.empty()) {
    return std::nullopt;
  }
  return view;
}

// The look of the first side whose name equals the trimmed side name without regard to ASCII case.
const Look* side_look(const Theme& theme, std::string_view side) {
  const auto wanted = zarn_base::unicode_trim(side);
  for (const auto& [name, look] : theme.sides) {
    if (zarn_base::ascii_iequals(name, wanted)) {
      return &look;
    }
  }
  return nullptr;
}

std::string shown(const fs::path& path) { return zarn_base::utf8_lossy(path.native()); }

// A path's components as the mod scan sees them: "." pieces after the first and empty pieces
// (doubled or trailing separators) left out; the root stays as "/".
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& piece : path) {
    const std::string& name = piece.native();
    if (name.empty() || (name == "." && !out.empty())) {
      continue;
    }
    out.push_back(name);
  }
  return out;
}

bool is_ordinary(const std::string& component) {
  return component != "/" && component != "." && component != "..";
}

}  // namespace

std::string* Look::field(std::string_view key) {
  const auto index = index_of(kKeys, key);
  return index ? &(this->*kLookFields[*index]) : nullptr;
}

const std::string* Look::field(std::string_view key) const {
  const auto index = index_of(kKeys, key);
  return index ? &(this->*kLookFields[*index]) : nullptr;
}

std::optional<std::string_view> Look::colour(std::string_view key) const {
  const auto index = index_of(kKeys, key);
  if (!index || *index >= kColourKeys) {
    return std::nullopt;
  }
  return trimmed(this->*kLookFields[*index]);
}

std::string* ClassicLook::field(std::string_view key) {
  const auto index = index_of(kKeys, key);
  return index ? &(this->*kClassicFields[*index]) : nullptr;
}

const std::string* ClassicLook::field(std::string_view key) const {
  const auto index = index_of(kKeys, key);
  return index ? &(this->*kClassicFields[*index]) : nullptr;
}

std::optional<std::string_view> Theme::colour(std::string_view side, std::string_view key) const {
  if (key.starts_with(kClassicPrefix)) {
    const auto* field = classic.field(key.substr(kClassicPrefix.size()));
    return field ? trimmed(*field) : std::nullopt;
  }
  if (const auto* look_of_side = side_look(*this, side)) {
    if (auto own = look_of_side->colour(key)) {
      return own;
    }
  }
  return look.colour(key);
}

std::optional<std::string_view> Theme::texture(std::string_view side, std::string_view name) const {
  const auto field = name == "bar" ? &Look::bar_texture : &Look::panel_texture;
  if (const auto* look_of_side = side_look(*this, side)) {
    if (auto own = trimmed(look_of_side->*field)) {
      return own;
    }
  }
  return trimmed(look.*field);
}

bool Theme::is_empty() const { return look == Look{} && font.empty() && classic == ClassicLook{} && sides.empty(); }

std::expected<std::string, zarn_base::IoError> read_manifest(const fs::path& path) {
  int fd = -1;
  do {
    // O_NONBLOCK: a FIFO in the manifest's place must not hang the mod scan; it is refused below.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(zarn_base::IoError::last_os_error());
  }
  const zarn_base::UniqueFd file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return std::unexpected(zarn_base::IoError::last_os_error());
  }
  if (S_ISDIR(info.st_mode)) {
    return std::unexpected(zarn_base::IoError::from_errno(EISDIR));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(zarn_base::IoError::other("not a regular file"));
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) {
    ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  // One byte past the limit tells a larger file apart; the rest of it is never read. The buffer
  // starts at the size the file has now and grows if the file grew meanwhile.
  const std::size_t cap = static_cast<std::size_t>(kMaxManifestBytes + 1);
  std::string text(std::min<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, cap), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (text.size() >= cap) {
        break;
      }
      text.resize(std::min(cap, text.size() * 2));
    }
    const ssize_t got = ::read(file.get(), text.data() + filled, text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(zarn_base::IoError::last_os_error());
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  if (!zarn_base::is_utf8(text)) {
    return std::unexpected(zarn_base::IoError::invalid_data("stream did not contain valid UTF-8"));
  }
  if (filled > kMaxManifestBytes) {
    return std::unexpected(zarn_base::IoError::other("mod manifest exceeds 1 MiB"));
  }
  return text;
}

std::string ModError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Missing>) {
          return fmt::format("mod '{}' is enabled but was not found", e.id);
        } else if constexpr (std::is_same_v<T, MissingDependency>) {
          return fmt::format("mod '{}' depends on '{}', which is not enabled", e.module, e.dependency);
        } else if constexpr (std::is_same_v<T, Cycle>) {
          return fmt::format("mod dependency cycle involving: {}", e.mods);
        } else if constexpr (std::is_same_v<T, Depth>) {
          return fmt::format("mod dependency nesting exceeds 64 levels at: {}", e.id);
        } else if constexpr (std::is_same_v<T, Manifest>) {
          return fmt::format("invalid manifest {}: {}", shown(e.path), e.message);
        } else if constexpr (std::is_same_v<T, Unreadable>) {
          return fmt::format("mod '{}' could not be read: {}", e.id, e.message);
        } else if constexpr (std::is_same_v<T, Duplicate>) {
          return fmt::format("duplicate mod id '{}' in {}: ignored", e.id, shown(e.path));
        } else if constexpr (std::is_same_v<T, Conflict>) {
          return fmt::format("mod '{}' cannot be on with '{}'", e.module, e.other);
        } else {
          return fmt::format("mod '{}' needs Zarn Solvane {} or later", e.module, e.version);
        }
      },
      kind_);
}

std::string ModError::debug() const {
  using detail::quoted_debug;
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Missing>) {
          return fmt::format("Missing({})", quoted_debug(e.id));
        } else if constexpr (std::is_same_v<T, MissingDependency>) {
          return fmt::format("MissingDependency {{ module: {}, dependency: {} }}", quoted_debug(e.module),
                             quoted_debug(e.dependency));
        } else if constexpr (std::is_same_v<T, Cycle>) {
          return fmt::format("Cycle({})", quoted_debug(e.mods));
        } else if constexpr (std::is_same_v<T, Depth>) {
          return fmt::format("Depth({})", quoted_debug(e.id));
        } else if constexpr (std::is_same_v<T, Manifest>) {
          return fmt::format("Manifest {{ path: {}, message: {} }}", detail::quoted_path_debug(e.path), quoted_debug(e.message));
        } else if constexpr (std::is_same_v<T, Unreadable>) {
          return fmt::format("Unreadable {{ id: {}, message: {} }}", quoted_debug(e.id), quoted_debug(e.message));
        } else if constexpr (std::is_same_v<T, Duplicate>) {
          return fmt::format("Duplicate {{ id: {}, path: {} }}", quoted_debug(e.id), detail::quoted_path_debug(e.path));
        } else if constexpr (std::is_same_v<T, Conflict>) {
          return fmt::format("Conflict {{ module: {}, other: {} }}", quoted_debug(e.module), quoted_debug(e.other));
        } else {
          return fmt::format("NeedsNewer {{ module: {}, version: {} }}", quoted_debug(e.module),
                             quoted_debug(e.version));
        }
      },
      kind_);
}

const ModError* broken_manifest(std::string_view id, const std::vector<ModError>& problems) {
  const ModError* only = nullptr;
  std::size_t manifest_problems = 0;
  for (const auto& problem : problems) {
    const auto* manifest = problem.as<ModError::Manifest>();
    if (manifest == nullptr) {
      continue;
    }
    ++manifest_problems;
    only = &problem;
    auto parts = components(manifest->path);
    if (parts.empty()) {
      continue;
    }
    if (is_ordinary(parts.back()) && zarn_base::ascii_iequals(parts.back(), "mod.toml")) {
      parts.pop_back();  // the manifest's folder names the mod
    }
    if (parts.empty() || !is_ordinary(parts.back())) {
      continue;
    }
    if (zarn_base::unicode_lower(zarn_base::utf8_lossy(parts.back())) == id) {
      return &problem;
    }
  }
  return manifest_problems == 1 ? only : nullptr;
}

}  // namespace zarn_vfs::mods
