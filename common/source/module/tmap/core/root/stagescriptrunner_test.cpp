// The stage script runner on a bare task registry: loading (text only, one
// diagnostic for a missing or damaged script), coroutine hooks under a
// per-resume budget, run-at-once calls, the event skip with its overlay,
// the System table it registers, and the saved script values.

#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/root/playbattleanimation.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/script/scriptfunctiontable.h"
#include "common/source/module/tmap/testsupport/skipdialoganswer.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/module/tmap/window/skipdialog.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using TaskTest::kFrame;

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class ScriptRunnerTest : public TMapTest::TaskRegistryFixture {
 protected:
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    ResetMapGlobals();
    GetCursorDisplayState() = CursorDisplayState{};
    GetOccupiedSquareSwitches() = OccupiedSquareSwitches{};
  }
  // A runner of the script, live in the registry.
  StageScriptRunner* Start(const std::string& script) {
    auto* runner = new StageScriptRunner(reinterpret_cast<const uint8_t*>(script.data()),
                                         script.size(), "test");
    registry_.AddTask(runner, Task::kPriorityLast);
    registry_.MergeNewTasks();
    return runner;
  }
  void Frame(float seconds = kFrame) { RunRegistryFrame(seconds, 0); }
  // Runs frames until `done` or the bound (a real hang still fails).
  template <typename Done>
  bool FramesUntil(Done done, int bound = 600) {
    for (int i = 0; i < bound; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // A global of the runner's state as text.
  static std::string Global(StageScriptRunner* runner, const char* name) {
    lua_State* L = runner->GetExecuter().GetState();
    PushGlobalRaw(L, name);
    const char* text = luaL_tolstring(L, -1, nullptr);
    std::string value = text != nullptr ? text : "";
    lua_pop(L, 2);
    return value;
  }
};

// A script that is missing, damaged, precompiled or runs away gives a
// runner without hooks and one diagnostic; the map goes on.
TEST_F(ScriptRunnerTest, AScriptThatDoesNotLoadLeavesARunnerWithoutHooks) {
  struct Case {
    const char* name;
    std::string script;
    const char* diagnostic;  // null: it loads
  } cases[] = {
      {"text", "function Startup() end", nullptr},
      {"missing", "", "the stage has no script"},
      {"precompiled", ScriptTest::CompileChunk("function Startup() end"),
       "precompiled chunk refused"},
      {"syntax", "function (", "## lua_error 3: "},
      {"failing", "error('broken chunk')", "broken chunk"},
      {"runaway", "while true do end", "budget"},
      {"top-level yield", "coroutine.yield()", "yielded at its top level"},
  };
  for (const Case& c : cases) {
    native::testing::LogCapture logged;
    StageScriptRunner* runner = Start(c.script);
    const std::string text = logged.Text();
    if (c.diagnostic == nullptr) {
      EXPECT_TRUE(runner->IsLoaded()) << c.name << text;
      EXPECT_EQ(CountOf(text, "## lua_error"), 0u) << c.name << text;
    } else {
      EXPECT_FALSE(runner->IsLoaded()) << c.name;
      EXPECT_EQ(CountOf(text, "## lua_error"), 1u) << c.name << text;
      EXPECT_NE(text.find(c.diagnostic), std::string::npos) << c.name << text;
      EXPECT_FALSE(runner->StartHook("Startup")) << c.name;
      EXPECT_EQ(runner->CreateRunOnceThread("Startup"), nullptr) << c.name;
    }
    Frame();
    EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kIdle) << c.name;
    runner->End();
    Frame();
  }
}

// The budget is per resume: a hook that works hard but yields every frame
// goes on (its three stretches together run past one budget); one that never yields is stopped with
// one diagnostic. A hook that returns at once is finished in the frame it ran.
TEST_F(ScriptRunnerTest, HooksRunAFrameAtATimeUnderAPerResumeBudget) {
  StageScriptRunner* runner = Start(
      "function Busy() for frame = 1, 3 do\n"
      "  local n = 0 for i = 1, 4000000 do n = n + i end coroutine.yield() end end\n"
      "function Quick(n) quick = n end\n"
      "function Forever() while true do end end\n"
      "function Long() while true do coroutine.yield() end end\n");
  ASSERT_TRUE(runner->IsLoaded());
  ASSERT_TRUE(runner->StartHookWithArg("Quick", 4));
  EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kRunning);
  Frame();
  EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kIdle);
  EXPECT_EQ(Global(runner, "quick"), "4");
  {
    native::testing::LogCapture logged;
    ASSERT_TRUE(runner->StartHook("Busy"));
    for (int i = 0; i < 3; ++i) {
      Frame();
      EXPECT_TRUE(runner->IsHookRunning()) << i;
    }
    Frame();
    EXPECT_FALSE(runner->IsHookRunning());
    EXPECT_EQ(logged.Text(), "");
  }
  {
    native::testing::LogCapture logged;
    ASSERT_TRUE(runner->StartHook("Forever"));
    Frame();
    EXPECT_FALSE(runner->IsHookRunning());
    EXPECT_EQ(CountOf(logged.Text(), "## lua_error 2: "), 1u) << logged.Text();
    EXPECT_NE(logged.Text().find("budget"), std::string::npos) << logged.Text();
  }
  // A long event hides the grid lines and squares once, after half a
  // second; the hook's end brings them back, with the cursor.
  GetCursorDisplayState().visible = false;
  ASSERT_TRUE(runner->StartHook("Long"));
  Frame(0.3f);
  EXPECT_TRUE(GetMapDisplaySwitches().gridLinesVisible);
  Frame(0.3f);
  Frame(0.3f);
  EXPECT_FALSE(GetMapDisplaySwitches().gridLinesVisible);
  EXPECT_FALSE(GetOccupiedSquareSwitches().squaresVisible);
  EXPECT_GT(runner->GetHookSeconds(), StageScriptRunner::kEventViewSeconds);
  GetOccupiedSquareSwitches().squaresVisible = true;  // the script shows them again
  Frame(0.3f);
  EXPECT_TRUE(GetOccupiedSquareSwitches().squaresVisible) << "hidden once per event";
}

TEST_F(ScriptRunnerTest, AnEndedHookGivesTheBoardBack) {
  StageScriptRunner* runner = Start("function Long() for i = 1, 40 do coroutine.yield() end end\n");
  GetCursorDisplayState().visible = false;
  GetScriptCursorColor().enabled = true;
  ASSERT_TRUE(runner->StartHook("Long"));
  for (int i = 0; i < 3; ++i) Frame(0.3f);
  EXPECT_FALSE(GetMapDisplaySwitches().gridLinesVisible);
  ASSERT_TRUE(FramesUntil([&] { return !runner->IsHookRunning(); }));
  EXPECT_TRUE(GetMapDisplaySwitches().gridLinesVisible);
  EXPECT_TRUE(GetOccupiedSquareSwitches().squaresVisible);
  EXPECT_TRUE(GetCursorDisplayState().visible);
  EXPECT_FALSE(GetScriptCursorColor().enabled);
  EXPECT_EQ(runner->GetHookSeconds(), 0.0f);
}

// Run-at-once calls run to their end in the call, yields included; a call
// that yields for ever is cut off and fails with one diagnostic.
TEST_F(ScriptRunnerTest, RunAtOnceCallsFinishInTheCallOrFail) {
  StageScriptRunner* runner = Start(
      "function Answer(a, b) coroutine.yield() coroutine.yield() return a + b, 'done' end\n"
      "function Restless() while true do coroutine.yield() end end\n"
      "function Broken() error('no answer') end\n");
  lua_State* thread = runner->CreateThread();
  PushGlobalRaw(thread, "Answer");
  lua_pushinteger(thread, 2);
  lua_pushinteger(thread, 3);
  ASSERT_TRUE(runner->RunThread(thread, 2));
  EXPECT_EQ(lua_tointeger(thread, 1), 5);
  EXPECT_STREQ(lua_tostring(thread, 2), "done");
  runner->ReleaseThread(thread);
  for (const char* failing : {"Restless", "Broken", "Missing"}) {
    native::testing::LogCapture logged;
    thread = runner->CreateThread();
    PushGlobalRaw(thread, failing);
    EXPECT_FALSE(runner->RunThread(thread, 0)) << failing;
    EXPECT_EQ(CountOf(logged.Text(), "## lua_error"), 1u) << failing << logged.Text();
    runner->ReleaseThread(thread);
  }
  // Released threads are collectable; the state keeps working.
  lua_gc(runner->GetExecuter().GetState(), LUA_GCCOLLECT, 0);
  thread = runner->CreateThread();
  PushGlobalRaw(thread, "Answer");
  lua_pushinteger(thread, 1);
  lua_pushinteger(thread, 1);
  EXPECT_TRUE(runner->RunThread(thread, 2));
  runner->ReleaseThread(thread);
}

// The skip: the overlay fades in over 0.3 s, then the root's skip flag is
// set and the System functions take their skip paths until the hook ends;
// the overlay then fades back.
TEST_F(ScriptRunnerTest, TheEventSkipCoversTheRestOfTheHookAndFadesBack) {
  StageScriptRunner* runner = Start(
      "function Event()\n"
      "  while not System.IsEventSkip() do coroutine.yield() end\n"
      "  local h = System.Wait(3)\n"
      "  waitHandle = tostring(h)\n"
      "  waitAlive = System.FindProcedure(h)\n"
      "  while System.FindProcedure(h) do coroutine.yield() end\n"
      "end\n"
      "function Ending()\n"
      "  while not System.IsEventSkip() do coroutine.yield() end\n"
      "  System.EndEventSkip()\n"
      "  afterEnd = System.IsEventSkip()\n"
      "  coroutine.yield()\n"
      "end\n");
  // Without a hook there is nothing to skip.
  runner->StartEventSkip();
  EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kIdle);
  // Not while a script's tutorial is up, nor when forbidden.
  ASSERT_TRUE(runner->StartHook("Event"));
  Frame();
  runner->EnableEventSkip(false);
  runner->StartEventSkip();
  EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kRunning);
  runner->EnableEventSkip(true);

  runner->StartEventSkip();
  EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kSkipping);
  EXPECT_TRUE(runner->IsSkippingEvent());
  Frame(0.1f);
  EXPECT_GT(runner->GetOverlayAlpha(), 0.0f);
  EXPECT_LT(runner->GetOverlayAlpha(), 1.0f);
  EXPECT_EQ(registry_.GetFlags() & RootTask::kFlagEventSkipRunning, 0);
  runner->StartEventSkip();  // already skipping: nothing new
  ASSERT_TRUE(FramesUntil([&] { return !runner->IsHookRunning(); }));
  EXPECT_EQ(Global(runner, "waitHandle").find("userdata: (nil)"), 0u)
      << Global(runner, "waitHandle");
  EXPECT_EQ(Global(runner, "waitAlive"), "false");
  EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kIdle);
  EXPECT_EQ(registry_.GetFlags() & RootTask::kFlagEventSkipRunning, 0);
  EXPECT_EQ(runner->GetOverlayAlpha(), 1.0f);
  // Back to clear within the fade's time; no skip starts before.
  ASSERT_TRUE(runner->StartHook("Ending"));
  runner->StartEventSkip();
  EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kRunning) << "the overlay is still up";
  ASSERT_TRUE(FramesUntil([&] { return runner->GetOverlayAlpha() == 0.0f; }, 60));
  EXPECT_FALSE(runner->IsScreenCovered());
  // The script ends a skip itself: the hook goes on, unskipped.
  runner->StartEventSkip();
  ASSERT_TRUE(FramesUntil([&] { return Global(runner, "afterEnd") != "nil"; }));
  EXPECT_EQ(Global(runner, "afterEnd"), "false");
  EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kRunning);
  ASSERT_TRUE(FramesUntil([&] { return !runner->IsHookRunning(); }));
  ASSERT_TRUE(FramesUntil([&] { return runner->GetOverlayAlpha() == 0.0f; }, 60));
}

TEST_F(ScriptRunnerTest, AScriptTutorialHoldsTheSkipBack) {
  StageScriptRunner* runner = Start("function Event() while true do coroutine.yield() end end");
  class Tutorial final : public Task {
   public:
    Tutorial() : Task(147, false) {}
    void Update(const TaskParam&) override {}
  };
  auto* tutorial = new Tutorial;
  registry_.AddTask(tutorial, 0);
  ASSERT_TRUE(runner->StartHook("Event"));
  Frame();
  runner->StartEventSkip();
  EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kRunning);
  tutorial->End();
  Frame();
  runner->StartEventSkip();
  EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kSkipping);
}

// System.ShowTutorial starts the tutorial procedure for a tutorial not yet
// seen; the script waits on it with IsShowTutorial, and it lasts as long
// as the tutorial dialog it asked for.
TEST_F(ScriptRunnerTest, AScriptsTutorialIsAskedForAndWaitedOn) {
  TutorialQueue().clear();
  StageScriptRunner* runner = Start(
      "function Event() System.ShowTutorial(170) shown = System.IsShowTutorial()\n"
      "while System.IsShowTutorial() do coroutine.yield() end end");
  ASSERT_TRUE(runner->StartHook("Event"));
  Frame();
  EXPECT_EQ(Global(runner, "shown"), "true");
  Frame();
  EXPECT_EQ(TutorialQueue(), (std::deque<int32_t>{600170}));
  EXPECT_TRUE(FramesUntil([&] { return !runner->IsHookRunning(); }))
      << "without a dialog on screen the procedure ends";
  EXPECT_EQ(registry_.FindTask(TaskType::kTutorialFromScript), nullptr);
  TutorialQueue().clear();
}

// The player's skip request while a hook runs opens the skip dialog; the
// hook waits while it is open, and its answer decides: back leaves the
// hook running, nothing to ask (the stage has started and its victory is
// not achieved) skips at once. Without its layout the dialog says so and
// the event goes on; while the loading overlay shows it ends unasked and
// the event goes on too. The root's script-idle flag follows the hook.
TEST_F(ScriptRunnerTest, ASkipRequestAsksTheDialogAndItsAnswerDecides) {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  const std::string zip = LayoutSample::BuildSkipDialogPackage();
  const struct {
    const char* name;
    bool started;
    bool layout;
    uint32_t press;
    bool shows;
    int32_t result;
    uint8_t hookState;
    bool loading = false;
  } cases[] = {
      // The chosen row's value: its kind in the low byte, enabled above.
      {"opening: only back, chosen", false, true, Input::kConfirm, true,
       SkipDialog::kRowBack | SkipDialog::kRowEnabled, StageScriptRunner::kRunning},
      {"opening: cancelled", false, true, Input::kCancel, true, SkipDialog::kRowBack,
       StageScriptRunner::kRunning},
      {"started: nothing to ask", true, true, 0, false, SkipDialog::kResultNothingToAsk,
       StageScriptRunner::kSkipping},
      {"no layout", false, false, Input::kConfirm, false, SkipDialog::kRowBack,
       StageScriptRunner::kRunning},
      {"loading overlay shown", false, true, Input::kConfirm, false, SkipDialog::kRowBack,
       StageScriptRunner::kRunning, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.layout) {
      layouts.AddLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                        SkipDialog::kLayout);
    }
    native::testing::LogCapture log;
    StageScriptRunner* runner = Start(
        "resumes = 0\nfunction Event() while true do resumes = resumes + 1; "
        "coroutine.yield() end end");
    runner->SetRestored(c.started);
    Frame();
    EXPECT_NE(registry_.GetFlags() & RootTask::kFlagScriptIdle, 0) << "no hook runs";
    ASSERT_TRUE(runner->StartHook("Event"));
    Frame();
    EXPECT_EQ(registry_.GetFlags() & RootTask::kFlagScriptIdle, 0);
    const bool hadOverlay = CommonLayout::NowLoading::Get() != nullptr;
    if (c.loading) {
      CommonLayout::NowLoading::Create();
      CommonLayout::NowLoading::Show();
    }
    // The request: the dialog opens (or ends unseen) in the same frame.
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons_, &mouse_, kFrame, TaskParam::kFlagSkipRequested});
    registry_.MergeNewTasks();
    auto* dialog = dynamic_cast<SkipDialog*>(registry_.FindTask(SkipDialog::kTypeId));
    TMapTest::SkipDialogAnswer answer(runner);
    if (dialog != nullptr) dialog->SetEventListener(&answer);
    if (c.shows) {
      ASSERT_NE(dialog, nullptr);
      // The layout loads with the frames of the layout manager.
      ASSERT_TRUE(FramesUntil([&] {
        layouts.UpdateNoInput(kFrame);
        return dialog->GetDialogState() == SkipDialog::kChoosing;
      }));
      EXPECT_EQ(registry_.GetExclusiveTask(), dialog);
      EXPECT_EQ(dialog->GetRows(),
                std::vector<uint16_t>{SkipDialog::kRowBack | SkipDialog::kRowEnabled});
      const std::string before = Global(runner, "resumes");
      for (int i = 0; i < 5; ++i) Frame();
      EXPECT_EQ(Global(runner, "resumes"), before) << "the hook waits while asked";
      RunRegistryFrame(kFrame, c.press);
    }
    ASSERT_TRUE(FramesUntil([&] { return registry_.FindTask(SkipDialog::kTypeId) == nullptr; }));
    Frame();
    if (dialog != nullptr) {
      EXPECT_EQ(answer.result, c.result);
    }
    EXPECT_EQ(runner->GetHookState(), c.hookState);
    EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
    EXPECT_EQ(CountOf(testing::PrintToString(log.Messages()), "skipDialog cannot be had"),
              c.layout ? 0u : 1u);
    if (c.loading && !hadOverlay) CommonLayout::NowLoading::Destroy();
    if (c.shows) {
      EXPECT_EQ(layouts.FindPackage(SkipDialog::kLayout), nullptr) << "the layout is released";
    }
    runner->End();
    Frame();
    layouts.RemoveLayout(SkipDialog::kLayout, true);
  }
}

// A procedure's handle is a serial number: a handle of a procedure that has
// ended stays dead whatever task takes its place later, and handles are
// never reused.
TEST_F(ScriptRunnerTest, ProcedureHandlesAreSerialNumbersNeverReused) {
  StageScriptRunner* runner = Start(
      "function Event()\n"
      "  first = System.Wait(0.05)\n"
      "  while System.FindProcedure(first) do coroutine.yield() end\n"
      "  second = System.Wait(5)\n"
      "  firstAlive, secondAlive = System.FindProcedure(first), System.FindProcedure(second)\n"
      "  coroutine.yield()\n"
      "end\n");
  ASSERT_TRUE(runner->StartHook("Event"));
  ASSERT_TRUE(FramesUntil([&] { return Global(runner, "secondAlive") != "nil"; }));
  EXPECT_EQ(Global(runner, "firstAlive"), "false");
  EXPECT_EQ(Global(runner, "secondAlive"), "true");
  lua_State* L = runner->GetExecuter().GetState();
  PushGlobalRaw(L, "first");
  PushGlobalRaw(L, "second");
  const auto first = reinterpret_cast<uintptr_t>(lua_touserdata(L, -2));
  const auto second = reinterpret_cast<uintptr_t>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(second, first + 1);
}

// The script's battle cut-scene: a procedure of the named preset that
// takes the switches in the script's argument order (HUD, simple mode, no
// result). On a registry that is no map it has nothing to play on, and
// its handle dies.
TEST_F(ScriptRunnerTest, PlayBattleAnimationTakesItsSwitchesInArgumentOrder) {
  StageScriptRunner* runner = Start(
      "function Event()\n"
      "  playing = System.IsPlayBattleAnimation()\n"
      "  local h = System.PlayBattleAnimation('sample', false, true, false)\n"
      "  while System.FindProcedure(h) do coroutine.yield() end\n"
      "  gone = true\n"
      "end\n");
  ASSERT_TRUE(runner->StartHook("Event"));
  Frame();
  const auto* animation =
      dynamic_cast<const PlayBattleAnimation*>(registry_.FindTask(PlayBattleAnimation::kType));
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->GetRecord().hudFlag, 0);
  EXPECT_EQ(animation->GetRecord().simpleFlag, 1);
  EXPECT_EQ(animation->GetRecord().noResultFlag, 0);
  EXPECT_EQ(Global(runner, "playing"), "false") << "no battle runs";
  ASSERT_TRUE(FramesUntil([&] { return Global(runner, "gone") == "true"; }, 10));
  EXPECT_EQ(registry_.FindTask(PlayBattleAnimation::kType), nullptr);
}

// A condition of type 99 is the script's to judge: its check hook's first
// result is the status; a hook that fails or never ends leaves the
// condition pending with one line, and the map goes on. While the opening
// runs nothing is judged.
TEST_F(ScriptRunnerTest, ScriptConditionsAskTheirCheckHooks) {
  // The normal set's event, challenge and first defeat slots, type 99.
  const auto record = [](uint8_t header) {
    std::string out{static_cast<char>(header), '\0'};
    for (int i = 0; i < 2 * StageConditionRecord::kLanguageCount + 7; ++i) out += '\0';
    out[2 + StageConditionRecord::kLanguageCount] = 99;  // the type after the texts
    return out;
  };
  const std::string file =
      std::string("CSMT") + '\x64' + '\0' + record(0xA0) + record(0xA1) + record(0xC0);
  GetCurrentStageRecord().stageNumber = 1012;
  StageConditions conditions;
  ASSERT_TRUE(conditions.LoadFile(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  for (const int32_t kind :
       {StageConditions::kEvent, StageConditions::kChallenge, StageConditions::kDefeat})
    conditions.OpenCondition(kind, 0, true, 1);
  StageScriptRunner* runner = Start(
      "function CheckBreakEvent() coroutine.yield() return 1 end\n"
      "function CheckChallengeEvent() error('no verdict') end\n"
      "function CheckGameOver() while true do coroutine.yield() end end\n");
  EXPECT_EQ(conditions.Check(StageConditions::kEvent, false, 2), StageConditions::kPending)
      << "the opening decides nothing";
  runner->SetRestored(true);
  native::testing::LogCapture log;
  EXPECT_EQ(conditions.Check(StageConditions::kEvent, false, 2), StageConditions::kAchieved);
  EXPECT_EQ(conditions.GetStatus(StageConditions::kEvent, StageConditions::kCurrentSet),
            StageConditions::kAchieved);
  EXPECT_EQ(conditions.Check(StageConditions::kChallenge, false, 2), StageConditions::kPending);
  EXPECT_EQ(conditions.Check(StageConditions::kDefeat, true, 2), StageConditions::kPending);
  EXPECT_EQ(CountOf(log.Text(), "gave no verdict"), 2u) << log.Text();
}

// The System table the stage script sees: exactly the functions built so
// far, each a name of the table.
TEST_F(ScriptRunnerTest, TheSystemTableHoldsTheBuiltFunctionsByTheirNames) {
  StageScriptRunner* runner = Start("-- nothing");
  lua_State* L = runner->GetExecuter().GetState();
  std::set<std::string> registered;
  PushGlobalRaw(L, "System");
  ASSERT_TRUE(lua_istable(L, -1));
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    EXPECT_TRUE(lua_iscfunction(L, -1));
    registered.insert(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  const std::set<std::string> expected = {"Wait",
                                          "FindProcedure",
                                          "WaitAllAsyncProcedures",
                                          "IsEventSkip",
                                          "EndEventSkip",
                                          "EnableEventSkip",
                                          "IsShowTutorial",
                                          "ShowTutorial",
                                          "GetLanguageType",
                                          "GetScreenSize",
                                          "GetRandomValue",
                                          "DebugPrint",
                                          "GetElapsedTime",
                                          "ChangeZeal",
                                          "CancelBattle",
                                          "SetVictoryCondition",
                                          "SetDefeatCondition",
                                          "SetEventCondition",
                                          "SetChallengeCondition",
                                          "IsExistSSA",
                                          "CreateMovie",
                                          "IsReadyMovie",
                                          "IsPlayingMovie",
                                          "SetMovieFadeColor",
                                          "AddProfileMovie",
                                          "StageStart",
                                          "EnemiesExist",
                                          "PlayersExist",
                                          "StageClear",
                                          "GameOver",
                                          "SaveScriptTable",
                                          "LoadScriptTable",
                                          "GetUnit",
                                          "GetAllUnits",
                                          "GetUnitsByAdmiId",
                                          "FindAroundUnit",
                                          "GetRandomPlayerUnit",
                                          "GetUnitName",
                                          "GetMachineId",
                                          "GetCharacterId",
                                          "GetUnitPosition",
                                          "GetUnitToolPosition",
                                          "GetUnitPositionBeforeExplosion",
                                          "GetOccupiedRange",
                                          "GetUnitsByGroupName",
                                          "GetUnitsByMapIndex",
                                          "GetUnitsByArea",
                                          "GetNoUnitCell",
                                          "PauseMapAnimation",
                                          "PauseNodeAnimation",
                                          "SetVisibleNode",
                                          "IsVisibleGridAndSquare",
                                          "IsEnableArea",
                                          "IsVisibleArea",
                                          "AnimateHpBar",
                                          "PlayDamageValueEffect",
                                          "GetKomaAnimeMapEffect",
                                          "GetDisappearTime",
                                          "IsBoloMapWeapon",
                                          "GetMoveRangeWithMapWeapon",
                                          "SetEnableMap",
                                          "SetCellAttribute",
                                          "ShowWarningHp",
                                          "ShowWeaponRange",
                                          "HideWeaponRange",
                                          "UseMapWeapon",
                                          "PlayBGM",
                                          "PlayBGMIgnoreEventSkip",
                                          "StopBGM",
                                          "EnableCrossfade",
                                          "GetMapBgmNo",
                                          "SetMapBgmNo",
                                          "SetNoChangeBGM",
                                          "GetCurrentBgmNo",
                                          "PlayVoice",
                                          "PlayVoiceFromPath",
                                          "StopVoice",
                                          "StopAllVoice",
                                          "PauseVoice",
                                          "IsPrepareVoice",
                                          "IsPlayingVoice",
                                          "PlaySE",
                                          "StopSE",
                                          "StopAllSE",
                                          "PauseSE",
                                          "IsPrepareSE",
                                          "IsPlayingSE",
                                          "IsReadySE",
                                          "ChangeSeVolume",
                                          "GetBattleFlag",
                                          "SetBattleFlag",
                                          "PlayBattleAnimation",
                                          "IsPlayBattleAnimation",
                                          "SetEnableEnemyBattle",
                                          "SetOpponentArmyFlag",
                                          "BlinkUnit",
                                          "BlinkAroundUnit",
                                          "StartShakeCamera",
                                          "EndShakeCamera",
                                          "PlayTitleCall",
                                          "SetOpenCondition",
                                          "CheckCondition",
                                          "SetEventStatus",
                                          "SetChallengeStatus",
                                          "GetEventStatus",
                                          "GetChallengeStatus",
                                          "IsTriggeredEvent",

                                          "GetParameter",
                                          "SetParameter",
                                          "GetCharacterParameter",
                                          "SetCharacterParameter",
                                          "SetOptionParts",
                                          "ChangeMachineSpec",
                                          "ChangeCharacterSpec",
                                          "SetLandAptitude",
                                          "SetWeaponParameter",
                                          "SetAllWeaponPower",
                                          "ForbidWeapon",
                                          "ForbidAbility",

                                          "ShowMessage",
                                          "ShowMessageWithCharacterId",
                                          "ShowMessageOnline",
                                          "ShowScoutMessage",
                                          "IsShowNextMessage",
                                          "CloseMessageWindow",
                                          "CloseMessageWindowRight",
                                          "CloseMessageWindowFront",
                                          "IsCloseMessageWindowFront",
                                          "IsReadyMessageWindow",
                                          "ShowTwoMessage",
                                          "IsReadyTwoMessageWindow",
                                          "ShowTelop",
                                          "ShowTelopCenter",
                                          "ShowTelopWithoutKeyWait",
                                          "IsReadyTelop",
                                          "ShowTelopWindow",
                                          "IsReadyTelopWindow",
                                          "AllBattleUnits",
                                          "MainAttacker",
                                          "MainTarget",
                                          "TargetUnits",
                                          "DeadUnits",
                                          "ContainBattleUnit",
                                          "ContainDeadUnit",
                                          "GetDamage",
                                          "IsHitTarget",
                                          "VSSingle",
                                          "VSDouble",
                                          "VSDestroy",

                                          "MainAttackerWeapon",
                                          "IsDestroyGameOverUnit",
                                          "IsDestroyGameOverUnitWithoutBattleControl",
                                          "GetTurn",
                                          "GetPhase",
                                          "SetTurnLimit",
                                          "GetTurnLimit",
                                          "SetMachineLimit",
                                          "GetMachineLimit",
                                          "SetTurnMachineLimit",
                                          "ShowAnnounceWindow",
                                          "IsEventBattle",
                                          "ShowEventCondition",
                                          "ShowVictoryCondition",
                                          "CheckQuestAchieved",
                                          "GetStageLevel",
                                          "IsChallengeStage",
                                          "GetClearCount",
                                          "GetScore",
                                          "GetMapIndex",
                                          "SetMapIndex",
                                          "IsReadyMap",
                                          "PauseMapAnimation",
                                          "PauseNodeAnimation",
                                          "SetVisibleNode",
                                          "SetVisibleFloatingObject",
                                          "GetIrregularPosition",
                                          "SetCursorVisible",
                                          "SetScriptCursorColor",
                                          "SetCursorOffset",
                                          "GetCursorPosition",
                                          "SetCursorPosition",
                                          "MoveCursorToUnit",
                                          "MoveCursorToBetweenUnit",
                                          "GridSize",
                                          "IsVisibleGridAndSquare",
                                          "SetTorchLight",
                                          "SetAttackTarget",
                                          "SetNonAttackTarget",
                                          "SetNoMoveSetting",
                                          "SetLoopSetting",
                                          "SetLoopCountSetting",
                                          "SetMovePositionSetting",
                                          "SetFollowSetting",
                                          "GetUnitFlag",
                                          "SetUnitFlag",
                                          "GetUnitNumber",
                                          "SetUnitNumber",
                                          "CreateSSA",
                                          "CreateSSAonUnit",
                                          "LoopSSA",
                                          "ScaleSSA",
                                          "PositionSSA",
                                          "AngleSSA",
                                          "VisibleSSA",
                                          "CanSkipSSA",
                                          "IsReadySSA",
                                          "IsPlayingSSA",
                                          "CurrentTimeSSA",
                                          "MoveSSA",
                                          "StopSSA",
                                          "PauseSSA",
                                          "PrioritySSA",
                                          "SetSSAIndex",
                                          "RemoveLoopPoint",
                                          "FlipVerticalSSA",
                                          "FlipHorizontalSSA",
                                          "SetColorSSA",
                                          "IsUnitCenterEffect",
                                          "PlaySpecialMapWeaponVoice",
                                          "CreateGraphic",
                                          "FadeGraphic",
                                          "IsCompletedFadeGraphic",
                                          "IsReadyGraphic",
                                          "SetGraphicColor",
                                          "SetGraphicMaxAlpha",
                                          "FadeScreen",
                                          "FadeStartEventScreen",
                                          "FadeTelopScreen",
                                          "ShakeGraphic",
                                          "MoveGraphic",
                                          "SetGraphicRender3d",
                                          "StartSlideShow",
                                          "EndSlideShow",
                                          "FadeNowLoading",
                                          "IsIdleNowLoading",
                                          "GetCameraZoom",
                                          "CameraZoom",
                                          "Appear",
                                          "AppearWithEffectId",
                                          "AppearJump",
                                          "Disappear",
                                          "DisappearWithEffectId",
                                          "DisappearWithoutClearSKill",
                                          "KillUnit",
                                          "MoveUnit",
                                          "TransformMachine",
                                          "TurnAroundUnit",
                                          "FloatingEffect",
                                          "WaterEffect",
                                          "SetKomaAnimation",
                                          "RemoveLoopPointKomaAnimation",
                                          "SetVisibleDonpachi",
                                          "PositionMapSSA",
                                          "VisibleMapSSA",
                                          "CreateMapWeaponEffect",
                                          "SetTerrainOffsetSSA",
                                          "KomaPrioritySSA",
                                          "MoveUnitWithMapWeapon",
                                          "MultiEffectAroundUnit",
                                          "SetNegativeColorCorrection"};
  EXPECT_EQ(registered, expected);
  for (const std::string& name : registered)
    EXPECT_GE(Script::FindFunctionIndex(name.c_str()), 0) << name;
}

// Every function called with nothing, -1, 1e9 and wrong types: no crash
// and no Lua error.
TEST_F(ScriptRunnerTest, EveryFunctionTakesAnyArguments) {
  StageScriptRunner* runner = Start(
      "function Probe()\n"
      "  local args = { {}, {-1}, {1e9}, {-1e9, 1e9, 0.5}, {'x', true, {}},\n"
      "                 {{}, 'y', nil, false}, {System}, {0/0, 1/0} }\n"
      "  local failures = {}\n"
      "  -- A copy: passed System itself, LoadScriptTable may overwrite it.\n"
      "  local functions = {}\n"
      "  for name, f in pairs(System) do functions[name] = f end\n"
      "  for name, f in pairs(functions) do\n"
      "    if name ~= 'DebugPrint' then\n"
      "      for _, a in ipairs(args) do\n"
      "        local ok, err = pcall(f, a[1], a[2], a[3], a[4])\n"
      "        if not ok then failures[#failures + 1] = name .. ': ' .. tostring(err) end\n"
      "      end\n"
      "    end\n"
      "  end\n"
      "  probeFailures = table.concat(failures, '; ')\n"
      "end\n");
  // The movie functions note the movies as watched in the campaign block;
  // the effect volume is the process's own.
  const float effectVolume = Sound::Specific::GetSe().GetVolume();
  allocateBriefingBuffers();
  Briefing::BBMovieProfileList::Clear();
  lua_State* thread = runner->CreateThread();
  PushGlobalRaw(thread, "Probe");
  ASSERT_TRUE(runner->RunThread(thread, 0));
  runner->ReleaseThread(thread);
  EXPECT_EQ(Global(runner, "probeFailures"), "");
  Briefing::BBMovieProfileList::Clear();
  Sound::Specific::GetSe().SetVolume(effectVolume);
  Sound::Specific::GetBgm().StopAll();
}

// The saved values: out through the script's "SaveScriptTable", back in
// through its "LoadScriptTable"; a damaged block is refused with one
// diagnostic.
TEST_F(ScriptRunnerTest, SavedValuesRoundTripAndDamagedBlocksAreRefused) {
  const std::string script =
      "kept = { phases = 3, name = 7.5 }\n"
      "function SaveScriptTable() System.SaveScriptTable(kept) end\n"
      "function LoadScriptTable() kept = System.LoadScriptTable({}) end\n";
  StageScriptRunner* saving = Start(script);
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  saving->SaveScriptState(out);
  const uint8_t* bytes = out.GetBuffer();
  std::vector<uint8_t> image(bytes, bytes + out.GetUsed());
  ASSERT_EQ(image[0], 2);

  auto load = [&](StageScriptRunner* runner, const std::vector<uint8_t>& block) {
    auto buffer = SaveLoad::MakeSaveBuffer(SaveLoad::kMainDataCapacity);
    if (!block.empty()) std::memcpy(buffer.get(), block.data(), block.size());
    SaveLoad::SaveStream in;
    in.Begin(std::move(buffer), SaveLoad::kSaveTypeMap);
    in.SetReadableLength(block.size());
    in.SetReading(true);
    return runner->LoadScriptState(in);
  };
  StageScriptRunner* restored = Start(script);
  ASSERT_TRUE(load(restored, image));
  lua_State* thread = restored->CreateRunOnceThread("LoadScriptTable");
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(restored->ResumeRunOnceThread(thread), 0);
  restored->ReleaseRunOnceThread(thread);
  ASSERT_EQ(
      luaL_dostring(restored->GetExecuter().GetState(), "phases, name = kept.phases, kept.name"),
      LUA_OK);
  EXPECT_EQ(Global(restored, "phases"), "3");
  EXPECT_EQ(Global(restored, "name"), "8");

  // The first pair's key is 6 bytes ("phases" or "name" comes first,
  // whichever the table walk gave): damage the block in its places.
  const uint32_t firstKey = image[1];
  struct Damage {
    const char* name;
    std::vector<uint8_t> block;
  } damages[] = {
      {"no count", {}},
      {"count without pairs", {1}},
      {"lengths differ", {1, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 0}},
      {"key past the end", {1, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
      {"value cut off", std::vector<uint8_t>(image.begin(), image.begin() + 9 + firstKey + 2)},
  };
  for (const Damage& d : damages) {
    native::testing::LogCapture logged;
    EXPECT_FALSE(load(restored, d.block)) << d.name;
    EXPECT_TRUE(restored->GetSavedValueList().empty()) << d.name;
    EXPECT_EQ(CountOf(logged.Text(), "[ScriptInterface] the script's saved values are damaged"), 1u)
        << d.name << logged.Text();
  }
  // Nothing kept: a single byte 0.
  EXPECT_TRUE(load(restored, {0}));
  EXPECT_TRUE(restored->GetSavedValueList().empty());
}

TEST_F(ScriptRunnerTest, MoreValuesThanTheCountByteHoldsAreCutWithADiagnostic) {
  StageScriptRunner* runner = Start(
      "function SaveScriptTable() local t = {} for i = 1, 300 do t['k' .. i] = i end\n"
      "  System.SaveScriptTable(t) end\n");
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  native::testing::LogCapture logged;
  runner->SaveScriptState(out);
  EXPECT_EQ(out.GetBuffer()[0], 255);
  EXPECT_EQ(runner->GetSavedValueList().size(), 255u);
  EXPECT_EQ(CountOf(logged.Text(), "only the first 255 are saved"), 1u) << logged.Text();
}

}  // namespace
}  // namespace TMap
