#include "zarn_toml/writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "zarn_base/text.hpp"

namespace zarn_toml {
namespace {

// An array or inline table longer than this on one line is spread over several lines.
constexpr std::size_t kInlineWidth = 100;
constexpr std::string_view kIndent = "    ";

Array from_array(const toml::array& array) {
  Array out;
  out.reserve(array.size());
  for (const auto& element : array) {
    out.push_back(from_toml(element));
  }
  return out;
}

}  // namespace

Value from_toml(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return from_toml(*node.as_table());
    case toml::node_type::array:
      return from_array(*node.as_array());
    case toml::node_type::string:
      return node.as_string()->get();
    case toml::node_type::integer:
      return node.as_integer()->get();
    case toml::node_type::floating_point:
      return node.as_floating_point()->get();
    case toml::node_type::boolean:
      return node.as_boolean()->get();
    case toml::node_type::date:
      return node.as_date()->get();
    case toml::node_type::time:
      return node.as_time()->get();
    case toml::node_type::date_time:
      return node.as_date_time()->get();
    case toml::node_type::none:
      break;
  }
  return Table{};
}

namespace {

toml::array to_array(const Array& array);

template <class Sink>
void put_node(const Value& value, Sink&& sink) {
  std::visit(
      [&](const auto& held) {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, Table>) {
          sink(to_toml(held));
        } else if constexpr (std::is_same_v<Held, Array>) {
          sink(to_array(held));
        } else {
          sink(held);
        }
      },
      value.data);
}

toml::array to_array(const Array& array) {
  toml::array out;
  for (const auto& element : array) {
    put_node(element, [&](auto&& node) { out.push_back(std::forward<decltype(node)>(node)); });
  }
  return out;
}

bool is_table(const Value& value) { return std::holds_alternative<Table>(value.data); }

bool is_array_of_tables(const Value& value) {
  const auto* array = std::get_if<Array>(&value.data);
  if (array == nullptr || array->empty()) {
    return false;
  }
  for (const auto& element : *array) {
    if (!is_table(element)) {
      return false;
    }
  }
  return true;
}

bool is_bare_key(std::string_view key) {
  if (key.empty()) {
    return false;
  }
  for (const char c : key) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) {
      return false;
    }
  }
  return true;
}

void append_string(std::string& out, std::string_view raw) {
  const std::string text = zarn_base::is_utf8(raw) ? std::string(raw) : zarn_base::utf8_lossy(raw);
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += fmt::format("\\u{:04X}", byte);
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_key(std::string& out, std::string_view key) {
  if (is_bare_key(key)) {
    out += key;
  } else {
    append_string(out, key);
  }
}

void append_float(std::string& out, double number) {
  if (std::isnan(number)) {
    out += std::signbit(number) ? "-nan" : "nan";
    return;
  }
  if (std::isinf(number)) {
    out += number < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::string_view text(buffer, error == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
  out += text;
  if (text.find_first_of(".eE") == std::string_view::npos) {
    out += ".0";
  }
}

void append_date(std::string& out, const toml::date& date) {
  out += fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

void append_time(std::string& out, const toml::time& time) {
  out += fmt::format("{:02}:{:02}:{:02}", time.hour, time.minute, time.second);
  if (time.nanosecond != 0) {
    std::string fraction = fmt::format("{:09}", time.nanosecond);
    while (!fraction.empty() && fraction.back() == '0') {
      fraction.pop_back();
    }
    out += '.';
    out += fraction;
  }
}

void append_date_time(std::string& out, const toml::date_time& value) {
  append_date(out, value.date);
  out += 'T';
  append_time(out, value.time);
  if (value.offset) {
    const int minutes = value.offset->minutes;
    if (minutes == 0) {
      out += 'Z';
    } else {
      const int magnitude = std::abs(minutes);
      out += fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    }
  }
}

void append_inline(std::string& out, const Value& value, std::size_t depth);

void append_inline_table(std::string& out, const Table& table, std::size_t depth) {
  if (table.empty()) {
    out += "{}";
    return;
  }
  out += "{ ";
  bool first = true;
  for (const auto& [key, element] : table) {
    if (!first) {
      out += ", ";
    }
    first = false;
    append_key(out, key);
    out += " = ";
    append_inline(out, element, depth + 1);
  }
  out += " }";
}

void append_array(std::string& out, const Array& array, std::size_t depth) {
  if (array.empty()) {
    out += "[]";
    return;
  }
  std::string one_line = "[";
  bool nested = false;
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (i > 0) {
      one_line += ", ";
    }
    nested = nested || is_table(array[i]) || std::holds_alternative<Array>(array[i].data);
    append_inline(one_line, array[i], depth + 1);
  }
  one_line += ']';
  // Arrays inside other values stay on one line, so indentation never has to nest.
  if (depth > 0 || (!nested && one_line.size() <= kInlineWidth)) {
    out += one_line;
    return;
  }
  out += "[\n";
  for (const auto& element : array) {
    out += kIndent;
    append_inline(out, element, depth + 1);
    out += ",\n";
  }
  out += ']';
}

void append_inline(std::string& out, const Value& value, std::size_t depth) {
  std::visit(
      [&](const auto& held) {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, std::string>) {
          append_string(out, held);
        } else if constexpr (std::is_same_v<Held, std::int64_t>) {
          out += fmt::format("{}", held);
        } else if constexpr (std::is_same_v<Held, double>) {
          append_float(out, held);
        } else if constexpr (std::is_same_v<Held, bool>) {
          out += held ? "true" : "false";
        } else if constexpr (std::is_same_v<Held, toml::date>) {
          append_date(out, held);
        } else if constexpr (std::is_same_v<Held, toml::time>) {
          append_time(out, held);
        } else if constexpr (std::is_same_v<Held, toml::date_time>) {
          append_date_time(out, held);
        } else if constexpr (std::is_same_v<Held, Array>) {
          append_array(out, held, depth);
        } else {
          append_inline_table(out, held, depth);
        }
      },
      value.data);
}

void append_header(std::string& out, std::string_view open, const std::string& path, std::string_view close) {
  if (!out.empty()) {
    out += '\n';
  }
  out += open;
  out += path;
  out += close;
  out += '\n';
}

void append_table_body(std::string& out, const Table& table, const std::string& path) {
  for (const auto& [key, value] : table) {
    if (is_table(value) || is_array_of_tables(value)) {
      continue;
    }
    append_key(out, key);
    out += " = ";
    append_inline(out, value, 0);
    out += '\n';
  }
  for (const auto& [key, value] : table) {
    std::string sub_path = path;
    if (!sub_path.empty()) {
      sub_path += '.';
    }
    append_key(sub_path, key);
    if (const auto* sub_table = std::get_if<Table>(&value.data)) {
      append_header(out, "[", sub_path, "]");
      append_table_body(out, *sub_table, sub_path);
    } else if (is_array_of_tables(value)) {
      for (const auto& element : std::get<Array>(value.data)) {
        append_header(out, "[[", sub_path, "]]");
        append_table_body(out, std::get<Table>(element.data), sub_path);
      }
    }
  }
}

}  // namespace

Table from_toml(const toml::table& table) {
  Table out;
  out.reserve(table.size());
  for (const auto& [key, node] : table) {
    out.emplace_back(std::string(key.str()), from_toml(node));
  }
  return out;
}

toml::table to_toml(const Table& table) {
  toml::table out;
  for (const auto& [key, value] : table) {
    put_node(value, [&](auto&& node) { out.insert_or_assign(key, std::forward<decltype(node)>(node)); });
  }
  return out;
}

double widen_shortest(float number) {
  if (!std::isfinite(number)) {
    return static_cast<double>(number);
  }
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  double wide = static_cast<double>(number);
  if (error == std::errc()) {
    std::from_chars(buffer, end, wide);
  }
  return wide;
}

std::string write_value(const Value& value) {
  std::string out;
  append_inline(out, value, 1);
  return out;
}

std::string write_key(std::string_view key) {
  std::string out;
  append_key(out, key);
  return out;
}

bool same(const Value& a, const Value& b) {
  if (a.data.index() != b.data.index()) {
    return false;
  }
  if (const auto* array = std::get_if<Array>(&a.data)) {
    const auto& other = std::get<Array>(b.data);
    return array->size() == other.size() && std::equal(array->begin(), array->end(), other.begin(), same);
  }
  if (const auto* table = std::get_if<Table>(&a.data)) {
    auto sorted = [](const Table& t) {
      std::vector<const std::pair<std::string, Value>*> entries;
      for (const auto& entry : t) {
        entries.push_back(&entry);
      }
      std::sort(entries.begin(), entries.end(), [](auto* x, auto* y) { return x->first < y->first; });
      return entries;
    };
    const auto mine = sorted(*table);
    const auto theirs = sorted(std::get<Table>(b.data));
    return mine.size() == theirs.size() &&
           std::equal(mine.begin(), mine.end(), theirs.begin(),
                      [](auto* x, auto* y) { return x->first == y->first && same(x->second, y->second); });
  }
  return std::visit(
      [&](const auto& held) {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, Array> || std::is_same_v<Held, Table>) {
          return false;
        } else {
          return held == std::get<Held>(b.data);
        }
      },
      a.data);
}

std::string write(const Table& document) {
  std::string out;
  append_table_body(out, document, "");
  return out;
}

}  // namespace zarn_toml
