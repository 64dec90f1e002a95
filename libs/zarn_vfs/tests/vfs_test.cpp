#include "zarn_vfs/vfs.hpp"

#include <stdlib.h>

#include <thread>

#include <gtest/gtest.h>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_formats/testing/hpi_writer.hpp"

namespace zarn_vfs {
namespace {

namespace fs = std::filesystem;
using zarn_base::testing::LogCapture;
using zarn_base::testing::TempDir;
using zarn_formats::testing::HpiWriter;

std::string text_of(const Vfs& vfs, std::string_view path) {
  auto bytes = vfs.read(path);
  return bytes ? std::string(zarn_base::as_chars(*bytes)) : "error: " + bytes.error().message();
}

// Writes an archive holding the given (path, content) pairs, zlib-compressed.
void write_archive(const TempDir& dir, const fs::path& relative,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
  HpiWriter writer;
  for (const auto& [path, content] : files) writer.add(path, content, zarn_formats::hpi::kZlib);
  dir.write(relative, writer.build());
}

TEST(Normalize, GivesOneKeyPerPath) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"Units\\ArmCom.FBI", "units/armcom.fbi"}, {"/units//armcom.fbi", "units/armcom.fbi"},
      {"./units/armcom.fbi", "units/armcom.fbi"}, {"././a", "a"},
      {"units/", "units/"},                      {"units/../x", "units/../x"},
      {"", ""},                                  {"\\\\", ""},
      {"Caf\xC3\x89/X", "caf\xC3\x89/x"},       {"a/./b", "a/./b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize(c.in), c.out) << c.in;
  }
}

TEST(IsArchiveName, KnowsTheFiveExtensionsInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"kalmur1.hpi", true}, {"X.UFO", true},  {"a/b.Dwx", true},  {"c.gpf", true},   {"d.gp3", true},
      {"e.gp4", false},      {".hpi", false},  {"..", false},      {"hpi", false},    {"a.b.hpi", true},
      {"f.hpi.txt", false},  {"bad\xE9.hpi", false},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(is_archive_name(name), expected) << name;
  }
}

TEST(Renames, TreatsSidesAndAppliesTheFirstMatch) {
  const Renames renames({{"B", "units"}, {"a", "Units\\"}, {"same", "SAME/"}, {"", "x"}, {"x", "/"}, {"ab", "y"}});
  const std::vector<std::pair<std::string, std::string>> expected = {{"b/", "units/"}, {"a/", "units/"},
                                                                     {"ab/", "y/"}};
  EXPECT_EQ(renames.pairs(), expected);
  EXPECT_EQ(renames.apply("a/armcom.fbi"), "units/armcom.fbi");
  EXPECT_EQ(renames.apply("ab/c"), "y/c");
  EXPECT_EQ(renames.apply("abc/d"), "abc/d");
  EXPECT_EQ(renames.apply("b"), "b");
}

TEST(BundleResourceDir, OnlyInsideAnApplicationBundle) {
  EXPECT_EQ(bundle_resource_dir("/Applications/Zarn.app/Contents/MacOS"),
            fs::path("/Applications/Zarn.app/Contents/Resources"));
  EXPECT_EQ(bundle_resource_dir("/x/Zarn.APP/Contents/MacOS"), fs::path("/x/Zarn.APP/Contents/Resources"));
  EXPECT_EQ(bundle_resource_dir("/x/Zarn/Contents/MacOS"), std::nullopt);
  EXPECT_EQ(bundle_resource_dir("/x/Zarn.app/contents/MacOS"), std::nullopt);
  EXPECT_EQ(bundle_resource_dir("/usr/bin"), std::nullopt);
}

TEST(BuiltinDir, TakesTheEnvironmentAsItIs) {
  ASSERT_EQ(::setenv("ZARN_SOLVANE_ASSETS", "", 1), 0);
  EXPECT_EQ(builtin_dir(), fs::path(""));
  ASSERT_EQ(::setenv("ZARN_SOLVANE_ASSETS", "/no/such/folder", 1), 0);
  EXPECT_EQ(builtin_dir(), fs::path("/no/such/folder"));
  ::unsetenv("ZARN_SOLVANE_ASSETS");
}

// An install, the built-in folder and two mods, mounted as the game mounts them.
class LayeredVfs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The install: archives at the top, loose files in subfolders, programs at the top.
    write_archive(install, "game/kalmur1.hpi", {{"units/armcom.fbi", "armcom from kalmur1"},
                                               {"units/both.fbi", "both from kalmur1"},
                                               {"units/order.fbi", "kalmur1"}});
    write_archive(install, "game/kalmur2.hpi", {{"units/both.fbi", "both from kalmur2"},
                                               {"units/order.fbi", "kalmur2"},
                                               {"sounds/boom.wav", "boom"}});
    write_archive(install, "game/extra.gp3", {{"units/order.fbi", "gp3"}});
    write_archive(install, "game/replaced.ufo", {{"units/replaced.fbi", "should be left out"}});
    install.write("game/broken.hpi", "short");
    install.write("game/kalmurra.exe", "program");
    install.write("game/units/loose.fbi", "loose install file");
    install.write("game/units/armcom.fbi", "loose armcom loses to the archive");
    install.write("game/sounds/a.wav", "a");
    install.write("game/sounds/sub/b.wav", "b");
    install.write("game/sounds/c.WAV", "c");
    write_archive(install, "game/maps/inner.hpi", {{"x", "y"}});

    install.write("solvane/maps/README.txt", "builtin");
    install.write("solvane/units/armcom.fbi", "armcom from solvane");

    // A mod renaming its own folder "myunits" to "units", with a manifest at its top and one below.
    install.write("mod/mod.toml", "id = \"m\"");
    install.write("mod/docs/mod.toml", "nested manifest");
    install.write("mod/MyUnits/corcom.fbi", "corcom from the mod");
    install.write("mod/Units/A.fbi", "upper");
    install.write("mod/units/a.fbi", "lower");
  }

  Vfs mount_all() {
    Vfs vfs;
    EXPECT_TRUE(vfs.mount_install(install / "game", "base", {"REPLACED.UFO"}));
    EXPECT_TRUE(vfs.mount_mod_dir(install / "solvane", "solvane"));
    auto layer = Layer::mod_dir(install / "mod", "mod:m", Renames(std::map<std::string, std::string>{{"myunits", "units"}}));
    EXPECT_TRUE(layer) << layer.error().message();
    vfs.mount_layer(std::move(*layer));
    return vfs;
  }

  TempDir install;
};

TEST_F(LayeredVfs, LaterLayersWinAndOriginNamesThem) {
  LogCapture logs;
  Vfs vfs;
  ASSERT_TRUE(vfs.mount_install(install / "game", "base", {"REPLACED.UFO"}));
  ASSERT_TRUE(vfs.mount_mod_dir(install / "solvane", "solvane"));

  EXPECT_EQ(text_of(vfs, "Units\\ArmCom.FBI"), "armcom from solvane");
  EXPECT_EQ(vfs.origin("units/armcom.fbi")->name, "solvane");
  EXPECT_EQ(text_of(vfs, "units/loose.fbi"), "loose install file");
  EXPECT_EQ(vfs.origin("units/loose.fbi")->name, "base");
  EXPECT_FALSE(vfs.origin("units/loose.fbi")->is_archive());
  EXPECT_EQ(vfs.origin("nothing/here"), nullptr);

  // Archive order: of one rank the name sorting first wins; a higher rank wins over both.
  EXPECT_EQ(text_of(vfs, "units/both.fbi"), "both from kalmur1");
  EXPECT_EQ(text_of(vfs, "units/order.fbi"), "gp3");
  EXPECT_EQ(vfs.origin("units/order.fbi")->path, install / "game/extra.gp3");

  // Left out, skipped and never mounted.
  EXPECT_FALSE(vfs.exists("units/replaced.fbi"));
  EXPECT_FALSE(vfs.exists("kalmurra.exe"));
  EXPECT_EQ(text_of(vfs, "maps/inner.hpi").substr(0, 4), "HAPI");  // archives below the top are loose files
  EXPECT_FALSE(vfs.exists("x"));
  EXPECT_TRUE(logs.contains("zarn_vfs", spdlog::level::info, "left out " + (install / "game/replaced.ufo").string()));
  EXPECT_TRUE(logs.contains("zarn_vfs", spdlog::level::warn, "broken.hpi: invalid HPI header: file too small; skipped"));
  EXPECT_TRUE(logs.contains("zarn_vfs", spdlog::level::info, "(3 files) [base]"));
  EXPECT_TRUE(logs.contains("zarn_vfs", spdlog::level::info, "mounted 2 loose files from"));
}

TEST_F(LayeredVfs, RenamesHideTheEarlierFolderWhole) {
  LogCapture logs;
  const Vfs vfs = mount_all();
  EXPECT_EQ(text_of(vfs, "units/corcom.fbi"), "corcom from the mod");
  EXPECT_EQ(vfs.origin("units/corcom.fbi")->name, "mod:m");
  // Everything the earlier layers had under units/ is gone, also what the mod does not provide.
  for (const char* hidden : {"units/armcom.fbi", "units/loose.fbi", "units/both.fbi"}) {
    EXPECT_FALSE(vfs.exists(hidden)) << hidden;
  }
  EXPECT_TRUE(logs.contains("zarn_vfs", spdlog::level::info, "files in units/ (a mod replaces the folder)"));
  // Units/A.fbi and units/a.fbi map to one key; the later in sorted order (the lower-case one) wins.
  EXPECT_EQ(text_of(vfs, "units/a.fbi"), "lower");
  EXPECT_FALSE(vfs.exists("mod.toml"));
  EXPECT_EQ(text_of(vfs, "docs/mod.toml"), "nested manifest");
}

TEST_F(LayeredVfs, ListsByFolderExtensionAndDepth) {
  const Vfs vfs = mount_all();
  using List = std::vector<std::string>;
  EXPECT_EQ(vfs.list("sounds", "WAV", false), (List{"sounds/a.wav", "sounds/boom.wav", "sounds/c.wav"}));
  EXPECT_EQ(vfs.list("Sounds\\", std::nullopt, true),
            (List{"sounds/a.wav", "sounds/boom.wav", "sounds/c.wav", "sounds/sub/b.wav"}));
  EXPECT_EQ(vfs.list("", std::nullopt, false), List{});  // the top holds no files here
  EXPECT_EQ(vfs.list("", "fbi", true), (List{"units/a.fbi", "units/corcom.fbi"}));
  EXPECT_EQ(vfs.list("nowhere", std::nullopt, true), List{});
}

TEST_F(LayeredVfs, ReadsFailAsValuesAndReadOptIsSilentOnAbsence) {
  const Vfs vfs = mount_all();
  LogCapture logs;
  auto missing = vfs.read("Units/Nothing.fbi");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "file not found in VFS: Units/Nothing.fbi");
  EXPECT_EQ(vfs.read_opt("units/nothing.fbi"), std::nullopt);
  EXPECT_TRUE(logs.lines().empty());

  // A loose file removed after mounting: exists still answers from the index, reading fails.
  fs::remove(install / "game/sounds/a.wav");
  EXPECT_TRUE(vfs.exists("sounds/a.wav"));
  EXPECT_EQ(vfs.size("sounds/a.wav"), std::nullopt);
  auto gone = vfs.read("sounds/a.wav");
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().as<VfsError::Io>(), nullptr);
  EXPECT_EQ(vfs.read_opt("sounds/a.wav"), std::nullopt);
  EXPECT_TRUE(logs.contains("zarn_vfs", spdlog::level::warn, "sounds/a.wav: No such file or directory"));
}

TEST_F(LayeredVfs, SizeAndExistsReadNothing) {
  const Vfs vfs = mount_all();
  EXPECT_EQ(vfs.size("SOUNDS\\BOOM.WAV"), 4u);  // an archive member's recorded size
  EXPECT_EQ(vfs.size("sounds/sub/b.wav"), 1u);
  EXPECT_TRUE(vfs.exists("Sounds\\Sub\\B.wav"));
  EXPECT_EQ(vfs.size("no/such"), std::nullopt);
  EXPECT_EQ(vfs.file_count(), vfs.list("", std::nullopt, true).size());
  std::vector<std::string> names;
  for (const auto& source : vfs.sources()) names.push_back(source.name);
  EXPECT_EQ(names, (std::vector<std::string>{"base", "base", "base", "base", "solvane", "mod:m"}));
}

TEST_F(LayeredVfs, LinksAreNeitherMountedNorFollowedAtRead) {
  install.write("outside/secret.txt", "secret");
  fs::create_symlink(install / "outside/secret.txt", install / "game/units/link.fbi");
  fs::create_directory_symlink(install / "outside", install / "game/linked");
  Vfs vfs;
  ASSERT_TRUE(vfs.mount_install(install / "game", "base", {}));
  EXPECT_FALSE(vfs.exists("units/link.fbi"));
  EXPECT_FALSE(vfs.exists("linked/secret.txt"));

  // A mounted file replaced by a link afterwards is refused when read.
  fs::remove(install / "game/units/loose.fbi");
  fs::create_symlink(install / "outside/secret.txt", install / "game/units/loose.fbi");
  EXPECT_TRUE(text_of(vfs, "units/loose.fbi").starts_with("error: ")) << text_of(vfs, "units/loose.fbi");
}

TEST_F(LayeredVfs, ArchiveLayersAreErrorsWhenTheyDoNotOpen) {
  Vfs vfs;
  auto refused = vfs.mount_archive(install / "game/broken.hpi", "dropped");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            (install / "game/broken.hpi").string() + ": invalid HPI header: file too small");
  EXPECT_EQ(vfs.file_count(), 0u);
  EXPECT_TRUE(vfs.sources().empty());

  ASSERT_TRUE(vfs.mount_archive(install / "game/kalmur2.hpi", "dropped"));
  EXPECT_EQ(vfs.list("", std::nullopt, true).size(), 3u);

  auto missing_folder = Layer::mod_dir(install / "no-such-mod", "mod", Renames());
  ASSERT_FALSE(missing_folder);
  EXPECT_NE(missing_folder.error().as<VfsError::Io>(), nullptr);
}

TEST(LooseFiles, ReadUpTo256MiB) {
  TempDir dir;
  dir.write("mod/big/exact.bin", "");
  dir.write("mod/big/over.bin", "");
  fs::resize_file(dir / "mod/big/exact.bin", kMaxReadBytes);
  fs::resize_file(dir / "mod/big/over.bin", kMaxReadBytes + 1);
  Vfs vfs;
  ASSERT_TRUE(vfs.mount_mod_dir(dir / "mod", "big"));
  auto over = vfs.read("big/over.bin");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), (dir / "mod/big/over.bin").string() + ": loose file exceeds 256 MiB read limit");
  auto exact = vfs.read("big/exact.bin");
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->size(), kMaxReadBytes);
}

TEST(LooseFiles, NestingIsBoundedAt64Levels) {
  for (const int depth : {64, 65}) {
    TempDir dir;
    fs::path path;
    for (int level = 0; level < depth; ++level) path /= "d";
    dir.write(path / "f.txt", "deep");
    std::vector<fs::path> found;
    auto collected = collect_files(dir.path(), dir.path(), false, found);
    if (depth == 64) {
      EXPECT_TRUE(collected);
      EXPECT_EQ(found.size(), 1u);
    } else {
      ASSERT_FALSE(collected);
      EXPECT_EQ(collected.error().message(), "loose content nesting exceeds 64 levels");
    }
  }
}

TEST_F(LayeredVfs, ConcurrentReadsAgree) {
  const Vfs vfs = mount_all();
  const std::vector<std::string> paths = vfs.list("", std::nullopt, true);
  std::vector<std::string> expected;
  for (const auto& path : paths) expected.push_back(text_of(vfs, path));

  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    readers.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
          if (text_of(vfs, paths[(i + t) % paths.size()]) != expected[(i + t) % paths.size()]) ++mismatches[t];
        }
      }
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST_F(LayeredVfs, ServesTheAudioEngineWhileItLives) {
  auto vfs = std::make_shared<const Vfs>(mount_all());
  std::weak_ptr<const zarn_audio::bank::SoundSource> weak = Vfs::sound_source(vfs);
  {
    auto source = weak.lock();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->list("sounds"), (std::vector<std::string>{"sounds/a.wav", "sounds/boom.wav", "sounds/c.wav"}));
    EXPECT_EQ(source->read("sounds/boom.wav"), zarn_base::to_bytes("boom"));
    EXPECT_EQ(source->read("sounds/none.wav"), std::nullopt);
  }
  vfs.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace zarn_vfs
