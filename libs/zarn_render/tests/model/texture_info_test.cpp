#include "zarn_render/model/texture_info.hpp"

#include <gtest/gtest.h>

namespace zarn_render::model {
namespace {

TEST(TextureWords, NamesAreTestedLowerCased) {
  struct Case {
    const char* name;
    bool effect;
    bool emissive;
    bool tread;
  };
  const Case cases[] = {
      {"FLARE1", true, false, false},      {"firepoint", true, false, false}, {"muzzle", true, false, false},
      {"Emit2", true, false, false},       {"beam", true, false, false},      {"sprayer", true, false, false},
      {"lflare", true, false, false},      {"gunflash", true, false, false},  {"turret", false, false, false},
      {"ArmLamp1", false, true, false},    {"Flashing2", true, true, false},  {"beacon", false, true, false},
      {"glowpipe", false, true, false},    {"TRACK1", false, false, true},    {"tracker", false, false, false},
      {"trackertrack", false, false, false}, {"mytredside", false, false, true}, {"Treads", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_effect_piece(c.name), c.effect);
    EXPECT_EQ(emissive_texture(c.name), c.emissive);
    EXPECT_EQ(is_tread_texture(c.name), c.tread);
  }
}

TEST(TextureWords, TheFirstMatchingFinishWins) {
  const glm::vec3 mid(0.3f, 0.4f, 0.5f);
  const glm::vec3 grey(0.5f, 0.52f, 0.49f);
  struct Case {
    const char* name;
    glm::vec3 mean;
    bool team;
    Finish finish;
  };
  const Case cases[] = {
      {"track1", mid, true, {0.88f, 0.04f}},          // a tread before team colour
      {"Tyres", mid, false, {0.88f, 0.04f}},
      {"armlamp1", mid, true, {0.28f, 0.0f}},          // a light before team colour
      {"team", mid, true, {0.52f, 0.05f}},
      {"metal", {0.05f, 0.05f, -1.0f}, false, {0.82f, 0.08f}},  // dark before metal words
      {"chromebit", mid, false, {0.42f, 0.72f}},
      {"plain", grey, false, {0.54f, 0.42f}},
      {"dimgrey", {0.15f, 0.15f, 0.15f}, false, {0.61f, 0.08f}},  // too dark to count as grey
      {"plain", mid, false, {0.61f, 0.08f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(material_finish(c.name, c.mean, c.team), c.finish);
  }
}

}  // namespace
}  // namespace zarn_render::model
