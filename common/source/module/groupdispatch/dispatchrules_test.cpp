#include "common/source/module/groupdispatch/dispatchrules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/groupdispatch/dispatchmodel.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"

namespace GroupDispatch {
namespace {

constexpr uint16_t kCumulative = 30;  // 400 full points, seven reward entries
constexpr uint16_t kWeekday = 31;     // kind 1 on two weekdays
constexpr uint16_t kNoDays = 32;      // kind 1 without weekdays
constexpr uint16_t kDaily = 33;       // kind 2, detail tabs 0, 1 and 3 filled
constexpr uint16_t kNoFull = 34;      // kind 5 without full points

// One reward entry of a cumulative mission.
struct Reward {
  Database::SpecId id;  // kind 1
  int32_t value;        // kinds 2..5
  uint8_t required, kind;
};

class DispatchRulesTest : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    using Mission = Database::GroupSendingMission;
    struct Record {
      uint16_t id;
      uint8_t kind;
      int32_t full;
      int32_t rewards, weekdays, tab0, tab1, tab2;
      int8_t tab3;
    };
    const Record records[] = {
        {kCumulative, 5, 400, 7, 0, 0, 0, 0, 0}, {kWeekday, 1, 0, 0, 2, 0, 0, 0, 0},
        {kNoDays, 1, 0, 0, 0, 0, 0, 0, 0},       {kDaily, 2, 0, 0, 0, 1, 2, 0, 3},
        {kNoFull, 5, 0, 1, 0, 0, 0, 0, 0},
    };
    const Reward rewards[] = {
        {RulesTest::kUnit, 0, 0, 1},
        {RulesTest::kPilot, 0, 50, 1},
        {RulesTest::kShip, 0, 10, 1},
        {{}, 10, 100, 3},
        {{}, 3, 30, 4},
        {{}, 0, 10, 9},
        {{}, 0x10007, 100, 5},
    };
    const size_t count = std::size(records);
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kGroupSendingMissionList, 12);
    t.S32(8, static_cast<int32_t>(count));
    // Every list of every record starts at the shared entries after the
    // records: the reward entries, which also serve as 12-, 4- and 1-byte
    // entries of the other lists.
    const size_t entries = 12 + Mission::kSize * count;
    for (size_t i = 0; i < count; ++i) {
      const Record& r = records[i];
      const size_t at = 12 + Mission::kSize * i;
      const auto list = [&](size_t pair, int32_t n) {
        t.S32(at + pair, static_cast<int32_t>(entries - at)).S32(at + pair + 4, n);
      };
      t.S32(at, 1000).S32(at + 4, r.full).U16(at + 70, r.id).U16(at + 78, 60).U8(at + 86, r.kind);
      list(8, 0);
      list(20, r.rewards);
      list(28, r.tab0);
      list(36, r.tab2);
      list(44, r.tab1);
      list(52, r.weekdays);
      t.U8(at + 88, static_cast<uint8_t>(r.tab3));
    }
    for (size_t i = 0; i < std::size(rewards); ++i) {
      const Reward& w = rewards[i];
      const size_t at = entries + 12 * i;
      if (w.kind == 1) {
        t.Id(at, w.id);
      } else {
        t.S32(at, 0).S32(at + 4, w.value);
      }
      t.U8(at + 8, w.required).U8(at + 9, w.kind).U16(at + 10, 0);
    }
    tables[Database::kGroupSendingMissionList] = t.Bytes();
    return tables;
  }

  static Database::GroupSendingMission Find(uint16_t id) {
    return Database::FindGroupSendingMission(id);
  }
  static std::vector<bool> Acquired(const std::vector<RewardItem>& rewards) {
    std::vector<bool> flags;
    for (const RewardItem& r : rewards) flags.push_back(r.IsAcquired());
    return flags;
  }
};

TEST_F(DispatchRulesTest, RewardCandidatesOfACumulativeMissionFollowItsPoints) {
  const Database::GroupSendingMission mission = Find(kCumulative);
  ASSERT_TRUE(mission);
  // A warship spec and an unknown kind give nothing: unit (first
  // completion), pilot 50 %, ability 100 %, 3 items 30 %, music 7 100 %.
  const std::vector<RewardItem> rewards = GetRewardCandidates(mission, 0);
  ASSERT_EQ(rewards.size(), 5u);
  const RewardItem::Kind kinds[] = {RewardItem::kMachine, RewardItem::kCharacter,
                                    RewardItem::kAbility, RewardItem::kItems, RewardItem::kMusic};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(rewards[i].GetKind(), kinds[i]) << i;
  EXPECT_TRUE(rewards[0].IsFirstTime());
  EXPECT_FLOAT_EQ(*rewards[3].GetRequiredAchievement(), 0.3f);
  EXPECT_EQ(rewards[3].GetValue(), 3);
  EXPECT_EQ(rewards[4].GetValue(), 7) << "the 16-bit value";

  struct Case {
    int64_t points;
    std::vector<bool> acquired;
  };
  const Case cases[] = {
      {0, {false, false, false, false, false}},  // first completion needs more than 0
      {3, {false, false, false, false, false}},  // 0.75 % truncates to 0
      {4, {true, false, false, false, false}},   // 1 %
      {120, {true, false, false, true, false}},   {200, {true, true, false, true, false}},
      {400, {true, true, true, true, true}},      {100000, {true, true, true, true, true}},
      {-50, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Acquired(GetRewardCandidates(mission, c.points)), c.acquired) << c.points;
  }

  // Newly reached between two totals, in list order.
  const std::vector<RewardItem> reached = GetNewlyReachedRewards(mission, 100, 250);
  ASSERT_EQ(reached.size(), 2u);
  EXPECT_EQ(reached[0].GetKind(), RewardItem::kCharacter);
  EXPECT_EQ(reached[1].GetKind(), RewardItem::kItems);
  EXPECT_TRUE(reached[1].IsAcquired());
  EXPECT_EQ(GetNewlyReachedRewards(mission, 0, 4).size(), 1u);
  EXPECT_TRUE(GetNewlyReachedRewards(mission, 400, 900).empty());

  EXPECT_TRUE(GetRewardCandidates(Find(kDaily), 400).empty()) << "not cumulative";
  EXPECT_TRUE(GetRewardCandidates(Database::GroupSendingMission(), 400).empty());
  const std::vector<RewardItem> noFull = GetRewardCandidates(Find(kNoFull), 1000);
  ASSERT_EQ(noFull.size(), 1u);
  EXPECT_FALSE(noFull[0].IsAcquired()) << "no full points: nothing to divide, nothing reached";
}

TEST_F(DispatchRulesTest, AchievementComesFromTheMissionsStatusEntry) {
  const Database::GroupSendingMission mission = Find(kCumulative);
  EXPECT_EQ(GetAchievementRatio(mission), std::nullopt) << "no status entry";
  EXPECT_EQ(FindMissionStatus(kCumulative), nullptr);
  Briefing::OperationsStatusBuffer::Open(kCumulative);
  Briefing::OperationsStatusBuffer::Open(kDaily);
  Briefing::OperationsStatusBuffer::Open(kNoFull);
  EXPECT_NE(FindMissionStatus(kCumulative), nullptr);
  EXPECT_EQ(FindMissionStatus(0), nullptr) << "empty entries hold id 0";

  struct Case {
    int32_t add, points;
    float ratio;
    bool completed;
  };
  for (const Case& c : {Case{0, 0, 0.0f, false}, Case{199, 199, 0.49f, false},
                        Case{1, 200, 0.5f, false}, Case{500, 400, 1.0f, true}}) {
    AddAchievementPoints(mission, c.add);
    EXPECT_EQ(GetAccumulatedPoints(mission), c.points);
    ASSERT_TRUE(GetAchievementRatio(mission).has_value());
    EXPECT_FLOAT_EQ(*GetAchievementRatio(mission), c.ratio) << c.points;
    EXPECT_EQ(IsMissionCompleted(mission), c.completed) << c.points;
  }
  EXPECT_EQ(GetAchievementRatio(Find(kDaily)), std::nullopt) << "not cumulative";
  EXPECT_EQ(GetAccumulatedPoints(Find(kDaily)), 0);
  EXPECT_EQ(GetAchievementRatio(Find(kNoFull)), 0.0f);
  EXPECT_FALSE(IsMissionCompleted(Find(kNoFull)));

  struct Percent {
    int64_t a, b;
    int32_t percent;
    float ratio;
  };
  for (const Percent& p : {Percent{1, 3, 33, 1.0f / 3}, Percent{29, 100, 29, 0.29f},
                           Percent{5, 2, 100, 1.0f}, Percent{-1, 2, 0, 0.0f},
                           Percent{1, 0, 0, 0.0f}, Percent{INT64_MAX, INT64_MAX, 100, 1.0f}}) {
    EXPECT_EQ(GetAchievementPercent(p.a, p.b), p.percent) << p.a << "/" << p.b;
    EXPECT_FLOAT_EQ(GetRatio(p.a, p.b), p.ratio) << p.a << "/" << p.b;
  }
}

TEST_F(DispatchRulesTest, ThreeGroupsOutReachTheLimit) {
  EXPECT_EQ(GetFreeDispatchSlots(), 3);
  EXPECT_EQ(FindGroupOnMission(0), std::nullopt) << "every group at rest holds mission 0";
  const uint16_t missions[] = {kWeekday, kDaily, kCumulative, kNoFull};
  const int32_t free[] = {2, 1, 0, 0};
  for (int g = 0; g < 4; ++g) {
    WriteDispatch(g, missions[g], 1, 100, 200, g);
    EXPECT_EQ(GetFreeDispatchSlots(), free[g]) << g;
    EXPECT_EQ(IsDispatchLimitReached(), free[g] == 0) << g;
  }
  EXPECT_EQ(FindGroupOnMission(kCumulative), 2);
  EXPECT_EQ(FindGroupOnMission(kNoDays), std::nullopt);
  EXPECT_EQ(GetItemsUsedOnGroup(3), 3);
  ClearDispatch(1);
  EXPECT_EQ(FindGroupOnMission(kDaily), std::nullopt);
  EXPECT_EQ(GetFreeDispatchSlots(), 0) << "three still out";
}

TEST_F(DispatchRulesTest, KindsDetailTabsAndDates) {
  EXPECT_TRUE(IsWeekdayMission(Find(kWeekday)));
  EXPECT_EQ(GetWeekdays(Find(kWeekday)).size(), 2u);
  EXPECT_FALSE(IsWeekdayMission(Find(kNoDays))) << "kind 1 without weekdays";
  EXPECT_TRUE(IsDailyMission(Find(kDaily)));
  EXPECT_TRUE(IsCumulativeMission(Find(kCumulative)));
  EXPECT_FALSE(IsCumulativeMission(Database::GroupSendingMission()));
  EXPECT_EQ(GetMissionMinutes(Find(kDaily)), 60);
  const bool tabs[] = {true, true, false, true};
  for (int tab = 0; tab < 4; ++tab) EXPECT_EQ(HasDetailTabContent(Find(kDaily), tab), tabs[tab]);
  EXPECT_FALSE(HasDetailTabContent(Find(kDaily), 4));
  EXPECT_FALSE(HasDetailTabContent(Find(kWeekday), 0));

  // Packed date-times are UTC whatever the process's time zone.
  const char* zone = std::getenv("TZ");
  const std::string previous = zone != nullptr ? zone : "";
  for (const char* tz : {"UTC", "Asia/Tokyo", "America/Los_Angeles"}) {
    setenv("TZ", tz, 1);
    tzset();
    EXPECT_EQ(PackedDateTimeToSeconds(0x7EAC8A9E), 1797503400) << tz << ": 2026-12-17 10:30";
  }
  if (zone != nullptr) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_FALSE(IsPackedDateTimePresent(0));
  EXPECT_TRUE(IsPackedDateTimePresent(1)) << "one minute past nothing";
  EXPECT_EQ(PackedDateTimeToSeconds(0), std::nullopt);
  EXPECT_EQ(PackedDateTimeToSeconds(0x7EAD0000), std::nullopt) << "month 13";
}

TEST_F(DispatchRulesTest, TheLeaderOfAGroupIsItsFirstTeamMemberOrItsWarship) {
  Military::Group* ships = Pool(0)->getGroup(0);
  EXPECT_EQ(GetGroupLeader(ships), nullptr) << "no warship";
  Military::Member* ship = Pool(0)->allocMember();
  ASSERT_TRUE(ships->setWarship(ship));
  EXPECT_EQ(GetGroupLeader(ships), nullptr) << "a warship member with neither machine nor crew";
  ship->setCharacter(NewCharacter(RulesTest::kCrew), 2, false);
  EXPECT_EQ(GetGroupLeader(ships), ship) << "crew in any slot";

  Military::Group* raid = Pool(0)->getGroup(1);
  raid->setRaid(true);
  EXPECT_EQ(GetGroupLeader(raid), nullptr) << "nobody in the team";
  bool changed = false;
  ASSERT_TRUE(raid->placeMachine(0, 1, NewMachine(RulesTest::kUnit), true, &changed));
  ASSERT_NE(raid->getFirstTeamMember(), nullptr);
  EXPECT_EQ(GetGroupLeader(raid), raid->getFirstTeamMember());
  EXPECT_EQ(GetGroupLeader(nullptr), nullptr);
}

}  // namespace
}  // namespace GroupDispatch
