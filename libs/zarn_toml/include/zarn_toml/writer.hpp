// The project's TOML writer. Records that must appear in the file in their own key order build an
// ordered tree (`Table`) and write it; trees read or merged with the TOML library convert to and
// from it. Used by the settings store and by every other writer of TOML files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_toml/toml.hpp"

namespace zarn_toml {

struct Value;
// An array of values, in order.
using Array = std::vector<Value>;
// A table whose entries are written in the order they were added.
using Table = std::vector<std::pair<std::string, Value>>;

// One TOML value. Integers are 64-bit; decimals are 64-bit floats (nan and infinities included).
struct Value {
  std::variant<std::string, std::int64_t, double, bool, toml::date, toml::time, toml::date_time, Array, Table> data;

  Value(std::string text) : data(std::move(text)) {}
  Value(std::string_view text) : data(std::string(text)) {}
  Value(const char* text) : data(std::string(text)) {}
  Value(std::int64_t number) : data(number) {}
  Value(double number) : data(number) {}
  Value(bool flag) : data(flag) {}
  Value(toml::date date) : data(date) {}
  Value(toml::time time) : data(time) {}
  Value(toml::date_time date_time) : data(date_time) {}
  Value(Array array) : data(std::move(array)) {}
  Value(Table table) : data(std::move(table)) {}
};

// One value of the TOML library's tree as a value of ours (a table with its keys sorted).
Value from_toml(const toml::node& node);

// The tree of a parsed or merged TOML table, with every table's keys in the library's order
// (sorted byte by byte).
Table from_toml(const toml::table& table);
// The same tree as the TOML library's value tree.
toml::table to_toml(const Table& table);

// The 32-bit float widened to the 64-bit float of its shortest decimal form, so that 0.1f is
// written and compared as 0.1 (not 0.100000001490116...). Not-finite values stay as they are.
double widen_shortest(float number);

// The document as pretty-printed TOML text: plain keys of a table first, in the table's order,
// then its sub-tables as [headers] and arrays of tables as [[headers]], in the table's order.
// Texts that are not valid UTF-8 are written with each bad sequence replaced by U+FFFD.
std::string write(const Table& document);

// One value in its inline form, as `write` writes it after "key = " (tables as inline tables).
std::string write_value(const Value& value);
// A key as written: bare when it can be, else quoted.
std::string write_key(std::string_view key);
// Whether two values are of the same kind and equal: texts byte for byte, numbers by value
// (integers and floats are different kinds), date-times field by field, arrays element by
// element, tables entry by entry whatever their order.
bool same(const Value& a, const Value& b);

}  // namespace zarn_toml
