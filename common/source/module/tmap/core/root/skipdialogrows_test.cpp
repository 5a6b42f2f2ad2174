// The map's skip question as the stage script runner asks it: which rows
// the stage list, the watched opening and the stage's victory offer, the
// sounds of each answer, a refused row that keeps the question open, and
// the talk layouts' pointer input held while it is open.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/module/tmap/testsupport/skipdialoganswer.h"
#include "common/source/module/tmap/window/skipdialog.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using TaskTest::kFrame;
constexpr uint16_t kOn = SkipDialog::kRowEnabled;
// The sample stage list: 1010 and 2010 announce their opening battles
// (first announcement id 1), 1030 announces none; no record for 9990.
constexpr int32_t kAnnounced = 1010;
constexpr int32_t kUnannounced = 1030;
constexpr int32_t kUnlisted = 9990;

// A registry that holds the stage's conditions, as the map's root does.
class ConditionsRegistry final : public TaskRegistry {
 public:
  StageConditions* GetConditions() override { return &conditions; }
  StageConditions conditions;
};

class SkipDialogRowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new ScriptTest::DataFolder;
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMasterData(data_->Root()));
  }
  static void TearDownTestSuite() {
    TMapTest::ReleaseSampleMasterData();
    delete data_;
    data_ = nullptr;
  }
  void SetUp() override {
    watched_[0] = Briefing::StageClearBuffer::IsWatchedStartEvent(kAnnounced);
    watched_[1] = Briefing::StageClearBuffer::IsWatchedStartEvent(kUnannounced);
    data_->Write("data/sound/se/system.pkd",
                 SoundTest::BuildPkd({{SkipDialog::kMoveSound, "HQA-move"},
                                      {SkipDialog::kRefuseSound, "HQA-refuse"},
                                      {SkipDialog::kBackSound, "HQA-back"},
                                      {SkipDialog::kDecideSound, "HQA-decide"}}));
    Sound::LoadSystemBank();
    SetRoot(&registry_);
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    const std::string dialog = LayoutSample::BuildSkipDialogPackage();
    layouts.AddLayout(reinterpret_cast<const uint8_t*>(dialog.data()), dialog.size(),
                      SkipDialog::kLayout);
    const std::string talk = LayoutSample::BuildTalkWindowPackage();
    layouts.AddLayout(reinterpret_cast<const uint8_t*>(talk.data()), talk.size(),
                      LayoutSample::kTalkWindowLayoutName);
    ASSERT_TRUE(Until([&] {
      layouts.UpdateNoInput(kFrame);
      return layouts.IsPackageReady(LayoutSample::kTalkWindowLayoutName);
    }));
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.RemoveLayout(SkipDialog::kLayout, true);
    layouts.RemoveLayout(LayoutSample::kTalkWindowLayoutName, true);
    GetCurrentStageRecord().stageNumber = 0;
    Briefing::StageClearBuffer::SetWatchedStartEvent(kAnnounced, watched_[0]);
    Briefing::StageClearBuffer::SetWatchedStartEvent(kUnannounced, watched_[1]);
    Sound::Finalize();
  }

  void Frame(uint32_t pressed = 0, uint8_t flags = 0) {
    // A key pressed this frame also counts as its first repeat.
    buttons_.triggered = pressed;
    buttons_.repeat = pressed;
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons_, &mouse_, kFrame, flags});
    registry_.MergeNewTasks();
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
  }
  // Frames until `done`, a minute at most (room for a loaded machine; a
  // hang still fails).
  template <typename Done>
  bool Until(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  SkipDialog* Dialog() {
    return dynamic_cast<SkipDialog*>(registry_.FindTask(SkipDialog::kTypeId));
  }
  bool TalkTakesPointer() {
    LayoutAnime::LayAniPackage* talk =
        LayoutAnime::GetGlobalManager().FindPackage(LayoutSample::kTalkWindowLayoutName);
    const LayoutAnime::LayAniObject* layout =
        talk != nullptr ? talk->FindLayout(LayoutSample::kTalkWindowLayoutName) : nullptr;
    return layout != nullptr && layout->IsInputEnabled();
  }
  // The stored victory of the running stage's set, as a restored map
  // finds it.
  void RestoreVictory(uint8_t status) {
    SaveLoad::SaveStream in;
    in.Create(SaveLoad::kSaveTypeMap);
    // Records of eight bytes, the status last: the opening battle's
    // victory slot, then the normal set's.
    const size_t slot =
        StageConditions::IsEventBattleStage(GetCurrentStageRecord().stageNumber) ? 0 : 1;
    in.GetBuffer()[slot * 8 + 7] = status;
    in.SetReadableLength(StageConditions::kSavedSize);
    in.SetReading(true);
    registry_.conditions.Serialize(in);
    ASSERT_FALSE(in.HasOverflowed());
    ASSERT_EQ(
        registry_.conditions.GetStatus(StageConditions::kVictory, StageConditions::kCurrentSet),
        status);
  }

  static ScriptTest::DataFolder* data_;
  ConditionsRegistry registry_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  bool watched_[2] = {};
};

ScriptTest::DataFolder* SkipDialogRowsTest::data_ = nullptr;

// Every answer as the player gives it: the pad keys that move to the row
// and decide (or cancel), the sounds they play, the result the runner
// reads and what the hook does with it.
TEST_F(SkipDialogRowsTest, TheRowsFollowTheStageAndEachAnswerSoundsAndDecides) {
  struct Case {
    const char* name;
    int32_t stage;
    bool started;     // the opening has run
    bool watched;     // the stage's opening event was seen before
    uint8_t victory;  // the stored victory status
    std::vector<uint16_t> rows;
    std::vector<uint32_t> keys;  // pressed one a frame, the last answers
    std::vector<std::string> sounds;
    int32_t result;
    bool skips;
    bool skipsAll;
  };
  using Names = std::vector<std::string>;
  const uint32_t down = Input::kDown;
  const uint32_t up = Input::kUp;
  const uint32_t ok = Input::kConfirm;
  const uint32_t cancel = Input::kCancel;
  const Case cases[] = {
      {"opening battle, unseen: skip it; skip-all refused until seen",
       kAnnounced + 1,
       false,
       false,
       0,
       {kOn | 0, 1, kOn | 2},
       {down, ok, up, ok},
       Names{SkipDialog::kMoveSound, SkipDialog::kRefuseSound, SkipDialog::kMoveSound,
             SkipDialog::kDecideSound},
       kOn | 0,
       true,
       false},
      {"opening battle, seen: skip every later event too",
       kAnnounced + 1,
       false,
       true,
       0,
       {kOn | 0, kOn | 1, kOn | 2},
       {down, ok},
       Names{SkipDialog::kMoveSound, SkipDialog::kDecideSound},
       kOn | 1,
       true,
       true},
      {"the stage's own opening: skip-all only",
       kAnnounced,
       false,
       false,
       0,
       {0, kOn | 1, kOn | 2},
       {ok},
       Names{SkipDialog::kRefuseSound},
       -1,
       false,
       false},
      {"a stage without an announcement",
       kUnannounced,
       false,
       false,
       0,
       {0, kOn | 1, kOn | 2},
       {down, down, ok},
       Names{SkipDialog::kMoveSound, SkipDialog::kMoveSound, SkipDialog::kBackSound},
       kOn | 2,
       false,
       false},
      {"a stage the list lacks: back alone",
       kUnlisted,
       false,
       false,
       0,
       {kOn | 2},
       {cancel},
       Names{SkipDialog::kBackSound},
       2,
       false,
       false},
      {"won stage: skip to its end",
       kAnnounced,
       true,
       false,
       StageConditions::kAchieved,
       {kOn | 3, kOn | 2},
       {ok},
       Names{SkipDialog::kDecideSound},
       kOn | 3,
       true,
       false},
      {"won opening battle: skip-all, the talk's own skip refused",
       kAnnounced + 1,
       true,
       false,
       StageConditions::kAchieved,
       {0, kOn | 1, kOn | 2},
       {cancel},
       Names{SkipDialog::kBackSound},
       2,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetCurrentStageRecord().stageNumber = c.stage;
    Briefing::StageClearBuffer::SetWatchedStartEvent(c.stage / 10 * 10, c.watched);
    registry_.ClearFlags(RootTask::kFlagSkipInAdvance);
    ASSERT_NO_FATAL_FAILURE(RestoreVictory(c.victory));
    const std::string script = "function Event() while true do coroutine.yield() end end";
    auto* runner = new StageScriptRunner(reinterpret_cast<const uint8_t*>(script.data()),
                                         script.size(), "test");
    registry_.AddTask(runner, Task::kPriorityLast);
    runner->SetRestored(c.started);
    Frame();
    ASSERT_TRUE(runner->StartHook("Event"));
    Frame();
    ASSERT_TRUE(TalkTakesPointer());
    // The player's skip request.
    Frame(0, TaskParam::kFlagSkipRequested);
    SkipDialog* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    TMapTest::SkipDialogAnswer answer(runner);
    dialog->SetEventListener(&answer);
    ASSERT_TRUE(Until([&] { return dialog->GetDialogState() == SkipDialog::kChoosing; }));
    EXPECT_EQ(dialog->GetRows(), c.rows);
    EXPECT_FALSE(TalkTakesPointer()) << "the talk under the question takes no clicks";
    SoundTest::TakePlayedEffects();
    for (uint32_t key : c.keys) Frame(key);
    EXPECT_EQ(SoundTest::TakePlayedEffects(), c.sounds);
    if (c.result < 0) {
      // A refused row keeps the question open and the hook waiting.
      for (int i = 0; i < 10; ++i) Frame();
      EXPECT_EQ(Dialog(), dialog);
      EXPECT_EQ(dialog->GetDialogState(), SkipDialog::kChoosing);
      EXPECT_EQ(runner->GetHookState(), StageScriptRunner::kRunning);
      Frame(cancel);
    }
    ASSERT_TRUE(Until([&] { return Dialog() == nullptr; }));
    Frame();
    if (c.result >= 0) {
      EXPECT_EQ(answer.result, c.result);
    }
    EXPECT_EQ(runner->GetHookState(),
              c.skips ? StageScriptRunner::kSkipping : StageScriptRunner::kRunning);
    EXPECT_EQ((registry_.GetFlags() & RootTask::kFlagSkipInAdvance) != 0, c.skipsAll);
    EXPECT_TRUE(TalkTakesPointer()) << "the talk takes clicks again";
    EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
    runner->End();
    Until([&] { return registry_.FindTask(TaskType::kEventScriptExecuter) == nullptr; });
    // The skip's fade and overlay belong to this case.
    registry_.DestroyTasks();
    const std::string dialogZip = LayoutSample::BuildSkipDialogPackage();
    LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(dialogZip.data()),
                                              dialogZip.size(), SkipDialog::kLayout);
  }
}

}  // namespace
}  // namespace TMap
