#include "common/source/module/tmap/core/resource/residentlists.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/poweruplist.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/sourcedir.h"

namespace TMap {
namespace {

// The sample data's generator writes the resident lists; the map's start
// reads them through a real resource manager and file layer.
class ResidentListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DecompressionPool::Start();
    SetRoot(&registry_);
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
    const std::string command = "cd '" + folder_.Root() +
                                "' && python3 -B -c \"import sys; sys.path.insert(0, '" +
                                native::testing::SourceDir() +
                                "/tools/sampledata'); import tmapdata; tmapdata.build('.')\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    DecompressionPool::Stop();
  }
  // Runs the map's frames until the loader has ended, a minute at most.
  bool LoadResidentLists(ResidentLists* lists) {
    registry_.AddTask(new ResourceManager, 100);
    auto* loader = new ResidentListLoader(lists);
    registry_.AddTask(loader, 10);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (registry_.IsTaskAlive(loader) && std::chrono::steady_clock::now() < until) {
      registry_.MergeNewTasks();
      registry_.RunPass(TaskParam{&buttons_, &mouse_, 1.0f / 60.0f, 0});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !registry_.IsTaskAlive(loader);
  }

  ScriptTest::DataFolder folder_;
  TaskRegistry registry_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
};

TEST_F(ResidentListsTest, TheSampleListsLoadAndAnswerTheirLookups) {
  ResidentLists lists;
  native::testing::LogCapture logged;
  // The map plays the sample's first stage: its minimap dictionary comes last.
  GetCurrentStageRecord().stageNumber = 1011;
  const bool loaded = LoadResidentLists(&lists);
  GetCurrentStageRecord().stageNumber = 0;
  ASSERT_TRUE(loaded);
  ASSERT_NE(lists.mapTypes, nullptr);
  EXPECT_NE(lists.mapTypes->Find(4), nullptr);
  EXPECT_EQ(lists.effects.GetEffectName(3), "tmap_explode");
  EXPECT_EQ(lists.effects.GetEffectName(10015), "tmap_levelup") << "the status marker";
  EXPECT_EQ(lists.effects.GetSsaEffectName(101), "ssa_warp");
  // The map weapons belong to the warships of the sample master data.
  EXPECT_EQ(lists.effects.GetMapWeaponCount(), 2u);
  EXPECT_EQ(lists.effects.GetMapWeaponEffectName("G1400W00100"), "mw_g1400w00100");
  EXPECT_EQ(lists.effects.GetMapWeaponKind("G1400W00100"), 2);
  EXPECT_TRUE(lists.effects.IsMapWeaponKomaAnime("G1300W00100"));
  EXPECT_TRUE(lists.movies.IsBgmFade(0, 3));
  EXPECT_FALSE(lists.movies.IsBgmFade(1, 3));
  EXPECT_FALSE(logged.Contains("[TMapEffectList]")) << logged.Text();
  EXPECT_FALSE(logged.Contains("[TMapMovieList]")) << logged.Text();
  // The sample data holds the resident packages: they all load and stay.
  EXPECT_FALSE(logged.Contains("[TMapInitialize]")) << logged.Text();
  auto* manager = dynamic_cast<ResourceManager*>(registry_.FindTask(TaskType::kResourceManager));
  ASSERT_NE(manager, nullptr);
  auto common = std::dynamic_pointer_cast<TxdLoader>(
      manager->FindLoader(ResourceLoader::kKindTextureDictionary, ResourceManager::kDictionaryMap,
                          ResourceManager::kCommonDictionary));
  ASSERT_NE(common, nullptr);
  ASSERT_TRUE(common->IsReady());
  for (const char* name : {"cursor", "marker_N", "marker_AL", "marker_TL", "multi_lock", "shadow"})
    EXPECT_NE(common->FindTexture(name), nullptr) << name;
  uint32_t size = 0;
  EXPECT_NE(manager->GetCommonLuaData("lock.luac", &size), nullptr);
  EXPECT_GT(size, 0u);
  for (const char* path :
       {ResourceManager::kLayoutPackagePath, ResourceManager::kEffectPackagePath}) {
    auto package = std::dynamic_pointer_cast<PkdLoader>(
        manager->FindLoader(ResourceLoader::kKindPkd, 0, path));
    ASSERT_NE(package, nullptr) << path;
    EXPECT_TRUE(package->IsReady()) << path;
    EXPECT_NE(package->GetPackage(), nullptr) << path;
  }

  auto miniMap = std::dynamic_pointer_cast<TxdLoader>(manager->FindLoader(
      ResourceLoader::kKindTextureDictionary, ResourceManager::kDictionaryMiniMap, "001_011"));
  ASSERT_NE(miniMap, nullptr);
  EXPECT_TRUE(miniMap->IsReady());
  for (const char* name : {"map0", "map1"}) EXPECT_NE(miniMap->FindTexture(name), nullptr) << name;

  PowerUpList powerUps;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!powerUps.IsLoaded() && std::chrono::steady_clock::now() < until) {
    powerUps.Load();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(powerUps.IsLoaded());
  const std::vector<PowerUpRecord> stage = powerUps.Find(1010, 2);
  ASSERT_EQ(stage.size(), 3u) << "one per enemy unit of the stage";
  EXPECT_EQ(stage[0].unitKey, "G1400U00100");
  EXPECT_EQ(stage[0].tension, 5);
  EXPECT_FALSE(stage[0].specText.empty());
}

// A missing list is named once and the start goes on with the others.
TEST_F(ResidentListsTest, AMissingListGivesOneDiagnosticAndTheOthersStillLoad) {
  std::filesystem::remove(folder_.Absolute(EffectList::kEffectListPath));
  ResidentLists lists;
  native::testing::LogCapture logged;
  ASSERT_TRUE(LoadResidentLists(&lists));
  const std::string line =
      "[TMapInitialize] ファイルを読み込めません。(data/tmap/resident/effectList.dat)\n";
  const std::string text = logged.Text();
  ASSERT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << "once";
  EXPECT_EQ(lists.effects.GetEffectCount(), 0u);
  EXPECT_EQ(lists.effects.GetMapWeaponCount(), 2u);
  EXPECT_TRUE(lists.movies.IsBgmFade(1, 1));
  EXPECT_NE(lists.mapTypes, nullptr);
}

}  // namespace
}  // namespace TMap
