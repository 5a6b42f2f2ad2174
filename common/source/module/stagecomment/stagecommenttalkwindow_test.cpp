// The stage talk's talk window as the player sees it: the sample opening
// talk run by the scene the scene switch makes, over the sample data's
// layouts, faces and tables, with real drawing under the test display.

#include "common/source/module/stagecomment/stagecommenttalkwindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/stagecomment/stagecommentskip.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/font/fontcache.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace StageComment {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kSampleStage = 1010;  // its opening talk is 001_010
const dav::math::Size2 kDesign{1920.0f, 1080.0f};

class StageTalkWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(960, 540, "stage talk window");
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), kDesign)) {
      dav::DrawManager::Finalize();
      window_.reset();
      GTEST_SKIP() << "no graphics device";
    }
    folder_ = std::make_unique<ScriptTest::DataFolder>();
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMasterData(folder_->Root()));
    ASSERT_TRUE(LayoutSample::PutSampleData(folder_->Root()));
    LanguageTest::LinkResidentTestFonts();
    language_ = Language::GetLanguage();
    Language::SetCurrentLanguage(Language::kEnglish);
    Language::SetupFonts(Language::kEnglish);
    fonts_ = true;
    GameFlags::Clear(false);
    CommonLayout::Backlog::ClearHeldEntries();
    RegisterScenes();
  }
  void TearDown() override {
    if (task_ != nullptr) task_->End();
    task_.reset();
    Scene::SetFactory(Scene::kStageCommentOpening, nullptr);
    Scene::SetFactory(Scene::kStageCommentClosing, nullptr);
    Scene::SetSceneResultCode(Scene::kResultDefault);
    SetSkipRequest(kSkipNone);
    CommonLayout::Backlog::ClearHeldEntries();
    GameFlags::Clear(false);
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    if (fonts_) {
      Language::ReleaseFonts();
      dav::FontCache::ClearRegistry();
      Language::SetCurrentLanguage(language_);
    }
    if (folder_ != nullptr) TMapTest::ReleaseSampleMasterData();
    folder_.reset();
    if (window_ != nullptr) {
      dav::DrawManager::Finalize();
      window_.reset();
      while (!native::PumpEvents()) {
      }
    }
  }

  void Create() {
    GameFlags::SetWord(StageCommentTask::kStageWord, kSampleStage);
    task_.reset(dynamic_cast<StageCommentTask*>(Scene::GetFactory(Scene::kStageCommentOpening)()));
    ASSERT_NE(task_, nullptr);
    task_->Start();
  }
  // One frame in the game loop's order: the layouts with the pointer,
  // the scene with the pad and the pointer, then the drawing.
  void Frame(uint32_t pressed = 0, const Input::MouseState* pointer = nullptr) {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    if (pointer != nullptr) mouse = *pointer;
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = buttons.held = pressed;
    task_->Update(TaskUpdateParam{&buttons, &mouse, kFrame});
    dav::DrawManager::Update(kFrame);
    task_->Draw();
    dav::DrawManager::Draw();
    dav::DrawManager::EndFrame();
  }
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
  bool Ended() const { return task_->GetEndState() == BaseTaskHandler::kEndRequested; }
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

  std::unique_ptr<dav::Window> window_;
  std::unique_ptr<ScriptTest::DataFolder> folder_;
  std::unique_ptr<StageCommentTask> task_;
  Language::Type language_ = 0;
  bool fonts_ = false;
};

TEST_F(StageTalkWindowTest, TheSampleTalkShowsTheMapsWindowAndTurnsByKeyAndClick) {
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Create());
  const std::string vex = "Scouts report enemy units at the ridge. We move at dawn.";
  const std::string hale = "Copy that. Your squad is cleared for launch.";
  const std::string last = "Stay in formation and watch the flanks. Let's go!";

  // Vex's page: the window's layout from the map archive, his name, his
  // face and the typed page; the end-of-page cursor comes up on its clock.
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return PageUp(vex); }, [&] { Frame(); }))
      << log.Text();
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
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return PageUp(hale); }, [&] { Frame(); }));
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
  ASSERT_TRUE(testsupport::RunFramesUntil([&] { return PageUp(last); }, [&] { Frame(); }));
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
  std::filesystem::remove(std::filesystem::path(folder_->Root()) /
                          LayoutSample::kMapLayoutPackagePath);
  native::testing::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Create());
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
