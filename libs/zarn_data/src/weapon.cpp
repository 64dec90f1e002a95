#include "zarn_data/weapon.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn_base/text.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data::weapon {
namespace {

using zarn_formats::tdf::TdfSection;

constexpr float kMaxThicknessPixels = 256.0f;

// Render types 0..7 in the file map to these kinds.
constexpr std::array<RenderKind, 8> kRenderKinds = {
    RenderKind::Kind1, RenderKind::Kind0, RenderKind::Kind2, RenderKind::Kind4,
    RenderKind::Kind6, RenderKind::Kind7, RenderKind::Kind5, RenderKind::Kind3,
};

std::int32_t signed_count(const TdfSection& section, std::string_view key, std::int32_t fallback) {
  return read::count<std::int32_t>(section, key, fallback, INT32_MIN, INT32_MAX);
}

std::uint8_t palette_index(const TdfSection& section, std::string_view key) {
  return read::count<std::uint8_t>(section, key, 0, 0, UINT8_MAX);
}

// Above 0 clamped to 32 bits, 0 stays 0, and a negative value sets every bit.
std::uint32_t mask(const TdfSection& section, std::string_view key) {
  const std::int64_t value = section.get_i64(key).value_or(0);
  if (value < 0) {
    return UINT32_MAX;
  }
  return zarn_base::saturate_cast<std::uint32_t>(value);
}

std::optional<float> read_thickness(const TdfSection& section) {
  const auto value = read::number(section, "thickness");
  if (!value || !std::isfinite(*value) || *value <= 0) {
    return std::nullopt;
  }
  return read::to_f32(std::min(*value, static_cast<double>(kMaxThicknessPixels)));
}

void read_damage(const TdfSection& section, WeaponDef& weapon) {
  const auto* table = read::child(section, "damage");
  if (table == nullptr) {
    return;
  }
  for (const auto& [key, raw] : table->entries) {
    // Stricter than the other numbers: the whole value must be a number, else 0.
    const double value = read::parse_decimal(read::trim(raw)).value_or(0.0);
    if (zarn_base::ascii_iequals(read::trim(key), "default")) {
      weapon.default_damage = value;
    } else {
      weapon.damage.insert_or_assign(zarn_base::ascii_upper(read::trim(key)), value);
    }
  }
}

}  // namespace

RenderKind render_kind_of(std::int32_t render_type) {
  if (render_type < 0 || render_type >= static_cast<std::int32_t>(kRenderKinds.size())) {
    return RenderKind::Fallback;
  }
  return kRenderKinds[static_cast<std::size_t>(render_type)];
}

std::optional<Rgb> rgb(std::string_view text) {
  const auto pieces = read::split(text, read::kListSeparators);
  if (pieces.size() != 3) {
    return std::nullopt;
  }
  Rgb colour{};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto value = read::parse_decimal(pieces[i]);
    if (!value || !std::isfinite(*value)) {
      return std::nullopt;
    }
    colour[i] = static_cast<float>(std::clamp(*value, 0.0, 1.0));
  }
  return colour;
}

WeaponDef WeaponDef::from_tdf(const TdfSection& section) {
  const auto number = [&](std::string_view key, double fallback) { return read::number_or(section, key, fallback); };
  const auto on = [&](std::string_view key) { return read::switch_on(section, key); };
  const auto text = [&](std::string_view key) { return read::text(section, key); };
  WeaponDef w;

  w.name = zarn_base::ascii_upper(read::trim(section.name));
  w.display_name = text("name");
  w.id = signed_count(section, "ID", -1);
  w.render_type = signed_count(section, "rendertype", 1);
  w.render_kind = render_kind_of(w.render_type);
  w.model = text("model");
  w.color = palette_index(section, "color");
  w.color2 = palette_index(section, "color2");
  if (const auto value = section.get("rgbcolor")) {
    w.rgb_color = rgb(*value);
  }
  if (const auto value = section.get("rgbcolor2")) {
    w.rgb_color2 = rgb(*value);
  }
  w.thickness = read_thickness(section);
  read_damage(section, w);

  w.range = number("range", 0);
  w.min_range = read::number_at_least(section, "minrange", 0, 0);
  w.reload_time = number("reloadtime", 1);
  w.burst = read::count<std::uint32_t>(section, "burst", 1, 1, UINT32_MAX);
  w.burst_rate = number("burstrate", 0.1);
  w.duration = number("duration", 0);
  w.weapon_timer = number("weapontimer", 0);
  w.flight_time = number("flighttime", 0);
  w.weapon_velocity = number("weaponvelocity", 0);
  w.start_velocity = number("startvelocity", 0);
  w.weapon_acceleration = number("weaponacceleration", 0);
  w.turn_rate = number("turnrate", 0);

  w.spray_angle = number("sprayangle", 0);
  w.accuracy = number("accuracy", 0);
  w.tolerance = number("tolerance", 0);
  w.pitch_tolerance = number("pitchtolerance", 0);
  w.min_barrel_angle = number("minbarrelangle", 0);
  w.area_of_effect = number("areaofeffect", 8);
  w.edge_effectiveness = number("edgeeffectiveness", 0);
  w.fire_starter = number("firestarter", 0);
  w.coverage = number("coverage", 0);
  w.energy_per_shot = number("energypershot", 0);
  w.metal_per_shot = number("metalpershot", 0);
  w.shake_magnitude = number("shakemagnitude", 0);
  w.shake_duration = number("shakeduration", 0);
  w.smoke_delay = number("smokedelay", 0.1);

  w.ballistic = on("ballistic");
  w.line_of_sight = on("lineofsight");
  w.dropped = on("dropped");
  w.self_prop = on("selfprop");
  w.vlaunch = on("vlaunch");
  w.tracks = on("tracks");
  w.guidance = on("guidance");
  w.turret = on("turret");
  w.beam_weapon = on("beamweapon");
  w.water_weapon = on("waterweapon");
  w.fire_submersed = section.get("firesubmersed") ? on("firesubmersed") : w.water_weapon;
  w.to_air_weapon = on("toairweapon");
  w.no_auto_range = on("noautorange");
  w.no_explode = on("noexplode");
  w.paralyzer = on("paralyzer");
  w.command_fire = on("commandfire");
  w.stockpile = on("stockpile");
  w.interceptor = on("interceptor");
  w.targetable = on("targetable");
  w.start_smoke = on("startsmoke");
  w.end_smoke = on("endsmoke");
  w.smoke_trail = on("smoketrail");
  w.two_phase = on("twophase");
  w.cruise = on("cruise");
  w.units_only = on("unitsonly");
  w.sound_trigger = on("soundtrigger");
  w.paralyze_on_fire = on("paralyzeonfire");

  w.interceptor_mask = mask(section, "interceptor");
  w.targetable_mask = mask(section, "targetable");

  w.paralyze_time = read::number_at_least(section, "paralyzetime", 0, 0);
  w.paralyze_radius = read::number_at_least(section, "paralyzeradius", 0, 0);
  w.paralyze_exempt = read::upper_text(section, "paralyzeexempt");

  w.explosion_gaf = text("explosiongaf");
  w.explosion_art = text("explosionart");
  w.water_explosion_gaf = text("waterexplosiongaf");
  w.water_explosion_art = text("waterexplosionart");
  w.lava_explosion_gaf = text("lavaexplosiongaf");
  w.lava_explosion_art = text("lavaexplosionart");
  w.fire_gaf = text("firegaf");
  w.fire_art = text("fireart");
  w.trail_gaf = text("trailgaf");
  w.trail_art = text("trailart");
  w.fire_effect = text("fireeffect");
  w.trail_effect = text("traileffect");
  w.hit_effect = text("hiteffect");
  w.water_hit_effect = text("waterhiteffect");
  w.sound_start = text("soundstart");
  w.sound_hit = text("soundhit");
  w.sound_water = text("soundwater");
  w.sound_start_water = text("soundstartwater");
  w.sound_loop = text("soundloop");
  w.sound_stop = text("soundstop");
  return w;
}

}  // namespace zarn_data::weapon
