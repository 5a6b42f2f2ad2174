#pragma once
// The game played in a test as a player plays it: the game's own start-up,
// frame loop and shutdown on a copy of the sample data the build writes,
// with a fresh save folder, a real window, and key and pointer events
// pushed into its event queue. A fixture base for the play tests; what a
// test sets beyond the start-up (a root task, options, keys, a pad) its
// own fixture sets before StartGame and restores after TearDown.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>

#include "common/source/game/gamemain.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "engine/platform/clock.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "engine/platform/window.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/inputevents.h"
#include "native/window.h"

namespace GameTest {

class PlaySession : public ::testing::Test {
 protected:
  // The game started on a copy of the sample data the build wrote;
  // `sampleFile` (a path below the build's bin folder) is a file of it the
  // test needs. The privacy pages and the analytics question are answered
  // already (the answers found are restored afterwards).
  void StartGame(const std::filesystem::path& sampleFile) {
    Agreement::SystemParameter& consent = Agreement::GetSystemParameter();
    consent_ = {consent.IsPrivacyPolicyAgreed(), consent.IsAnalyticsAnswered(),
                consent.IsAnalyticsConsent()};
    const std::filesystem::path built = std::filesystem::absolute("../bin/data");
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path("../bin") / sampleFile))
        << "the build writes the sample data (target sampledata)";
    std::filesystem::copy(built, std::filesystem::path(folder_.Path()) / "data",
                          std::filesystem::copy_options::recursive);
    ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    Platform::SetWindowSettingsPath(folder_.Path() + "/config.ini");
    Game::ResetAppFlagsForTest();
    // (A fixture that plays a first start as the real program makes it
    // leaves them unanswered, as a new player finds them.)
    consent.SetPrivacyPolicyAgreed(!asNewPlayer_);
    consent.SetAnalyticsAnswered(!asNewPlayer_);
    consent.SetAnalyticsConsent(false);
    // A play test reads what the frames do, not their pace: the waits for
    // the next frame boundary are skipped (the game's clock still counts
    // each frame at its full length).
    dav::SetFrameWaitsSkipped(true);
    initialized_ = true;
    GameInitialize();
    ASSERT_FALSE(Game::IsQuitFlagSet()) << "start-up failed";
    started_ = true;
    GameBeginLoop();
    window_ = Platform::GetWindowHandle()->GetSdlWindow();
    // The test programs share one X server: a window another program
    // shows takes the real focus, and the game's full-screen display
    // modes (exclusive by default) change the shared screen. A shown
    // window takes a new display mode's size only when the server gets
    // round to it, so a click placed for the old size could land
    // elsewhere. The window is hidden: it has the size the game gives it
    // at once, its display modes stay its own and no other window covers
    // it. Each input event pushed is preceded by a focus event, as a
    // player's click or key press finds the window focused.
    native::testsupport::HideWindow(window_);
    native::testsupport::PushFocus(window_, true);
  }
  void TearDown() override {
    // As the game does: the teardown after a pass, the shutdown after any
    // start-up, also a failed one.
    if (started_) GameEndLoop();
    if (initialized_) GameFinalize();
    dav::SetFrameWaitsSkipped(false);
    // The shutdown released the layout manager's texture cache; the next
    // test finds it as the program starts with it.
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Game::ResetAppFlagsForTest();
    Agreement::SystemParameter& consent = Agreement::GetSystemParameter();
    consent.SetPrivacyPolicyAgreed(consent_[0]);
    consent.SetAnalyticsAnswered(consent_[1]);
    consent.SetAnalyticsConsent(consent_[2]);
    EXPECT_EQ(chdir(previous_), 0);
  }

  // How long a frame waits for the work begun before it: room for a
  // loaded machine, while a load that hangs still fails the test.
  static constexpr int64_t kWorkWaitMs = 60000;

  // One frame of the game loop. It begins once the loads and worker jobs
  // begun so far have ended (and what they handed to the main thread has
  // run): a frame takes a few milliseconds while the game's clock counts it
  // at its full length, so frames that did not wait would outrun the loads
  // and a screen's timed wait would run out in a fraction of its real
  // time. The frame is rendered only while seen_ (SeenFrame): the tests
  // read what the frames draw (tasks, labels, buttons, clicks, which the
  // layouts' draw serves either way), and pictures only at a few points.
  virtual void Frame() {
    if (!workTimedOut_) {
      Game::BegunWork left;
      workTimedOut_ = !Game::AwaitBegunWork(kWorkWaitMs, &left);
      ASSERT_FALSE(workTimedOut_) << "work still outstanding after " << kWorkWaitMs
                                  << " ms: file reads " << left.reads << ", decompressions "
                                  << left.decompressions << ", worker jobs " << left.jobs
                                  << ", main-thread jobs " << left.mainThreadJobs;
    }
    ASSERT_FALSE(GameUpdate()) << "the game left its loop";
    GameDraw(seen_);
  }
  // A frame whose picture the test reads (ReadScreen): rendered.
  void SeenFrame() {
    seen_ = true;
    Frame();
    seen_ = false;
  }
  // Frames until `done`; false when the game quit, a frame's wait for the
  // work begun or the whole wait ran out (or, with stopAtFailure_, once
  // the test has failed).
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline || Game::IsQuitFlagSet() || workTimedOut_ ||
          (stopAtFailure_ && HasFailure()))
        return false;
      Frame();
    }
    return true;
  }
  // A key pressed for one frame and released.
  void Key(SDL_Scancode key) {
    native::testsupport::PushFocus(window_, true);
    native::testsupport::PushKey(window_, key, true);
    Frame();
    native::testsupport::PushFocus(window_, true);
    native::testsupport::PushKey(window_, key, false);
    Frame();
  }
  // A point of the design screen (1920 x 1080) in the window's pixels.
  std::pair<int, int> ClientPoint(float x, float y) const {
    float point[2] = {x, y};
    dav::VirtualToClient(*Platform::GetWindow(), point, {1920.0f, 1080.0f});
    return {static_cast<int>(point[0] + 0.5f), static_cast<int>(point[1] + 0.5f)};
  }
  // The pointer moved onto the point, then a press and a release there.
  // A frame reads the events the one before pumped: the second frame
  // reads the move, the third the press, the fourth the release, whose
  // click callback runs in the layout's draw; the screen takes it in the
  // fifth. (A move and a press read in one frame lose the click on a
  // button that a loop draws in several rows: the row the pointer left
  // clears the press the new row just took.)
  void Click(float x, float y, uint8_t button = SDL_BUTTON_LEFT) {
    const auto [cx, cy] = ClientPoint(x, y);
    native::testsupport::PushFocus(window_, true);
    native::testsupport::PushMouseMove(window_, cx, cy, 1, 1);
    Frame();
    native::testsupport::PushFocus(window_, true);
    native::testsupport::PushMouseButton(window_, button, true, cx, cy);
    Frame();
    native::testsupport::PushFocus(window_, true);
    native::testsupport::PushMouseButton(window_, button, false, cx, cy);
    Frame();
    Frame();
    Frame();
  }
  // A click in the middle of a button as it was last drawn.
  void ClickButton(const char* package, const char* layout, const char* node) {
    LayoutAnime::LayAniPackage* found = LayoutAnime::GetGlobalManager().FindPackage(package);
    ASSERT_NE(found, nullptr) << package;
    LayoutAnime::LayoutNodeButton* button = found->GetNodeButton(layout, node);
    ASSERT_NE(button, nullptr) << node;
    const LayoutAnime::Rect r = button->GetScreenRect();
    ASSERT_LT(r.left, r.right) << node << " was not drawn";
    Click((r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f);
  }
  // A button of the common question box.
  void ClickDialogButton(const char* node) {
    ClickButton(CommonLayout::CommonDialog::kPackageName, CommonLayout::CommonDialog::kPackageName,
                node);
  }

  // Set by a fixture whose waits end at the test's first failure.
  bool stopAtFailure_ = false;
  // Set by a fixture that meets the privacy pages and the analytics
  // question as a new player does.
  bool asNewPlayer_ = false;
  // Whether the frame is rendered (SeenFrame).
  bool seen_ = false;
  // Set once a frame's wait for the work begun ran out: the frames after
  // no longer wait.
  bool workTimedOut_ = false;
  testsupport::TempDataHome home_;
  dav::filesystem::test::TempFolder folder_;
  char previous_[4096] = {};
  bool initialized_ = false;
  bool started_ = false;
  std::array<bool, 3> consent_ = {};
  SDL_Window* window_ = nullptr;
};

}  // namespace GameTest
