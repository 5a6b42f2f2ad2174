#include "common/source/module/stagecomment/stagecommentscript.h"

#include <lua.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/source/module/stagecomment/stagecommenteffectplayer.h"
#include "common/source/module/stagecomment/stagecommenttalkwindow.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/stagecomment/stagecommenttwotalkwindow.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/system/sound/sound.h"

namespace StageComment {
namespace {

StageCommentTask* Talk() { return StageCommentTask::GetCurrent(); }

constexpr uint16_t kCaptionType = StageCommentTask::kCaptionType;
constexpr uint16_t kCaptionWindowType = StageCommentTask::kCaptionWindowType;

CaptionHooks& Captions() {
  static CaptionHooks hooks;
  return hooks;
}

// The scene's caption or caption window (null when none, or without the
// caption classes).
TMap::Task* CaptionChild(const StageCommentTask& scene, uint16_t type) {
  return Captions().isPageRead != nullptr && Captions().close != nullptr ? scene.FindChild(type)
                                                                         : nullptr;
}

bool SkipFinished() {
  const StageCommentTask* scene = Talk();
  return scene == nullptr || scene->IsSkipFinished();
}

// ShowMessageWithCharacterId / ShowMessageOnline (message id, character
// spec id text).
int ShowMessage(lua_State* L) {
  const char* character = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  if (StageCommentTask* scene = Talk())
    scene->ShowMessage(TMap::Script::ReadInt32(L, 1), character);
  return 0;
}

// The first window there is answers, in this order: the talk window's
// page, the caption window's, the two-speaker window's lower page, the
// caption's; true with none of them and while skip finished (when a
// caption block fades out).
int IsShowNextMessage(lua_State* L) {
  const StageCommentTask* scene = Talk();
  const bool skipping = SkipFinished();
  bool read = true;
  if (scene != nullptr) {
    if (scene->IsPageShown()) {
      read = scene->IsPageFinished();
    } else if (TMap::Task* window = CaptionChild(*scene, kCaptionWindowType)) {
      read = Captions().isPageRead(*window, skipping);
    } else if (const TwoTalkWindow* two = scene->GetTwoTalkWindow()) {
      read = two->IsPageFinished();
    } else if (TMap::Task* caption = CaptionChild(*scene, kCaptionType)) {
      read = Captions().isPageRead(*caption, skipping);
    }
  }
  lua_pushboolean(L, read || skipping);
  return 1;
}

// Closes the talk window, the caption window and the two-speaker window,
// those there are.
int CloseMessageWindow(lua_State*) {
  if (StageCommentTask* scene = Talk()) {
    scene->CloseMessage();
    if (TMap::Task* window = CaptionChild(*scene, kCaptionWindowType)) Captions().close(*window);
    if (TwoTalkWindow* two = scene->GetTwoTalkWindow()) two->Close();
  }
  return 0;
}

// ShowTwoMessage (message id 1, character text 1, message id 2, character
// text 2): the upper and the lower speaker of the two-speaker window.
int ShowTwoMessage(lua_State* L) {
  const auto text = [L](int index) {
    return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
  };
  if (StageCommentTask* scene = Talk()) {
    TwoTalkWindow::ShowIn(*scene, {TMap::Script::ReadInt32(L, 1), TMap::Script::ReadInt32(L, 3)},
                          {text(2), text(4)});
  }
  return 0;
}

int IsReadyTwoMessageWindow(lua_State* L) {
  StageCommentTask* scene = Talk();
  lua_pushboolean(L, scene == nullptr || TwoTalkWindow::IsReadyIn(*scene));
  return 1;
}

// The talk window is made when it is missing; ready once its layout and
// faces are (always while skip finished).
int IsReadyMessageWindow(lua_State* L) {
  StageCommentTask* scene = Talk();
  bool ready = SkipFinished();
  if (!ready) {
    TalkWindow* window = scene->GetTalkWindow();
    if (window != nullptr) {
      ready = window->IsReady();
    } else {
      scene->OpenTalkWindow();
    }
  }
  lua_pushboolean(L, ready);
  return 1;
}

int CloseMessageWindowRight(lua_State*) {
  if (TalkWindow* window = Talk() != nullptr ? Talk()->GetTalkWindow() : nullptr)
    window->SetCloseRight();
  return 0;
}

int CloseMessageWindowFront(lua_State*) {
  if (TalkWindow* window = Talk() != nullptr ? Talk()->GetTalkWindow() : nullptr)
    window->CloseFront();
  return 0;
}

int IsCloseMessageWindowFront(lua_State* L) {
  const TalkWindow* window = Talk() != nullptr ? Talk()->GetTalkWindow() : nullptr;
  lua_pushboolean(L, SkipFinished() || window == nullptr || window->IsFrontClosed());
  return 1;
}

int Wait(lua_State* L) {
  StageCommentTask* scene = Talk();
  const lua_Number seconds = lua_tonumber(L, 1);
  if (scene == nullptr) {
    lua_pushlightuserdata(L, nullptr);
    return 1;
  }
  const float span = seconds > 0.0 && seconds < 3600.0 ? static_cast<float>(seconds) : 0.0f;
  lua_pushlightuserdata(L, const_cast<void*>(scene->StartWait(span)));
  return 1;
}

// Any child of the scene, a wait included (an ended child counts until the
// scene's next update removes it).
int FindProcedure(lua_State* L) {
  const StageCommentTask* scene = Talk();
  const void* handle = lua_touserdata(L, 1);
  lua_pushboolean(L, scene != nullptr && scene->IsChild(handle));
  return 1;
}

// ---- effects by handle ----

// The effect task of the handle at `index` when it is a child of the
// scene; null otherwise.
TMap::EffectPlayer* EffectAt(lua_State* L, int index = 1) {
  const StageCommentTask* scene = Talk();
  void* handle = lua_touserdata(L, index);
  if (scene == nullptr || !scene->IsChild(handle)) return nullptr;
  return dynamic_cast<TMap::EffectPlayer*>(static_cast<TMap::Task*>(handle));
}

// CreateSSA (effect id): the effect of the talk's effect list plays on the
// screen; the null handle while skip finished.
int CreateSSA(lua_State* L) {
  StageCommentTask* scene = Talk();
  if (scene == nullptr || scene->IsSkipFinished()) {
    lua_pushlightuserdata(L, nullptr);
    return 1;
  }
  const std::string& name =
      scene->GetEffectList().GetSsaEffectName(static_cast<uint32_t>(TMap::Script::ReadInt32(L, 1)));
  auto* effect = new EffectPlayer(name);
  scene->AddTask(effect);
  lua_pushlightuserdata(L, static_cast<TMap::Task*>(effect));
  return 1;
}

// True for a handle that is no effect of the scene; otherwise the loaded
// effect's own answer (false before it is loaded).
int RemoveLoopPoint(lua_State* L) {
  TMap::EffectPlayer* effect = EffectAt(L);
  lua_pushboolean(L, effect == nullptr || effect->RemoveLoopPoint());
  return 1;
}

int GetElapsedTime(lua_State* L) {
  const StageCommentTask* scene = Talk();
  lua_pushnumber(L, scene != nullptr ? scene->GetFrameTime() : 0.0f);
  return 1;
}

// PlayBGM (number, fade seconds): any number goes to the music player;
// nothing while skip finished.
int PlayBGM(lua_State* L) {
  if (SkipFinished()) return 0;
  const lua_Number fade = lua_tonumber(L, 2);
  TMap::ScriptSound::PlayBgm(TMap::Script::ReadInt32(L, 1),
                             fade > 0.0 && fade < 60.0 ? static_cast<float>(fade) : 0.0f);
  return 0;
}

// StopBGM (fade time): the music stops, also while skip finished. A given
// fade time stays the music player's for its later fades; without one the
// player keeps the time it has.
int StopBGM(lua_State* L) {
  if (lua_type(L, 1) == LUA_TNUMBER)
    Sound::Specific::GetBgm().GetParams().fadeTime = TMap::Script::ReadFloat(L, 1);
  TMap::ScriptSound::StopBgm();
  return 0;
}

constexpr luaL_Reg kFunctions[] = {
    {"ShowMessageWithCharacterId", ShowMessage},
    {"ShowMessageOnline", ShowMessage},
    {"ShowTwoMessage", ShowTwoMessage},
    {"IsShowNextMessage", IsShowNextMessage},
    {"CloseMessageWindow", CloseMessageWindow},
    {"CloseMessageWindowRight", CloseMessageWindowRight},
    {"CloseMessageWindowFront", CloseMessageWindowFront},
    {"IsCloseMessageWindowFront", IsCloseMessageWindowFront},
    {"IsReadyMessageWindow", IsReadyMessageWindow},
    {"IsReadyTwoMessageWindow", IsReadyTwoMessageWindow},
    {"Wait", Wait},
    {"FindProcedure", FindProcedure},
    // Achievement checks of the talk read nothing and do nothing, as the
    // map's condition setters.
    {"CheckTrophy", TMap::Script::NoEffect},
    {"GetElapsedTime", GetElapsedTime},
    {"CreateSSA", CreateSSA},
    {"RemoveLoopPoint", RemoveLoopPoint},
    {"PlayBGM", PlayBGM},
    {"StopBGM", StopBGM},
    {nullptr, nullptr},
};

// What the map's functions the talk shares need of it: the skip path
// while the talk's skip has blackened the screen, its frame time, its
// children and its sound list. It always reads the stage talk that exists.
class TalkContext final : public TMap::Script::Context {
 public:
  bool IsEventSkipping() const override { return SkipFinished(); }
  void EndEventSkip() override {}
  void EnableEventSkip(bool) override {}
  float GetElapsedTime() const override {
    return Talk() != nullptr ? Talk()->GetFrameTime() : 0.0f;
  }
  bool IsTaskAlive(const void* handle) const override {
    return Talk() != nullptr && Talk()->IsChild(handle);
  }
  TMap::Task* GetTask(const void* handle) const override {
    return IsTaskAlive(handle) ? static_cast<TMap::Task*>(const_cast<void*>(handle)) : nullptr;
  }
  bool IsTaskTypeLive(uint16_t typeId) const override {
    return Talk() != nullptr && Talk()->FindChild(typeId) != nullptr;
  }
  const void* StartWait(float seconds) override {
    return Talk() != nullptr ? Talk()->StartWait(seconds) : nullptr;
  }
  bool IsStageTalk() const override { return true; }
  // A task the script starts is the talk's child; its handle is itself.
  const void* StartProcedure(TMap::Task* procedure) override {
    if (Talk() == nullptr) {
      delete procedure;
      return nullptr;
    }
    Talk()->AddTask(procedure);
    return procedure;
  }
  const void* GetHandle(const TMap::Task* task) const override {
    return IsTaskAlive(task) ? task : nullptr;
  }
  TaskAdder GetTaskAdder() const override {
    return [](TMap::Task* task) {
      if (StageCommentTask* scene = Talk()) {
        scene->AddTask(task);
      } else {
        delete task;
      }
    };
  }
  std::vector<TMap::Task*> FindLiveTasks(uint16_t typeId) const override {
    std::vector<TMap::Task*> found;
    const TMap::SimpleTaskManager* tasks = Talk() != nullptr ? Talk()->GetTasks() : nullptr;
    if (tasks == nullptr) return found;
    const auto take = [&](TMap::Task* task) {
      if (task->GetTypeId() == typeId && task->GetState() != TMap::Task::kEnded)
        found.push_back(task);
    };
    for (size_t i = 0; i < tasks->GetScheduledCount(); ++i) take(tasks->GetScheduled(i));
    for (size_t i = 0; i < tasks->GetPendingCount(); ++i) take(tasks->GetPending(i));
    return found;
  }
  TMap::Script::SavedValues* GetSavedValues() override { return nullptr; }
  TMap::ScriptSoundList* GetSoundList() override {
    return Talk() != nullptr ? Talk()->GetSoundList() : nullptr;
  }
};

TalkContext& SharedContext() {
  static TalkContext context;
  return context;
}

// The map's functions the talk calls as they are, by family.
constexpr const char* kSharedSoundFunctions[] = {
    "EnableCrossfade", "GetCurrentBgmNo", "PlayVoice",      "StopVoice",
    "StopAllVoice",    "PauseVoice",      "IsPrepareVoice", "IsPlayingVoice",
    "PlaySE",          "StopSE",          "StopAllSE",      "PauseSE",
    "IsPrepareSE",     "IsReadySE",       "IsPlayingSE",    "ChangeSeVolume",
};
constexpr const char* kSharedEffectFunctions[] = {
    "LoopSSA",  "VisibleSSA",  "IsReadySSA",      "IsPlayingSSA",      "CurrentTimeSSA", "StopSSA",
    "PauseSSA", "PrioritySSA", "FlipVerticalSSA", "FlipHorizontalSSA", "SetColorSSA",
};
constexpr const char* kSharedPictureFunctions[] = {
    "CreateGraphic",   "FadeGraphic",    "IsCompletedFadeGraphic", "IsReadyGraphic",
    "SetGraphicColor", "FadeScreen",     "FadeTelopScreen",        "ShakeGraphic",
    "MoveGraphic",     "StartSlideShow", "EndSlideShow",
};
constexpr const char* kSharedUtilityFunctions[] = {"GetLanguageType", "GetScreenSize",
                                                   "DebugPrint"};

void SetShared(lua_State* L, TMap::Script::Family family, std::span<const char* const> names) {
  for (const luaL_Reg& entry : family) {
    for (const char* name : names) {
      if (std::string_view(entry.name) != name) continue;
      lua_pushcfunction(L, entry.func);
      lua_setfield(L, -2, entry.name);
    }
  }
}

}  // namespace

void InstallCaptionHooks(const CaptionHooks& hooks) { Captions() = hooks; }

void RegisterSystemFunctions(lua_State* L) {
  luaL_setfuncs(L, kFunctions, 0);
  if (Captions().isPageRead != nullptr && Captions().close != nullptr) {
    for (const luaL_Reg& entry : Captions().functions) {
      if (entry.name == nullptr || entry.func == nullptr) continue;
      lua_pushcfunction(L, entry.func);
      lua_setfield(L, -2, entry.name);
    }
  }
  SetShared(L, TMap::Script::SoundFunctions(), kSharedSoundFunctions);
  SetShared(L, TMap::Script::UtilityFunctions(), kSharedUtilityFunctions);
  SetShared(L, TMap::Script::EffectFunctions(), kSharedEffectFunctions);
  SetShared(L, TMap::Script::PictureFunctions(), kSharedPictureFunctions);
  TMap::Script::SetContext(L, &SharedContext());
}

}  // namespace StageComment
