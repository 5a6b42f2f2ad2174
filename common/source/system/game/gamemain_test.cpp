#include "common/source/system/game/gamemain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/input.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/language/language.h"
#include "common/source/system/mouse/mousecursor.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/network/statsandachievements.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/platform/processentry.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/task/taskmanager.h"
#include "common/source/system/telemetry/httprequestdispatcher.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/effect/effect.h"
#include "engine/effect/workerpool.h"
#include "engine/platform/clock.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/reel/mwreel.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/clock.h"
#include "native/processexit.h"
#include "native/testsupport/childprocess.h"
#include "native/testsupport/inputevents.h"
#include "native/testsupport/logcapture.h"
#include "native/thread.h"
#include "native/window.h"

// Xlib last: its macros clash with GoogleTest's names.
// clang-format off
#include "native/testsupport/xdisplay.h"
// clang-format on

namespace {

using Input::ButtonState;

// A root task that records what the frame loop does to it.
struct ProbeTask : BaseTaskHandler {
  explicit ProbeTask(std::vector<std::string>* log) : log(log) {}
  void Start() override { log->push_back("start"); }
  void Update(const TaskUpdateParam& p) override {
    log->push_back("update");
    lastDt = p.deltaTime;
    if (onUpdate) onUpdate();
  }
  void Draw() override { log->push_back("draw"); }
  void End() override { log->push_back("end"); }
  std::vector<std::string>* log;
  float lastDt = 0.0f;
  std::function<void()> onUpdate;
};

ButtonState Buttons(uint32_t held, uint32_t triggered) {
  ButtonState b{};
  b.held = held;
  b.triggered = triggered;
  return b;
}

TEST(SoftResetTest, RuleTable) {
  struct Case {
    const char* what;
    bool enabled;
    uint32_t held, triggered;
    uint8_t latchBefore;
    bool leaves;
    uint8_t latchAfter;
  } cases[] = {
      {"combination completed by a press", true, 0x0C02, 0x0800, 0, true, 1},
      {"all three pressed at once", true, 0x0C02, 0x0C02, 0, true, 1},
      {"latched: the frame goes on", true, 0x0C02, 0x0002, 1, false, 1},
      {"held without a new press clears the latch", true, 0x0C02, 0, 1, false, 0},
      {"an extra button held", true, 0x0C03, 0x0001, 0, false, 0},
      {"an unrelated press does not share a held bit", true, 0x0C02, 0x0001, 0, false, 0},
      {"disabled", false, 0x0C02, 0x0800, 0, false, 0},
      {"subset held", true, 0x0C00, 0x0400, 0, false, 0},
  };
  for (const Case& c : cases) {
    uint8_t latch = c.latchBefore;
    EXPECT_EQ(SoftReset::Check(Buttons(c.held, c.triggered), c.enabled, latch), c.leaves) << c.what;
    EXPECT_EQ(latch, c.latchAfter) << c.what;
  }
}

TEST(SoftResetTest, ProgressWord141FollowsStartUntilReleased) {
  GameFlags::Clear(true);
  uint8_t latch = 0;
  ASSERT_TRUE(SoftReset::Check(Buttons(0x0C02, 0x0002), true, latch));
  EXPECT_EQ(GameFlags::GetWord(141), 1u);
  // Start still held with other buttons: the word stays 1.
  SoftReset::Check(Buttons(0x0002, 0), true, latch);
  EXPECT_EQ(GameFlags::GetWord(141), 1u);
  // Start released: back to 0, and nothing sets it again.
  SoftReset::Check(Buttons(0x0C00, 0), true, latch);
  EXPECT_EQ(GameFlags::GetWord(141), 0u);
  SoftReset::Check(Buttons(0x0002, 0x0002), true, latch);
  EXPECT_EQ(GameFlags::GetWord(141), 0u);
}

// Runs passes of the frame loop without start-up: no window, no graphics.
class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Game::ResetAppFlagsForTest();
    SoftReset::Latch() = 0;
    SetRootTaskFactory([this] {
      auto* t = new ProbeTask(&log);
      tasks.push_back(t);
      return t;
    });
  }
  void TearDown() override {
    TaskManager::Get().End();
    SetRootTaskFactory(nullptr);
    Input::SetDeviceSource(nullptr);
    Game::ResetAppFlagsForTest();
  }
  // Feeds the given button records to successive input updates.
  void FeedButtons(std::vector<ButtonState> frames) {
    auto queue = std::make_shared<std::vector<ButtonState>>(std::move(frames));
    auto index = std::make_shared<size_t>(0);
    Input::SetDeviceSource([queue, index](ButtonState& b, Input::MouseState&, float) {
      if (*index < queue->size()) b = (*queue)[(*index)++];
    });
  }
  std::vector<std::string> log;
  std::vector<ProbeTask*> tasks;
};

TEST_F(FrameLoopTest, SoftResetEndsThePassAndTheNextPassGetsAFreshRootTask) {
  FeedButtons({Buttons(0x0C00, 0x0C00), Buttons(0x0C02, 0x0002), Buttons(0x0C02, 0)});
  GameBeginLoop();
  ASSERT_NE(TaskManager::Get().FindChild("RootTask"), nullptr);
  EXPECT_EQ(TaskManager::Get().FindChild("RootTask")->GetPriority(), 1);

  int frames = 0;
  while (!GameUpdate()) {
    GameDraw();
    ++frames;
  }
  // The reset fires on the second frame, before that frame's task update.
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "update", "draw"}));

  native::testing::LogCapture logged;
  GameEndLoop();
  std::string out = logged.Text();
  EXPECT_EQ(out, SoftReset::kBanner);
  EXPECT_EQ(log.back(), "end");
  EXPECT_FALSE(TaskManager::Get().HasChildren());

  log.clear();
  GameBeginLoop();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(TaskManager::Get().FindChild("RootTask"), tasks[1]);
  // The reset's buttons are still held but not newly pressed: no second reset.
  EXPECT_FALSE(GameUpdate());
}

TEST_F(FrameLoopTest, QuitFlagEndsThePassBeforeTheTaskUpdate) {
  GameBeginLoop();
  EXPECT_FALSE(GameUpdate());
  GameDraw();
  tasks[0]->onUpdate = [] { Game::SetQuitFlag(); };
  EXPECT_FALSE(GameUpdate());  // the flag is set during this frame's task update
  GameDraw();
  log.clear();
  EXPECT_TRUE(GameUpdate());
  EXPECT_TRUE(log.empty());
}

TEST_F(FrameLoopTest, FrameTimeComesFromTheClockAndFeedsInputInFrameUnits) {
  float frames = -1.0f;
  Input::SetDeviceSource([&](ButtonState&, Input::MouseState&, float f) { frames = f; });
  const uint64_t before = native::MonotonicMicroseconds();
  GameBeginLoop();
  native::SleepMicroseconds(100000);
  ASSERT_FALSE(GameUpdate());
  const float elapsed = static_cast<float>(native::MonotonicMicroseconds() - before) / 1e6f;
  // The frame time is what the clock saw between the two points: at least
  // the sleep, at most the time the test measured around it (the clock
  // counts whole milliseconds).
  EXPECT_GE(tasks[0]->lastDt, 0.099f);
  EXPECT_LE(tasks[0]->lastDt, elapsed + 0.002f);
  EXPECT_NEAR(frames, tasks[0]->lastDt / Game::kFrameUnit, 1e-3f);
  EXPECT_GT(frames, 5.0f);
}

TEST_F(FrameLoopTest, IdleFramesSleepOnlyOnceAndRunOneLateJobEach) {
  Game::SetFrameStart(dav::GetTimeMilliseconds());
  uint64_t start = native::MonotonicMicroseconds();
  for (int i = 0; i < 10; ++i) WaitFrame();
  uint64_t elapsed = native::MonotonicMicroseconds() - start;
  EXPECT_LT(elapsed, 100000u);  // far below ten frames' sleep (167 ms): at most one slept
  EXPECT_GE(elapsed, 10000u);   // the first idle frame slept

  int ran = 0;
  for (int i = 0; i < 3; ++i) MainThreadQueue::Post([&ran] { ++ran; });
  WaitFrame();  // the budget is spent: exactly one job
  EXPECT_EQ(ran, 1);
  PumpServices();
  EXPECT_EQ(ran, 2);
  PumpServices();
  PumpServices();
  EXPECT_EQ(ran, 3);
}

TEST(GameMainTest, AbsentPlatformClientRunsNoPassAndStillShutsDown) {
  Game::ResetAppFlagsForTest();
  int roots = 0;
  SetRootTaskFactory([&roots]() -> BaseTaskHandler* {
    ++roots;
    return nullptr;
  });
  setenv("TAVIS_CLIENT_AVAILABLE", "0", 1);
  native::testing::LogCapture logged;
  GameMain();
  std::string out = logged.Text();
  unsetenv("TAVIS_CLIENT_AVAILABLE");
  SetRootTaskFactory(nullptr);
  EXPECT_EQ(out, "SteamAPI_Init() failed\n");
  EXPECT_EQ(roots, 0);
  EXPECT_TRUE(Game::IsQuitFlagSet());
  Game::ResetAppFlagsForTest();
}

// The whole program on a real window: start-up, a soft reset, a second
// pass that ends when the player closes the window, and shutdown, which
// writes the window position.
TEST(GameMainTest, SoftResetThenWindowCloseWithRealWindow) {
  Game::ResetAppFlagsForTest();
  SoftReset::Latch() = 0;
  dav::filesystem::test::TempFolder folder;
  const std::string ini = folder / "config.ini";
  {
    std::ofstream out(ini);
    out << "[Window]\nx=40\ny=30\n";
  }
  Platform::SetWindowSettingsPath(ini);

  std::vector<std::string> log;
  int roots = 0;
  int frames = 0;
  SetRootTaskFactory([&]() -> BaseTaskHandler* {
    ++roots;
    auto* task = new ProbeTask(&log);
    task->onUpdate = [&frames, &roots] {
      ++frames;
      if (roots == 2 && frames == 8) {
        // The player closes the window.
        native::testsupport::PushWindowEvent(Platform::GetWindowHandle()->GetSdlWindow(),
                                             SDL_WINDOWEVENT_CLOSE);
      }
    };
    return task;
  });
  // The third frame of the first pass completes the reset combination. The
  // buttons follow the task updates, not the input updates: start-up's
  // synchronous loads run idle frames that read input too.
  Input::SetDeviceSource([&frames, &roots](ButtonState& b, Input::MouseState&, float) {
    if (roots == 1 && frames == 1) b = Buttons(0x0C00, 0x0C00);
    if (roots == 1 && frames == 2) b = Buttons(0x0C02, 0x0002);
  });
  Game::SetSoftResetEnabled(true);

  native::testing::LogCapture logged;
  GameMain();
  std::string out = logged.Text();
  SetRootTaskFactory(nullptr);
  Input::SetDeviceSource(nullptr);

  EXPECT_EQ(roots, 2);
  // Both passes end with the teardown and its banner.
  size_t first = out.find(SoftReset::kBanner);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(SoftReset::kBanner, first + 1), std::string::npos) << out;
  EXPECT_EQ(std::count(log.begin(), log.end(), "end"), 2);
  EXPECT_TRUE(Game::IsQuitFlagSet());
  EXPECT_EQ(Platform::GetWindow(), nullptr);

  std::ifstream in(ini);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_NE(content.str().find("[Window]"), std::string::npos);
  EXPECT_NE(content.str().find("x=40"), std::string::npos);
  EXPECT_NE(content.str().find("y=30"), std::string::npos);
  Game::ResetAppFlagsForTest();
}

}  // namespace

namespace {

using StepCheck = std::function<void(ServicePhase, int)>;
// Runs the whole game with a pass that quits on its `framesBeforeQuit`th
// update; returns the start-up and shutdown steps in the order they began.
// `check` is told of every step (the teardown's too) as it begins, and
// `onFrame` runs in each task update.
std::vector<std::pair<ServicePhase, int>> RunTracedGame(int framesBeforeQuit,
                                                        StepCheck check = nullptr,
                                                        std::function<void()> onFrame = nullptr,
                                                        std::vector<std::string>* log = nullptr) {
  std::vector<std::pair<ServicePhase, int>> steps;
  SetServiceTrace([&steps, &check](ServicePhase phase, int step) {
    if (phase != ServicePhase::kTeardown) steps.emplace_back(phase, step);
    if (check) check(phase, step);
  });
  int frames = 0;
  std::vector<std::string> ownLog;
  if (log == nullptr) log = &ownLog;
  SetRootTaskFactory([&frames, log, framesBeforeQuit, &onFrame]() -> BaseTaskHandler* {
    auto* task = new ProbeTask(log);
    task->onUpdate = [&frames, framesBeforeQuit, &onFrame] {
      if (onFrame) onFrame();
      if (++frames == framesBeforeQuit) Game::SetQuitFlag();
    };
    return task;
  });
  GameMain();
  SetRootTaskFactory(nullptr);
  SetServiceTrace(nullptr);
  return steps;
}

std::vector<std::pair<ServicePhase, int>> Expected(int starts, int stops) {
  std::vector<std::pair<ServicePhase, int>> v;
  for (int i = 1; i <= starts; ++i) v.emplace_back(ServicePhase::kStart, i);
  for (int i = 1; i <= stops; ++i) v.emplace_back(ServicePhase::kStop, i);
  return v;
}

// Threads of this process whose name begins with `name` (the system keeps
// 15 bytes of a thread's name).
int ThreadsNamed(const std::string& name) {
  const std::string wanted = name.substr(0, 15);
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == wanted) ++count;
  }
  return count;
}

// What one step brings about, seen from outside the step: a service up
// after a start-up step, down after a shutdown step, done after a teardown
// step. Steps that leave nothing to observe in a test run have none: the
// test has no data folder (no boot parameters, scripts, tables or
// layouts), some state lives in static storage from the start (campaign
// block, music tables), and a crash log is open only after a crash.
struct StepEffect {
  const char* what;
  std::function<bool()> holds;
};

std::vector<StepEffect> StartEffects() {
  return {
      {"platform client", [] { return native::client::IsInitialized(); }},
      {"platform input interface",
       [] {
         return native::client::Input() != nullptr && native::client::Input()->IsInitialized();
       }},
      {"memory manager", nullptr},
      {"boot parameters", nullptr},
      {"window", [] { return Platform::GetWindow() != nullptr; }},
      {"input devices", nullptr},
      {"graphics: the renderer answers",
       [] {
         return dav::DrawManager::IsInitialized() && dav::gl::GetString(GL_VERSION) != nullptr;
       }},
      {"window size", nullptr},
      {"particle effects and their workers",
       [] {
         return dav::effect::IsInitialized() &&
                ThreadsNamed("3D effect worker") == dav::effect::WorkerPool::kThreadCount;
       }},
      {"middleware",
       [] {
         return mwFs_IsInitialized() && mwAura_IsInitialized() && mwReel_IsInitialized() &&
                MwCore::Fs::GetBinder() != nullptr;
       }},
      {"file manager thread",
       [] { return File::Manager::IsStarted() && ThreadsNamed(File::Manager::kThreadName) == 1; }},
      {"system sounds", [] { return Sound::GetSystemBank() != nullptr; }},
      {"audio device check", nullptr},
      {"decompression threads",
       [] {
         return DecompressionPool::IsStarted() &&
                ThreadsNamed(DecompressionPool::kThreadName) == DecompressionPool::kThreadCount;
       }},
      {"script library", nullptr},
      {"downloadable-content list", nullptr},
      {"random generators", nullptr},
      {"language", nullptr},
      {"platform statistics", [] { return Network::StatsAndAchievements::Get() != nullptr; }},
      {"telemetry sender thread",
       [] {
         return HttpRequestDispatcher::IsRunning() &&
                ThreadsNamed(HttpRequestDispatcher::kThreadName) == 1;
       }},
      {"resident data", nullptr},
      {"icon cache", nullptr},
      {"common layouts", nullptr},
      {"campaign block", nullptr},
      {"mouse cursor", [] { return MouseCursor::Get().GetCount() > 0; }},
      {"now-loading overlay", [] { return CommonLayout::NowLoading::Get() != nullptr; }},
      {"text-input hook cleared", nullptr},
      {"music tables", nullptr},
  };
}

std::vector<StepEffect> StopEffects() {
  std::vector<StepEffect> start = StartEffects();
  auto down = [&start](int startStep) {
    std::function<bool()> up = start[static_cast<size_t>(startStep - 1)].holds;
    return [up] { return !up(); };
  };
  return {
      {"text-input hook", nullptr},
      {"now-loading overlay", down(26)},
      {"layout manager", [] { return LayoutAnime::GetGlobalManager().GetPackageCount() == 0; }},
      {"mouse cursor", down(25)},
      {"common layouts", nullptr},
      {"icon cache", nullptr},
      {"owner pools and resident data", nullptr},
      {"downloadable-content list", nullptr},
      {"platform statistics", down(19)},
      {"telemetry sender thread", down(20)},
      {"string tables", nullptr},
      {"Lua chunk registry", [] { return LuaChunkRegistry::Count() == 0; }},
      {"decompression threads", down(14)},
      {"sound", down(12)},
      {"file manager thread", down(11)},
      {"middleware", down(10)},
      {"particle effects and their workers", down(9)},
      {"graphics", [] { return !dav::DrawManager::IsInitialized(); }},
      {"window", down(5)},
      {"memory manager", nullptr},
      {"platform input interface",
       [] {
         return native::client::Input() == nullptr || !native::client::Input()->IsInitialized();
       }},
      {"platform client", down(1)},
  };
}

// Every channel of the kind is fading out (and at least one was taken).
bool ChannelsStopping(Sound::ChannelKind kind) {
  int seen = 0;
  for (const Sound::Channel& c : Sound::Channels()) {
    if (c.kind != kind) continue;
    ++seen;
    if (!c.stopping) return false;
  }
  return seen > 0;
}

const char* kProbePackage = "teardown probe";
// A zip archive without entries: the end-of-directory record alone.
const uint8_t kEmptyZip[22] = {0x50, 0x4B, 0x05, 0x06};

std::vector<StepEffect> TeardownEffects(const std::vector<std::string>* log) {
  return {
      {"idle frames", nullptr},
      {"now-loading overlay reset",
       [] {
         const CommonLayout::NowLoading* overlay = CommonLayout::NowLoading::Get();
         return overlay != nullptr && overlay->GetAlpha() == 0.0f;
       }},
      {"crash log closed", nullptr},
      {"every task ended", [log] { return !log->empty() && log->back() == "end"; }},
      {"music stopped", [] { return ChannelsStopping(Sound::ChannelKind::kBgm); }},
      {"sound effects stopped", [] { return ChannelsStopping(Sound::ChannelKind::kSe); }},
      {"voices stopped", [] { return ChannelsStopping(Sound::ChannelKind::kVoice); }},
      {"file requests cancelled", nullptr},
      {"queued decompressions cancelled", nullptr},
      {"non-resident layouts dropped",
       [] { return LayoutAnime::GetGlobalManager().FindPackage(kProbePackage) == nullptr; }},
      {"banner", nullptr},
  };
}

// At the beginning of step n of a phase, the effect of every earlier step
// of that phase holds and that of step n and every later one does not yet:
// a step run too early or too late shows. Failures are collected as text.
class StepChecker {
 public:
  void Set(ServicePhase phase, std::vector<StepEffect> effects) {
    effects_[static_cast<int>(phase)] = std::move(effects);
  }
  void At(ServicePhase phase, int step) {
    const std::vector<StepEffect>& effects = effects_[static_cast<int>(phase)];
    for (size_t i = 0; i < effects.size(); ++i) {
      if (!effects[i].holds) continue;
      const bool expected = static_cast<int>(i) + 1 < step;
      if (effects[i].holds() != expected) {
        failures_ += std::string(kPhaseNames[static_cast<int>(phase)]) + " step " +
                     std::to_string(step) + ": \"" + effects[i].what + "\" (step " +
                     std::to_string(i + 1) + ") is " + (expected ? "not yet" : "already") +
                     " in effect\n";
      }
    }
  }
  // After the last step of a phase: every effect holds.
  void AfterAll(ServicePhase phase) {
    At(phase, static_cast<int>(effects_[static_cast<int>(phase)].size()) + 1);
  }
  const std::string& Failures() const { return failures_; }

 private:
  static constexpr const char* kPhaseNames[] = {"start-up", "shutdown", "teardown"};
  std::vector<StepEffect> effects_[3];
  std::string failures_;
};

TEST(ServiceOrderTest, EveryServiceStartsAndStopsInItsFixedOrder) {
  Game::ResetAppFlagsForTest();
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  dav::filesystem::test::TempFolder folder;
  Platform::SetWindowSettingsPath(folder / "config.ini");
  std::vector<std::string> boxes;
  SetErrorBoxHandler([&boxes](const char* caption, const char* text) {
    boxes.push_back(std::string(caption) + text);
  });
  std::vector<std::string> log;
  StepChecker checker;
  checker.Set(ServicePhase::kStart, StartEffects());
  checker.Set(ServicePhase::kStop, StopEffects());
  checker.Set(ServicePhase::kTeardown, TeardownEffects(&log));
  auto check = [&checker](ServicePhase phase, int step) {
    // The last start-up step is seen from the shutdown's first, and the
    // last teardown step from the shutdown's too.
    if (phase == ServicePhase::kStop && step == 1) {
      checker.AfterAll(ServicePhase::kStart);
      checker.AfterAll(ServicePhase::kTeardown);
    }
    checker.At(phase, step);
  };
  // Before the pass ends: music, an effect and a voice play, the overlay
  // (its package resident) is fading in and a non-resident layout package
  // is loaded.
  auto onFrame = [] {
    if (Sound::Channels()[0].kind != Sound::ChannelKind::kFree) return;
    for (Sound::ChannelKind kind :
         {Sound::ChannelKind::kSe, Sound::ChannelKind::kBgm, Sound::ChannelKind::kVoice})
      Sound::AcquireChannel(kind);
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddResidentLayout(kEmptyZip, sizeof kEmptyZip, CommonLayout::NowLoading::kPackageName);
    layouts.AddLayout(kEmptyZip, sizeof kEmptyZip, kProbePackage);
    CommonLayout::NowLoading::Show();
  };
  native::testing::LogCapture logged;
  auto steps = RunTracedGame(3, check, onFrame, &log);
  checker.AfterAll(ServicePhase::kStop);
  SetErrorBoxHandler(nullptr);
  EXPECT_EQ(steps, Expected(28, 22));
  EXPECT_EQ(checker.Failures(), "");
  EXPECT_TRUE(boxes.empty());  // the dummy audio driver reports a device
  Game::ResetAppFlagsForTest();
}

TEST(ServiceOrderTest, FailedStartUpStillRunsTheWholeShutdown) {
  Game::ResetAppFlagsForTest();
  setenv("TAVIS_CLIENT_AVAILABLE", "0", 1);
  native::testing::LogCapture logged;
  auto steps = RunTracedGame(1);
  const std::string out = logged.Text();
  unsetenv("TAVIS_CLIENT_AVAILABLE");
  EXPECT_EQ(out, "SteamAPI_Init() failed\n");
  EXPECT_EQ(steps, Expected(1, 22));
  Game::ResetAppFlagsForTest();
}

// Damaged and hostile data scripts cost start-up one line each: a
// precompiled constants chunk is refused, a script library and a map
// constants chunk that never end are stopped, and the game starts. The
// temporary file of a save write that a killed run left is removed.
TEST(ServiceOrderTest, HostileDataScriptsAndKilledWritesDoNotHoldUpStartUp) {
  Game::ResetAppFlagsForTest();
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  testsupport::TempDataHome home;
  const std::string leftover = home.Path() + "/TAVIS/SaveData/kpi.dat.partial-Zx81Qa";
  std::filesystem::create_directories(home.Path() + "/TAVIS/SaveData");
  std::ofstream(leftover) << "cut short";
  dav::filesystem::test::TempFolder folder;
  Platform::SetWindowSettingsPath(folder / "config.ini");
  folder.WriteFile("data/resident/libc.luac", "libc = {} while true do end");
  folder.WriteFile("data/resident/MapConstant.luac", "GridSize = 1 repeat until false");
  std::string compiled;
  {
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_loadstring(L, "StartCapital = 1"), LUA_OK);
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* out) -> int {
          static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
          return 0;
        },
        &compiled);
    lua_close(L);
  }
  folder.WriteFile("data/resident/SystemConstants.luac", compiled);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  SetErrorBoxHandler([](const char*, const char*) {});
  native::testing::LogCapture logged;
  const auto steps = RunTracedGame(3);
  const std::string out = logged.Text();
  SetErrorBoxHandler(nullptr);
  EXPECT_EQ(chdir(previous), 0);
  EXPECT_EQ(steps, Expected(28, 22));
  const std::string stopped = "script stopped: it ran past its budget of 10000000 instructions\n";
  for (const std::string& line :
       {"## lua_error 2: [string \"libc\"]:1: " + stopped,
        "## lua_error 2: [string \"data/resident/MapConstant.luac\"]:1: " + stopped,
        std::string("## lua_error 3: data/resident/SystemConstants.luac: precompiled chunk "
                    "refused; scripts are read as source text only\n")})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_FALSE(std::filesystem::exists(leftover));
  Game::ResetAppFlagsForTest();
}

// Run in a child process without a display, so that no window and no
// graphics device can be made (see GraphicsFailureShowsTheLocalisedBox).
TEST(ServiceOrderTest, DISABLED_GraphicsFailureChild) {
  Game::ResetAppFlagsForTest();
  SetErrorBoxHandler([](const char* caption, const char* text) {
    std::fprintf(stderr, "BOX[%s|%s]\n", caption, text);
  });
  auto steps = RunTracedGame(1);
  SetErrorBoxHandler(nullptr);
  std::fprintf(stderr, "STEPS[%zu]\n", steps.size());
  EXPECT_EQ(steps, Expected(7, 22));
}

TEST(ServiceOrderTest, GraphicsFailureShowsTheLocalisedBoxAndShutsDown) {
  struct Case {
    const char* language;
    const char* box;
  } cases[] = {
      {"japanese", "BOX[エラー|グラフィックデバイスの初期化に失敗しました]"},
      {"english", "BOX[Error|Failed to initialize graphics device.]"},
      {"koreana", "BOX[Error|Failed to initialize graphics device.]"},
  };
  for (const Case& c : cases) {
    // posix_spawn: a plain fork of this many-threaded process could stop in
    // the child on a lock another thread held.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "TAVIS_UI_LANGUAGE=", 18) != 0)
        env.emplace_back(*e);
    }
    env.push_back(std::string("TAVIS_UI_LANGUAGE=") + c.language);
    env.push_back("SDL_VIDEODRIVER=x11");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string all = "--gtest_also_run_disabled_tests";
    std::string filter = "--gtest_filter=ServiceOrderTest.DISABLED_GraphicsFailureChild";
    char* argv[] = {exe.data(), all.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("dav::DrawManager::Initialize failed\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.box), std::string::npos) << c.language << "\n" << out;
    EXPECT_NE(out.find("STEPS[29]"), std::string::npos) << out;
  }
}

}  // namespace

// ---- Every way the process ends -----------------------------------------

namespace {

using native::testing::ChildTest;

// Room for start-up and the ordered shutdown of the whole program under
// the sanitizers on a loaded machine.
constexpr int kGameChildLimitMs = 90000;
// The exit deadline of the program in these tests: the whole ordered
// shutdown, software rendering under the sanitizers included, must fit in
// it on a machine busy with the rest of the suite (the watchdog itself is
// tested with the process-exit layer). The program must be gone by then.
constexpr int kChildExitDeadlineMs = 30000;
constexpr int kGoneWithinMs = kChildExitDeadlineMs;

void Say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

// The program as its entry runs it (single-instance guard, process exit
// handling, GameMain), with the shutdown steps traced to the output. After
// a few frames it prints "RUNNING" and ends the way TAVIS_TEST_END_WAY
// names: "exit-main" calls exit(3) inside a task update, "exit-thread"
// calls exit(4) on a thread of the program's thread layer, "display" has
// the server drop the program's display connection; with anything else
// the parent ends it (a signal).
TEST(ProcessEndTest, DISABLED_ProgramChild) {
  Game::ResetAppFlagsForTest();
  dav::filesystem::test::TempFolder folder;
  Platform::SetWindowSettingsPath(folder / "config.ini");
  SetErrorBoxHandler([](const char*, const char*) {});
  SetServiceTrace([](ServicePhase phase, int step) {
    if (phase == ServicePhase::kStop) Say("STOP " + std::to_string(step) + "\n");
  });
  const std::string way = std::getenv("TAVIS_TEST_END_WAY");
  std::vector<std::string> log;
  int frames = 0;
  SetRootTaskFactory([&]() -> BaseTaskHandler* {
    auto* task = new ProbeTask(&log);
    task->onUpdate = [&frames, &way] {
      if (++frames != 3) return;
      Say("RUNNING\n");
      if (way == "exit-main") std::exit(3);
      if (way == "display")
        native::testing::DropDisplayConnection(Platform::GetWindowHandle()->GetSdlWindow());
      if (way == "exit-thread") {
        native::ThreadOptions options;
        options.name = "exit test";
        native::DetachThread(native::StartThread(options, [] { std::exit(4); }));
      }
    };
    return task;
  });
  Platform::InstanceGuardSettings guard;
  guard.folder = folder.Path();
  native::ProcessExitSettings exit;
  exit.deadlineMs = kChildExitDeadlineMs;
  Platform::RunProcess([] { GameMain(); }, [] {}, guard, [] { GameFinalize(); }, exit);
  Say("RETURNED\n");
}

// "STOP 1" to "STOP 22" in order, each once.
bool ShutdownRanInOrder(const std::string& out) {
  size_t at = 0;
  for (int step = 1; step <= 22; ++step) {
    const std::string line = "STOP " + std::to_string(step) + "\n";
    at = out.find(line, at);
    if (at == std::string::npos || out.find(line, at + 1) != std::string::npos) return false;
  }
  return true;
}

TEST(ProcessEndTest, ExitOnAnyThreadStopsTheServicesInOrderAndEndsInTime) {
  struct Case {
    const char* way;
    int status;
  } cases[] = {{"exit-main", 3}, {"exit-thread", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    ChildTest child("ProcessEndTest.DISABLED_ProgramChild",
                    {std::string("TAVIS_TEST_END_WAY=") + c.way});
    ASSERT_TRUE(child.WaitForOutput("RUNNING\n", kGameChildLimitMs)) << child.Output();
    const ChildTest::Result r = child.Wait(kGameChildLimitMs, std::chrono::steady_clock::now());
    ASSERT_TRUE(r.ended) << "the program hung on its way out\n" << child.Output();
    EXPECT_TRUE(r.Exited(c.status)) << r.status << "\n" << child.Output();
    EXPECT_TRUE(ShutdownRanInOrder(child.Output())) << child.Output();
    EXPECT_EQ(child.Output().find("RETURNED"), std::string::npos) << child.Output();
    EXPECT_LT(r.elapsedMs, kGoneWithinMs);
  }
}

TEST(ProcessEndTest, TerminationSignalEndsThePassAndShutsDownInOrder) {
  ChildTest child("ProcessEndTest.DISABLED_ProgramChild", {"TAVIS_TEST_END_WAY=signal"});
  ASSERT_TRUE(child.WaitForOutput("RUNNING\n", kGameChildLimitMs)) << child.Output();
  kill(child.Pid(), SIGTERM);
  const ChildTest::Result r = child.Wait(kGameChildLimitMs, std::chrono::steady_clock::now());
  ASSERT_TRUE(r.ended) << child.Output();
  EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << child.Output();
  const std::string& out = child.Output();
  // The pass ends with its teardown before the shutdown.
  const size_t banner = out.find(SoftReset::kBanner);
  ASSERT_NE(banner, std::string::npos) << out;
  EXPECT_LT(banner, out.find("STOP 1\n")) << out;
  EXPECT_TRUE(ShutdownRanInOrder(out)) << out;
  EXPECT_NE(out.find("RETURNED"), std::string::npos) << out;
  EXPECT_LT(r.elapsedMs, kGoneWithinMs);
}

TEST(ProcessEndTest, LostDisplayIsAQuitRequestAndTheShutdownRunsInOrder) {
  ChildTest child("ProcessEndTest.DISABLED_ProgramChild", {"TAVIS_TEST_END_WAY=display"});
  ASSERT_TRUE(child.WaitForOutput("RUNNING\n", kGameChildLimitMs)) << child.Output();
  const ChildTest::Result r = child.Wait(kGameChildLimitMs, std::chrono::steady_clock::now());
  ASSERT_TRUE(r.ended) << child.Output();
  EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << child.Output();
  const std::string& out = child.Output();
  EXPECT_NE(out.find("## native: the connection to the display was lost; the game quits\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(ShutdownRanInOrder(out)) << out;
  EXPECT_LT(r.elapsedMs, kGoneWithinMs);
}

}  // namespace
