#include "common/source/module/groupdispatch/observers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"

namespace GroupDispatch {
namespace {

// A fresh campaign block and a state observer on a clock the test sets.
class ObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    allocateBriefingBuffers();
    resetBriefingBuffers();
    SetStateObserverClock([this] { return now_; });
  }
  void TearDown() override {
    SetStateObserverClock(nullptr);
    resetBriefingBuffers();
  }
  std::optional<int64_t> now_;
};

TEST_F(ObserverTest, DispatchRecordsLieAtTheirFixedOffsetsAndClearingKeepsTheRest) {
  uint8_t* records = Briefing::GetSection(Briefing::kGroupRecords);
  ASSERT_NE(records, nullptr);
  uint8_t* record2 = records + 2 * 392;
  std::memset(record2 + 354, 0xAB, 2);
  std::memset(record2 + 380, 0xCD, 12);
  WriteDispatch(2, 0x1234, 0xDEADBEEF, 0x0102030405060708, -2, 7);
  const uint8_t want[] = {0x34, 0x12, 0xAB, 0xAB, 0xEF, 0xBE, 0xAD, 0xDE, 0x08, 0x07,
                          0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00, 0xCD};
  EXPECT_EQ(std::memcmp(record2 + 352, want, sizeof(want)), 0);
  EXPECT_TRUE(IsGroupDispatched(2));
  EXPECT_EQ(GetDispatchMissionId(2), 0x1234);
  EXPECT_EQ(GetDispatchSeed(2), 0xDEADBEEFu);
  EXPECT_EQ(GetDispatchStartTime(2), 0x0102030405060708);
  EXPECT_EQ(GetDispatchReturnTime(2), -2);
  EXPECT_EQ(GetDispatchItemsUsed(2), 7);
  EXPECT_FALSE(GetDispatchMission(2)) << "no mission table: no record";
  EXPECT_EQ(GetDispatchMissionName(2), "");

  // Indices outside the four groups neither read nor write.
  std::vector<uint8_t> around(records + 3 * 392, records + 4 * 392 + 64);
  for (int bad : {-1, 4}) {
    WriteDispatch(bad, 9, 9, 9, 9, 9);
    ClearDispatch(bad);
    EXPECT_FALSE(IsGroupDispatched(bad));
    EXPECT_EQ(GetDispatchReturnTime(bad), 0);
    EXPECT_STREQ(GetGroupSaveName(bad), "");
    EXPECT_EQ(GetPlayerGroup(bad), nullptr);
  }
  EXPECT_EQ(std::vector<uint8_t>(records + 3 * 392, records + 4 * 392 + 64), around)
      << "group 3 and the bytes after the records are untouched";

  ClearDispatchIfActive(1);
  ClearDispatchIfActive(2);
  const uint8_t cleared[] = {0x00, 0x00, 0xAB, 0xAB};
  EXPECT_EQ(std::memcmp(record2 + 352, cleared, sizeof(cleared)), 0);
  for (size_t at = 356; at < 380; ++at) EXPECT_EQ(record2[at], 0) << at;
  for (size_t at = 380; at < 392; ++at) EXPECT_EQ(record2[at], 0xCD) << at;
  EXPECT_FALSE(IsGroupDispatched(2));
}

TEST_F(ObserverTest, StatesFollowTheReturnTimeAgainstTheInjectedClock) {
  IStateObserver& states = GetStateObserver();
  WriteDispatch(1, 10, 0, 0, 1000, 0);
  WriteDispatch(3, 11, 0, 0, 2000, 2);
  // Before any reading a dispatched group is out for 999 hours.
  states.Refresh();
  EXPECT_FALSE(states.GetNow().has_value());
  EXPECT_EQ(states.GetState(1), kOut);
  EXPECT_EQ(states.GetRemaining(1), 3596400);
  EXPECT_EQ(states.GetShownRemaining(1), std::nullopt);
  EXPECT_EQ(states.GetShownRemaining(0), std::optional<int64_t>(0));
  EXPECT_EQ(states.FormatRemaining(1), "－－－：－－：－－");
  EXPECT_EQ(states.FormatRemaining(0), "　　０：００：００");
  // The current time is the clock's reading now, not the observer's
  // stored one.
  EXPECT_EQ(GetCurrentTime(), std::nullopt);
  now_ = 1234;
  EXPECT_EQ(GetCurrentTime(), 1234);
  EXPECT_FALSE(states.GetNow().has_value());
  now_.reset();

  struct Case {
    int64_t now;
    int32_t state1, state3;
    int64_t remaining1;
    int32_t returned;
    std::optional<int32_t> firstReturned;
  };
  const Case cases[] = {
      {999, kOut, kOut, 1, 0, std::nullopt},
      {1000, kOut, kOut, 0, 0, std::nullopt},  // equal to now: still out
      {1001, kReturned, kOut, 0, 1, 1},
      {2001, kReturned, kReturned, 0, 2, 1},
      {-5, kOut, kOut, 1005, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    now_ = c.now;
    states.Refresh();
    EXPECT_EQ(states.GetNow(), std::optional<int64_t>(c.now));
    EXPECT_EQ(states.GetState(0), kNotDispatched);
    EXPECT_EQ(states.GetState(1), c.state1);
    EXPECT_EQ(states.GetState(3), c.state3);
    EXPECT_EQ(states.GetState(7), kNotDispatched);
    EXPECT_EQ(states.GetRemaining(1), c.remaining1);
    EXPECT_EQ(states.GetShownRemaining(1), std::optional<int64_t>(c.remaining1));
    EXPECT_EQ(states.GetRemaining(0), 0);
    EXPECT_EQ(states.CountReturned(), c.returned);
    EXPECT_EQ(states.HasReturned(), c.returned > 0);
    EXPECT_EQ(states.FindInState(kReturned), c.firstReturned);
    EXPECT_EQ(states.CountInState(kNotDispatched), 2);
    EXPECT_EQ(states.FindInState(kNotDispatched), std::optional<int32_t>(0));
  }
  // A damaged return time far away never overflows the difference.
  WriteDispatch(1, 10, 0, 0, INT64_MAX, 0);
  now_ = INT64_MIN + 1;
  states.Refresh();
  EXPECT_EQ(states.GetRemaining(1), INT64_MAX);
}

TEST_F(ObserverTest, ItemsAreSpentOnlyFromTheStockAndTheCountersStayInRange) {
  IItemObserver& items = GetItemObserver();
  Briefing::SetTimeItems(3);
  Briefing::SetTimeItemsUsed(99998);
  items.Refresh();
  EXPECT_EQ(items.GetStock(), 3);
  for (int32_t refused : {4, -1}) {
    native::testing::LogCapture log;
    EXPECT_FALSE(items.Consume(refused));
    EXPECT_EQ(log.Text(), ItemObserver::kConsumeFailed);
  }
  EXPECT_EQ(Briefing::GetTimeItems(), 3);
  EXPECT_EQ(Briefing::GetTimeItemsUsed(), 99998);
  EXPECT_TRUE(items.Consume(0));
  EXPECT_EQ(Briefing::GetTimeItemsUsed(), 99998);
  EXPECT_TRUE(items.Consume(3));
  EXPECT_EQ(items.GetStock(), 0);
  EXPECT_EQ(Briefing::GetTimeItems(), 0);
  EXPECT_EQ(Briefing::GetTimeItemsUsed(), 99999) << "the used total stops at 99,999";

  items.AddItems(10);
  EXPECT_EQ(items.GetStock(), 10);
  items.AddItems(2000);
  EXPECT_EQ(items.GetStock(), 999);
  items.AddItems(-5000);
  EXPECT_EQ(items.GetStock(), 0);
}

TEST(NetworkObserverTest, OnlineOnlyWhileThePlatformSaysThePlayerIsLoggedOn) {
  testsupport::TempDataHome home;
  EXPECT_FALSE(GetNetworkObserver().IsOnline()) << "no platform client";
  ASSERT_TRUE(native::client::Init());
  EXPECT_TRUE(GetNetworkObserver().IsOnline());
  setenv("TAVIS_CLIENT_LOGGED_ON", "0", 1);
  EXPECT_FALSE(GetNetworkObserver().IsOnline());
  unsetenv("TAVIS_CLIENT_LOGGED_ON");
  native::client::Shutdown();
}

}  // namespace
}  // namespace GroupDispatch
