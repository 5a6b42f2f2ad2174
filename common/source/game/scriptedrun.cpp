#include "common/source/game/scriptedrun.h"

#include <chrono>
#include <utility>

#include "common/source/module/flow/scene.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/task/taskmanager.h"
#include "engine/platform/asyncwork.h"
#include "engine/platform/clock.h"
#include "engine/platform/window.h"
#include "native/log.h"
#include "native/scriptedinput.h"
#include "native/window.h"

namespace {

ScriptedRun*& Current() {
  static ScriptedRun* run = nullptr;
  return run;
}

}  // namespace

void SetScriptedRun(ScriptedRun* run) { Current() = run; }
ScriptedRun* GetScriptedRun() { return Current(); }

ScriptedRun::ScriptedRun(std::vector<Game::ScriptEvent> events, int64_t waitLimitMs)
    : events_(std::move(events)), waitLimitMs_(waitLimitMs) {}

ScriptedRun::~ScriptedRun() = default;

void ScriptedRun::ReleaseInput() {
  input_.reset();
  dav::SetLoadsHeldOnThisThread(false);
  File::Manager::ReleaseHeld();
  DecompressionPool::ReleaseHeld();
}

void ScriptedRun::End() {
  ended_ = true;
  // The teardown's waits are no longer the script's frames: its loads go
  // on at once.
  dav::SetLoadsHeldOnThisThread(false);
  File::Manager::ReleaseHeld();
  DecompressionPool::ReleaseHeld();
  Game::SetQuitFlag();
}

bool ScriptedRun::WaitForWork() {
  const auto start = std::chrono::steady_clock::now();
  Game::BegunWork left;
  if (Game::AwaitBegunWork(waitLimitMs_, &left)) return true;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  native::Log(
      "[Replay] frame %llu: work still outstanding after %lld ms (file reads %zu, "
      "decompressions %zu, worker jobs %d); the run ends\n",
      static_cast<unsigned long long>(frame_), static_cast<long long>(waited), left.reads,
      left.decompressions, static_cast<int>(left.jobs));
  return false;
}

void ScriptedRun::Give(const Game::ScriptEvent& event) {
  using Game::ScriptEvent;
  if (event.kind == ScriptEvent::kQuit) {
    native::Log("[Replay] frame %llu: end of the script\n",
                static_cast<unsigned long long>(frame_));
    End();
    return;
  }
  if (input_ == nullptr) {
    native::NativeWindow* window = Platform::GetWindowHandle();
    if (window == nullptr) return;
    input_ = std::make_unique<native::ScriptedInput>(window->GetSdlWindow());
  }
  float point[2] = {event.x, event.y};
  if (dav::Window* window = Platform::GetWindow())
    dav::VirtualToClient(*window, point, {1920.0f, 1080.0f});
  const int x = static_cast<int>(point[0] + 0.5f);
  const int y = static_cast<int>(point[1] + 0.5f);
  switch (event.kind) {
    case ScriptEvent::kKeyDown:
    case ScriptEvent::kKeyUp:
      input_->Key(event.code, event.kind == ScriptEvent::kKeyDown);
      break;
    case ScriptEvent::kPadDown:
    case ScriptEvent::kPadUp:
      input_->PadButton(static_cast<int>(event.code), event.kind == ScriptEvent::kPadDown);
      break;
    case ScriptEvent::kPointerMove:
      input_->PointerMove(x, y);
      break;
    case ScriptEvent::kClick: {
      // A frame reads the events the one before pumped: a move and a
      // press read in one frame could lose the press on a button that a
      // loop draws in several rows, so each comes a frame after the other.
      input_->PointerMove(x, y);
      ScriptEvent press = event;
      press.kind = ScriptEvent::kPress;
      press.frame = frame_ + 1;
      pending_.push_back(press);
      ScriptEvent release = event;
      release.kind = ScriptEvent::kRelease;
      release.frame = frame_ + 2;
      pending_.push_back(release);
      break;
    }
    case ScriptEvent::kPress:
    case ScriptEvent::kRelease:
      input_->PointerButton(1, event.kind == ScriptEvent::kPress, x, y);
      break;
    case ScriptEvent::kQuit:
      break;
  }
}

void ScriptedRun::ReportScene() {
  // A scene's task takes the root task's place in the tree while it runs.
  int scene = 0;
  for (int id = Scene::kBootCheck; id <= Scene::kEndroll && scene == 0; ++id) {
    const char* name = Scene::GetTaskName(id);
    if (name != nullptr && TaskManager::Get().FindChild(name) != nullptr) scene = id;
  }
  if (scene == scene_) return;
  scene_ = scene;
  const char* name = scene > 0 ? Scene::GetTaskName(scene) : nullptr;
  native::Log("[Replay] frame %llu: scene %d %s\n", static_cast<unsigned long long>(frame_), scene,
              name != nullptr ? name : "-");
}

void ScriptedRun::BeforeUpdate() {
  if (ended_) return;
  if (!WaitForWork()) {
    failed_ = true;
    End();
    return;
  }
  if (frame_ == 0) dav::SetLoadsHeldOnThisThread(true);
  dav::AdvanceFixedStep();
  ReportScene();
  // The clicks' presses and releases due now (in the order given).
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->frame != frame_) {
      ++it;
      continue;
    }
    float point[2] = {it->x, it->y};
    if (dav::Window* window = Platform::GetWindow())
      dav::VirtualToClient(*window, point, {1920.0f, 1080.0f});
    if (input_ != nullptr) {
      input_->PointerButton(1, it->kind == Game::ScriptEvent::kPress,
                            static_cast<int>(point[0] + 0.5f), static_cast<int>(point[1] + 0.5f));
    }
    it = pending_.erase(it);
  }
  while (!ended_ && next_ < events_.size() && events_[next_].frame == frame_)
    Give(events_[next_++]);
  ++frame_;
}
