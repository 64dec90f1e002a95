#include "zarn_vfs/vfs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

#include "zarn_base/overloaded.hpp"

#include "zarn_base/file.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"

namespace zarn_vfs {
namespace {

namespace fs = std::filesystem;
using zarn_base::Bytes;
using zarn_base::IoError;
using zarn_formats::hpi::HpiArchive;

constexpr std::string_view kArchiveExtensions[] = {"hpi", "ufo", "dwx", "gpf", "gp3"};
constexpr std::string_view kManifestKey = "mod.toml";

spdlog::logger& log() {
  static const auto logger = zarn_base::log::logger("zarn_vfs");
  return *logger;
}

std::string shown(const fs::path& path) { return zarn_base::utf8_lossy(path.native()); }


// The extension of a file name as archives are recognised: the text after its last ".", where a
// name whose only "." is its first character has none. Nothing for ".." and names that are not text.
std::optional<std::string> extension_of(const fs::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == ".." || !zarn_base::is_utf8(name)) {
    return std::nullopt;
  }
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return std::nullopt;
  }
  return zarn_base::ascii_lower(std::string_view(name).substr(dot + 1));
}

// The archive's rank in mount order: hpi 0, ufo 1, dwx 2, gpf 3, gp3 4.
std::optional<std::size_t> archive_rank(const fs::path& path) {
  const auto extension = extension_of(path);
  if (!extension) {
    return std::nullopt;
  }
  const auto found = std::find(std::begin(kArchiveExtensions), std::end(kArchiveExtensions), *extension);
  if (found == std::end(kArchiveExtensions)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - std::begin(kArchiveExtensions));
}

std::expected<zarn_base::UniqueFd, IoError> open_dir_at(int parent, const char* name, int extra_flags) {
  int fd = -1;
  do {
    fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return zarn_base::UniqueFd(fd);
}

// Walks one folder by its handle; folders below are opened without following links, so nothing
// can lead the walk outside the root between a check and its use.
std::expected<void, IoError> collect_below(const zarn_base::UniqueFd& dir, const fs::path& relative, int depth,
                                           bool skip_root_files, std::vector<fs::path>& out) {
  if (depth > kMaxLooseDepth) {
    return std::unexpected(IoError::other("loose content nesting exceeds 64 levels"));
  }
  const int listing_fd = ::dup(dir.get());
  if (listing_fd < 0) {
    return std::unexpected(IoError::last_os_error());
  }
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const IoError error = IoError::last_os_error();
    ::close(listing_fd);
    return std::unexpected(error);
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, &::closedir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) {
        return std::unexpected(IoError::last_os_error());
      }
      return {};
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    struct stat info {};
    if (::fstatat(dir.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::unexpected(IoError::last_os_error());
    }
    if (S_ISDIR(info.st_mode)) {
      auto child = open_dir_at(dir.get(), entry->d_name, O_NOFOLLOW);
      if (!child) {
        return std::unexpected(child.error());
      }
      if (auto walked = collect_below(*child, relative / name, depth + 1, false, out); !walked) {
        return walked;
      }
    } else if (S_ISREG(info.st_mode)) {
      const fs::path file = relative / name;
      if (depth == 0 && (skip_root_files || is_archive_name(file))) {
        continue;
      }
      out.push_back(file);
    }
    // Links, devices, sockets and pipes are passed over.
  }
}

}  // namespace

std::string VfsError::message() const {
  return std::visit(zarn_base::Overloaded{
                        [](const NotFound& e) { return fmt::format("file not found in VFS: {}", e.path); },
                        [](const Format& e) { return fmt::format("{}: {}", e.path, e.source.message()); },
                        [](const Io& e) { return fmt::format("{}: {}", e.path, e.source.message()); },
                    },
                    kind_);
}

std::string VfsError::debug() const {
  return std::visit(
      zarn_base::Overloaded{
          [](const NotFound& e) { return fmt::format("NotFound(\"{}\")", e.path); },
          [](const Format& e) { return fmt::format("Format {{ path: \"{}\", source: {} }}", e.path, e.source.debug()); },
          [](const Io& e) { return fmt::format("Io {{ path: \"{}\", source: {} }}", e.path, e.source.debug()); },
      },
      kind_);
}

std::string normalize(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (c == '/' || c == '\\') {
      if (!out.empty() && out.back() != '/') {
        out.push_back('/');
      }
    } else {
      out.push_back(zarn_base::ascii_lower(c));
    }
  }
  std::size_t start = 0;
  while (out.compare(start, 2, "./") == 0) {
    start += 2;
  }
  return out.substr(start);
}

bool is_archive_name(const fs::path& path) { return archive_rank(path).has_value(); }

std::optional<fs::path> bundle_resource_dir(const fs::path& program_dir) {
  const fs::path contents = program_dir.parent_path();
  const fs::path bundle = contents.parent_path();
  if (program_dir.filename() != "MacOS" || contents.filename() != "Contents") {
    return std::nullopt;
  }
  if (zarn_base::ascii_lower(bundle.extension().native()) != ".app") {
    return std::nullopt;
  }
  return contents / "Resources";
}

std::optional<fs::path> builtin_dir() {
  if (const char* assets = std::getenv("ZARN_SOLVANE_ASSETS")) {
    return fs::path(assets);
  }
  const fs::path program = zarn_base::program_path();
  if (program.empty()) {
    return std::nullopt;
  }
  const fs::path program_dir = program.parent_path();
  std::vector<fs::path> candidates;
  if (auto resources = bundle_resource_dir(program_dir)) {
    candidates.push_back(*resources / "assets/solvane");
  }
  fs::path folder = program_dir;
  for (int level = 0; level < 5 && !folder.empty(); ++level) {
    candidates.push_back(folder / "assets/solvane");
    const fs::path parent = folder.parent_path();
    if (parent == folder) {
      break;
    }
    folder = parent;
  }
  for (const auto& candidate : candidates) {
    std::error_code ignored;
    if (fs::is_directory(candidate / "maps", ignored)) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::expected<std::vector<fs::path>, VfsError> archive_files(const fs::path& dir) {
  std::error_code error;
  fs::directory_iterator listing(dir, error);
  if (error) {
    return std::unexpected(VfsError::Io{shown(dir), IoError{error, {}}});
  }
  std::vector<fs::path> out;
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    if (error) {
      return std::unexpected(VfsError::Io{shown(dir), IoError{error, {}}});
    }
    std::error_code kind_error;
    const auto status = listing->symlink_status(kind_error);
    if (!kind_error && fs::is_regular_file(status) && is_archive_name(listing->path())) {
      out.push_back(listing->path());
    }
  }
  return out;
}

std::expected<void, IoError> collect_files(const fs::path& root, const fs::path& dir, bool skip_root_files,
                                           std::vector<fs::path>& out) {
  auto handle = open_dir_at(AT_FDCWD, root.c_str(), 0);
  if (!handle) {
    return std::unexpected(handle.error());
  }
  const fs::path relative = dir.lexically_relative(root);
  int depth = 0;
  fs::path below;
  for (const auto& part : relative) {
    if (part == "." || part.empty()) {
      continue;
    }
    if (part == "..") {
      return std::unexpected(IoError::invalid_input("folder lies outside its root"));
    }
    auto next = open_dir_at(handle->get(), part.c_str(), O_NOFOLLOW);
    if (!next) {
      return std::unexpected(next.error());
    }
    handle = std::move(next);
    below /= part;
    ++depth;
  }
  return collect_below(*handle, below, depth, skip_root_files, out);
}

Renames::Renames(const std::map<std::string, std::string>& folders) {
  const auto treat = [](std::string_view side) {
    std::string key = normalize(side);
    while (!key.empty() && key.back() == '/') {
      key.pop_back();
    }
    key.push_back('/');
    return key;
  };
  for (const auto& [from, to] : folders) {
    std::string treated_from = treat(from);
    std::string treated_to = treat(to);
    if (treated_from == treated_to || treated_from.size() < 2 || treated_to.size() < 2) {
      continue;
    }
    pairs_.emplace_back(std::move(treated_from), std::move(treated_to));
  }
}

std::string Renames::apply(std::string_view normalized) const {
  for (const auto& [from, to] : pairs_) {
    if (normalized.starts_with(from)) {
      return to + std::string(normalized.substr(from.size()));
    }
  }
  return std::string(normalized);
}

Vfs& Vfs::operator=(Vfs&& other) noexcept {
  sources_ = std::move(other.sources_);
  files_ = std::move(other.files_);
  return *this;
}

std::expected<void, VfsError> Vfs::mount_install(const fs::path& game_dir, std::string_view name,
                                                 const std::vector<std::string>& replaced) {
  if (auto loose = mount_loose_renamed(game_dir, name, true, Renames()); !loose) {
    return loose;
  }
  return mount_archives_without(game_dir, name, Renames(), replaced);
}

std::expected<void, VfsError> Vfs::mount_mod_dir(const fs::path& dir, std::string_view name) {
  auto layer = Layer::mod_dir(dir, name, Renames());
  if (!layer) {
    return std::unexpected(layer.error());
  }
  mount_layer(std::move(*layer));
  return {};
}

void Vfs::mount_layer(Layer layer) {
  for (const auto& [from, to] : layer.renames_.pairs()) {
    const auto first = files_.lower_bound(to);
    auto last = first;
    std::size_t count = 0;
    while (last != files_.end() && last->first.starts_with(to)) {
      ++last;
      ++count;
    }
    if (count > 0) {
      log().info("hiding {} files in {} (a mod replaces the folder)", count, to);
      files_.erase(first, last);
    }
  }
  const auto shift = static_cast<std::uint32_t>(sources_.size());
  for (auto& source : layer.content_.sources_) {
    sources_.push_back(std::move(source));
  }
  for (const auto& [key, ref] : layer.content_.files_) {
    files_.insert_or_assign(key, FileRef{ref.source + shift, ref.entry});
  }
}

std::expected<void, VfsError> Vfs::mount_one_archive(const fs::path& archive_path, std::string_view name,
                                                     const Renames& renames) {
  auto archive = HpiArchive::open(archive_path);
  if (!archive) {
    return std::unexpected(VfsError::Format{shown(archive_path), archive.error()});
  }
  const auto source_index = static_cast<std::uint32_t>(sources_.size());
  const auto& files = archive->files();
  for (std::size_t entry = 0; entry < files.size(); ++entry) {
    files_.insert_or_assign(renames.apply(normalize(files[entry].path)),
                            FileRef{source_index, static_cast<std::uint32_t>(entry)});
  }
  log().info("mounted {} ({} files) [{}]", shown(archive_path), files.size(), name);
  sources_.push_back(Source{std::string(name), archive_path, std::move(*archive)});
  return {};
}

std::expected<void, VfsError> Vfs::mount_loose_renamed(const fs::path& dir, std::string_view name,
                                                       bool skip_root_files, const Renames& renames) {
  Source::LooseFiles loose;
  if (auto collected = collect_files(dir, dir, skip_root_files, loose); !collected) {
    return std::unexpected(VfsError::Io{shown(dir), collected.error()});
  }
  // Component-wise order, so "a/b" sorts before "a.b" as the folder tree reads.
  std::sort(loose.begin(), loose.end());
  if (loose.empty()) {
    return {};
  }
  const auto source_index = static_cast<std::uint32_t>(sources_.size());
  for (std::size_t entry = 0; entry < loose.size(); ++entry) {
    const std::string key = normalize(loose[entry].native());
    if (key == kManifestKey) {
      continue;  // the mod's own manifest is not content
    }
    files_.insert_or_assign(renames.apply(key), FileRef{source_index, static_cast<std::uint32_t>(entry)});
  }
  log().info("mounted {} loose files from {} [{}]", loose.size(), shown(dir), name);
  sources_.push_back(Source{std::string(name), dir, std::move(loose)});
  return {};
}

std::expected<void, VfsError> Vfs::mount_archives_without(const fs::path& dir, std::string_view name,
                                                          const Renames& renames,
                                                          const std::vector<std::string>& replaced) {
  auto archives = archive_files(dir);
  if (!archives) {
    return std::unexpected(archives.error());
  }
  struct Ordered {
    std::size_t rank;
    std::string upper_name;
    fs::path path;
  };
  std::vector<Ordered> ordered;
  for (auto& path : *archives) {
    ordered.push_back(Ordered{archive_rank(path).value_or(0), zarn_base::ascii_upper(path.filename().native()),
                              std::move(path)});
  }
  // Rank ascending, then names descending: of one rank the archive whose name sorts first is
  // mounted last and so wins.
  std::sort(ordered.begin(), ordered.end(), [](const Ordered& a, const Ordered& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.upper_name > b.upper_name;
  });
  for (const auto& archive : ordered) {
    const std::string file_name = archive.path.filename().native();
    const bool left_out = std::any_of(replaced.begin(), replaced.end(), [&](const std::string& replaced_name) {
      return zarn_base::ascii_lower(replaced_name) == zarn_base::ascii_lower(file_name);
    });
    if (left_out) {
      log().info("left out {} [{}]", shown(archive.path), name);
      continue;
    }
    if (auto mounted = mount_one_archive(archive.path, name, renames); !mounted) {
      log().warn("{}; skipped", mounted.error().message());
    }
  }
  return {};
}

std::expected<void, VfsError> Vfs::mount_archive(const fs::path& archive_path, std::string_view name) {
  auto layer = Layer::archive(archive_path, name, Renames());
  if (!layer) {
    return std::unexpected(layer.error());
  }
  mount_layer(std::move(*layer));
  return {};
}

const Vfs::FileRef* Vfs::find(std::string_view path) const {
  const auto found = files_.find(normalize(path));
  return found == files_.end() ? nullptr : &found->second;
}

std::expected<Bytes, VfsError> Vfs::read(std::string_view path) const {
  const std::string key = normalize(path);
  const auto found = files_.find(key);
  if (found == files_.end()) {
    return std::unexpected(VfsError::NotFound{std::string(path)});
  }
  const Source& source = sources_[found->second.source];
  if (const auto* archive = std::get_if<HpiArchive>(&source.data)) {
    auto bytes = archive->read(archive->files()[found->second.entry]);
    if (!bytes) {
      return std::unexpected(VfsError::Format{key, bytes.error()});
    }
    return std::move(*bytes);
  }
  const fs::path& relative = std::get<Source::LooseFiles>(source.data)[found->second.entry];
  auto file = zarn_base::open_beneath(source.path, relative);
  if (!file) {
    return std::unexpected(VfsError::Io{shown(source.path / relative), file.error()});
  }
  auto bytes = zarn_base::read_to_end_limited(*file, kMaxReadBytes, "loose file exceeds 256 MiB read limit");
  if (!bytes) {
    return std::unexpected(VfsError::Io{shown(source.path / relative), bytes.error()});
  }
  return std::move(*bytes);
}

std::optional<Bytes> Vfs::read_opt(std::string_view path) const {
  auto bytes = read(path);
  if (!bytes) {
    if (!bytes.error().is_not_found()) {
      log().warn("{}", bytes.error().message());
    }
    return std::nullopt;
  }
  return std::move(*bytes);
}

std::vector<std::string> Vfs::list(std::string_view folder, std::optional<std::string_view> extension,
                                   bool recursive) const {
  std::string prefix = normalize(folder);
  if (!prefix.empty() && prefix.back() != '/') {
    prefix.push_back('/');
  }
  std::string suffix;
  if (extension) {
    suffix = "." + zarn_base::ascii_lower(*extension);
  }
  std::vector<std::string> out;
  for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it) {
    const std::string_view rest = std::string_view(it->first).substr(prefix.size());
    if (!recursive && rest.find('/') != std::string_view::npos) {
      continue;
    }
    if (!suffix.empty() && !it->first.ends_with(suffix)) {
      continue;
    }
    out.push_back(it->first);
  }
  return out;
}

const Source* Vfs::origin(std::string_view path) const {
  const FileRef* ref = find(path);
  return ref == nullptr ? nullptr : &sources_[ref->source];
}

bool Vfs::exists(std::string_view path) const { return find(path) != nullptr; }

std::optional<std::uint64_t> Vfs::size(std::string_view path) const {
  const FileRef* ref = find(path);
  if (ref == nullptr) {
    return std::nullopt;
  }
  const Source& source = sources_[ref->source];
  if (const auto* archive = std::get_if<HpiArchive>(&source.data)) {
    return archive->files()[ref->entry].size;
  }
  auto file = zarn_base::open_beneath(source.path, std::get<Source::LooseFiles>(source.data)[ref->entry]);
  if (!file) {
    return std::nullopt;
  }
  auto bytes = zarn_base::file_size(*file);
  return bytes ? std::optional<std::uint64_t>(*bytes) : std::nullopt;
}

std::shared_ptr<const zarn_audio::bank::SoundSource> Vfs::sound_source(const std::shared_ptr<const Vfs>& vfs) {
  if (!vfs) {
    return nullptr;
  }
  return std::shared_ptr<const zarn_audio::bank::SoundSource>(vfs, &vfs->sounds_);
}

std::expected<Layer, VfsError> Layer::archive(const fs::path& archive_path, std::string_view name, Renames renames) {
  Vfs content;
  if (auto mounted = content.mount_one_archive(archive_path, name, renames); !mounted) {
    return std::unexpected(mounted.error());
  }
  return Layer(std::move(content), std::move(renames));
}

std::expected<Layer, VfsError> Layer::mod_dir(const fs::path& dir, std::string_view name, Renames renames) {
  Vfs content;
  if (auto archives = content.mount_archives_without(dir, name, renames, {}); !archives) {
    return std::unexpected(archives.error());
  }
  if (auto loose = content.mount_loose_renamed(dir, name, false, renames); !loose) {
    return std::unexpected(loose.error());
  }
  return Layer(std::move(content), std::move(renames));
}

}  // namespace zarn_vfs
