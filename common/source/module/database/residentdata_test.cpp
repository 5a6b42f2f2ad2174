// Start-up reads of "data/resident/": the system constants (a compiled
// Lua chunk) and the master data packages with their header checks, from
// real files through the file layer.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "native/testsupport/logcapture.h"

namespace {

using Database::MakeMagic;

std::string Words(std::initializer_list<uint32_t> words) {
  std::string out(words.size() * 4, '\0');
  size_t i = 0;
  for (uint32_t w : words) SoundTest::PutWord(out, 4 * i++, w);
  return out;
}

// A blob that passes its table's check (plus a little payload).
std::string GoodBlob(Database::Table table) {
  const Database::TableHeader& h = Database::GetTableHeader(table);
  return h.versionFirst ? Words({h.version, h.magic, 0}) : Words({h.magic, h.version, 0});
}

class ConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override { Briefing::ResetConstants(); }
  void TearDown() override { Briefing::ResetConstants(); }
  ScriptTest::DataFolder folder_;
};

TEST_F(ConstantsTest, ReadsTheThirtyKeysFromACompiledChunk) {
  std::string source;
  for (int i = 0; i < Briefing::kConstantCount; ++i)
    source += std::string(Briefing::kConstantNames[i]) + " = " + std::to_string(100 + i) + "\n";
  // Rounded to the nearest integer; a text or a missing key reads 0.
  source += "StartCapital = 2500.6\nCorrectionEWAC_Max = 'x'\nAbility_ListMax = nil\n";
  source += "CorrectionBloodTypes = {1, 2.4, 7}\n";
  folder_.Write(Briefing::kSystemConstantsPath, ScriptTest::CompileChunk(source));

  ASSERT_TRUE(BriefingConstants());
  EXPECT_EQ(Briefing::GetConstant(Briefing::kStartCapital), 2501);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kCorrectionHP_Max), 101);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kCorrectionEN_Recovery_Max), 121);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kCorrectionEWAC_Max), 0);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kSFS_ListMax), 125);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kCapture_ListMax), 128);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kAbility_ListMax), 0);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kConstantCount), 0);
  EXPECT_EQ(Briefing::GetCorrectionBloodTypes(), (std::vector<int32_t>{1, 2, 7}));
}

TEST_F(ConstantsTest, MissingFileKeepsAllButTheCarrierListSize) {
  folder_.Write(Briefing::kSystemConstantsPath,
                ScriptTest::CompileChunk("SFS_ListMax = 50 MS_ListMax = 9"));
  ASSERT_TRUE(BriefingConstants());
  std::filesystem::remove(folder_.Absolute(Briefing::kSystemConstantsPath));
  native::testing::LogCapture logged;
  EXPECT_FALSE(BriefingConstants());
  const std::string out = logged.Text();
  EXPECT_NE(out.find("[BriefingConstants] ファイル読み込み失敗\n"), std::string::npos) << out;
  EXPECT_EQ(Briefing::GetConstant(Briefing::kSFS_ListMax), 0);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kMS_ListMax), 9);
}

TEST(TableHeader, VersionRuleAndWordOrder) {
  using Database::CheckTableHeader;
  const Database::TableHeader catl = Database::GetTableHeader(Database::kCellAttributeList);
  ASSERT_EQ(catl.magic, 0x4341544Cu);  // 'CATL', stored as "LTAC"
  struct Case {
    std::string bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"LTAC" + Words({0x01030000}), true},
      {Words({MakeMagic("CATL"), 0x0103FFFF}), true},
      {Words({MakeMagic("CATL"), 0x01040000}), false},
      {Words({MakeMagic("CATL"), 0x0102FFFF}), false},
      {Words({MakeMagic("CATS"), 0x01030000}), false},
      {Words({0x01030000, MakeMagic("CATL")}), false},  // version first: not this table
      {"LTAC", false},                                  // too short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        CheckTableHeader(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), catl),
        c.accepted);
  }
  const Database::TableHeader mcgr = Database::GetTableHeader(Database::kMachineGrowthList);
  const std::string versionFirst = Words({0x01010000, MakeMagic("MCGR")});
  const std::string magicFirst = Words({MakeMagic("MCGR"), 0x01010000});
  EXPECT_TRUE(CheckTableHeader(reinterpret_cast<const uint8_t*>(versionFirst.data()), 8, mcgr));
  EXPECT_FALSE(CheckTableHeader(reinterpret_cast<const uint8_t*>(magicFirst.data()), 8, mcgr));
  EXPECT_FALSE(CheckTableHeader(nullptr, 8, mcgr));
}

class ResidentDataTest : public ::testing::Test {
 protected:
  void TearDown() override { Database::ReleaseResidentData(); }

  void WritePackage(const char* name, Database::Table first, int count) {
    std::vector<std::pair<std::string, std::string>> blobs;
    for (int i = 0; i < count; ++i)
      blobs.emplace_back("blob" + std::to_string(i),
                         GoodBlob(static_cast<Database::Table>(first + i)));
    folder_.Write(std::string("data/resident/") + name, SoundTest::BuildPkd(blobs));
  }
  void WriteAll() {
    WritePackage("CellAttributeList.pkd", Database::kCellAttributeList, 2);
    WritePackage("MachineSpecList.pkd", Database::kRangeShapeList, 8);
    WritePackage("CharacterSpecList_ps.pkd", Database::kCharacterSpecList, 4);
    WritePackage("StageList.pkd", Database::kStageList, 3);
    folder_.Write("data/resident/AbilitySpecList.cdb", GoodBlob(Database::kAbilitySpecList));
    folder_.Write("data/resident/SpecProfileList.cdb", GoodBlob(Database::kSpecProfileList));
    // The tutorial table: two records and a count that claims three.
    const Database::TableHeader& tuto = Database::GetTableHeader(Database::kTutorialList);
    std::string tutorials = Words(
        {tuto.magic, tuto.version, 3, 600226, 600227, 600228, 0x00010005, 700, 701, 0, 0x00000002});
    folder_.Write("data/resident/MiscData.pkd",
                  SoundTest::BuildPkd({{"calc", GoodBlob(Database::kCalcTable)},
                                       {"serl", GoodBlob(Database::kSeriesList)},
                                       {"gpsl", GoodBlob(Database::kGroupSendingMissionList)},
                                       {"tuto", tutorials}}));
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(ResidentDataTest, LoadsEveryTableInOrder) {
  WriteAll();
  ASSERT_TRUE(Database::loadResidentData());
  for (int t = 0; t < Database::kTableCount; ++t) {
    size_t size = 0;
    EXPECT_NE(Database::GetTable(static_cast<Database::Table>(t), &size), nullptr) << t;
    EXPECT_GE(size, 8u);
  }
  // Only the records that lie inside the blob count.
  ASSERT_EQ(Database::GetTutorialCount(), 2);
  Database::Tutorial tutorial{};
  ASSERT_TRUE(Database::GetTutorial(0, &tutorial));
  EXPECT_EQ(tutorial.id, 600226);
  EXPECT_EQ(tutorial.textId, 600227);
  EXPECT_EQ(tutorial.nextId, 600228);
  EXPECT_EQ(tutorial.sortNumber, 5);
  EXPECT_EQ(tutorial.flags, 1);
  EXPECT_FALSE(Database::GetTutorial(2, &tutorial));

  Database::ReleaseResidentData();
  EXPECT_EQ(Database::GetTable(Database::kMachineSpecList), nullptr);
  EXPECT_EQ(Database::GetTutorialCount(), 0);
}

TEST_F(ResidentDataTest, AMissingFileStopsTheLoadThere) {
  WriteAll();
  std::filesystem::remove(folder_.Absolute("data/resident/StageList.pkd"));
  native::testing::LogCapture logged;
  EXPECT_FALSE(Database::loadResidentData());
  EXPECT_NE(Database::GetTable(Database::kMachineSpecList), nullptr);
  EXPECT_NE(Database::GetTable(Database::kMyCharaPartsList), nullptr);
  EXPECT_EQ(Database::GetTable(Database::kStageList), nullptr);
  EXPECT_EQ(Database::GetTable(Database::kAbilitySpecList), nullptr);
  EXPECT_EQ(Database::GetTable(Database::kTutorialList), nullptr);
}

TEST_F(ResidentDataTest, ARejectedBlobStopsTheLoad) {
  WriteAll();
  // The formula blob of MiscData.pkd with a foreign magic.
  folder_.Write("data/resident/MiscData.pkd",
                SoundTest::BuildPkd({{"calc", Words({MakeMagic("CALX"), 0x01060000})},
                                     {"serl", GoodBlob(Database::kSeriesList)}}));
  EXPECT_FALSE(Database::loadResidentData());
  EXPECT_NE(Database::GetTable(Database::kSpecProfileList), nullptr);
  EXPECT_EQ(Database::GetTable(Database::kCalcTable), nullptr);
  EXPECT_EQ(Database::GetTable(Database::kSeriesList), nullptr);
  // A package that is not a PKD container.
  folder_.Write("data/resident/CellAttributeList.pkd", "not a package at all");
  native::testing::LogCapture logged;
  EXPECT_FALSE(Database::loadResidentData());
  const std::string out = logged.Text();
  EXPECT_NE(out.find("Pkd::Decode::CheckHeader"), std::string::npos) << out;
  EXPECT_EQ(Database::GetTable(Database::kCellAttributeList), nullptr);
}

}  // namespace
