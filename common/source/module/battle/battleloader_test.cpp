#include "common/source/module/battle/battleloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/battle/assetloader.h"
#include "common/source/module/battle/battleflow.h"
#include "common/source/module/battle/battlepreset.h"
#include "common/source/module/battle/battleresident.h"
#include "common/source/module/battle/battletasks.h"
#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/slate.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "engine/layer/defaultlayers.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/renderer.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "native/window.h"
#include "tools/effectwriter/sampleeffects.h"

namespace Btl {
namespace {

using UnitSlot = BattlePreset::UnitSlot;

// The sample data's battle tables and preset in a fresh data folder; the
// tables are read and adopted as the map's start-up does.
class BattleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(), "import battletables; battletables.build('.')", &generated))
        << generated;
    ASSERT_TRUE(LoadPresetFile(PresetPath("sample").c_str(), &record_.preset));
    SetAssetLoaderState(0);
    SetMapWipeLoadState(0);
  }
  void TearDown() override {
    host_.KillAllChildren();
    ShutdownUiResources();
    // The battles' scenes hand their backgrounds to the preloaded scenes.
    ResetResources();
    ResetBattleTables();
    SetLaunchMode(kLaunchNone);
    SetHandOverState(kHandOverIdle);
    SetAssetLoaderState(0);
  }
  static void LoadTables() {
    RequestBattleTables();
    EXPECT_FALSE(AdoptBattleTables(true));
    ASSERT_TRUE(AreBattleTablesLoaded());
  }
  Loader* Launch(int32_t mode, intptr_t param) {
    SetLaunchMode(mode);
    auto* loader = new Loader;
    EXPECT_TRUE(host_.AddChild(TaskCreateInfo(loader, "Btl::Loader From TMap", param), 0));
    return loader;
  }
  void Frame(uint32_t triggered = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = triggered;
    host_.Update(TaskUpdateParam{&buttons, nullptr, 1.0f / 60.0f});
  }
  // The sample scenes and the model they show, beside the tables.
  void WriteScenes() {
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(), "import models, battlescenes; models.build('.'); battlescenes.build('.')",
        &generated))
        << generated;
    ASSERT_TRUE(EffectWriter::WriteSampleEffects(folder_.Root()));
  }
  // Frames (the map's half of the hand-over answered) until the loader is
  // gone; the scene loader threads run meanwhile. False after 90 s, a bound
  // only a hang reaches.
  bool PlayToTheEnd(const std::function<uint32_t(int frame)>& input) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (int frame = 0; LoaderAlive(); ++frame) {
      if (std::chrono::steady_clock::now() >= until) return false;
      Frame(input(frame));
      if (GetHandOverState() == kHandOverRelease) SetHandOverState(kHandOverReleased);
      if (GetHandOverState() == kHandOverReload) SetHandOverState(kHandOverReloaded);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool LoaderAlive() const { return host_.GetFirstChild() != nullptr; }
  std::vector<std::string> Children(const Loader* loader) const {
    std::vector<std::string> names;
    for (auto* t = loader->GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
      if (t->GetEndState() == 0) names.push_back(t->GetName());
    }
    return names;
  }

  ScriptTest::DataFolder folder_;
  TaskTest::HostTask host_;
  PresetRecord record_;
};

// The map's half, played by the test: it answers 1 with 2 and 3 with 4.
// Returns the states in the order they were seen; stops when the loader
// is gone.
std::vector<int32_t> RunHandOver(BattleLoaderTest* test, const std::function<void()>& frame,
                                 const std::function<bool()>& alive, bool answer) {
  std::vector<int32_t> seen;
  for (int i = 0; i < 3 * Loader::kAnswerFrames && alive(); ++i) {
    frame();
    const int32_t state = GetHandOverState();
    if (seen.empty() || seen.back() != state) seen.push_back(state);
    if (answer && state == kHandOverRelease) SetHandOverState(kHandOverReleased);
    if (answer && state == kHandOverReload) SetHandOverState(kHandOverReloaded);
    if (answer && GetHandOverState() != state) seen.push_back(GetHandOverState());
    // The battle's loader threads run beside the frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  (void)test;
  return seen;
}

TEST_F(BattleLoaderTest, ALaunchItCannotShowEndsOnTheFirstUpdateWithoutAHandOver) {
  const uint8_t wrongMagic[BattlePreset::kSize] = {};
  BattlePreset noUnits;  // cleared: no slot in use
  // The sample exchange with a battle kind the director has no path for:
  // its units are known, but no scene is chosen.
  BattlePreset noScene = record_.preset;
  noScene.Put32(BattlePreset::kBattleKindAt, 7);
  const struct {
    const char* what;
    bool tables;
    int32_t mode;
    intptr_t param;
  } cases[] = {
      {"tables not loaded", false, kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_)},
      {"no exchange", true, kLaunchFromMap, 0},
      {"no preset record", true, kLaunchPresetFile, 0},
      {"a block without the magic", true, kLaunchBlock, reinterpret_cast<intptr_t>(wrongMagic)},
      {"a block without units", true, kLaunchBlock, reinterpret_cast<intptr_t>(noUnits.Bytes())},
      {"a block without a scene", true, kLaunchBlock, reinterpret_cast<intptr_t>(noScene.Bytes())},
      {"no launch mode", true, kLaunchNone, reinterpret_cast<intptr_t>(&record_)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.tables) LoadTables();
    native::testing::LogCapture log;
    Loader* loader = Launch(c.mode, c.param);
    EXPECT_EQ(loader->GetStep(), 999);
    Frame();
    EXPECT_EQ(GetHandOverState(), kHandOverDone);
    EXPECT_EQ(loader->GetFirstChild(), nullptr) << "no battle task";
    Frame();
    EXPECT_FALSE(LoaderAlive());
    EXPECT_EQ(GetLaunchMode(), kLaunchNone);
    EXPECT_NE(log.Text().find("[Btl::Loader]"), std::string::npos) << "one diagnostic line";
    ResetBattleTables();
  }
}

TEST_F(BattleLoaderTest, APresetFileBattleRunsTheWholeHandOverWithItsThreeTasks) {
  LoadTables();
  // The file asks for no result scene and HUD mode 0; the record's flags
  // decide.
  record_.preset.Put8(BattlePreset::kPresetFlagsAt, BattlePreset::kFlagNoResult);
  record_.preset.Slot(0, 0).PutS32(UnitSlot::kHitCount, -3);
  record_.hudFlag = 1;
  record_.simpleFlag = 0;
  record_.noResultFlag = 0;
  Loader* loader = Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
  EXPECT_EQ(loader->GetStep(), 0);
  EXPECT_EQ(loader->GetPreset().U8(BattlePreset::kHudModeAt), 1);
  EXPECT_EQ(GetCurrentHudMode(), 1);
  EXPECT_EQ(loader->GetPreset().U8(BattlePreset::kPresetFlagsAt), 0);
  EXPECT_EQ(BattlePreset(loader->GetPreset()).Slot(0, 0).S32(UnitSlot::kHitCount), 0) << "clamped";
  ASSERT_EQ(GetSlate().records.size(), 4u)
      << "the start builds the slate: attack, target, the enemy's destruction and result";
  EXPECT_STREQ(GetSlate().records[0]->files[0].name, "b100_01_001");
  // The attacking pilot's character cut-in, from the battle's cut-in table.
  EXPECT_EQ(GetSlate().records[0]->cutins.slots[0].kind, 1u);
  EXPECT_STREQ(GetSlate().records[0]->cutins.slots[0].chara.name, "c01");
  EXPECT_STREQ(GetSlate().records[1]->files[0].name, "t100_01_001");
  EXPECT_EQ(GetSlate().records[1]->sceneKind, 3u);
  EXPECT_EQ(GetSlate().records[2]->sceneKind, 5u);
  EXPECT_EQ(GetSlate().records[3]->sceneKind, 11u);

  // Until the map answers, the battle waits with its three tasks.
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_EQ(GetHandOverState(), kHandOverRelease);
  EXPECT_TRUE(IsMapWipeCovered());
  EXPECT_EQ(Children(loader), (std::vector<std::string>{"Btl::BaseTask", "Btl::Ui"}))
      << "the wipe covered the map and ended; the battle task runs before the HUD";
  const std::vector<int32_t> seen = RunHandOver(
      this, [this] { Frame(); }, [this] { return LoaderAlive(); }, true);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(LoaderAlive());
  EXPECT_TRUE(IsMapRestored());
  EXPECT_TRUE(IsClosingFinished());
  EXPECT_EQ(GetLaunchMode(), kLaunchNone);
  EXPECT_TRUE(GetSlate().records.empty()) << "the end clears the slate";
}

// A scripted battle is simple when the player's option or the script
// asks for it; its stage is the map's current one, whatever the file held.
TEST_F(BattleLoaderTest, AScriptedBattleTakesTheSimpleModeAndTheStageFromTheMap) {
  LoadTables();
  record_.preset.Put32(BattlePreset::kStageNoAt, 99);
  const struct {
    uint8_t option;
    uint8_t flag;
    uint8_t simple;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {2, 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << int{c.option} << " flag " << int{c.flag});
    LoaderHooks hooks;
    hooks.readOption = [&c](int index) -> uint8_t {
      return index == Loader::kOptionSimpleBattle ? c.option : 0;
    };
    hooks.stageNo = [] { return 7; };
    SetLoaderHooks(hooks);
    record_.simpleFlag = c.flag;
    Loader* loader = Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
    ASSERT_EQ(loader->GetStep(), 0);
    EXPECT_EQ(loader->GetPreset().U8(BattlePreset::kSimpleModeAt), c.simple);
    EXPECT_EQ(loader->GetPreset().U32(BattlePreset::kStageNoAt), 7u);
    host_.KillAllChildren();
  }
  SetLoaderHooks({});
}

// A whole block keeps its own simple mode unless the player's option asks
// for simple battles.
TEST_F(BattleLoaderTest, AWholeBlockSkipsTheMapsReleaseAndRebuild) {
  LoadTables();
  uint8_t simpleOption = 0;
  SetLoaderHooks({[&simpleOption](int index) {
                    return index == Loader::kOptionSimpleBattle ? simpleOption : uint8_t{0};
                  },
                  nullptr});
  for (const uint8_t option : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(option));
    simpleOption = option;
    Loader* loader = Launch(kLaunchBlock, reinterpret_cast<intptr_t>(record_.preset.Bytes()));
    EXPECT_EQ(loader->GetPreset().U8(BattlePreset::kSimpleModeAt), option);
    const std::vector<int32_t> seen = RunHandOver(
        this, [this] { Frame(); }, [this] { return LoaderAlive(); }, false);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2, 5}));
  }
  SetLoaderHooks({});
}

TEST_F(BattleLoaderTest, TheTasksWaitForTheAssetLoaderAndTheWipesOwnLoad) {
  LoadTables();
  Loader* loader = Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
  SetAssetLoaderState(1);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(loader->GetFirstChild(), nullptr) << "wipes not preloaded";
  const struct {
    int32_t assets;
    int32_t wipeLoad;
    int32_t step;
  } stages[] = {{3, 0, 1}, {4, 0, 2}, {4, 1, 2}, {5, 1, 3}};
  for (const auto& s : stages) {
    SCOPED_TRACE(testing::Message() << "assets " << s.assets << " wipe " << s.wipeLoad);
    SetAssetLoaderState(s.assets);
    SetMapWipeLoadState(s.wipeLoad);
    Frame();
    Frame();
    EXPECT_EQ(loader->GetStep() >= 10 ? 3 : loader->GetStep(), s.step);
  }
  // Without the asset loader the battle task waits for the wipe's load.
  host_.KillAllChildren();
  SetAssetLoaderState(0);
  SetMapWipeLoadState(1);
  loader = Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(loader->GetStep(), 2);
  SetMapWipeLoadState(3);  // failed: the battle goes on
  Frame();
  EXPECT_NE(loader->FindChild(Loader::kBaseTaskName), nullptr);
}

TEST_F(BattleLoaderTest, AMapThatNeverAnswersDoesNotHoldTheBattle) {
  LoadTables();
  native::testing::LogCapture log;
  Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
  const std::vector<int32_t> seen = RunHandOver(
      this, [this] { Frame(); }, [this] { return LoaderAlive(); }, false);
  EXPECT_FALSE(LoaderAlive());
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 5})) << "never asked to rebuild what it kept";
  EXPECT_NE(log.Text().find("did not answer"), std::string::npos);
}

std::vector<std::string> Lines(const native::testing::LogCapture& log, const std::string& part) {
  std::vector<std::string> lines;
  for (const std::string& line : log.Messages()) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The sample exchange's slate: the attack, the target struck by it, the
// enemy's destruction, then the winner's result.
constexpr const char* kAttack = "data/battle/scene/general/b100_01_001.asp";
constexpr const char* kTarget = "data/battle/scene/general/t100_01_001.asp";
constexpr const char* kResult = "data/battle/scene/custom/res/result_g1300u00100_win.asp";
constexpr const char* kEnemyDestroyA = "data/battle/scene/general/destroy_samplea.asp";
constexpr const char* kEnemyDestroyB = "data/battle/scene/general/destroy_sampleb.asp";
// The player's machine's destruction, in place of the enemy's.
constexpr const char* kDestroyA = "data/battle/scene/general/destroy_g1300u00100a.asp";
constexpr const char* kDestroyB = "data/battle/scene/general/destroy_g1300u00100b.asp";
// The surviving enemy's counter plays the same sample attack scene.
constexpr const char* kCounter = kAttack;

TEST_F(BattleLoaderTest, TheBattlePlaysTheSlatesScenesOnLoaderThreadsAndHandsBack) {
  LoadTables();
  WriteScenes();
  const struct {
    const char* name;
    const char* missing;  // a scene file taken out of the data folder
    bool playerDestroyed;
    bool enemySurvives;  // it answers: the counter follows the attack
    int skipFrame;       // -1: no skip
    std::vector<std::string> played;
    bool aborted;
    // The counter wipe's states in the order they were seen (-1 idle).
    std::vector<int32_t> wipe;
  } cases[] = {
      {"whole slate",
       nullptr,
       false,
       false,
       -1,
       {kAttack, kTarget, kEnemyDestroyA, kEnemyDestroyB, kResult},
       false,
       {-1}},
      // The destruction record plays its two files in order.
      {"destruction",
       nullptr,
       true,
       false,
       -1,
       {kAttack, kTarget, kDestroyA, kDestroyB, kResult},
       false,
       {-1}},
      // The player skips during the first scene while the second loads.
      {"skipped", nullptr, false, false, 12, {kAttack}, true, {-1}},
      // A file that does not load is skipped with one line, the first
      // one too.
      {"no result file",
       kResult,
       false,
       false,
       -1,
       {kAttack, kTarget, kEnemyDestroyA, kEnemyDestroyB},
       false,
       {-1}},
      {"no attack file",
       kAttack,
       false,
       false,
       -1,
       {kTarget, kEnemyDestroyA, kEnemyDestroyB, kResult},
       false,
       {-1}},
      {"no first destruction file",
       kDestroyA,
       true,
       false,
       -1,
       {kAttack, kTarget, kDestroyB, kResult},
       false,
       {-1}},
      // The wipe closes at the end of the attack, covers while the
      // counter is switched in underneath and opens on it; the exit job
      // deletes it.
      {"counter",
       nullptr,
       false,
       true,
       -1,
       {kAttack, kTarget, kCounter, kTarget, kResult},
       false,
       {-1, 0, 1, 2, -1}},
      // Without its package the counter plays without a wipe.
      {"no counter wipe",
       "data/battle/bg/wipe/counter/03_red.zip",
       false,
       true,
       -1,
       {kAttack, kTarget, kCounter, kTarget, kResult},
       false,
       {-1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.missing != nullptr) std::remove((folder_.Root() + "/" + c.missing).c_str());
    PresetRecord record = record_;
    if (c.playerDestroyed) record.preset.Slot(0, 0).Put32(UnitSlot::kDestroyed, 1);
    if (c.enemySurvives) {
      record.preset.Slot(1, 0).Put32(UnitSlot::kDestroyed, 0);
      record.preset.Slot(1, 0).PutS32(UnitSlot::kDamage, 100);
    }
    // Both 3-D default layers, to see the scene switch restart their
    // glow and afterimage history.
    struct Layers3d {
      Layers3d() {
        dav::DrawManager::Get3dLayers().defaultLayer = &far;
        dav::DrawManager::Get3dLayers().nearLayer = &near;
      }
      ~Layers3d() {
        dav::DrawManager::Get3dLayers().defaultLayer = nullptr;
        dav::DrawManager::Get3dLayers().nearLayer = nullptr;
      }
      dav::NullLayer far, near;
    } layers;
    native::testing::LogCapture log;
    Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record));
    int firstPlayFrame = -1;
    std::vector<int32_t> wipe;
    // Scenes that had started when the wipe was first seen covering.
    size_t startedAtCover = 0;
    ASSERT_TRUE(PlayToTheEnd([&](int frame) -> uint32_t {
      const size_t started = Lines(log, "再生開始").size();
      if (firstPlayFrame < 0 && started > 0) firstPlayFrame = frame;
      const int32_t state = GetCounterWipeState();
      if (wipe.empty() || wipe.back() != state) {
        wipe.push_back(state);
        if (state == 1) startedAtCover = started;
      }
      return firstPlayFrame >= 0 && frame == firstPlayFrame + c.skipFrame ? 1u << 8 : 0u;
    }));
    // Every switch of the playing scene restarts them, the one to a file
    // that failed too; the first scene is no switch.
    const bool switched = c.played.size() > 1 || c.missing == kResult;
    for (const dav::Layer* layer : {&layers.far, &layers.near}) {
      EXPECT_EQ(layer->overglowRestart, switched);
      EXPECT_EQ(layer->afterimageRestart, switched);
    }
    EXPECT_EQ(wipe, c.wipe);
    if (c.wipe.size() > 1) {
      EXPECT_EQ(startedAtCover, 2u)
          << "the attack and its target scene play before the cover, the counter under it";
    }
    std::vector<std::string> played;
    for (const std::string& line : Lines(log, "再生開始")) {
      played.push_back(line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1));
    }
    EXPECT_EQ(played, c.played);
    EXPECT_EQ(Lines(log, "Battle aborted").size(), c.aborted ? 1u : 0u);
    const std::vector<std::string> errors = Lines(log, "エラー");
    ASSERT_EQ(errors.size(), c.missing != nullptr ? 1u : 0u);
    if (c.missing != nullptr) {
      EXPECT_NE(errors[0].find(c.missing), std::string::npos);
    }
    EXPECT_EQ(GetHandOverState(), kHandOverDone);
    EXPECT_TRUE(IsMapRestored());
    SetHandOverState(kHandOverIdle);
    WriteScenes();
  }
}

// Each scene of the slate plays its first unit's own action scene: the
// action code the battle tables give the machine, found in the unit's
// folder and the motion folder of the battle's terrain.
TEST_F(BattleLoaderTest, EachSceneOfTheSlatePlaysItsUnitsOwnActionScene) {
  LoadTables();
  WriteScenes();
  native::testing::LogCapture log;
  Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
  ASSERT_TRUE(PlayToTheEnd([](int) { return 0u; }));
  // The attack the acting machine's, the target and the enemy's
  // destruction the struck enemy's (unit 11), the result the winner's.
  EXPECT_EQ(Lines(log, "ActionScene no"),
            (std::vector<std::string>{
                "ms ActionScene no 1, Unit G1300U00100, Scene t001\n",
                "ms ActionScene no 11, Unit G1400U00100, Scene t001\n",
                "ms ActionScene no 11, Unit G1400U00100, Scene t001\n",
                "ms ActionScene no 11, Unit G1400U00100, Scene t001\n",
                "ms ActionScene no 1, Unit G1300U00100, Scene t001\n",
            }));
  for (const std::string& line : Lines(log, "action_scene")) {
    EXPECT_EQ(line.find("cannot be read"), std::string::npos) << line;
  }
  EXPECT_TRUE(Lines(log, "DataWarning").empty());
  EXPECT_TRUE(Lines(log, "INVALID_ID").empty());
}

TEST_F(BattleLoaderTest, ABattleWithoutAPlayableFirstSceneEndsOnceTheMapHasReleased) {
  LoadTables();  // no scene files in the data folder
  native::testing::LogCapture log;
  Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
  ASSERT_TRUE(PlayToTheEnd([](int) { return 0u; }));
  EXPECT_EQ(Lines(log, "最初のシーンの読み込みに失敗したため戦闘を終了します").size(), 1u);
  EXPECT_EQ(Lines(log, "Battle aborted").size(), 1u);
  EXPECT_TRUE(Lines(log, "再生開始").empty());
  EXPECT_EQ(GetHandOverState(), kHandOverDone);
}

TEST_F(BattleLoaderTest, RemovedWhileAScenePlaysItAbortsAndExitsInsideTheRemoval) {
  LoadTables();
  WriteScenes();
  // Removed while the first scene loads, and while it plays and the next
  // one loads.
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "loading");
    native::testing::LogCapture log;
    Loader* loader = Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (loader->FindChild(Loader::kBaseTaskName) == nullptr ||
           (playing && Lines(log, "再生開始").empty())) {
      ASSERT_LT(std::chrono::steady_clock::now(), until);
      Frame();
      if (GetHandOverState() == kHandOverRelease) SetHandOverState(kHandOverReleased);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    host_.RemoveChild(loader);
    EXPECT_FALSE(LoaderAlive());
    EXPECT_EQ(Lines(log, "Aborting battle...").size(), 1u);
    EXPECT_EQ(Lines(log, "Battle aborted").size(), 1u);
    SetHandOverState(kHandOverIdle);
  }
}

TEST_F(BattleLoaderTest, RemovedFromOutsideItRemovesItsTasksAndResetsTheLaunch) {
  LoadTables();
  Loader* loader = Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
  for (int i = 0; i < 6; ++i) Frame();
  ASSERT_NE(loader->GetFirstChild(), nullptr);
  host_.RemoveChild(loader);
  EXPECT_EQ(GetLaunchMode(), kLaunchNone);
  EXPECT_FALSE(LoaderAlive());
}

// While the map runs, the battle-asset loader thread preloads the map
// wipe, the HUD's effects and the background scene; the battle then takes
// them as they are: its scenes show the preloaded background (re-parented
// to each scene in turn, never loaded or set up again), the HUD finds its
// effects loaded, and the background is let go when the battle ends. The
// map's end releases it all.
TEST_F(BattleLoaderTest, TheBattleTakesTheBackgroundAndHudThatTheMapPreloaded) {
  LoadTables();
  WriteScenes();
  // The master data names the battle backgrounds the slate's records show.
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_.Root(), "import masterdata; masterdata.build('.')", &generated))
      << generated;
  ASSERT_TRUE(Database::loadResidentData());
  struct Release {
    ~Release() { Database::ReleaseResidentData(); }
  } release;
  MapBattleAssets assets;
  assets.backgrounds.Insert("SP_001");
  assets.mapWipes.Insert("01_space");
  ASSERT_TRUE(StartAssetLoader(assets));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (GetAssetLoaderState() != 5) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "state " << GetAssetLoaderState();
    MainThreadQueue::RunOne();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  constexpr const char* kBackground = "data/battle/bg/scene/SP_001.asp";
  Scene::SceneManager* const preloaded = GetPreloadedScenes().Find(kBackground);
  ASSERT_NE(preloaded, nullptr);
  ASSERT_TRUE(preloaded->IsSetUp());
  WipeEffect* const hudEffect = GetUiEffect(UiEffect::kCritical);
  ASSERT_NE(hudEffect, nullptr);

  native::testing::LogCapture log;
  Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
  ASSERT_TRUE(PlayToTheEnd([](int) { return 0u; }));
  EXPECT_EQ(Lines(log, "再生開始").size(), 5u)
      << "the attack, the target, the enemy's destruction's two files and the result";
  // Every scene advanced it: it plays on across the switches.
  EXPECT_GT(preloaded->GetCurrentFrame(), 90);
  EXPECT_EQ(Lines(log, "Bg Scene Load, Source data/battle/bg/scene/SP_001.asp").size(), 5u)
      << "each scene shows it";
  EXPECT_TRUE(Lines(log, "エラー").empty());
  EXPECT_EQ(GetPreloadedScenes().GetCount(), 1u) << "nothing loaded beside it";
  EXPECT_EQ(GetPreloadedScenes().Find(kBackground), preloaded);
  EXPECT_EQ(preloaded->GetParentManager(), nullptr) << "let go with the last scene";
  EXPECT_EQ(GetUiEffect(UiEffect::kCritical), hudEffect)
      << "the HUD did not load its effects again";

  SetHandOverState(kHandOverIdle);
  Shutdown();
  EXPECT_EQ(GetPreloadedScenes().GetCount(), 0u);
  EXPECT_EQ(GetUiEffect(UiEffect::kCritical), nullptr);
  EXPECT_EQ(GetAssetLoaderState(), 0);
}

// With a graphics device: the renderer's specular lighting is the
// battle's while its scenes play over the released map.
class BattleLoaderGlTest : public BattleLoaderTest {
 protected:
  void SetUp() override {
    BattleLoaderTest::SetUp();
    window_ = std::make_unique<dav::Window>(64, 64, "battle loader");
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {64.0f, 64.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
  }
  void TearDown() override {
    BattleLoaderTest::TearDown();
    dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }
  std::unique_ptr<dav::Window> window_;
};

TEST_F(BattleLoaderGlTest, SpecularLightingIsOnFromTheReleaseUntilTheBattleTaskEnds) {
  dav::Renderer* renderer = dav::Renderer::GetInstance();
  ASSERT_NE(renderer, nullptr);
  renderer->SetSpecularEnabled(false);
  // Tables not loaded: the loader ends at once and leaves the switch.
  Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
  Frame();
  Frame();
  EXPECT_FALSE(LoaderAlive());
  EXPECT_FALSE(renderer->IsSpecularEnabled());

  LoadTables();
  WriteScenes();
  Loader* loader = Launch(kLaunchPresetFile, reinterpret_cast<intptr_t>(&record_));
  bool offBeforeRelease = true;
  bool onWhileTheBattlePlays = true;
  int framesPlayed = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (LoaderAlive()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    const int32_t state = GetHandOverState();
    const bool battle = loader->FindChild(Loader::kBaseTaskName) != nullptr;
    Frame();
    // The state before this frame's step: the switch turns on in the
    // frame that sees the map's answer.
    if (state < kHandOverReleased && renderer->IsSpecularEnabled()) offBeforeRelease = false;
    if (state == kHandOverReleased && battle &&
        loader->FindChild(Loader::kBaseTaskName) != nullptr) {
      ++framesPlayed;
      if (!renderer->IsSpecularEnabled()) onWhileTheBattlePlays = false;
    }
    if (GetHandOverState() == kHandOverRelease) SetHandOverState(kHandOverReleased);
    if (GetHandOverState() == kHandOverReload) SetHandOverState(kHandOverReloaded);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(offBeforeRelease);
  EXPECT_GT(framesPlayed, 10);
  EXPECT_TRUE(onWhileTheBattlePlays);
  EXPECT_FALSE(renderer->IsSpecularEnabled()) << "back to its value from before the launch";
}

}  // namespace
}  // namespace Btl
