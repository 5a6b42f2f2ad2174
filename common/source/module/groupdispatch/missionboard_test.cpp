// The daily availability of the dispatch missions over a small mission
// table and a fresh campaign block.

#include "common/source/module/groupdispatch/missionboard.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/rulesfixture.h"

namespace GroupDispatch {
namespace {

namespace Status = Briefing::OperationsStatusBuffer;

constexpr int64_t kNow = 1768003200;  // 2026-01-10 00:00 UTC, a Saturday (6)
constexpr int64_t kDay = 86400;

constexpr uint32_t Packed(uint32_t year, uint32_t month, uint32_t day, uint32_t hour) {
  return year << 20 | month << 16 | day << 11 | hour << 6;
}

struct Mission {
  uint16_t id;
  uint16_t key;
  uint8_t kind;
  std::vector<uint8_t> weekdays;
  uint32_t opening;
  uint32_t closing;
  uint16_t contentPack;
};
// Key 1 holds six missions: only the first four in table (id) order count.
const Mission kMissions[] = {
    {1, 1, 0, {}, 0, 0, 0},
    {2, 1, 0, {}, 0, 0, 0},
    {3, 1, 0, {}, 0, 0, 0},
    {4, 1, 0, {}, 0, 0, 0},
    {5, 1, 0, {}, 0, 0, 0},
    {6, 1, 0, {}, 0, 0, 0},
    {20, 2, 2, {}, 0, 0, 0},                       // daily
    {21, 3, 1, {6}, 0, 0, 0},                      // Saturdays
    {22, 4, 1, {0}, 0, 0, 0},                      // Sundays
    {23, 5, 0, {}, Packed(2026, 1, 10, 0), 0, 0},  // opens now
    {24, 6, 0, {}, 0, Packed(2026, 1, 10, 0), 0},  // closes now
    {25, 7, 0, {}, Packed(2026, 1, 11, 0), 0, 0},  // opens tomorrow
    {30, 8, 0, {}, 0, 0, 3},                       // downloadable
};

class MissionBoardTest : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    using Record = Database::GroupSendingMission;
    const size_t count = std::size(kMissions);
    DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kGroupSendingMissionList, 12);
    t.S32(8, static_cast<int32_t>(count));
    size_t end = 12 + Record::kSize * count;
    for (size_t i = 0; i < count; ++i) {
      const Mission& m = kMissions[i];
      const size_t at = 12 + Record::kSize * i;
      t.S32(at, 1000).U16(at + 68, m.contentPack).U16(at + 70, m.id).U16(at + 72, m.key);
      t.U16(at + 78, 60).U8(at + 86, m.kind).U8(at + 87, 6).U32(at + 60, m.opening);
      t.U32(at + 64, m.closing);
      for (size_t list : {8, 20, 28, 36, 44})
        t.S32(at + list, static_cast<int32_t>(end - at)).S32(at + list + 4, 0);
      t.S32(at + 52, static_cast<int32_t>(end - at))
          .S32(at + 56, static_cast<int32_t>(m.weekdays.size()));
      for (uint8_t day : m.weekdays) t.U8(end++, day);
    }
    t.U8(end, 0);
    tables[Database::kGroupSendingMissionList] = t.Bytes();
    return tables;
  }
  static std::vector<uint16_t> Ids(int32_t tab) {
    std::vector<uint16_t> ids;
    for (const MissionRow& row : BuildMissionRows(tab)) ids.push_back(row.first.GetId());
    return ids;
  }
};

TEST_F(MissionBoardTest, TodaysMissionsFollowKeysWeekdaysDatesAndTheDailyCounter) {
  SetLastRefreshTime(kNow - 3600);
  RefreshAvailability(kNow);
  EXPECT_EQ(Ids(0), (std::vector<uint16_t>{1, 2, 3, 4, 20, 21, 23}));
  EXPECT_EQ(Ids(1), (std::vector<uint16_t>{30}));
  EXPECT_EQ(GetLastRefreshTime(), kNow);

  // Sent today, the daily mission stays shut until the next UTC day, when
  // it is new and not cleared again; the Saturday mission closes.
  Status::SetFirstCounter(20, 1);
  Status::SetCleared(20, 1);
  Status::SetNew(20, 0);
  RefreshAvailability(kNow + 60);
  EXPECT_EQ(Status::GetState(20), 1);
  RefreshAvailability(kNow + kDay);
  EXPECT_EQ(Ids(0), (std::vector<uint16_t>{1, 2, 3, 4, 20, 22, 23, 25}));
  EXPECT_EQ(Status::GetFirstCounter(20), 0);
  EXPECT_FALSE(Status::IsCleared(20));

  // An earlier date than the last refresh is a change of date too.
  Status::SetFirstCounter(20, 1);
  EXPECT_TRUE(DateChanged(kNow));
  RefreshAvailability(kNow);
  EXPECT_EQ(Status::GetFirstCounter(20), 0);
  EXPECT_EQ(GetLastRefreshTime(), kNow);

  // Without a time everything closes.
  RefreshAvailability(std::nullopt);
  EXPECT_TRUE(Ids(0).empty());
  EXPECT_TRUE(Ids(1).empty());
}

}  // namespace
}  // namespace GroupDispatch
