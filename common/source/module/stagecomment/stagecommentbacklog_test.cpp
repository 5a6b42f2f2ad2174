#include "common/source/module/stagecomment/stagecommentbacklog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace {

using CommonLayout::Backlog;

enum : int32_t { kMapLine = 10, kTalkLine = 30, kEndingLine = 40 };

class StageTalkBacklogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using LanguageTest::BuildTable;
    const std::string lang = "data/language/japanese/";
    folder_.Write(lang + "TMapStringTable.tbl", BuildTable({{kMapLine, "map line"}}));
    folder_.Write(lang + "StageCommentStringTable.tbl",
                  BuildTable({{kTalkLine, "talk one\ntalk two"}}));
    folder_.Write(lang + "SeriesEndingStringTable.tbl", BuildTable({{kEndingLine, "ending"}}));
    for (const char* name :
         {"TMapStringTable", "StageCommentStringTable", "SeriesEndingStringTable"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    Backlog::ClearHeldEntries();
  }
  void TearDown() override {
    Backlog::ClearHeldEntries();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
  }
  static std::vector<int32_t> Tables(const Backlog& log) {
    std::vector<int32_t> tables;
    for (const Backlog::Entry& e : log.GetEntries()) tables.push_back(e.table);
    return tables;
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(StageTalkBacklogTest, TheLogFollowsTheStageFromTheOpeningTalkThroughTheMapToTheClosingTalk) {
  {
    // Lines an earlier stage left held are not part of this stage.
    Backlog earlier(Backlog::kPriority, false);
    earlier.AddEntry(Backlog::kTalk, Backlog::Line{.table = 0, .messageId = kMapLine});
    earlier.StashEntries();
  }
  std::vector<Backlog::Record> openingRecords;
  {
    StageComment::Backlog opening(false);
    EXPECT_TRUE(opening.GetLog().GetEntries().empty());
    EXPECT_TRUE(Backlog::GetHeldEntries().empty());
    opening.AddStageTalk(nullptr, 0, kTalkLine);
    opening.SetSeriesEnding(true);
    opening.AddStageTalk(nullptr, 6, kEndingLine);
    EXPECT_EQ(Tables(opening.GetLog()), (std::vector<int32_t>{3, 4}));
    openingRecords = opening.GetLog().GetRecords();
    opening.StashEntries();
  }
  {
    TMap::Backlog map;
    EXPECT_TRUE(Backlog::GetHeldEntries().empty()) << "taking the entries empties the list";
    EXPECT_EQ(map.GetLog().GetRecords(), openingRecords);
    map.AddTalk(nullptr, 2, 0, kMapLine);
    map.CarryOver();  // as the map does at a stage clear
  }
  StageComment::Backlog closing(true);
  EXPECT_EQ(Tables(closing.GetLog()), (std::vector<int32_t>{3, 4, 0}));
  EXPECT_EQ(closing.GetLog().GetRecords().size(), 7u) << "three speeches, four text lines";
  // A scene starts wherever the text table changes: the opening talk's
  // start, the series ending's header (record 3) and the map's (record 5).
  EXPECT_EQ(closing.GetLog().GetSceneMarks(), (std::vector<int32_t>{0, 3, 5}));
  EXPECT_EQ(closing.GetLog().GetTop(), 0);
  EXPECT_EQ(closing.GetLog().GetSelected(), 5) << "the newest speech";
}

}  // namespace
