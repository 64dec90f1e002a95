#include "zarn_data/feature.hpp"

#include <vector>

#include "zarn_data/read.hpp"
#include "zarn_data/unit.hpp"

namespace zarn_data::feature {
namespace {

// The light's numbers: every piece that reads as a number, the others dropped; exactly five or
// none. Nothing is clamped.
std::optional<Light> read_light(const zarn_formats::tdf::TdfSection& section) {
  const auto value = section.get("solvanelight");
  if (!value) {
    return std::nullopt;
  }
  std::vector<float> numbers;
  for (const auto piece : read::split_white(*value)) {
    if (const auto number = read::parse_decimal(piece)) {
      numbers.push_back(read::to_f32(*number));
    }
  }
  Light result{};
  if (numbers.size() != result.size()) {
    return std::nullopt;
  }
  std::copy(numbers.begin(), numbers.end(), result.begin());
  return result;
}

}  // namespace

FeatureDef FeatureDef::from_tdf(const zarn_formats::tdf::TdfSection& section, std::string_view world) {
  const auto number = [&](std::string_view key, double fallback) { return read::number_or(section, key, fallback); };
  const auto on = [&](std::string_view key) { return read::switch_on(section, key); };
  const auto text = [&](std::string_view key) { return read::text(section, key); };
  FeatureDef f;

  f.name = std::string(read::trim(section.name));
  f.world = section.get("world") ? text("world") : std::string(world);
  f.description = text("description");
  f.category = text("category");
  f.object = text("object");

  f.filename = text("filename");
  f.seqname = text("seqname");
  f.seqname_shad = text("seqnameshad");
  f.seqname_burn = text("seqnameburn");
  f.seqname_burn_shad = text("seqnameburnshad");
  f.seqname_die = text("seqnamedie");
  f.seqname_reclamate = text("seqnamereclamate");

  f.footprint_x = unit::read_footprint(section, "footprintx");
  f.footprint_z = unit::read_footprint(section, "footprintz");
  f.height = number("height", 0);
  const auto blocking = section.get_i64("blocking");
  f.blocking = !blocking || *blocking != 0;
  f.hit_density = number("hitdensity", 0);

  f.damage = number("damage", 1);
  f.indestructible = on("indestructible");
  f.reclaimable = on("reclaimable");
  f.auto_reclaimable = on("autoreclaimable");
  f.metal = number("metal", 0);
  f.energy = number("energy", 0);
  f.flamable = on("flamable");
  f.burn_min = number("burnmin", 0);
  f.burn_max = number("burnmax", 0);
  f.spark_time = number("sparktime", 0);
  f.spread_chance = number("spreadchance", 0);
  f.burn_weapon = text("burnweapon");
  f.geothermal = on("geothermal");
  f.feature_dead = text("featuredead");
  f.feature_burnt = text("featureburnt");
  f.feature_reclamate = text("featurereclamate");

  f.animating = on("animating");
  f.anim_trans = on("animtrans");
  f.shad_trans = on("shadtrans");
  f.no_display_info = on("nodisplayinfo");
  f.permanent = on("permanent");

  f.engine_model = text("solvanemodel");
  f.light = read_light(section);
  f.fireworks = on("solvanefireworks");
  return f;
}

}  // namespace zarn_data::feature
