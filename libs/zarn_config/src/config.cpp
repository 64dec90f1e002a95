#include "zarn_config/config.hpp"

#include <fmt/format.h>

#include "tables.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_config/folders.hpp"
#include "zarn_config/profiles.hpp"
#include "zarn_toml/parse.hpp"

namespace zarn_config {
namespace {

using zarn_base::IoError;

constexpr std::string_view kLogTarget = "zarn_config";
constexpr std::string_view kSettingsFileName = "config.toml";
constexpr std::string_view kInvalidCopySuffix = ".invalid";
// Of the launcher's own table, a game's save writes only these keys.
constexpr std::string_view kSharedLauncherKeys[] = {"seasonal_effects", "seasonal_theme"};

std::string shown(const std::filesystem::path& path) { return zarn_base::utf8_lossy(path.native()); }

// The record of a parsed document, or the first reading error.
std::expected<Config, std::string> read_config(const toml::table& document) {
  std::string error;
  detail::Reader root(&document, "", &error);
  Config config;
  root.read("game_dir", config.game_dir);
  auto read_section = [&](std::string_view key, auto& section) {
    detail::Reader reader = root.table(key);
    detail::read_table(reader, section);
  };
  // A file without a graphics table keeps the default record (Auto), unlike an empty table.
  if (root.has("graphics")) {
    read_section("graphics", config.graphics);
  }
  read_section("audio", config.audio);
  read_section("mods", config.mods);
  read_section("maps", config.maps);
  read_section("gameplay", config.gameplay);
  read_section("keys", config.keys);
  read_section("updates", config.updates);
  read_section("launcher", config.launcher);
  if (!error.empty()) {
    return std::unexpected(std::move(error));
  }
  return config;
}

// The reason a settings text is not usable as settings (the position of a syntax error, or the
// first bad key), or none for good settings.
std::optional<std::string> settings_problem(const std::string& text) {
  auto parsed = zarn_toml::parse(text);
  if (!parsed) {
    return parsed.error();
  }
  auto config = read_config(*parsed);
  if (!config) {
    return config.error();
  }
  return std::nullopt;
}

// Keeps a file that a save is about to replace or rewrite, but that does not read as settings,
// beside it as "<name>.invalid", so hand edits are not lost.
void keep_invalid_copy(const std::filesystem::path& path, const std::string& text, const std::string& problem) {
  auto copy = path;
  copy += kInvalidCopySuffix;
  const auto kept = write_atomic_bytes(copy, zarn_base::as_bytes(text));
  const auto logger = zarn_base::log::logger(kLogTarget);
  if (kept) {
    logger->warn("settings file {} does not read as settings ({}); kept a copy as {}", shown(path), problem,
                 shown(copy));
  } else {
    logger->warn("settings file {} does not read as settings ({}); could not keep a copy as {}: {}", shown(path),
                 problem, shown(copy), kept.error().message());
  }
}

// Reads the file that a save will replace; keeps a copy of it when it is not good settings.
// Returns its text, none for a missing file, or the read error.
std::expected<std::optional<std::string>, IoError> read_for_save(const std::filesystem::path& path) {
  auto text = read_settings(path);
  if (!text) {
    if (text.error().code == std::errc::no_such_file_or_directory) {
      return std::nullopt;
    }
    return std::unexpected(text.error());
  }
  if (auto problem = settings_problem(*text)) {
    keep_invalid_copy(path, *text, *problem);
  }
  return std::optional<std::string>(std::move(*text));
}

std::expected<void, IoError> write_settings_text(const std::filesystem::path& path, const std::string& text) {
  if (text.size() > kSettingsLimitBytes) {
    return std::unexpected(IoError::invalid_data(std::string(kSettingsTooLarge)));
  }
  return write_atomic_bytes(path, zarn_base::as_bytes(text));
}

void merge_tables(const toml::table& base, const toml::table& cur, toml::table& target);

void merge_key(const toml::node& base, const toml::node& cur, toml::table& target, std::string_view key) {
  toml::node* held = target.get(key);
  if (!base.is_table() || !cur.is_table() || held == nullptr || !held->is_table()) {
    target.insert_or_assign(key, cur);
    return;
  }
  merge_tables(*base.as_table(), *cur.as_table(), *held->as_table());
}

void merge_tables(const toml::table& base, const toml::table& cur, toml::table& target) {
  for (const auto& [key, cur_value] : cur) {
    const toml::node* base_value = base.get(key.str());
    if (base_value != nullptr && toml_equal(*base_value, cur_value)) {
      continue;
    }
    if (base_value != nullptr && target.contains(key.str())) {
      merge_key(*base_value, cur_value, target, key.str());
    } else {
      target.insert_or_assign(key.str(), cur_value);
    }
  }
  for (const auto& [key, base_value] : base) {
    if (!cur.contains(key.str())) {
      target.erase(key.str());
    }
  }
}

}  // namespace

std::string LoadError::message() const {
  switch (kind) {
    case Kind::Missing:
      return "no settings file yet";
    case Kind::Unreadable:
      return fmt::format("settings file unreadable: {}", io.message());
    case Kind::Invalid:
      return fmt::format("settings file invalid: {}", invalid);
  }
  return {};
}

SaveBaseline& SaveBaseline::operator=(const SaveBaseline& other) {
  if (this != &other) {
    set(other.get());
  }
  return *this;
}

std::shared_ptr<const toml::table> SaveBaseline::get() const {
  std::lock_guard lock(mutex_);
  return snapshot_;
}

void SaveBaseline::set(std::shared_ptr<const toml::table> snapshot) {
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(snapshot);
}

bool operator==(const Config& a, const Config& b) {
  return a.game_dir == b.game_dir && a.graphics == b.graphics && a.audio == b.audio && a.mods == b.mods &&
         a.maps == b.maps && a.gameplay == b.gameplay && a.keys == b.keys && a.updates == b.updates &&
         a.launcher == b.launcher;
}

zarn_toml::Table Config::to_ordered() const {
  detail::Writer w;
  if (game_dir) {
    w.put("game_dir", zarn_base::utf8_lossy(game_dir->native()));
  }
  w.put("graphics", detail::write_table(graphics));
  w.put("audio", detail::write_table(audio));
  w.put("mods", detail::write_table(mods));
  w.put("maps", detail::write_table(maps));
  w.put("gameplay", detail::write_table(gameplay));
  w.put("keys", detail::write_table(keys));
  w.put("updates", detail::write_table(updates));
  w.put("launcher", detail::write_table(launcher));
  return w.take();
}

toml::table Config::to_toml() const { return zarn_toml::to_toml(to_ordered()); }

std::expected<Config, LoadError> Config::try_load_from(const std::filesystem::path& path) {
  auto text = read_settings(path);
  if (!text) {
    if (text.error().code == std::errc::no_such_file_or_directory) {
      return std::unexpected(LoadError{LoadError::Kind::Missing, {}, {}});
    }
    return std::unexpected(LoadError{LoadError::Kind::Unreadable, text.error(), {}});
  }
  auto parsed = zarn_toml::parse(*text);
  if (!parsed) {
    return std::unexpected(LoadError{LoadError::Kind::Invalid, {}, parsed.error()});
  }
  auto config = read_config(*parsed);
  if (!config) {
    return std::unexpected(LoadError{LoadError::Kind::Invalid, {}, config.error()});
  }
  config->baseline.set(std::make_shared<const toml::table>(config->to_toml()));
  return std::move(*config);
}

Config Config::load_from(const std::filesystem::path& path) {
  auto config = try_load_from(path);
  if (config) {
    return std::move(*config);
  }
  if (config.error().kind != LoadError::Kind::Missing) {
    zarn_base::log::logger(kLogTarget)->warn("config {}: {}; using defaults", shown(path), config.error().message());
  }
  return Config{};
}

std::filesystem::path Config::settings_path() {
  if (auto folder = profiles::context_data_dir()) {
    return *folder / kSettingsFileName;
  }
  return config_dir() / kSettingsFileName;
}

Config Config::load() { return load_from(settings_path()); }

std::expected<void, IoError> Config::save() const { return save_keeping_launcher(settings_path()); }

std::expected<void, IoError> Config::save_keeping_launcher(const std::filesystem::path& path) const {
  auto lock = lock_settings(path);
  if (!lock) {
    return std::unexpected(lock.error());
  }
  auto cur = std::make_shared<const toml::table>(to_toml());
  auto base = baseline.get();
  if (!base) {
    base = std::make_shared<const toml::table>(Config{}.to_toml());
  }
  auto text = read_for_save(path);
  if (!text) {
    return std::unexpected(text.error());
  }
  toml::table disk = *cur;
  if (*text) {
    // A file that is not TOML is replaced by this process's values (a copy was kept above).
    if (auto parsed = zarn_toml::parse(**text)) {
      disk = std::move(*parsed);
    }
  }
  // The launcher's table as the file holds it: of it, this save writes only the shared keys.
  toml::table remembered;
  if (const toml::node* on_disk = disk.get("launcher")) {
    remembered.insert_or_assign("launcher", *on_disk);
  }
  put_changes(*base, *cur, disk);
  if (toml::node* kept = remembered.get("launcher")) {
    if (toml::table* kept_table = kept->as_table()) {
      const toml::table* cur_launcher = cur->get_as<toml::table>("launcher");
      const toml::table* base_launcher = base->get_as<toml::table>("launcher");
      for (const auto key : kSharedLauncherKeys) {
        const toml::node* cur_value = cur_launcher == nullptr ? nullptr : cur_launcher->get(key);
        const toml::node* base_value = base_launcher == nullptr ? nullptr : base_launcher->get(key);
        if (cur_value == nullptr || (base_value != nullptr && toml_equal(*cur_value, *base_value))) {
          continue;
        }
        kept_table->insert_or_assign(key, *cur_value);
      }
    }
    disk.insert_or_assign("launcher", *kept);
  }
  auto written = write_settings_text(path, zarn_toml::write(zarn_toml::from_toml(disk)));
  if (!written) {
    return written;
  }
  baseline.set(std::move(cur));
  return {};
}

std::expected<void, IoError> Config::save_to(const std::filesystem::path& path) const {
  auto lock = lock_settings(path);
  if (!lock) {
    return std::unexpected(lock.error());
  }
  const SettingsTransaction transaction{path, std::move(*lock)};
  return transaction.save(*this);
}

std::expected<void, IoError> SettingsTransaction::save(const Config& config) const {
  // Nothing is merged, but an old file that does not read as settings is kept beside first.
  (void)read_for_save(path);
  auto written = write_settings_text(path, zarn_toml::write(config.to_ordered()));
  if (!written) {
    return written;
  }
  config.baseline.set(std::make_shared<const toml::table>(config.to_toml()));
  return {};
}

void put_changes(const toml::table& base, const toml::table& cur, toml::table& target) {
  merge_tables(base, cur, target);
}

bool toml_equal(const toml::node& a, const toml::node& b) {
  if (a.type() != b.type()) {
    return false;
  }
  switch (a.type()) {
    case toml::node_type::table: {
      const auto& left = *a.as_table();
      const auto& right = *b.as_table();
      if (left.size() != right.size()) {
        return false;
      }
      for (const auto& [key, value] : left) {
        const toml::node* other = right.get(key.str());
        if (other == nullptr || !toml_equal(value, *other)) {
          return false;
        }
      }
      return true;
    }
    case toml::node_type::array: {
      const auto& left = *a.as_array();
      const auto& right = *b.as_array();
      if (left.size() != right.size()) {
        return false;
      }
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!toml_equal(left[i], right[i])) {
          return false;
        }
      }
      return true;
    }
    case toml::node_type::string:
      return a.as_string()->get() == b.as_string()->get();
    case toml::node_type::integer:
      return a.as_integer()->get() == b.as_integer()->get();
    case toml::node_type::floating_point:
      return a.as_floating_point()->get() == b.as_floating_point()->get();
    case toml::node_type::boolean:
      return a.as_boolean()->get() == b.as_boolean()->get();
    case toml::node_type::date:
      return a.as_date()->get() == b.as_date()->get();
    case toml::node_type::time:
      return a.as_time()->get() == b.as_time()->get();
    case toml::node_type::date_time:
      return a.as_date_time()->get() == b.as_date_time()->get();
    case toml::node_type::none:
      return true;
  }
  return false;
}

void Config::change_for_this_run() {
  const toml::table before = to_toml();
  graphics.msaa = 1;
  graphics.render_scale = 0.75f;
  graphics.vsync = true;
  graphics.bloom = false;
  graphics.weather = false;
  graphics.ambient_occlusion = false;
  graphics.cloud_shadows = false;
  graphics.heat_haze = false;
  graphics.hd_surfaces = false;
  graphics.trees_3d = false;
  graphics.ray_tracing = false;
  graphics.window_mode = WindowMode::Windowed;
  graphics.water_reflections = Reflections::Off;
  graphics.shadows = Quality::Low;
  graphics.effects = Quality::Low;
  graphics.preset = Preset::Low;
  const toml::table after = to_toml();
  auto snapshot = baseline.get();
  toml::table moved = snapshot ? *snapshot : Config{}.to_toml();
  put_changes(before, after, moved);
  baseline.set(std::make_shared<const toml::table>(std::move(moved)));
}

}  // namespace zarn_config
