// The settings record `Config` and how it is loaded from and saved to `config.toml`. Saving merges:
// only the values this process changed since it last loaded or saved are written over what the
// file holds, so the game program and the launcher can both keep the file open for hours.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zarn_base/file.hpp"
#include "zarn_base/io_error.hpp"
#include "zarn_config/audio.hpp"
#include "zarn_config/gameplay.hpp"
#include "zarn_config/graphics.hpp"
#include "zarn_config/keys.hpp"
#include "zarn_config/launcher.hpp"
#include "zarn_config/maps.hpp"
#include "zarn_toml/toml.hpp"
#include "zarn_toml/writer.hpp"

namespace zarn_config {

namespace hardware {
struct Hardware;
}

// The failure of `Config::try_load_from`.
struct LoadError {
  enum class Kind { Missing, Unreadable, Invalid };

  Kind kind = Kind::Missing;
  // The read error, for Unreadable.
  zarn_base::IoError io;
  // The parser's or reader's message, for Invalid; it names the first bad key or the position.
  std::string invalid;

  // "no settings file yet", "settings file unreadable: {}" or "settings file invalid: {}".
  std::string message() const;
};

// The settings as this process last read them from the file or wrote them to it: a shared,
// immutable value tree, replaced and never changed in place. A copy shares the snapshot but has
// its own mutex, so a worker's save on a copy moves only the copy's baseline.
class SaveBaseline {
 public:
  SaveBaseline() = default;
  SaveBaseline(const SaveBaseline& other) : snapshot_(other.get()) {}
  SaveBaseline& operator=(const SaveBaseline& other);

  std::shared_ptr<const toml::table> get() const;
  void set(std::shared_ptr<const toml::table> snapshot);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const toml::table> snapshot_;
};

// The settings record, in the order it is written.
struct Config {
  std::optional<std::filesystem::path> game_dir;
  Graphics graphics;
  Audio audio;
  Mods mods;
  maps::Maps maps;
  Gameplay gameplay;
  Keys keys;
  Updates updates;
  Launcher launcher;
  // Never written to the file; saving moves it (hence mutable: a save does not change the values).
  mutable SaveBaseline baseline;

  // Every section compared; the baseline takes no part.
  friend bool operator==(const Config& a, const Config& b);

  // The record of the file, with its snapshot as baseline. Missing: no file; Unreadable: any other
  // read failure; Invalid: not TOML, or a value of the wrong type, range or spelling. Any thread.
  static std::expected<Config, LoadError> try_load_from(const std::filesystem::path& path);
  // The record of the file, or the defaults: silently for a missing file, with one warning
  // "config {}: {}; using defaults" otherwise. Any thread.
  static Config load_from(const std::filesystem::path& path);
  // `load_from` of the current settings file (`settings_path`).
  static Config load();
  // `config.toml` in the current profile's folder when a profiles context is set, else in the
  // settings folder.
  static std::filesystem::path settings_path();

  // `save_keeping_launcher` to the current settings file.
  std::expected<void, zarn_base::IoError> save() const;
  // Under the settings lock: merges this process's changes since its baseline into the file's
  // contents and writes the result atomically; of the `launcher` table only the two seasonal keys
  // are written when the file has one. A file that is not TOML, or does not read as settings, is
  // first kept beside as "<name>.invalid" with a warning. On success the baseline becomes this
  // record; on failure the file and the baseline stay as they were. Any thread, with a copy.
  std::expected<void, zarn_base::IoError> save_keeping_launcher(const std::filesystem::path& path) const;
  // Writes the whole record to a file where there is nothing to merge (a new profile's settings),
  // under the settings lock.
  std::expected<void, zarn_base::IoError> save_to(const std::filesystem::path& path) const;

  // The record as the ordered tree it is written as, and as a value tree.
  zarn_toml::Table to_ordered() const;
  toml::table to_toml() const;

  // Safe graphics for this run only: the changed values are put into the baseline, so a later
  // save leaves the file's own graphics values in place. Never fails.
  void change_for_this_run();

  // Brings numbers into their supported ranges and cuts an over-long commander name; true when
  // anything changed. Never fails.
  bool sanitize();

  // The first-run set-up for the machine: level, window, full screen, Steam Deck choices, `set_up`.
  void set_up_for(const hardware::Hardware& machine);
};

// The three-way merge of the settings save: writes into `target` each value where `cur` differs
// from `base`, removes from `target` the keys `cur` dropped, and leaves every other value as
// `target` holds it. Recurses into tables present in all three.
void put_changes(const toml::table& base, const toml::table& cur, toml::table& target);

// Structural equality of TOML values; floats by numeric equality, so nan equals nothing.
bool toml_equal(const toml::node& a, const toml::node& b);

// The path and the held lock of one settings file.
struct SettingsTransaction {
  std::filesystem::path path;
  zarn_base::UniqueFd lock;

  // Writes the whole record in its own key order (no merge) and makes it the record's baseline.
  std::expected<void, zarn_base::IoError> save(const Config& config) const;
};

}  // namespace zarn_config
