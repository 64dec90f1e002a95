#include "zarn_data/map.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "ota_text.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"

namespace zarn_data::map {
namespace {

using zarn_formats::tdf::TdfDocument;
using zarn_formats::tdf::TdfSection;
using detail::first_section;
using detail::read_number;
using detail::read_raw;
using detail::read_switch;
using detail::read_text;

constexpr double kDefaultGravity = 112;
constexpr double kDefaultKillMul = 50;
constexpr double kDefaultResource = 1000;

constexpr std::string_view kSchemaPrefix = "schema";
constexpr std::string_view kStartPrefix = "startpos";
// The lists of a schema whose children are placed objects, in the order they are read.
constexpr std::array<std::string_view, 3> kObjectLists = {"specials", "units", "features"};
// The keys that name an object, the first present wins.
constexpr std::array<std::string_view, 3> kObjectNameKeys = {"specialwhat", "unitname", "featurename"};

void read_object(const TdfSection& object, MapSchema& schema) {
  std::string_view name;
  for (const auto key : kObjectNameKeys) {
    if (const auto value = object.get(key)) {
      name = detail::trim(*value);
      break;
    }
  }
  const float x = object.get_f32_or("XPos", 0);
  const float z = object.get_f32_or("ZPos", 0);
  if (detail::starts_with_ascii_ci(name, kStartPrefix)) {
    if (const auto number = detail::parse_whole_u32(detail::trim(name.substr(kStartPrefix.size())))) {
      schema.start_positions.push_back({.number = *number, .x = x, .z = z});
      return;
    }
  }
  const auto player = object.get_i64("Player").value_or(0);
  schema.objects.push_back({
      .name = std::string(name),
      .ident = read_raw(object, "ident"),
      .x = x,
      .z = z,
      .player = zarn_base::saturate_cast<std::int32_t>(std::max<std::int64_t>(player, 0)),
  });
}

bool is_schema_name(std::string_view name) {
  return name.size() >= kSchemaPrefix.size() && detail::starts_with_ascii_ci(name, kSchemaPrefix);
}

// The archive name of a path: its last normal component, or nothing.
std::optional<std::string> last_component(const std::filesystem::path& path) {
  std::optional<std::string> last;
  for (const auto& part : path) {
    const auto& native = part.native();
    if (native.empty() || native == ".") {
      continue;  // a trailing separator, or a "." that names the folder before it
    }
    last = native;
  }
  if (!last || *last == ".." || *last == "/") {
    return std::nullopt;
  }
  return last;
}

bool is_classic_archive(std::string_view name) {
  static constexpr std::array<std::string_view, 13> kNames = {
      "rev31.gp3",   "afark.ufo",    "aflea.ufo",   "worlds.hpi",   "ascarab.ufo",  "cormabm.ufo",  "corplas.ufo",
      "example.ufo", "floggen.ufo",  "cometctr.ufo", "cornecro.ufo", "evadrivd.ufo", "mndsmars.ufo",
  };
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

Origin origin_of_base_archive(const std::filesystem::path& archive) {
  const auto component = last_component(archive);
  if (!component) {
    return Origin::Other;
  }
  const std::string name = zarn_base::ascii_lower(zarn_base::utf8_lossy(*component));
  if (name.size() <= 1) {
    return Origin::Other;
  }
  if (name.starts_with("dw") && name.size() > 3 && name.ends_with(".dwx")) {
    return Origin::Drelmwake;
  }
  if (name.starts_with("ul")) {
    if (name.size() < 4) {
      return Origin::Other;
    }
    if (name.ends_with(".dwx")) {
      return Origin::Ulmarch;
    }
  }
  if (name.size() > 6 && name.starts_with("skirren")) {
    return Origin::Ulmarch;
  }
  if (name.size() < 6) {
    return Origin::Other;
  }
  if (name.starts_with("kalmur") || is_classic_archive(name)) {
    return Origin::Base;
  }
  return Origin::Other;
}

// The characters dropped after a size prefix.
bool is_separator(char32_t c) {
  return detail::is_white(c) || c == ',' || c == '-' || c == '.' || c == ':' || c == ';' || c == U'\u2013';
}

std::size_t skip_white(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const auto [c, length] = detail::decode_utf8(text, at);
    if (!detail::is_white(c)) {
      break;
    }
    at += length;
  }
  return at;
}

std::size_t skip_digits(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    ++at;
  }
  return at;
}

// The end of a leading size such as "12 x 12 map", or nothing when the text has none.
std::optional<std::size_t> size_prefix_end(std::string_view text) {
  std::size_t at = skip_digits(text, 0);
  if (at == 0) {
    return std::nullopt;
  }
  at = skip_white(text, at);
  if (at >= text.size()) {
    return std::nullopt;
  }
  const auto [times, times_length] = detail::decode_utf8(text, at);
  if (times != 'x' && times != 'X' && times != U'\u00D7') {
    return std::nullopt;
  }
  at = skip_white(text, at + times_length);
  const std::size_t second = at;
  at = skip_digits(text, at);
  if (at == second) {
    return std::nullopt;
  }
  constexpr std::string_view kMapWord = "map";
  const std::size_t word = skip_white(text, at);
  if (detail::starts_with_ascii_ci(text.substr(word), kMapWord)) {
    const std::size_t after = word + kMapWord.size();
    if (after == text.size() || !detail::is_letter_or_digit(detail::decode_utf8(text, after).first)) {
      return after;
    }
  }
  return at;
}

}  // namespace

MapSchema parse_schema(const TdfSection& section) {
  MapSchema schema{
      .type = read_raw(section, "type"),
      .ai_profile = read_raw(section, "aiprofile", "DEFAULT"),
      .surface_metal = read_number(section, "surfacemetal", 0),
      .moho_metal = read_number(section, "mohometal", 0),
      .human_metal = read_number(section, "humanmetal", kDefaultResource),
      .computer_metal = read_number(section, "computermetal", kDefaultResource),
      .human_energy = read_number(section, "humanenergy", kDefaultResource),
      .computer_energy = read_number(section, "computerenergy", kDefaultResource),
      .meteor_weapon = read_raw(section, "meteorweapon"),
      .meteor_radius = read_number(section, "meteorradius", 0),
      .meteor_density = read_number(section, "meteordensity", 0),
      .meteor_duration = read_number(section, "meteorduration", 0),
      .meteor_interval = read_number(section, "meteorinterval", 0),
  };
  for (const auto list_name : kObjectLists) {
    if (const auto* list = first_section(section.sections, list_name)) {
      for (const auto& object : list->sections) {
        read_object(object, schema);
      }
    }
  }
  std::stable_sort(schema.start_positions.begin(), schema.start_positions.end(),
                   [](const StartPosition& a, const StartPosition& b) { return a.number < b.number; });
  return schema;
}

MapInfo MapInfo::from_ota(const TdfDocument& document) {
  const auto* header = first_section(document.sections, "GlobalHeader");
  if (header == nullptr) {
    return MapInfo{};
  }
  MapInfo info{
      .name = read_text(*header, "missionname"),
      .description = read_text(*header, "missiondescription"),
      .planet = read_text(*header, "planet"),
      .tidal_strength = read_number(*header, "tidalstrength", 0),
      .solar_strength = read_number(*header, "solarstrength", 0),
      .lava_world = read_switch(*header, "lavaworld"),
      .min_wind_speed = read_number(*header, "minwindspeed", 0),
      .max_wind_speed = read_number(*header, "maxwindspeed", 0),
      .gravity = read_number(*header, "gravity", kDefaultGravity),
      .kill_mul = read_number(*header, "killmul", kDefaultKillMul),
      .num_players = read_text(*header, "numplayers"),
      .size = read_text(*header, "size"),
      .water_does_damage = read_switch(*header, "waterdoesdamage"),
      .water_damage = read_number(*header, "waterdamage", 0),
      .solvane_art = read_switch(*header, "solvaneart"),
  };
  if (auto supcom = read_text(*header, "supcommap"); !supcom.empty()) {
    info.supcom_map = std::move(supcom);
  }
  for (const auto& child : header->sections) {
    if (is_schema_name(child.name)) {
      info.schemas.push_back(parse_schema(child));
    }
  }
  return info;
}

Origin Origin::of(std::string_view layer, const std::filesystem::path& archive, const MapInfo& info) {
  if (info.supcom_map) {
    return SupremeCommander;
  }
  if (layer == "base") {
    return origin_of_base_archive(archive);
  }
  if (layer == "solvane") {
    return Solvane;
  }
  return Other;
}

std::string blurb(std::string_view description) {
  std::string_view text = detail::trim(description);
  if (const auto prefix_end = size_prefix_end(text)) {
    std::size_t at = *prefix_end;
    while (at < text.size()) {
      const auto [c, length] = detail::decode_utf8(text, at);
      if (!is_separator(c)) {
        break;
      }
      at += length;
    }
    text.remove_prefix(at);
  }
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    at = skip_white(text, at);
    const std::size_t word = at;
    while (at < text.size()) {
      const auto [c, length] = detail::decode_utf8(text, at);
      if (detail::is_white(c)) {
        break;
      }
      at += length;
    }
    if (at > word) {
      if (!out.empty()) {
        out += ' ';
      }
      out.append(text.substr(word, at - word));
    }
  }
  return out;
}

}  // namespace zarn_data::map
