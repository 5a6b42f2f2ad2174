#pragma once
// The stage talk's screen as the player meets it: the sample opening talk
// made by the scene switch, drawn on the test display, with the keyboard
// and the pointer reaching it as window events through the input module.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/pointerscreen.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/stagecomment/stagecommentbacklog.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/stagecomment/testsupport/stagetalkframe.h"
#include "common/source/module/stagecomment/testsupport/stagetalkteardown.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/font/fontcache.h"
#include "native/testsupport/inputevents.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "tools/layoutsample/samplelayouts.h"

namespace StageCommentTest {

using StageComment::RegisterScenes;
using StageComment::StageCommentTask;

// A long frame keeps the drawn frames few under the sanitizers.
constexpr float kFrame = 1.0f / 20.0f;
constexpr uint32_t kSampleStage = 1010;  // opening talk 001_010, closing 001_013
constexpr const char* kButtons = "talkWindowButton";
constexpr int kAutoSpeedWord = 48;

class StageTalkScreenTest : public ::testing::Test, protected testsupport::PointerSpots {
 protected:
  StageTalkScreenTest()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          display_.Frame(*task_, kFrame, x, y, pressed, released);
        }) {}

  static void SetUpTestSuite() { MakeSampleFolder(folder_, /*menu_images=*/true); }
  static void TearDownTestSuite() { ReleaseSampleFolder(folder_); }
  void SetUp() override {
    ASSERT_NE(folder_, nullptr);
    if (!display_.Open()) GTEST_SKIP() << "no graphics device";
    display_.UseEvents();
    language_ = Language::GetLanguage();
    Language::SetCurrentLanguage(Language::kEnglish);
    // The stages' titles, as the start-up loads them with the master data.
    ASSERT_TRUE(Language::LoadTable("StageList"));
    // The labels that layouts name by message id, as the start-up loads
    // them.
    messages_ = Language::FindTable("messagestring") == nullptr;
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    // The common layouts (the log's among them).
    ASSERT_TRUE(CommonDataManager::Initialize());
    common_ = true;
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadMasterData());
    master_ = true;
    Language::SetupFonts(Language::kEnglish);
    fonts_ = true;
    GameFlags::Clear(false);
    CommonLayout::Backlog::ClearHeldEntries();
    RegisterScenes();
  }
  void TearDown() override {
    EndStageTalk(task_);
    if (common_) CommonDataManager::Release();
    if (messages_) Language::UnloadTable("messagestring");
    if (fonts_) {
      Language::ReleaseFonts();
      dav::FontCache::ClearRegistry();
      Language::SetCurrentLanguage(language_);
    }
    if (master_) TMapTest::ReleaseSampleMasterData();
    display_.Close();
  }

  void Create(Scene::Id scene) {
    GameFlags::SetWord(StageCommentTask::kStageWord, kSampleStage);
    if (scene == Scene::kStageCommentClosing)
      GameFlags::SetWord(GameFlags::kClosingTalkStageWord, kSampleStage + 3);
    task_.reset(dynamic_cast<StageCommentTask*>(Scene::GetFactory(scene)()));
    ASSERT_NE(task_, nullptr);
    task_->Start();
  }
  // The talk of `number` (its folder "%03d_%03d"), made for the opening
  // talk's scene.
  void CreateTalk(uint32_t number) {
    GameFlags::SetWord(StageCommentTask::kStageWord, number);
    task_.reset(dynamic_cast<StageCommentTask*>(Scene::GetFactory(Scene::kStageCommentOpening)()));
    ASSERT_NE(task_, nullptr);
    task_->Start();
  }
  void Frame() { display_.Frame(*task_, kFrame, Input::kNoPointer, Input::kNoPointer); }
  // A key pressed and let go, as the keyboard sends it to the window.
  void Press(SDL_Scancode key) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    for (const bool down : {true, false}) {
      native::testsupport::PushFocus(window, true);
      ASSERT_TRUE(native::testsupport::PushKey(window, key, down));
      Frame();
    }
  }
  bool Ended() const { return task_->GetEndState() == BaseTaskHandler::kEndRequested; }
  // Frames until the talk's first page is up and the talk runs.
  bool WaitForTalk() {
    return testsupport::RunFramesUntil(
        [&] { return task_->IsPageShown() && task_->GetState() == StageCommentTask::kRunning; },
        [&] { Frame(); });
  }
  // The words the screen's layout draws in one frame, by node.
  std::map<std::string, std::string> DrawnScreenWords() {
    std::map<std::string, std::string> words;
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
      if (t.layout == StageCommentTask::kLayoutName && !t.text.empty()) words[t.node] = t.text;
    });
    Frame();
    LayoutAnime::SetTextDrawObserver(nullptr);
    return words;
  }
  // The speed marks shown: 0 none, else the auto speed + 1.
  int SpeedMarks() const {
    LayoutAnime::LayAniPackage* buttons =
        task_->GetLayout() != nullptr ? task_->GetLayout()->FindSubPackage(kButtons) : nullptr;
    const auto* loop = buttons != nullptr ? buttons->FindNodeOfClass<LayoutAnime::LayoutNodeSwitch>(
                                                kButtons, "AutoSpeedLoop")
                                          : nullptr;
    return loop != nullptr ? loop->GetSwitchIndex() : -1;
  }
  // Frames until the skip dialog takes a choice.
  bool WaitForSkipDialog() {
    return AwaitSkipChoice(*task_, [&] { Frame(); });
  }
  // The skip dialog answered with `key`, and frames until it has gone.
  void AnswerSkipDialog(SDL_Scancode key) {
    ASSERT_TRUE(WaitForSkipDialog());
    ASSERT_NO_FATAL_FAILURE(Press(key));
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [&] { return task_->GetState() != StageCommentTask::kSkipDialog; }, [&] { Frame(); }));
  }
  bool LogOpen() const { return task_->GetLog() != nullptr && task_->GetLog()->IsShowing(); }
  // The log comes up, takes Cancel once it is open and goes.
  void SeeLogAndClose() {
    ASSERT_TRUE(testsupport::RunFramesUntil(
        [&] { return task_->GetLog()->GetLog().GetState() == CommonLayout::Backlog::kOpen; },
        [&] { Frame(); }));
    EXPECT_TRUE(LogOpen());
    ASSERT_NO_FATAL_FAILURE(Press(SDL_SCANCODE_ESCAPE));
    ASSERT_TRUE(testsupport::RunFramesUntil([&] { return !LogOpen(); }, [&] { Frame(); }));
  }
  // The auto mode steps: on at the first speed, through the four speeds,
  // then off; `press` is the player's press of the auto button. While it
  // is on the log and fast-forward buttons are gone.
  void StepAutoSpeeds(const std::function<void()>& press) {
    struct Step {
      uint32_t on;
      uint32_t speed;
      int marks;
    };
    const Step steps[] = {{1, 0, 1}, {1, 1, 2}, {1, 2, 3}, {1, 3, 4}, {0, 0, 0}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.marks);
      press();
      EXPECT_EQ(GameFlags::GetWord(StageCommentTask::kAutoModeWord), step.on);
      EXPECT_EQ(GameFlags::GetWord(kAutoSpeedWord), step.speed);
      EXPECT_EQ(SpeedMarks(), step.marks);
      for (const char* button : {"LogButton", "SpeedButton"})
        EXPECT_EQ(DrawnSpots(kButtons, button).empty(), step.on != 0) << button;
    }
  }

  static inline ScriptTest::DataFolder* folder_ = nullptr;
  testsupport::PointerScreen display_;
  std::unique_ptr<StageCommentTask> task_;
  Language::Type language_ = 0;
  bool master_ = false;
  bool common_ = false;
  bool fonts_ = false;
  bool messages_ = false;  // this fixture loaded the message table
};

}  // namespace StageCommentTest
