#pragma once
// The battle HUD over the sample battle: a fresh data folder with the sample
// tables, preset, scenes and master data and the HUD's layout packages, on a
// shown window; and the HUD's pieces over a slate of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/battlepreset.h"
#include "common/source/module/battle/battletasks.h"
#include "common/source/module/battle/hud/uipanels.h"
#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/hud/uisublist.h"
#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/slate.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/battle/wipes.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/layoutsample/samplelayouts.h"

#include "common/source/module/battle/hud/ui.h"

namespace Btl {

inline bool g_hudNamesHidden = false;

inline std::vector<std::string> HudLines(const native::testing::LogCapture& log,
                                         const std::string& part) {
  std::vector<std::string> lines;
  for (const std::string& line : log.Messages()) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The sample battle (tables, preset, scenes, master data) and the HUD's
// layout packages in a fresh data folder, on a shown window.
class BattleHudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownUiResources();  // the HUD's layout is read from this folder
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(),
        "import battletables, models, battlescenes, masterdata, sounds; battletables.build('.'); "
        "models.build('.'); battlescenes.build('.'); masterdata.build('.'); "
        "sounds.write('data/sound/voice/btl/voice_table.tbl', sounds.voice_table())",
        &generated))
        << generated;
    ASSERT_TRUE(EffectWriter::WriteSampleEffects(folder_.Root()));
    LayoutSample::PutBuiltSamplePackage(folder_, LayoutSample::kBattleUiPackagePath,
                                        LayoutSample::BuildBattleUiPackage);
    folder_.Write(
        std::string("data/layout/external/") + LayoutSample::kBattleHpBarLayoutName + ".zip",
        LayoutSample::BuildBattleHpBarPackage());
    folder_.Write(
        std::string("data/layout/external/") + LayoutSample::kBattleDamageDigitLayoutName + ".zip",
        LayoutSample::BuildBattleDamageDigitPackage());
    for (const char* side : {"1P", "2P"}) {
      folder_.Write(std::string("data/layout/external/") + side + "_sub.zip",
                    LayoutSample::BuildBattleSubPanelPackage(side));
    }
    // The start-up's string tables: the machine and weapon names.
    ASSERT_TRUE(Language::LoadTable("MachineSpecList"));
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(LoadPresetFile(PresetPath("sample").c_str(), &record_.preset));
    RequestBattleTables();
    EXPECT_FALSE(AdoptBattleTables(true));
    ASSERT_TRUE(AreBattleTablesLoaded());
    SetAssetLoaderState(0);
    SetMapWipeLoadState(0);
    g_hudNamesHidden = false;
    SetUiNamesHiddenQuery([] { return g_hudNamesHidden; });
    opened_ = screen_.Open();
  }
  void TearDown() override {
    host_.KillAllChildren();
    SetUiNamesHiddenQuery(nullptr);
    ShutdownUiResources();
    ResetBattleTables();
    SetLaunchMode(kLaunchNone);
    SetHandOverState(kHandOverIdle);
    SetAssetLoaderState(0);
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
    screen_.Close();
  }

  // Runs the battle to its end, the map's half of the hand-over answered;
  // `watch` sees each frame. False after 90 s, a bound only a hang
  // reaches (the sample battle plays its attack, the enemy's destruction
  // and the result, its scenes drawn with their background).
  bool PlayBattle(const std::function<void()>& watch) {
    SetLaunchMode(kLaunchPresetFile);
    EXPECT_TRUE(host_.AddChild(
        TaskCreateInfo(new Loader, "Btl::Loader From TMap", reinterpret_cast<intptr_t>(&record_)),
        0));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (int frame = 0; host_.GetFirstChild() != nullptr; ++frame) {
      if (std::chrono::steady_clock::now() >= until) return false;
      Input::ButtonState buttons{};
      host_.Update(TaskUpdateParam{&buttons, nullptr, 1.0f / 60.0f});
      // Every fourth frame is drawn: the HUD draws its package and flash
      // into the 2-D layer. No picture is read, so it ends unseen.
      if (opened_ && frame % 4 == 0) LayoutTest::Screen::UnseenFrame([this] { host_.Draw(); });
      if (GetHandOverState() == kHandOverRelease) SetHandOverState(kHandOverReleased);
      if (GetHandOverState() == kHandOverReload) SetHandOverState(kHandOverReloaded);
      watch();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  static LayoutAnime::LayAniPackage* Package() {
    return GetUiLayoutManager().FindPackage(kUiPackageName);
  }
  static std::string Text(const char* layout, const char* node) {
    return Package()->GetNodeText(layout, node)->GetText();
  }
  static std::string EffectText(const char* layout, const char* node) {
    return Package()->GetNodeEffectText(layout, node)->GetText();
  }
  static bool Shown(const char* layout, const char* node) {
    return Package()->GetNodeFolder(layout, node)->IsVisible();
  }

  ScriptTest::DataFolder folder_;
  LayoutTest::Screen screen_;
  bool opened_ = false;
  TaskTest::HostTask host_;
  PresetRecord record_;
};

// sample tables and the HUD's packages.
class BattleHudPiecesTest : public BattleHudTest {
 protected:
  void SetUp() override {
    BattleHudTest::SetUp();
    SetMapRestored(false);
    const int32_t hps[2][3] = {{3000, 1200, 800}, {2000, 1500, 900}};
    for (int side = 0; side < 2; ++side) {
      slate_.requests[side].resize(3);
      for (int i = 0; i < 3; ++i) {
        SceneRequest& q = slate_.requests[side][i];
        q.hp = q.maxHp = hps[side][i];
        q.hitCount = 1;
        q.attackDamage = q.baseDamage = 500;
      }
    }
    slate_.requests[1][0].armyCode = 3;  // an enemy: side 0 is drawn as 1P
    slate_.records.push_back(std::make_unique<Scene::SceneRecord>());
  }
  void TearDown() override {
    UiTaskEnd();
    SetMapRestored(false);
    SetCurrentHudMode(0);
    slate_.Clear();
    BattleHudTest::TearDown();
  }
  // Frames of 1/60 s until `done` holds (false after 10 s or when the HUD
  // asks to end).
  static bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (UiTaskUpdate(1.0f / 60.0f)) return false;
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static bool Frames(int count) {
    for (int i = 0; i < count; ++i) {
      if (UiTaskUpdate(1.0f / 60.0f)) return false;
    }
    return true;
  }
  bool StartHud() {
    UiTaskStart(&slate_);
    return RunUntil([] { return GetUiHudState() == kUiPlaying; });
  }

  Slate slate_;
};

}  // namespace Btl
