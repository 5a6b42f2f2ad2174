// The stage talk's talk window as the player sees it: the sample opening
// talk run by the scene the scene switch makes, over the sample data's
// layouts, faces and tables, with real drawing under the test display.

#include "common/source/module/stagecomment/stagecommenttalkwindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/stagecomment/stagecommentskip.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/stagecomment/testsupport/drawnstagetalk.h"
#include "common/source/module/stagecomment/testsupport/stagetalkscreen.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace StageComment {
namespace {

// A long frame keeps the drawn frames few under the sanitizers.
using StageCommentTest::kFrame;
using StageCommentTest::kSampleStage;

class StageTalkWindowTest : public StageCommentTest::DrawnStageTalkTest {
 protected:
  StageTalkWindowTest() : DrawnStageTalkTest("stage talk window", kFrame) {}

  // A press and a release of the first pointer button at a design point.
  void Click(float x, float y) {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    mouse.x = x;
    mouse.y = y;
    Frame(0, &mouse);
    mouse.triggered = mouse.held = 1;
    Frame(0, &mouse);
    mouse.triggered = mouse.held = 0;
    mouse.released = 1;
    Frame(0, &mouse);
  }
  // Frames until the page `text` is up; Cancel shows each page whole as
  // soon as it is typed.
  bool WaitForPage(const std::string& text) {
    return testsupport::RunFramesUntil(
        [&] { return PageUp(text); },
        [&] {
          const TalkWindow* talk = Talk();
          const bool typing = talk != nullptr && talk->GetWindowState() == TalkWindow::kRevealing &&
                              (talk->GetWindowFlags() & TalkWindow::kFlagActive) != 0;
          Frame(typing ? uint32_t{Input::kCancel} : 0u);
        });
  }
  TalkWindow* Talk() const { return task_->GetTalkWindow(); }
  // The page `text` is fully up in the window.
  bool PageUp(const std::string& text) const {
    const TalkWindow* talk = Talk();
    return talk != nullptr && task_->GetPageText() == text &&
           talk->GetWindowState() == TalkWindow::kPageShown && !talk->IsPageFinished();
  }
  std::string NameOn(const char* node) const {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(TalkWindow::kLayoutName);
    if (package == nullptr) return "<no layout>";
    const auto* text =
        package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(TalkWindow::kLayoutName, node);
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "<no node>";
  }
  dav::Texture* FaceOn(const char* node) const {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(TalkWindow::kLayoutName);
    const auto* sprite =
        package != nullptr
            ? package->FindNodeOfClass<LayoutAnime::LayoutNodeSprite>(TalkWindow::kLayoutName, node)
            : nullptr;
    return sprite != nullptr ? sprite->GetTexture() : nullptr;
  }
};

TEST_F(StageTalkWindowTest, TheSampleTalkShowsTheMapsWindowAndTurnsByKeyAndClick) {
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Create(kSampleStage));
  const std::string vex = "Scouts report enemy units at the ridge. We move at dawn.";
  const std::string hale = "Copy that. Your squad is cleared for launch.";
  const std::string last = "Stay in formation and watch the flanks. Let's go!";

  // Vex's page: the window's layout from the map archive, his name, his
  // face and the typed page; the end-of-page cursor comes up on its clock.
  ASSERT_TRUE(WaitForPage(vex)) << log.Text();
  TalkWindow* talk = Talk();
  EXPECT_TRUE(talk->IsLayoutBound());
  EXPECT_EQ(NameOn("FirstCharacterName"), "Vex");
  EXPECT_NE(FaceOn("FirstCharacterTxd"), nullptr) << "the face G1400C00100_00_win";
  EXPECT_EQ(talk->GetSpeaker(0).alpha, 1.0f);
  EXPECT_EQ(talk->GetSpeaker(0).x, 0.0f);
  ASSERT_NE(talk->GetPage(), nullptr);
  ASSERT_TRUE(
      testsupport::RunFramesUntil([&] { return talk->GetMotion() == 0; }, [&] { Frame(); }));

  // A key turns the page: Hale answers in the other window, which comes
  // in while Vex's recedes.
  Frame(Input::kConfirm);
  ASSERT_TRUE(WaitForPage(hale));
  EXPECT_EQ(talk->GetFrontSlot(), 1);
  EXPECT_EQ(NameOn("SecondCharacterName"), "Hale");
  EXPECT_EQ(NameOn("FirstCharacterName"), "");
  EXPECT_NE(FaceOn("SecondCharacterTxd"), nullptr) << "the face G1300C00300_00_win";
  EXPECT_FLOAT_EQ(talk->GetSpeaker(0).alpha, 0.5f);
  EXPECT_FLOAT_EQ(talk->GetSpeaker(0).x, TalkWindow::kRecedeX);
  EXPECT_FLOAT_EQ(talk->GetSpeaker(0).y, TalkWindow::kRecedeY);

  // A click on the front window turns it too.
  ASSERT_TRUE(
      testsupport::RunFramesUntil([&] { return talk->GetMotion() == 0; }, [&] { Frame(); }));
  Click(LayoutSample::kTalkWindowX + LayoutSample::kTalkWindowWidth / 2.0f,
        LayoutSample::kTalkWindowY + 16.0f);
  ASSERT_TRUE(WaitForPage(last));
  EXPECT_EQ(NameOn("FirstCharacterName"), "Vex");

  // The last page read, the window closes and the scene ends.
  Frame(Input::kConfirm);
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return Ended(); }, [&] { Frame(); }));
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished);
  EXPECT_EQ(Talk(), nullptr);
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(TalkWindow::kLayoutName), nullptr)
      << "the window took its layout with it";
  EXPECT_FALSE(log.Contains("[TalkWindow]")) << log.Text();
  EXPECT_FALSE(log.Contains("[StageComment]")) << log.Text();
}

TEST_F(StageTalkWindowTest, WithoutTheLayoutArchiveTheTalkIsStillReadToItsEnd) {
  // The archive is away for this test only.
  const std::filesystem::path archive =
      std::filesystem::path(folder_->Root()) / LayoutSample::kMapLayoutPackagePath;
  const std::filesystem::path away = archive.string() + ".away";
  std::filesystem::rename(archive, away);
  struct PutBack {
    const std::filesystem::path& from;
    const std::filesystem::path& to;
    ~PutBack() { std::filesystem::rename(from, to); }
  } putBack{away, archive};
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Create(kSampleStage));
  size_t pages = 0;
  std::string seen;
  const bool ended =
      testsupport::RunFramesUntil([&] { return Ended(); },
                                  [&] {
                                    if (task_->IsPageShown() && task_->GetPageText() != seen) {
                                      seen = task_->GetPageText();
                                      ++pages;
                                    }
                                    Frame(task_->IsPageShown() ? uint32_t{Input::kConfirm} : 0u);
                                  });
  ASSERT_TRUE(ended) << log.Text();
  EXPECT_EQ(task_->GetState(), StageCommentTask::kFinished);
  EXPECT_EQ(pages, 3u);
  size_t lines = 0;
  for (const std::string& m : log.Messages())
    lines += m == "[StageComment] 会話ウインドウのレイアウトの読み込みに失敗しました。\n";
  EXPECT_EQ(lines, 1u) << log.Text();
}

}  // namespace
}  // namespace StageComment
