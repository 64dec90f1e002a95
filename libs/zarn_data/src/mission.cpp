#include "zarn_data/mission.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "ota_text.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"

namespace zarn_data::mission {
namespace {

using zarn_formats::tdf::TdfDocument;
using zarn_formats::tdf::TdfSection;
using detail::first_section;
using detail::read_number;
using detail::read_raw;
using detail::read_switch;
using detail::read_text;

constexpr double kDefaultResource = 1000;
constexpr float kMinRadius = 16;
constexpr float kFullHealthPercent = 100;
constexpr float kMinHealth = 0.01f;
constexpr std::uint8_t kMaxState = 2;
constexpr std::string_view kSchemaPrefix = "schema";

// On unless the key reads as the integer 0.
bool read_switch_on(const TdfSection& section, std::string_view key) { return section.get_i64(key) != 0; }

std::optional<std::uint32_t> read_limit(const TdfSection& section, std::string_view key) {
  const auto value = section.get_i64(key);
  if (!value || *value <= 0) {
    return std::nullopt;
  }
  return zarn_base::saturate_cast<std::uint32_t>(*value);
}

std::string read_stem(const TdfSection& section, std::string_view key, std::string_view extension) {
  std::string_view text = detail::trim(section.get(key).value_or(""));
  if (text.size() >= 4 && detail::ends_with_ascii_ci(text, extension)) {
    text.remove_suffix(extension.size());
  }
  return std::string(text);
}

bool is_schema_name(std::string_view name) { return detail::starts_with_ascii_ci(name, kSchemaPrefix); }

// The pieces of a text between commas, each trimmed.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto comma = text.find(',');
    pieces.push_back(detail::trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) {
      return pieces;
    }
    text.remove_prefix(comma + 1);
  }
}

// ---- Initial commands --------------------------------------------------------------------------

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Every number of a text, whatever stands between them.
std::vector<float> numbers_of(std::string_view text) {
  std::vector<float> numbers;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && !is_number_char(text[at])) {
      ++at;
    }
    const std::size_t begin = at;
    while (at < text.size() && is_number_char(text[at])) {
      ++at;
    }
    if (at > begin) {
      if (const auto number = detail::parse_whole_f32(text.substr(begin, at - begin))) {
        numbers.push_back(*number);
      }
    }
  }
  return numbers;
}

std::uint32_t to_count(float value) { return zarn_base::saturate_cast<std::uint32_t>(value); }

std::uint8_t to_state(float value) {
  return std::min(zarn_base::saturate_cast<std::uint8_t>(value), kMaxState);
}

// The first white-space character of a text, or its end.
std::size_t first_white(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, length] = detail::decode_utf8(text, at);
    if (detail::is_white(c)) {
      return at;
    }
    at += length;
  }
  return text.size();
}

std::optional<MissionCommand> build_command(std::string_view rest) {
  if (rest.empty() || !is_ascii_letter(rest[0])) {
    return std::nullopt;
  }
  const std::size_t name_end = first_white(rest);
  MissionCommand::Build build{.unit_name = std::string(rest.substr(0, name_end))};
  std::vector<float> numbers;
  if (name_end < rest.size()) {
    const std::size_t after = name_end + detail::decode_utf8(rest, name_end).second;
    numbers = numbers_of(rest.substr(after));
  }
  if (numbers.size() == 1) {
    build.count = to_count(numbers[0]);
  } else if (numbers.size() == 2) {
    build.at = Point{numbers[0], numbers[1]};
  } else if (numbers.size() >= 3) {
    build.count = to_count(numbers[0]);
    build.at = Point{numbers[1], numbers[2]};
  }
  return MissionCommand{std::move(build)};
}

// Appends the commands of one piece; false when it made none.
bool read_piece(std::string_view piece, std::vector<MissionCommand>& commands) {
  std::size_t verb_end = 0;
  while (verb_end < piece.size() && is_ascii_letter(piece[verb_end])) {
    ++verb_end;
  }
  const std::string verb = zarn_base::ascii_lower(piece.substr(0, verb_end));
  const std::string_view rest = detail::trim(piece.substr(verb_end));
  const auto add = [&](MissionCommand::Kind kind) {
    commands.push_back(MissionCommand{std::move(kind)});
    return true;
  };
  if (verb == "m" || verb == "p") {
    const auto numbers = numbers_of(rest);
    if (numbers.size() < 2) {
      return false;
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
      const Point to{numbers[i], numbers[i + 1]};
      if (verb == "m") {
        add(MissionCommand::Move{to});
      } else {
        add(MissionCommand::Patrol{to});
      }
    }
    return true;
  }
  if (verb == "w" || verb == "bw") {
    const auto numbers = numbers_of(rest);
    if (numbers.empty()) {
      return false;
    }
    const std::uint32_t value = to_count(numbers[0]);
    return verb == "w" ? add(MissionCommand::Wait{value}) : add(MissionCommand::Bw{value});
  }
  if (verb == "wa") {
    return add(MissionCommand::WaitAttacked{rest.empty() ? std::nullopt : std::optional<std::string>(rest)});
  }
  if (verb == "a" || verb == "g" || verb == "i") {
    if (rest.empty()) {
      return false;
    }
    std::string text(rest);
    if (verb == "a") {
      return add(MissionCommand::Attack{std::move(text)});
    }
    return verb == "g" ? add(MissionCommand::Guard{std::move(text)}) : add(MissionCommand::I{std::move(text)});
  }
  if (verb == "o") {
    const auto numbers = numbers_of(rest);
    if (numbers.size() < 2) {
      return false;
    }
    return add(MissionCommand::SetStates{to_state(numbers[0]), to_state(numbers[1])});
  }
  if (verb == "s") {
    return add(MissionCommand::Stop{});
  }
  if (verb == "b") {
    auto build = build_command(rest);
    if (!build) {
      return false;
    }
    commands.push_back(std::move(*build));
    return true;
  }
  if (verb == "u") {
    const auto numbers = numbers_of(rest);
    return add(MissionCommand::U{numbers.size() >= 2 ? std::optional<Point>(Point{numbers[0], numbers[1]})
                                                     : std::nullopt});
  }
  if (verb == "d") {
    return add(MissionCommand::D{});
  }
  return false;
}

void read_initial_commands(std::string_view script, PlacedUnit& unit) {
  for (const auto piece : split_commas(script)) {
    if (!piece.empty() && !read_piece(piece, unit.commands)) {
      unit.unknown_commands.emplace_back(piece);
    }
  }
}

// ---- Schemas -----------------------------------------------------------------------------------

bool has_named_unit(const TdfSection& list) {
  return std::any_of(list.sections.begin(), list.sections.end(), [](const TdfSection& unit) {
    return !detail::trim(unit.get("unitname").value_or("")).empty();
  });
}

const TdfSection* units_section(const TdfSection& schema) {
  if (const auto* units = first_section(schema.sections, "units")) {
    return units;
  }
  for (const auto& child : schema.sections) {
    if (!zarn_base::ascii_iequals(child.name, "features") && !zarn_base::ascii_iequals(child.name, "specials") &&
        has_named_unit(child)) {
      return &child;
    }
  }
  return nullptr;
}

PlacedUnit read_unit(const TdfSection& section, std::string unit_name) {
  const auto player = section.get_i64("Player").value_or(1);
  const float health = section.get_f32_or("healthpercentage", kFullHealthPercent) / kFullHealthPercent;
  PlacedUnit unit{
      .unit_name = std::move(unit_name),
      .ident = read_raw(section, "ident"),
      .x = section.get_f32_or("XPos", 0),
      .z = section.get_f32_or("ZPos", 0),
      .player = zarn_base::saturate_cast<std::int32_t>(std::max<std::int64_t>(player, 1)),
      .health = std::clamp(health, kMinHealth, 1.0f),
      .angle = section.get_f32_or("angle", 0),
      .kills = static_cast<std::uint64_t>(std::max<std::int64_t>(section.get_i64("Kills").value_or(0), 0)),
      .immunity = read_switch(section, "Immunity"),
      .initial_group = read_text(section, "initialgroup"),
      .ai_ignore = read_switch(section, "AiIgnore"),
      .ai_priority_target = read_switch(section, "AiPriorityTarget"),
      .mission_critical = read_switch(section, "MissionCriticalUnit"),
      .build_priority = read_text(section, "buildpriority"),
      .off_map = read_switch(section, "OffMapUnit"),
      .creation_countdown = std::max(section.get_f32_or("creationcountdown", 0), 0.0f),
  };
  if (const auto script = section.get("initialmission")) {
    read_initial_commands(*script, unit);
  }
  return unit;
}

// ---- Goals -------------------------------------------------------------------------------------

float number_or(std::string_view text, float fallback) { return detail::parse_whole_f32(text).value_or(fallback); }

// The text before the first comma and the one between it and the next comma, both trimmed.
std::pair<std::string_view, std::optional<std::string_view>> name_and_second(std::string_view value) {
  const auto comma = value.find(',');
  if (comma == std::string_view::npos) {
    return {detail::trim(value), std::nullopt};
  }
  std::string_view second = value.substr(comma + 1);
  second = second.substr(0, second.find(','));
  return {detail::trim(value.substr(0, comma)), detail::trim(second)};
}

std::pair<std::string, std::uint32_t> name_and_count(std::string_view value) {
  const auto [name, second] = name_and_second(value);
  const auto count = second ? detail::parse_whole_u32(*second) : std::nullopt;
  return {std::string(name), count.value_or(1)};
}

Goal::MoveUnitToRadius move_to_radius(std::string_view value) {
  const auto pieces = split_commas(value);
  const auto piece = [&](std::size_t i) { return i < pieces.size() ? pieces[i] : std::string_view{}; };
  Goal::MoveUnitToRadius goal{
      .x = number_or(piece(1), 0),
      .z = number_or(piece(2), 0),
      .radius = std::max(number_or(piece(3), kMinRadius), kMinRadius),
  };
  if (!zarn_base::ascii_iequals(pieces[0], "anytype")) {
    goal.unit_name = std::string(pieces[0]);
  }
  return goal;
}

Toward initial_toward(std::string_view key) { return key.ends_with('x') ? Toward::West : Toward::North; }

// The goal a header key makes of its (trimmed, non-empty) value, or nothing for other keys.
std::optional<Goal::Kind> goal_of(std::string_view key, std::string_view value) {
  const std::string name(value);
  if (key == "destroyallunits") return Goal::DestroyAllUnits{};
  if (key == "killallmobileunits") return Goal::KillAllMobileUnits{};
  if (key == "killenemycommander") return Goal::KillEnemyCommander{};
  if (key == "killunittype") {
    auto [unit, count] = name_and_count(value);
    return Goal::KillUnitType{std::move(unit), count};
  }
  if (key == "killalloftype") return Goal::KillAllOfType{name};
  if (key == "captureunittype") return Goal::CaptureUnitType{name};
  if (key == "buildunittype") return Goal::BuildUnitType{name};
  if (key == "moveunittoradius") return move_to_radius(value);
  if (key == "unittypepassesx" || key == "unittypepassesz") {
    const auto [unit, second] = name_and_second(value);
    return Goal::UnitTypePasses{std::string(unit), number_or(second.value_or(""), 0), initial_toward(key)};
  }
  if (key == "victorytimerrunsout") return Goal::VictoryTimerRunsOut{number_or(value, 0)};
  if (key == "allunitskilled") return Goal::AllUnitsKilled{};
  if (key == "commanderkilled") return Goal::CommanderKilled{};
  if (key == "allunitskilledoftype") return Goal::AllUnitsKilledOfType{name};
  if (key == "unittypekilled") {
    auto [unit, count] = name_and_count(value);
    return Goal::UnitTypeKilled{std::move(unit), count};
  }
  if (key == "anyunitpassesx" || key == "anyunitpassesz") {
    return Goal::AnyUnitPasses{number_or(value, 0), initial_toward(key)};
  }
  if (key == "deathtimerrunsout") return Goal::DeathTimerRunsOut{number_or(value, 0)};
  return std::nullopt;
}

std::vector<Goal> read_goals(const TdfSection& header) {
  std::vector<Goal> goals;
  for (const auto& [key, raw_value] : header.entries) {
    const std::string_view value = detail::trim(raw_value);
    if (value.empty() || value == "0") {
      continue;
    }
    if (auto kind = goal_of(zarn_base::ascii_lower(key), value)) {
      goals.push_back(Goal{std::move(*kind)});
    }
  }
  return goals;
}

bool is_z_line(Toward toward) { return toward == Toward::North || toward == Toward::South; }

// The units of the first schema that has any for which `wanted` holds.
template <class Wanted>
std::vector<const PlacedUnit*> first_schema_units(const std::vector<MissionSchema>& schemas, Wanted wanted) {
  std::vector<const PlacedUnit*> found;
  for (const auto& schema : schemas) {
    for (const auto& unit : schema.units) {
      if (wanted(unit)) {
        found.push_back(&unit);
      }
    }
    if (!found.empty()) {
      break;
    }
  }
  return found;
}

}  // namespace

std::string_view debug(Toward toward) {
  switch (toward) {
    case Toward::North:
      return "North";
    case Toward::South:
      return "South";
    case Toward::East:
      return "East";
    case Toward::West:
      return "West";
  }
  return "North";
}

MissionSchema parse_schema(const TdfSection& section) {
  MissionSchema schema{
      .type = read_raw(section, "type"),
      .human_metal = read_number(section, "humanmetal", kDefaultResource),
      .human_energy = read_number(section, "humanenergy", kDefaultResource),
      .computer_metal = read_number(section, "computermetal", kDefaultResource),
      .computer_energy = read_number(section, "computerenergy", kDefaultResource),
      .surface_metal = read_number(section, "surfacemetal", 0),
  };
  if (const auto* units = units_section(section)) {
    for (const auto& unit : units->sections) {
      const auto unit_name = unit.get("unitname");
      if (unit_name && !unit_name->empty()) {
        schema.units.push_back(read_unit(unit, std::string(*unit_name)));
      }
    }
  }
  if (const auto* specials = first_section(section.sections, "specials")) {
    for (const auto& special : specials->sections) {
      const auto what = special.get("specialwhat");
      if (what && zarn_base::ascii_iequals(*what, "StartPos1")) {
        schema.first_start = Point{special.get_f32_or("XPos", 0), special.get_f32_or("ZPos", 0)};
      }
    }
  }
  return schema;
}

Toward crossing(const std::vector<MissionSchema>& schemas, Toward initial, std::optional<std::string_view> unit_name,
                float line) {
  std::vector<const PlacedUnit*> units;
  if (unit_name) {
    units = first_schema_units(schemas, [&](const PlacedUnit& unit) {
      return unit.player == 1 && zarn_base::ascii_iequals(unit.unit_name, *unit_name);
    });
    if (units.empty()) {
      units = first_schema_units(schemas, [](const PlacedUnit& unit) { return unit.player == 1; });
    }
  } else {
    units = first_schema_units(schemas, [](const PlacedUnit& unit) { return unit.player != 1; });
  }
  const bool z_line = is_z_line(initial);
  if (!units.empty()) {
    float sum = 0;
    for (const auto* unit : units) {
      sum += z_line ? unit->z : unit->x;
    }
    const float average = sum / static_cast<float>(units.size());
    if (average < line) {
      return z_line ? Toward::South : Toward::East;
    }
  }
  return z_line ? Toward::North : Toward::West;
}

Mission Mission::from_ota(std::string_view name, const TdfDocument& document) {
  const auto* header = first_section(document.sections, "GlobalHeader");
  if (header == nullptr) {
    return Mission{.name = std::string(name), .line_of_sight = false, .mapping = false};
  }
  auto goals = read_goals(*header);
  std::vector<MissionSchema> schemas;
  for (const auto& child : header->sections) {
    if (is_schema_name(child.name)) {
      schemas.push_back(parse_schema(child));
    }
  }
  Mission mission{
      .name = std::string(name),
      .mission_name = read_text(*header, "missionname"),
      .planet = read_text(*header, "planet"),
      .brief = read_stem(*header, "brief", ".txt"),
      .narration = read_stem(*header, "narration", ".wav"),
      .glamour = read_stem(*header, "glamour", ".pcx"),
      .glamour_sound = read_stem(*header, "glamoursound", ".wav"),
      .use_only_units = read_stem(*header, "useonlyunits", ".tdf"),
      .max_units = read_limit(*header, "maxunits"),
      .line_of_sight = read_switch_on(*header, "lineofsight"),
      .mapping = read_switch_on(*header, "mapping"),
  };
  for (auto& goal : goals) {
    if (auto* passes = std::get_if<Goal::UnitTypePasses>(&goal.kind)) {
      passes->toward = crossing(schemas, passes->toward, passes->unit_name, passes->line);
    } else if (auto* any = std::get_if<Goal::AnyUnitPasses>(&goal.kind)) {
      any->toward = crossing(schemas, any->toward, std::nullopt, any->line);
    }
    (goal.is_victory() ? mission.victory : mission.defeat).push_back(std::move(goal));
  }
  mission.schemas = std::move(schemas);
  return mission;
}

std::optional<Mission> Mission::load(const zarn_vfs::Vfs& vfs, std::string_view name) {
  const auto bytes = vfs.read_opt("maps/" + std::string(name));
  if (!bytes) {
    return std::nullopt;
  }
  return from_ota(name, zarn_formats::tdf::parse_bytes(*bytes));
}

}  // namespace zarn_data::mission
