#include "common/source/game/gamemain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/debugui/ime.h"
#include "common/source/system/debugui/imguibackend.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/testsupport/threadsync.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/input.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/kernel/add_content/dlclist.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mouse/mousecursor.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/network/statsandachievements.h"
#include "common/source/system/platform/crashhandler.h"
#include "common/source/system/platform/crashhandler_internal.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/platform/processentry.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/task/taskmanager.h"
#include "common/source/system/telemetry/httprequestdispatcher.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/effect/effect.h"
#include "engine/effect/workerpool.h"
#include "engine/platform/clock.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "engine/platform/input/inputdevice.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/base/mw_server.h"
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
#include "tools/hqaenc/hqaenc.h"

// Xlib last: its macros clash with GoogleTest's names.
// clang-format off
#include "native/testsupport/xdisplay.h"
#include "native/testsupport/threadcount.h"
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
  LayoutAnime::GetGlobalManager().ResetTextureCache();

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
  // The shutdown released the global layout manager; the next test finds
  // it as the program starts with it.
  LayoutAnime::GetGlobalManager().ResetTextureCache();
  return steps;
}

std::vector<std::pair<ServicePhase, int>> Expected(int starts, int stops) {
  std::vector<std::pair<ServicePhase, int>> v;
  for (int i = 1; i <= starts; ++i) v.emplace_back(ServicePhase::kStart, i);
  for (int i = 1; i <= stops; ++i) v.emplace_back(ServicePhase::kStop, i);
  return v;
}

// What one step brings about, seen from outside the step: a service up
// after a start-up step, down after a shutdown step, done after a teardown
// step. The test gives the game what each step needs to show its effect:
// a data folder with the script library, a resident string table and an
// icon dictionary; a text-input hook, a music slot and
// a language that the steps reset; a crash log held open; file requests
// and decompressions held in flight when the pass ends. The audio check's
// box has a test of its own (without an audio device).
struct StepEffect {
  const char* what;
  std::function<bool()> holds;
};

// Sets an environment variable for its lifetime and puts back what it
// found.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* found = std::getenv(name)) found_ = found;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (found_) {
      setenv(name_, found_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> found_;
};

// What the game run of the order test leaves for the steps to act on, and
// how the steps show what they did.
struct OrderProbes {
  const native::testing::LogCapture* log = nullptr;
  MersenneTwister randomBefore;
  // Draws of the pass and the teardown, and the count at the teardown's
  // start.
  struct DrawCounter : dav::IChildManager {
    void Update(float) override {}
    void Draw() override { ++draws; }
    int draws = 0;
  } drawCounter;
  int drawsAtTeardown = -1;
  // The read end of the pipe whose write end the crash handler holds as
  // an open crash log.
  int crashLogReader = -1;
  // A read the file thread holds in its completion callback, and one
  // queued behind it; decompressions the three workers hold, and one
  // queued behind them.
  TestSync::Gate fileGate;
  std::atomic<bool> fileHeld{false};
  File::Handle heldRead, queuedRead;
  TestSync::Gate zipGate;
  std::atomic<int> zipHeld{0};
  std::string zipImage;
  Zip::Handle zip;
};

bool CrashLogClosed(const OrderProbes* p) {
  pollfd reader{p->crashLogReader, POLLIN, 0};
  return poll(&reader, 1, 0) == 1 && (reader.revents & POLLHUP) != 0;
}

// A zip archive of stored entries.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files) {
  auto u16 = [](std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&u16](std::string& s, uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  std::string out, central;
  for (const auto& [name, data] : files) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const uint32_t size = static_cast<uint32_t>(data.size());
    const uint32_t offset = static_cast<uint32_t>(out.size());
    u32(out, 0x04034B50);
    for (uint32_t v : {10u, 0u, 0u, 0u, 0u}) u16(out, v);  // version, flags, method, time, date
    for (uint32_t v : {crc, size, size}) u32(out, v);
    u16(out, static_cast<uint32_t>(name.size()));
    u16(out, 0);
    out += name + data;
    u32(central, 0x02014B50);
    for (uint32_t v : {20u, 10u, 0u, 0u, 0u, 0u}) u16(central, v);
    for (uint32_t v : {crc, size, size}) u32(central, v);
    for (uint32_t v : {static_cast<uint32_t>(name.size()), 0u, 0u, 0u, 0u}) u16(central, v);
    u32(central, 0);
    u32(central, offset);
    central += name;
  }
  const uint32_t centralAt = static_cast<uint32_t>(out.size());
  const uint32_t count = static_cast<uint32_t>(files.size());
  out += central;
  u32(out, 0x06054B50);
  for (uint32_t v : {0u, 0u, count, count}) u16(out, v);
  u32(out, static_cast<uint32_t>(central.size()));
  u32(out, centralAt);
  u16(out, 0);
  return out;
}

// The four owner pools have their blocks.
bool PoolsCreated() {
  for (uint8_t i = 0; i < 4; ++i) {
    if (Military::Buffers::get(i)->blockSize() == 0) return false;
  }
  return true;
}

std::vector<StepEffect> StartEffects(OrderProbes* p) {
  return {
      {"platform client", [] { return native::client::IsInitialized(); }},
      {"platform input interface",
       [] {
         return native::client::Input() != nullptr && native::client::Input()->IsInitialized();
       }},
      {"memory manager", [] { return Memory::Manager::IsInitialized(); }},
      {"boot parameters reported",
       [p] { return p->log->Contains(">> BootParam::Load() ---------------\n"); }},
      {"window", [] { return Platform::GetWindow() != nullptr; }},
      {"input devices", [] { return dav::GetInputDeviceManager() != nullptr; }},
      {"graphics: the renderer answers",
       [] {
         return dav::DrawManager::IsInitialized() && dav::gl::GetString(GL_VERSION) != nullptr;
       }},
      {"window size: the full-screen resolution",
       [] {
         const dav::Window* window = Platform::GetWindow();
         if (window == nullptr) return false;
         const dav::math::Size2 size = window->GetFullScreenSize();
         return size.width == static_cast<float>(Platform::GetScreenWidth()) &&
                size.height == static_cast<float>(Platform::GetScreenHeight());
       }},
      {"particle effects and their workers",
       [] {
         return dav::effect::IsInitialized() &&
                native::testsupport::CountThreads("3D effect worker") ==
                    dav::effect::WorkerPool::kThreadCount;
       }},
      {"middleware with the whole audio engine",
       [] {
         // The layer with its server entry, the racks, the mixers and an
         // output in slot 1 (the dummy driver's device).
         return mwFs_IsInitialized() && mwAura_IsInitialized() && mwReel_IsInitialized() &&
                MwCore::Fs::GetBinder() != nullptr &&
                mwAuraEx_GetInitializationMode() == MW_AURAEX_MODE_PLATFORM &&
                mwSvm_IsServerFunctionRegistered(3) == 1 &&
                mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_DEFAULT) != nullptr &&
                mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR) != nullptr &&
                mwAuraHqaMx_GetNumMixers() == 1;
       }},
      {"file manager thread",
       [] {
         return File::Manager::IsStarted() &&
                native::testsupport::CountThreads(File::Manager::kThreadName) == 1;
       }},
      {"system sounds and a player on every channel",
       [] {
         if (Sound::GetSystemBank() == nullptr) return false;
         for (const Sound::Channel& ch : Sound::Channels())
           if (ch.player == nullptr || mwAura_IsPlayerRegistered(ch.player) == 0) return false;
         return mwAura_GetPlayerCount() == Sound::kChannelCount;
       }},
      {"audio device check", nullptr},  // AMissingAudioDeviceIsReportedAtItsStep
      {"decompression threads",
       [] {
         return DecompressionPool::IsStarted() &&
                native::testsupport::CountThreads(DecompressionPool::kThreadName) ==
                    DecompressionPool::kThreadCount;
       }},
      {"script library registered", [] { return LuaChunkRegistry::Count() > 0; }},
      {"downloadable-content list", [] { return DlcList::GetTable() != nullptr; }},
      {"random generators reseeded",
       [p] {
         MersenneTwister now = GetSharedRandom();
         MersenneTwister before = p->randomBefore;
         return MersenneTwister::Next(now) != MersenneTwister::Next(before) ||
                MersenneTwister::Next(now) != MersenneTwister::Next(before);
       }},
      {"language: the platform's, with its resident tables",
       [] {
         return Language::GetLanguage() == static_cast<Language::Type>(5) &&
                Language::FindTable("messagestring") != nullptr &&
                Language::IsResident("messagestring");
       }},
      {"platform statistics", [] { return Network::StatsAndAchievements::Get() != nullptr; }},
      {"telemetry sender thread",
       [] {
         return HttpRequestDispatcher::IsRunning() &&
                native::testsupport::CountThreads(HttpRequestDispatcher::kThreadName) == 1;
       }},
      {"master data for the music tables, owner pools",
       [] { return UserBgm::GetMasterData() != nullptr && PoolsCreated(); }},
      {"icon cache", [] { return Drawing::TextureCache::IsInitialized(); }},
      {"layout texture cache, common layouts and texts",
       [] {
         return LayoutAnime::GetGlobalManager().GetTextures() != nullptr &&
                CommonDataManager::GetMessageTable() != nullptr;
       }},
      {"campaign block and scenes",
       [] {
         return Scene::GetFactory(Scene::kBootCheck) != nullptr &&
                Scene::GetFactory(Scene::kTitle) != nullptr;
       }},
      {"mouse cursor", [] { return MouseCursor::Get().GetCount() > 0; }},
      {"now-loading overlay", [] { return CommonLayout::NowLoading::Get() != nullptr; }},
      {"text-input hook cleared", [] { return Ime::GetFrameHook() == nullptr; }},
      {"music tables", [] { return UserBgm::GetMenuSlots()[0].active == 1; }},
  };
}

std::vector<StepEffect> StopEffects(OrderProbes* p) {
  std::vector<StepEffect> start = StartEffects(p);
  auto down = [&start](int startStep) {
    std::function<bool()> up = start[static_cast<size_t>(startStep - 1)].holds;
    return [up] { return !up(); };
  };
  return {
      {"text entry and its debug-UI context",
       [] { return !Ime::IsOpen() && !ImguiBackend::IsAlive(); }},
      {"now-loading overlay", down(26)},
      {"layout manager", [] { return LayoutAnime::GetGlobalManager().GetPackageCount() == 0; }},
      {"mouse cursor", down(25)},
      {"common layouts", [] { return CommonDataManager::GetMessageTable() == nullptr; }},
      {"icon cache", down(22)},
      {"owner pools and the music tables' master data",
       [] {
         return Military::Buffers::get(0)->blockSize() == 0 && UserBgm::GetMasterData() == nullptr;
       }},
      {"downloadable-content list", down(16)},
      {"platform statistics", down(19)},
      {"telemetry sender thread", down(20)},
      {"string tables", [] { return Language::GetTableCount() == 0; }},
      {"Lua chunk registry", [] { return LuaChunkRegistry::Count() == 0; }},
      {"decompression threads", down(14)},
      {"sound", [] { return Sound::GetSystemBank() == nullptr && mwAura_GetPlayerCount() == 0; }},
      {"file manager thread", down(11)},
      {"middleware",
       [] {
         return !mwFs_IsInitialized() && !mwAura_IsInitialized() && !mwReel_IsInitialized() &&
                mwAuraEx_GetInitializationMode() == 0 && mwSvm_IsInitialized() == 0 &&
                mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR) == nullptr &&
                mwAuraVoiceOutput_GetDefault() == nullptr;
       }},
      {"particle effects and their workers", down(9)},
      {"graphics", [] { return !dav::DrawManager::IsInitialized(); }},
      {"window", down(5)},
      {"memory manager: every block freed",
       [] {
         return !Memory::Manager::IsInitialized() && Memory::Manager::GetStats().liveBlocks == 0;
       }},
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
  for (int i = 0; i < Sound::kChannelCount; ++i) {
    if (Sound::Owners()[i].kind != kind) continue;
    ++seen;
    if (!Sound::Channels()[i].IsStopping()) return false;
  }
  return seen > 0;
}

const char* kProbePackage = "teardown probe";
// A zip archive without entries: the end-of-directory record alone.
const uint8_t kEmptyZip[22] = {0x50, 0x4B, 0x05, 0x06};

std::vector<StepEffect> TeardownEffects(const std::vector<std::string>* log, OrderProbes* p) {
  return {
      {"idle frames",
       [p] { return p->drawsAtTeardown >= 0 && p->drawCounter.draws - p->drawsAtTeardown == 3; }},
      {"now-loading overlay reset",
       [] {
         const CommonLayout::NowLoading* overlay = CommonLayout::NowLoading::Get();
         return overlay != nullptr && overlay->GetAlpha() == 0.0f;
       }},
      {"crash log closed", [p] { return CrashLogClosed(p); }},
      {"every task ended", [log] { return !log->empty() && log->back() == "end"; }},
      {"music stopped", [] { return ChannelsStopping(Sound::ChannelKind::kBgm); }},
      {"sound effects stopped", [] { return ChannelsStopping(Sound::ChannelKind::kSe); }},
      {"voices stopped", [] { return ChannelsStopping(Sound::ChannelKind::kVoice); }},
      {"file requests cancelled",
       [p] {
         return p->queuedRead.getState() == File::Handle::kIdle &&
                File::Manager::GetQueuedCount() == 0;
       }},
      {"queued decompressions cancelled", [p] { return !p->zip.isAnyBusy(false); }},
      {"non-resident layouts dropped",
       [] { return LayoutAnime::GetGlobalManager().FindPackage(kProbePackage) == nullptr; }},
      {"banner", [p] { return p->log->Contains(SoftReset::kBanner); }},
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

// A file request the file thread holds in its completion callback until
// the gate opens (at most a minute, so a missing cancel fails the test
// instead of hanging it).
void HoldFileThread(uintptr_t value) {
  auto* p = reinterpret_cast<OrderProbes*>(value);
  p->fileHeld = true;
  p->fileGate.Wait();
}

void HoldDecompressionWorker(uintptr_t value) {
  auto* p = reinterpret_cast<OrderProbes*>(value);
  ++p->zipHeld;
  p->zipGate.Wait();
}

// Ten seconds of a quiet mono tone at 24 kHz, HQA encoded.
std::string LongToneHqa() {
  std::vector<std::vector<float>> channel(1, std::vector<float>(240000));
  for (size_t i = 0; i < channel[0].size(); ++i)
    channel[0][i] = static_cast<float>(0.1 * std::sin(2.0 * M_PI * 440.0 * i / 24000.0));
  HqaEnc::Options options;
  options.rate = 24000;
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(HqaEnc::Encode(channel, options, &out, &error)) << error;
  return std::string(out.begin(), out.end());
}

TEST(ServiceOrderTest, EveryServiceStartsAndStopsInItsFixedOrder) {
  Game::ResetAppFlagsForTest();
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  dav::filesystem::test::TempFolder folder;
  Platform::SetWindowSettingsPath(folder / "config.ini");
  // The data the steps read, in a working folder of the test's own.
  folder.WriteFile("data/resident/libc.luac", "libc_probe = 1");
  folder.WriteFile("data/language/english/messagestring.tbl",
                   LanguageTest::BuildTable({{1, "probe"}}));
  folder.WriteFile("data/images/schips.txd", StoredZip({{"sk0001", "icon"}}));
  folder.WriteFile("data/probe.bin", "probe");
  // Sounds the whole engine decodes and plays for longer than the run, so
  // their channels are still busy when the teardown stops them.
  const std::string tone = LongToneHqa();
  folder.WriteFile("data/sound/bgm/RO2ROV001.hqa", tone);
  folder.WriteFile("data/sound/se/probe.hqa", tone);
  folder.WriteFile("data/sound/voice/probe.hqa", tone);
  int crashLog[2];
  ASSERT_EQ(pipe2(crashLog, O_CLOEXEC), 0);
  const std::filesystem::path foundFolder = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  ScopedEnv uiLanguage("TAVIS_UI_LANGUAGE", "english");

  // What the steps reset, set otherwise (and put back afterwards).
  const Language::Type foundLanguage = Language::GetLanguage();
  Language::SetCurrentLanguage(static_cast<Language::Type>(0));
  const Ime::FrameHook foundHook = Ime::GetFrameHook();
  Ime::SetFrameHook([](const TaskUpdateParam*) {});
  Scene::Factory foundScenes[Scene::kLast + 1];
  for (int id = 0; id <= Scene::kLast; ++id) {
    foundScenes[id] = Scene::GetFactory(id);
    Scene::SetFactory(id, nullptr);
  }
  const uint8_t foundMenuSlot = UserBgm::GetMenuSlots()[0].active;
  UserBgm::GetMenuSlots()[0].active = 0;
  const MersenneTwister foundRandom = GetSharedRandom();
  // As the shutdown of an earlier run in this process leaves the layout
  // manager: without its texture cache (RunTracedGame gives it back).
  LayoutAnime::GetGlobalManager().Release();

  native::testing::LogCapture logged;
  auto probes = std::make_unique<OrderProbes>();
  OrderProbes* p = probes.get();
  p->log = &logged;
  p->randomBefore = foundRandom;
  p->crashLogReader = crashLog[0];
  Platform::detail::HoldCrashLogOpenForTest(crashLog[1]);
  p->zipImage = StoredZip({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});

  std::vector<std::string> boxes;
  SetErrorBoxHandler([&boxes](const char* caption, const char* text) {
    boxes.push_back(std::string(caption) + text);
  });
  std::vector<std::string> log;
  StepChecker checker;
  checker.Set(ServicePhase::kStart, StartEffects(p));
  checker.Set(ServicePhase::kStop, StopEffects(p));
  checker.Set(ServicePhase::kTeardown, TeardownEffects(&log, p));
  auto check = [&checker, p](ServicePhase phase, int step) {
    // The last start-up step is seen from the shutdown's first, and the
    // last teardown step from the shutdown's too.
    if (phase == ServicePhase::kStop && step == 1) {
      checker.AfterAll(ServicePhase::kStart);
      checker.AfterAll(ServicePhase::kTeardown);
    }
    checker.At(phase, step);
    // What the next step needs, once its beginning has been checked.
    if (phase == ServicePhase::kTeardown && step == 1) p->drawsAtTeardown = p->drawCounter.draws;
    // The held file read and decompressions can end once the cancel's pump
    // runs these main-thread jobs.
    if (phase == ServicePhase::kTeardown && step == 8)
      MainThreadQueue::Post([p] { p->fileGate.Open(); });
    if (phase == ServicePhase::kTeardown && step == 9)
      MainThreadQueue::Post([p] { p->zipGate.Open(); });
    if (phase == ServicePhase::kStop && step == 1) {
      p->heldRead.close();
      p->queuedRead.close();
    }
    if (phase == ServicePhase::kStop && step == 18)
      dav::DrawManager::RemoveChildManager(&p->drawCounter);
  };
  // In the pass: music, an effect and a voice play, the overlay (its
  // package resident) is fading in, a non-resident layout package is
  // loaded, text entry is on with a second hold on the debug UI, a block
  // of the memory manager is live, and the frames are counted. In its last
  // frame a file read and the decompressions are held and one of each
  // queued behind them.
  int frame = 0;
  auto onFrame = [&frame, p] {
    if (++frame == 1) {
      EXPECT_GE(Sound::Specific::GetSe().PlayFile("data/sound/se/probe.hqa"), 0);
      EXPECT_GE(Sound::Specific::GetBgm().Play(1), 0);
      EXPECT_GE(Sound::Specific::GetVoice().PlayFile("data/sound/voice/probe.hqa"), 0);
      LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
      layouts.AddResidentLayout(kEmptyZip, sizeof kEmptyZip,
                                CommonLayout::NowLoading::kPackageName);
      layouts.AddLayout(kEmptyZip, sizeof kEmptyZip, kProbePackage);
      CommonLayout::NowLoading::Show();
      Ime::Open();
      ImguiBackend::Acquire();
      EXPECT_NE(Memory::Manager::Malloc(64), nullptr);
      dav::DrawManager::AddChildManager(&p->drawCounter);
    }
    if (frame == 3) {
      ASSERT_TRUE(p->heldRead.open("data/probe.bin"));
      ASSERT_TRUE(p->queuedRead.open("data/probe.bin"));
      p->heldRead.setCallback(HoldFileThread, reinterpret_cast<uintptr_t>(p));
      p->heldRead.read();
      ASSERT_TRUE(TestSync::WaitFor([p] { return p->fileHeld.load(); }, 60000));
      p->queuedRead.read();
      ASSERT_TRUE(p->zip.open(p->zipImage.data(), p->zipImage.size()));
      for (int i = 0; i < p->zip.getCount(); ++i)
        p->zip.setCallback(i, HoldDecompressionWorker, reinterpret_cast<uintptr_t>(p));
      p->zip.load(-1);
      ASSERT_TRUE(TestSync::WaitFor(
          [p] { return p->zipHeld.load() == DecompressionPool::kThreadCount; }, 60000));
    }
  };
  auto steps = RunTracedGame(3, check, onFrame, &log);
  checker.AfterAll(ServicePhase::kStop);
  SetErrorBoxHandler(nullptr);
  // Whatever failed, nothing of the run is left held.
  p->fileGate.Open();
  p->zipGate.Open();
  dav::DrawManager::RemoveChildManager(&p->drawCounter);
  Platform::CloseCrashLog();
  close(p->crashLogReader);
  std::filesystem::current_path(foundFolder);
  Language::SetCurrentLanguage(foundLanguage);
  Ime::SetFrameHook(foundHook);
  for (int id = 0; id <= Scene::kLast; ++id) Scene::SetFactory(id, foundScenes[id]);
  UserBgm::GetMenuSlots()[0].active = foundMenuSlot;
  GetSharedRandom() = foundRandom;

  EXPECT_EQ(steps, Expected(28, 22));
  EXPECT_EQ(checker.Failures(), "");
  EXPECT_TRUE(boxes.empty());  // the dummy audio driver reports a device
  Game::ResetAppFlagsForTest();
}

// Without an audio device the start-up reports it in its step, with the
// box, and goes on.
TEST(ServiceOrderTest, AMissingAudioDeviceIsReportedAtItsStep) {
  Game::ResetAppFlagsForTest();
  dav::filesystem::test::TempFolder folder;
  Platform::SetWindowSettingsPath(folder / "config.ini");
  ScopedEnv noAudio("SDL_AUDIODRIVER", "no such driver");
  ScopedEnv uiLanguage("TAVIS_UI_LANGUAGE", "english");
  std::vector<std::string> boxes;
  SetErrorBoxHandler([&boxes](const char* caption, const char* text) {
    boxes.push_back(std::string(caption) + text);
  });
  std::vector<size_t> boxesAtStep(30, 0);
  native::testing::LogCapture logged;
  auto steps = RunTracedGame(1, [&boxes, &boxesAtStep](ServicePhase phase, int step) {
    if (phase == ServicePhase::kStart) boxesAtStep[static_cast<size_t>(step)] = boxes.size();
  });
  SetErrorBoxHandler(nullptr);
  EXPECT_EQ(steps, Expected(28, 22));
  EXPECT_EQ(boxesAtStep[13], 0u);
  EXPECT_EQ(boxesAtStep[14], 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Failed to initialize audio device."), std::string::npos) << boxes[0];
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
  folder.WriteFile("data/resident/SystemConstants.luac",
                   ScriptTest::CompileChunk("StartCapital = 1"));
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
// the server drop the program's display connection, "destroy" has another
// client destroy the window in exclusive full screen (the game's default
// mode); with anything else the parent ends it (a signal).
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
      if (way == "destroy") {
        Platform::SetDisplayMode(2);
        native::testing::DestroyWindowFromOutside(Platform::GetWindowHandle()->GetSdlWindow());
      }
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

// As a window manager or `xdotool windowclose` closes a window: the window
// is gone under the game, whose next frame fails on it.
TEST(ProcessEndTest, AWindowDestroyedFromOutsideEndsTheGameInOrderWithinTheDeadline) {
  ChildTest child("ProcessEndTest.DISABLED_ProgramChild", {"TAVIS_TEST_END_WAY=destroy"});
  ASSERT_TRUE(child.WaitForOutput("RUNNING\n", kGameChildLimitMs)) << child.Output();
  const ChildTest::Result r = child.Wait(kGameChildLimitMs, std::chrono::steady_clock::now());
  ASSERT_TRUE(r.ended) << child.Output();
  EXPECT_TRUE(r.Exited(0)) << r.status << "\n" << child.Output();
  const std::string& out = child.Output();
  EXPECT_NE(out.find("## native: X error "), std::string::npos) << out;
  EXPECT_TRUE(ShutdownRanInOrder(out)) << out;
  EXPECT_LT(r.elapsedMs, kGoneWithinMs);
}

}  // namespace
