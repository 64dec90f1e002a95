#include "zarn_vfs/mods/manifest.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_toml/parse.hpp"

namespace zarn_vfs::mods::manifest {
namespace {

constexpr std::string_view kExpectString = "a string";
constexpr std::string_view kExpectList = "a list of strings, or one string";
constexpr std::string_view kExpectStringTable = "a table of strings";

std::string position(const toml::source_position& at) { return fmt::format("line {} column {}", at.line, at.column); }

// The value as the reader's messages describe it.
std::string describe(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string: return fmt::format("string \"{}\"", value.as_string()->get());
    case toml::node_type::integer: return fmt::format("integer `{}`", value.as_integer()->get());
    case toml::node_type::floating_point: return fmt::format("floating point `{}`", value.as_floating_point()->get());
    case toml::node_type::boolean: return fmt::format("boolean `{}`", value.as_boolean()->get());
    case toml::node_type::array: return "array";
    case toml::node_type::table: return "table";
    default: return "date-time";
  }
}

std::string invalid_type(const toml::node& value, std::string_view expected, std::string_view key) {
  return fmt::format("invalid type: {}, expected {} for key `{}` at {}", describe(value), expected, key,
                     position(value.source().begin));
}

std::expected<std::string, std::string> strict_text(const toml::node& value, std::string_view key) {
  if (const auto* text = value.as_string()) {
    return text->get();
  }
  return std::unexpected(invalid_type(value, kExpectString, key));
}

std::expected<std::map<std::string, std::string>, std::string> strict_table(const toml::node& value,
                                                                            std::string_view key) {
  const auto* table = value.as_table();
  if (table == nullptr) {
    return std::unexpected(invalid_type(value, kExpectStringTable, key));
  }
  std::map<std::string, std::string> out;
  for (const auto& [name, entry] : *table) {
    const auto* text = entry.as_string();
    if (text == nullptr) {
      return std::unexpected(invalid_type(entry, kExpectString, fmt::format("{}.{}", key, name.str())));
    }
    out.emplace(name.str(), text->get());
  }
  return out;
}

bool classic_set(const ClassicLook& classic) { return classic != ClassicLook{}; }

constexpr std::string_view kTopKeys[] = {"id",       "name",    "version",          "description", "authors",
                                         "depends",  "load_after", "conflicts",     "requires_solvane", "source",
                                         "rename",   "replaces", "tags",             "media",       "links",
                                         "theme"};
constexpr std::string_view kMediaKeys[] = {"banner", "preview", "icon", "screenshots"};
constexpr std::string_view kThemeOwnKeys[] = {"font", "classic", "sides"};

template <std::size_t N>
bool listed(const std::string_view (&keys)[N], std::string_view key) {
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

bool theme_key(std::string_view key) { return Look{}.field(key) != nullptr || listed(kThemeOwnKeys, key); }

Path at_key(const Path& path, std::string_view key) { return at(path, Part{std::string(key)}); }

// A text for a field, noting any other kind.
std::string text_field(const toml::node& value, const Path& path, Notes& notes) {
  if (const auto* text = value.as_string()) {
    return text->get();
  }
  notes.add(path, {ManifestNoteKind::WrongKind{ValueKind::Text, kind_of(value)}});
  return {};
}

const toml::table* expect_table(const toml::node& value, const Path& path, Notes& notes) {
  const auto* table = value.as_table();
  if (table == nullptr) {
    notes.add(path, {ManifestNoteKind::WrongKind{ValueKind::Table, kind_of(value)}});
  }
  return table;
}

}  // namespace

std::string loose_text(const toml::node& value) {
  const auto* text = value.as_string();
  return text != nullptr ? text->get() : std::string();
}

std::vector<std::string> loose_texts(const toml::node& value) {
  if (const auto* text = value.as_string()) {
    return {text->get()};
  }
  std::vector<std::string> out;
  if (const auto* array = value.as_array()) {
    for (const auto& element : *array) {
      if (const auto* text = element.as_string()) {
        out.push_back(text->get());
      }
    }
  }
  return out;
}

std::map<std::string, std::string> loose_links(const toml::node& value) {
  std::map<std::string, std::string> out;
  if (const auto* table = value.as_table()) {
    for (const auto& [label, address] : *table) {
      if (const auto* text = address.as_string()) {
        out.emplace(label.str(), text->get());
      }
    }
  }
  return out;
}

std::expected<std::vector<std::string>, std::string> lower_case_list(const toml::node& value, std::string_view key) {
  if (const auto* text = value.as_string()) {
    return std::vector<std::string>{zarn_base::unicode_lower(text->get())};
  }
  const auto* array = value.as_array();
  if (array == nullptr) {
    return std::unexpected(invalid_type(value, kExpectList, key));
  }
  std::vector<std::string> out;
  for (const auto& element : *array) {
    const auto* text = element.as_string();
    if (text == nullptr) {
      return std::unexpected(invalid_type(element, kExpectString, key));
    }
    out.push_back(zarn_base::unicode_lower(text->get()));
  }
  return out;
}

// ---- Notes ----

Path at(const Path& path, Part part) {
  Path out = path;
  out.push_back(std::move(part));
  return out;
}

ValueKind kind_of(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string: return ValueKind::Text;
    case toml::node_type::integer: return ValueKind::Integer;
    case toml::node_type::floating_point: return ValueKind::Float;
    case toml::node_type::boolean: return ValueKind::Boolean;
    case toml::node_type::array: return ValueKind::Array;
    case toml::node_type::table: return ValueKind::Table;
    default: return ValueKind::DateTime;
  }
}

void Notes::add(const Path& path, ManifestNoteKind note) {
  if (on_) {
    list_.emplace_back(path, std::move(note));
  }
}

ManifestNoteKind Home::of(std::string_view key, std::initializer_list<HomeTable> candidates) {
  for (const HomeTable candidate : candidates) {
    switch (candidate) {
      case HomeTable::Top:
        if (listed(kTopKeys, key)) return {ManifestNoteKind::Misplaced{""}};
        break;
      case HomeTable::Media:
        if (listed(kMediaKeys, key)) return {ManifestNoteKind::Misplaced{"media"}};
        break;
      case HomeTable::Theme:
        if (theme_key(key)) return {ManifestNoteKind::Misplaced{"theme"}};
        break;
    }
  }
  return {ManifestNoteKind::Unknown{}};
}

// ---- Tolerant readers ----

std::vector<std::string> texts(const toml::node& value, const Path& path, Notes& notes) {
  if (const auto* text = value.as_string()) {
    notes.add(path, {ManifestNoteKind::SingleText{}});
    return {text->get()};
  }
  const auto* array = value.as_array();
  if (array == nullptr) {
    notes.add(path, {ManifestNoteKind::WrongKind{ValueKind::Array, kind_of(value)}});
    return {};
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < array->size(); ++i) {
    const toml::node& element = (*array)[i];
    if (const auto* text = element.as_string()) {
      out.push_back(text->get());
    } else {
      notes.add(at(path, Part{std::uint64_t{i}}), {ManifestNoteKind::WrongKind{ValueKind::Text, kind_of(element)}});
    }
  }
  return out;
}

std::map<std::string, std::string> links(const toml::node& value, const Path& path, Notes& notes) {
  std::map<std::string, std::string> out;
  const auto* table = expect_table(value, path, notes);
  if (table == nullptr) {
    return out;
  }
  for (const auto& [label, address] : *table) {
    const Path entry = at_key(path, label.str());
    const auto* text = address.as_string();
    if (listed(kTopKeys, label.str()) && !(text != nullptr && web_address(text->get()))) {
      // A top-level key written under the links table by mistake.
      notes.add(entry, {ManifestNoteKind::Misplaced{""}});
    } else if (text == nullptr) {
      notes.add(entry, {ManifestNoteKind::WrongKind{ValueKind::Text, kind_of(address)}});
    }
    if (text != nullptr) {
      out.emplace(label.str(), text->get());
    }
  }
  return out;
}

Media media(const toml::node& value, const Path& path, Notes& notes) {
  Media out;
  const auto* table = expect_table(value, path, notes);
  if (table == nullptr) {
    return out;
  }
  for (const auto& [key, entry] : *table) {
    const Path entry_path = at_key(path, key.str());
    if (key == "banner") {
      out.banner = text_field(entry, entry_path, notes);
    } else if (key == "preview") {
      out.preview = text_field(entry, entry_path, notes);
    } else if (key == "icon") {
      out.icon = text_field(entry, entry_path, notes);
    } else if (key == "screenshots") {
      out.screenshots = texts(entry, entry_path, notes);
    } else {
      notes.add(entry_path, Home::of(key.str(), {HomeTable::Top, HomeTable::Theme}));
    }
  }
  return out;
}

// A table of text fields (a look or a classic look): each known key fills its field, any other is
// noted as belonging elsewhere.
template <class Fields>
Fields text_fields(const toml::node& value, const Path& path, Notes& notes) {
  Fields out;
  const auto* table = expect_table(value, path, notes);
  if (table == nullptr) {
    return out;
  }
  for (const auto& [key, entry] : *table) {
    const Path entry_path = at_key(path, key.str());
    if (auto* field = out.field(key.str())) {
      *field = text_field(entry, entry_path, notes);
    } else {
      notes.add(entry_path, Home::of(key.str(), {HomeTable::Theme, HomeTable::Top, HomeTable::Media}));
    }
  }
  return out;
}

ClassicLook classic(const toml::node& value, const Path& path, Notes& notes) {
  return text_fields<ClassicLook>(value, path, notes);
}

Theme theme(const toml::node& value, const Path& path, Notes& notes) {
  Theme out;
  const auto* table = expect_table(value, path, notes);
  if (table == nullptr) {
    return out;
  }
  for (const auto& [key, entry] : *table) {
    const Path entry_path = at_key(path, key.str());
    if (auto* field = out.look.field(key.str())) {
      *field = text_field(entry, entry_path, notes);
    } else if (key == "font") {
      out.font = text_field(entry, entry_path, notes);
    } else if (key == "classic") {
      out.classic = classic(entry, entry_path, notes);
    } else if (key == "sides") {
      const auto* sides = expect_table(entry, entry_path, notes);
      if (sides == nullptr) {
        continue;
      }
      for (const auto& [side, side_look] : *sides) {
        const Path side_path = at_key(entry_path, side.str());
        if (side_look.is_table()) {
          out.sides.emplace(side.str(), text_fields<Look>(side_look, side_path, notes));
          continue;
        }
        auto home = Home::of(side.str(), {HomeTable::Theme, HomeTable::Top, HomeTable::Media});
        if (std::holds_alternative<ManifestNoteKind::Unknown>(home.kind)) {
          home = {ManifestNoteKind::WrongKind{ValueKind::Table, kind_of(side_look)}};
        }
        notes.add(side_path, std::move(home));
      }
    } else {
      notes.add(entry_path, Home::of(key.str(), {HomeTable::Top, HomeTable::Media}));
    }
  }
  return out;
}

bool web_address(std::string_view text) {
  const std::string_view trimmed = zarn_base::unicode_trim(text);
  if (trimmed.empty()) {
    return false;
  }
  const std::string lower = zarn_base::ascii_lower(trimmed);
  if (!lower.starts_with("https://") && !lower.starts_with("http://")) {
    return false;
  }
  if (lower.size() == lower.find("://") + 3) {
    return false;
  }
  // No white space (Unicode) or control character anywhere.
  for (std::size_t i = 0; i < trimmed.size();) {
    const auto lead = static_cast<unsigned char>(trimmed[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > trimmed.size()) {
      return false;
    }
    std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(trimmed[i + k]) & 0x3F);
    }
    i += length;
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    const bool space = code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
                       (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
                       code == 0x205F || code == 0x3000;
    if (control || space) {
      return false;
    }
  }
  return true;
}

// ---- Plain tables ----

zarn_toml::Table ordered(const Look& look) {
  zarn_toml::Table out;
  for (const auto key : Look::kKeys) {
    if (const auto& value = *look.field(key); !value.empty()) {
      out.emplace_back(std::string(key), value);
    }
  }
  return out;
}

zarn_toml::Table ordered(const ClassicLook& classic_look) {
  zarn_toml::Table out;
  for (const auto key : ClassicLook::kKeys) {
    if (const auto& value = *classic_look.field(key); !value.empty()) {
      out.emplace_back(std::string(key), value);
    }
  }
  return out;
}

zarn_toml::Array text_array(const std::vector<std::string>& items) {
  return zarn_toml::Array(items.begin(), items.end());
}

zarn_toml::Table text_table(const std::map<std::string, std::string>& entries) {
  zarn_toml::Table out;
  for (const auto& [key, value] : entries) {
    out.emplace_back(key, value);
  }
  return out;
}

zarn_toml::Table ordered(const Media& m) {
  zarn_toml::Table out;
  for (const auto& [key, value] : {std::pair<std::string_view, const std::string*>{"banner", &m.banner},
                                   {"preview", &m.preview},
                                   {"icon", &m.icon}}) {
    if (!value->empty()) {
      out.emplace_back(std::string(key), *value);
    }
  }
  if (!m.screenshots.empty()) {
    out.emplace_back("screenshots", text_array(m.screenshots));
  }
  return out;
}

zarn_toml::Table ordered(const Theme& t) {
  zarn_toml::Table out = ordered(t.look);
  if (!t.font.empty()) {
    out.emplace_back("font", t.font);
  }
  if (classic_set(t.classic)) {
    out.emplace_back("classic", ordered(t.classic));
  }
  if (!t.sides.empty()) {
    zarn_toml::Table sides;
    for (const auto& [side, side_look] : t.sides) {
      sides.emplace_back(side, ordered(side_look));
    }
    out.emplace_back("sides", std::move(sides));
  }
  return out;
}

zarn_toml::Table ordered_table(const ModManifest& m) {
  zarn_toml::Table out;
  out.emplace_back("id", m.id);
  out.emplace_back("name", m.name);
  out.emplace_back("version", m.version);
  out.emplace_back("description", m.description);
  out.emplace_back("authors", text_array(m.authors));
  out.emplace_back("depends", text_array(m.depends));
  out.emplace_back("load_after", text_array(m.load_after));
  if (!m.conflicts.empty()) out.emplace_back("conflicts", text_array(m.conflicts));
  if (!m.requires_solvane.empty()) out.emplace_back("requires_solvane", m.requires_solvane);
  if (!m.source.empty()) out.emplace_back("source", m.source);
  if (!m.rename.empty()) out.emplace_back("rename", text_table(m.rename));
  if (!m.replaces.empty()) out.emplace_back("replaces", text_array(m.replaces));
  if (!m.tags.empty()) out.emplace_back("tags", text_array(m.tags));
  if (!m.media.is_empty()) out.emplace_back("media", ordered(m.media));
  if (!m.links.empty()) out.emplace_back("links", text_table(m.links));
  if (!m.theme.is_empty()) out.emplace_back("theme", ordered(m.theme));
  return out;
}

toml::table to_table(const Look& look) { return zarn_toml::to_toml(ordered(look)); }
toml::table to_table(const ClassicLook& classic_look) { return zarn_toml::to_toml(ordered(classic_look)); }
toml::table to_table(const Media& m) { return zarn_toml::to_toml(ordered(m)); }
toml::table to_table(const Theme& t) { return zarn_toml::to_toml(ordered(t)); }
toml::table to_table(const ModManifest& m) { return zarn_toml::to_toml(ordered_table(m)); }

}  // namespace zarn_vfs::mods::manifest

namespace zarn_vfs::mods {

std::expected<ModManifest, std::string> ModManifest::from_toml(std::string_view text) {
  using namespace manifest;
  auto parsed = zarn_toml::parse(text);
  if (!parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  const toml::table& document = *parsed;

  // Keys are read in the order the document gives them, so the first bad key is the one reported.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, value] : document) {
    entries.emplace_back(&key, &value);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto& pa = a.first->source().begin;
    const auto& pb = b.first->source().begin;
    return std::pair(pa.line, pa.column) < std::pair(pb.line, pb.column);
  });

  ModManifest m;
  Notes quiet = Notes::off();
  bool has_id = false;
  bool has_name = false;
  for (const auto& [key_ptr, value_ptr] : entries) {
    const std::string_view key = key_ptr->str();
    const toml::node& value = *value_ptr;
    std::expected<void, std::string> ok;
    const auto take_text = [&](std::string& field) {
      auto text = strict_text(value, key);
      if (text) {
        field = std::move(*text);
      } else {
        ok = std::unexpected(std::move(text.error()));
      }
    };
    const auto take_list = [&](std::vector<std::string>& field) {
      auto list = lower_case_list(value, key);
      if (list) {
        field = std::move(*list);
      } else {
        ok = std::unexpected(std::move(list.error()));
      }
    };
    if (key == "id") {
      take_text(m.id);
      m.id = zarn_base::unicode_lower(m.id);
      has_id = true;
    } else if (key == "name") {
      take_text(m.name);
      has_name = true;
    } else if (key == "requires_solvane") {
      take_text(m.requires_solvane);
    } else if (key == "version") {
      m.version = loose_text(value);
    } else if (key == "description") {
      m.description = loose_text(value);
    } else if (key == "source") {
      m.source = loose_text(value);
    } else if (key == "authors") {
      m.authors = loose_texts(value);
    } else if (key == "tags") {
      m.tags = loose_texts(value);
    } else if (key == "depends") {
      take_list(m.depends);
    } else if (key == "load_after") {
      take_list(m.load_after);
    } else if (key == "conflicts") {
      take_list(m.conflicts);
    } else if (key == "replaces") {
      take_list(m.replaces);
    } else if (key == "rename") {
      auto table = strict_table(value, key);
      if (table) {
        m.rename = std::move(*table);
      } else {
        ok = std::unexpected(std::move(table.error()));
      }
    } else if (key == "links") {
      m.links = loose_links(value);
    } else if (key == "media") {
      m.media = manifest::media(value, {}, quiet);
    } else if (key == "theme") {
      m.theme = manifest::theme(value, {}, quiet);
    }
    if (!ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  if (!has_id) {
    return std::unexpected(std::string("missing field `id`"));
  }
  if (!has_name) {
    return std::unexpected(std::string("missing field `name`"));
  }
  return m;
}

std::string ModManifest::to_toml() const { return zarn_toml::write(manifest::ordered_table(*this)); }

}  // namespace zarn_vfs::mods
