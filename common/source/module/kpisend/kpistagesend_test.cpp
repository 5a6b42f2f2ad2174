#include "common/source/module/kpisend/kpistagesend.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/kpiwebapi.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "native/testsupport/logcapture.h"

namespace Kpi {
namespace {

using DatabaseTest::Image;
using DatabaseTest::TableHeader;

constexpr int32_t kSentStage = 12345;

// The stage list of one stage, 12345 of the series "G1300", loaded by the
// start-up load; the campaign's clear counters empty.
class KpiStageSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Image stages = TableHeader(Database::kStageList, 12 + 104);
    stages.S32(8, 1).S32(12, kSentStage).U32(16, Database::parseSeriesCode("G1300", false));
    DatabaseTest::WriteResidentFiles(folder_, {{Database::kStageList, stages.Bytes()}});
    ASSERT_TRUE(Database::loadResidentData());
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }
  void TearDown() override {
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
    SetSettings(Settings{});
    ResetServiceState();
    GetOfflineDataBank().Clear();
    Agreement::GetSystemParameter().Reset();
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(KpiStageSendTest, TheLookupReadsTheRecordAndTheClearCountWhenItRuns) {
  const StageLookup lookup = LookUpStage(kSentStage, 1);
  Briefing::StageClearBuffer::AddStage(kSentStage);
  Briefing::StageClearBuffer::StageClearCountIncrement(kSentStage, 1);
  Briefing::StageClearBuffer::StageClearCountIncrement(kSentStage, 1);
  const std::optional<StageValues> found = lookup();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->stageText, "012_34");
  EXPECT_EQ(found->seriesText, "G1300");
  EXPECT_EQ(found->clearCount, 2) << "counted when the builder runs";
  EXPECT_EQ(LookUpStage(kSentStage, 2)().value().clearCount, 0);
  EXPECT_FALSE(LookUpStage(kSentStage + 1, 1)().has_value()) << "the id is used as it is";
  EXPECT_FALSE(LookUpStage(99999, 1)().has_value());
}

// Waiting offline (consent, no log-in): a cleared stage's play count and
// an ending are stored; a stage cleared twice is no first clear.
TEST_F(KpiStageSendTest, StageEventsAndEndingsAreBuiltFromTheRecords) {
  Settings settings;
  settings.baseUrl = "https://telemetry.invalid/000000/api/";
  SetSettings(settings);
  ResetServiceState();
  GetOfflineDataBank().Clear();
  Agreement::GetSystemParameter().SetAnalyticsConsent(true);
  Initialize();
  Briefing::StageClearBuffer::AddStage(kSentStage);
  Briefing::StageClearBuffer::StageClearCountIncrement(kSentStage, 0);
  Briefing::StageClearBuffer::StageClearCountIncrement(kSentStage, 0);

  native::testing::LogCapture logged;
  SendStagePlayCount(kSentStage, 0);
  SendStageFirstClearTime(kSentStage, 0, 600);
  SendEndingReached(Database::parseSeriesCode("G1300", false));
  EXPECT_TRUE(
      logged.Contains("KPI_IF 43 ステージ初回クリア所要時間 : "
                      "初回クリアしたステージではないため送信しませんでした。\n"))
      << logged.Text();

  std::vector<KpiNoColumnData> expected = {BuildEndingReached("G1300"),
                                           BuildStagePlayCount("012_34", "G1300", 0, 2)};
  const std::vector<OfflineRecord> records = GetOfflineDataBank().Records();
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    StampEvent(expected[i], FormatUtcTime(records[i].time));
    EXPECT_EQ(records[i].payload, PackKpiParams({expected[i]})) << i;
  }
}

}  // namespace
}  // namespace Kpi
