#include "common/source/module/battle/battleresident.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace Btl {
namespace {

// Steps the start-up a frame at a time until it is done.
void RunStartUp() {
  ResetResidentInit();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (InitializeResidentData()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the start-up never ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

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
  EXPECT_EQ(Scene::GetBombData(), nullptr);
  EXPECT_EQ(Scene::GetFilterData(), nullptr);
  EXPECT_EQ(Scene::GetCockpitBgData(), nullptr);

  SetLaunchMode(kLaunchFromMap);
  SetHandOverState(kHandOverReleased);
  folder.Write("data/battle/scene/x.asp", "scene");
  ASSERT_NE(GetFileCache().Get("data/battle/scene/x.asp"), nullptr);
  GetFileCache().SetBudget(10);
  Shutdown();
  EXPECT_EQ(GetFileCache().GetCount(), 0u) << "the battle's stores go with the map";
  EXPECT_EQ(GetFileCache().GetBudget(), FileCache::kDefaultBudget);
  EXPECT_EQ(GetResidentStep(), kResidentRequest);
  EXPECT_FALSE(AreBattleTablesLoaded());
  EXPECT_EQ(GetLaunchMode(), kLaunchNone);
  EXPECT_EQ(GetHandOverState(), kHandOverIdle);
}

// The start-up loads the battle scene tables the sample data generator
// writes; a damaged one stays absent without stopping the others, and the
// map's end releases them so that the next start-up reads the files again.
TEST(BattleResidentTest, TheStartUpLoadsTheSampleSceneTablesAndTheMapsEndReleasesThem) {
  ScriptTest::DataFolder folder;
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder.Root(), "import battlescenes; battlescenes.build('.')", &generated))
      << generated;
  Shutdown();

  RunStartUp();
  ASSERT_NE(Scene::GetBombData(), nullptr);
  // Letter a, group 1, effect 0 against the sample background's bomb
  // number 1.
  EXPECT_EQ(Scene::GetBombData()->EffectPath(Scene::BombFamilyKey(0, 1, 0), 1),
            "data/battle/effects/23/23_01_000_01.fgv");
  ASSERT_NE(Scene::GetFilterData(), nullptr);
  const Scene::SceneFilterSet* filter = Scene::GetFilterData()->Find(1);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->upper.angle, 90.0f);
  EXPECT_EQ(filter->Blend(0.0f).colorMode, 1);
  ASSERT_NE(Scene::GetCockpitBgData(), nullptr);
  EXPECT_EQ(Scene::GetCockpitBgData()->Value(uint32_t{'A'} << 24 | uint32_t{'B'} << 16 | 12),
            "cb_001");

  Shutdown();
  EXPECT_EQ(Scene::GetBombData(), nullptr);
  folder.Write("data/battle/table/filter_table.atp", std::string("\xC2\x3E\x7F", 3));
  RunStartUp();
  EXPECT_NE(Scene::GetBombData(), nullptr);
  EXPECT_EQ(Scene::GetFilterData(), nullptr) << "a length past the end";
  EXPECT_NE(Scene::GetCockpitBgData(), nullptr);
  Shutdown();
}

}  // namespace
}  // namespace Btl
