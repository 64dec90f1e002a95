// An editable TOML document that keeps what its author wrote: comments, blank lines, spacing,
// the order of entries and the form of every value that is not changed. Parsing the text and
// writing it again without edits gives the same bytes. Edits change only the entries they name:
// a replaced value keeps the spacing and comment around it, new entries follow the existing ones
// of their table, new tables go to the end of the document. Used by the writers of files that
// people also edit by hand (mod manifests). One document per thread.
#pragma once

#include <expected>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn_toml/writer.hpp"

namespace zarn_toml::edit {

class Table;
struct State;

// One entry of a table.
class Item {
 public:
  enum class Kind {
    Value,          // a value written after "key =" (an array, a text, a number...)
    InlineTable,    // a table written as { ... } after "key ="
    Table,          // a table of its own: with a [header], made by dotted keys, or only implied
    ArrayOfTables,  // [[header]] tables
  };
  Kind kind() const { return kind_; }
  // The value as a plain tree (tables with their keys sorted).
  Value plain() const;
  // The editable table of an inline or standard table; null for other items.
  Table* table() { return table_.get(); }

 private:
  friend class Table;
  friend struct Parser;
  using Pos = std::list<std::string>::iterator;

  Kind kind_ = Kind::Value;
  // Written values (Value, InlineTable): the entry's first piece, its value's first and last
  // pieces, and the piece after the value (spacing, comment and line break, or inline spacing).
  Pos begin_, value_begin_, value_end_, tail_;
  Value plain_ = Value(zarn_toml::Table{});  // Value items
  std::unique_ptr<edit::Table> table_;
  std::vector<std::unique_ptr<edit::Table>> elements_;  // ArrayOfTables
};

// One table of the document.
class Table {
 public:
  enum class Kind {
    Root,      // the document's top level
    Header,    // [a.b] or one [[a.b]] element
    Implicit,  // named only by the headers of its sub-tables
    Dotted,    // made by dotted keys (a.b = 1)
    Inline,    // { ... }
  };
  Kind kind() const { return kind_; }
  // Whether the table's entries are written inside braces (an inline table or dotted keys in one).
  bool is_inline() const;
  // The keys in the order the table holds them.
  std::vector<std::string> keys() const;
  bool empty() const { return entries_.empty(); }
  // The entry of `key`, or null.
  Item* find(std::string_view key);
  // The table as a plain tree.
  zarn_toml::Table plain() const;

  // Adds `key` (not present) with the value in default formatting: a table becomes a table of
  // its own with a header (none when all its entries are tables) unless `as_inline` or the table
  // cannot hold one (an inline table, dotted keys, inside an array of tables), then an inline
  // table. New entries follow the table's existing ones.
  void insert(std::string_view key, const Value& value, bool as_inline);
  // Gives the present `key` the new value: a value keeps the spacing and comment around it; a
  // table of its own is removed and the value inserted.
  void replace(std::string_view key, const Value& value, bool as_inline);
  // Removes `key` with everything it holds.
  void remove(std::string_view key);

 private:
  friend class Item;
  friend class Document;
  friend struct Parser;
  using Pos = std::list<std::string>::iterator;

  Table(Kind kind, State* state) : kind_(kind), state_(state) {}
  Table* text_owner();
  void insert_line(std::string_view key, const Value& value);
  void insert_inline(std::string_view key, const Value& value);
  void insert_table(std::string_view key, const zarn_toml::Table& value);
  void give_header();
  void erase_item(Item& item);
  void erase_text(bool lines_gone);
  void collect_headers(std::vector<const std::string*>& out) const;

  Kind kind_;
  State* state_;
  std::vector<std::string> path_;    // keys from the document's top
  std::vector<std::string> prefix_;  // Dotted: keys from the table that holds the lines
  Table* section_ = nullptr;         // Dotted: the table whose text holds its entries
  bool in_array_ = false;            // inside an element of an array of tables
  std::vector<std::pair<std::string, std::unique_ptr<Item>>> entries_;
  Pos header_;  // Header: the header line
  Pos anchor_;  // Root, Header: the empty piece after the last entry line
  Pos open_;    // Inline: "{"
  Pos close_;   // Inline: "}"
  std::vector<Item*> written_;  // Inline: the entries inside the braces, in text order
};

// The document.
class Document {
 public:
  // The document of a TOML text, or the TOML reader's message ("line {}, column {}: {}").
  static std::expected<Document, std::string> parse(std::string_view text);
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Table& root();
  // The text as it stands after the edits.
  std::string text() const;

 private:
  Document();
  std::unique_ptr<State> state_;
};

}  // namespace zarn_toml::edit
