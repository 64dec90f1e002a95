// Strict reading of TOML values for skin manifests: every message names the line and column of
// the value and the key it belongs to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "zarn_toml/toml.hpp"

namespace zarn_skins::detail {

inline std::string at(const toml::node& node, std::string_view message) {
  const auto& begin = node.source().begin;
  return fmt::format("line {}, column {}: {}", begin.line, begin.column, message);
}

inline std::string_view kind_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "a date-time";
  }
}

inline std::string wrong_type(const toml::node& node, std::string_view key, std::string_view expected) {
  return at(node, fmt::format("invalid type for `{}`: {}, expected {}", key, kind_name(node), expected));
}

// The table's entries in the order they are written, so the first bad one is the one reported.
inline std::vector<std::pair<std::string_view, const toml::node*>> in_written_order(const toml::table& table) {
  std::vector<std::pair<std::string_view, const toml::node*>> entries;
  for (const auto& [key, value] : table) {
    entries.emplace_back(key.str(), &value);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto& pa = a.second->source().begin;
    const auto& pb = b.second->source().begin;
    return std::pair(pa.line, pa.column) < std::pair(pb.line, pb.column);
  });
  return entries;
}

inline std::string unknown_key(const toml::node& node, std::string_view key, std::string_view expected) {
  return at(node, fmt::format("unknown key `{}`, expected one of {}", key, expected));
}

inline std::expected<std::string, std::string> text(const toml::node& node, std::string_view key) {
  if (const auto* value = node.as_string()) {
    return value->get();
  }
  return std::unexpected(wrong_type(node, key, "a string"));
}

inline std::expected<std::uint32_t, std::string> unsigned32(const toml::node& node, std::string_view key) {
  const auto* value = node.as_integer();
  if (value == nullptr) {
    return std::unexpected(wrong_type(node, key, "an unsigned 32-bit integer"));
  }
  const std::int64_t number = value->get();
  if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(
        at(node, fmt::format("invalid value for `{}`: {}, expected an unsigned 32-bit integer", key, number)));
  }
  return static_cast<std::uint32_t>(number);
}

// A number (integer or float) as the nearest 32-bit float.
inline std::expected<float, std::string> number32(const toml::node& node, std::string_view key) {
  if (const auto* value = node.as_floating_point()) {
    return static_cast<float>(value->get());
  }
  if (const auto* value = node.as_integer()) {
    return static_cast<float>(value->get());
  }
  return std::unexpected(wrong_type(node, key, "a number"));
}

}  // namespace zarn_skins::detail
