#include "zarn_vfs/mods/manifest.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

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

void read_look_key(Look& look, std::string_view key, const toml::node& value) {
  if (auto* field = look.field(key)) {
    *field = loose_text(value);
  }
}

Look read_side_look(const toml::table& table) {
  Look look;
  for (const auto& [key, value] : table) {
    read_look_key(look, key.str(), value);
  }
  return look;
}

Media read_media(const toml::node& value) {
  Media media;
  const auto* table = value.as_table();
  if (table == nullptr) {
    return media;
  }
  for (const auto& [key, entry] : *table) {
    if (key == "banner") {
      media.banner = loose_text(entry);
    } else if (key == "preview") {
      media.preview = loose_text(entry);
    } else if (key == "icon") {
      media.icon = loose_text(entry);
    } else if (key == "screenshots") {
      media.screenshots = loose_texts(entry);
    }
  }
  return media;
}

Theme read_theme(const toml::node& value) {
  Theme theme;
  const auto* table = value.as_table();
  if (table == nullptr) {
    return theme;
  }
  for (const auto& [key, entry] : *table) {
    if (key == "font") {
      theme.font = loose_text(entry);
    } else if (key == "classic") {
      if (const auto* classic = entry.as_table()) {
        for (const auto& [name, colour] : *classic) {
          if (auto* field = theme.classic.field(name.str())) {
            *field = loose_text(colour);
          }
        }
      }
    } else if (key == "sides") {
      if (const auto* sides = entry.as_table()) {
        for (const auto& [side, look] : *sides) {
          if (const auto* look_table = look.as_table()) {
            theme.sides.emplace(side.str(), read_side_look(*look_table));
          }
        }
      }
    } else {
      read_look_key(theme.look, key.str(), entry);
    }
  }
  return theme;
}

// ---- Writing ----

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  return out + "\"";
}

std::string toml_key(std::string_view key) {
  const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  return bare ? std::string(key) : toml_string(key);
}

std::string toml_array(const std::vector<std::string>& items) {
  std::vector<std::string> quoted;
  quoted.reserve(items.size());
  for (const auto& item : items) {
    quoted.push_back(toml_string(item));
  }
  return fmt::format("[{}]", fmt::join(quoted, ", "));
}

class DocumentWriter {
 public:
  void text(std::string_view key, std::string_view value) {
    out_ += fmt::format("{} = {}\n", toml_key(key), toml_string(value));
  }
  void text_if_set(std::string_view key, std::string_view value) {
    if (!value.empty()) {
      text(key, value);
    }
  }
  void list(std::string_view key, const std::vector<std::string>& items) {
    out_ += fmt::format("{} = {}\n", toml_key(key), toml_array(items));
  }
  void list_if_set(std::string_view key, const std::vector<std::string>& items) {
    if (!items.empty()) {
      list(key, items);
    }
  }
  void header(std::string_view dotted) { out_ += fmt::format("\n[{}]\n", dotted); }
  void look(const Look& look) {
    for (const auto key : Look::kKeys) {
      text_if_set(key, *look.field(key));
    }
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

toml::array string_array(const std::vector<std::string>& items) {
  toml::array out;
  for (const auto& item : items) {
    out.push_back(item);
  }
  return out;
}

toml::table string_table(const std::map<std::string, std::string>& entries) {
  toml::table out;
  for (const auto& [key, value] : entries) {
    out.insert(key, value);
  }
  return out;
}

bool classic_set(const ClassicLook& classic) { return classic != ClassicLook{}; }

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

toml::table to_table(const Look& look) {
  toml::table out;
  for (const auto key : Look::kKeys) {
    if (const auto& value = *look.field(key); !value.empty()) {
      out.insert(key, value);
    }
  }
  return out;
}

toml::table to_table(const ClassicLook& classic) {
  toml::table out;
  for (const auto key : ClassicLook::kKeys) {
    if (const auto& value = *classic.field(key); !value.empty()) {
      out.insert(key, value);
    }
  }
  return out;
}

toml::table to_table(const Media& media) {
  toml::table out;
  for (const auto& [key, value] : {std::pair<std::string_view, const std::string*>{"banner", &media.banner},
                                   {"preview", &media.preview},
                                   {"icon", &media.icon}}) {
    if (!value->empty()) {
      out.insert(key, *value);
    }
  }
  if (!media.screenshots.empty()) {
    out.insert("screenshots", string_array(media.screenshots));
  }
  return out;
}

toml::table to_table(const Theme& theme) {
  toml::table out = to_table(theme.look);
  if (!theme.font.empty()) {
    out.insert("font", theme.font);
  }
  if (classic_set(theme.classic)) {
    out.insert("classic", to_table(theme.classic));
  }
  if (!theme.sides.empty()) {
    toml::table sides;
    for (const auto& [side, look] : theme.sides) {
      sides.insert(side, to_table(look));
    }
    out.insert("sides", std::move(sides));
  }
  return out;
}

toml::table to_table(const ModManifest& m) {
  toml::table out;
  out.insert("id", m.id);
  out.insert("name", m.name);
  out.insert("version", m.version);
  out.insert("description", m.description);
  out.insert("authors", string_array(m.authors));
  out.insert("depends", string_array(m.depends));
  out.insert("load_after", string_array(m.load_after));
  if (!m.conflicts.empty()) out.insert("conflicts", string_array(m.conflicts));
  if (!m.requires_solvane.empty()) out.insert("requires_solvane", m.requires_solvane);
  if (!m.source.empty()) out.insert("source", m.source);
  if (!m.rename.empty()) out.insert("rename", string_table(m.rename));
  if (!m.replaces.empty()) out.insert("replaces", string_array(m.replaces));
  if (!m.tags.empty()) out.insert("tags", string_array(m.tags));
  if (!m.media.is_empty()) out.insert("media", to_table(m.media));
  if (!m.links.empty()) out.insert("links", string_table(m.links));
  if (!m.theme.is_empty()) out.insert("theme", to_table(m.theme));
  return out;
}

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
      m.media = read_media(value);
    } else if (key == "theme") {
      m.theme = read_theme(value);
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

std::string ModManifest::to_toml() const {
  using namespace manifest;
  DocumentWriter w;
  w.text("id", id);
  w.text("name", name);
  w.text("version", version);
  w.text("description", description);
  w.list("authors", authors);
  w.list("depends", depends);
  w.list("load_after", load_after);
  w.list_if_set("conflicts", conflicts);
  w.text_if_set("requires_solvane", requires_solvane);
  w.text_if_set("source", source);
  w.list_if_set("replaces", replaces);
  w.list_if_set("tags", tags);
  // Sub-tables follow every plain key, as TOML requires.
  if (!rename.empty()) {
    w.header("rename");
    for (const auto& [from, to] : rename) {
      w.text(from, to);
    }
  }
  if (!media.is_empty()) {
    w.header("media");
    w.text_if_set("banner", media.banner);
    w.text_if_set("preview", media.preview);
    w.text_if_set("icon", media.icon);
    w.list_if_set("screenshots", media.screenshots);
  }
  if (!links.empty()) {
    w.header("links");
    for (const auto& [label, address] : links) {
      w.text(label, address);
    }
  }
  if (!theme.is_empty()) {
    w.header("theme");
    w.look(theme.look);
    w.text_if_set("font", theme.font);
    if (classic_set(theme.classic)) {
      w.header("theme.classic");
      for (const auto key : ClassicLook::kKeys) {
        w.text_if_set(key, *theme.classic.field(key));
      }
    }
    for (const auto& [side, look] : theme.sides) {
      w.header("theme.sides." + toml_key(side));
      w.look(look);
    }
  }
  return w.take();
}

}  // namespace zarn_vfs::mods
