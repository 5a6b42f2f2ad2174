#include "common/source/system/core/frameservices.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "common/source/system/core/appflags.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/input.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/sound/sound.h"
#include "engine/platform/asyncwork.h"
#include "engine/platform/clock.h"
#include "native/client/platformclient.h"
#include "native/eventwait.h"

namespace Game {

Input::ButtonState& FrameButtons() {
  static Input::ButtonState buttons{};
  return buttons;
}

Input::MouseState& FrameMouse() {
  static Input::MouseState mouse{};
  return mouse;
}

}  // namespace Game

namespace {

// A synchronous wait inside a fixed-step frame waits for the loads held
// back to the frame's end: they start now.
void ReleaseHeldLoads() {
  if (!dav::AreLoadsHeld()) return;
  File::Manager::ReleaseHeld();
  DecompressionPool::ReleaseHeld();
}

}  // namespace

void WaitFrame() {
  ReleaseHeldLoads();
  // The waiting frame's tasks go on reading its records; what the idle
  // frame reads is handed to the next frame.
  Input::UpdateIdle(1.0f);
  MwCore::ExecuteServer();
  Platform::KeepAwake();
  Sound::Update(Game::kFrameUnit);
  native::client::RunCallbacks();
  MainThreadQueue::RunJobs(Game::GetFrameStart());

  // The frame start is not moved here, so only the first idle frame after
  // a GameUpdate can sleep.
  float elapsed = static_cast<float>(
      static_cast<double>(dav::GetTimeMilliseconds() - Game::GetFrameStart()) / 1000.0);
  float remaining = Game::kFrameUnit - elapsed;
  if (remaining > 0.0f) {
    uint32_t wholeMicroseconds = static_cast<uint32_t>(std::floor(remaining * 1000.0f * 1000.0f));
    native::WaitForEvents(wholeMicroseconds / 1000u);
  }
}

void PumpServices() {
  ReleaseHeldLoads();
  MwCore::ExecuteServer();
  Platform::KeepAwake();
  Sound::Update(0.0f);
  MainThreadQueue::RunOne();
}

namespace Game {

namespace {
std::function<void()>& ModalFrameHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SetModalFrameHook(std::function<void()> hook) { ModalFrameHook() = std::move(hook); }
const std::function<void()>& GetModalFrameHook() { return ModalFrameHook(); }
void BeginModalFrame() {
  if (ModalFrameHook()) ModalFrameHook()();
}

BegunWork CountBegunWork() {
  BegunWork work;
  work.reads = File::Manager::GetOutstandingCount();
  work.decompressions = DecompressionPool::GetOutstandingCount();
  work.jobs = dav::GetAsyncWorkCount();
  work.mainThreadJobs = MainThreadQueue::QueuedCount();
  return work;
}

bool AwaitBegunWork(int64_t limitMs, BegunWork* left) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // The loads the last frame asked for start now (a finished read may
    // have asked for a decompression meanwhile).
    File::Manager::ReleaseHeld();
    DecompressionPool::ReleaseHeld();
    while (MainThreadQueue::RunOne()) {
    }
    const BegunWork work = CountBegunWork();
    if (left != nullptr) *left = work;
    if (work.IsNone()) return true;
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limitMs))
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

}  // namespace Game
