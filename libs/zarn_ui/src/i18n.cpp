#include "zarn_ui/i18n.hpp"

#include <fcntl.h>
#include <pthread.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "zarn_base/file.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_gui/popups.hpp"
#include "zarn_toml/parse.hpp"
#include "zarn_ui/sound.hpp"

namespace zarn_ui::i18n {

std::atomic<bool> CJK{false};
std::atomic<uint32_t> GENERATION{0};

namespace {

constexpr std::string_view kLogTarget = "zarn_ui::i18n";
constexpr std::string_view kPseudoCode = "pseudo";
// A pack is a few thousand short texts; anything far larger is not one.
constexpr uint64_t kMaxPackBytes = 16U << 20U;
constexpr size_t kMaxPseudoTexts = 20000;

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// A reader-writer lock that lets a waiting writer in before new readers: `t` runs on every thread
// that draws, and a reader-first lock (glibc's default) can keep `set_language` waiting for ever.
class WriterFirstLock {
 public:
  WriterFirstLock() {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
#ifdef __GLIBC__
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
#endif
    pthread_rwlock_init(&lock_, &attributes);
    pthread_rwlockattr_destroy(&attributes);
  }
  ~WriterFirstLock() { pthread_rwlock_destroy(&lock_); }
  WriterFirstLock(const WriterFirstLock&) = delete;
  WriterFirstLock& operator=(const WriterFirstLock&) = delete;

  void lock() { pthread_rwlock_wrlock(&lock_); }
  void unlock() { pthread_rwlock_unlock(&lock_); }
  void lock_shared() { pthread_rwlock_rdlock(&lock_); }
  void unlock_shared() { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_;
};

// The installed pack: its own keys, and translations that live in the interned texts.
struct Catalog {
  std::string code;
  TextMap<std::string_view> strings;
  bool pseudo = false;
};

// Process-wide state. Never destroyed, so a thread still translating while the process ends reads
// live memory.
struct State {
  WriterFirstLock catalog_lock;
  std::unique_ptr<Catalog> catalog;
  std::atomic<bool> active{false};
  // Every translation ever installed, once per distinct text: switching packs back and forth reuses
  // them, and what `t` handed out stays valid.
  std::mutex interned_lock;
  TextSet interned;
  std::mutex pseudo_lock;
  TextMap<std::string> pseudo_texts;
  std::mutex missing_lock;
  TextSet missing;
};

State& state() {
  static State* const instance = new State;
  return *instance;
}

bool missing_switch() {
  static const bool on = std::getenv("ZARN_I18N_MISSING") != nullptr;
  return on;
}

bool is_blank(std::string_view text) {
  if (text.empty()) return true;
  const auto first = static_cast<unsigned char>(text.front());
  if (first > ' ' && first < 0x80) return false;
  return zarn_base::unicode_trim(text).empty();
}

std::string_view intern(std::string_view text) {
  State& s = state();
  const std::lock_guard lock(s.interned_lock);
  auto found = s.interned.find(text);
  if (found == s.interned.end()) found = s.interned.emplace(text).first;
  return *found;
}

void install(std::unique_ptr<Catalog> catalog) {
  State& s = state();
  CJK.store(catalog != nullptr && is_cjk(catalog->code));
  const bool present = catalog != nullptr;
  {
    const std::unique_lock lock(s.catalog_lock);
    std::swap(s.catalog, catalog);
  }
  // The previous catalog's keys and map go here, outside the lock; its translations stay interned.
  catalog.reset();
  s.active.store(present);
  GENERATION.fetch_add(1);
}

std::string primary_subtag(std::string_view code) { return std::string(code.substr(0, code.find('-'))); }

// Codes name files: only these characters can, so no code reaches outside the `lang` folders.
bool plain_code(std::string_view code) {
  return !code.empty() && std::ranges::all_of(code, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::expected<std::string, std::string> read_pack(const std::filesystem::path& path) {
  const auto fail = [&](const zarn_base::IoError& error) {
    return std::unexpected(fmt::format("{}: {}", zarn_base::utf8_lossy(path.string()), error.message()));
  };
  const zarn_base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return fail(zarn_base::IoError::last_os_error());
  auto bytes = zarn_base::read_to_end_limited(file, kMaxPackBytes, "the language pack is larger than 16 MiB");
  if (!bytes) return fail(bytes.error());
  std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!zarn_base::is_utf8(text)) return fail(zarn_base::IoError::invalid_data("stream did not contain valid UTF-8"));
  return text;
}

}  // namespace

std::string_view t(std::string_view english) {
  State& s = state();
  if (!s.active.load(std::memory_order_acquire) || is_blank(english)) return english;
  std::shared_lock lock(s.catalog_lock);
  const Catalog* catalog = s.catalog.get();
  if (catalog == nullptr) return english;
  if (const auto found = catalog->strings.find(english); found != catalog->strings.end()) return found->second;
  if (catalog->pseudo) {
    lock.unlock();
    const std::lock_guard pseudo(s.pseudo_lock);
    if (const auto found = s.pseudo_texts.find(english); found != s.pseudo_texts.end()) return found->second;
    if (s.pseudo_texts.size() >= kMaxPseudoTexts) return english;
    return s.pseudo_texts.emplace(std::string(english), pseudo_text(english)).first->second;
  }
  if (missing_switch()) {
    const std::lock_guard missing(s.missing_lock);
    if (s.missing.emplace(english).second) {
      const auto logger = zarn_base::log::logger(kLogTarget);
      if (logger->should_log(spdlog::level::info)) {
        logger->info("i18n: no translation for {}", zarn_base::debug_quoted(english));
      }
    }
  }
  return english;
}

std::string tf(std::string_view english, std::initializer_list<Fill> fills) {
  const std::string_view text = t(english);
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '{') {
      const size_t close = text.find('}', at + 1);
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(at + 1, close - at - 1);
        const auto fill = std::ranges::find_if(fills, [&](const Fill& f) { return f.name == name; });
        if (fill != fills.end()) {
          out += fill->value;
          at = close + 1;
          continue;
        }
      }
    }
    out.push_back(text[at]);
    ++at;
  }
  return out;
}

std::expected<void, std::string> set_language(std::string_view code_text,
                                              std::span<const std::filesystem::path> folders) {
  const std::string_view code = zarn_base::unicode_trim(code_text);
  if (code == kPseudoCode) {
    auto catalog = std::make_unique<Catalog>();
    catalog->code = std::string(kPseudoCode);
    catalog->pseudo = true;
    install(std::move(catalog));
    return {};
  }
  if (code.empty() || zarn_base::ascii_iequals(code, "en")) {
    install(nullptr);
    return {};
  }
  std::optional<std::filesystem::path> path;
  if (plain_code(code)) {
    for (const std::filesystem::path& folder : folders) {
      std::filesystem::path candidate = folder / (std::string(code) + ".toml");
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error)) {
        path = std::move(candidate);
        break;
      }
    }
  }
  if (!path) {
    install(nullptr);
    return std::unexpected(fmt::format("language '{}' not found", code));
  }
  auto text = read_pack(*path);
  if (!text) return std::unexpected(text.error());
  const std::string shown_path = zarn_base::utf8_lossy(path->string());
  auto table = zarn_toml::parse_located(*text);
  if (!table) {
    install(nullptr);
    return std::unexpected(fmt::format("{}: {}", shown_path, table.error().message));
  }
  auto catalog = std::make_unique<Catalog>();
  catalog->code = std::string(code);
  if (const toml::table* strings = (*table)["strings"].as_table()) {
    for (const auto& [key, value] : *strings) {
      const auto* translation = value.as_string();
      if (translation == nullptr || zarn_base::unicode_trim(translation->get()).empty()) continue;
      catalog->strings.emplace(std::string(key.str()), intern(translation->get()));
    }
  }
  zarn_base::log::logger(kLogTarget)->info("language {}: {} strings from {}", code, catalog->strings.size(), shown_path);
  install(std::move(catalog));
  return {};
}

std::string language() {
  State& s = state();
  const std::shared_lock lock(s.catalog_lock);
  return s.catalog != nullptr ? s.catalog->code : std::string();
}

std::vector<std::filesystem::path> language_dirs(const std::filesystem::path& base) {
  return language_dirs(base, zarn_base::program_path());
}

std::vector<std::filesystem::path> language_dirs(const std::filesystem::path& base, const std::filesystem::path& program) {
  if (program.empty()) return {base / "lang"};
  std::vector<std::filesystem::path> dirs;
  const std::filesystem::path folder = program.parent_path();
  const std::filesystem::path contents = folder.parent_path();
  if (folder.filename() == "MacOS" && contents.filename() == "Contents" &&
      zarn_base::ascii_iequals(contents.parent_path().extension().string(), ".app")) {
    dirs.push_back(contents / "Resources" / "lang");
  }
  dirs.push_back(folder / "lang");
  dirs.push_back(base / "lang");
  return dirs;
}

std::vector<Listed> languages(std::span<const std::filesystem::path> folders) {
  std::vector<Listed> found;
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) continue;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
      const std::filesystem::path& path = entries->path();
      const std::string stem = path.stem().string();
      if (path.extension() != ".toml" || !zarn_base::is_utf8(stem) || stem == "template" || !plain_code(stem) ||
          std::ranges::any_of(found, [&](const Listed& listed) { return listed.code == stem; })) {
        continue;
      }
      Listed listed{stem, stem};
      if (const auto text = read_pack(path)) {
        const size_t strings_at = text->find("\n[strings]");
        const auto head = zarn_toml::parse(std::string_view(*text).substr(0, strings_at));
        if (head) {
          if (const auto name = (*head)["language"]["name"].value<std::string>()) listed.name = *name;
        }
      }
      found.push_back(std::move(listed));
      if (error) break;
    }
  }
  std::vector<std::pair<std::string, Listed>> keyed;
  keyed.reserve(found.size());
  for (Listed& listed : found) keyed.emplace_back(zarn_base::unicode_lower(listed.name), std::move(listed));
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, Listed>::first);
  std::vector<Listed> result{{"en", "English"}};
  for (auto& [key, listed] : keyed) result.push_back(std::move(listed));
  return result;
}

std::optional<std::string> closest(std::string_view locale, std::span<const Listed> listed) {
  std::string wanted = zarn_base::ascii_lower(locale.substr(0, locale.find_first_of("@.")));
  std::ranges::replace(wanted, '_', '-');
  const std::string primary = primary_subtag(wanted);
  if (primary.empty() || primary == "en") return std::nullopt;
  if (primary == "zh") {
    bool traditional = false;
    size_t at = wanted.find('-');
    while (at != std::string::npos) {
      const size_t next = wanted.find('-', at + 1);
      const std::string_view subtag = std::string_view(wanted).substr(at + 1, next == std::string::npos ? next : next - at - 1);
      traditional = traditional || subtag == "tw" || subtag == "hk" || subtag == "mo" || subtag == "hant";
      at = next;
    }
    wanted = traditional ? "zh-hant" : "zh-hans";
  }
  const auto offered = [](const Listed& entry) { return entry.code != kPseudoCode && entry.code != "en"; };
  for (const Listed& entry : listed) {
    if (offered(entry) && zarn_base::ascii_lower(entry.code) == wanted) return entry.code;
  }
  for (const Listed& entry : listed) {
    if (offered(entry) && zarn_base::ascii_iequals(primary_subtag(entry.code), primary)) return entry.code;
  }
  return std::nullopt;
}

bool picker(zarn_gui::Region& region, std::string_view identity, std::string& current,
            std::span<const Listed> listed) {
  const std::string shown_code = current.empty() ? std::string("en") : current;
  const auto chosen = std::ranges::find(listed, shown_code, &Listed::code);
  const std::string_view shown = chosen != listed.end() ? std::string_view(chosen->name) : std::string_view(shown_code);
  bool changed = false;
  const zarn_gui::Response box = zarn_gui::combo_box(
      region, region.id().with(identity), shown, region.available_size().x, [&](zarn_gui::Region& list) {
        for (const Listed& entry : listed) {
          const bool selected = entry.code == shown_code;
          if (zarn_gui::selectable(list, selected, entry.name).clicked && !selected) {
            current = entry.code == "en" ? std::string() : entry.code;
            changed = true;
          }
        }
      });
  if (changed || box.clicked) sound::play(region.ctx(), sound::kToggle);
  return changed;
}

std::string upper(std::string_view text) {
  const std::string primary = primary_subtag(language());
  std::string source(text);
  if (primary == "tr" || primary == "az") {
    std::string dotted;
    dotted.reserve(source.size());
    for (const char c : source) {
      if (c == 'i') {
        dotted += "\u0130";
      } else {
        dotted.push_back(c);
      }
    }
    source = std::move(dotted);
  }
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), static_cast<int32_t>(source.size())));
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string grouped(uint64_t number) {
  const std::string primary = primary_subtag(language());
  std::string_view separator = ",";
  if (primary == "de" || primary == "es" || primary == "it" || primary == "pt" || primary == "tr") {
    separator = ".";
  } else if (primary == "fr" || primary == "pl" || primary == "ru" || primary == "uk") {
    separator = "\u00A0";
  }
  const std::string digits = std::to_string(number);
  std::string out;
  for (size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) out += separator;
    out.push_back(digits[at]);
  }
  return out;
}

bool is_cjk(std::string_view code) {
  const std::string primary = zarn_base::ascii_lower(primary_subtag(code));
  return primary == "zh" || primary == "ja" || primary == "ko";
}

std::string pseudo_text(std::string_view text) {
  static constexpr std::string_view kPlain = "AEIOUaeiou";
  static constexpr std::array<std::string_view, 10> kAccented = {"\u00C1", "\u00C9", "\u00CD", "\u00D3", "\u00DA",
                                                                 "\u00E1", "\u00E9", "\u00ED", "\u00F3", "\u00FA"};
  std::string out = "[";
  bool replacing = true;
  for (const char c : text) {
    if (c == '{') replacing = false;
    if (c == '}') replacing = true;
    const size_t vowel = kPlain.find(c);
    if (replacing && vowel != std::string_view::npos) {
      out += kAccented[vowel];
    } else {
      out.push_back(c);
    }
  }
  out += "]";
  return out;
}

}  // namespace zarn_ui::i18n
