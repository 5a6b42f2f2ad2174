#include "common/source/system/network/statsandachievements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "native/client/clientpayload.h"
#include "native/client/clientstats.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"

namespace client = native::client;
using Network::StatsAndAchievements;

namespace {

bool PlatformHas(const char* name) {
  bool achieved = false;
  return client::UserStats()->GetAchievement(name, &achieved) && achieved;
}

class StatsAndAchievementsTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }

  // Start-up and shutdown as the game does them (client first, then the
  // achievements client; the reverse at the end).
  void Start() {
    ASSERT_TRUE(client::Init());
    ASSERT_TRUE(StatsAndAchievements::Create());
  }
  void Stop() {
    StatsAndAchievements::Release();
    client::Shutdown();
  }
  // One frame: the service, then the platform callbacks. Returns what was
  // printed.
  std::string Frame() {
    native::testing::LogCapture logged;
    StatsAndAchievements::Service();
    client::RunCallbacks();
    return logged.Text();
  }

  testsupport::TempDataHome home;
};

TEST_F(StatsAndAchievementsTest, UnlockIsStoredOnALaterFrameAndReadBackAfterARestart) {
  StatsAndAchievements* self = StatsAndAchievements::Get();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(Frame(), "Received stats and achievements from Steam\n");
  EXPECT_TRUE(self->IsReceived());
  EXPECT_STREQ(StatsAndAchievements::Entry(7).displayName, "ACHIEVEMENT_07");

  StatsAndAchievements::Unlock(0);
  EXPECT_FALSE(self->IsStorePending());
  StatsAndAchievements::Unlock(7);
  StatsAndAchievements::Unlock(39);  // out of range: ignored
  EXPECT_TRUE(StatsAndAchievements::Entry(7).achieved);
  EXPECT_TRUE(self->IsStorePending());
  EXPECT_EQ(Frame(), "StoreStats - success\nAchievement 'ACHIEVEMENT_07' unlocked!\n");
  EXPECT_FALSE(self->IsStorePending());
  EXPECT_EQ(Frame(), "");  // nothing more to store

  Stop();
  Start();
  EXPECT_FALSE(StatsAndAchievements::Entry(7).achieved);
  Frame();
  EXPECT_TRUE(StatsAndAchievements::Entry(7).achieved);
  EXPECT_FALSE(StatsAndAchievements::Entry(6).achieved);
}

TEST_F(StatsAndAchievementsTest, LastOfTheThirtyEightUnlocksTheMasterInTheSameCall) {
  Frame();
  for (int n = 1; n <= 37; ++n) StatsAndAchievements::Unlock(n);
  EXPECT_FALSE(PlatformHas(Network::kMasterAchievementName));
  StatsAndAchievements::Unlock(38);
  EXPECT_TRUE(PlatformHas(Network::kMasterAchievementName));
  EXPECT_TRUE(StatsAndAchievements::Entry(0).achieved);
  const std::string out = Frame();
  EXPECT_NE(out.find("Achievement 'MERIDIAN_FRONT' unlocked!\n"), std::string::npos);
}

// The platform refuses unlocks before the stats arrive; they are made again
// once the stats are in instead of being lost.
TEST_F(StatsAndAchievementsTest, UnlockBeforeTheStatsArriveIsKept) {
  StatsAndAchievements::Unlock(3);
  EXPECT_EQ(Frame(), "Received stats and achievements from Steam\n");
  EXPECT_TRUE(StatsAndAchievements::Entry(3).achieved);
  EXPECT_TRUE(PlatformHas("ACHIEVEMENT_03"));
  EXPECT_EQ(Frame(), "StoreStats - success\nAchievement 'ACHIEVEMENT_03' unlocked!\n");
}

TEST_F(StatsAndAchievementsTest, CallbacksForOtherGamesOrWithFailuresAreHandledAsTheySay) {
  struct Case {
    int id;
    uint64_t gameId;
    int32_t result;
    const char* printed;
    bool received;
  } cases[] = {
      {client::UserStatsReceived::kCallbackId, 12345, client::kResultOK, "", false},
      {client::UserStatsReceived::kCallbackId, 0, client::kResultFail, "RequestStats - failed, 2\n",
       false},
      {client::UserStatsStored::kCallbackId, 0, client::kResultFail, "StoreStats - failed, 2\n",
       false},
      {client::UserStatsStored::kCallbackId, 0, client::kResultInvalidParam,
       "StoreStats - some failed to validate\n", false},
      {client::UserStatsStored::kCallbackId, 99, client::kResultOK, "", false},
  };
  // The platform is not asked: these are the only callbacks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    if (c.id == client::UserStatsReceived::kCallbackId)
      client::PostCallback(c.id,
                           client::ToPayload(client::UserStatsReceived{c.gameId, c.result, 1}));
    else
      client::PostCallback(c.id, client::ToPayload(client::UserStatsStored{c.gameId, c.result}));
    native::testing::LogCapture logged;
    client::RunCallbacks();
    EXPECT_EQ(logged.Text(), c.printed);
    EXPECT_EQ(StatsAndAchievements::Get()->IsReceived(), c.received);
  }
  client::UserAchievementStored progress{};
  std::memset(progress.achievementName, 'N', sizeof(progress.achievementName));  // not terminated
  progress.curProgress = 3;
  progress.maxProgress = 10;
  client::PostCallback(client::UserAchievementStored::kCallbackId, client::ToPayload(progress));
  native::testing::LogCapture logged;
  client::RunCallbacks();
  EXPECT_EQ(logged.Text(),
            "Achievement '" + std::string(128, 'N') + "' progress callback, (3,10)\n");
}

TEST(StatsAndAchievementsLifetimeTest, WithoutInstanceOrClientNothingHappens) {
  StatsAndAchievements::Unlock(5);  // no instance
  StatsAndAchievements::Service();
  EXPECT_EQ(StatsAndAchievements::Get(), nullptr);

  // Without a platform client the request is given up for good.
  ASSERT_TRUE(StatsAndAchievements::Create());
  StatsAndAchievements::Service();
  EXPECT_TRUE(StatsAndAchievements::Get()->IsRequested());
  EXPECT_FALSE(StatsAndAchievements::Get()->IsReceived());
  StatsAndAchievements::Unlock(5);
  EXPECT_TRUE(StatsAndAchievements::Entry(5).achieved);
  StatsAndAchievements::Service();  // nothing to store into
  EXPECT_TRUE(StatsAndAchievements::Get()->IsStorePending());
  StatsAndAchievements::Release();
  StatsAndAchievements::Release();  // twice is harmless
}

}  // namespace
