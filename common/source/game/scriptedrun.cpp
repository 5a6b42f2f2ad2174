#include "common/source/game/scriptedrun.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/flow/scene.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/save/savestorage.h"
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

// The campaign's main save as stored (cloud or local copy, both below the
// local save root); empty when there is none.
std::string ReadMainSave() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path root = SaveLoad::Storage::LocalSaveRoot();
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename() == "savedata1.dat" && it->is_regular_file(error))
      found.push_back(it->path());
  }
  if (found.empty()) return {};
  std::sort(found.begin(), found.end());
  std::string bytes;
  if (std::FILE* file = std::fopen(found.front().c_str(), "rb")) {
    char buffer[8192];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

}  // namespace

std::string ScriptedRun::SaveChecksum(const std::string& bytes) {
  // FNV-1a.
  uint32_t hash = 2166136261u;
  for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", hash);
  return text;
}

void SetScriptedRun(ScriptedRun* run) {
  Current() = run;
  // A modal screen's own frames are frames of the run: they take the
  // script's input at their frame numbers.
  Game::SetModalFrameHook(run != nullptr ? std::function<void()>([run] { run->BeforeUpdate(); })
                                         : std::function<void()>());
}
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
  if (event.kind == ScriptEvent::kCheckpoint) {
    if (event.code < checkpoints_.size()) Look(checkpoints_[event.code]);
    return;
  }
  if (event.kind == ScriptEvent::kQuit) {
    if (shot_.has_value()) FinishShot();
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
    case ScriptEvent::kCheckpoint:
      break;
  }
}

int ScriptedRun::RunningScene() {
  // A scene's task takes the root task's place in the tree while it runs.
  for (int id = Scene::kBootCheck; id <= Scene::kEndroll; ++id) {
    const char* name = Scene::GetTaskName(id);
    if (name != nullptr && TaskManager::Get().FindChild(name) != nullptr) return id;
  }
  return 0;
}

Game::ScriptCheckpoint ScriptedRun::ReadCheckpoint(std::string name) {
  Game::ScriptCheckpoint seen;
  seen.name = std::move(name);
  seen.scene = RunningScene();
  seen.funds = Briefing::GetCapital();
  seen.units = Briefing::BBUnitList::GetCount();
  const std::string save = ReadMainSave();
  seen.save = save.empty() ? "none" : SaveChecksum(save);
  return seen;
}

void ScriptedRun::Look(const Game::ScriptCheckpoint& expected) {
  // A picture still awaited is judged as it stands.
  if (shot_.has_value()) FinishShot();
  const Game::ScriptCheckpoint seen = ReadCheckpoint(expected.name);
  native::Log("[Replay] frame %llu: checkpoint %s scene %d funds %lld units %d save %s\n",
              static_cast<unsigned long long>(frame_), seen.name.c_str(), *seen.scene,
              static_cast<long long>(*seen.funds), *seen.units, seen.save->c_str());
  std::string mismatch;
  const auto compare = [&](const char* what, const auto& value, const auto& wanted) {
    if (!wanted.has_value() || *wanted == *value) return;
    std::string text = std::string(what) + " ";
    if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>) {
      text += *value + " where " + *wanted + " was expected";
    } else {
      text += std::to_string(*value) + " where " + std::to_string(*wanted) + " was expected";
    }
    mismatch += (mismatch.empty() ? "" : ", ") + text;
  };
  compare("scene", seen.scene, expected.scene);
  compare("funds", seen.funds, expected.funds);
  compare("units", seen.units, expected.units);
  compare("save", seen.save, expected.save);
  shot_.emplace();
  shot_->name = seen.name;
  shot_->mismatch = mismatch;
}

void ScriptedRun::AfterDraw() {
  if (!shot_.has_value()) return;
  shot_->screen = Game::ReadScreenPicture();
  shot_->content = Game::CommonestColourShare(shot_->screen) < kOneColourShare;
  // A value unlike the expectation fails at once; a screen of one colour
  // gets the frames of a fade-in.
  if (!shot_->content && shot_->mismatch.empty() && ++shot_->frames < kCheckpointFrames) return;
  FinishShot();
}

void ScriptedRun::FinishShot() {
  Shot shot = std::move(*shot_);
  shot_.reset();
  std::string picture;
  if (!folder_.empty()) {
    picture = (std::filesystem::path(folder_) / (shot.name + ".ppm")).string();
    if (!Game::WriteHalfSizePpm(shot.screen, picture)) {
      native::Log("[Replay] %s: cannot be written\n", picture.c_str());
      picture.clear();
    }
  }
  std::string problem = shot.mismatch;
  if (problem.empty() && !shot.content) problem = "the screen shows one colour";
  if (problem.empty()) return;
  native::Log("[Replay] frame %llu: checkpoint %s failed: %s%s; the run ends\n",
              static_cast<unsigned long long>(frame_), shot.name.c_str(), problem.c_str(),
              picture.empty() ? "" : (" (its picture: " + picture + ")").c_str());
  failed_ = true;
  End();
}

void ScriptedRun::ReportScene() {
  const int scene = RunningScene();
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
  // A run rendered for a player to watch keeps the game's pace: no frame
  // begins before its time by the wall clock (the fixed step's clock has
  // no boundary to wait for). A quick run goes as fast as it can.
  if (!onlyCheckpoints_) {
    const auto now = std::chrono::steady_clock::now();
    if (frame_ == 0) paceStart_ = now;
    const auto due = paceStart_ + std::chrono::microseconds(frame_ * 1000000u * 100u / 5994u);
    if (due > now) std::this_thread::sleep_until(due);
  }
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
