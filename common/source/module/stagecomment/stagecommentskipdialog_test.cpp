// The stage talk's skip question: the skip key and the skip button open
// the dialog over the talk, the keys and the pointer answer it, and the
// answer reaches the map through progress word 140 and the skip request.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/statusrecords.h"
#include "common/source/module/stagecomment/stagecommentskip.h"
#include "common/source/module/stagecomment/testsupport/stagetalkscreen.h"
#include "common/source/system/language/stringtable.h"

namespace StageComment {
namespace {

using StageCommentTest::kButtons;
using StageCommentTest::kSampleStage;
using StageCommentTest::StageTalkScreenTest;
using TMap::SkipDialog;

constexpr const char* kDialog = LayoutSample::kSkipDialogLayoutName;
constexpr uint16_t kOn = SkipDialog::kRowEnabled;
constexpr int32_t kStage = static_cast<int32_t>(kSampleStage);

class StageTalkSkipTest : public StageTalkScreenTest {
 protected:
  void SetUp() override {
    StageTalkScreenTest::SetUp();
    watched_ = Briefing::StageClearBuffer::IsWatchedStartEvent(kStage);
    Briefing::StageClearBuffer::SetWatchedStartEvent(kStage, false);
  }
  void TearDown() override {
    StageTalkScreenTest::TearDown();
    Briefing::StageClearBuffer::SetWatchedStartEvent(kStage, watched_);
  }
  std::vector<uint16_t> Rows() const {
    const SkipDialog* dialog = task_->GetSkipDialog();
    return dialog != nullptr ? dialog->GetRows() : std::vector<uint16_t>{};
  }
  // The row labels the dialog draws, in order: their message ids and texts.
  std::vector<std::pair<int, std::string>> DrawnRowLabels() {
    std::vector<std::pair<int, std::string>> labels;
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
      if (t.layout == kDialog && !t.text.empty()) labels.emplace_back(t.textId, t.text);
    });
    Frame();
    LayoutAnime::SetTextDrawObserver(nullptr);
    return labels;
  }
  // A row kind's label as the current language's message table gives it.
  static std::pair<int, std::string> RowLabel(int kind) {
    const int id = LayoutSample::kSkipDialogRowTextIds[kind];
    const Language::StringTable* table = CommonDataManager::GetMessageTable();
    const char* text = table != nullptr ? table->Find(static_cast<uint32_t>(id)) : nullptr;
    return {id, text != nullptr ? text : ""};
  }
  uint32_t SkipWord() const { return GameFlags::GetWord(StageCommentTask::kSkipResultWord); }

  bool watched_ = false;
};

TEST_F(StageTalkSkipTest, TheSkipKeyAsksAndTheKeysAnswer) {
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Create(Scene::kStageCommentOpening));
  ASSERT_TRUE(WaitForTalk());
  const std::string page = task_->GetPageText();

  // Unwatched opening: the talk's skip, skip-all refused, back.
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_R));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kSkipDialog);
  ASSERT_TRUE(WaitForSkipDialog());
  EXPECT_EQ(Rows(), (std::vector<uint16_t>{kOn | 0, 1, kOn | 2}));
  // The labels are the row kinds' messages in the player's language.
  EXPECT_EQ(DrawnRowLabels(), (std::vector<std::pair<int, std::string>>{
                                  RowLabel(SkipDialog::kRowSkip), RowLabel(SkipDialog::kRowSkipAll),
                                  RowLabel(SkipDialog::kRowBack)}));
  EXPECT_EQ(RowLabel(SkipDialog::kRowSkip).second, "Skip this event");
  // The refused row stays on the question; the talk holds still under it.
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_DOWN));
  EXPECT_EQ(task_->GetSkipDialog()->GetCursor(), 1);
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_RETURN));
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(task_->GetSkipDialog()->GetDialogState(), SkipDialog::kChoosing);
  ASSERT_NO_FATAL_FAILURE(AnswerSkipDialog(SDL_SCANCODE_ESCAPE));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kRunning);
  EXPECT_EQ(task_->GetSkipDialog(), nullptr);
  EXPECT_EQ(task_->GetPageText(), page);
  EXPECT_EQ(SkipWord(), 0u);
  EXPECT_EQ(GetSkipRequest(), kSkipNone);
  EXPECT_FALSE(log.Contains("スキップ開始"));

  // Once the opening has been watched, skip-all can be chosen.
  Briefing::StageClearBuffer::SetWatchedStartEvent(kStage, true);
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_R));
  ASSERT_TRUE(WaitForSkipDialog());
  EXPECT_EQ(Rows(), (std::vector<uint16_t>{kOn | 0, kOn | 1, kOn | 2}));
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_DOWN));
  ASSERT_NO_FATAL_FAILURE(AnswerSkipDialog(SDL_SCANCODE_RETURN));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kRunningSkipped);
  EXPECT_TRUE(log.Contains("ステージ解説　スキップ開始\n"));
  EXPECT_EQ(SkipWord(), 2u);
  EXPECT_EQ(GetSkipRequest(), kSkipInAdvance);
}

TEST_F(StageTalkSkipTest, ThePointerAnswersTheSkipDialog) {
  ASSERT_NO_FATAL_FAILURE(Create(Scene::kStageCommentOpening));
  ASSERT_TRUE(WaitForTalk());
  const Spot skip = DrawnSpot(kButtons, "SkipButton");
  Click(skip);
  ASSERT_TRUE(WaitForSkipDialog());
  // The talk's own buttons sleep while the dialog asks.
  EXPECT_TRUE(DrawnSpots(kButtons, "LogButton").empty());
  std::vector<Spot> rows = DrawnSpots(kDialog, "CommandButton");
  ASSERT_EQ(rows.size(), 3u);
  Click(rows[2]);  // back
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] { return task_->GetState() == StageCommentTask::kRunning; }, [&] { Frame(); }));
  EXPECT_EQ(SkipWord(), 0u);

  // The skip button answers again once the dialog has gone.
  Click(skip);
  ASSERT_TRUE(WaitForSkipDialog());
  rows = DrawnSpots(kDialog, "CommandButton");
  ASSERT_EQ(rows.size(), 3u);
  Click(rows[0]);  // skip this talk
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] { return task_->GetState() != StageCommentTask::kSkipDialog; }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kRunningSkipped);
  EXPECT_EQ(SkipWord(), 1u);
  EXPECT_EQ(GetSkipRequest(), kSkipRequested);
}

TEST_F(StageTalkSkipTest, ASeriesEndingSkipsWithoutAsking) {
  ASSERT_NO_FATAL_FAILURE(Create(Scene::kStageCommentClosing));
  ASSERT_TRUE(WaitForTalk());
  ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_R));
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] { return task_->GetState() != StageCommentTask::kSkipDialog; }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kRunningSkipped);
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(kDialog), nullptr);
  EXPECT_EQ(SkipWord(), 0u);
  EXPECT_EQ(GetSkipRequest(), kSkipNone);
}

}  // namespace
}  // namespace StageComment
