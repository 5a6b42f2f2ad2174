#pragma once
// A fixture for stage talk tests that draw: the sample data written once
// for the suite, a test window with the draw manager, the sample master
// data, English with its fonts, and the talk scene the scene switch makes,
// stepped and drawn a frame at a time, each frame ending unseen.
// Everything is put back as it was found at the end of each test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/stagecomment/testsupport/stagetalkframe.h"
#include "common/source/module/stagecomment/testsupport/stagetalkteardown.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/font/fontcache.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/testsupport/unseenframe.h"
#include "native/window.h"

namespace StageCommentTest {

class DrawnStageTalkTest : public ::testing::Test {
 protected:
  // `title` names the test window; `frame` is the seconds of one frame.
  DrawnStageTalkTest(std::string title, float frame) : title_(std::move(title)), frame_(frame) {}

  static void SetUpTestSuite() { MakeSampleFolder(folder_); }
  static void TearDownTestSuite() { ReleaseSampleFolder(folder_); }
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(960, 540, title_.c_str());
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), kDesign)) {
      dav::DrawManager::Finalize();
      window_.reset();
      GTEST_SKIP() << "no graphics device";
    }
    ASSERT_NE(folder_, nullptr);
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadMasterData());
    master_ = true;
    language_ = Language::GetLanguage();
    Language::SetCurrentLanguage(Language::kEnglish);
    Language::SetupFonts(Language::kEnglish);
    fonts_ = true;
    GameFlags::Clear(false);
    CommonLayout::Backlog::ClearHeldEntries();
    StageComment::RegisterScenes();
  }
  void TearDown() override {
    EndStageTalk(task_);
    if (fonts_) {
      Language::ReleaseFonts();
      dav::FontCache::ClearRegistry();
      Language::SetCurrentLanguage(language_);
    }
    if (master_) TMapTest::ReleaseSampleMasterData();
    if (window_ != nullptr) {
      dav::DrawManager::Finalize();
      window_.reset();
      while (!native::PumpEvents()) {
      }
    }
  }

  // The opening talk of `stage`, made by the scene switch and started.
  void Create(uint32_t stage) {
    GameFlags::SetWord(StageComment::StageCommentTask::kStageWord, stage);
    task_.reset(dynamic_cast<StageComment::StageCommentTask*>(
        Scene::GetFactory(Scene::kStageCommentOpening)()));
    ASSERT_NE(task_, nullptr);
    task_->Start();
  }
  // One frame in the game loop's order: the layouts with the pointer, the
  // scene with the pad and the pointer, then the drawing. No test reads
  // the picture, so the frame ends unseen: what the scene drew is dropped
  // unrendered instead of costing the software rasterizer a full frame.
  void Frame(uint32_t pressed = 0, const Input::MouseState* pointer = nullptr) {
    StepStageTalk(*task_, frame_, pressed, pointer);
    dav::DrawManager::Update(frame_);
    task_->Draw();
    dav::testing::EndUnseenFrame();
  }
  bool Ended() const { return task_->GetEndState() == BaseTaskHandler::kEndRequested; }

  static inline const dav::math::Size2 kDesign{1920.0f, 1080.0f};
  static inline ScriptTest::DataFolder* folder_ = nullptr;
  std::unique_ptr<dav::Window> window_;
  bool master_ = false;
  std::unique_ptr<StageComment::StageCommentTask> task_;
  Language::Type language_ = 0;
  bool fonts_ = false;

 private:
  std::string title_;
  float frame_;
};

}  // namespace StageCommentTest
