#include "native/client/clientstats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "native/client/clientfiles.h"
#include "native/client/clientpayload.h"
#include "native/client/clientuser.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"

namespace client = native::client;

namespace {

// Records the statistics callbacks in arrival order, as text.
struct StatsLog {
  struct Hook : client::CallbackBase {
    Hook(StatsLog* log, int id) : log(log), id(id) {}
    void Run(const void* data, size_t size, bool) override {
      EXPECT_EQ(std::this_thread::get_id(), log->owner);
      if (id == client::UserStatsReceived::kCallbackId) {
        client::UserStatsReceived r{};
        ASSERT_TRUE(client::FromPayload(data, size, &r));
        log->steamId = r.steamId;
        log->lines.push_back("received " + std::to_string(r.result));
      } else if (id == client::UserStatsStored::kCallbackId) {
        client::UserStatsStored r{};
        ASSERT_TRUE(client::FromPayload(data, size, &r));
        log->lines.push_back("stored " + std::to_string(r.result));
      } else {
        client::UserAchievementStored r{};
        ASSERT_TRUE(client::FromPayload(data, size, &r));
        log->lines.push_back(std::string("achievement ") + r.achievementName + " " +
                             std::to_string(r.maxProgress));
      }
    }
    StatsLog* log;
    int id;
  };
  StatsLog() {
    for (Hook* h : {&received, &stored, &achievement}) client::RegisterCallback(h, h->id);
  }
  ~StatsLog() {
    for (Hook* h : {&received, &stored, &achievement}) client::UnregisterCallback(h);
  }
  std::vector<std::string> Take() {
    client::RunCallbacks();
    return std::exchange(lines, {});
  }
  std::thread::id owner = std::this_thread::get_id();
  std::vector<std::string> lines;
  uint64_t steamId = 0;
  Hook received{this, client::UserStatsReceived::kCallbackId};
  Hook stored{this, client::UserStatsStored::kCallbackId};
  Hook achievement{this, client::UserAchievementStored::kCallbackId};
};

using Lines = std::vector<std::string>;

bool Achieved(const char* name) {
  bool achieved = false;
  EXPECT_TRUE(client::UserStats()->GetAchievement(name, &achieved)) << name;
  return achieved;
}

class ClientStatsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(client::Init()); }
  void TearDown() override { client::Shutdown(); }

  // Shutdown and Init again over the same data folder, then request the
  // stats; returns the callbacks seen.
  Lines Restart() {
    client::Shutdown();
    EXPECT_TRUE(client::Init());
    StatsLog log;
    EXPECT_TRUE(client::UserStats()->RequestCurrentStats());
    return log.Take();
  }

  std::string StorePath() const { return home.ClientFolder() + "/" + client::kAchievementFileName; }

  testsupport::TempDataHome home;
};

TEST_F(ClientStatsTest, UnlocksAreStoredReportedThroughRunCallbacksAndSurviveARestart) {
  client::UserStatsInterface* stats = client::UserStats();
  ASSERT_NE(stats, nullptr);
  // Nothing works before the stats were requested.
  bool achieved = true;
  EXPECT_FALSE(stats->GetAchievement("A", &achieved));
  EXPECT_FALSE(stats->SetAchievement("A"));
  EXPECT_FALSE(stats->StoreStats());

  StatsLog log;
  ASSERT_TRUE(stats->RequestCurrentStats());
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(log.Take(), (Lines{"received 1"}));
  EXPECT_EQ(log.steamId, client::User()->GetSteamID());

  EXPECT_FALSE(Achieved("A"));
  EXPECT_TRUE(stats->SetAchievement("B"));
  EXPECT_TRUE(stats->SetAchievement("A"));
  EXPECT_TRUE(stats->SetAchievement("A"));
  EXPECT_TRUE(stats->SetAchievement("C"));
  EXPECT_TRUE(stats->ClearAchievement("C"));
  EXPECT_TRUE(Achieved("A"));
  EXPECT_FALSE(stats->SetAchievement(""));
  EXPECT_FALSE(
      stats->SetAchievement(std::string(client::kMaxAchievementNameLength + 1, 'x').c_str()));
  EXPECT_STREQ(stats->GetAchievementDisplayAttribute("A", "name"), "A");
  EXPECT_STREQ(stats->GetAchievementDisplayAttribute("A", "desc"), "");

  ASSERT_TRUE(stats->StoreStats());
  // Stored achievements are reported once, in unlock order; a cleared one
  // is not.
  EXPECT_EQ(log.Take(), (Lines{"stored 1", "achievement B 0", "achievement A 0"}));
  ASSERT_TRUE(stats->StoreStats());
  EXPECT_EQ(log.Take(), (Lines{"stored 1"}));
  const uint64_t id = client::User()->GetSteamID();

  EXPECT_EQ(Restart(), (Lines{"received 1"}));
  EXPECT_TRUE(Achieved("A"));
  EXPECT_TRUE(Achieved("B"));
  EXPECT_FALSE(Achieved("C"));
  EXPECT_EQ(client::User()->GetSteamID(), id);
  // No temporary file is left beside the store.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.ClientFolder())) {
    ++files;
    EXPECT_FALSE(native::IsPartialFileName(entry.path().filename().string())) << entry.path();
  }
  EXPECT_EQ(files, 2);  // the store and the user id
}

// A client that is shut down keeps the unlocks the game never stored.
TEST_F(ClientStatsTest, ShutdownKeepsUnstoredUnlocks) {
  StatsLog log;
  client::UserStats()->RequestCurrentStats();
  client::UserStats()->SetAchievement("LATE");
  log.Take();
  EXPECT_EQ(Restart(), (Lines{"received 1"}));
  EXPECT_TRUE(Achieved("LATE"));
}

// Any damage makes the store read as empty (reported, set aside), never a
// crash or a half-read list; the next store writes a sound file.
TEST_F(ClientStatsTest, DamagedStoreReadsAsEmpty) {
  client::UserStatsInterface* stats = client::UserStats();
  {
    StatsLog log;
    stats->RequestCurrentStats();
    stats->SetAchievement("FIRST");
    stats->SetAchievement("SECOND");
    stats->StoreStats();
    log.Take();
  }
  std::vector<uint8_t> good;
  ASSERT_EQ(client::ReadWholeFile(StorePath(), &good), client::ReadResult::kOk);

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"truncated", [](auto& b) { b.resize(b.size() - 3); }},
      {"wrong magic", [](auto& b) { b[0] = 'X'; }},
      {"flipped name byte", [](auto& b) { b[13] ^= 0x20; }},
      {"trailing bytes", [](auto& b) { b.push_back(0); }},
      {"count too large with fixed check word",
       [](auto& b) {
         b[8] = 200;
         uint32_t sum = client::Fnv1a32(b.data(), b.size() - 4);
         for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = static_cast<uint8_t>(sum >> (8 * i));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    ASSERT_TRUE(client::ReplaceFile(StorePath(), bytes));
    native::testing::LogCapture logged;
    Lines lines = Restart();
    std::string out = logged.Text();
    EXPECT_EQ(lines, (Lines{"received 1"}));
    EXPECT_NE(out.find("achievement store"), std::string::npos) << out;
    EXPECT_FALSE(Achieved("FIRST"));
    EXPECT_FALSE(Achieved("SECOND"));
    EXPECT_TRUE(std::filesystem::exists(StorePath() + ".damaged"));
  }
  // Unlocking again after damage writes a file that reads back.
  client::UserStats()->SetAchievement("THIRD");
  {
    StatsLog log;
    client::UserStats()->StoreStats();
    EXPECT_EQ(log.Take(), (Lines{"stored 1", "achievement THIRD 0"}));
  }
  Restart();
  EXPECT_TRUE(Achieved("THIRD"));
}

// A store that cannot be written is reported as failed; the unlocks stay
// and go out with the next store that works.
TEST_F(ClientStatsTest, FailedStoreIsReportedAndRetriedLater) {
  // A plain file where the client's folder should be.
  std::ofstream(home.Path() + "/TAVIS") << "in the way";
  StatsLog log;
  client::UserStats()->RequestCurrentStats();
  log.Take();
  client::UserStats()->SetAchievement("A");
  native::testing::LogCapture logged;
  ASSERT_TRUE(client::UserStats()->StoreStats());
  EXPECT_EQ(log.Take(), (Lines{"stored 2"}));
  EXPECT_TRUE(Achieved("A"));

  std::filesystem::remove(home.Path() + "/TAVIS");
  ASSERT_TRUE(client::UserStats()->StoreStats());
  EXPECT_EQ(log.Take(), (Lines{"stored 1", "achievement A 0"}));
}

}  // namespace
