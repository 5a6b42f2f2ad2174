// The series achievements in the running game: the campaign records hand
// the rules every series of the series table with the stages whose series
// key names it, and a series-ending talk unlocks, through the real
// (offline) platform client, the series and series groups whose stages are
// all cleared.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/network/statsandachievements.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"

namespace {

using namespace Briefing;

constexpr uint32_t Series(char letter, uint32_t number) {
  return static_cast<uint32_t>(letter) << 16 | number;
}

struct StageRow {
  int32_t id;
  uint32_t series;
};
struct SeriesRow {
  uint32_t word;
  uint8_t group;
};

// Series G0880 (achievement 1) and G0890 (2) form group 1 (14); G1300
// (12) has no group; G0920 (3) has no stage; G9982 stands for none.
constexpr StageRow kStages[] = {{1010, Series('G', 880)},  {1020, Series('G', 880)},
                                {1030, Series('G', 890)},  {2010, Series('G', 1300)},
                                {2020, Series('G', 1300)}, {3010, Series('G', 9982)}};
constexpr SeriesRow kSeries[] = {{Series('G', 880), 1},
                                 {Series('G', 890), 1},
                                 {Series('G', 920), 0},
                                 {Series('G', 1300), 0},
                                 {Series('G', 9982), 0}};

class SeriesAchievementsTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    folder_.Write(kSystemConstantsPath, "MS_ListMax = 20 WS_ListMax = 4 Chara_ListMax = 6");
    ASSERT_TRUE(BriefingConstants());
    const auto stages = DatabaseTest::CountedTable(
        Database::kStageList, static_cast<int>(std::size(kStages)), 104,
        [](DatabaseTest::Image& t, size_t at, int i) {
          t.S32(at, kStages[i].id).U32(at + 4, kStages[i].series).S32(at + 16, 1);
        });
    const auto series =
        DatabaseTest::CountedTable(Database::kSeriesList, static_cast<int>(std::size(kSeries)), 12,
                                   [](DatabaseTest::Image& t, size_t at, int i) {
                                     t.U32(at, kSeries[i].word).U8(at + 10, kSeries[i].group);
                                   });
    DatabaseTest::WriteResidentFiles(
        folder_, {{Database::kStageList, stages.Bytes()}, {Database::kSeriesList, series.Bytes()}});
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(native::client::Init());
    ASSERT_TRUE(Network::StatsAndAchievements::Create());
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }
  void TearDown() override {
    resetBriefingBuffers();
    Network::StatsAndAchievements::Release();
    native::client::Shutdown();
    GameStateFixture::TearDown();
  }
  static void Clear(int32_t stage, int level) {
    StageClearBuffer::AddStage(stage);
    StageClearBuffer::SetClear(stage, level);
  }
  static bool Achieved(int n) { return Network::StatsAndAchievements::Entry(n).achieved; }
  testsupport::TempDataHome home_;
};

TEST_F(SeriesAchievementsTest, TheRecordsListEachSeriesWithTheStagesOfItsKey) {
  const Achievement::GameRecords& records = GetCampaignRecords();
  ASSERT_EQ(records.SeriesCount(), std::size(kSeries));
  const Achievement::SeriesRecord first = records.Series(0);
  EXPECT_EQ(first.id, "G0880");
  EXPECT_EQ(first.group, 1);
  EXPECT_EQ(first.stages, (std::vector<uint32_t>{1010, 1020}));
  EXPECT_EQ(records.Series(3).stages, (std::vector<uint32_t>{2010, 2020}));
  EXPECT_TRUE(records.Series(2).stages.empty());
  // Past the table: an empty record.
  EXPECT_TRUE(records.Series(std::size(kSeries)).id.empty());
}

TEST_F(SeriesAchievementsTest, ASeriesEndingUnlocksTheSeriesAndGroupsWhoseStagesAreAllCleared) {
  EXPECT_TRUE(NotifySeriesEnding().empty());
  Clear(1010, 2);
  Clear(2010, 0);
  Clear(3010, 0);
  EXPECT_TRUE(NotifySeriesEnding().empty());
  EXPECT_FALSE(Achieved(1));

  // Any level counts; G0880 is whole, its group waits for G0890.
  Clear(1020, 0);
  EXPECT_EQ(NotifySeriesEnding(), (Achievement::Unlocked{1}));
  EXPECT_TRUE(Achieved(1));
  EXPECT_FALSE(Achieved(14));

  Clear(1030, 1);
  Clear(2020, 0);
  EXPECT_EQ(NotifySeriesEnding(), (Achievement::Unlocked{1, 2, 12, 14}));
  for (int n : {1, 2, 12, 14}) EXPECT_TRUE(Achieved(n)) << n;
  // A series without stages never counts as cleared.
  EXPECT_FALSE(Achieved(3));
}

}  // namespace
