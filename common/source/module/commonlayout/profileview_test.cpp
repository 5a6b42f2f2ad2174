#include "common/source/module/commonlayout/profileview.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/source/system/input/inputstate.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using Names = std::vector<std::string>;

// The sample profile package in the layout manager and the sound effects
// the viewer plays, read through the real file and sound layers.
class ProfileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name : {"sa00010.hqa", "sa00040.hqa", "sa00070.hqa", "sb10240.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    folder_.Write("data/layout/external/scrollBar.zip",
                  LayoutSample::BuildExternalPackage(LayoutSample::kScrollBarLayoutName));
    profile_ = LayoutSample::BuildProfilePackage();
    manager.AddLayout(reinterpret_cast<const uint8_t*>(profile_.data()), profile_.size(),
                      "Profile");
    // The embedded scroll bar is read on the file thread.
    for (int i = 0; i < 100000 && !manager.IsPackageReady("Profile"); ++i) {
      manager.UpdateNoInput(0.0f);
      std::this_thread::yield();
    }
    package_ = manager.FindPackage("Profile");
    ASSERT_NE(package_, nullptr);
    ASSERT_TRUE(package_->IsReady());
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Sound::Finalize();
  }
  // One frame with the given buttons (held includes the newly pressed).
  bool Frame(ProfileView& view, uint32_t triggered = 0, uint32_t held = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = triggered;
    buttons.held = held | triggered;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse_;
    param.deltaTime = 0.05f;
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.05f);
    const bool running = view.Update(&param);
    mouse_.triggered = mouse_.released = 0;
    return running;
  }
  void Open(ProfileView& view) {
    for (int i = 0; i < 200 && view.GetState() != ProfileView::kInput; ++i) Frame(view);
    ASSERT_EQ(view.GetState(), ProfileView::kInput);
  }
  static Names Sounds() { return SoundTest::TakePlayedEffects(); }

  ScriptTest::DataFolder folder_;
  std::string profile_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  LayoutAnime::LayoutTexture textures_{200.0f};
  Input::MouseState mouse_{};
};

TEST_F(ProfileViewTest, ThePictureMovesWithThePadAndTheMouseAndStaysOnTheScreen) {
  ProfileView view(500, Database::MakeSpecId("G1030U00400"), package_, &textures_);
  Open(view);
  EXPECT_FLOAT_EQ(view.GetX(), 960.0f);
  EXPECT_FLOAT_EQ(view.GetY(), 540.0f);

  struct Step {
    uint32_t held;
    float dx, dy;
  };
  const Step steps[] = {{Input::kRight, 5, 0},
                        {Input::kLeft | Input::kUp, -5, -5},
                        {Input::kLeft | Input::kRight, 0, 0},
                        {Input::kDown, 0, 5}};
  for (const Step& s : steps) {
    const float x = view.GetX(), y = view.GetY();
    Frame(view, 0, s.held);
    EXPECT_FLOAT_EQ(view.GetX() - x, s.dx) << s.held;
    EXPECT_FLOAT_EQ(view.GetY() - y, s.dy) << s.held;
  }

  const float startX = view.GetX(), startY = view.GetY();
  mouse_.x = 100.0f;
  mouse_.y = 100.0f;
  mouse_.triggered = mouse_.held = 1;
  Frame(view);
  mouse_.x = 400.0f;
  mouse_.y = 40.0f;
  Frame(view);
  EXPECT_FLOAT_EQ(view.GetX(), startX + 300.0f);
  EXPECT_FLOAT_EQ(view.GetY(), startY - 60.0f);
  mouse_.x = 5000.0f;
  mouse_.y = -5000.0f;
  Frame(view);
  EXPECT_FLOAT_EQ(view.GetX(), ProfileView::kScreenWidth) << "the anchor stays on the screen";
  EXPECT_FLOAT_EQ(view.GetY(), 0.0f);
  mouse_.held = 0;
  mouse_.released = 1;
  Frame(view);
  mouse_.x = 100.0f;
  Frame(view);
  EXPECT_FLOAT_EQ(view.GetX(), ProfileView::kScreenWidth) << "the drag has ended";

  Sounds();
  Frame(view, Input::kReset);
  EXPECT_FLOAT_EQ(view.GetX(), 960.0f);
  EXPECT_FLOAT_EQ(view.GetY(), 540.0f);
  EXPECT_EQ(Sounds(), Names{"sa00010.hqa"});
}

TEST_F(ProfileViewTest, PanelButtonsRefuseWhatTheMachineCannotDoAndTheViewerClosesOnCancel) {
  ProfileView view(500, Database::MakeSpecId("G1030U00100"), package_, &textures_);
  Open(view);
  EXPECT_EQ(view.GetDictionaryPath(), "data/images/unit_status/G1030U00100_status.txd");
  EXPECT_EQ(view.GetForms().size(), 1u);
  Sounds();
  struct Press {
    uint32_t button;
    const char* sound;
  };
  const Press presses[] = {{Input::kAccelerate, "sa00070.hqa"},
                           {Input::kConfirm, "sa00070.hqa"},
                           {Input::kShowDetail, "sa00010.hqa"}};
  for (const Press& p : presses) {
    Frame(view, p.button);
    EXPECT_EQ(Sounds(), Names{p.sound}) << p.button;
  }
  EXPECT_FALSE(view.IsZoomed());
  EXPECT_FALSE(view.IsPanelOpen());

  // The folded panel shows frame 25 while the pointer is on its button.
  for (int i = 0; i < 100 && package_->IsAnimePlaying(ProfileView::kButtonLayout); ++i) Frame(view);
  mouse_.x = 1848.0f;
  mouse_.y = 948.0f;
  Frame(view);
  EXPECT_EQ(package_->GetCurrentFrame(ProfileView::kButtonLayout), 25);
  mouse_.x = 100.0f;
  Frame(view);
  EXPECT_EQ(package_->GetCurrentFrame(ProfileView::kButtonLayout), 40);

  Frame(view, Input::kCancel);
  EXPECT_EQ(view.GetState(), ProfileView::kClosing);
  EXPECT_EQ(Sounds(), Names{"sa00040.hqa"});
  bool running = true;
  for (int i = 0; i < 100 && running; ++i) running = Frame(view);
  EXPECT_FALSE(running);
}

TEST_F(ProfileViewTest, WarshipsShowTheirLevelUpPictureAndAViewerWithoutPackageEnds) {
  ProfileView ship(500, Database::MakeSpecId("G1030W00100"), package_, &textures_);
  Frame(ship);
  EXPECT_EQ(ship.GetTextureName(), "G1030W00100_lvup");
  EXPECT_EQ(ship.GetDictionaryPath(), "data/images/ws_lvup/G1030W00100_lvup.txd");
  EXPECT_FALSE(ship.IsZoomable());

  ProfileView orphan(500, Database::MakeSpecId("G1030U00100"), nullptr, &textures_);
  EXPECT_FALSE(Frame(orphan));
}

}  // namespace
}  // namespace CommonLayout
