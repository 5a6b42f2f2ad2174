#include "native/processexit.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "native/glcontext.h"
#include "native/testsupport/childprocess.h"
#include "native/thread.h"
#include "native/window.h"

// Xlib last: its macros (None, Bool, Status) clash with GoogleTest's names.
// clang-format off
#include <SDL_syswm.h>
#include <X11/Xlib.h>
// clang-format on

// Every case runs in a child process (a DISABLED_ test run again by
// ChildTest): the process ends in each of them.
namespace native {
namespace {

using testing::ChildTest;
using Clock = std::chrono::steady_clock;

// Generous room over the deadline for a loaded machine and the sanitizers.
constexpr int kChildLimitMs = kDefaultExitDeadlineMs + 15000;
// The shutdown deadline of children whose case is not the deadline: a
// loaded machine, or an X server busy with other programs' frames, can hold
// a child's shutdown up for seconds, and the watchdog would then end it
// with its own status.
constexpr int kUnhurriedDeadlineMs = 60000;
// The bound on the way out once the exit has begun (exit() called, the X
// error raised): a few seconds on a loaded machine under the sanitizers,
// while a shutdown that waits for a deadline or hangs takes tens. The
// child's own start-up, which a loaded machine can stretch to seconds
// more, does not count.
constexpr int kExitWithinMs = kDefaultExitDeadlineMs + 5000;
constexpr int kDisplayFailureExitWithinMs = 10000;

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// The shape of the fault: worker threads that wait on the condition of a
// function-local static. exit() destroys the static; destroying a
// condition that still has waiters never returns.
struct WaitingWorkers {
  static constexpr int kCount = 3;
  std::mutex mutex;
  std::condition_variable wake;
  bool quit = false;
  pthread_t threads[kCount] = {};
  bool running = false;
};

WaitingWorkers& Workers() {
  static WaitingWorkers workers;
  return workers;
}

void* WorkerMain(void*) {
  WaitingWorkers& w = Workers();
  std::unique_lock<std::mutex> lock(w.mutex);
  w.wake.wait(lock, [&w] { return w.quit; });
  return nullptr;
}

void StartWorkers() {
  WaitingWorkers& w = Workers();
  for (pthread_t& t : w.threads) pthread_create(&t, nullptr, WorkerMain, nullptr);
  w.running = true;
}

// The ordered shutdown of the cases: stops the workers.
void StopWorkers() {
  WaitingWorkers& w = Workers();
  if (!w.running) return;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.quit = true;
  }
  w.wake.notify_all();
  for (pthread_t t : w.threads) pthread_join(t, nullptr);
  w.running = false;
  Say("workers stopped\n");
}

ProcessExitSettings SettingsFromEnvironment() {
  ProcessExitSettings settings;
  if (const char* ms = std::getenv("TAVIS_TEST_DEADLINE_MS")) settings.deadlineMs = std::atoi(ms);
  return settings;
}

// Waits, like a frame loop, until the quit is requested (at most 30 s).
bool RunUntilQuitRequested() {
  const auto limit = Clock::now() + std::chrono::seconds(30);
  while (!QuitRequested() && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return QuitRequested();
}

TEST(ProcessExitTest, DISABLED_ExitOnTheMainThreadChild) {
  StartWorkers();
  InstallProcessExit(StopWorkers, SettingsFromEnvironment());
  Say("exiting\n");
  std::exit(3);
}

TEST(ProcessExitTest, DISABLED_ExitOnAnotherThreadChild) {
  StartWorkers();
  InstallProcessExit(StopWorkers, SettingsFromEnvironment());
  if (std::getenv("TAVIS_TEST_FOREIGN_THREAD") != nullptr) {
    std::thread([] {
      Say("exiting\n");
      std::exit(4);
    }).detach();
  } else {
    ThreadOptions options;
    options.name = "exit test";
    DetachThread(StartThread(options, [] {
      Say("exiting\n");
      std::exit(4);
    }));
  }
  if (RunUntilQuitRequested()) Say("frame loop left\n");
  // The program's own shutdown, then its end; the exiting thread finishes.
  StopWorkers();
  FinishProcessExit();
  Say("main went on\n");
}

TEST(ProcessExitTest, DISABLED_QuitSignalChild) {
  InstallProcessExit(StopWorkers, SettingsFromEnvironment());
  Say("ready\n");
  if (RunUntilQuitRequested()) Say("quit requested\n");
  if (std::getenv("TAVIS_TEST_STUCK") != nullptr) {
    // A shutdown step that never returns; the quit signals go to their own
    // thread meanwhile.
    for (;;) pause();
  }
  FinishProcessExit();
}

// Waits for the child's "exiting" and then for its end; the elapsed time
// counts from the exit.
ChildTest::Result WaitForTheExit(ChildTest& child) {
  if (!child.WaitForOutput("exiting\n", kChildLimitMs)) return child.Wait(0);
  return child.Wait(kChildLimitMs, Clock::now());
}

TEST(ProcessExitTest, ExitOnTheMainThreadRunsTheShutdownBeforeStaticDestructors) {
  ChildTest child("ProcessExitTest.DISABLED_ExitOnTheMainThreadChild");
  const ChildTest::Result r = WaitForTheExit(child);
  ASSERT_TRUE(r.ended) << "hung in exit()\n" << child.Output();
  EXPECT_TRUE(r.Exited(3)) << r.status << "\n" << child.Output();
  EXPECT_NE(child.Output().find("workers stopped\n"), std::string::npos) << child.Output();
  EXPECT_LT(r.elapsedMs, kExitWithinMs);
}

TEST(ProcessExitTest, ExitOnAnotherThreadWaitsForTheMainThreadsShutdown) {
  ChildTest child("ProcessExitTest.DISABLED_ExitOnAnotherThreadChild");
  const ChildTest::Result r = WaitForTheExit(child);
  ASSERT_TRUE(r.ended) << "hung in exit()\n" << child.Output();
  EXPECT_TRUE(r.Exited(4)) << r.status << "\n" << child.Output();
  const std::string& out = child.Output();
  const size_t left = out.find("frame loop left");
  ASSERT_NE(left, std::string::npos) << out;
  EXPECT_NE(out.find("workers stopped\n", left), std::string::npos) << out;
  EXPECT_EQ(out.find("main went on"), std::string::npos) << out;
  EXPECT_LT(r.elapsedMs, kExitWithinMs);
}

TEST(ProcessExitTest, ExitOnAThreadOfNoThreadLayerEndsAtOnceWithItsStatus) {
  ChildTest child("ProcessExitTest.DISABLED_ExitOnAnotherThreadChild",
                  {"TAVIS_TEST_FOREIGN_THREAD=1"});
  const ChildTest::Result r = WaitForTheExit(child);
  ASSERT_TRUE(r.ended) << "hung in exit()\n" << child.Output();
  EXPECT_TRUE(r.Exited(4)) << r.status << "\n" << child.Output();
  EXPECT_EQ(child.Output().find("main went on"), std::string::npos) << child.Output();
  EXPECT_LT(r.elapsedMs, kExitWithinMs);
}

TEST(ProcessExitTest, QuitSignalsRequestTheQuitAndTheDeadlineEndsAStuckShutdown) {
  struct Case {
    const char* what;
    std::vector<int> signals;  // sent one after another once the child is ready
    bool stuck;
    int deadlineMs;
    int status;
    bool quitRequested;
  } cases[] = {
      {"SIGTERM: the quit in order", {SIGTERM}, false, kUnhurriedDeadlineMs, 0, true},
      {"SIGINT: the quit in order", {SIGINT}, false, kUnhurriedDeadlineMs, 0, true},
      {"a second signal ends a stuck shutdown at once",
       {SIGTERM, SIGINT},
       true,
       60000,
       128 + SIGINT,
       true},
      {"the deadline ends a stuck shutdown", {SIGHUP}, true, 300, kOverdueStatus, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> env = {"TAVIS_TEST_DEADLINE_MS=" + std::to_string(c.deadlineMs)};
    if (c.stuck) env.push_back("TAVIS_TEST_STUCK=1");
    ChildTest child("ProcessExitTest.DISABLED_QuitSignalChild", env);
    ASSERT_TRUE(child.WaitForOutput("ready\n", kChildLimitMs)) << child.Output();
    const auto sent = Clock::now();
    for (int signal : c.signals) {
      kill(child.Pid(), signal);
      if (c.signals.size() > 1) {
        ASSERT_TRUE(child.WaitForOutput("quit requested\n", 10000)) << child.Output();
      }
    }
    const ChildTest::Result r = child.Wait(kChildLimitMs, sent);
    ASSERT_TRUE(r.ended) << child.Output();
    EXPECT_TRUE(r.Exited(c.status)) << r.status << "\n" << child.Output();
    EXPECT_EQ(child.Output().find("quit requested\n") != std::string::npos, c.quitRequested)
        << child.Output();
    if (c.status == kOverdueStatus) {
      EXPECT_GE(r.elapsedMs, c.deadlineMs);
    }
    EXPECT_LT(r.elapsedMs, std::min(c.deadlineMs, kDefaultExitDeadlineMs) + 5000);
  }
}

// Opens a window (in exclusive full screen with TAVIS_TEST_EXCLUSIVE, so
// that the display mode is one the window system changed), lets a second
// client of the X server destroy it or drop this program's connection, and
// goes on pumping like the frame loop until the quit is requested; then
// closes the window as the shutdown would.
TEST(ProcessExitTest, DISABLED_DisplayFailureChild) {
  InstallProcessExit([] {}, SettingsFromEnvironment());
  NativeWindow* window = NativeWindow::Create(320, 240, "exit", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  window->Show();
  if (std::getenv("TAVIS_TEST_EXCLUSIVE") != nullptr) window->EnterExclusiveFullScreen(320, 240);
  // Drawn like the game's frames: a GL context whose swaps wait on the
  // server (none without a graphics device: the window alone still fails).
  NativeGlContext* context = NativeGlContext::Create(window, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window->GetSdlWindow(), &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  if (std::getenv("TAVIS_TEST_KILL_CLIENT") != nullptr) {
    XKillClient(other, info.info.x11.window);
  } else {
    XDestroyWindow(other, info.info.x11.window);
  }
  XSync(other, False);
  XCloseDisplay(other);
  Say("display failed\n");
  const auto limit = Clock::now() + std::chrono::seconds(30);
  while (!QuitRequested() && Clock::now() < limit) {
    PumpEvents();
    SDL_SetWindowTitle(window->GetSdlWindow(), "exit");
    // The frame's buffer swap waits for the server's answer: the error
    // arrives inside that wait.
    if (context != nullptr && !DisplayLost()) context->SwapBuffers();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (QuitRequested()) Say("quit requested\n");
  delete context;
  NativeWindow::Destroy(window);
  Say("window closed\n");
  FinishProcessExit();
}

TEST(ProcessExitTest, XErrorsAndALostDisplayRequestTheQuitInsteadOfExiting) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  struct Case {
    const char* what;
    const char* env;
    const char* mode;
    const char* message;
  } cases[] = {
      {"the server destroyed the window", "TAVIS_TEST_DESTROY_WINDOW=1", "TAVIS_TEST_WINDOWED=1",
       "## native: X error 3 ("},
      // The window system's own error handler would restore the display
      // mode from inside the failing request and wait there for ever.
      {"the server destroyed a window in exclusive full screen", "TAVIS_TEST_DESTROY_WINDOW=1",
       "TAVIS_TEST_EXCLUSIVE=1", "## native: X error 3 ("},
      {"the connection was dropped", "TAVIS_TEST_KILL_CLIENT=1", "TAVIS_TEST_WINDOWED=1",
       "## native: the connection to the display was lost; the game quits\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildTest child(
        "ProcessExitTest.DISABLED_DisplayFailureChild",
        {c.env, c.mode, "TAVIS_TEST_DEADLINE_MS=" + std::to_string(kUnhurriedDeadlineMs)});
    ASSERT_TRUE(child.WaitForOutput("display failed\n", kUnhurriedDeadlineMs)) << child.Output();
    const ChildTest::Result r = child.Wait(kUnhurriedDeadlineMs, Clock::now());
    ASSERT_TRUE(r.ended) << child.Output();
    EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << child.Output();
    // The 60 s deadline keeps a loaded machine from ending the child, so
    // the time from the failure to the end is bounded here.
    EXPECT_LT(r.elapsedMs, kDisplayFailureExitWithinMs) << child.Output();
    const std::string& out = child.Output();
    const size_t message = out.find(c.message);
    ASSERT_NE(message, std::string::npos) << out;
    const size_t quit = out.find("quit requested\n", message);
    ASSERT_NE(quit, std::string::npos) << out;
    EXPECT_NE(out.find("window closed\n", quit), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace native
