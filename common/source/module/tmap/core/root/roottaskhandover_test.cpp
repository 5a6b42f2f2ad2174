#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/stagecomment/stagecommentskip.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/battle/battlecontrol.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"
#include "common/source/module/tmap/core/root/battlehandover.h"
#include "common/source/module/tmap/core/root/playbattleanimation.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/mapscenes.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// What one task saw of its TaskParam, frame by frame.
struct HandOverSeen {
  uint32_t triggered;
  float deltaTime;
  uint8_t flags;
};

// The stage script runner as the root sees it: a fade level, and a skip
// that runs for `skipPasses` passes once started (a negative count never
// ends by itself).
class FakeScriptRunner final : public EventScriptRunner {
 public:
  explicit FakeScriptRunner(int skipPasses) : EventScriptRunner(true), skipPasses_(skipPasses) {}
  void Cover(bool on) { SetScreenFade(on ? 1.0f : 0.5f); }
  void StartEventSkip() override {
    ++skipsStarted;
    if (RootTask* root = dynamic_cast<RootTask*>(GetRoot())) {
      root->SetFlags(RootTask::kFlagEventSkipRunning);
    }
  }
  void Update(const TaskParam& param) override {
    seen.push_back({param.buttons->triggered, param.deltaTime, param.flags});
    auto* root = dynamic_cast<RootTask*>(GetRoot());
    if (root == nullptr || (root->GetFlags() & RootTask::kFlagEventSkipRunning) == 0) return;
    if (++skippedPasses == skipPasses_) root->ClearFlags(RootTask::kFlagEventSkipRunning);
  }

  int skipsStarted = 0;
  int skippedPasses = 0;
  std::vector<HandOverSeen> seen;

 private:
  int skipPasses_;
};

// A task of a given id that does nothing (a full-screen one).
class IdleMapTask final : public Task {
 public:
  explicit IdleMapTask(uint16_t id) : Task(id, false) {}
  void Update(const TaskParam&) override {}
};

class FakeBattleControl final : public BattleControl {
 public:
  explicit FakeBattleControl(const Btl::BattleData* data) { SetBattleData(data); }
  void Update(const TaskParam&) override {}
};

// The battle control's launcher: it follows the hand-over word with the
// map's half of it; while the map's resources are away it is ticked, not
// updated.
class HandOverLauncher final : public Task {
 public:
  HandOverLauncher() : Task(6, false), handOver_([this] { ++ticks; }) {}
  void Initialize(const TaskParam&) override {
    static_cast<RootTask*>(GetRoot())->StartBattleScene();
  }
  void Update(const TaskParam&) override {
    ++updates;
    handOver_.Follow();
  }
  BattleSceneHandOver::Progress GetProgress() const { return handOver_.GetProgress(); }
  int updates = 0;
  int ticks = 0;

 private:
  BattleSceneHandOver handOver_;
};

// Counts its updates; on its first one it opens the management menu, as
// the map's system menu does.
class BriefingOpener final : public Task {
 public:
  BriefingOpener() : Task(200, false) {}
  void Update(const TaskParam&) override {
    if (updates++ == 0) static_cast<RootTask*>(GetRoot())->GoToBriefing(77);
  }
  int updates = 0;
};

// A map task holding reloadable resources.
class FakeReloader final : public Task, public ResourceReloadManager::Reloader {
 public:
  FakeReloader() : Task(210, false) {}
  void Update(const TaskParam&) override {}
  void ReleaseResources() override {}
  void ReloadResources() override {}
  bool IsReloaded() override { return true; }
};

// The program's scene switch under a host, walked to the map as the game
// flow does.
class MapHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TMapTest::PrepareMapScenes());
    // The game flow's stage word: the sample's first stage.
    GameFlags::SetWord(1, TMapTest::SampleMapData::kStage);
    ::RootTask::ResetFirstBootForTest();
    Game::ResetAppFlagsForTest();
    host_.AddChild(TaskCreateInfo(new ::RootTask, "RootTask"), 1);
    for (int i = 0; i < 12 && Map() == nullptr; ++i) {
      Frame(Input::kConfirm);
      Frame(0);
    }
    map_ = Map();
    ASSERT_NE(map_, nullptr);
    // The start-up hands over to the first input state once the opening
    // (its movie, which holds the map's input) and the first phase change
    // are over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!TMapTest::IsPlayerPhaseUnderWay(*map_) &&
           map_->GetEndState() == BaseTaskHandler::kRunning &&
           std::chrono::steady_clock::now() < until) {
      Frame(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(TMapTest::IsPlayerPhaseUnderWay(*map_));
    // The tests give the map runners of their own in place of the stage's.
    map_->EndTask(TaskType::kEventScriptExecuter);
    Frame(0);
  }
  void TearDown() override {
    host_.End();
    EXPECT_EQ(GetRoot(), nullptr);
    TMapTest::ReleaseMapScenes();
    StageComment::SetSkipRequest(StageComment::kSkipNone);
    Btl::SetLaunchMode(Btl::kLaunchNone);
    Btl::SetHandOverState(Btl::kHandOverIdle);
  }
  void Frame(uint32_t triggered) {
    Input::ButtonState buttons{};
    triggered |= std::exchange(pressOnce_, 0u);
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    host_.Update(TaskUpdateParam{&buttons, &mouse, 0.016f});
  }
  RootTask* Map() const { return dynamic_cast<RootTask*>(host_.GetFirstChild()); }
  // Frames until the condition holds; false after half a minute. Layout
  // time runs with the frames, as the game's frame loop runs it (the
  // resident layouts reload their packages around a battle).
  template <typename Condition>
  bool FramesUntil(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      LayoutAnime::GetGlobalManager().UpdateNoInput(0.016f);
      Frame(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The effect package a test writes into the map's data folder.
  static constexpr const char* kEffectName = "fx_handover";
  // A runner added last, so it holds the focus and the frame's input.
  FakeScriptRunner* AddRunner(int skipPasses, bool covered) {
    auto* runner = new FakeScriptRunner(skipPasses);
    runner->Cover(covered);
    map_->AddTask(runner, Task::kPriorityLast);
    Frame(0);
    runner->seen.clear();
    return runner;
  }

  TMapTest::SampleMapData data_;
  TaskTest::HostTask host_;
  RootTask* map_ = nullptr;
  // Buttons the next frame presses (on top of its own).
  uint32_t pressOnce_ = 0;
};

TEST_F(MapHandOverTest, ConfirmAsksForASkipOnlyWhileTheScriptCoversTheMap) {
  const struct {
    bool covered;
    uint16_t fullScreenId;  // kNone: no full-screen task
    uint8_t flags;
  } cases[] = {
      {false, TaskType::kNone, 0},
      {true, TaskType::kNone, TaskParam::kFlagCovered | TaskParam::kFlagSkipRequested},
      {true, TaskType::kMoviePlayer, TaskParam::kFlagCovered},
      {true, TaskType::kStatusPanel, TaskParam::kFlagCovered},
      {true, 120, TaskParam::kFlagCovered | TaskParam::kFlagSkipRequested},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "covered " << c.covered << " screen " << c.fullScreenId);
    FakeScriptRunner* runner = AddRunner(1, c.covered);
    EXPECT_EQ(map_->IsEventFadeCovering(), c.covered);
    Task* screen = nullptr;
    if (c.fullScreenId != TaskType::kNone) {
      screen = new IdleMapTask(c.fullScreenId);
      map_->AddTask(screen, -10);
      map_->SetFullScreenTask(screen);
    }
    Frame(Input::kConfirm);
    ASSERT_EQ(runner->seen.size(), 1u);
    EXPECT_EQ(runner->seen[0].flags, c.flags);
    EXPECT_EQ(runner->seen[0].triggered, Input::kConfirm) << "asking is no skip yet";
    EXPECT_EQ(runner->skipsStarted, 0);
    runner->End();
    if (screen != nullptr) screen->End();
    Frame(0);
  }
}

TEST_F(MapHandOverTest, ASkipStartsFromTheStageTalkOrTheDialogAndRunsFastPassesInOneFrame) {
  const struct {
    const char* name;
    int32_t request;
    bool accepted;
    bool covered;
    int log;  // the map's message log: 0 closed, 1 open, 2 opened and closed again
    bool starts;
    bool inAdvance;
  } cases[] = {
      {"talk asks", StageComment::kSkipRequested, false, true, 0, true, false},
      {"talk chose in advance", StageComment::kSkipInAdvance, false, true, 0, true, true},
      {"dialog accepted", StageComment::kSkipNone, true, true, 0, true, true},
      {"not covered", StageComment::kSkipRequested, true, false, 0, false, true},
      {"log open", StageComment::kSkipInAdvance, false, true, 1, false, true},
      {"log closed again", StageComment::kSkipRequested, false, true, 2, true, false},
  };
  ASSERT_NE(TMap::Backlog::Find(), nullptr);
  // The log's layout, which the game reads from its common package.
  const std::string package = LayoutSample::BuildBacklogPackage();
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                            package.size(), CommonLayout::Backlog::kPackageName);
  const auto closeLog = [&] {
    Frame(Input::kCancel);
    return FramesUntil([&] { return !TMap::Backlog::Find()->IsShowing(); });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.log != 0) {
      // The player opens the log with its button while no event runs.
      ASSERT_TRUE(FramesUntil([&] { return TMap::Backlog::Find()->PollLayout(); }));
      Frame(Input::kShowDetail);
      ASSERT_TRUE(FramesUntil([&] { return TMap::Backlog::Find()->GetLog().IsFullyShown(); }));
      ASSERT_TRUE(TMap::Backlog::Find()->IsShowing());
      if (c.log == 2) {
        ASSERT_TRUE(closeLog());
      }
    }
    FakeScriptRunner* runner = AddRunner(3, c.covered);
    map_->ClearFlags(RootTask::kFlagSkipInAdvance);
    StageComment::SetSkipRequest(c.request);
    if (c.accepted) map_->SetFlags(RootTask::kFlagSkipAccepted);
    // (An open log takes the frame's buttons: a Confirm would replay its
    // selected row, the opening's movie.)
    Frame(c.log == 1 ? 0u : static_cast<uint32_t>(Input::kConfirm));
    EXPECT_EQ(runner->skipsStarted, c.starts ? 1 : 0);
    EXPECT_EQ((map_->GetFlags() & RootTask::kFlagSkipInAdvance) != 0, c.inAdvance);
    if (c.starts) {
      EXPECT_EQ(StageComment::GetSkipRequest(), StageComment::kSkipNone);
      EXPECT_EQ(map_->GetFlags() & RootTask::kFlagSkipAccepted, 0);
      // The skip consumed the frame's input; its three passes ran at ten
      // times the frame time, and the frame after runs one pass again.
      ASSERT_EQ(runner->seen.size(), 3u);
      for (const HandOverSeen& seen : runner->seen) {
        EXPECT_EQ(seen.triggered, 0u);
        EXPECT_FLOAT_EQ(seen.deltaTime, 0.16f);
      }
      runner->seen.clear();
      Frame(0);
      ASSERT_EQ(runner->seen.size(), 1u);
      EXPECT_FLOAT_EQ(runner->seen[0].deltaTime, 0.016f);
    } else {
      EXPECT_EQ(StageComment::GetSkipRequest(), c.request) << "the request waits";
      ASSERT_EQ(runner->seen.size(), 1u);
    }
    if (TMap::Backlog::Find()->IsShowing()) {
      // Closed, the log lets the waiting skip start.
      ASSERT_TRUE(closeLog());
      Frame(0);
      EXPECT_EQ(runner->skipsStarted, 1);
      EXPECT_EQ(StageComment::GetSkipRequest(), StageComment::kSkipNone);
    }
    StageComment::SetSkipRequest(StageComment::kSkipNone);
    map_->ClearFlags(RootTask::kFlagSkipAccepted | RootTask::kFlagEventSkipRunning);
    runner->End();
    Frame(0);
  }
}

TEST_F(MapHandOverTest, ASkipThatDoesNotEndStopsAtThePassBoundOfAFrame) {
  FakeScriptRunner* runner = AddRunner(-1, true);
  map_->SetFlags(RootTask::kFlagSkipAccepted);
  Frame(0);
  EXPECT_EQ(runner->skippedPasses, RootTask::kMaxSkipPasses);
  Frame(0);
  EXPECT_EQ(runner->skippedPasses, 2 * RootTask::kMaxSkipPasses) << "each frame goes on";
  map_->ClearFlags(RootTask::kFlagEventSkipRunning);
}

TEST_F(MapHandOverTest, TheBattleLoaderRunsBesideTheMapThroughTheHandOver) {
  // Without a battle control nothing starts.
  map_->StartBattleScene();
  EXPECT_EQ(map_->FindChild(RootTask::kBattleLoaderName), nullptr);
  EXPECT_EQ(Btl::GetLaunchMode(), Btl::kLaunchNone);

  // The sample data's preset: a battle the loader can show. (A battle
  // control's exchange is shown through the whole hand-over by the battle
  // scene launcher's test; here the control holds no exchange, and the
  // loader ends without asking anything of the map.)
  Btl::BattleData data;
  Btl::PresetRecord preset;
  ASSERT_TRUE(Btl::LoadPresetFile(Btl::PresetPath("sample").c_str(), &preset.preset));
  // The battle plays its unit's action scene (side 1's unit has none in
  // the sample data) on a loader thread and hands back; the player may
  // skip it once it plays.
  const struct {
    bool animation;
    int32_t origin;
    bool skip;
  } cases[] = {{false, Btl::kLaunchFromMap, false},
               {true, Btl::kLaunchPresetFile, false},
               {true, Btl::kLaunchPresetFile, true}};
  // A ten-second effect on the map: it gives its package up for the
  // battle and plays on from where it was afterwards.
  const std::string effectPath = std::string("data/effect/") + kEffectName + ".zip";
  std::ofstream(effectPath, std::ios::binary) << TMapTest::MapEffectPackage(100, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.animation ? (c.skip ? "skipped animation" : "animation") : "battle control");
    native::testing::LogCapture log;
    auto* effect = new EffectPlayer(kEffectName, 3, 3);
    const EffectHandle handle = effect->GetHandle();
    map_->AddTask(effect, 5);
    ASSERT_TRUE(FramesUntil([&] { return handle.IsDone() || effect->GetPlayTime() > 0.0f; }));
    ASSERT_FALSE(handle.IsDone());
    auto* control = new FakeBattleControl(&data);
    map_->AddTask(control, 10);
    Frame(0);
    // The scripted animation is the procedure the stage script's
    // PlayBattleAnimation starts (the HUD shown, no result).
    HandOverLauncher* launcher = c.animation ? nullptr : new HandOverLauncher;
    auto* animation = c.animation ? new PlayBattleAnimation("sample", true, false, true) : nullptr;
    map_->AddTask(launcher != nullptr ? static_cast<Task*>(launcher) : animation, 20);
    ASSERT_TRUE(
        FramesUntil([&] { return map_->FindChild(RootTask::kBattleLoaderName) != nullptr; }));
    auto* loader = dynamic_cast<Btl::Loader*>(map_->FindChild(RootTask::kBattleLoaderName));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(Btl::GetLaunchMode(), c.origin);
    if (c.animation) {
      EXPECT_EQ(loader->GetUserParam(), reinterpret_cast<intptr_t>(&animation->GetRecord()));
      EXPECT_EQ(0, std::memcmp(animation->GetRecord().preset.Bytes(), preset.preset.Bytes(),
                               Btl::BattlePreset::kSize))
          << "the preset file as it is";
      EXPECT_EQ(loader->GetPreset().U8(Btl::BattlePreset::kHudModeAt), 1);
      EXPECT_EQ(loader->GetPreset().U8(Btl::BattlePreset::kPresetFlagsAt),
                Btl::BattlePreset::kFlagNoResult);
      EXPECT_EQ(map_->GetExclusiveTask(), animation) << "the map stands still meanwhile";
    } else {
      EXPECT_EQ(loader->GetUserParam(), reinterpret_cast<intptr_t>(&data));
    }
    if (!c.animation) {
      // No exchange to show: the loader ends at once, the map keeps
      // everything and goes on.
      ASSERT_TRUE(
          FramesUntil([&] { return map_->FindChild(RootTask::kBattleLoaderName) == nullptr; }));
      EXPECT_EQ(Btl::GetHandOverState(), Btl::kHandOverDone);
      ASSERT_TRUE(
          FramesUntil([&] { return launcher->GetProgress() == BattleSceneHandOver::kSkipped; }));
      EXPECT_EQ(map_->FindTask(TaskType::kResourceReloadManager), nullptr);
      EXPECT_NE(effect->GetEnginePlayer(), nullptr) << "nothing was released";
      map_->EndTasks({TaskType::kBattleControl, 6});
      effect->End();
      Frame(0);
      Btl::SetLaunchMode(Btl::kLaunchNone);
      continue;
    }
    // While the battle holds the screen the map draws nothing, runs only
    // its reload, and the effect holds no package.
    bool releasedSeen = false;
    float keptTime = 0.0f;
    float reloadedTime = -1.0f;
    bool skipped = false;
    ASSERT_TRUE(FramesUntil([&] {
      if (c.skip && !skipped && log.Contains("再生開始")) {
        pressOnce_ = Input::kCancel;
        skipped = true;
      }
      if (Btl::GetHandOverState() == Btl::kHandOverReleased && !releasedSeen) {
        releasedSeen = true;
        EXPECT_EQ(effect->GetEnginePlayer(), nullptr);
        Task* reload = map_->FindTask(TaskType::kResourceReloadManager);
        EXPECT_NE(reload, nullptr);
        EXPECT_EQ(map_->GetExclusiveTask(), reload);
        EXPECT_EQ(map_->GetFullScreenTask(), reload);
      }
      if (!releasedSeen) keptTime = std::max(keptTime, effect->GetPlayTime());
      // Back before the map runs again, at the time it had.
      if (Btl::GetHandOverState() == Btl::kHandOverReloaded && reloadedTime < 0.0f)
        reloadedTime = effect->GetPlayTime();
      return map_->FindChild(RootTask::kBattleLoaderName) == nullptr;
    }));
    EXPECT_TRUE(releasedSeen);
    EXPECT_NEAR(reloadedTime, keptTime, 0.05f) << "one frame of play between";
    EXPECT_TRUE(log.Contains("再生開始 \"data/battle/scene/general/b100_01_001.asp\""));
    EXPECT_EQ(log.Contains("Battle aborted"), c.skip);
    EXPECT_FALSE(log.Contains("エラー"));
    EXPECT_EQ(Btl::GetHandOverState(), Btl::kHandOverDone);
    EXPECT_EQ(Map(), map_) << "the map kept running";
    // The script's handle dies once the scene is gone.
    ASSERT_TRUE(FramesUntil([&] { return map_->FindTask(PlayBattleAnimation::kType) == nullptr; }));
    Frame(0);
    EXPECT_EQ(map_->FindTask(TaskType::kResourceReloadManager), nullptr);
    EXPECT_EQ(map_->GetExclusiveTask(), nullptr);
    EXPECT_EQ(map_->GetFullScreenTask(), nullptr);
    ASSERT_FALSE(handle.IsDone()) << "the effect came back";
    EXPECT_NE(effect->GetEnginePlayer(), nullptr);
    EXPECT_TRUE(effect->IsPlaying());
    map_->EndTasks({TaskType::kBattleControl});
    effect->End();
    Frame(0);
    Btl::SetLaunchMode(Btl::kLaunchNone);
  }
  std::filesystem::remove(effectPath);

  // A preset the data folder lacks: the procedure ends within a few frames
  // without a scene, and the map goes on.
  auto* missing = new PlayBattleAnimation("no_such_preset", false, false, false);
  map_->AddTask(missing, 20);
  ASSERT_TRUE(FramesUntil([&] { return map_->FindTask(PlayBattleAnimation::kType) == nullptr; }));
  EXPECT_EQ(map_->FindChild(RootTask::kBattleLoaderName), nullptr);
  EXPECT_EQ(map_->GetExclusiveTask(), nullptr);
  // The script's name is a preset of the preset folder, never a path.
  {
    native::testing::LogCapture log;
    map_->AddTask(new PlayBattleAnimation("../battlePreset/sample", false, false, false), 20);
    ASSERT_TRUE(FramesUntil([&] { return map_->FindTask(PlayBattleAnimation::kType) == nullptr; }));
    EXPECT_EQ(map_->FindChild(RootTask::kBattleLoaderName), nullptr);
    EXPECT_TRUE(log.Contains(
        "## Btl::BattlePreset - ../battlePreset/sample is no preset name; nothing is played\n"))
        << log.Text();
  }

  // A map that never answers does not hold the battle for ever: the
  // battle is given up, and the HUD slides out (46 frames) before the
  // loader ends.
  map_->StartBattleAnimationScene(&preset);
  for (int i = 0; i < Btl::Loader::kAnswerFrames + 20 + 60; ++i) Frame(0);
  EXPECT_EQ(map_->FindChild(RootTask::kBattleLoaderName), nullptr);
  EXPECT_EQ(Btl::GetHandOverState(), Btl::kHandOverDone);
}

TEST_F(MapHandOverTest, TheManagementMenuTakesTheMapsPlaceAndGivesItBack) {
  auto* opener = new BriefingOpener;
  map_->AddTask(opener, 10);
  Frame(0);
  auto* briefing = dynamic_cast<BriefingRoom::BriefingRoomTask*>(host_.GetFirstChild());
  ASSERT_NE(briefing, nullptr);
  EXPECT_STREQ(briefing->GetName(), RootTask::kBriefingName);
  EXPECT_EQ(briefing->GetMode(), 1);
  EXPECT_EQ(briefing->GetArgument(), 77);
  EXPECT_EQ(briefing->GetReplaced(), map_);
  EXPECT_EQ(GetRoot(), map_) << "the map stays alive underneath";
  const int updates = opener->updates;
  Frame(0);
  Frame(0);
  EXPECT_EQ(opener->updates, updates) << "the map waits";
  Frame(Input::kCancel);
  Frame(0);
  EXPECT_EQ(Map(), map_);
  EXPECT_EQ(map_->FindTask(200), opener);
  EXPECT_GT(opener->updates, updates);
}

TEST(MapRootHandOver, TheManagementMenuDoesNotOpenOverAMapOutsideTheTree) {
  RootTask root;
  root.GoToBriefing(5);
  EXPECT_EQ(root.GetReplacedBy(), nullptr);
}

TEST_F(MapHandOverTest, TheRootFindsItsServicesAndTheReloadersInListOrder) {
  ASSERT_NE(map_->GetResourceManager(), nullptr) << "the start made it";
  EXPECT_EQ(map_->GetResourceManager(), map_->FindTask(TaskType::kResourceManager));
  auto* late = new FakeReloader;
  auto* early = new FakeReloader;
  map_->AddTask(late, 10);
  map_->AddTask(new IdleMapTask(211), 20);
  map_->AddTask(early, 30);
  Frame(0);
  auto* waiting = new FakeReloader;
  map_->AddTask(waiting, 40);
  std::vector<ResourceReloadManager::Reloader*> found{waiting};
  map_->CollectReloaders(&found);
  // The stage hands the reload to its maps, the resident layouts give
  // their packages up, and the stage's three standing effects (the map
  // weapon looks 71 and 83, the warship selection 72) reload theirs: all
  // are reloaders too.
  constexpr uint16_t kStandingEffectTypes[] = {71, 72, 83};
  std::vector<ResourceReloadManager::Reloader*> expected;
  for (Task* task : map_->GetLiveTasks()) {
    const uint16_t type = task->GetTypeId();
    if (task == early || task == late || type == TaskType::kStage ||
        type == TaskType::kResidentLayout ||
        std::find(std::begin(kStandingEffectTypes), std::end(kStandingEffectTypes), type) !=
            std::end(kStandingEffectTypes))
      expected.push_back(dynamic_cast<ResourceReloadManager::Reloader*>(task));
  }
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(found, expected) << "live tasks only, by priority; the list is emptied first";
  EXPECT_NE(std::find(found.begin(), found.end(), early), found.end());
  EXPECT_LT(std::find(found.begin(), found.end(), early) - found.begin(),
            std::find(found.begin(), found.end(), late) - found.begin());
}

}  // namespace
}  // namespace TMap
