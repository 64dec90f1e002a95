// Campaign missions and campaigns of the classic game: a mission's OTA header with its goals and
// placed units (with their scripts of initial commands), its briefing text and list of buildable
// units, and the campaigns listed in "camps". Used by the campaign and briefing pages, the battle
// set-up and the battle controller. Readers never fail: what is missing takes its default or gives
// nothing. Pure functions on values, or reads of a mounted `Vfs`: any thread once mounted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarn_formats/tdf.hpp"
#include "zarn_vfs/vfs.hpp"

namespace zarn_data::mission {

// A map position (x, z) as the file writes it.
struct Point {
  float x = 0;
  float z = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

// One initial command of a placed unit, from its "initialmission" script.
struct MissionCommand {
  struct Move {
    Point to;
    friend bool operator==(const Move&, const Move&) = default;
  };
  struct Patrol {
    Point to;
    friend bool operator==(const Patrol&, const Patrol&) = default;
  };
  struct Wait {
    std::uint32_t seconds = 0;
    friend bool operator==(const Wait&, const Wait&) = default;
  };
  struct WaitAttacked {
    std::optional<std::string> text;
    friend bool operator==(const WaitAttacked&, const WaitAttacked&) = default;
  };
  struct Attack {
    std::string target;
    friend bool operator==(const Attack&, const Attack&) = default;
  };
  struct SetStates {
    std::uint8_t first = 0;   // 0..2
    std::uint8_t second = 0;  // 0..2
    friend bool operator==(const SetStates&, const SetStates&) = default;
  };
  struct Guard {
    std::string target;
    friend bool operator==(const Guard&, const Guard&) = default;
  };
  struct I {
    std::string text;
    friend bool operator==(const I&, const I&) = default;
  };
  struct Stop {
    friend bool operator==(const Stop&, const Stop&) = default;
  };
  struct Build {
    std::string unit_name;
    std::optional<Point> at;
    std::uint32_t count = 1;
    friend bool operator==(const Build&, const Build&) = default;
  };
  struct Bw {
    std::uint32_t value = 0;
    friend bool operator==(const Bw&, const Bw&) = default;
  };
  struct U {
    std::optional<Point> at;
    friend bool operator==(const U&, const U&) = default;
  };
  struct D {
    friend bool operator==(const D&, const D&) = default;
  };
  using Kind = std::variant<Move, Patrol, Wait, WaitAttacked, Attack, SetStates, Guard, I, Stop, Build, Bw, U, D>;

  Kind kind;

  friend bool operator==(const MissionCommand&, const MissionCommand&) = default;
};

// A unit a mission schema places on the map.
struct PlacedUnit {
  std::string unit_name;  // as written, never empty
  std::vector<MissionCommand> commands;
  std::vector<std::string> unknown_commands;  // pieces of the script that made no command, as written
  std::string ident;
  float x = 0;
  float z = 0;
  std::int32_t player = 1;  // 1..2147483647
  float health = 1;         // share of full health, 0.01..1
  float angle = 0;
  std::uint64_t kills = 0;
  bool immunity = false;
  std::string initial_group;
  bool ai_ignore = false;
  bool ai_priority_target = false;
  bool mission_critical = false;
  std::string build_priority;
  bool off_map = false;
  float creation_countdown = 0;  // never negative

  friend bool operator==(const PlacedUnit&, const PlacedUnit&) = default;
};

// One starting set-up of a mission.
struct MissionSchema {
  std::string type;
  double human_metal = 1000;
  double human_energy = 1000;
  double computer_metal = 1000;
  double computer_energy = 1000;
  double surface_metal = 0;
  std::vector<PlacedUnit> units;     // in file order
  std::optional<Point> first_start;  // the special "StartPos1"

  friend bool operator==(const MissionSchema&, const MissionSchema&) = default;
};

// Reads one schema section (a child of "GlobalHeader").
MissionSchema parse_schema(const zarn_formats::tdf::TdfSection& section);

// The direction in which units must move to cross a line. South and East are the directions of
// growing z and x; North and South cross a line of constant z, East and West one of constant x.
enum class Toward : std::uint8_t { North, South, East, West };

// "North", "South", "East" or "West".
std::string_view debug(Toward toward);

// A victory or defeat condition. Times are kept in the unit the file uses.
struct Goal {
  // Victory conditions.
  struct DestroyAllUnits {
    friend bool operator==(const DestroyAllUnits&, const DestroyAllUnits&) = default;
  };
  struct KillAllMobileUnits {
    friend bool operator==(const KillAllMobileUnits&, const KillAllMobileUnits&) = default;
  };
  struct KillEnemyCommander {
    friend bool operator==(const KillEnemyCommander&, const KillEnemyCommander&) = default;
  };
  struct KillUnitType {
    std::string unit_name;
    std::uint32_t count = 1;
    friend bool operator==(const KillUnitType&, const KillUnitType&) = default;
  };
  struct KillAllOfType {
    std::string unit_name;
    friend bool operator==(const KillAllOfType&, const KillAllOfType&) = default;
  };
  struct CaptureUnitType {
    std::string unit_name;
    friend bool operator==(const CaptureUnitType&, const CaptureUnitType&) = default;
  };
  struct BuildUnitType {
    std::string unit_name;
    friend bool operator==(const BuildUnitType&, const BuildUnitType&) = default;
  };
  struct MoveUnitToRadius {
    std::optional<std::string> unit_name;  // none: any unit
    float x = 0;
    float z = 0;
    float radius = 16;
    friend bool operator==(const MoveUnitToRadius&, const MoveUnitToRadius&) = default;
  };
  struct UnitTypePasses {
    std::string unit_name;
    float line = 0;
    Toward toward = Toward::North;
    friend bool operator==(const UnitTypePasses&, const UnitTypePasses&) = default;
  };
  struct VictoryTimerRunsOut {
    float time = 0;
    friend bool operator==(const VictoryTimerRunsOut&, const VictoryTimerRunsOut&) = default;
  };
  // Defeat conditions.
  struct AllUnitsKilled {
    friend bool operator==(const AllUnitsKilled&, const AllUnitsKilled&) = default;
  };
  struct CommanderKilled {
    friend bool operator==(const CommanderKilled&, const CommanderKilled&) = default;
  };
  struct AllUnitsKilledOfType {
    std::string unit_name;
    friend bool operator==(const AllUnitsKilledOfType&, const AllUnitsKilledOfType&) = default;
  };
  struct UnitTypeKilled {
    std::string unit_name;
    std::uint32_t count = 1;
    friend bool operator==(const UnitTypeKilled&, const UnitTypeKilled&) = default;
  };
  struct AnyUnitPasses {
    float line = 0;
    Toward toward = Toward::North;
    friend bool operator==(const AnyUnitPasses&, const AnyUnitPasses&) = default;
  };
  struct DeathTimerRunsOut {
    float time = 0;
    friend bool operator==(const DeathTimerRunsOut&, const DeathTimerRunsOut&) = default;
  };
  using Kind = std::variant<DestroyAllUnits, KillAllMobileUnits, KillEnemyCommander, KillUnitType, KillAllOfType,
                            CaptureUnitType, BuildUnitType, MoveUnitToRadius, UnitTypePasses, VictoryTimerRunsOut,
                            AllUnitsKilled, CommanderKilled, AllUnitsKilledOfType, UnitTypeKilled, AnyUnitPasses,
                            DeathTimerRunsOut>;
  // The kinds before this index are victory conditions, the rest defeat conditions.
  static constexpr std::size_t kFirstDefeatIndex = 10;

  Kind kind;

  bool is_victory() const { return kind.index() < kFirstDefeatIndex; }

  friend bool operator==(const Goal&, const Goal&) = default;
};

// A campaign mission: the typed "GlobalHeader" of its OTA file.
struct Mission {
  std::string name;  // the file name it was loaded by
  std::string mission_name;
  std::string planet;
  std::string brief;           // stems: the file names without their usual extension
  std::string narration;
  std::string glamour;
  std::string glamour_sound;
  std::string use_only_units;
  std::vector<Goal> victory;  // in file order
  std::vector<Goal> defeat;   // in file order
  std::vector<MissionSchema> schemas;
  std::optional<std::uint32_t> max_units;  // none: no limit
  bool line_of_sight = true;
  bool mapping = true;

  // Reads "maps/" followed by `name` (relative to "maps", with its extension); nothing when the
  // file is absent or unreadable (the latter logged by the file system).
  static std::optional<Mission> load(const zarn_vfs::Vfs& vfs, std::string_view name);
  // The mission of a parsed OTA file. Without a "GlobalHeader" section only the name is set and
  // line of sight and mapping are off.
  static Mission from_ota(std::string_view name, const zarn_formats::tdf::TdfDocument& document);

  friend bool operator==(const Mission&, const Mission&) = default;
};

// The direction of a line-crossing goal: `initial` is North for a line of constant z and West for
// one of constant x. With a unit name, player 1's units of that type decide (all of player 1's
// units when it has none); without one, the other players' units do. Each time the first schema
// that has such units supplies them; no units at all leaves North or West.
Toward crossing(const std::vector<MissionSchema>& schemas, Toward initial, std::optional<std::string_view> unit_name,
                float line);

// The colour of a span of briefing text.
enum class BriefColor : std::uint8_t { Plain, Yellow, Red };

struct BriefSpan {
  BriefColor color = BriefColor::Plain;
  std::string text;

  friend bool operator==(const BriefSpan&, const BriefSpan&) = default;
};

// The briefing "camps/briefs/<stem>.txt" as coloured spans in reading order, its title line and
// closing "END" left out; nothing when the file is absent.
std::optional<std::vector<BriefSpan>> briefing(const zarn_vfs::Vfs& vfs, std::string_view stem);

// The unit names (ASCII upper case, file order) of "camps/useonly/<stem>.tdf"; nothing when the
// stem is empty or the file is absent.
std::optional<std::vector<std::string>> use_only_units(const zarn_vfs::Vfs& vfs, std::string_view stem);

struct CampaignEntry {
  std::string file;  // the mission's OTA file relative to "maps", never empty
  std::string name;

  friend bool operator==(const CampaignEntry&, const CampaignEntry&) = default;
};

struct Campaign {
  std::string id;     // the file name without ".tdf", as the file system lists it
  std::string title;  // the id with every word's first character in upper case
  std::string side;
  std::vector<CampaignEntry> missions;  // by mission number

  friend bool operator==(const Campaign&, const Campaign&) = default;
};

// Every campaign file directly in "camps": the classic game's two campaigns first, then those
// whose id names veldrane, then zirivev, then the rest, each group in byte order of the ids.
std::vector<Campaign> campaigns(const zarn_vfs::Vfs& vfs);

}  // namespace zarn_data::mission
