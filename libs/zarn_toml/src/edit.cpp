#include "zarn_toml/edit.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "zarn_toml/parse.hpp"

namespace zarn_toml::edit {

using Pos = std::list<std::string>::iterator;

struct State {
  std::list<std::string> pieces;
  std::unique_ptr<Table> root;
};

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_bare(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string dotted(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& key : keys) {
    if (!out.empty()) {
      out += '.';
    }
    out += write_key(key);
  }
  return out;
}

bool all_tables(const zarn_toml::Table& table) {
  return !table.empty() && std::all_of(table.begin(), table.end(), [](const auto& entry) {
    return std::holds_alternative<zarn_toml::Table>(entry.second.data);
  });
}

}  // namespace

// Reads the text into pieces and tables. The text was accepted by the TOML reader first, so the
// scanner only has to find where things are; anything it does not expect is reported, never guessed.
struct Parser {
  struct Failure {
    std::string message;
  };

  std::string_view text;
  std::size_t at = 0;
  State& state;
  std::optional<Pos> last_body;  // the last piece of the current section's entry lines

  [[noreturn]] void fail(std::string_view what) const {
    throw Failure{fmt::format("unsupported TOML layout at byte {}: {}", at, what)};
  }

  char peek(std::size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
  bool starts(std::string_view token) const { return text.substr(at, token.size()) == token; }
  void skip_blanks() {
    while (at < text.size() && is_blank(text[at])) {
      ++at;
    }
  }
  Pos piece(std::size_t from) { return state.pieces.insert(state.pieces.end(), std::string(text.substr(from, at - from))); }

  // ---- keys ----
  std::string basic_string_body() {
    // at: after the opening quote; leaves `at` after the closing quote.
    std::string out;
    while (true) {
      if (at >= text.size()) fail("unterminated string");
      const char c = text[at++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = peek();
      ++at;
      switch (e) {
        case 'b': out += '\b'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'f': out += '\f'; break;
        case 'r': out += '\r'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'u':
        case 'U': {
          const std::size_t digits = e == 'u' ? 4 : 8;
          if (at + digits > text.size()) fail("short escape");
          std::uint32_t code = 0;
          for (std::size_t i = 0; i < digits; ++i) {
            const char h = text[at + i];
            const int v = is_digit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
            if (v < 0) fail("bad escape");
            code = code * 16 + static_cast<std::uint32_t>(v);
          }
          at += digits;
          append_utf8(out, code);
          break;
        }
        default: fail("unknown escape");
      }
    }
  }

  std::vector<std::string> key_path() {
    std::vector<std::string> keys;
    while (true) {
      skip_blanks();
      if (peek() == '"') {
        ++at;
        keys.push_back(basic_string_body());
      } else if (peek() == '\'') {
        const std::size_t end = text.find('\'', at + 1);
        if (end == std::string_view::npos) fail("unterminated key");
        keys.emplace_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
      } else {
        const std::size_t from = at;
        while (at < text.size() && is_bare(text[at])) ++at;
        if (at == from) fail("expected a key");
        keys.emplace_back(text.substr(from, at - from));
      }
      skip_blanks();
      if (peek() != '.') return keys;
      ++at;
    }
  }

  // ---- values ----
  void skip_string() {
    if (starts("\"\"\"") || starts("'''")) {
      const char quote = text[at];
      at += 3;
      while (true) {
        if (at >= text.size()) fail("unterminated string");
        if (quote == '"' && text[at] == '\\') {
          at += 2;
          continue;
        }
        if (text.substr(at, 3) == std::string(3, quote)) {
          at += 3;
          for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++at;
          return;
        }
        ++at;
      }
    }
    const char quote = text[at++];
    while (true) {
      if (at >= text.size() || text[at] == '\n') fail("unterminated string");
      if (quote == '"' && text[at] == '\\') {
        at += 2;
        continue;
      }
      if (text[at++] == quote) return;
    }
  }

  void skip_array() {
    int depth = 0;
    while (true) {
      if (at >= text.size()) fail("unterminated array");
      const char c = text[at];
      if (c == '"' || c == '\'') {
        skip_string();
        continue;
      }
      if (c == '#') {
        while (at < text.size() && text[at] != '\n') ++at;
        continue;
      }
      ++at;
      if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        if (--depth == 0) return;
      }
    }
  }

  void skip_scalar() {
    const auto delimiter = [](char c) {
      return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ',' || c == ']' || c == '}';
    };
    const std::size_t from = at;
    while (at < text.size() && !delimiter(text[at])) ++at;
    if (at == from) fail("expected a value");
    // A date and a time may be separated by a space.
    const std::string_view token = text.substr(from, at - from);
    const bool date = token.size() == 10 && token[4] == '-' && token[7] == '-';
    if (date && peek() == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':') {
      ++at;
      while (at < text.size() && !delimiter(text[at])) ++at;
    }
  }

  // Reads a value into pieces; an inline table gets a table of its own in `item`.
  void value(Item& item, const std::vector<std::string>& path, bool in_array) {
    const char c = peek();
    if (c == '{') {
      inline_table(item, path, in_array);
      return;
    }
    const std::size_t from = at;
    if (c == '"' || c == '\'') {
      skip_string();
    } else if (c == '[') {
      skip_array();
    } else {
      skip_scalar();
    }
    item.kind_ = Item::Kind::Value;
    item.value_begin_ = item.value_end_ = piece(from);
  }

  void inline_table(Item& item, const std::vector<std::string>& path, bool in_array) {
    item.kind_ = Item::Kind::InlineTable;
    item.table_.reset(new Table(Table::Kind::Inline, &state));
    Table& table = *item.table_;
    table.path_ = path;
    table.in_array_ = in_array;
    std::size_t from = at++;
    skip_blanks();
    if (peek() == '}') {
      table.open_ = piece(from);
      from = at++;
      table.close_ = piece(from);
      item.value_begin_ = table.open_;
      item.value_end_ = table.close_;
      return;
    }
    at = from + 1;
    table.open_ = piece(from);
    bool first = true;
    while (true) {
      auto entry = std::make_unique<Item>();
      from = at;
      if (!first) {
        if (peek() != ',') fail("expected ','");
        ++at;
      }
      entry->begin_ = piece(from);
      from = at;
      auto keys = key_path();
      if (peek() != '=') fail("expected '='");
      ++at;
      skip_blanks();
      piece(from);
      std::vector<std::string> entry_path = path;
      entry_path.insert(entry_path.end(), keys.begin(), keys.end());
      value(*entry, entry_path, in_array);
      from = at;
      skip_blanks();
      entry->tail_ = piece(from);
      table.written_.push_back(entry.get());
      place(table, keys, std::move(entry));
      first = false;
      if (peek() == '}') break;
    }
    from = at++;
    table.close_ = piece(from);
    item.value_begin_ = table.open_;
    item.value_end_ = table.close_;
  }

  // Puts an entry under its (possibly dotted) key into the table whose text holds it.
  void place(Table& section, const std::vector<std::string>& keys, std::unique_ptr<Item> entry) {
    Table* table = &section;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      Item* found = table->find(keys[i]);
      if (found == nullptr) {
        auto child = std::make_unique<Item>();
        child->kind_ = Item::Kind::Table;
        child->table_.reset(new Table(Table::Kind::Dotted, &state));
        Table& dotted_table = *child->table_;
        dotted_table.path_ = table->path_;
        dotted_table.path_.push_back(keys[i]);
        dotted_table.section_ = &section;
        dotted_table.prefix_.assign(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        dotted_table.in_array_ = section.in_array_;
        found = child.get();
        table->entries_.emplace_back(keys[i], std::move(child));
      }
      if (found->table() == nullptr) fail("a dotted key runs through a value");
      table = found->table();
    }
    if (table->find(keys.back()) != nullptr) fail("a key is written twice");
    table->entries_.emplace_back(keys.back(), std::move(entry));
  }

  // ---- lines ----
  void line_end() {
    skip_blanks();
    if (peek() == '#') {
      while (at < text.size() && text[at] != '\n') ++at;
    }
    if (starts("\r\n")) {
      at += 2;
    } else if (peek() == '\n') {
      ++at;
    } else if (at < text.size()) {
      fail("expected the end of the line");
    }
  }

  void close_section(Table& table) {
    Pos after;
    if (last_body) {
      after = std::next(*last_body);
    } else {
      after = state.pieces.begin();
    }
    table.anchor_ = state.pieces.insert(after, std::string());
  }

  Table& header_table(const std::vector<std::string>& keys, bool array) {
    Table* table = state.root.get();
    std::vector<std::string> path;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      path.push_back(keys[i]);
      Item* found = table->find(keys[i]);
      if (found == nullptr) {
        auto child = std::make_unique<Item>();
        child->kind_ = Item::Kind::Table;
        child->table_.reset(new Table(Table::Kind::Implicit, &state));
        child->table_->path_ = path;
        child->table_->in_array_ = table->in_array_;
        found = child.get();
        table->entries_.emplace_back(keys[i], std::move(child));
      }
      if (found->kind() == Item::Kind::ArrayOfTables) {
        table = found->elements_.back().get();
      } else if (found->table() != nullptr && found->kind() == Item::Kind::Table) {
        table = found->table();
      } else {
        fail("a header runs through a value");
      }
    }
    path.push_back(keys.back());
    Item* found = table->find(keys.back());
    if (array) {
      if (found == nullptr) {
        auto child = std::make_unique<Item>();
        child->kind_ = Item::Kind::ArrayOfTables;
        found = child.get();
        table->entries_.emplace_back(keys.back(), std::move(child));
      }
      if (found->kind() != Item::Kind::ArrayOfTables) fail("an array of tables over another value");
      auto element = std::unique_ptr<Table>(new Table(Table::Kind::Header, &state));
      element->path_ = path;
      element->in_array_ = true;
      found->elements_.push_back(std::move(element));
      return *found->elements_.back();
    }
    if (found != nullptr) {
      if (found->kind() != Item::Kind::Table || found->table()->kind_ != Table::Kind::Implicit) {
        fail("a table is defined twice");
      }
      found->table()->kind_ = Table::Kind::Header;
      return *found->table();
    }
    auto child = std::make_unique<Item>();
    child->kind_ = Item::Kind::Table;
    child->table_.reset(new Table(Table::Kind::Header, &state));
    child->table_->path_ = path;
    child->table_->in_array_ = table->in_array_;
    Table& out = *child->table_;
    table->entries_.emplace_back(keys.back(), std::move(child));
    return out;
  }

  // Gives every value its plain form from the TOML library's tree, checking that both trees hold
  // the same keys.
  static bool attach(Table& mine, const toml::table& theirs) {
    if (mine.entries_.size() != theirs.size()) {
      return false;
    }
    for (auto& [key, item] : mine.entries_) {
      const toml::node* node = theirs.get(key);
      if (node == nullptr) {
        return false;
      }
      switch (item->kind_) {
        case Item::Kind::Value:
          item->plain_ = from_toml(*node);
          break;
        case Item::Kind::InlineTable:
        case Item::Kind::Table:
          if (!node->is_table() || !attach(*item->table_, *node->as_table())) {
            return false;
          }
          break;
        case Item::Kind::ArrayOfTables: {
          const auto* array = node->as_array();
          if (array == nullptr || array->size() != item->elements_.size()) {
            return false;
          }
          for (std::size_t i = 0; i < array->size(); ++i) {
            const auto* element = (*array)[i].as_table();
            if (element == nullptr || !attach(*item->elements_[i], *element)) {
              return false;
            }
          }
          break;
        }
      }
    }
    return true;
  }

  void document() {
    Table* current = state.root.get();
    while (at < text.size()) {
      const std::size_t line_start = at;
      skip_blanks();
      const char c = peek();
      if (at >= text.size() || c == '\n' || c == '\r' || c == '#') {
        line_end();
        piece(line_start);
        continue;
      }
      if (c == '[') {
        close_section(*current);
        const bool array = peek(1) == '[';
        at += array ? 2 : 1;
        const auto keys = key_path();
        if (!(array ? starts("]]") : starts("]"))) fail("expected ']'");
        at += array ? 2 : 1;
        line_end();
        current = &header_table(keys, array);
        current->header_ = piece(line_start);
        last_body = current->header_;
        continue;
      }
      auto entry = std::make_unique<Item>();
      const auto keys = key_path();
      if (peek() != '=') fail("expected '='");
      ++at;
      skip_blanks();
      entry->begin_ = piece(line_start);
      std::vector<std::string> path = current->path_;
      path.insert(path.end(), keys.begin(), keys.end());
      value(*entry, path, current->in_array_);
      const std::size_t tail_start = at;
      line_end();
      entry->tail_ = piece(tail_start);
      last_body = entry->tail_;
      place(*current, keys, std::move(entry));
    }
    close_section(*current);
  }
};

// ---- Item ----

Value Item::plain() const {
  switch (kind_) {
    case Kind::Value:
      return plain_;
    case Kind::InlineTable:
    case Kind::Table:
      return table_->plain();
    case Kind::ArrayOfTables: {
      Array out;
      for (const auto& element : elements_) {
        out.emplace_back(element->plain());
      }
      return out;
    }
  }
  return plain_;
}

// ---- Table ----

bool Table::is_inline() const {
  return kind_ == Kind::Inline || (kind_ == Kind::Dotted && section_->is_inline());
}

std::vector<std::string> Table::keys() const {
  std::vector<std::string> out;
  for (const auto& [key, item] : entries_) {
    out.push_back(key);
  }
  return out;
}

Item* Table::find(std::string_view key) {
  for (auto& [name, item] : entries_) {
    if (name == key) {
      return item.get();
    }
  }
  return nullptr;
}

zarn_toml::Table Table::plain() const {
  zarn_toml::Table out;
  for (const auto& [key, item] : entries_) {
    out.emplace_back(key, item->plain());
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

Table* Table::text_owner() { return kind_ == Kind::Dotted ? section_ : this; }

namespace {

// Makes sure that the text before `at` ends a line, so that a line can be put there. The line
// break is a piece of its own, so that replacing the value before it cannot take it away.
void end_line_before(std::list<std::string>& pieces, Pos at) {
  Pos before = at;
  while (before != pieces.begin()) {
    --before;
    if (!before->empty()) {
      if (before->back() != '\n') {
        pieces.insert(at, "\n");
      }
      return;
    }
  }
}

}  // namespace

void Table::insert(std::string_view key, const Value& value, bool as_inline) {
  if (find(key) != nullptr) {
    replace(key, value, as_inline);
    return;
  }
  if (is_inline()) {
    insert_inline(key, value);
    return;
  }
  const auto* table = std::get_if<zarn_toml::Table>(&value.data);
  if (table != nullptr && !as_inline && kind_ != Kind::Dotted && !in_array_) {
    insert_table(key, *table);
    return;
  }
  insert_line(key, value);
}

void Table::give_header() {
  std::vector<const std::string*> headers;
  collect_headers(headers);
  auto& pieces = state_->pieces;
  Pos before = pieces.end();
  for (auto it = pieces.begin(); it != pieces.end(); ++it) {
    if (std::find(headers.begin(), headers.end(), &*it) != headers.end()) {
      before = it;
      break;
    }
  }
  end_line_before(pieces, before);
  header_ = pieces.insert(before, fmt::format("[{}]\n", dotted(path_)));
  anchor_ = pieces.insert(before, std::string());
  if (before != pieces.end()) {
    pieces.insert(before, "\n");
  }
  kind_ = Kind::Header;
}

void Table::collect_headers(std::vector<const std::string*>& out) const {
  if (kind_ == Kind::Header) {
    out.push_back(&*header_);
  }
  for (const auto& [key, item] : entries_) {
    if (item->kind() == Item::Kind::Table) {
      item->table_->collect_headers(out);
    } else if (item->kind() == Item::Kind::ArrayOfTables) {
      for (const auto& element : item->elements_) {
        element->collect_headers(out);
      }
    }
  }
}

void Table::insert_line(std::string_view key, const Value& value) {
  if (kind_ == Kind::Implicit) {
    give_header();
  }
  Table& owner = *text_owner();
  auto& pieces = state_->pieces;
  std::vector<std::string> keys = prefix_;
  keys.emplace_back(key);
  end_line_before(pieces, owner.anchor_);
  auto item = std::make_unique<Item>();
  item->kind_ = Item::Kind::Value;
  item->plain_ = value;
  item->begin_ = pieces.insert(owner.anchor_, dotted(keys) + " = ");
  item->value_begin_ = item->value_end_ = pieces.insert(owner.anchor_, write_value(value));
  item->tail_ = pieces.insert(owner.anchor_, "\n");
  entries_.emplace_back(std::string(key), std::move(item));
}

void Table::insert_inline(std::string_view key, const Value& value) {
  Table& owner = *text_owner();
  auto& pieces = state_->pieces;
  std::vector<std::string> keys = prefix_;
  keys.emplace_back(key);
  auto item = std::make_unique<Item>();
  item->kind_ = Item::Kind::Value;
  item->plain_ = value;
  if (owner.written_.empty()) {
    *owner.open_ = "{";
    item->begin_ = pieces.insert(owner.close_, std::string());
  } else {
    std::string& spacing = *owner.written_.back()->tail_;
    if (std::all_of(spacing.begin(), spacing.end(), is_blank)) {
      spacing.clear();
    }
    item->begin_ = pieces.insert(owner.close_, ",");
  }
  pieces.insert(owner.close_, " " + dotted(keys) + " = ");
  item->value_begin_ = item->value_end_ = pieces.insert(owner.close_, write_value(value));
  item->tail_ = pieces.insert(owner.close_, " ");
  owner.written_.push_back(item.get());
  entries_.emplace_back(std::string(key), std::move(item));
}

void Table::insert_table(std::string_view key, const zarn_toml::Table& value) {
  auto& pieces = state_->pieces;
  auto item = std::make_unique<Item>();
  item->kind_ = Item::Kind::Table;
  item->table_.reset(new Table(all_tables(value) ? Kind::Implicit : Kind::Header, state_));
  Table& table = *item->table_;
  table.path_ = path_;
  table.path_.emplace_back(key);
  if (table.kind_ == Kind::Header) {
    end_line_before(pieces, pieces.end());
    if (!pieces.empty()) {
      pieces.insert(pieces.end(), "\n");
    }
    table.header_ = pieces.insert(pieces.end(), fmt::format("[{}]\n", dotted(table.path_)));
    table.anchor_ = pieces.insert(pieces.end(), std::string());
  }
  entries_.emplace_back(std::string(key), std::move(item));
  for (const auto& [name, entry] : value) {
    table.insert(name, entry, false);
  }
}

void Table::replace(std::string_view key, const Value& value, bool as_inline) {
  Item* item = find(key);
  if (item == nullptr) {
    insert(key, value, as_inline);
    return;
  }
  const bool written = item->kind() == Item::Kind::Value || item->kind() == Item::Kind::InlineTable;
  const bool becomes_table = std::holds_alternative<zarn_toml::Table>(value.data) && !as_inline && !is_inline() &&
                             kind_ != Kind::Dotted && !in_array_;
  if (written && !becomes_table) {
    auto& pieces = state_->pieces;
    if (item->kind() == Item::Kind::InlineTable) {
      // The entries' pieces go with the braces.
      item->table_.reset();
    }
    pieces.erase(item->value_begin_, std::next(item->value_end_));
    item->value_begin_ = item->value_end_ = pieces.insert(item->tail_, write_value(value));
    item->kind_ = Item::Kind::Value;
    item->plain_ = value;
    return;
  }
  remove(key);
  insert(key, value, as_inline);
}

void Table::remove(std::string_view key) {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == key; });
  if (found == entries_.end()) {
    return;
  }
  erase_item(*found->second);
  entries_.erase(found);
}

void Table::erase_item(Item& item) {
  auto& pieces = state_->pieces;
  switch (item.kind()) {
    case Item::Kind::Value:
    case Item::Kind::InlineTable: {
      Table& owner = *text_owner();
      if (owner.kind_ == Kind::Inline) {
        auto& written = owner.written_;
        const auto at = std::find(written.begin(), written.end(), &item);
        if (at == written.end()) {
          pieces.erase(item.begin_, std::next(item.tail_));
          break;
        }
        const bool first = at == written.begin();
        if (!first && std::next(at) == written.end()) {
          *(*std::prev(at))->tail_ = *item.tail_;  // the new last entry takes the spacing before "}"
        }
        pieces.erase(item.begin_, std::next(item.tail_));
        const auto next = written.erase(at);
        if (first && next != written.end()) {
          (*next)->begin_->clear();  // the next entry loses its comma
        }
      } else {
        pieces.erase(item.begin_, std::next(item.tail_));
      }
      break;
    }
    case Item::Kind::Table:
      item.table_->erase_text(false);
      break;
    case Item::Kind::ArrayOfTables:
      for (auto& element : item.elements_) {
        element->erase_text(false);
      }
      break;
  }
}

void Table::erase_text(bool lines_gone) {
  auto& pieces = state_->pieces;
  if (kind_ == Kind::Header) {
    pieces.erase(header_, std::next(anchor_));
    lines_gone = true;
  }
  for (auto& [key, item] : entries_) {
    switch (item->kind()) {
      case Item::Kind::Value:
      case Item::Kind::InlineTable:
        if (kind_ == Kind::Dotted && !lines_gone) {
          erase_item(*item);
        }
        break;
      case Item::Kind::Table:
        item->table_->erase_text(item->table_->kind_ == Kind::Dotted && lines_gone);
        break;
      case Item::Kind::ArrayOfTables:
        for (auto& element : item->elements_) {
          element->erase_text(false);
        }
        break;
    }
  }
}

// ---- Document ----

Document::Document() : state_(std::make_unique<State>()) {
  state_->root.reset(new Table(Table::Kind::Root, state_.get()));
}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Table& Document::root() { return *state_->root; }

std::string Document::text() const {
  std::string out;
  for (const auto& piece : state_->pieces) {
    out += piece;
  }
  return out;
}

std::expected<Document, std::string> Document::parse(std::string_view text) {
  auto checked = zarn_toml::parse(text);
  if (!checked) {
    return std::unexpected(std::move(checked.error()));
  }
  Document document;
  Parser parser{.text = text, .state = *document.state_};
  try {
    parser.document();
  } catch (const Parser::Failure& failure) {
    return std::unexpected(failure.message);
  }
  if (!Parser::attach(document.root(), *checked)) {
    return std::unexpected(std::string("unsupported TOML layout: the document's tables could not be followed"));
  }
  return document;
}

}  // namespace zarn_toml::edit
