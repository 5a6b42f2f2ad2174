#include "common/source/module/tmap/backlog/mapbacklog.h"

#include <utility>
#include <vector>

#include "common/source/module/tmap/flow/movieplayer.h"

namespace TMap {

namespace {

using Log = CommonLayout::Backlog;

// The lines the last cleared map handed on, while they may still be held.
std::vector<Log::Entry>& CarriedByMap() {
  static std::vector<Log::Entry> carried;
  return carried;
}

// The held lines open this map's stage unless they are exactly what a
// cleared map handed on for its closing talk: a map that finds those
// still held starts a new stage and drops them.
bool HeldLinesOpenThisStage() {
  const bool fromClearedMap =
      !Log::GetHeldEntries().empty() && Log::GetHeldEntries() == CarriedByMap();
  CarriedByMap().clear();
  return !fromClearedMap;
}

Backlog::QuestListFactory& QuestLists() {
  static Backlog::QuestListFactory factory;
  return factory;
}

}  // namespace

void Backlog::SetQuestListFactory(QuestListFactory factory) { QuestLists() = std::move(factory); }

Backlog::Backlog() : Task(kType, false), log_(Log::kPriority, false) {
  if (!HeldLinesOpenThisStage()) Log::ClearHeldEntries();
  log_.RestoreEntries();
}

Backlog::~Backlog() = default;

Backlog* Backlog::Find() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Backlog*>(root->FindTask(kType)) : nullptr;
}

bool Backlog::Open() {
  Backlog* log = Find();
  if (log == nullptr || log->IsShowing()) return false;
  log->Resume();
  return log->IsShowing();
}

void Backlog::CarryOver() const {
  log_.StashEntries();
  CarriedByMap() = log_.GetEntries();
}

int32_t Backlog::GetSaveSize() const { return static_cast<int32_t>(log_.SavedSize()); }

bool Backlog::WriteState(SaveLoad::SaveStream& stream) const { return log_.Write(stream); }

bool Backlog::LoadState(SaveLoad::SaveStream& stream) { return log_.Load(stream); }

void Backlog::Initialize(const TaskParam& param) {
  (void)param;
  log_.LoadLayout([this](int32_t kind, int32_t number) { ReplayMovie(kind, number); },
                  [this](int32_t quest) { OpenQuestList(quest); });
}

void Backlog::Update(const TaskParam& param) {
  showing_ = log_.Update(param.deltaTime, *param.buttons, *param.mouse);
  if (showing_) return;
  // Closed, or not opened yet: out of the way until the next opening.
  SetPriority(kClosedPriority);
  SetInputEnabled(false);
  Suspend();
}

void Backlog::Draw(const TaskParam& param) {
  (void)param;
  log_.Draw();
}

void Backlog::Terminate(const TaskParam& param) {
  log_.StopVoice();
  // A replay outliving the log tells nobody of its end.
  if (MoviePlayer* movie = MoviePlayer::Find();
      movie != nullptr && movie->GetEventListener() == this)
    movie->SetEventListener(nullptr);
  if (TaskRegistry* root = GetRoot()) {
    Task* list = root->FindTask(kQuestListType);
    if (list != nullptr && list->GetEventListener() == this) list->SetEventListener(nullptr);
  }
  Task::Terminate(param);
}

void Backlog::Suspend() {
  Task::Suspend();
  if (!runnerPaused_) return;
  runnerPaused_ = false;
  if (TaskRegistry* root = GetRoot()) root->ResumeTask(TaskType::kEventScriptExecuter);
}

bool Backlog::PollLayout() {
  if (GetState() == kNew) return false;  // its layout is not asked for yet
  if (log_.GetState() == Log::kLoading) {
    const Input::ButtonState noButtons{};
    Input::MouseState noMouse;
    Input::ClearMouseState(noMouse);
    log_.Update(0.0f, noButtons, noMouse);
  }
  return log_.GetState() != Log::kLoading;
}

void Backlog::Resume() {
  TaskRegistry* root = GetRoot();
  if (showing_ || !PollLayout() || log_.GetState() != Log::kClosed) return;
  if (root != nullptr && MoviePlayer::Find() != nullptr) return;
  log_.Show();
  showing_ = true;
  if (onOpen_) onOpen_();
  SetPriority(kOpenPriority);
  SetInputEnabled(true);
  Task::Resume();
  if (root == nullptr) return;
  // A runner not yet initialised keeps its start; one already paused by
  // someone else is theirs to resume.
  Task* runner = root->FindTask(TaskType::kEventScriptExecuter);
  if (runner != nullptr && (runner->GetState() == kRunning || runner->GetState() == kResumed)) {
    runner->Suspend();
    runnerPaused_ = true;
  }
}

void Backlog::ReplayMovie(int32_t kind, int32_t number) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || MoviePlayer::Find() != nullptr) return;
  const std::string name = MoviePlayer::MakeMovieName(number, kind);
  if (name.empty()) return;
  auto* movie = new MoviePlayer(name, number, kind, false);
  movie->SetEventListener(this);
  root->AddTask(movie, kOpenPriority - 1);
  logFlags_ |= kFlagChildRunning;
}

void Backlog::OpenQuestList(int32_t quest) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || !QuestLists() || (logFlags_ & kFlagChildRunning) != 0 ||
      MoviePlayer::Find() != nullptr)
    return;
  Task* list = QuestLists()(quest);
  if (list == nullptr) return;
  list->SetEventListener(this);
  root->AddTask(list, kOpenPriority - 1);
  logFlags_ |= kFlagChildRunning;
}

bool Backlog::OnTaskEnd(Task* task) {
  (void)task;
  logFlags_ = static_cast<uint8_t>(logFlags_ & ~kFlagChildRunning);
  return false;
}

}  // namespace TMap
