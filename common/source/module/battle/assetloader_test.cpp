#include "common/source/module/battle/assetloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/source/module/battle/battleresident.h"
#include "common/source/module/battle/battletasks.h"
#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/mapwipe.h"
#include "common/source/module/battle/resourcecache.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/effectwriter/sampleeffects.h"

namespace Btl {
namespace {

constexpr const char* kBackgroundScene = "data/battle/bg/scene/1.asp";

// The sample battle scenes (the background scene "1" among them), the
// model they show and the wipe packages, in a fresh data folder.
class BtlAssetLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(), "import models, battlescenes; models.build('.'); battlescenes.build('.')",
        &generated))
        << generated;
    for (const EffectWriter::WipePackage& p : EffectWriter::BuildWipePackages()) {
      folder_.Write(p.path, p.package);
    }
    for (const EffectWriter::WipePackage& p : EffectWriter::BuildHudEffectPackages()) {
      folder_.Write(p.path, p.package);
    }
    SetAssetLoaderState(0);
  }
  void TearDown() override { Shutdown(); }

  // Main-thread frames (running posted jobs) until the state is reached;
  // false after 30 s.
  static bool AwaitState(int32_t state) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (GetAssetLoaderState() != state) {
      if (std::chrono::steady_clock::now() >= until) return false;
      MainThreadQueue::RunOne();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  ScriptTest::DataFolder folder_;
};

// The thread preloads every map wipe (a missing one is skipped after its
// start line), the HUD's effects (which the HUD then finds loaded) and
// every background scene, set up; the names are kept once each in
// first-use order; it runs once per map; the map's end joins it, waits for
// its sound bank job and releases everything.
TEST_F(BtlAssetLoaderTest, ThePreloadFillsTheStoresOnceAndTheMapsEndReleasesThem) {
  MapBattleAssets assets;
  for (const char* name : {"1", "1", ""}) assets.backgrounds.Insert(name);
  for (const char* name : {"01_space", "absent", "01_space", "02_ground"}) {
    assets.mapWipes.Insert(name);
  }
  ASSERT_EQ(assets.backgrounds.Size(), 1u);
  ASSERT_EQ(assets.mapWipes.Names(), (std::vector<std::string>{"01_space", "absent", "02_ground"}));

  native::testing::LogCapture log;
  ASSERT_TRUE(StartAssetLoader(assets));
  EXPECT_FALSE(StartAssetLoader(assets)) << "running: nothing";
  ASSERT_TRUE(AwaitState(5)) << "state " << GetAssetLoaderState();
  EXPECT_FALSE(StartAssetLoader(assets)) << "once per map";

  EXPECT_NE(GetWipeCache().Find("01_space"), nullptr);
  EXPECT_NE(GetWipeCache().Find("02_ground"), nullptr);
  EXPECT_EQ(GetWipeCache().Find("absent"), nullptr);
  EXPECT_NE(GetPreloadedScenes().Find(kBackgroundScene), nullptr);
  ASSERT_TRUE(AreUiEffectsReady());
  WipeEffect* hudEffects[kUiEffectCount] = {};
  for (int i = 0; i < kUiEffectCount; ++i) {
    hudEffects[i] = GetUiEffect(static_cast<UiEffect>(i));
    EXPECT_NE(hudEffects[i], nullptr) << i;
  }
  // The HUD of a battle finds them loaded: it only loads its chips.
  StartUiResources(nullptr);
  EXPECT_EQ(GetUiLayoutStatus(), 2);
  EXPECT_EQ(GetUiEffect(UiEffect::kBase), hudEffects[0]);
  const std::string text = log.Text();
  for (const char* line : {"[戦闘ローダ]マップワイプ「01_space」のロード完了",
                           "[戦闘ローダ]マップワイプ「absent」のロード開始",
                           "[戦闘ローダ]UIのロード完了", "[戦闘ローダ]BGシーン「1」のロード完了"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.find("「absent」のロード完了"), std::string::npos) << text;

  // The map's end: the bank job, when no frame has run it yet, runs in its
  // idle frames; then everything goes.
  Shutdown();
  EXPECT_EQ(GetAssetSeBank(), nullptr);
  EXPECT_EQ(GetAssetLoaderState(), 0);
  EXPECT_EQ(GetWipeCache().GetCount(), 0u);
  EXPECT_EQ(GetPreloadedScenes().GetCount(), 0u);
  EXPECT_EQ(GetUiLayoutStatus(), 0);
  EXPECT_EQ(GetUiEffect(UiEffect::kOver), nullptr);
  EXPECT_EQ(MainThreadQueue::QueuedCount(), 0u);
}

// A map whose cells use no battle background ends the thread at once with
// state 0 (battles then load their own wipes); the map's end in the middle
// of the preload stops the thread between steps and keeps nothing.
TEST_F(BtlAssetLoaderTest, AMapWithoutBackgroundsEndsAtOnceAndTheMapsEndCancels) {
  ASSERT_TRUE(StartAssetLoader(MapBattleAssets{}));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (GetAssetLoaderState() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(GetAssetLoaderState(), 0);
  Shutdown();

  // Twenty wipes take the thread well over the moment the map ends.
  MapBattleAssets assets;
  assets.backgrounds.Insert("1");
  const std::string package =
      EffectWriter::BuildWipePackages().front().package;  // any complete wipe
  for (int i = 0; i < 20; ++i) {
    const std::string name = "w" + std::to_string(i);
    folder_.Write("data/battle/bg/wipe/map/" + name + ".zip", package);
    assets.mapWipes.Insert(name);
  }
  native::testing::LogCapture log;
  ASSERT_TRUE(StartAssetLoader(assets));
  const auto started = std::chrono::steady_clock::now();
  Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(log.Text().find("「w19」のロード開始"), std::string::npos) << log.Text();
  EXPECT_EQ(log.Text().find("BGシーン"), std::string::npos) << log.Text();
  EXPECT_EQ(GetPreloadedScenes().GetCount(), 0u);
  EXPECT_EQ(GetWipeCache().GetCount(), 0u);
  EXPECT_EQ(GetAssetLoaderState(), 0);
}

}  // namespace
}  // namespace Btl
