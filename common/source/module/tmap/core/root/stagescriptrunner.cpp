#include "common/source/module/tmap/core/root/stagescriptrunner.h"

#include <lua.hpp>

#include <array>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/scriptarea.h"
#include "common/source/module/tmap/core/root/scriptbattle.h"
#include "common/source/module/tmap/core/root/scriptbattlequeries.h"
#include "common/source/module/tmap/core/root/scriptbattleunits.h"
#include "common/source/module/tmap/core/root/scriptmapcursor.h"
#include "common/source/module/tmap/core/root/scriptmapeffects.h"
#include "common/source/module/tmap/core/root/scriptmessage.h"
#include "common/source/module/tmap/core/root/scriptmovie.h"
#include "common/source/module/tmap/core/root/scriptstageend.h"
#include "common/source/module/tmap/core/root/scriptstageflow.h"
#include "common/source/module/tmap/core/root/scriptunitmotion.h"
#include "common/source/module/tmap/core/root/stagesortie.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/utility/mapdraw.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/motion/maptimewait.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/module/tmap/script/scriptfunctiontable.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/module/tmap/window/skipdialog.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/luastate.h"
#include "native/log.h"

namespace TMap {

namespace {

// The map root's event-skip flag (set while a skip runs fast).
constexpr uint16_t kRunnerSkipFlag = RootTask::kFlagEventSkipRunning;
// Switching between the maps of a stage, and the stage start sequence
// that asks for it itself.
constexpr int32_t kMapSwitchTutorial = 600130;
constexpr uint16_t kStageStartType = 105;

bool IsNowLoadingHidden() {
  const CommonLayout::NowLoading* overlay = CommonLayout::NowLoading::Get();
  return overlay == nullptr || overlay->GetState() == CommonLayout::NowLoading::kHidden;
}

// The whole "System" table the stage script sees, family by family.
void RegisterSystemFunctions(lua_State* L) {
  const Script::Family families[] = {
      Script::UtilityFunctions(),     Script::UnitSettingFunctions(),
      BattleScriptFunctions(),        Script::StageConditionFunctions(),
      MovieScriptFunctions(),         Script::UnitQueryFunctions(),
      StageEndScriptFunctions(),      Script::SoundFunctions(),
      Script::ScriptStateFunctions(), Script::ProcedureFunctions(),
      MessageScriptFunctions(),       AreaScriptFunctions(),
      BattleUnitScriptFunctions(),    Script::UnitParameterFunctions(),
      BattleQueryScriptFunctions(),   StageFlowScriptFunctions(),
      MapCursorScriptFunctions(),     Script::UnitFlagFunctions(),
      Script::EffectFunctions(),      Script::PictureFunctions(),
      UnitMotionScriptFunctions(),    MapEffectScriptFunctions()};
  Script::RegisterSystemTable(L, families);
}

}  // namespace

StageScriptRunner::StageScriptRunner(const uint8_t* image, size_t size, const char* name)
    : EventScriptRunner(false) {
  if (lua_State* L = executer_.GetState(); L != nullptr) {
    Script::SetContext(L, this);
    RegisterSystemFunctions(L);
  }
  std::string error = "the stage has no script";
  int status = LUA_ERRSYNTAX;
  if (image != nullptr && size > 0) {
    loaded_ = executer_.Load(reinterpret_cast<const char*>(image), size, name, &error);
    status = executer_.GetLoadStatus();
  }
  if (!loaded_) native::Log("## lua_error %d: %s\n", status, error.c_str());
}

StageScriptRunner::~StageScriptRunner() {
  DetachSkipDialog();
  DetachProcedures();
  if (hook_ != nullptr) executer_.ReleaseThread(hook_);
  Script::SetContext(executer_.GetState(), nullptr);
}

void StageScriptRunner::SetHookState(uint8_t state) {
  hookState_ = state;
  SetRunningHook(state != kIdle);
  SetSkippingEvent(state == kSkipping);
}

int StageScriptRunner::ResumeThread(lua_State* thread, int arguments) {
  LuaState wrapper(thread, false);
  const int status = wrapper.Resume(arguments);
  if (status != LUA_OK && status != LUA_YIELD) {
    const char* message = lua_tostring(thread, -1);
    lastError_ = message != nullptr ? message : "(error object is not a string)";
    lua_pop(thread, 1);
  }
  return status;
}

bool StageScriptRunner::StartHook(const char* name) { return BeginHook(name, nullptr); }

bool StageScriptRunner::StartHookWithArg(const char* name, int32_t argument) {
  return BeginHook(name, &argument);
}

bool StageScriptRunner::BeginHook(const char* name, const int32_t* argument) {
  if (!loaded_ || hook_ != nullptr || name == nullptr) return false;
  lua_State* thread = executer_.CreateThread();
  if (thread == nullptr) return false;
  PushGlobalRaw(thread, name);
  if (!lua_isfunction(thread, -1)) {
    executer_.ReleaseThread(thread);
    return false;
  }
  hookArguments_ = 0;
  if (argument != nullptr) {
    lua_pushinteger(thread, *argument);
    hookArguments_ = 1;
  }
  hook_ = thread;
  hookName_ = name;
  SetHookSeconds(0.0f);
  SetHookState(kRunning);
  return true;
}

bool StageScriptRunner::QueueHook(const char* name) {
  if (!loaded_ || name == nullptr) return false;
  if (hook_ == nullptr) return BeginHook(name, nullptr);
  queuedHooks_.emplace_back(name);
  return true;
}

void StageScriptRunner::FinishHook() {
  if (lua_State* L = executer_.GetState()) lua_settop(L, 0);
  executer_.ReleaseThread(hook_);
  hook_ = nullptr;
  ++finishedHooks_;
  // The board as the player knows it: whatever the script turned off
  // comes back.
  GetCursorDisplayState().visible = true;
  GetMapDisplaySwitches().gridLinesVisible = true;
  GetOccupiedSquareSwitches().squaresVisible = true;
  GetScriptCursorColor().enabled = false;
  flags_ |= kFlagBoardResetPending;
  TaskRegistry* root = GetRoot();
  if (hookState_ == kSkipping) {
    // Skipping every event of an opening battle keeps the indicator up
    // into the next event.
    const bool keepIndicator = root != nullptr &&
                               (root->GetFlags() & RootTask::kFlagSkipInAdvance) != 0 &&
                               GetCurrentStageRecord().stageNumber % 10 == 1;
    if (!keepIndicator) CommonLayout::NowLoading::Hide();
    flags_ |= kFlagFadeBackPending;
  }
  if (eventView_) {
    eventView_ = false;
    if (CameraControl* camera = GetCameraControl()) camera->SetEventView(false);
  }
  // A stage of several maps explains how to switch between them once its
  // first event is over (the stage start asks itself while it runs).
  if (!IsTutorialShown(kMapSwitchTutorial) && (flags_ & kFlagEndedByScript) == 0 &&
      !IsStageDecided() && root != nullptr && root->FindTask(kStageStartType) == nullptr) {
    const auto* stage = dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage));
    int enabled = 0;
    for (int i = 0; stage != nullptr && i < stage->GetMapCount(); ++i) {
      const Map* map = stage->GetMap(i);
      if (map != nullptr && map->IsEnabled()) ++enabled;
    }
    if (enabled >= 2) RequestTutorial(kMapSwitchTutorial);
  }
  if (root != nullptr) root->ClearFlags(kRunnerSkipFlag);
  SetHookSeconds(0.0f);
  SetHookState(kIdle);
  // The opening has run: the phases may cycle, starting with the first.
  // The tutorial a stage start asks for is read before its first phase.
  if (hookName_ == "Startup" && !stageStartRequested_) {
    MarkStageStarted();
    // The player places his groups before the first phase, when the stage
    // lets him.
    if (!IsStageDecided()) StartStageSortie();
    firstPhasePending_ = true;
    StartPendingFirstPhase();
  }
  // The hooks queued meanwhile, in order (one the script lacks is passed
  // over).
  while (hook_ == nullptr && !queuedHooks_.empty()) {
    const std::string next = queuedHooks_.front();
    queuedHooks_.erase(queuedHooks_.begin());
    BeginHook(next.c_str(), nullptr);
  }
}

void StageScriptRunner::StartPendingFirstPhase() {
  if (!firstPhasePending_) return;
  const TaskRegistry* root = GetRoot();
  if (root != nullptr && root->FindTask(TaskType::kTutorialDialog) != nullptr) return;
  if (IsStageSortieRunning()) return;
  firstPhasePending_ = false;
  // The state a retry or a give-up puts back: the stage as it opens, its
  // groups placed.
  if (auto* map = dynamic_cast<RootTask*>(GetRoot())) map->TakeStageStartSnapshot();
  StartFirstPhase();
}

void StageScriptRunner::Update(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  // The overlay fades back once the skip is over and the indicator gone.
  if (hookState_ != kSkipping && (flags_ & kFlagFadeBackPending) != 0 && IsNowLoadingHidden()) {
    if (root != nullptr) {
      if (TimingParameterFloat* fade = root->CreateTimingFloat(
              kTimingFadeBack, kFadeBackDelay, kSkipFadeSeconds, this, false, true)) {
        fade->from = overlayAlpha_;
        fade->to = 0.0f;
      }
    } else {
      overlayAlpha_ = 0.0f;
    }
    SetScreenFade(overlayAlpha_);
    flags_ &= static_cast<uint8_t>(~kFlagFadeBackPending);
  }
  StartPendingFirstPhase();
  // The runner takes no input of its own: the windows a hook opens read
  // the player's, and the map's other tasks wait on the hook state.
  if (hook_ == nullptr) {
    if (root != nullptr) root->SetFlags(RootTask::kFlagScriptIdle);
    return;
  }
  if (root != nullptr) root->ClearFlags(RootTask::kFlagScriptIdle);
  // The hook waits while the player is asked.
  if (root != nullptr && root->FindTask(SkipDialog::kTypeId) != nullptr) return;
  OfferSkip(param);
  if ((flags_ & kFlagBoardResetPending) != 0 && IsLongEvent()) {
    GetMapDisplaySwitches().gridLinesVisible = false;
    GetOccupiedSquareSwitches().squaresVisible = false;
    flags_ &= static_cast<uint8_t>(~kFlagBoardResetPending);
  }
  if (!eventView_ && IsLongEvent()) {
    eventView_ = true;
    if (CameraControl* camera = GetCameraControl()) camera->SetEventView(true);
  }
  frameTime_ = param.deltaTime;
  SetHookSeconds(GetHookSeconds() + param.deltaTime);
  const int status = ResumeThread(hook_, std::exchange(hookArguments_, 0));
  if (status == LUA_YIELD) {
    lua_settop(hook_, 0);
    return;
  }
  if (status != LUA_OK) native::Log("## lua_error %d: %s\n", status, lastError_.c_str());
  FinishHook();
}

void StageScriptRunner::Draw(const TaskParam& param) {
  (void)param;
  if (overlayAlpha_ > 0.0f) DrawFullScreenRect(kOverlayPriority, RectColor{0, 0, 0, overlayAlpha_});
}

void StageScriptRunner::OfferSkip(const TaskParam& param) {
  if ((param.flags & TaskParam::kFlagSkipRequested) != 0) OpenSkipDialog();
}

void StageScriptRunner::OpenSkipDialog() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || hookState_ == kSkipping || overlayAlpha_ > 0.0f ||
      root->FindTask(SkipDialog::kTypeId) != nullptr) {
    return;
  }
  auto* dialog = new SkipDialog;
  dialog->SetEventListener(this);
  root->AddTask(dialog, kPriorityLast);
}

bool StageScriptRunner::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void StageScriptRunner::OnTaskRemoved(Task* task) {
  std::erase_if(procedures_, [task](const auto& entry) { return entry.second == task; });
  const auto* dialog = dynamic_cast<const SkipDialog*>(task);
  if (dialog == nullptr) return;
  const uint8_t choice = static_cast<uint8_t>(dialog->GetResult() & 0xFF);
  if (choice == SkipDialog::kRowBack) return;
  // Skipping every event: the root skips the stage's later events as
  // they start.
  if (choice == SkipDialog::kRowSkipAll) {
    if (TaskRegistry* root = GetRoot()) root->SetFlags(RootTask::kFlagSkipInAdvance);
  }
  StartEventSkip();
}

void StageScriptRunner::DetachSkipDialog() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  for (const std::vector<Task*>* list : {&root->GetLiveTasks(), &root->GetNewTasks()}) {
    for (Task* task : *list) {
      if (task->GetTypeId() == SkipDialog::kTypeId && task->GetEventListener() == this)
        task->SetEventListener(nullptr);
    }
  }
}

void StageScriptRunner::Terminate(const TaskParam& param) {
  queuedHooks_.clear();
  DetachSkipDialog();
  DetachProcedures();
  EventScriptRunner::Terminate(param);
  if (TaskRegistry* root = GetRoot()) root->ClearFlags(kRunnerSkipFlag);
}

void StageScriptRunner::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = -3;
}

void StageScriptRunner::StartEventSkip() {
  TaskRegistry* root = GetRoot();
  if ((flags_ & kFlagSkipAllowed) == 0 || hook_ == nullptr || hookState_ == kSkipping ||
      overlayAlpha_ > 0.0f || root == nullptr ||
      root->FindTask(Script::kScriptTutorialType) != nullptr) {
    return;
  }
  TimingParameterFloat* fade =
      root->CreateTimingFloat(kTimingSkipFade, 0.0f, kSkipFadeSeconds, this, false, true);
  if (fade == nullptr) return;
  fade->from = 0.0f;
  fade->to = 1.0f;
  SetHookState(kSkipping);
}

void StageScriptRunner::EndEventSkip() {
  if (hookState_ != kSkipping) return;
  CommonLayout::NowLoading::Hide();
  if (TaskRegistry* root = GetRoot()) root->ClearFlags(kRunnerSkipFlag);
  flags_ |= kFlagFadeBackPending;
  SetHookState(kRunning);
}

void StageScriptRunner::EnableEventSkip(bool allowed) {
  if (allowed) {
    flags_ |= kFlagSkipAllowed;
    return;
  }
  flags_ &= static_cast<uint8_t>(~kFlagSkipAllowed);
  EndEventSkip();
}

void StageScriptRunner::OnTiming(TimingParameter* timing) {
  const int32_t id = timing->key.id;
  if (id != kTimingSkipFade && id != kTimingFadeBack) return;
  if (const auto* fade = dynamic_cast<const TimingParameterFloat*>(timing)) {
    overlayAlpha_ = fade->GetValue();
  }
  SetScreenFade(overlayAlpha_);
  if (id != kTimingSkipFade || !timing->IsFinished() || hookState_ != kSkipping) return;
  // Covered: the rest of the event runs fast, unseen, and unheard: the
  // script's sound effects stop.
  if (TaskRegistry* root = GetRoot()) {
    root->SetFlags(kRunnerSkipFlag);
    if (auto* map = dynamic_cast<RootTask*>(root); map != nullptr && map->GetScriptSoundList())
      map->GetScriptSoundList()->StopAllSe();
  }
  if (IsNowLoadingHidden()) CommonLayout::NowLoading::Show();
}

bool StageScriptRunner::IsEventSkipping() const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && (root->GetFlags() & kRunnerSkipFlag) != 0;
}

bool StageScriptRunner::IsTaskAlive(const void* handle) const {
  const TaskRegistry* root = GetRoot();
  const auto found = procedures_.find(reinterpret_cast<uintptr_t>(handle));
  return root != nullptr && found != procedures_.end() && root->IsTaskAlive(found->second);
}

Task* StageScriptRunner::GetTask(const void* handle) const {
  if (!IsTaskAlive(handle)) return nullptr;
  return procedures_.find(reinterpret_cast<uintptr_t>(handle))->second;
}

const void* StageScriptRunner::RegisterProcedure(Task* task) {
  const uintptr_t serial = nextProcedure_++;
  task->SetEventListener(this);
  procedures_.emplace(serial, task);
  return reinterpret_cast<const void*>(serial);
}

void StageScriptRunner::ReleaseHandles(const Task* task) {
  std::erase_if(procedures_, [task](const auto& entry) { return entry.second == task; });
}

void StageScriptRunner::DetachProcedures() {
  TaskRegistry* root = GetRoot();
  for (const auto& [serial, task] : procedures_) {
    if (root != nullptr && root->HoldsTask(task) && task->GetEventListener() == this)
      task->SetEventListener(nullptr);
  }
  procedures_.clear();
}

bool StageScriptRunner::IsTaskTypeLive(uint16_t typeId) const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->FindTask(typeId) != nullptr;
}

const void* StageScriptRunner::StartProcedure(Task* procedure) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || procedure == nullptr) {
    delete procedure;
    return nullptr;
  }
  root->AddTask(procedure, kPriorityLast);
  return RegisterProcedure(procedure);
}

const void* StageScriptRunner::GetHandle(const Task* task) const {
  for (const auto& [serial, held] : procedures_)
    if (held == task) return reinterpret_cast<const void*>(serial);
  return nullptr;
}

Script::Context::TaskAdder StageScriptRunner::GetTaskAdder() const {
  return [](Task* task) {
    if (TaskRegistry* root = GetRoot()) {
      root->AddTask(task, kPriorityLast);
    } else {
      delete task;
    }
  };
}

std::vector<Task*> StageScriptRunner::FindLiveTasks(uint16_t typeId) const {
  std::vector<Task*> found;
  const TaskRegistry* root = GetRoot();
  if (root == nullptr) return found;
  for (const std::vector<Task*>* list : {&root->GetLiveTasks(), &root->GetNewTasks()}) {
    for (Task* task : *list) {
      if (task->GetTypeId() == typeId && task->GetState() != Task::kEnded) found.push_back(task);
    }
  }
  return found;
}

bool StageScriptRunner::EndTaskOfType(uint16_t typeId) {
  TaskRegistry* root = GetRoot();
  Task* task = root != nullptr ? root->FindTask(typeId) : nullptr;
  if (task == nullptr) return false;
  task->End();
  return true;
}

void StageScriptRunner::StartScriptTutorial(int32_t id) {
  if (TaskRegistry* root = GetRoot()) root->AddTask(new ShowTutorialFromScript(id), kPriorityLast);
}

const void* StageScriptRunner::StartWait(float seconds) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return nullptr;
  auto* wait = new Wait(seconds);
  wait->SetTypeId(Script::kAsyncProcedureType);
  root->AddTask(wait, kPriorityLast);
  return RegisterProcedure(wait);
}

bool StageScriptRunner::RunThread(lua_State* thread, int arguments) {
  if (thread == nullptr) return false;
  // RunThread takes the function below the arguments; the count is the
  // caller's word.
  if (lua_gettop(thread) != arguments + 1) return false;
  if (executer_.RunThread(thread, LUA_MULTRET)) return true;
  const char* message = lua_tostring(thread, -1);
  native::Log("## lua_error %d: %s\n", LUA_ERRRUN,
              message != nullptr ? message : "(error object is not a string)");
  lua_settop(thread, 0);
  return false;
}

lua_State* StageScriptRunner::CreateRunOnceThread(const char* name) {
  if (!loaded_ || name == nullptr) return nullptr;
  lua_State* thread = executer_.CreateThread();
  if (thread == nullptr) return nullptr;
  PushGlobalRaw(thread, name);
  if (lua_isfunction(thread, -1)) return thread;
  executer_.ReleaseThread(thread);
  return nullptr;
}

lua_State* StageScriptRunner::CreateGlobalsThread() {
  return loaded_ ? executer_.CreateThread() : nullptr;
}

int StageScriptRunner::ResumeRunOnceThread(lua_State* thread) {
  return ResumeFunctionThread(thread, 0);
}

int StageScriptRunner::ResumeFunctionThread(lua_State* thread, int arguments) {
  if (thread == nullptr) return -LUA_ERRRUN;
  const int status = ResumeThread(thread, arguments);
  if (status == LUA_YIELD) return 1;
  return status == LUA_OK ? 0 : -status;
}

void StageScriptRunner::ReleaseRunOnceThread(lua_State* thread) {
  if (thread != nullptr) executer_.ReleaseThread(thread);
}

void StageScriptRunner::SaveScriptState(SaveLoad::SaveStream& stream) {
  savedValues_.clear();
  if (lua_State* thread = CreateRunOnceThread("SaveScriptTable")) {
    RunThread(thread, 0);
    ReleaseThread(thread);
  }
  if (savedValues_.size() > kMaxSavedValues) {
    native::Log("[ScriptInterface] the script keeps %zu values; only the first %zu are saved\n",
                savedValues_.size(), kMaxSavedValues);
    savedValues_.resize(kMaxSavedValues);
  }
  uint8_t count = static_cast<uint8_t>(savedValues_.size());
  stream.SerializeValue(&count);
  for (auto& [key, value] : savedValues_) {
    uint32_t length = static_cast<uint32_t>(key.size());
    stream.SerializeValue(&length);
    stream.SerializeValue(&length);
    stream.WriteBytes(key.data(), key.size());
    stream.SerializeValue(&value);
  }
}

bool StageScriptRunner::LoadScriptState(SaveLoad::SaveStream& stream) {
  savedValues_.clear();
  auto refuse = [this](const char* why) {
    native::Log("[ScriptInterface] the script's saved values are damaged: %s\n", why);
    savedValues_.clear();
    return false;
  };
  uint8_t count = 0;
  stream.SerializeValue(&count);
  if (stream.HasOverflowed()) return refuse("the block ends early");
  for (uint8_t i = 0; i < count; ++i) {
    uint32_t length = 0, again = 0;
    int32_t value = 0;
    stream.SerializeValue(&length);
    stream.SerializeValue(&again);
    if (stream.HasOverflowed()) return refuse("the block ends early");
    if (length != again) return refuse("a key's two lengths differ");
    if (length > stream.GetRemaining()) return refuse("a key is longer than the block");
    std::string key(length, '\0');
    stream.ReadBytes(key.data(), length);
    stream.SerializeValue(&value);
    if (stream.HasOverflowed()) return refuse("the block ends early");
    savedValues_.emplace_back(std::move(key), value);
  }
  return true;
}

}  // namespace TMap
