#include "common/source/module/battle/battleresident.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/system/script/testsupport/datafolder.h"

namespace Btl {
namespace {

// The map's start-up steps the resident data once per frame; it ends
// whatever files there are (none here: every table is left unset), a new
// start-up in the middle starts it again, and the map's end releases it.
TEST(BattleResidentTest, TheStartUpEndsWithoutItsFilesAndTheMapsEndReleasesIt) {
  ScriptTest::DataFolder folder;
  ResetResidentInit();
  ASSERT_EQ(GetResidentStep(), kResidentRequest);
  EXPECT_TRUE(InitializeResidentData());
  EXPECT_EQ(GetResidentStep(), kResidentAdopt);
  ResetResidentInit();
  EXPECT_EQ(GetResidentStep(), kResidentRequest) << "not done: starts again";

  // A call per frame; the files are read on the file layer's thread.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (InitializeResidentData()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the start-up never ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(GetResidentStep(), kResidentDone);
  EXPECT_TRUE(AreBattleTablesLoaded());
  EXPECT_EQ(GetVoiceTable().SpeakerCount(), 0u);

  SetLaunchMode(kLaunchFromMap);
  SetHandOverState(kHandOverReleased);
  Shutdown();
  EXPECT_EQ(GetResidentStep(), kResidentRequest);
  EXPECT_FALSE(AreBattleTablesLoaded());
  EXPECT_EQ(GetLaunchMode(), kLaunchNone);
  EXPECT_EQ(GetHandOverState(), kHandOverIdle);
}

}  // namespace
}  // namespace Btl
