// Reading and writing the settings tables: a reader that stops at the first bad value and names
// its key, and the writers' small helpers.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "zarn_config/choice.hpp"
#include "zarn_toml/toml.hpp"
#include "zarn_toml/writer.hpp"

namespace zarn_config::detail {

// Reads the keys of one table. A missing table or key leaves the value at its default; a value of
// the wrong type or range records the first error (with the key's dotted path) and every later
// read does nothing.
class Reader {
 public:
  Reader(const toml::table* table, std::string path, std::string* error)
      : table_(table), path_(std::move(path)), error_(error) {}

  bool failed() const { return !error_->empty(); }
  bool has(std::string_view key) const { return find(key) != nullptr; }

  // The reader of a sub-table; a missing one reads as all defaults.
  Reader table(std::string_view key) {
    const toml::node* node = find(key);
    if (node != nullptr && !node->is_table()) {
      fail(key, expected("a table", *node));
      node = nullptr;
    }
    return Reader(node == nullptr ? nullptr : node->as_table(), key_path(key), error_);
  }

  void read(std::string_view key, bool& out) {
    if (const auto* node = find(key)) {
      if (const auto* value = node->as_boolean()) {
        out = value->get();
      } else {
        fail(key, expected("a boolean", *node));
      }
    }
  }

  void read(std::string_view key, float& out) {
    if (const auto* node = find(key)) {
      if (const auto* real = node->as_floating_point()) {
        out = narrow(real->get());
      } else if (const auto* whole = node->as_integer()) {
        out = static_cast<float>(whole->get());
      } else {
        fail(key, expected("a decimal number", *node));
      }
    }
  }

  template <std::unsigned_integral T>
  void read(std::string_view key, T& out) {
    if (const auto* node = find(key)) {
      const auto* whole = node->as_integer();
      if (whole == nullptr) {
        fail(key, expected("an integer", *node));
        return;
      }
      const std::int64_t number = whole->get();
      if (number < 0 || static_cast<std::uint64_t>(number) > std::numeric_limits<T>::max()) {
        fail(key, fmt::format("{} is out of range (0 to {})", number, std::numeric_limits<T>::max()));
        return;
      }
      out = static_cast<T>(number);
    }
  }

  void read(std::string_view key, std::string& out) {
    if (const auto* node = find(key)) {
      if (const auto* text = node->as_string()) {
        out = text->get();
      } else {
        fail(key, expected("a string", *node));
      }
    }
  }

  void read(std::string_view key, std::optional<std::string>& out) {
    if (has(key)) {
      std::string text;
      read(key, text);
      out = std::move(text);
    }
  }

  void read(std::string_view key, std::optional<std::filesystem::path>& out) {
    if (has(key)) {
      std::string text;
      read(key, text);
      out = std::filesystem::path(text);
    }
  }

  template <Choice E>
  void read(std::string_view key, E& out) {
    const auto* node = find(key);
    if (node == nullptr) {
      return;
    }
    const auto* text = node->as_string();
    if (text == nullptr) {
      fail(key, expected("a string", *node));
      return;
    }
    if (auto value = parse_choice<E>(text->get())) {
      out = *value;
      return;
    }
    std::string accepted;
    for (const auto name : Choices<E>::names) {
      accepted += fmt::format("{}\"{}\"", accepted.empty() ? "" : ", ", name);
    }
    fail(key, fmt::format("unknown choice \"{}\", expected one of {}", text->get(), accepted));
  }

  void read(std::string_view key, std::vector<std::string>& out) {
    const auto* node = find(key);
    if (node == nullptr) {
      return;
    }
    const auto* array = node->as_array();
    if (array == nullptr) {
      fail(key, expected("an array of strings", *node));
      return;
    }
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < array->size(); ++i) {
      const auto* text = (*array)[i].as_string();
      if (text == nullptr) {
        fail(fmt::format("{}[{}]", key, i), expected("a string", (*array)[i]));
        return;
      }
      texts.push_back(text->get());
    }
    out = std::move(texts);
  }

  // The tables of an array of tables, each read by `read_one` into a new element of `out`.
  template <class T, class ReadOne>
  void read_tables(std::string_view key, std::vector<T>& out, ReadOne read_one) {
    const auto* node = find(key);
    if (node == nullptr) {
      return;
    }
    const auto* array = node->as_array();
    if (array == nullptr) {
      fail(key, expected("an array of tables", *node));
      return;
    }
    std::vector<T> values;
    for (std::size_t i = 0; i < array->size() && !failed(); ++i) {
      const auto* element = (*array)[i].as_table();
      const std::string element_key = fmt::format("{}[{}]", key, i);
      if (element == nullptr) {
        fail(element_key, expected("a table", (*array)[i]));
        return;
      }
      Reader element_reader(element, key_path(element_key), error_);
      values.push_back(read_one(element_reader));
    }
    out = std::move(values);
  }

  const toml::node* find(std::string_view key) const {
    if (table_ == nullptr || failed()) {
      return nullptr;
    }
    return table_->get(key);
  }

  std::string key_path(std::string_view key) const {
    return path_.empty() ? std::string(key) : fmt::format("{}.{}", path_, key);
  }

  void fail(std::string_view key, std::string message) {
    if (!failed()) {
      *error_ = fmt::format("{}: {}", key_path(key), message);
    }
  }

  // Narrowed as IEEE arithmetic does: finite values beyond the 32-bit range become infinities.
  static float narrow(double number) {
    if (number > std::numeric_limits<float>::max()) {
      return std::numeric_limits<float>::infinity();
    }
    if (number < -std::numeric_limits<float>::max()) {
      return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(number);
  }

  static std::string expected(std::string_view what, const toml::node& found) {
    return fmt::format("expected {}, found {}", what, type_name(found));
  }

  static std::string_view type_name(const toml::node& node) {
    switch (node.type()) {
      case toml::node_type::table:
        return "a table";
      case toml::node_type::array:
        return "an array";
      case toml::node_type::string:
        return "a string";
      case toml::node_type::integer:
        return "an integer";
      case toml::node_type::floating_point:
        return "a decimal number";
      case toml::node_type::boolean:
        return "a boolean";
      case toml::node_type::date:
        return "a date";
      case toml::node_type::time:
        return "a time";
      case toml::node_type::date_time:
        return "a date and time";
      case toml::node_type::none:
        break;
    }
    return "nothing";
  }

 private:
  const toml::table* table_;
  std::string path_;
  std::string* error_;
};

// Builds one table of the ordered tree in the order values are put.
class Writer {
 public:
  void put(std::string_view key, bool value) { add(key, value); }
  void put(std::string_view key, float value) { add(key, zarn_toml::widen_shortest(value)); }
  template <std::unsigned_integral T>
  void put(std::string_view key, T value) {
    add(key, static_cast<std::int64_t>(value));
  }
  void put(std::string_view key, const std::string& value) { add(key, value); }
  void put(std::string_view key, const std::vector<std::string>& values) {
    zarn_toml::Array array;
    for (const auto& value : values) {
      array.emplace_back(value);
    }
    add(key, std::move(array));
  }
  template <Choice E>
  void put(std::string_view key, E value) {
    add(key, choice_name(value));
  }
  void put(std::string_view key, zarn_toml::Table table) { add(key, std::move(table)); }
  void put(std::string_view key, zarn_toml::Array array) { add(key, std::move(array)); }

  zarn_toml::Table take() { return std::move(table_); }

 private:
  void add(std::string_view key, zarn_toml::Value value) { table_.emplace_back(std::string(key), std::move(value)); }

  zarn_toml::Table table_;
};

}  // namespace zarn_config::detail
