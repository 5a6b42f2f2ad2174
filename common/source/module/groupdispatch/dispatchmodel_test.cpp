#include "common/source/module/groupdispatch/dispatchmodel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/dispatchmission.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/system/random/sharedrandom.h"
#include "native/client/platformclient.h"

namespace GroupDispatch {
namespace {

constexpr uint16_t kMission = 10;  // 120 minutes, 400 points for a full achievement
constexpr uint16_t kOther = 20;    // no operation status entry

TEST(GroupDispatchDataTest, GroupsAreClampedAndOnlyRealChangesAreAnnounced) {
  GroupDispatchData data;
  int groupEvents = 0;
  int missionEvents = 0;
  data.GroupChanged.Add(System::CreateLambdaHandler([&](void* sender, System::EventArgs) {
    EXPECT_EQ(sender, &data);
    ++groupEvents;
  }));
  data.MissionChanged.Add(
      System::CreateLambdaHandler([&](void*, System::EventArgs) { ++missionEvents; }));
  struct Case {
    std::optional<int32_t> set;
    std::optional<int32_t> stored;
    int events;
  };
  const Case cases[] = {
      {7, 3, 1}, {3, 3, 1}, {-2, 0, 2}, {0, 0, 2}, {std::nullopt, std::nullopt, 3}, {1, 1, 4},
  };
  for (const Case& c : cases) {
    data.SetGroup(c.set);
    EXPECT_EQ(data.GetGroup(), c.stored);
    EXPECT_EQ(groupEvents, c.events);
  }
  data.SetMission(uint16_t{0});
  data.SetMission(uint16_t{0});
  data.SetMission(std::nullopt);
  EXPECT_EQ(missionEvents, 2) << "absent to 0 and back; the repeat is no change";
}

// The rules data set with two dispatch missions; group 0 of the player is
// a crewed warship group, group 1 a raid group without anybody in it.
class DispatchModelTest : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    using Mission = Database::GroupSendingMission;
    const uint16_t ids[] = {kMission, kOther};
    DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kGroupSendingMissionList, 12);
    t.S32(8, 2);
    const size_t end = 12 + Mission::kSize * 2;
    for (size_t i = 0; i < 2; ++i) {
      const size_t at = 12 + Mission::kSize * i;
      t.S32(at, 1000).S32(at + 4, 400).U16(at + 70, ids[i]).U16(at + 72, 1).U8(at + 87, 6);
      t.U16(at + 78, 120);
      for (size_t list : {8, 20, 28, 36, 44, 52})
        t.S32(at + list, static_cast<int32_t>(end - at)).S32(at + list + 4, 0);
    }
    t.U8(end - 1, 0);  // the records' last bytes belong to the table
    tables[Database::kGroupSendingMissionList] = t.Bytes();
    return tables;
  }
  void SetUp() override {
    RulesTest::RulesFixture::SetUp();
    if (HasFatalFailure()) return;
    Military::Group* group = Pool(0)->getGroup(0);
    Military::Member* ship = Pool(0)->allocMember();
    ship->setMachine(NewMachine(RulesTest::kShip), false, nullptr, false);
    ship->setCharacter(NewCharacter(RulesTest::kCrew), 0, false);
    ASSERT_TRUE(group->setWarship(ship));
    Pool(0)->getGroup(1)->setRaid(true);
  }
};

TEST_F(DispatchModelTest, DurationRateAndTheStartedRecordFollowTheSelection) {
  GroupDispatchModel model(0);
  EXPECT_EQ(model.GetGroup(), std::optional<int32_t>(0));
  EXPECT_EQ(model.GetDuration(), GroupDispatchModel::kNoDuration) << "no mission";
  EXPECT_EQ(model.GetRate(), 0);
  EXPECT_FALSE(model.CanStart());

  model.SetMission(kMission);
  const int32_t percent = GroupSendingMission::GetSuccessPercent(
      Pool(0)->getGroup(0), Database::FindGroupSendingMission(kMission));
  EXPECT_GT(percent, 0);
  EXPECT_EQ(model.GetRate(), percent) << "the rate follows the mission event";
  struct Case {
    int32_t items;
    int64_t duration;
  };
  for (const Case& c : {Case{0, 7200}, Case{3, 1800}, Case{5, -1800}}) {
    model.SetItemCount(c.items);
    EXPECT_EQ(model.GetShortening(), c.items * 1800);
    EXPECT_EQ(model.GetDuration(), c.duration) << c.items;
  }
  EXPECT_TRUE(model.CanStart());

  MersenneTwister expected = GetSharedRandom();
  model.SetItemCount(3);
  StartDispatch(model, 5000);
  EXPECT_EQ(GetDispatchMissionId(0), kMission);
  EXPECT_EQ(GetDispatchSeed(0), MersenneTwister::Next(expected));
  EXPECT_EQ(GetDispatchStartTime(0), 5000);
  EXPECT_EQ(GetDispatchReturnTime(0), 6800);
  EXPECT_EQ(GetDispatchItemsUsed(0), 3);
  EXPECT_FALSE(model.CanStart()) << "the group is out";

  // A raid group with nobody crewed cannot go; the rate of a group that
  // cannot go is 0.
  model.SetGroup(1);
  EXPECT_FALSE(model.CanStart());
  EXPECT_EQ(model.GetRate(), 0);

  GroupDispatchData other;
  other.SetMission(kMission);
  other.SetGroup(2);
  model.Assign(other);
  EXPECT_EQ(model.GetGroup(), std::optional<int32_t>(2));
  model.Reset();
  EXPECT_EQ(model.GetMissionId(), std::optional<uint16_t>(0));
  EXPECT_FALSE(model.GetMissionRecord()) << "id 0 has no record";
  EXPECT_EQ(model.GetGroup(), std::nullopt);
  EXPECT_EQ(model.GetItemTotal(), 0);
  EXPECT_EQ(model.GetRate(), 0);
}

TEST_F(DispatchModelTest, AchievementPointsStayBetweenZeroAndTheFullPoints) {
  Briefing::OperationsStatusBuffer::Open(kMission);
  const uint8_t* entry = Briefing::GetSection(23);
  ASSERT_EQ(Database::ReadU16(entry, 0), kMission);
  const Database::GroupSendingMission mission = Database::FindGroupSendingMission(kMission);
  struct Case {
    int32_t add, counter;
  };
  for (const Case& c : {Case{150, 150}, Case{-200, 0}, Case{300, 300}, Case{250, 400},
                        Case{INT32_MAX, 400}, Case{INT32_MIN, 0}}) {
    AddAchievementPoints(mission, c.add);
    EXPECT_EQ(Database::ReadS32(entry, 20), c.counter) << c.add;
  }
  // A mission without an entry changes nothing.
  AddAchievementPoints(Database::FindGroupSendingMission(kOther), 50);
  EXPECT_EQ(Database::ReadS32(entry, 20), 0);
  EXPECT_EQ(Database::ReadU16(entry + 28, 0), 0) << "no entry made";
}

TEST_F(DispatchModelTest, AReturnTimeNeedsAMissionRecordAndSaturates) {
  GroupDispatchModel model(0);
  model.SetMission(uint16_t{99});  // no record
  StartDispatch(model, 5000);
  EXPECT_FALSE(IsGroupDispatched(0)) << "no duration, no dispatch";

  model.SetMission(kMission);
  StartDispatch(model, INT64_MAX - 100);
  EXPECT_EQ(GetDispatchReturnTime(0), INT64_MAX) << "7200 s past the end of time";
  model.SetItemCount(10);  // -10800 s
  StartDispatch(model, INT64_MIN + 100);
  EXPECT_EQ(GetDispatchReturnTime(0), INT64_MIN);
}

// Items used on a group that is out come from the stock and bring the
// group back 30 minutes earlier each; a spend the stock cannot pay, no
// items, a group at home or a logged-off user change nothing.
TEST_F(DispatchModelTest, ItemsUsedOnAGroupOutBringItBackEarlier) {
  ASSERT_TRUE(native::client::Init());
  GetItemObserver().AddItems(5 - GetItemObserver().GetStock());
  WriteDispatch(0, kMission, 9, 1000, 1000 + 7200, 1);
  struct Case {
    const char* name;
    bool online;
    int group;
    int32_t items;
    bool used;
    int32_t stock;
    int64_t returnTime;
    int32_t usedTotal;
  };
  const Case cases[] = {
      {"two items", true, 0, 2, true, 3, 8200 - 2 * 1800, 3},
      {"more than held", true, 0, 4, false, 3, 8200 - 2 * 1800, 3},
      {"none", true, 0, 0, false, 3, 8200 - 2 * 1800, 3},
      {"group at home", true, 1, 1, false, 3, 8200 - 2 * 1800, 3},
      {"logged off", false, 0, 1, false, 3, 8200 - 2 * 1800, 3},
      {"the rest", true, 0, 3, true, 0, 8200 - 5 * 1800, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.online) {
      unsetenv("TAVIS_CLIENT_LOGGED_ON");
    } else {
      setenv("TAVIS_CLIENT_LOGGED_ON", "0", 1);
    }
    EXPECT_EQ(UseItemsOnDispatch(c.group, c.items), c.used);
    GetItemObserver().Refresh();
    EXPECT_EQ(GetItemObserver().GetStock(), c.stock);
    EXPECT_EQ(GetDispatchReturnTime(0), c.returnTime);
    EXPECT_EQ(GetDispatchItemsUsed(0), c.usedTotal);
    EXPECT_EQ(GetDispatchMissionId(0), kMission);
    EXPECT_EQ(GetDispatchStartTime(0), 1000);
    EXPECT_EQ(GetDispatchSeed(0), 9u);
    EXPECT_FALSE(IsGroupDispatched(1));
  }
  unsetenv("TAVIS_CLIENT_LOGGED_ON");
  GetItemObserver().AddItems(-GetItemObserver().GetStock());
  native::client::Shutdown();
}

}  // namespace
}  // namespace GroupDispatch
