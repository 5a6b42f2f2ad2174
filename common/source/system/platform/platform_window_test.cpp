#include "common/source/system/platform/platform_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/source/system/core/appflags.h"
#include "engine/platform/window.h"
#include "native/inifile.h"
#include "native/window.h"

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mainwindowXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ini_ = dir_ + "/config.ini";
    Platform::SetWindowSettingsPath(ini_);
    Game::ResetAppFlagsForTest();
  }
  void TearDown() override {
    Platform::SetDebugUiMessageHandler(nullptr);
    Platform::DestroyMainWindow();
    while (!native::PumpEvents()) {
    }
    Platform::SetWindowSettingsPath("");
    std::remove(ini_.c_str());
    rmdir(dir_.c_str());
  }
  static void PushWindowEvent(uint8_t kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(Platform::GetWindowHandle()->GetSdlWindow());
    e.window.event = kind;
    SDL_PushEvent(&e);
  }
  int Saved(const char* key) { return native::IniFile(ini_).GetInt("Window", key, -999); }

  std::string dir_;
  std::string ini_;
};

TEST_F(MainWindowTest, WrappersWithoutTheWindowDoNothing) {
  EXPECT_EQ(Platform::GetWindow(), nullptr);
  EXPECT_EQ(Platform::GetWindowHandle(), nullptr);
  EXPECT_EQ(Platform::SetCursorVisible(false), 0);
  Platform::SetCursor(nullptr);
  Platform::EnableIme(true);
  Platform::SetDisplayMode(2);
  EXPECT_EQ(Platform::GetDisplayMode(), 0);
  Platform::SetClipCursor(true);
  EXPECT_FALSE(Platform::GetClipCursor());
  Platform::KeepAwake();
  EXPECT_FALSE(Game::IsQuitFlagSet());
  Platform::DestroyMainWindow();
}

TEST_F(MainWindowTest, PositionRoundTripsThroughConfigIni) {
  std::ofstream(ini_) << "[Other]\nk=v\n[Window]\nz=5\n";
  ASSERT_TRUE(Platform::CreateMainWindow());
  native::NativeWindow* h = Platform::GetWindowHandle();
  EXPECT_EQ(Platform::GetWindow()->GetLeft(), 0);
  EXPECT_EQ(Platform::GetWindow()->GetTop(), 0);
  EXPECT_TRUE(h->IsVisible());
  EXPECT_EQ(h->GetStyle(), native::kStyleCaption);  // no maximise box, fixed size
  int w = 0, ht = 0;
  h->GetClientSize(&w, &ht);
  EXPECT_EQ(w, Platform::GetScreenWidth());
  EXPECT_EQ(ht, Platform::GetScreenHeight());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_FALSE(native::IsTextInputEnabled());

  Platform::SetClientSize(1280.9f, 720.2f);
  h->GetClientSize(&w, &ht);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(ht, 720);

  Platform::GetWindow()->SetPosition(321, 234);
  Platform::DestroyMainWindow();
  EXPECT_EQ(Platform::GetWindow(), nullptr);
  EXPECT_EQ(Saved("x"), 321);
  EXPECT_EQ(Saved("y"), 234);
  EXPECT_EQ(Saved("z"), 5);
  EXPECT_EQ(native::IniFile(ini_).GetString("Other", "k", ""), "v");

  ASSERT_TRUE(Platform::CreateMainWindow());
  EXPECT_EQ(Platform::GetWindow()->GetLeft(), 321);
  EXPECT_EQ(Platform::GetWindow()->GetTop(), 234);
  // The program destroyed the first window itself: the second one's pump
  // is not ended by the quit that destroy posted.
  Platform::KeepAwake();
  EXPECT_FALSE(Game::IsQuitFlagSet());
}

TEST_F(MainWindowTest, ClosingSetsTheQuitFlagAndSavesThePosition) {
  ASSERT_TRUE(Platform::CreateMainWindow());
  Platform::GetWindow()->SetPosition(50, 60);
  SDL_EnableScreenSaver();
  Platform::KeepAwake();
  EXPECT_FALSE(Game::IsQuitFlagSet());
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());

  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  Platform::KeepAwake();
  EXPECT_TRUE(Game::IsQuitFlagSet());
  EXPECT_EQ(Platform::GetWindowHandle(), nullptr);
  EXPECT_EQ(Saved("x"), 50);
  EXPECT_EQ(Saved("y"), 60);
}

TEST_F(MainWindowTest, UnwritableSettingsAreIgnored) {
  Platform::SetWindowSettingsPath(dir_ + "/missing/config.ini");
  ASSERT_TRUE(Platform::CreateMainWindow());
  Platform::GetWindow()->SetPosition(40, 30);
  Platform::DestroyMainWindow();
  EXPECT_NE(access((dir_ + "/missing").c_str(), F_OK), 0);
}

std::vector<uint32_t> g_debugUiMessages;
bool ClaimEverything(uint32_t message, uintptr_t, intptr_t) {
  g_debugUiMessages.push_back(message);
  return true;
}

TEST_F(MainWindowTest, DebugUiHandlerClaimsMessagesButNeverTheDestroy) {
  g_debugUiMessages.clear();
  ASSERT_TRUE(Platform::CreateMainWindow());
  Platform::SetDebugUiMessageHandler(&ClaimEverything);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  Platform::KeepAwake();
  EXPECT_NE(Platform::GetWindowHandle(), nullptr);  // the close was claimed
  EXPECT_FALSE(Game::IsQuitFlagSet());
  EXPECT_NE(std::find(g_debugUiMessages.begin(), g_debugUiMessages.end(), native::kMsgClose),
            g_debugUiMessages.end());

  Platform::GetWindow()->SetPosition(70, 80);
  Platform::DestroyMainWindow();
  EXPECT_EQ(Saved("x"), 70);
  EXPECT_EQ(Saved("y"), 80);
  EXPECT_EQ(std::find(g_debugUiMessages.begin(), g_debugUiMessages.end(), native::kMsgDestroy),
            g_debugUiMessages.end());
}

TEST_F(MainWindowTest, ImeOffTwiceKeepsWhatWasParked) {
  ASSERT_TRUE(Platform::CreateMainWindow());  // turns text input off
  EXPECT_FALSE(native::IsTextInputEnabled());
  Platform::EnableIme(false);
  Platform::EnableIme(true);
  EXPECT_TRUE(native::IsTextInputEnabled());
  Platform::EnableIme(false);
  EXPECT_FALSE(native::IsTextInputEnabled());
}

}  // namespace
