#include "common/source/game/gamemain.h"

#include "common/source/game/scriptedrun.h"

#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/debugui/ime.h"
#include "common/source/system/debugui/imguibackend.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/input.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/network/statsandachievements.h"
#include "common/source/system/platform/crashhandler.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/taskmanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/platform/clock.h"
#include "engine/renderer/drawmanager.h"
#include "native/client/platformclient.h"
#include "native/eventwait.h"
#include "native/log.h"

namespace {

std::function<BaseTaskHandler*()>& RootTaskFactory() {
  static std::function<BaseTaskHandler*()> factory;
  return factory;
}

// Whether the game window is the foreground window; no window counts as
// foreground so that sound is not muted for a headless run.
bool IsWindowForeground() {
  return Platform::GetWindow() == nullptr || native::HasForegroundWindow();
}

}  // namespace

void SetRootTaskFactory(std::function<BaseTaskHandler*()> factory) {
  RootTaskFactory() = std::move(factory);
}

namespace SoftReset {

uint8_t& Latch() {
  static uint8_t latch = 0;
  return latch;
}

bool Check(const Input::ButtonState& buttons, bool enabled, uint8_t& latch) {
  const bool fires =
      enabled && buttons.held == kCombination && (buttons.triggered & buttons.held) != 0;
  if (fires || GameFlags::GetWord(GameFlags::kSoftResetWord) != 0)
    GameFlags::SetWord(GameFlags::kSoftResetWord, (buttons.held >> 1) & 1u);
  if (!fires) {
    latch = 0;
    return false;
  }
  if (latch != 0) return false;
  latch = 1;
  return true;
}

}  // namespace SoftReset

void GameBeginLoop() {
  Input::ClearButtonState(Game::FrameButtons());
  Game::FrameMouse() = Input::MouseState{};

  BaseTaskHandler* root = RootTaskFactory() ? RootTaskFactory()() : new RootTask();
  TaskManager::AddTask(TaskCreateInfo(root, "RootTask", 0), 1);

  Platform::InstallCrashHandler();
  Game::SetFrameStart(dav::GetTimeMilliseconds());
}

bool GameUpdate() {
  // A replayed run's frames are each one step long, whatever they took.
  ScriptedRun* const scripted = GetScriptedRun();
  if (scripted != nullptr) scripted->BeforeUpdate();
  const uint64_t now = dav::GetTimeMilliseconds();
  const float dt =
      scripted != nullptr
          ? Game::kFrameUnit
          : static_cast<float>(static_cast<double>(now - Game::GetFrameStart()) / 1000.0);
  Game::SetFrameStart(dav::GetTimeMilliseconds());

  Input::Update(&Game::FrameButtons(), &Game::FrameMouse(), dt / Game::kFrameUnit);
  MwCore::ExecuteServer();
  Platform::KeepAwake();
  Sound::SetWindowInactive(!IsWindowForeground());

  if (Game::IsQuitFlagSet()) return true;
  if (SoftReset::Check(Game::FrameButtons(), Game::IsSoftResetEnabled(), SoftReset::Latch()))
    return true;

  LayoutAnime::GetGlobalManager().Update(dt, Game::FrameMouse());
  TaskUpdateParam param{&Game::FrameButtons(), &Game::FrameMouse(), dt};
  ImguiBackend::NewFrame(&param);
  CommonLayout::NowLoading::Update(&param);
  TaskManager::Get().Update(param);
  Ime::CallFrameHook(&param);
  Database::AddPlayTime(dt);
  Sound::Update(dt);
  Drawing::TextureCache::Update(dt);
  Network::StatsAndAchievements::Service();
  native::client::RunCallbacks();
  dav::DrawManager::Update(dt);
  return false;
}

void GameDraw(bool seen) {
  CommonLayout::NowLoading::Draw();
  TaskManager::Get().Draw();
  ImguiBackend::Render();
  if (seen) {
    dav::DrawManager::Draw();
  } else {
    dav::DrawManager::DrawUnseen();
  }
  MainThreadQueue::RunJobs(Game::GetFrameStart());
  dav::DrawManager::EndFrame();
}

void GameEndLoop() {
  constexpr ServicePhase kTeardown = ServicePhase::kTeardown;
  TraceServiceStep(kTeardown, 1);
  for (int i = 0; i < 3; ++i) {
    dav::DrawManager::Update(0.0f);
    dav::DrawManager::DrawAndEndFrame();
    WaitFrame();
  }
  TraceServiceStep(kTeardown, 2);
  CommonLayout::NowLoading::Reset();
  TraceServiceStep(kTeardown, 3);
  Platform::CloseCrashLog();
  TraceServiceStep(kTeardown, 4);
  TaskManager::Get().End();
  TraceServiceStep(kTeardown, 5);
  Sound::Specific::GetBgm().StopAll();
  TraceServiceStep(kTeardown, 6);
  Sound::Specific::GetSe().StopAll();
  TraceServiceStep(kTeardown, 7);
  Sound::Specific::GetVoice().StopAll();
  TraceServiceStep(kTeardown, 8);
  File::Manager::Cancel(nullptr);
  TraceServiceStep(kTeardown, 9);
  DecompressionPool::Cancel(nullptr);
  TraceServiceStep(kTeardown, 10);
  LayoutAnime::GetGlobalManager().ClearNonResident();
  TraceServiceStep(kTeardown, 11);
  native::Log("%s", SoftReset::kBanner);
}

void GameMain() {
  GameInitialize();
  while (!Game::IsQuitFlagSet()) {
    GameBeginLoop();
    while (!GameUpdate()) {
      ScriptedRun* const scripted = GetScriptedRun();
      GameDraw(scripted == nullptr || scripted->RendersFrame());
      if (scripted != nullptr) scripted->AfterDraw();
    }
    GameEndLoop();
  }
  if (ScriptedRun* scripted = GetScriptedRun()) scripted->ReleaseInput();
  GameFinalize();
}
