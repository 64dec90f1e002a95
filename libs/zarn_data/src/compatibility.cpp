// The compatibility digests of the mounted game data.
#include "zarn_data/compatibility.hpp"

#include <openssl/evp.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>
#include <vector>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data::compatibility {
namespace {

constexpr std::string_view kLogTarget = "zarn_data";
constexpr unsigned kMaxWorkers = 4;

constexpr std::string_view kSimulationDomain = "Zarn Solvane simulation inputs v1";
constexpr std::string_view kNetworkDomain = "Zarn Solvane network inputs v1";
constexpr std::string_view kRulesDomain = "Zarn Solvane record rules v1";
constexpr std::string_view kMatchDomain = "Zarn Solvane match inputs v1";
constexpr std::string_view kBattleDomain = "Zarn Solvane battle use-only list v1";
constexpr std::string_view kMapDomain = "Zarn Solvane map contents v1";

// The top folders whose files can change how the game plays.
constexpr std::array<std::string_view, 11> kIncludedFolders = {
    "ai", "guis", "maps", "camps", "units", "scripts", "weapons", "download", "features", "gamedata", "objects3d"};

constexpr std::string_view kMapsPrefix = "maps/";
constexpr std::string_view kCampsPrefix = "camps/";
constexpr std::string_view kUseOnlyPrefix = "camps/useonly/";
constexpr std::string_view kSoundTdf = "gamedata/sound.tdf";

[[noreturn]] void hasher_failed() {
  zarn_base::log::logger(kLogTarget)->critical("SHA-256 is not available from the crypto library");
  std::abort();
}

bool included(std::string_view path) {
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) {
    return false;
  }
  const auto folder = path.substr(0, slash);
  return std::find(kIncludedFolders.begin(), kIncludedFolders.end(), folder) != kIncludedFolders.end() &&
         !sound_add_on(path);
}

void start(Hasher& hasher, std::string_view domain) {
  hasher.update(domain.data(), domain.size());
  hasher.update_byte(0);
}

FileDigest digest_file(const zarn_vfs::Vfs& vfs, const std::string& path) {
  const auto bytes = vfs.read(path);
  if (!bytes) {
    std::string text = bytes.error().message();
    if (const auto* source = vfs.origin(path)) {
      text += " (" + source->name + ")";
    }
    zarn_base::log::logger(kLogTarget)->warn("{}: left out of the game data", text);
    return FileDigest::sentinel();
  }
  FileDigest digest;
  digest.size = bytes->size();
  unsigned int length = 0;
  if (EVP_Digest(bytes->data(), bytes->size(), digest.sha256.data(), &length, EVP_sha256(), nullptr) != 1) {
    hasher_failed();
  }
  return digest;
}

std::vector<FileDigest> digest_files(const zarn_vfs::Vfs& vfs, const std::vector<std::string>& paths) {
  std::vector<FileDigest> digests(paths.size());
  const auto digest_range = [&](std::size_t i) { digests[i] = digest_file(vfs, paths[i]); };
  const unsigned reported = std::thread::hardware_concurrency();
  const int workers = static_cast<int>(std::clamp(reported, 1u, kMaxWorkers));
  try {
    tbb::task_arena pool(workers);
    pool.execute([&] { tbb::parallel_for(std::size_t{0}, paths.size(), digest_range); });
  } catch (const std::exception& error) {
    zarn_base::log::logger(kLogTarget)->warn("digesting on the calling thread: {}", error.what());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      digest_range(i);
    }
  }
  return digests;
}

void feed_digest(Hasher& hasher, std::string_view label, const FileDigest& digest) {
  feed(hasher, label, digest.size, digest.sha256);
}

// A presence byte and the entry of a looked-up path; a zero entry when it is absent.
void feed_lookup(Hasher& hasher, const std::map<std::string, FileDigest>& files, const std::string& path) {
  const auto found = files.find(path);
  hasher.update_byte(found != files.end() ? 1 : 0);
  feed_digest(hasher, path, found != files.end() ? found->second : FileDigest{});
}

std::string normalize_name(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return zarn_base::ascii_lower(out);
}

}  // namespace

struct Hasher::State {
  EVP_MD_CTX* context = nullptr;
};

Hasher::Hasher() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    hasher_failed();
  }
}

Hasher::~Hasher() { EVP_MD_CTX_free(state_->context); }

void Hasher::update(const void* data, std::size_t size) {
  if (size > 0 && EVP_DigestUpdate(state_->context, data, size) != 1) {
    hasher_failed();
  }
}

void Hasher::update_u64(std::uint64_t value) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  update(bytes.data(), bytes.size());
}

void Hasher::update_byte(std::uint8_t value) { update(&value, 1); }

Sha256 Hasher::finish() {
  Sha256 out{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, out.data(), &length) != 1) {
    hasher_failed();
  }
  return out;
}

std::uint64_t Hasher::finish_u64() {
  const Sha256 full = finish();
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    value |= static_cast<std::uint64_t>(full[i]) << (8 * i);
  }
  return value;
}

FileDigest FileDigest::sentinel() {
  FileDigest digest;
  digest.size = ~std::uint64_t{0};
  digest.sha256.fill(0xFF);
  return digest;
}

void feed(Hasher& hasher, std::string_view label, std::uint64_t size, const Sha256& sha256) {
  hasher.update_u64(label.size());
  hasher.update(label.data(), label.size());
  hasher.update_u64(size);
  hasher.update(sha256.data(), sha256.size());
}

bool sound_add_on(std::string_view path) {
  constexpr std::string_view kPrefix = "gamedata/sound_";
  constexpr std::string_view kSuffix = ".tdf";
  if (path.size() <= kPrefix.size() + kSuffix.size() || !path.starts_with(kPrefix) || !path.ends_with(kSuffix)) {
    return false;
  }
  return path.find('/', std::string_view("gamedata/").size()) == std::string_view::npos;
}

Compatibility Compatibility::load(const zarn_vfs::Vfs& vfs) {
  std::vector<std::string> paths;
  for (auto& path : vfs.list("", std::nullopt, true)) {
    if (included(path)) {
      paths.push_back(std::move(path));
    }
  }
  const auto digests = digest_files(vfs, paths);

  Compatibility result;
  Hasher simulation;
  Hasher network;
  Hasher rules;
  start(simulation, kSimulationDomain);
  start(network, kNetworkDomain);
  start(rules, kRulesDomain);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    const FileDigest& digest = digests[i];
    feed_digest(simulation, path, digest);
    if (path.starts_with(kMapsPrefix)) {
      result.map_files.emplace(path, digest);
      continue;
    }
    if (path != kSoundTdf) {
      feed_digest(network, path, digest);
    }
    if (path.starts_with(kUseOnlyPrefix)) {
      result.use_only_files.emplace(path, digest);
    } else if (!path.starts_with(kCampsPrefix)) {
      feed_digest(rules, path, digest);
    }
  }
  result.rules_digest = rules.finish();
  result.simulation_digest = simulation.finish_u64();
  result.network_digest = network.finish_u64();
  return result;
}

std::uint64_t Compatibility::for_match(std::string_view map_name, std::optional<std::string_view> mission) const {
  const std::string base = std::string(kMapsPrefix) + std::string(map_name);
  std::vector<std::string> candidates = {base + ".tnt", base + ".ota"};
  const std::string features = base + ".features";
  if (map_files.contains(zarn_base::ascii_lower(features)) || map_files.contains(features)) {
    candidates.push_back(features);
  }
  if (mission) {
    candidates.push_back(std::string(kMapsPrefix) + std::string(*mission));
  }
  for (auto& candidate : candidates) {
    candidate = normalize_name(candidate);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  Hasher hasher;
  start(hasher, kMatchDomain);
  hasher.update(rules_digest.data(), rules_digest.size());
  for (const auto& candidate : candidates) {
    feed_lookup(hasher, map_files, candidate);
  }
  return hasher.finish_u64();
}

std::uint64_t Compatibility::for_battle(std::string_view map_name, std::optional<std::string_view> mission,
                                        std::optional<std::string_view> use_only) const {
  const std::uint64_t match = for_match(map_name, mission);
  const auto name = use_only ? read::trim(*use_only) : std::string_view();
  if (name.empty()) {
    return match;
  }
  const std::string path = std::string(kUseOnlyPrefix) + normalize_name(name) + ".tdf";
  Hasher hasher;
  start(hasher, kBattleDomain);
  hasher.update_u64(match);
  feed_lookup(hasher, use_only_files, path);
  return hasher.finish_u64();
}

std::optional<std::uint64_t> Compatibility::map_digest(std::string_view map_name) const {
  const std::string base = std::string(kMapsPrefix) + normalize_name(read::trim(map_name));
  const auto tnt = map_files.find(base + ".tnt");
  if (tnt == map_files.end()) {
    return std::nullopt;
  }
  Hasher hasher;
  start(hasher, kMapDomain);
  feed_digest(hasher, "tnt", tnt->second);
  if (const auto ota = map_files.find(base + ".ota"); ota != map_files.end()) {
    hasher.update_byte(1);
    feed_digest(hasher, "ota", ota->second);
  } else {
    hasher.update_byte(0);
  }
  if (const auto features = map_files.find(base + ".features"); features != map_files.end()) {
    hasher.update_byte(2);
    feed_digest(hasher, "features", features->second);
  }
  return hasher.finish_u64();
}

}  // namespace zarn_data::compatibility
