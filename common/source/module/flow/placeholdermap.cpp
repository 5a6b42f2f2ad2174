#include "common/source/module/flow/placeholdermap.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/source/module/database/stagelist.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/flow/movieplayer.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/save/savestream.h"
#include "native/log.h"

namespace GameFlow {
namespace {

constexpr int kStageWord = 1;

}  // namespace

PlaceholderMap* PlaceholderMap::GetRunning() {
  return dynamic_cast<PlaceholderMap*>(GetRunningMap());
}

void PlaceholderMap::Start() {
  // A movie row of the log replays its movie (kind, number).
  backlog_ = new TMap::Backlog([this](int32_t kind, int32_t number) { PlayMovie(number, kind); });
  if (!AddChild(TaskCreateInfo(backlog_, TMap::Backlog::kTaskName), 0)) {
    backlog_ = nullptr;
    return;
  }
  const Database::Stage stage = Database::FindStage(GetStageNumber(), false);
  const char* title = stage ? Database::GetStageTitle(stage) : nullptr;
  backlog_->SetStage(GetStageNumber(), title != nullptr ? title : "");
  const std::vector<uint8_t> state = TakeLoadedMapState();
  if (!state.empty()) {
    // The state is read from a stream of a main save's capacity; the log
    // bounds its entry count by the bytes the stream still holds.
    if (state.size() > static_cast<size_t>(SaveLoad::kMainDataCapacity)) {
      native::Log("## GameFlow::PlaceholderMap - マップデータが大きすぎます (%zu)\n", state.size());
    } else {
      SaveLoad::SaveBuffer buffer = SaveLoad::MakeSaveBuffer(SaveLoad::kMainDataCapacity);
      std::memcpy(buffer.get(), state.data(), state.size());
      SaveLoad::SaveStream stream;
      stream.Begin(std::move(buffer), SaveLoad::kSaveTypeMap);
      stream.SetReading(true);
      backlog_->LoadState(stream);
    }
  }
  SetRunningMap(this);
}

void PlaceholderMap::Update(const TaskUpdateParam& param) {
  // While a movie task runs the log gives way: it stays open under the
  // movie but takes no input, and has it again once the movie is over.
  if (GetMovie() != nullptr) {
    Input::ButtonState noButtons{};
    Input::MouseState noMouse;
    Input::ClearMouseState(noMouse);
    UpdateChildren(TaskUpdateParam{&noButtons, &noMouse, param.deltaTime});
    return;
  }
  UpdateChildren(param);
  ResumeRunnerAfterLog();
  // During an event the button is the talk and caption windows'; the
  // map's own use of it (a unit's status, the minimap) comes first.
  if (param.buttons != nullptr && param.buttons->IsTriggered(Input::kShowDetail) &&
      !TMap::IsScriptEventRunning() && !TMap::IsStatusButtonTaken())
    OpenLog();
}

bool PlaceholderMap::OpenLog() {
  if (backlog_ == nullptr || backlog_->IsShowing() || GetMovie() != nullptr) return false;
  backlog_->Show();
  if (onLogOpen_) onLogOpen_();
  TMap::TaskRegistry* root = TMap::GetRoot();
  if (root == nullptr) return true;
  // A runner not yet initialised keeps its start; one already paused by
  // someone else is theirs to resume.
  TMap::Task* runner = root->FindTask(TMap::TaskType::kEventScriptExecuter);
  if (runner != nullptr &&
      (runner->GetState() == TMap::Task::kRunning || runner->GetState() == TMap::Task::kResumed)) {
    runner->Suspend();
    runnerPaused_ = true;
  }
  return true;
}

void PlaceholderMap::ResumeRunnerAfterLog() {
  if (!runnerPaused_ || IsLogShowing()) return;
  runnerPaused_ = false;
  if (TMap::TaskRegistry* root = TMap::GetRoot())
    root->ResumeTask(TMap::TaskType::kEventScriptExecuter);
}

void PlaceholderMap::End() {
  if (GetRunningMap() == this) SetRunningMap(nullptr);
  KillAllChildren();
  backlog_ = nullptr;
}

bool PlaceholderMap::PlayMovie(int32_t number, int32_t kind) {
  TMap::TaskRegistry* root = TMap::GetRoot();
  if (root == nullptr || GetMovie() != nullptr) return false;
  const std::string name = TMap::MoviePlayer::MakeMovieName(number, kind);
  if (name.empty()) return false;
  root->AddTask(new TMap::MoviePlayer(name, number, kind, false), TMap::Task::kPriorityLast);
  return true;
}

TMap::MoviePlayer* PlaceholderMap::GetMovie() const {
  TMap::TaskRegistry* root = TMap::GetRoot();
  return root != nullptr
             ? dynamic_cast<TMap::MoviePlayer*>(root->FindTask(TMap::MoviePlayer::kType))
             : nullptr;
}

bool PlaceholderMap::IsLogShowing() const { return backlog_ != nullptr && backlog_->IsShowing(); }

int32_t PlaceholderMap::GetStageNumber() const {
  return static_cast<int32_t>(GameFlags::GetWord(kStageWord));
}

bool PlaceholderMap::GetTurnCounter(int32_t* turn) const {
  *turn = 0;
  return turnReader_ && turnReader_(turn);
}

void PlaceholderMap::WriteState(SaveLoad::SaveStream& stream) {
  if (stateWriter_) {
    stateWriter_(stream);
  } else if (backlog_ != nullptr)
    backlog_->WriteState(stream);
}

}  // namespace GameFlow
