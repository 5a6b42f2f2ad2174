#include "common/source/module/flow/bootcheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/save/savestorage.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/client/clientstorage.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace GameFlow {
namespace {

namespace fs = std::filesystem;
namespace client = native::client;

using TaskTest::kFrame;
constexpr size_t kOption = SystemBuffer::ConfigParameter::kSeVolume;

ssize_t NoSpace(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

class BootCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client::Init());
    SaveLoad::InstallSaveContent();
    Game::ResetAppFlagsForTest();
    SystemBuffer::GetConfigParameter().Reset();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.ResetTextureCache();
    const std::string zip = LayoutSample::BuildDialogPackage();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              CommonLayout::CommonDialog::kPackageName);
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    client::Shutdown();
    SaveLoad::SetSaveContent(nullptr);
    SaveLoad::Storage::SetWriteFunctionForTest(nullptr);
    unsetenv("TAVIS_CLIENT_CLOUD");
    SystemBuffer::GetConfigParameter().Reset();
  }

  // One frame of the scene with these newly pressed buttons.
  static void Frame(BootCheck& check, uint32_t pressed = 0, float dt = kFrame) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(dt);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = dt;
    check.Update(param);
    check.Draw();
  }
  // Frames until the state is reached or the task ends (false after a
  // minute).
  static bool RunUntil(BootCheck& check, int32_t state, uint32_t pressed = 0, float dt = kFrame) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (check.GetState() != state && check.GetEndState() == BaseTaskHandler::kRunning) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame(check, pressed, dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static bool SystemDataSaved() {
    return fs::exists(client::CloudFolder() + "/System/savedata0.dat") ||
           fs::exists(SaveLoad::Storage::LocalSaveRoot() + "System/savedata0.dat");
  }

  testsupport::TempDataHome home;
};

TEST_F(BootCheckTest, StoredSettingsLoadWithoutAWordAndTheSoftResetComesBack) {
  SystemBuffer::GetConfigParameter().Set(kOption, 3);
  {
    SaveLoad::SystemDataSave save;
    while (!save.IsFinished()) save.Update(TaskUpdateParam{});
    ASSERT_TRUE(save.IsSucceeded());
  }
  SystemBuffer::GetConfigParameter().Reset();
  Game::SetSoftResetEnabled(true);
  BootCheck check;
  check.Start();
  EXPECT_FALSE(Game::IsSoftResetEnabled());
  ASSERT_TRUE(RunUntil(check, -1));
  EXPECT_EQ(check.GetEndState(), BaseTaskHandler::kEndRequested);
  EXPECT_EQ(check.GetDialog(), nullptr);
  EXPECT_EQ(SystemBuffer::GetConfigParameter().Get(kOption), 3);
  check.End();
  EXPECT_TRUE(Game::IsSoftResetEnabled());
}

TEST_F(BootCheckTest, WithoutSystemDataThePlayerIsToldAndDefaultsAreWritten) {
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "decide" : "ten seconds");
    std::error_code ec;
    fs::remove_all(home.Path(), ec);
    fs::create_directories(home.Path(), ec);
    SystemBuffer::GetConfigParameter().Set(kOption, 7);  // the live value is what is written
    native::testing::LogCapture logged;
    BootCheck check;
    check.Start();
    ASSERT_TRUE(RunUntil(check, BootCheck::kMessageShown));
    ASSERT_NE(check.GetDialog(), nullptr);
    EXPECT_FALSE(SystemDataSaved());
    // The load's one report: the system data file of the local folder
    // could not be opened (there is none yet).
    EXPECT_TRUE(logged.Contains("System/savedata0.dat をロードします。"));
    EXPECT_TRUE(logged.Contains("[SaveLoad] ファイルオープンに失敗しました。 error = 0x310ec"));
    if (answer) {
      // Wait until the message takes input, then decide.
      ASSERT_TRUE(RunUntil(check, BootCheck::kMessageClosing, Input::kConfirm));
    } else {
      // 10 s without input close it (the frames are 0.5 s long); a frame
      // that stalled for seconds counts no more than one of them.
      Frame(check, 0, 8.0f);
      for (int frame = 1; frame < 20; ++frame) Frame(check, 0, 0.5f);
      EXPECT_EQ(check.GetState(), BootCheck::kMessageShown);
      Frame(check, 0, 0.5f);
      EXPECT_EQ(check.GetState(), BootCheck::kMessageClosing);
    }
    ASSERT_TRUE(RunUntil(check, -1));
    EXPECT_EQ(check.GetEndState(), BaseTaskHandler::kEndRequested);
    EXPECT_TRUE(SystemDataSaved());
    check.End();

    // The next start finds the settings written, and reports no failure.
    SystemBuffer::GetConfigParameter().Reset();
    logged.Clear();
    BootCheck again;
    again.Start();
    ASSERT_TRUE(RunUntil(again, -1));
    EXPECT_EQ(again.GetDialog(), nullptr);
    EXPECT_EQ(SystemBuffer::GetConfigParameter().Get(kOption), 7);
    EXPECT_FALSE(logged.Contains("[SaveLoad]")) << logged.Text();
    again.End();
  }
}

TEST_F(BootCheckTest, AnUnwritableSaveIsRetriedAFewTimesThenLeftBehind) {
  setenv("TAVIS_CLIENT_CLOUD", "0", 1);
  SaveLoad::Storage::SetWriteFunctionForTest(NoSpace);
  native::testing::LogCapture logged;
  BootCheck check;
  check.Start();
  int messages = 0;
  while (check.GetEndState() == BaseTaskHandler::kRunning) {
    ASSERT_TRUE(RunUntil(check, BootCheck::kMessageShown, Input::kConfirm));
    if (check.GetEndState() != BaseTaskHandler::kRunning) break;
    ++messages;
    // Decide answers the message and the save's error message alike.
    ASSERT_TRUE(RunUntil(check, BootCheck::kSaving, Input::kConfirm));
    ASSERT_TRUE(RunUntil(check, BootCheck::kOpenMessage, Input::kConfirm));
    ASSERT_LE(messages, BootCheck::kMaxSaveAttempts);
  }
  EXPECT_EQ(messages, BootCheck::kMaxSaveAttempts);
  EXPECT_EQ(check.GetFailedSaves(), BootCheck::kMaxSaveAttempts);
  EXPECT_FALSE(SystemDataSaved());
  EXPECT_NE(logged.Text().find("[BootCheck] システムデータを保存できません。"), std::string::npos);
  check.End();
}

}  // namespace
}  // namespace GameFlow
