#include "common/source/module/tmap/core/root/stagescriptrunner.h"

#include <lua.hpp>

#include <utility>

#include "common/source/module/tmap/core/root/scriptbattle.h"
#include "common/source/module/tmap/core/root/scriptmovie.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "native/log.h"

namespace TMap {

namespace {

// The count hook: the budget of one resume is spent.
void StopRunawayScript(lua_State* state, lua_Debug* debug) {
  (void)debug;
  luaL_error(state, "the script ran %d instructions without yielding",
             StageScriptRunner::kResumeBudget);
}

}  // namespace

StageScriptRunner::StageScriptRunner(const uint8_t* image, size_t size, const char* name)
    : EventScriptRunner(false) {
  // The script's movie functions, there before its chunk runs (globals are
  // the state's, whichever thread sets them).
  if (lua_State* thread = executer_.CreateThread(); thread != nullptr) {
    RegisterMovieScriptFunctions(thread, this);
    RegisterBattleScriptFunctions(thread);
    executer_.ReleaseThread(thread);
  }
  std::string error;
  loaded_ = image != nullptr && size > 0 &&
            executer_.Load(reinterpret_cast<const char*>(image), size, name, &error);
  if (!loaded_) native::Log("## lua_error %d: %s\n", LUA_ERRSYNTAX, error.c_str());
}

StageScriptRunner::~StageScriptRunner() {
  if (hook_ != nullptr) executer_.ReleaseThread(hook_);
}

int StageScriptRunner::Resume(lua_State* thread, int arguments) {
  lua_sethook(thread, StopRunawayScript, LUA_MASKCOUNT, kResumeBudget);
  const int status = lua_resume(thread, nullptr, arguments);
  lua_sethook(thread, nullptr, 0, 0);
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
  lua_getglobal(thread, name);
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
  hookSeconds_ = 0.0f;
  SetRunningHook(true);
  return true;
}

void StageScriptRunner::FinishHook() {
  executer_.ReleaseThread(hook_);
  hook_ = nullptr;
  ++finishedHooks_;
  SetRunningHook(false);
  // The opening has run: the phases may cycle, starting with the first.
  if (hookName_ == "Startup") {
    SetStageStarted(true);
    StartFirstPhase();
  }
  if (eventView_) {
    eventView_ = false;
    if (CameraControl* camera = GetCameraControl()) camera->SetEventView(false);
  }
}

void StageScriptRunner::Update(const TaskParam& param) {
  if (hook_ == nullptr) return;
  hookSeconds_ += param.deltaTime;
  if (!eventView_ && hookSeconds_ > kEventViewSeconds) {
    eventView_ = true;
    if (CameraControl* camera = GetCameraControl()) camera->SetEventView(true);
  }
  const int status = Resume(hook_, std::exchange(hookArguments_, 0));
  if (status == LUA_YIELD) return;
  if (status != LUA_OK) native::Log("## lua_error %d: %s\n", status, lastError_.c_str());
  FinishHook();
}

void StageScriptRunner::StartEventSkip() {
  if (hook_ != nullptr) FinishHook();
}

lua_State* StageScriptRunner::CreateRunOnceThread(const char* name) {
  if (!loaded_ || name == nullptr) return nullptr;
  lua_State* thread = executer_.CreateThread();
  if (thread == nullptr) return nullptr;
  lua_getglobal(thread, name);
  if (lua_isfunction(thread, -1)) return thread;
  executer_.ReleaseThread(thread);
  return nullptr;
}

int StageScriptRunner::ResumeRunOnceThread(lua_State* thread) {
  if (thread == nullptr) return LUA_ERRRUN;
  return ResumeFunctionThread(thread, 0);
}

int StageScriptRunner::ResumeFunctionThread(lua_State* thread, int arguments) {
  if (thread == nullptr) return -LUA_ERRRUN;
  const int status = Resume(thread, arguments);
  if (status == LUA_YIELD) return 1;
  return status == LUA_OK ? 0 : -status;
}

void StageScriptRunner::ReleaseRunOnceThread(lua_State* thread) {
  if (thread != nullptr) executer_.ReleaseThread(thread);
}

}  // namespace TMap
