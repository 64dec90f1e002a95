// Writing a manifest back into an existing mod.toml: only the keys whose values changed are
// touched, through the format-keeping document of zarn_toml.
#include <algorithm>
#include <span>

#include "zarn_vfs/mods/manifest.hpp"

namespace zarn_vfs::mods::manifest {
namespace {

using zarn_toml::edit::Item;

constexpr std::string_view kTopOrder[] = {"id",        "name",     "version", "description",      "authors",
                                          "depends",   "load_after", "conflicts", "requires_solvane", "source",
                                          "rename",    "replaces", "tags",    "media",            "links",
                                          "theme"};
constexpr std::string_view kMediaOrder[] = {"banner", "preview", "icon", "screenshots"};
constexpr std::string_view kThemeOrder[] = {
    "accent", "accent_bright", "text",          "text_bright", "dim",  "panel",   "inset",   "line",  "good", "bad",
    "info",   "button_text",   "metal",         "energy",      "panel_texture", "bar_texture", "font", "classic",
    "sides"};
constexpr std::string_view kClassicOrder[] = {"text", "button_text", "dim", "pressed"};
constexpr std::string_view kSideLookOrder[] = {"accent", "accent_bright", "text",   "text_bright", "dim",
                                               "panel",  "inset",         "line",   "good",        "bad",
                                               "info",   "button_text",   "metal",  "energy",      "panel_texture",
                                               "bar_texture"};

// The keys a table of this kind manages, in canonical order; empty for the kinds that manage every key
// (and Leaf).
std::span<const std::string_view> order(Spec spec) {
  switch (spec) {
    case Spec::Top: return kTopOrder;
    case Spec::MediaTable: return kMediaOrder;
    case Spec::ThemeTable: return kThemeOrder;
    case Spec::ClassicTable: return kClassicOrder;
    case Spec::SideLook: return kSideLookOrder;
    default: return {};
  }
}

// Position of the key in its table kind's canonical order; keys the kind does not list come after.
std::size_t rank(Spec spec, std::string_view key) {
  const auto keys = order(spec);
  return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

// Whether the manifest's field named by a top-level key is the same in both.
bool same_field(const ModManifest& a, const ModManifest& b, std::string_view key) {
  if (key == "id") return a.id == b.id;
  if (key == "name") return a.name == b.name;
  if (key == "version") return a.version == b.version;
  if (key == "description") return a.description == b.description;
  if (key == "authors") return a.authors == b.authors;
  if (key == "depends") return a.depends == b.depends;
  if (key == "load_after") return a.load_after == b.load_after;
  if (key == "conflicts") return a.conflicts == b.conflicts;
  if (key == "requires_solvane") return a.requires_solvane == b.requires_solvane;
  if (key == "source") return a.source == b.source;
  if (key == "rename") return a.rename == b.rename;
  if (key == "replaces") return a.replaces == b.replaces;
  if (key == "tags") return a.tags == b.tags;
  if (key == "media") return a.media == b.media;
  if (key == "links") return a.links == b.links;
  if (key == "theme") return a.theme == b.theme;
  return false;
}

}  // namespace

Spec child(Spec spec, std::string_view key) {
  switch (spec) {
    case Spec::Top:
      if (key == "media") return Spec::MediaTable;
      if (key == "theme") return Spec::ThemeTable;
      if (key == "links" || key == "rename") return Spec::FreeMap;
      return Spec::Leaf;
    case Spec::ThemeTable:
      if (key == "sides") return Spec::SidesTable;
      if (key == "classic") return Spec::ClassicTable;
      return Spec::Leaf;
    case Spec::SidesTable:
      return Spec::SideLook;
    default:
      return Spec::Leaf;
  }
}

bool manages(Spec spec, std::string_view key) {
  switch (spec) {
    case Spec::SidesTable:
    case Spec::FreeMap:
      return true;
    case Spec::Leaf:
      return false;
    default:
      return rank(spec, key) < order(spec).size();
  }
}

std::optional<zarn_toml::Value> plain_item(Item* item) {
  if (item == nullptr) {
    return std::nullopt;
  }
  return item->plain();
}

void put(zarn_toml::edit::Table& table, std::string_view key, const std::optional<zarn_toml::Value>& value, Spec spec,
         bool as_inline) {
  Item* present = table.find(key);
  if (!value) {
    if (spec != Spec::Leaf && present != nullptr && present->table() != nullptr) {
      merge(*present->table(), {}, spec, as_inline);
      if (!present->table()->empty()) {
        return;  // it still holds keys the manifest does not know
      }
    }
    table.remove(key);
    return;
  }
  if (present == nullptr) {
    table.insert(key, *value, as_inline);
    return;
  }
  if (zarn_toml::same(present->plain(), *value)) {
    return;
  }
  const auto* new_table = std::get_if<zarn_toml::Table>(&value->data);
  if (new_table != nullptr && present->table() != nullptr) {
    zarn_toml::edit::Table& present_table = *present->table();
    const bool is_inline = present->kind() == Item::Kind::InlineTable || present_table.is_inline();
    merge(present_table, *new_table, spec, as_inline || is_inline);
    // A table that had no text of its own (only sub-tables or dotted keys) and lost every entry
    // would vanish from the text: it is written again as the empty table it now is.
    const auto kind = present_table.kind();
    if (present_table.empty() && (kind == zarn_toml::edit::Table::Kind::Implicit ||
                                  kind == zarn_toml::edit::Table::Kind::Dotted)) {
      table.replace(key, *value, as_inline);
    }
    return;
  }
  table.replace(key, *value, as_inline);
}

void merge(zarn_toml::edit::Table& table, const zarn_toml::Table& value, Spec spec, bool as_inline) {
  const auto has = [&](std::string_view key) {
    return std::any_of(value.begin(), value.end(), [&](const auto& entry) { return entry.first == key; });
  };
  for (const auto& key : table.keys()) {
    if (manages(spec, key) && !has(key)) {
      put(table, key, std::nullopt, child(spec, key), as_inline);
    }
  }
  std::vector<const std::pair<std::string, zarn_toml::Value>*> entries;
  for (const auto& entry : value) {
    entries.push_back(&entry);
  }
  std::stable_sort(entries.begin(), entries.end(), [&](const auto* a, const auto* b) {
    return std::pair(rank(spec, a->first), std::string_view(a->first)) <
           std::pair(rank(spec, b->first), std::string_view(b->first));
  });
  for (const auto* entry : entries) {
    put(table, entry->first, entry->second, child(spec, entry->first), as_inline);
  }
}

std::expected<std::string, std::string> write_manifest(const std::optional<std::string_view>& existing,
                                                      const ModManifest& manifest) {
  const zarn_toml::Table written = ordered_table(manifest);
  if (!existing) {
    return zarn_toml::write(written);
  }
  auto document = zarn_toml::edit::Document::parse(*existing);
  if (!document) {
    return std::unexpected(std::move(document.error()));
  }
  const auto old = ModManifest::from_toml(*existing);
  for (const auto key : kTopOrder) {
    if (old && same_field(*old, manifest, key)) {
      continue;
    }
    const auto found = std::find_if(written.begin(), written.end(), [&](const auto& entry) { return entry.first == key; });
    std::optional<zarn_toml::Value> value;
    if (found != written.end()) {
      value = found->second;
    }
    put(document->root(), key, value, child(Spec::Top, key), false);
  }
  return document->text();
}

}  // namespace zarn_vfs::mods::manifest
