// The stage talk's screen: its stage, its button strip, the auto speeds,
// the log and the fast-forward, by the keys and the pointer.

#include "common/source/module/stagecomment/testsupport/stagetalkscreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/source/module/stagecomment/stagecommenttalkwindow.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"

namespace StageComment {
namespace {

using StageCommentTest::kAutoSpeedWord;
using StageCommentTest::kButtons;
using StageCommentTest::kFrame;
using StageCommentTest::StageTalkScreenTest;

TEST_F(StageTalkScreenTest, TheScreenShowsTheStageAndItsButtonsAnswerThePointer) {
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Create(Scene::kStageCommentOpening));
  ASSERT_TRUE(WaitForTalk());
  const auto words = DrawnScreenWords();
  EXPECT_EQ(words.count("StageNumberText") ? words.at("StageNumberText") : "", "０１");
  EXPECT_EQ(words.count("StageTitleText") ? words.at("StageTitleText") : "", "Dawn of Battle");

  StepAutoSpeeds([&] { Click(DrawnSpot(kButtons, "AutoButton")); });

  Click(DrawnSpot(kButtons, "LogButton"));
  ASSERT_NO_FATAL_FAILURE(SeeLogAndClose());

  // Held down, the fast-forward button reads the pages without a key;
  // let go, the page waits again.
  const Spot speed = DrawnSpot(kButtons, "SpeedButton");
  ASSERT_NE(speed.x, Input::kNoPointer);
  const std::string first = task_->GetPageText();
  Hover(speed);
  display_.Frame(*task_, kFrame, speed.x, speed.y, Input::kFirstPointer, 0);
  EXPECT_TRUE(task_->IsSpeedButtonHeld());
  EXPECT_TRUE(testsupport::RunFramesUntil([&] { return task_->GetPageText() != first; },
                                          [&] { Frame(); }, std::chrono::seconds(10)));
  display_.Frame(*task_, kFrame, speed.x, speed.y, 0, Input::kFirstPointer);
  EXPECT_FALSE(task_->IsSpeedButtonHeld());
  ASSERT_TRUE(WaitForTalk());
  const std::string held = task_->GetPageText();
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(task_->GetPageText(), held);
  EXPECT_FALSE(task_->IsPageFinished());

  Click(DrawnSpot(kButtons, "SkipButton"));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kSkipDialog);
  ASSERT_NO_FATAL_FAILURE(AnswerSkipDialog(SDL_SCANCODE_RETURN));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kRunningSkipped);
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished);
  EXPECT_EQ(GameFlags::GetWord(StageCommentTask::kSkipResultWord), 1u);
  EXPECT_EQ(Scene::NextScene(Scene::kStageCommentOpening, Scene::GetSceneResultCode(), 0),
            Scene::kTacticalMap);
  // The screen, the series logo and the talk's files were all there.
  EXPECT_FALSE(log.Contains("の読み込みに失敗しました")) << log.Text();
}

TEST_F(StageTalkScreenTest, TheKeysStepTheAutoSpeedsOpenTheLogAndSkip) {
  ASSERT_NO_FATAL_FAILURE(Create(Scene::kStageCommentOpening));
  ASSERT_TRUE(WaitForTalk());
  StepAutoSpeeds([&] { ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_RSHIFT)); });

  // Any other key ends the auto mode.
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_RSHIFT));
  ASSERT_EQ(SpeedMarks(), 1);
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_SPACE));
  EXPECT_EQ(GameFlags::GetWord(StageCommentTask::kAutoModeWord), 0u);
  EXPECT_EQ(SpeedMarks(), 0);
  EXPECT_FALSE(DrawnSpots(kButtons, "LogButton").empty());

  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_X));
  EXPECT_TRUE(LogOpen());
  // The skip key does nothing while the log is open.
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_R));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kRunning);
  ASSERT_NO_FATAL_FAILURE(SeeLogAndClose());

  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_R));
  EXPECT_NE(task_->GetState(), StageCommentTask::kRunning);
  ASSERT_NO_FATAL_FAILURE(AnswerSkipDialog(SDL_SCANCODE_RETURN));
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_TRUE(task_->IsSkipFinished());
  EXPECT_EQ(GameFlags::GetWord(StageCommentTask::kSkipResultWord), 1u);
}

// The auto key changes the mode under a page already waiting to turn by
// itself: the next speed's wait counts from the press, and a press that
// turns the auto mode off leaves the page for the player.
TEST_F(StageTalkScreenTest, TheAutoKeyRetimesAPageWaitingToTurn) {
  struct Case {
    const char* name;
    uint32_t speed;    // before the first press, which turns the mode on
    float turnsAfter;  // seconds from the second press; 0: never
  };
  for (const Case& c : {Case{"slower to faster", 0, TMap::TalkWindowBase::AutoWaitOf(1)},
                        Case{"the last speed to off", 3, 0.0f}}) {
    SCOPED_TRACE(c.name);
    GameFlags::SetWord(kAutoSpeedWord, c.speed);
    ASSERT_NO_FATAL_FAILURE(Create(Scene::kStageCommentOpening));
    ASSERT_TRUE(WaitForTalk());
    ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_RSHIFT));
    ASSERT_EQ(GameFlags::GetWord(StageCommentTask::kAutoModeWord), 1u);
    // The page is typed out and its voice has ended: the wait runs.
    const TalkWindow* talk = task_->GetTalkWindow();
    ASSERT_NE(talk, nullptr);
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [&] { return (talk->GetWindowFlags() & TMap::TalkWindowBase::kFlagAutoTimer) != 0; },
        [&] { Frame(); }));
    const std::string page = task_->GetPageText();
    ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_RSHIFT));
    // Press gave two frames; the rest of the time frame by frame.
    float waited = 2 * kFrame;
    const float limit = TMap::TalkWindowBase::AutoWaitOf(0) + 1.0f;
    while (waited < limit && !task_->IsPageFinished() && task_->GetPageText() == page) {
      Frame();
      waited += kFrame;
    }
    if (c.turnsAfter == 0.0f) {
      EXPECT_EQ(GameFlags::GetWord(StageCommentTask::kAutoModeWord), 0u);
      EXPECT_EQ(task_->GetPageText(), page) << "the page waits for the player";
      EXPECT_FALSE(task_->IsPageFinished());
    } else {
      EXPECT_NEAR(waited, c.turnsAfter, 3 * kFrame);
    }
    task_->End();
    task_.reset();
    GameFlags::SetWord(StageCommentTask::kAutoModeWord, 0);
  }
}

TEST_F(StageTalkScreenTest, ASeriesEndingHidesTheStageTitle) {
  ASSERT_NO_FATAL_FAILURE(Create(Scene::kStageCommentClosing));
  ASSERT_TRUE(WaitForTalk());
  ASSERT_NE(task_->GetLayout(), nullptr);
  const auto words = DrawnScreenWords();
  EXPECT_EQ(words.count("StageTitleText"), 0u);
  EXPECT_EQ(words.count("StageNumberText"), 0u);
  EXPECT_FALSE(DrawnSpots(kButtons, "AutoButton").empty());
}

TEST_F(StageTalkScreenTest, WithoutItsScreenTheTalkSaysSoOnceAndPlaysOnByTheKeys) {
  const std::filesystem::path file =
      std::filesystem::path(folder_->Root()) / LayoutSample::kStageCommentPackagePath;
  const std::filesystem::path aside = file.string() + ".aside";
  std::filesystem::rename(file, aside);
  struct Restore {
    std::filesystem::path from, to;
    ~Restore() { std::filesystem::rename(from, to); }
  } restore{aside, file};
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Create(Scene::kStageCommentOpening));
  ASSERT_TRUE(WaitForTalk());
  EXPECT_EQ(task_->GetLayout(), nullptr);
  size_t said = 0;
  for (const std::string& m : log.Messages())
    said += m ==
            "[StageCommentTask] "
            "レイアウト(data/layout/map/stageComment.zip)の読み込みに失敗しました。\n";
  EXPECT_EQ(said, 1u) << log.Text();
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_RSHIFT));
  EXPECT_EQ(GameFlags::GetWord(StageCommentTask::kAutoModeWord), 1u);
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_R));
  ASSERT_NO_FATAL_FAILURE(AnswerSkipDialog(SDL_SCANCODE_RETURN));
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished);
}

}  // namespace
}  // namespace StageComment
