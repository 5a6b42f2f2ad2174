// Start-up reads of "data/resident/": the system constants (a compiled
// Lua chunk) and the master data packages with their header checks, from
// real files through the file layer.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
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

class ConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override { Briefing::ResetConstants(); }
  void TearDown() override { Briefing::ResetConstants(); }
  ScriptTest::DataFolder folder_;
};

TEST_F(ConstantsTest, ReadsTheThirtyKeysFromTheChunk) {
  std::string source;
  for (int i = 0; i < Briefing::kConstantCount; ++i)
    source += std::string(Briefing::kConstantNames[i]) + " = " + std::to_string(100 + i) + "\n";
  // Rounded to the nearest integer; a text or a missing key reads 0.
  source += "StartCapital = 2500.6\nCorrectionEWAC_Max = 'x'\nAbility_ListMax = nil\n";
  source += "CorrectionBloodTypes = {1, 2.4, 7}\n";
  folder_.Write(Briefing::kSystemConstantsPath, source);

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
  folder_.Write(Briefing::kSystemConstantsPath, "SFS_ListMax = 50 MS_ListMax = 9");
  ASSERT_TRUE(BriefingConstants());
  std::filesystem::remove(folder_.Absolute(Briefing::kSystemConstantsPath));
  native::testing::LogCapture logged;
  EXPECT_FALSE(BriefingConstants());
  const std::string out = logged.Text();
  EXPECT_NE(out.find("[BriefingConstants] ファイル読み込み失敗\n"), std::string::npos) << out;
  EXPECT_EQ(Briefing::GetConstant(Briefing::kSFS_ListMax), 0);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kMS_ListMax), 9);
}

// A chunk that is refused, runs away or exhausts its memory is damaged
// data: one line, the constants read before stay, and the reader answers
// false (start-up goes on). Reading never runs script code, so a trap on
// the globals table does not hold the reader up.
TEST_F(ConstantsTest, RefusedOrRunawayChunksLeaveTheConstantsWithOneLine) {
  folder_.Write(Briefing::kSystemConstantsPath, "StartCapital = 700 MS_ListMax = 9");
  ASSERT_TRUE(BriefingConstants());
  const std::string compiled = ScriptTest::CompileChunk("StartCapital = 1");
  std::string damaged = compiled;
  for (size_t i = 20; i < 24; ++i) damaged[i] = static_cast<char>(0xFF);
  const std::string refused =
      "## lua_error 3: data/resident/SystemConstants.luac: precompiled chunk refused; scripts are "
      "read as source text only";
  const std::string where = "## lua_error 2: [string \"data/resident/SystemConstants.luac\"]:1: ";
  struct Case {
    std::string chunk;
    std::string line;
  } cases[] = {
      {compiled, refused},
      {damaged, refused},
      {"StartCapital = 1 while true do end",
       where + "script stopped: it ran past its budget of 10000000 instructions"},
      {"StartCapital = 1 s = string.rep('x', 2 ^ 30)", "## lua_error 4: not enough memory"},
      {"StartCapital = 1 setmetatable({}, {__gc = function() while true do end end})",
       where + "setmetatable: finalizers (__gc) are not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    folder_.Write(Briefing::kSystemConstantsPath, c.chunk);
    native::testing::LogCapture logged;
    EXPECT_FALSE(BriefingConstants());
    EXPECT_EQ(ScriptTest::ErrorLines(logged.Text()), std::vector<std::string>{c.line});
    EXPECT_EQ(Briefing::GetConstant(Briefing::kStartCapital), 700);
    EXPECT_EQ(Briefing::GetConstant(Briefing::kMS_ListMax), 9);
  }
  folder_.Write(Briefing::kSystemConstantsPath,
                "StartCapital = 5 setmetatable(_G, {__index = function() while true do end end})");
  ASSERT_TRUE(BriefingConstants());
  EXPECT_EQ(Briefing::GetConstant(Briefing::kStartCapital), 5);
  EXPECT_EQ(Briefing::GetConstant(Briefing::kMS_ListMax), 0);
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
  void TearDown() override {
    Database::ReleaseResidentData();
    Database::ReleaseSeriesProfileList();
    Database::ReleaseGalleryMovieList();
    Database::ReleaseCharacterConversionList();
    Language::ReleaseAllTables();
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(ResidentDataTest, LoadsEveryTableInOrderAndReleasesThem) {
  // Two tutorials, and a count that claims three: the layout check
  // refuses the table (the third record would lie outside it).
  DatabaseTest::Image tutorials = DatabaseTest::TableHeader(Database::kTutorialList, 12);
  tutorials.S32(8, 2).S32(12, 600226).S32(16, 600227).S32(28, 600300).U16(42, 1);
  DatabaseTest::WriteResidentFiles(folder_, {{Database::kTutorialList, tutorials.Bytes()}});
  ASSERT_TRUE(Database::loadResidentData());
  for (int t = 0; t < Database::kResidentTableCount; ++t) {
    size_t size = 0;
    EXPECT_NE(Database::GetTable(static_cast<Database::Table>(t), &size), nullptr) << t;
    EXPECT_GE(size, 12u);
  }
  ASSERT_EQ(Database::GetTutorialCount(), 2);
  const Database::Tutorial second = Database::FindTutorial(600300);
  EXPECT_EQ(Database::GetTutorialIndex(second), 1);
  EXPECT_EQ(second.GetFlags(), 1);
  EXPECT_EQ(Database::GetTutorial(0).GetTextId(), 600227);
  EXPECT_FALSE(Database::GetTutorial(2));
  EXPECT_EQ(Database::GetTutorialIndex(Database::Tutorial()), -1);

  Database::ReleaseResidentData();
  EXPECT_EQ(Database::GetTable(Database::kMachineSpecList), nullptr);
  EXPECT_EQ(Database::GetTutorialCount(), 0);
  EXPECT_FALSE(Database::FindTutorial(600300));

  tutorials.S32(8, 3);
  DatabaseTest::WriteResidentFiles(folder_, {{Database::kTutorialList, tutorials.Bytes()}});
  native::testing::LogCapture logged;
  EXPECT_FALSE(Database::loadResidentData());
  EXPECT_NE(logged.Text().find("## Database::TutorialList::Check - tutorials (3 x 16 bytes at 12)"),
            std::string::npos)
      << logged.Text();
  EXPECT_NE(Database::GetTable(Database::kSeriesList), nullptr);
  EXPECT_EQ(Database::GetTable(Database::kTutorialList), nullptr);
}

TEST_F(ResidentDataTest, AMissingFileStopsTheLoadThere) {
  DatabaseTest::WriteResidentFiles(folder_);
  std::filesystem::remove(folder_.Absolute("data/resident/StageList.pkd"));
  native::testing::LogCapture logged;
  EXPECT_FALSE(Database::loadResidentData());
  EXPECT_NE(Database::GetTable(Database::kMachineSpecList), nullptr);
  EXPECT_NE(Database::GetTable(Database::kMyCharaPartsList), nullptr);
  for (Database::Table t :
       {Database::kStageList, Database::kQuestList, Database::kGuestUnitList,
        Database::kAbilitySpecList, Database::kSpecProfileList, Database::kCalcTable,
        Database::kSeriesList, Database::kGroupSendingMissionList, Database::kTutorialList})
    EXPECT_EQ(Database::GetTable(t), nullptr) << t;
}

TEST_F(ResidentDataTest, RefusedHeadersAndPackagesStopTheLoad) {
  // A formula blob with a foreign magic is refused without a message.
  DatabaseTest::Image calc(DatabaseTest::EmptyTable(Database::kCalcTable).size());
  calc.U32(0, MakeMagic("CALX")).U32(4, 0x01060000);
  DatabaseTest::WriteResidentFiles(folder_, {{Database::kCalcTable, calc.Bytes()}});
  {
    native::testing::LogCapture logged;
    EXPECT_FALSE(Database::loadResidentData());
    EXPECT_EQ(logged.Text().find("Database::"), std::string::npos) << logged.Text();
  }
  EXPECT_NE(Database::GetTable(Database::kSpecProfileList), nullptr);
  EXPECT_EQ(Database::GetTable(Database::kCalcTable), nullptr);
  EXPECT_EQ(Database::GetTable(Database::kSeriesList), nullptr);
  // A package that is not a PKD container.
  folder_.Write("data/resident/CellAttributeList.pkd", "not a package at all");
  native::testing::LogCapture logged;
  EXPECT_FALSE(Database::loadResidentData());
  EXPECT_NE(logged.Text().find("Pkd::Decode::CheckHeader"), std::string::npos) << logged.Text();
  EXPECT_EQ(Database::GetTable(Database::kCellAttributeList), nullptr);
}

// Damaged layouts: each is refused with a message naming the table, and
// nothing after it loads.
TEST_F(ResidentDataTest, DamagedLayoutsAreRefusedWithTheirReason) {
  using DatabaseTest::Image;
  using DatabaseTest::TableHeader;
  struct Case {
    Database::Table table;
    std::string image;
    const char* message;
  };
  // A stage whose unit list points past the end of the table.
  Image stage = TableHeader(Database::kStageList, 12 + 104);
  stage.S32(8, 1).S32(12, 1010).S32(12 + 36, 2).S32(12 + 40, 100);
  // Two unsorted series.
  Image series = TableHeader(Database::kSeriesList, 12 + 24);
  series.S32(8, 2).U32(12, 0x00470514).U32(24, 0x00410001);
  // A battle background whose name is not terminated.
  Image background = TableHeader(Database::kBattleBackgroundList, 12 + 16);
  background.S32(8, 1).S32(12 + 4, 12);
  for (size_t i = 24; i < 28; ++i) background.U8(i, 'x');
  // A range shape whose cell list is negative-sized.
  Image shapes = TableHeader(Database::kRangeShapeList, 16 + 8);
  shapes.S32(8, 1).S32(12, 16).S32(16, 8).U16(20, 0xFFFF);
  // A character record of the generic kind in the character array.
  Image characters(DatabaseTest::EmptyTable(Database::kCharacterSpecList));
  characters.S32(8, 1)
      .U32(16, 28 + 112)
      .U32(20, 28 + 112)
      .Id(28, Database::MakeSpecId("G1300N00100"));
  characters.S32(28 + 112, 0);
  // A dispatch mission whose one requirement has its values past the end.
  Image mission = TableHeader(Database::kGroupSendingMissionList, 12 + 92 + 16);
  mission.S32(8, 1).S32(12 + 8, 92).S32(12 + 12, 1).S32(12 + 92, 1000).S32(12 + 96, 2);
  const Case cases[] = {
      {Database::kStageList, stage.Bytes(), "## Database::StageList::Check - unit list"},
      {Database::kSeriesList, series.Bytes(),
       "## Database::SeriesList::Check - series not sorted at record 1"},
      {Database::kBattleBackgroundList, background.Bytes(),
       "## Database::BattleBackgroundList::Check - name at 24 does not end inside the table"},
      {Database::kRangeShapeList, shapes.Bytes(), "## Database::RangeShapeList::Check - cell list"},
      {Database::kCharacterSpecList, characters.Bytes(),
       "## Database::CharacterSpecList::Check - character record 0 has kind 'N'"},
      {Database::kGroupSendingMissionList, mission.Bytes(),
       "## Database::GroupSendingMissionList::Check - requirement values of the record at 12 (2 "
       "entries at 1000) lies outside the table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DatabaseTest::WriteResidentFiles(folder_, {{c.table, c.image}});
    native::testing::LogCapture logged;
    EXPECT_FALSE(Database::loadResidentData());
    EXPECT_NE(logged.Text().find(c.message), std::string::npos) << logged.Text();
    EXPECT_EQ(Database::GetTable(c.table), nullptr);
    EXPECT_EQ(Database::GetTable(Database::kTutorialList), nullptr);
  }
}

TEST_F(ResidentDataTest, TextTablesAreFoundOrLoadedByName) {
  EXPECT_EQ(Database::MakeCharacterSpecListName(".pkd"), "CharacterSpecList_ps.pkd");
  EXPECT_EQ(Database::MakeCharacterSpecListName("pkd"), "CharacterSpecList_ps.pkd");
  EXPECT_EQ(Database::MakeCharacterSpecListName(""), "CharacterSpecList_ps");
  EXPECT_EQ(Database::MakeCharacterSpecListName(nullptr), "CharacterSpecList_ps");

  Language::SetCurrentLanguage(Language::kJapanese);
  for (const char* name : {"StageList", "CharacterSpecList_ps", "SpecProfileList", "MiscData"}) {
    folder_.Write(
        std::string("data/language/japanese/") + name + ".tbl",
        LanguageTest::BuildTable({{1, std::string(name) + "-0"}, {2, std::string(name) + "-1"}}));
  }
  // "StageList" and "MiscData" are the language start-up's; the character
  // texts and the profile texts are loaded by the master data itself.
  ASSERT_TRUE(Language::LoadTable("StageList"));
  ASSERT_TRUE(Language::LoadTable("MiscData"));
  DatabaseTest::WriteResidentFiles(folder_);
  ASSERT_TRUE(Database::loadResidentData());
  EXPECT_STREQ(Database::GetTableText(Database::kStageText, 1), "StageList-1");
  EXPECT_STREQ(Database::GetTableText(Database::kCharacterText, 0), "CharacterSpecList_ps-0");
  EXPECT_STREQ(Database::GetTableText(Database::kProfileText, 0), "SpecProfileList-0");
  EXPECT_STREQ(Database::GetTableText(Database::kSeriesText, 1), "MiscData-1");
  EXPECT_STREQ(Database::GetTableText(Database::kMissionText, 0), "MiscData-0");
  EXPECT_EQ(Database::GetTableText(Database::kStageText, 2), nullptr);
  // No "MachineSpecList" table: machine texts are null.
  EXPECT_EQ(Database::GetTableText(Database::kMachineText, 0), nullptr);

  Database::ReleaseResidentData();
  EXPECT_EQ(Database::GetTableText(Database::kStageText, 1), nullptr);
  EXPECT_EQ(Language::FindTable("CharacterSpecList_ps"), nullptr);
  EXPECT_NE(Language::FindTable("StageList"), nullptr);
}

TEST_F(ResidentDataTest, OnDemandListsLoadPollAndRelease) {
  // Nothing started: finished at once.
  EXPECT_TRUE(Database::PollCharacterConversionList());

  DatabaseTest::Image conversions =
      DatabaseTest::TableHeader(Database::kCharacterConversionList, 12);
  const Database::SpecId from = Database::MakeSpecId("G1300C00100");
  const Database::SpecId to = Database::MakeSpecId("G1300C00101");
  conversions.S32(8, 2).Id(12, from).Id(20, to).U8(28, 1).Id(32, from).Id(40, from).U8(48, 3).U8(51,
                                                                                                 0);
  folder_.Write("data/resident/CharacterConversionList.cdb", conversions.Bytes());
  Database::StartLoadCharacterConversionList();
  while (!Database::PollCharacterConversionList()) {
  }
  EXPECT_EQ(Database::FindCharacterConversion(from, 1).GetConverted(), to);
  EXPECT_EQ(Database::FindCharacterConversion(from, 3).GetConverted(), from);
  EXPECT_FALSE(Database::FindCharacterConversion(from, 2));
  Database::ReleaseCharacterConversionList();
  EXPECT_FALSE(Database::FindCharacterConversion(from, 1));

  // Gallery movies: names through self-relative offsets.
  DatabaseTest::Image movies = DatabaseTest::TableHeader(Database::kGalleryMovieList, 12 + 16);
  movies.S32(8, 1).S32(12, 7).S32(16, 2).S32(20, 16);
  movies.S32(28, 8).S32(32, 13).Text(36, "EVBTL001").Text(45, "EVCPT002");
  folder_.Write("data/resident/GalleryMovieList.cdb", movies.Bytes());
  Database::StartLoadGalleryMovieList();
  while (!Database::PollGalleryMovieList()) {
  }
  ASSERT_EQ(Database::GetGalleryMovieCount(), 1);
  EXPECT_EQ(Database::GetGalleryMovie(0).GetGroup(), 7);
  EXPECT_STREQ(Database::GetGalleryMovie(0).GetName(0), "EVBTL001");
  EXPECT_STREQ(Database::GetGalleryMovie(0).GetName(1), "EVCPT002");
  EXPECT_EQ(Database::GetGalleryMovie(0).GetName(2), nullptr);

  // Series profiles load their text table; a second start releases the
  // first image and text table before reading again; a refused image is
  // released and the poll still reports the end.
  folder_.Write("data/language/japanese/SeriesProfileList.tbl",
                LanguageTest::BuildTable({{9, "profile"}}));
  DatabaseTest::Image profiles = DatabaseTest::TableHeader(Database::kSeriesProfileList, 12);
  profiles.S32(8, 1).U32(12, 0x00470514).U16(16, 0).U16(18, 0);
  folder_.Write("data/resident/SeriesProfileList.cdb", profiles.Bytes());
  Database::StartLoadSeriesProfileList();
  while (!Database::PollSeriesProfileList()) {
  }
  EXPECT_STREQ(Database::FindSeriesProfile(0x00470514).GetText(), "profile");
  EXPECT_NE(Language::FindTable("SeriesProfileList"), nullptr);
  folder_.Write("data/resident/SeriesProfileList.cdb", "LPRS");
  Database::StartLoadSeriesProfileList();
  EXPECT_EQ(Language::FindTable("SeriesProfileList"), nullptr);
  EXPECT_FALSE(Database::FindSeriesProfile(0x00470514));
  while (!Database::PollSeriesProfileList()) {
  }
  EXPECT_FALSE(Database::FindSeriesProfile(0x00470514));
  EXPECT_EQ(Language::FindTable("SeriesProfileList"), nullptr);
  // A missing file ends the same way.
  std::filesystem::remove(folder_.Absolute("data/resident/GalleryMovieList.cdb"));
  Database::StartLoadGalleryMovieList();
  while (!Database::PollGalleryMovieList()) {
  }
  EXPECT_EQ(Database::GetGalleryMovieCount(), 0);
}

// The gallery movie table's self-relative offsets: a movie list or a name
// outside the table, a name without its terminator and a negative count
// refuse the table with one line naming it; nothing of it is read.
TEST_F(ResidentDataTest, AGalleryMovieTableWithAnOffsetOrNameOutsideIsRefused) {
  struct Case {
    const char* name;
    int32_t movies;
    int32_t nameOffset;  // from the list's one slot (at 28)
    bool terminated;
    const char* reason;
  };
  const Case cases[] = {
      {"list past the end", 4, 4, true, "movie list of the record at 12 (4 entries at 16)"},
      {"negative count", -1, 4, true, "movie list of the record at 12 (-1 entries at 16)"},
      {"name past the end", 1, 100, true, "movie name at 128 does not end inside the table"},
      {"name before the table", 1, -40, true, "movie name at -12 does not end inside the table"},
      {"name not terminated", 1, 4, false, "movie name at 32 does not end inside the table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Header, one record, one slot and a name of 8 letters.
    DatabaseTest::Image movies =
        DatabaseTest::TableHeader(Database::kGalleryMovieList, 12 + 16 + 4 + 9);
    movies.S32(8, 1).S32(12, 7).S32(16, c.movies).S32(20, 16).S32(28, c.nameOffset);
    if (c.terminated) {
      movies.Text(32, "EVBTL001");
    } else {
      for (size_t at = 32; at < 41; ++at) movies.U8(at, 'x');
    }
    folder_.Write("data/resident/GalleryMovieList.cdb", movies.Bytes());
    native::testing::LogCapture logged;
    Database::StartLoadGalleryMovieList();
    while (!Database::PollGalleryMovieList()) {
    }
    EXPECT_EQ(Database::GetGalleryMovieCount(), 0);
    const std::string text = logged.Text();
    const size_t found = text.find(c.reason);
    ASSERT_NE(found, std::string::npos) << text;
    EXPECT_NE(text.find("GalleryMovieList"), std::string::npos) << text;
    EXPECT_EQ(text.find(c.reason, found + 1), std::string::npos) << "said once";
    Database::ReleaseGalleryMovieList();
  }
}

}  // namespace
