// A map's OTA header: the typed "GlobalHeader" of the text file beside a TNT map, with its starting
// set-ups (schemas), plus the map catalogue's helpers that shorten a description and tell where a map
// comes from. Used by the map catalogue, the battle controller, the map editor and the map planner.
// Pure functions on values that never fail: any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::map {

// A numbered start position of a schema, in map coordinates as the file writes them.
struct StartPosition {
  std::uint32_t number = 0;
  float x = 0;
  float z = 0;

  friend bool operator==(const StartPosition&, const StartPosition&) = default;
};

// A special, unit or feature that a schema places on the map.
struct PlacedObject {
  std::string name;   // trimmed, case kept
  std::string ident;  // as written
  float x = 0;
  float z = 0;
  std::int32_t player = 0;  // 0..2147483647

  friend bool operator==(const PlacedObject&, const PlacedObject&) = default;
};

// One starting set-up of a map.
struct MapSchema {
  std::string type;
  std::string ai_profile = "DEFAULT";
  double surface_metal = 0;
  double moho_metal = 0;
  double human_metal = 1000;
  double computer_metal = 1000;
  double human_energy = 1000;
  double computer_energy = 1000;
  std::string meteor_weapon;
  double meteor_radius = 0;
  double meteor_density = 0;
  double meteor_duration = 0;
  double meteor_interval = 0;
  std::vector<StartPosition> start_positions;  // ascending by number; equal numbers in file order
  std::vector<PlacedObject> objects;           // specials, then units, then features, each in file order

  friend bool operator==(const MapSchema&, const MapSchema&) = default;
};

// Reads one schema section (a child of "GlobalHeader"). Missing keys take their defaults.
MapSchema parse_schema(const zarn_formats::tdf::TdfSection& section);

// The typed "GlobalHeader" of a map.
struct MapInfo {
  std::vector<MapSchema> schemas;  // in file order
  std::string name;
  std::string description;
  std::string planet;
  double tidal_strength = 0;
  double solar_strength = 0;
  bool lava_world = false;
  double min_wind_speed = 0;
  double max_wind_speed = 0;
  double gravity = 0;   // 112 when the header does not set it
  double kill_mul = 0;  // 50 when the header does not set it
  std::string num_players;  // as written: reading a number out of it is the catalogue's business
  std::string size;         // as written
  bool water_does_damage = false;
  double water_damage = 0;
  bool solvane_art = false;               // asks for the engine's own artwork of the map
  std::optional<std::string> supcom_map;  // set by the converter of Supreme Commander maps

  // The header of a parsed OTA file. Without a "GlobalHeader" section every field is empty or
  // zero, gravity and kill multiplier included.
  static MapInfo from_ota(const zarn_formats::tdf::TdfDocument& document);

  friend bool operator==(const MapInfo&, const MapInfo&) = default;
};

// Where a map comes from.
class Origin {
 public:
  enum Value : std::uint8_t { Base, Drelmwake, Ulmarch, Solvane, SupremeCommander, Other };

  constexpr Origin(Value value) : value_(value) {}  // NOLINT: converts like the enumeration it wraps
  constexpr operator Value() const { return value_; }

  // From the file-system layer that supplies the map's OTA file ("base", "solvane" or a mod's
  // layer), the archive or file that layer took it from (may be empty) and the map's header.
  static Origin of(std::string_view layer, const std::filesystem::path& archive, const MapInfo& info);

 private:
  Value value_;
};

// The description as one short line: a leading size such as "12 x 12 map -" dropped, white space
// trimmed and every inner run of it made one space.
std::string blurb(std::string_view description);

}  // namespace zarn_data::map
