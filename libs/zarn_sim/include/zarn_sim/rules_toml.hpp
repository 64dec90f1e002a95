// The keyed form of the match rules, in which the kept skirmish settings hold them (under "rules"):
// TOML keys named after the fields, `mutators` as a nested table. Pure functions: any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "zarn_sim/game_rules.hpp"

namespace zarn_sim::unit {

struct RulesError {
  enum class Kind {
    MissingField,  // one of the eight required keys is absent
    InvalidType,   // a key holds another kind of value than its field
    OutOfRange,    // an integer that does not fit its field
  };
  Kind kind = Kind::MissingField;
  std::string key;       // the key as written, "mutators.resources" inside the nested table
  std::string expected;  // InvalidType: "a boolean", "an integer", "a table"; OutOfRange: "0 to 255"

  // "missing field `unit_limit`", "invalid type for `mapped`: expected a boolean",
  // "`mutators.resources` out of range: expected 0 to 255".
  std::string message() const;

  friend bool operator==(const RulesError&, const RulesError&) = default;
};

// Reads the rules from the table that holds their keys. Keys match exactly (case counts); keys that
// are not fields are ignored. `start_metal`, `start_energy`, `fog_of_war`, `mapped`,
// `commander_ends_game`, `unit_limit`, `random_starts` and `give_way` are required; a missing
// `true_sight` reads as false and a missing `mutators` (or a missing key inside it) as the default.
std::expected<GameRules, RulesError> rules_from_toml(const toml::table& table);

// The rules as TOML text: all ten keys in field order, amounts and `unit_limit` as integers,
// switches as booleans, then the mutators as the nested table. With a `table_path` (a dotted path of
// bare keys such as "rules") the keys stand under that table's header and the mutators under
// "[{table_path}.mutators]"; without one they are top-level keys followed by "[mutators]". Amounts
// above the largest TOML integer are written as that integer, so the text always reads back.
std::string rules_to_toml(const GameRules& rules, std::string_view table_path = {});

}  // namespace zarn_sim::unit
