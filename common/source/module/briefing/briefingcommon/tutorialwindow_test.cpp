#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace BriefingCommon {
namespace {

using TaskTest::kFrame;
constexpr uint32_t kDecide = 0x80;
constexpr int16_t kOpenerId = 1;
constexpr int16_t kWindowId = 16;
constexpr int32_t kUnseen = 600010;
constexpr int32_t kOther = 600020;

// The screen that opens the window and waits for it.
struct Opener final : BriefingTask::BriefingTaskHandler {
  void Update(BriefingTask::BriefingTaskParam*) override {}
  void Draw() override {}
};

class TutorialWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameState::SetEnvironment(&environment_);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00040.hqa", "HQA-cancel"},
                                                                   {"sa00260.hqa", "HQA-open"}}));
    Sound::LoadSystemBank();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{kUnseen, "Series"}, {kOther, "Other"}, {1, "text"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    folder_.Write(CommonLayout::kTutorialDialogPath, LayoutSample::BuildTutorialDialogPackage());
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kTutorialList, 12 + 16 * 2);
    t.S32(8, 2);
    t.S32(12, kUnseen).S32(16, 1);
    t.S32(28, kOther).S32(32, 1);
    DatabaseTest::WriteResidentFiles(folder_, {{Database::kTutorialList, t.Bytes()}});
    ASSERT_TRUE(Database::loadResidentData());
    Tutorials::ResetFlags();
    manager_.AddTask(new Opener, kOpenerId, true, -1);
    Frame();
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
    Sound::Finalize();
    GameState::SetEnvironment(nullptr);
  }
  void Frame(uint32_t pressed = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    manager_.Update(param);
    manager_.Draw();
  }
  // At most a few hundred frames (the package loads on the loader thread).
  bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
  }
  TutorialWindow* Window() const {
    return static_cast<TutorialWindow*>(manager_.GetTask(kWindowId));
  }
  void Open(int32_t id) {
    manager_.AddTask(new TutorialWindow(id, 4096), kWindowId, true, kOpenerId);
  }

  GameStateTest::FakeEnvironment environment_;
  ScriptTest::DataFolder folder_;
  BriefingTask::BriefingTaskManager manager_;
};

TEST_F(TutorialWindowTest, AnUnseenTutorialIsShownMarkedSeenAndTheWindowEndsWhenClosed) {
  Open(kUnseen);
  ASSERT_TRUE(RunUntil([&] {
    return Window() != nullptr && Window()->GetDialog() != nullptr &&
           Window()->GetDialog()->GetState() == CommonLayout::TutorialDialog::kShown;
  }));
  EXPECT_TRUE(Window()->IsActive());
  EXPECT_FALSE(manager_.GetTask(kOpenerId)->IsActive());
  EXPECT_TRUE(Tutorials::IsSeen(kUnseen));
  EXPECT_FALSE(Tutorials::IsSeen(kOther));
  EXPECT_EQ(Window()->GetDialog()->GetPages(), std::vector<int32_t>{kUnseen});
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00260.hqa"});
  Frame();
  EXPECT_NE(Window(), nullptr) << "stays until closed";

  Frame(kDecide);
  ASSERT_TRUE(RunUntil([&] { return Window() == nullptr; }));
  EXPECT_TRUE(manager_.GetTask(kOpenerId)->IsActive()) << "the opener takes over again";
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(CommonLayout::kTutorialDialogPackage),
            nullptr)
      << "the package goes with the window";
}

TEST_F(TutorialWindowTest, ASeenOrMissingTutorialEndsTheWindowAtOnce) {
  Tutorials::SetSeen(kOther, true);
  for (const int32_t id : {kOther, 123456}) {
    SCOPED_TRACE(id);
    Open(id);
    Frame();  // added and started: its end is queued
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Window()->IsClosed());
    EXPECT_EQ(Window()->GetDialog(), nullptr);
    Frame();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(manager_.GetTask(kOpenerId)->IsActive());
  }
  EXPECT_FALSE(Tutorials::IsSeen(kUnseen));
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(CommonLayout::kTutorialDialogPackage),
            nullptr);
}

}  // namespace
}  // namespace BriefingCommon
