// The stage talk's two-speaker window as the player sees it: the sample
// data's second stage, whose opening talk ends with a page for both
// speakers at once, run by the scene the scene switch makes, over the
// sample layouts, faces and tables, drawn through the draw manager of a
// test window.

#include "common/source/module/stagecomment/stagecommenttwotalkwindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/stagecomment/stagecommenttalkwindow.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/stagecomment/testsupport/drawnstagetalk.h"
#include "common/source/module/stagecomment/testsupport/stagetalkscreen.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/window/skipdialog.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"

namespace StageComment {
namespace {

using StageCommentTest::kFrame;
constexpr uint32_t kSecondStage = 1020;  // its opening talk is 001_020
const std::string kUpperText = "Hale, the ridge is quiet. Too quiet.";
const std::string kLowerText = "Then we hit them before they wake. Launch!";

class StageTalkTwoWindowTest : public StageCommentTest::DrawnStageTalkTest {
 protected:
  StageTalkTwoWindowTest() : DrawnStageTalkTest("stage talk two-speaker window", kFrame) {}

  // Reads the single talk window's pages with Confirm until the
  // two-speaker window is there.
  bool ReadToTwoSpeakers() {
    return testsupport::RunFramesUntil(
        [&] { return task_->GetTwoTalkWindow() != nullptr; },
        [&] {
          const TalkWindow* talk = task_->GetTalkWindow();
          const bool read = talk != nullptr && talk->GetWindowState() >= TalkWindow::kRevealing &&
                            talk->GetWindowState() != TalkWindow::kClosing;
          Frame(read ? uint32_t{Input::kConfirm} : 0u);
        });
  }
  static LayoutAnime::LayoutNodeBase* NodeOf(const char* layout, const char* node) {
    LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(layout);
    return package != nullptr ? package->FindNode(layout, node) : nullptr;
  }
  static std::string NameOn(const char* layout) {
    const auto* text =
        dynamic_cast<LayoutAnime::LayoutNodeText*>(NodeOf(layout, "FirstCharacterName"));
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "<no node>";
  }
  static dav::Texture* FaceOn(const char* layout) {
    const auto* sprite =
        dynamic_cast<LayoutAnime::LayoutNodeSprite*>(NodeOf(layout, "FirstCharacterTxd"));
    return sprite != nullptr ? sprite->GetTexture() : nullptr;
  }
};

TEST_F(StageTalkTwoWindowTest, BothSpeakersComeUpTogetherAndOneKeyReadsBothPages) {
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Create(kSecondStage));
  ASSERT_TRUE(ReadToTwoSpeakers()) << log.Text();
  const TwoTalkWindow* two = task_->GetTwoTalkWindow();
  EXPECT_EQ(two->GetTypeId(), 60);
  EXPECT_EQ(task_->GetTalkWindow() == nullptr ||
                task_->GetTalkWindow()->GetWindowState() == TalkWindow::kClosing,
            true)
      << "the single window was closed first";

  // Neither half types its page before both have their faces: the pages
  // appear together.
  bool apart = false;
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] {
        return two->Upper().GetWindowState() == TalkWindow::kPageShown &&
               two->Lower().GetWindowState() == TalkWindow::kPageShown;
      },
      [&] {
        const int32_t upper = two->Upper().GetWindowState();
        const int32_t lower = two->Lower().GetWindowState();
        apart = apart || (upper >= TalkWindow::kRevealing && lower < TalkWindow::kPageReady) ||
                (lower >= TalkWindow::kRevealing && upper < TalkWindow::kPageReady);
        Frame();
      }))
      << log.Text();
  EXPECT_FALSE(apart);
  EXPECT_EQ(two->GetTwoState(), TwoTalkWindow::kRunning);

  // Each half shows its own speaker, face and page; the upper windows sit
  // 356 pixels higher, the lower ones are drawn over them.
  EXPECT_EQ(NameOn(TalkWindow::kLayoutName), "Vex");
  EXPECT_EQ(NameOn(TalkWindow::kLowerLayoutName), "Hale");
  EXPECT_NE(FaceOn(TalkWindow::kLayoutName), nullptr) << "the face G1400C00100_00_win";
  EXPECT_NE(FaceOn(TalkWindow::kLowerLayoutName), nullptr) << "the face G1300C00300_00_win";
  EXPECT_EQ(two->Upper().GetSpeaker(0).text, kUpperText);
  EXPECT_EQ(two->Lower().GetSpeaker(0).text, kLowerText);
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] { return two->Upper().GetMotion() == 0 && two->Lower().GetMotion() == 0; },
      [&] { Frame(); }));
  Frame();
  const LayoutAnime::LayoutNodeBase* upper = NodeOf(TalkWindow::kLayoutName, "FirstWindow");
  const LayoutAnime::LayoutNodeBase* lower = NodeOf(TalkWindow::kLowerLayoutName, "FirstWindow");
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(lower, nullptr);
  EXPECT_FLOAT_EQ(upper->GetPosition().y, -356.0f);
  EXPECT_FLOAT_EQ(lower->GetPosition().y, 0.0f);
  EXPECT_EQ(upper->GetPriority(), 10100);
  EXPECT_EQ(lower->GetPriority(), 10150);
  // Each name is written in the page text's size.
  for (const char* layout : {TalkWindow::kLayoutName, TalkWindow::kLowerLayoutName}) {
    auto* name = dynamic_cast<LayoutAnime::LayoutNodeText*>(NodeOf(layout, "FirstCharacterName"));
    ASSERT_NE(name, nullptr) << layout;
    const dav::math::Rect bounds = name->GetTextBounds();
    EXPECT_GE(bounds.bottom - bounds.top, 32.0f) << layout;
  }

  // One Confirm reads both pages: the script goes on and closes the
  // window, which ends with both halves; the talk ends, taking both
  // layouts with it.
  Frame(Input::kConfirm);
  EXPECT_EQ(two->Upper().GetWindowState(), TalkWindow::kClosing);
  EXPECT_EQ(two->Lower().GetWindowState(), TalkWindow::kClosing);
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished);
  EXPECT_EQ(task_->GetTwoTalkWindow(), nullptr);
  for (const char* layout : {TalkWindow::kLayoutName, TalkWindow::kLowerLayoutName})
    EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(layout), nullptr) << layout;
  EXPECT_FALSE(log.Contains("[TalkWindow]")) << log.Text();
  EXPECT_FALSE(log.Contains("[StageComment]")) << log.Text();

  // Both speakers are in the log the map goes on with.
  task_->End();
  std::vector<std::pair<int32_t, std::string>> lines;
  for (const auto& e : CommonLayout::Backlog::GetHeldEntries())
    if (e.messageId != 0) lines.emplace_back(e.messageId, Database::formatSpecId(e.speaker));
  EXPECT_EQ(lines, (std::vector<std::pair<int32_t, std::string>>{{10, "G1400C00100"},
                                                                 {11, "G1300C00300"},
                                                                 {12, "G1400C00100"},
                                                                 {13, "G1400C00100"},
                                                                 {14, "G1300C00300"}}));
}

TEST_F(StageTalkTwoWindowTest, AfterASkipThePageIsOnlyLogged) {
  ASSERT_NO_FATAL_FAILURE(Create(kSecondStage));
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return task_->IsPageShown(); }, [&] { Frame(); }));
  Frame(Input::kCallFunction);
  // The skip dialog asks first; its first row, the talk's own skip, is
  // under the cursor.
  EXPECT_EQ(task_->GetState(), StageCommentTask::kSkipDialog);
  ASSERT_TRUE(StageCommentTest::AwaitSkipChoice(*task_, [&] { Frame(); }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); },
                                          [&] {
                                            EXPECT_EQ(task_->GetTwoTalkWindow(), nullptr);
                                            Frame();
                                          }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished);
  task_->End();
  std::vector<int32_t> ids;
  for (const auto& e : CommonLayout::Backlog::GetHeldEntries())
    if (e.messageId != 0) ids.push_back(e.messageId);
  EXPECT_EQ(ids, (std::vector<int32_t>{10, 11, 12, 13, 14}));
}

TEST_F(StageTalkTwoWindowTest, TheUpperHalfKeepsTheLayoutAndFaceOfATalkWindowClosingUnderIt) {
  // The talk window's layout is the upper half's too: a script that opens
  // the two-speaker window at once after closing the talk window shares
  // the package with the closing window.
  folder_->Write("data/stageComment/009_980/stringTable/english/StageCommentStringTable.tbl",
                 LanguageTest::BuildTable({{1, "Alone."}, {2, "Upper."}, {3, "Lower."}}));
  folder_->Write("data/stageComment/009_980/script.luac", R"(
local function Read()
  while not System.IsShowNextMessage() do coroutine.yield() end
end
function Startup()
  System.ShowMessageWithCharacterId(1, "G1400C00100")
  Read()
  System.CloseMessageWindow()
  while not System.IsReadyTwoMessageWindow() do coroutine.yield() end
  System.ShowTwoMessage(2, "G1400C00100", 3, "G1300C00300")
  Read()
  System.CloseMessageWindow()
end
)");
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Create(9980));
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] {
        const TalkWindow* talk = task_->GetTalkWindow();
        return talk != nullptr && talk->GetWindowState() == TalkWindow::kPageShown;
      },
      [&] { Frame(); }))
      << log.Text();
  Frame(Input::kConfirm);
  ASSERT_EQ(task_->GetTalkWindow()->GetWindowState(), TalkWindow::kClosing);
  ASSERT_NE(task_->GetTwoTalkWindow(), nullptr) << "made while the talk window closes";
  const TwoTalkWindow* two = task_->GetTwoTalkWindow();
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] {
        return task_->GetTalkWindow() == nullptr &&
               two->Upper().GetWindowState() == TalkWindow::kPageShown &&
               two->Lower().GetWindowState() == TalkWindow::kPageShown;
      },
      [&] { Frame(); }))
      << log.Text();
  Frame();
  EXPECT_TRUE(two->Upper().IsLayoutBound());
  EXPECT_NE(LayoutAnime::GetGlobalManager().FindPackage(TalkWindow::kLayoutName), nullptr);
  EXPECT_NE(FaceOn(TalkWindow::kLayoutName), nullptr);
  EXPECT_EQ(NameOn(TalkWindow::kLayoutName), "Vex");
  Frame(Input::kConfirm);
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(TalkWindow::kLayoutName), nullptr);
  EXPECT_FALSE(log.Contains("[TalkWindow]")) << log.Text();
}

}  // namespace
}  // namespace StageComment
