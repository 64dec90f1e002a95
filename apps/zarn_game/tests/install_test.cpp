#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_data/game_data.hpp"
#include "zarn_formats/cob.hpp"
#include "zarn_formats/gaf.hpp"
#include "zarn_formats/model3do.hpp"
#include "zarn_formats/testing/image_writers.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_sim/unit_types.hpp"
#include "zarn_game/closures.hpp"
#include "zarn_game/testing/harness.hpp"
#include "zarn_game/testing/install.hpp"
#include "zarn_vfs/install.hpp"
#include "zarn_vfs/mods.hpp"

namespace zarn_solvane::testing {
namespace {

TEST(SyntheticInstall, IsFoundMountedAndLoadsAsGameData) {
  const zarn_base::testing::TempDir dir;
  const auto root = dir / "Kalmurra";
  write_install(root);
  const auto found = zarn_vfs::install::discover(root);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_TRUE(found->content.base);

  auto mounted = zarn_vfs::mods::mount_enabled(root, std::nullopt, {}, {});
  ASSERT_FALSE(mounted.base_error);
  const auto& vfs = mounted.vfs;
  const auto data = zarn_data::GameData::load(vfs);
  ASSERT_EQ(data.units.size(), kUnitNames.size());
  for (const auto& name : kUnitNames) {
    EXPECT_NE(data.unit(name), nullptr) << name;
  }
  EXPECT_EQ(data.unit("ARMCOM")->weapons[0], "LIGHT_LASER");
  ASSERT_EQ(data.sides.size(), 2u);
  EXPECT_EQ(data.sides[0].name, "ARM");
  EXPECT_EQ(data.sides[1].commander, "CORCOM");
  EXPECT_EQ(data.unit("ARMLAB")->build_options_extra, (std::vector<std::string>{"ARMCK", "ARMSTUMP"}));
  EXPECT_TRUE(data.weapon_id("ROCKET").has_value());
  EXPECT_NE(data.feature("rock1"), nullptr);
  EXPECT_NE(data.feature("arm_wreck"), nullptr);
  EXPECT_EQ(data.move_classes.size(), 1u);
  EXPECT_EQ(data.palette, zarn_formats::testing::sample_palette());

  // The demo names share one model and one script, and every file reads with its own reader.
  EXPECT_EQ(vfs.read_opt("objects3d/armck.3do"), vfs.read_opt("objects3d/ARMLAB.3do"));
  EXPECT_EQ(vfs.read_opt("scripts/armck.cob"), vfs.read_opt("scripts/corlab.cob"));
  const auto model = zarn_formats::model3do::Model3do::parse(*vfs.read_opt("objects3d/armck.3do"));
  EXPECT_TRUE(model.has_value());
  const auto script = zarn_formats::cob::CobScript::parse(*vfs.read_opt("scripts/armck.cob"));
  EXPECT_TRUE(script.has_value());
  const auto map = zarn_formats::tnt::TntMap::parse(*vfs.read_opt("maps/duel.tnt"));
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->width, 64u);
  const auto ota = vfs.read_opt("maps/Duel.ota");
  ASSERT_TRUE(ota);
  const std::string ota_text(reinterpret_cast<const char*>(ota->data()), ota->size());
  EXPECT_NE(ota_text.find("StartPosition2"), std::string::npos);
  const auto cursors = zarn_formats::gaf::Gaf::parse(*vfs.read_opt("anims/cursors.gaf"));
  ASSERT_TRUE(cursors.has_value());
  EXPECT_EQ(cursors->entries.size(), 2u);

  // Unit types compile from it through the program's reader: every unit with its model and script.
  const auto types = zarn_sim::defs::UnitTypes::compile(data, closures::file_reader(vfs));
  ASSERT_EQ(types.types.size(), kUnitNames.size());
  for (const auto& name : kUnitNames) {
    const auto id = types.id(name);
    ASSERT_TRUE(id) << name;
    const auto& type = types.types[*id];
    EXPECT_NE(type.model, nullptr) << name;
    EXPECT_NE(type.script, nullptr) << name;
  }
}

TEST(SyntheticInstall, TheToolWritesItIntoAFolder) {
  const zarn_base::testing::TempDir dir;
  const auto run = run_program({.program = ZARN_TEST_INSTALL_EXE, .arguments = {(dir / "game").string()}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(zarn_vfs::install::validate(dir / "game").has_value());
  EXPECT_EQ(run_program({.program = ZARN_TEST_INSTALL_EXE}).status, 2);
}

}  // namespace
}  // namespace zarn_solvane::testing
