// The TOML side of a mod's manifest: the tolerant readers of its free-form parts (media, theme,
// links, loose texts and lists), which can note every value they leave out or empty for the
// launcher's validator; the manifest's parts as TOML tables; and `write_manifest`, which writes a
// manifest back into an existing mod.toml changing only the keys whose values changed. Used by
// the manifest reader, the map editor's save and the launcher. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <toml++/toml.h>

#include "zarn_toml/edit.hpp"
#include "zarn_toml/writer.hpp"
#include "zarn_vfs/mods.hpp"

namespace zarn_vfs::mods::manifest {

// ---- Notes ----

// One step of a path inside the manifest: a key, or a position in an array (from 0).
struct Part {
  std::variant<std::string, std::uint64_t> step;
  friend bool operator==(const Part&, const Part&) = default;
};
// A path from the top of the document.
using Path = std::vector<Part>;
// The path with one more step.
Path at(const Path& path, Part part);

// The kinds of TOML values, as notes name them.
enum class ValueKind : std::uint8_t { Text = 0, Integer = 1, Float = 2, Boolean = 3, DateTime = 4, Array = 5, Table = 6 };
ValueKind kind_of(const toml::node& value);

// What a note says.
struct ManifestNoteKind {
  // The key does not belong here but to the table named by `home` ("" for the top level, "media",
  // "theme").
  struct Misplaced {
    std::string home;
    friend bool operator==(const Misplaced&, const Misplaced&) = default;
  };
  // The key belongs to none of the tables tried.
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  struct WrongKind {
    ValueKind expected;
    ValueKind found;
    friend bool operator==(const WrongKind&, const WrongKind&) = default;
  };
  // One text stood where a list of texts belongs; it is read as a list of that text.
  struct SingleText {
    friend bool operator==(const SingleText&, const SingleText&) = default;
  };
  std::variant<Misplaced, Unknown, WrongKind, SingleText> kind;
  friend bool operator==(const ManifestNoteKind&, const ManifestNoteKind&) = default;
};

// The notes of a reading: off (nothing is kept), or the list of (path, note) in the order made.
class Notes {
 public:
  static Notes off() { return Notes(false); }
  static Notes on() { return Notes(true); }
  void add(const Path& path, ManifestNoteKind note);
  bool is_on() const { return on_; }
  const std::vector<std::pair<Path, ManifestNoteKind>>& list() const { return list_; }

 private:
  explicit Notes(bool on) : on_(on) {}
  bool on_;
  std::vector<std::pair<Path, ManifestNoteKind>> list_;
};

// The tables a misplaced key may belong to.
enum class HomeTable { Top, Media, Theme };
struct Home {
  // `Misplaced` with the first candidate table that knows the key, else `Unknown`.
  static ManifestNoteKind of(std::string_view key, std::initializer_list<HomeTable> candidates);
};

// ---- Tolerant readers (never fail; with notes off they read as the manifest reader does) ----

std::vector<std::string> texts(const toml::node& value, const Path& path, Notes& notes);
std::map<std::string, std::string> links(const toml::node& value, const Path& path, Notes& notes);
Media media(const toml::node& value, const Path& path, Notes& notes);
Theme theme(const toml::node& value, const Path& path, Notes& notes);
Look look(const toml::node& value, const Path& path, Notes& notes);
ClassicLook classic(const toml::node& value, const Path& path, Notes& notes);

// Whether the text, trimmed, is an http or https address (scheme in any case) with something
// after "://" and no white space or control character.
bool web_address(std::string_view text);

// A string as written; any other kind of value gives the empty text.
std::string loose_text(const toml::node& value);
// A string gives a list of that one text; an array gives its string elements in order (other
// elements left out); any other kind gives the empty list.
std::vector<std::string> loose_texts(const toml::node& value);
// A table gives its entries whose value is a string; any other kind gives the empty map.
std::map<std::string, std::string> loose_links(const toml::node& value);
// A string gives a list of that one text, an array its elements; each is lower-cased by the full
// Unicode rules. An element that is not a string, or a value of another kind, is an error naming
// `key` and the value's position.
std::expected<std::vector<std::string>, std::string> lower_case_list(const toml::node& value, std::string_view key);

// The manifest and its parts as TOML tables, written by the same rules as `ModManifest::to_toml`
// (keys that may be left out are left out when empty).
toml::table to_table(const ModManifest& manifest);
toml::table to_table(const Media& media);
toml::table to_table(const Theme& theme);
toml::table to_table(const Look& look);
toml::table to_table(const ClassicLook& classic);

// The manifest and its parts as ordered plain tables, keys in the order they are written.
zarn_toml::Table ordered_table(const ModManifest& manifest);

// ---- Writing into an existing document ----

// What a table of the manifest is: decides which of its keys the editor manages, their order and
// the kind of its sub-tables.
enum class Spec { Top, MediaTable, ThemeTable, ClassicTable, SidesTable, SideLook, FreeMap, Leaf };
// The kind of the table under `key`.
Spec child(Spec spec, std::string_view key);
// Whether the editor manages (may remove) `key` in a table of this spec.
bool manages(Spec spec, std::string_view key);

// The plain value of an entry of the document; nothing for an absent entry.
std::optional<zarn_toml::Value> plain_item(zarn_toml::edit::Item* item);
// Brings `key` of the table to `value` (nothing: removes it, but keeps a table that still holds
// keys its kind does not manage), disturbing as little as possible: an equal value is left as
// written, a table is merged key by key, a replaced value keeps its comment. `as_inline`: the
// table is an inline table, and new tables go inline too.
void put(zarn_toml::edit::Table& table, std::string_view key, const std::optional<zarn_toml::Value>& value, Spec spec,
         bool as_inline);
// Brings the whole table to `value`: managed keys that `value` lacks are removed, its keys put in
// the canonical order of the table's kind.
void merge(zarn_toml::edit::Table& table, const zarn_toml::Table& value, Spec spec, bool as_inline);

// The text of `existing` (a mod.toml) with the manifest written into it: keys whose values are
// unchanged, unknown keys, comments and layout stay as written. Without an existing text, the
// manifest in the writer's pretty form. Fails with the TOML reader's message when `existing` is
// not TOML; never returns part of a text.
std::expected<std::string, std::string> write_manifest(const std::optional<std::string_view>& existing,
                                                      const ModManifest& manifest);

}  // namespace zarn_vfs::mods::manifest
