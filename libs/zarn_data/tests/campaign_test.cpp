#include <string>

#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_data/mission.hpp"

namespace zarn_data::mission {
namespace {

using zarn_base::testing::TempDir;

// A file system of loose files written into a temporary folder.
class Files {
 public:
  Files(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
    for (const auto& [path, content] : files) {
      dir_.write(std::filesystem::path("data") / path, content);
    }
    // The folder needs at least one file to be mounted as a layer.
    dir_.write("data/keep/keep.txt", "");
    EXPECT_TRUE(vfs_.mount_mod_dir(dir_ / "data", "base"));
  }
  const zarn_vfs::Vfs& vfs() const { return vfs_; }

 private:
  TempDir dir_;
  zarn_vfs::Vfs vfs_;
};

using B = BriefColor;

TEST(Briefing, DropsTitleAndEndAndCutsColouredSpans) {
  struct Case {
    std::string_view name;
    std::string_view file;
    std::vector<BriefSpan> spans;
  };
  const Case cases[] = {
      {"title and end", "Mission 3: The Gate\r\nHold the &Rbridge& now.\r\nEND\r\n\r\n",
       {{B::Plain, "Hold the "}, {B::Red, "bridge"}, {B::Plain, " now."}}},
      {"indented lower-case title", "  mission four\nText", {{B::Plain, "Text"}}},
      {"short first line kept", "Missi\nText", {{B::Plain, "Missi\nText"}}},
      {"end in the middle stays", "One\r\nend\r\nTwo\r\n  End  \n", {{B::Plain, "One\nend\nTwo"}}},
      {"only end", "END", {}},
      {"latin-1 bytes", "Caf\xE9 \x92", {{B::Plain, "Caf\u00E9 \u0092"}}},
      {"yellow to the end", "&Yword", {{B::Yellow, "word"}}},
      {"ampersand at the end", "word&", {{B::Plain, "word"}, {B::Plain, ""}}},
      {"two ampersands", "a&&b", {{B::Plain, "a"}, {B::Plain, ""}, {B::Plain, "b"}}},
      {"plain pair keeps its letter", "&word&", {{B::Plain, "word"}}},
      {"empty coloured span", "&r&x", {{B::Red, ""}, {B::Plain, "x"}}},
  };
  for (const auto& c : cases) {
    Files files{{"camps/briefs/brief.txt", c.file}};
    const auto spans = briefing(files.vfs(), "BRIEF");
    ASSERT_TRUE(spans) << c.name;
    EXPECT_EQ(*spans, c.spans) << c.name;
  }
}

TEST(Briefing, AbsentFileGivesNothing) {
  Files files{};
  EXPECT_FALSE(briefing(files.vfs(), "none"));
}

TEST(UseOnlyUnits, ListsSectionNamesInUpperCase) {
  Files files{{"camps/useonly/rez01.tdf", "[armcom]{x=1;[child]{}}[CorCom]{}"}, {"camps/useonly/empty.tdf", "x=1;"}};
  EXPECT_EQ(use_only_units(files.vfs(), "Rez01"), (std::vector<std::string>{"ARMCOM", "CORCOM"}));
  EXPECT_EQ(use_only_units(files.vfs(), "empty"), std::vector<std::string>{});
  EXPECT_FALSE(use_only_units(files.vfs(), "missing"));
  EXPECT_FALSE(use_only_units(files.vfs(), ""));
}

TEST(Campaigns, ReadsSideAndMissionsInNumberOrder) {
  Files files{{"camps/rez evuverar.tdf", R"(
      [HEADER]{campaignside=ARM;}
      [MISSION2]{missionfile=rez2.ota;missionname=Two;}
      [mission1]{missionfile=rez1.ota;missionname=One;}
      [Mission10]{missionfile=rez10.ota;}
      [mission3]{missionfile=rez3a.ota;missionname=Three A;}
      [mission3]{missionfile=rez3b.ota;missionname=Three B;}
      [mission+4]{missionfile=rez4.ota;}
      [mission 5]{missionfile=no.ota;}
      [mission-6]{missionfile=no.ota;}
      [mission]{missionfile=no.ota;}
      [mission7]{missionname=No file;}
      [mission8]{missionfile=;}
      [mission99999999999]{missionfile=no.ota;}
  )"}};
  const auto found = campaigns(files.vfs());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "rez evuverar");
  EXPECT_EQ(found[0].title, "Rez Evuverar");
  EXPECT_EQ(found[0].side, "ARM");
  const std::vector<CampaignEntry> missions = {
      {"rez1.ota", "One"},          {"rez2.ota", "Two"}, {"rez3a.ota", "Three A"},
      {"rez3b.ota", "Three B"},     {"rez4.ota", ""},    {"rez10.ota", ""},
  };
  EXPECT_EQ(found[0].missions, missions);
}

TEST(Campaigns, OrdersByRankThenIdAndSkipsOthers) {
  Files files{
      {"camps/zeta.tdf", "[mission1]{missionfile=z.ota;}"},
      {"camps/alpha.tdf", ""},
      {"camps/my zirivev tales.tdf", ""},
      {"camps/Rez Evuverar.tdf", "[mission1]{missionfile=r.ota;}"},
      {"camps/core campaign.tdf", ""},
      {"camps/veldrane.tdf", ""},
      {"camps/b veldrane.tdf", ""},
      {"camps/a.tdf.tdf", ""},
      {"camps/Example.tdf", "[mission1]{missionfile=e.ota;}"},
      {"camps/useonly/armcom.tdf", "[ARMCOM]{}"},
      {"camps/notes.txt", ""},
  };
  std::vector<std::string> ids;
  for (const auto& campaign : campaigns(files.vfs())) {
    ids.push_back(campaign.id);
    if (campaign.id == "alpha") {
      EXPECT_TRUE(campaign.side.empty());
      EXPECT_TRUE(campaign.missions.empty());
    }
  }
  const std::vector<std::string> expected = {"core campaign", "rez evuverar", "b veldrane", "veldrane",
                                             "my zirivev tales", "a", "alpha", "zeta"};
  EXPECT_EQ(ids, expected);
  EXPECT_TRUE(campaigns(Files{}.vfs()).empty());
}

// The expected titles are Python's: " ".join(p[:1].upper() + p[1:] for p in id.strip().split(" ")).
TEST(Campaigns, TitlesUpperCaseFirstLettersWithFullUnicodeMapping) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"rez evuverar", "Rez Evuverar"},
      {"two  spaces", "Two  Spaces"},
      {"\u00DFtra\u00DFe kampagne", "SStra\u00DFe Kampagne"},
      {"\u01C6ungla", "\u01C4ungla"},
      {"\u0149orth", "\u02BCNorth"},
      {"\uFB01eld  day", "FIeld  Day"},
      {"\u00E9clair", "\u00C9clair"},
      {"\u1FB3stra", "\u0391\u0399stra"},
      {"\uFB00 x", "FF X"},
      {"1st", "1st"},
  };
  for (const auto& [id, title] : cases) {
    Files files{{"camps/" + std::string(id) + ".tdf", ""}};
    const auto found = campaigns(files.vfs());
    ASSERT_EQ(found.size(), 1u) << id;
    EXPECT_EQ(found[0].id, id);
    EXPECT_EQ(found[0].title, title) << id;
  }
}

}  // namespace
}  // namespace zarn_data::mission
