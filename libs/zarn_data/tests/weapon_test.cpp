#include "zarn_data/weapon.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support.hpp"

namespace zarn_data::weapon {
namespace {

WeaponDef read_weapon(const std::string& body) { return WeaponDef::from_tdf(test::section_of("[gun]{" + body + "}")); }

TEST(WeaponDef, EmptySectionGivesTheDefaults) {
  const WeaponDef w = read_weapon("");
  EXPECT_EQ(w.name, "GUN");
  EXPECT_EQ(w.reload_time, 1.0);
  EXPECT_EQ(w.area_of_effect, 8.0);
  EXPECT_EQ(w.burst, 1u);
  EXPECT_EQ(w.burst_rate, 0.1);
  EXPECT_EQ(w.smoke_delay, 0.1);
  EXPECT_EQ(w.id, -1);
  EXPECT_EQ(w.render_type, 1);
  EXPECT_EQ(w.render_kind, RenderKind::Kind0);
  EXPECT_EQ(w.range, 0.0);
  EXPECT_FALSE(w.fire_submersed);
  EXPECT_EQ(w.thickness, std::nullopt);
  EXPECT_TRUE(w.damage.empty());
  EXPECT_EQ(w.default_damage, 0.0);
}

TEST(WeaponDef, EdgeCases) {
  struct Row {
    const char* name;
    std::string body;
    std::function<void(const WeaponDef&)> check;
  };
  const Row rows[] = {
      {"burst 0", "burst=0;", [](const WeaponDef& w) { EXPECT_EQ(w.burst, 1u); }},
      {"burst -3", "burst=-3;", [](const WeaponDef& w) { EXPECT_EQ(w.burst, 1u); }},
      {"burst huge", "burst=9999999999;", [](const WeaponDef& w) { EXPECT_EQ(w.burst, 4294967295u); }},
      {"ID huge", "ID=99999999999;", [](const WeaponDef& w) { EXPECT_EQ(w.id, 2147483647); }},
      {"rendertype 9", "rendertype=9;",
       [](const WeaponDef& w) {
         EXPECT_EQ(w.render_type, 9);
         EXPECT_EQ(static_cast<int>(w.render_kind), 8);
       }},
      {"rendertype -1", "rendertype=-1;", [](const WeaponDef& w) { EXPECT_EQ(w.render_kind, RenderKind::Fallback); }},
      {"rendertype 1", "rendertype=1;", [](const WeaponDef& w) { EXPECT_EQ(w.render_kind, RenderKind::Kind0); }},
      {"color 300", "color=300;color2=-4;",
       [](const WeaponDef& w) {
         EXPECT_EQ(w.color, 255);
         EXPECT_EQ(w.color2, 0);
       }},
      {"rgbcolor of two", "rgbcolor=1 1;", [](const WeaponDef& w) { EXPECT_EQ(w.rgb_color, std::nullopt); }},
      {"rgbcolor with commas", "rgbcolor=2,0,0;", [](const WeaponDef& w) { EXPECT_EQ(w.rgb_color, (Rgb{1, 0, 0})); }},
      {"rgbcolor mixed separators", "rgbcolor2=, 0.5 ,,0.25\t1 ,;",
       [](const WeaponDef& w) { EXPECT_EQ(w.rgb_color2, (Rgb{0.5f, 0.25f, 1})); }},
      {"rgbcolor with a word", "rgbcolor=1 red 0;", [](const WeaponDef& w) { EXPECT_EQ(w.rgb_color, std::nullopt); }},
      {"rgbcolor 0..255 not rescaled", "rgbcolor=255 128 0;",
       [](const WeaponDef& w) { EXPECT_EQ(w.rgb_color, (Rgb{1, 1, 0})); }},
      {"rgbcolor infinite", "rgbcolor=inf 0 0;", [](const WeaponDef& w) { EXPECT_EQ(w.rgb_color, std::nullopt); }},
      {"thickness 0", "thickness=0;", [](const WeaponDef& w) { EXPECT_EQ(w.thickness, std::nullopt); }},
      {"thickness 500", "thickness=500;", [](const WeaponDef& w) { EXPECT_EQ(w.thickness, 256.0f); }},
      {"thickness 2.5", "thickness=2.5;", [](const WeaponDef& w) { EXPECT_EQ(w.thickness, 2.5f); }},
      {"minrange -50", "minrange=-50;", [](const WeaponDef& w) { EXPECT_EQ(w.min_range, 0.0); }},
      {"reloadtime word", "reloadtime=soon;", [](const WeaponDef& w) { EXPECT_EQ(w.reload_time, 1.0); }},
      {"range with letters", "range=300abc;", [](const WeaponDef& w) { EXPECT_EQ(w.range, 300.0); }},
      {"range with exponent", "range=1.5e3;", [](const WeaponDef& w) { EXPECT_EQ(w.range, 1.5); }},
      {"waterweapon only", "waterweapon=1;", [](const WeaponDef& w) { EXPECT_TRUE(w.fire_submersed); }},
      {"firesubmersed 0", "waterweapon=1;firesubmersed=0;", [](const WeaponDef& w) { EXPECT_FALSE(w.fire_submersed); }},
      {"interceptor 5", "interceptor=5;",
       [](const WeaponDef& w) {
         EXPECT_TRUE(w.interceptor);
         EXPECT_EQ(w.interceptor_mask, 5u);
       }},
      {"interceptor -1", "interceptor=-1;",
       [](const WeaponDef& w) {
         EXPECT_TRUE(w.interceptor);
         EXPECT_EQ(w.interceptor_mask, 0xFFFFFFFFu);
       }},
      {"targetable -1", "targetable=-1;", [](const WeaponDef& w) { EXPECT_EQ(w.targetable_mask, 0xFFFFFFFFu); }},
      {"targetable huge", "targetable=99999999999;", [](const WeaponDef& w) { EXPECT_EQ(w.targetable_mask, 0xFFFFFFFFu); }},
      {"damage table",
       "[DAMAGE]{default=10;armcom=oops;CORE_TANK=5;core_tank=7;ship=100abc;air=1e2;}[damage]{default=99;}",
       [](const WeaponDef& w) {
         EXPECT_EQ(w.default_damage, 10.0);
         EXPECT_EQ(w.damage, (std::map<std::string, double>{{"ARMCOM", 0}, {"CORE_TANK", 7}, {"SHIP", 0}, {"AIR", 100}}));
       }},
      {"keys in any case, the later wins", "RANGE=100;Range=200;", [](const WeaponDef& w) { EXPECT_EQ(w.range, 200.0); }},
      {"switch 0.5", "ballistic=0.5;turret=2;",
       [](const WeaponDef& w) {
         EXPECT_FALSE(w.ballistic);
         EXPECT_TRUE(w.turret);
       }},
      {"stun", "paralyzetime=-2;paralyzeradius=40;paralyzeexempt=armcom corcom;",
       [](const WeaponDef& w) {
         EXPECT_EQ(w.paralyze_time, 0.0);
         EXPECT_EQ(w.paralyze_radius, 40.0);
         EXPECT_EQ(w.paralyze_exempt, "ARMCOM CORCOM");
       }},
      {"names kept as written", "name=Light Laser;soundstart=Lasrfir1;explosiongaf=fx;explosionart=explode3;",
       [](const WeaponDef& w) {
         EXPECT_EQ(w.display_name, "Light Laser");
         EXPECT_EQ(w.sound_start, "Lasrfir1");
         EXPECT_EQ(w.explosion_art, "explode3");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.check(read_weapon(row.body));
  }
}

TEST(WeaponRenderKind, MapsEveryRenderType) {
  const int kinds[] = {1, 0, 2, 4, 6, 7, 5, 3};
  for (int type = 0; type < 8; ++type) {
    EXPECT_EQ(static_cast<int>(render_kind_of(type)), kinds[type]) << type;
  }
  EXPECT_EQ(render_kind_of(8), RenderKind::Fallback);
  EXPECT_EQ(render_kind_of(INT32_MIN), RenderKind::Fallback);
}

}  // namespace
}  // namespace zarn_data::weapon
