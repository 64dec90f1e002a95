#include "zarn_sim/rules_toml.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace zarn_sim::unit {

namespace {

using Kind = RulesError::Kind;

// Reads one key of a table into a field; a missing key leaves the field as it is and is reported,
// so the caller decides between required and defaulted.
class KeyReader {
 public:
  KeyReader(const toml::table& table, std::string_view prefix) : table_(table), prefix_(prefix) {}

  // Returns false when the key is absent; an error is kept for a key of the wrong kind or range.
  bool boolean(std::string_view key, bool& field) {
    const toml::node* node = table_.get(key);
    if (node == nullptr || error_) return node != nullptr;
    if (const auto* value = node->as_boolean()) {
      field = value->get();
    } else {
      fail(Kind::InvalidType, key, "a boolean");
    }
    return true;
  }

  template <class Unsigned>
  bool integer(std::string_view key, Unsigned& field) {
    const toml::node* node = table_.get(key);
    if (node == nullptr || error_) return node != nullptr;
    const auto* value = node->as_integer();
    if (value == nullptr) {
      fail(Kind::InvalidType, key, "an integer");
    } else if (value->get() < 0 ||
               static_cast<std::uint64_t>(value->get()) > std::numeric_limits<Unsigned>::max()) {
      fail(Kind::OutOfRange, key, fmt::format("0 to {}", std::numeric_limits<Unsigned>::max()));
    } else {
      field = static_cast<Unsigned>(value->get());
    }
    return true;
  }

  const toml::table* table(std::string_view key) {
    const toml::node* node = table_.get(key);
    if (node == nullptr || error_) return nullptr;
    const auto* value = node->as_table();
    if (value == nullptr) fail(Kind::InvalidType, key, "a table");
    return value;
  }

  void require(bool present, std::string_view key) {
    if (!present) fail(Kind::MissingField, key, {});
  }

  const std::optional<RulesError>& error() const { return error_; }

 private:
  void fail(Kind kind, std::string_view key, std::string expected) {
    if (!error_) error_ = RulesError{.kind = kind, .key = prefix_ + std::string(key), .expected = std::move(expected)};
  }

  const toml::table& table_;
  std::string prefix_;
  std::optional<RulesError> error_;
};

std::expected<mutators::Mutators, RulesError> mutators_from_toml(const toml::table& table) {
  mutators::Mutators out;
  KeyReader keys(table, "mutators.");
  keys.integer("resources", out.resources);
  keys.integer("build_speed", out.build_speed);
  keys.integer("toughness", out.toughness);
  keys.integer("no_rush_minutes", out.no_rush_minutes);
  keys.boolean("no_air", out.no_air);
  keys.boolean("no_naval", out.no_naval);
  keys.boolean("no_nukes", out.no_nukes);
  keys.boolean("no_artillery", out.no_artillery);
  keys.boolean("no_experimentals", out.no_experimentals);
  if (keys.error()) return std::unexpected(*keys.error());
  return out;
}

// TOML integers are signed 64-bit.
std::int64_t toml_integer(std::uint64_t value) {
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(value, kLargest));
}

}  // namespace

std::string RulesError::message() const {
  switch (kind) {
    case Kind::MissingField:
      return fmt::format("missing field `{}`", key);
    case Kind::InvalidType:
      return fmt::format("invalid type for `{}`: expected {}", key, expected);
    case Kind::OutOfRange:
      return fmt::format("`{}` out of range: expected {}", key, expected);
  }
  return fmt::format("invalid `{}`", key);
}

std::expected<GameRules, RulesError> rules_from_toml(const toml::table& table) {
  GameRules out;
  KeyReader keys(table, "");
  keys.require(keys.integer("start_metal", out.start_metal), "start_metal");
  keys.require(keys.integer("start_energy", out.start_energy), "start_energy");
  keys.require(keys.boolean("fog_of_war", out.fog_of_war), "fog_of_war");
  keys.require(keys.boolean("mapped", out.mapped), "mapped");
  keys.require(keys.boolean("commander_ends_game", out.commander_ends_game), "commander_ends_game");
  keys.require(keys.integer("unit_limit", out.unit_limit), "unit_limit");
  keys.require(keys.boolean("random_starts", out.random_starts), "random_starts");
  keys.require(keys.boolean("give_way", out.give_way), "give_way");
  keys.boolean("true_sight", out.true_sight);
  const toml::table* mutators = keys.table("mutators");
  if (keys.error()) return std::unexpected(*keys.error());
  if (mutators != nullptr) {
    auto read = mutators_from_toml(*mutators);
    if (!read) return std::unexpected(read.error());
    out.mutators = *read;
  }
  return out;
}

std::string rules_to_toml(const GameRules& rules, std::string_view table_path) {
  std::string out;
  if (!table_path.empty()) out += fmt::format("[{}]\n", table_path);
  out += fmt::format("start_metal = {}\n", toml_integer(rules.start_metal));
  out += fmt::format("start_energy = {}\n", toml_integer(rules.start_energy));
  out += fmt::format("fog_of_war = {}\n", rules.fog_of_war);
  out += fmt::format("mapped = {}\n", rules.mapped);
  out += fmt::format("commander_ends_game = {}\n", rules.commander_ends_game);
  out += fmt::format("unit_limit = {}\n", rules.unit_limit);
  out += fmt::format("random_starts = {}\n", rules.random_starts);
  out += fmt::format("give_way = {}\n", rules.give_way);
  out += fmt::format("true_sight = {}\n", rules.true_sight);
  const mutators::Mutators& m = rules.mutators;
  out += table_path.empty() ? std::string("\n[mutators]\n") : fmt::format("\n[{}.mutators]\n", table_path);
  out += fmt::format("resources = {}\n", m.resources);
  out += fmt::format("build_speed = {}\n", m.build_speed);
  out += fmt::format("toughness = {}\n", m.toughness);
  out += fmt::format("no_rush_minutes = {}\n", m.no_rush_minutes);
  out += fmt::format("no_air = {}\n", m.no_air);
  out += fmt::format("no_naval = {}\n", m.no_naval);
  out += fmt::format("no_nukes = {}\n", m.no_nukes);
  out += fmt::format("no_artillery = {}\n", m.no_artillery);
  out += fmt::format("no_experimentals = {}\n", m.no_experimentals);
  return out;
}

}  // namespace zarn_sim::unit
