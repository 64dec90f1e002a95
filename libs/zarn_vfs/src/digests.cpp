// Mod content digests: SHA-256 over a mod's renames, replacement claims and files, once over the
// files the game reads (v2) and once over every file (v1).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "mods_detail.hpp"
#include "zarn_base/file.hpp"
#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_vfs/mods.hpp"

namespace zarn_vfs::mods {
namespace {

namespace fs = std::filesystem;
using zarn_base::IoError;

constexpr std::string_view kDomainV2 = "Zarn Solvane mod content v2";
constexpr std::string_view kDomainV1 = "Zarn Solvane mod content v1";
constexpr std::string_view kClaimsMarker = "replaces";
constexpr std::string_view kManifestKey = "mod.toml";
constexpr std::size_t kBlockBytes = 1024 * 1024;
constexpr std::size_t kSha256Bytes = 32;

// The error with the path it concerns in its text, so a warning tells which file stopped the digests.
IoError naming(const fs::path& path, const IoError& error) {
  return IoError{error.code, fmt::format("{}: {}", detail::shown(path), error.message())};
}

// One running SHA-256 computation.
class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
      failed_ = true;
    }
  }

  void bytes(const void* data, std::size_t size) {
    if (!failed_ && size > 0 && EVP_DigestUpdate(context_.get(), data, size) != 1) {
      failed_ = true;
    }
  }
  void text(std::string_view text) { bytes(text.data(), text.size()); }
  void zero() { bytes("", 1); }
  void number(std::uint64_t value) {
    std::uint8_t little[8];
    for (std::size_t i = 0; i < sizeof little; ++i) {
      little[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    bytes(little, sizeof little);
  }
  void counted(std::string_view value) {
    number(value.size());
    text(value);
  }

  std::expected<std::array<std::uint8_t, kSha256Bytes>, IoError> finish() {
    std::array<std::uint8_t, kSha256Bytes> out{};
    unsigned int length = 0;
    if (failed_ || EVP_DigestFinal_ex(context_.get(), out.data(), &length) != 1 || length != out.size()) {
      return std::unexpected(IoError::other("SHA-256 is not available"));
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
  bool failed_ = false;
};

// Both digests take the same feed, except where one is fed alone.
struct Both {
  Sha256& v2;
  Sha256& v1;
  void number(std::uint64_t value) {
    v2.number(value);
    v1.number(value);
  }
  void counted(std::string_view value) {
    v2.counted(value);
    v1.counted(value);
  }
};

// The SHA-256 digest and byte count of one open file, read through the shared block.
struct FileDigest {
  std::array<std::uint8_t, kSha256Bytes> sha;
  std::uint64_t bytes = 0;
};
std::expected<FileDigest, IoError> digest_file(const zarn_base::UniqueFd& file, std::vector<std::uint8_t>& block) {
  Sha256 sha;
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(file.get(), block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(IoError::last_os_error());
    }
    if (got == 0) {
      break;
    }
    sha.bytes(block.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  auto digest = sha.finish();
  if (!digest) {
    return std::unexpected(digest.error());
  }
  return FileDigest{*digest, total};
}

std::expected<zarn_base::UniqueFd, IoError> open_plain(const fs::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return zarn_base::UniqueFd(fd);
}

std::expected<void, IoError> walk(const fs::path& root, const fs::path& folder, const fs::path& relative, int depth,
                                  std::vector<ModFile>& out) {
  if (depth > kMaxModDepth) {
    return std::unexpected(IoError::other("mod content nesting exceeds 64 levels"));
  }
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) {
    return std::unexpected(naming(folder, IoError{error, {}}));
  }
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    if (error) {
      return std::unexpected(naming(folder, IoError{error, {}}));
    }
    const fs::path name = listing->path().filename();
    const fs::path full = folder / name;
    struct stat info {};
    if (::lstat(full.c_str(), &info) != 0) {
      return std::unexpected(naming(full, IoError::last_os_error()));
    }
    if (S_ISDIR(info.st_mode)) {
      if (auto below = walk(root, full, relative / name, depth + 1, out); !below) {
        return below;
      }
    } else if (S_ISREG(info.st_mode)) {
      std::string virtual_path = normalize(zarn_base::utf8_lossy((relative / name).native()));
      if (virtual_path == kManifestKey) {
        continue;  // the root's own manifest
      }
      out.push_back(ModFile{std::move(virtual_path), full, relative / name});
    }
    // Links, devices, sockets and pipes change no digest.
  }
  return {};
}

}  // namespace

bool same_content(const Digest& a, const Digest& b) { return a != kUnknownDigest && b != kUnknownDigest && a == b; }

std::expected<void, IoError> mod_files(const fs::path& root, const fs::path& folder, int depth,
                                       std::vector<ModFile>& out) {
  const fs::path relative = folder.native() == root.native() ? fs::path() : folder.lexically_relative(root);
  return walk(root, folder, relative, depth, out);
}

std::set<std::string> replaced_claims(const ModInfo& mod) {
  std::set<std::string> claims;
  for (const auto& entry : mod.manifest.replaces) {
    std::string name = zarn_base::unicode_lower(zarn_base::unicode_trim(entry));
    if (!name.empty() && name.find_first_of("/\\") == std::string::npos) {
      claims.insert(std::move(name));
    }
  }
  if (mod.manifest.id == detail::kClaimingModId) {
    for (const auto claimed : detail::kClaimedArchives) {
      if (claimed.find_first_of("/\\") == std::string_view::npos) {
        claims.emplace(claimed);
      }
    }
  }
  for (const auto& name : replaces(mod)) {
    if (detail::is_classic_archive(name)) {
      claims.insert(name);
    }
  }
  return claims;
}

std::expected<ContentDigests, IoError> content_digests(const ModInfo& mod) {
  std::vector<ModFile> files;
  if (mod.is_archive) {
    files.push_back(ModFile{normalize(detail::last_name_text(mod.path)), mod.path, {}});
  } else if (auto listed = mod_files(mod.path, mod.path, 0, files); !listed) {
    return std::unexpected(listed.error());
  }
  std::sort(files.begin(), files.end(), [](const ModFile& a, const ModFile& b) {
    return a.virtual_path != b.virtual_path ? a.virtual_path < b.virtual_path : a.path.native() < b.path.native();
  });

  Sha256 v2;
  Sha256 v1;
  v2.text(kDomainV2);
  v2.zero();
  v1.text(kDomainV1);
  v1.zero();
  Both both{v2, v1};

  const auto& renames = mod.manifest.rename;
  both.number(renames.size());
  for (const auto& [key, value] : renames) {
    both.counted(normalize(key));
    both.counted(normalize(value));
  }
  const auto claims = replaced_claims(mod);
  if (!claims.empty()) {
    for (Sha256* sha : {&v2, &v1}) {
      sha->text(kClaimsMarker);
      sha->zero();
    }
    both.number(claims.size());
    for (const auto& claim : claims) {
      both.counted(claim);
    }
  }

  const auto counts_for_v2 = [&](const ModFile& file) {
    return mod.is_archive || read_by_game(file.virtual_path, renames);
  };
  v2.number(static_cast<std::uint64_t>(std::count_if(files.begin(), files.end(), counts_for_v2)));
  v1.number(files.size());

  // One zero-filled block for the whole call, so memory does not grow with a file's size.
  std::vector<std::uint8_t> block(kBlockBytes, 0);
  for (const auto& file : files) {
    // A folder mod's files are opened beneath its folder without following links, so a link put in
    // a file's place after the listing is refused rather than read.
    auto opened = mod.is_archive ? open_plain(file.path)
                                 : zarn_base::open_beneath(mod.path, file.relative);
    if (!opened) {
      return std::unexpected(naming(file.path, opened.error()));
    }
    auto digest = digest_file(*opened, block);
    if (!digest) {
      return std::unexpected(naming(file.path, digest.error()));
    }
    const bool for_v2 = counts_for_v2(file);
    for (Sha256* sha : {&v2, &v1}) {
      if (sha == &v2 && !for_v2) {
        continue;
      }
      sha->counted(file.virtual_path);
      sha->number(digest->bytes);
      sha->bytes(digest->sha.data(), digest->sha.size());
    }
  }

  auto second = v2.finish();
  if (!second) {
    return std::unexpected(second.error());
  }
  auto first = v1.finish();
  if (!first) {
    return std::unexpected(first.error());
  }
  ContentDigests out{};
  std::copy_n(second->begin(), out.v2.size(), out.v2.begin());
  std::copy_n(first->begin(), out.v1.size(), out.v1.begin());
  return out;
}

}  // namespace zarn_vfs::mods
