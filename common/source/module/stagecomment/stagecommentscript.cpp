#include "common/source/module/stagecomment/stagecommentscript.h"

#include <lua.hpp>

#include <cstdint>

#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/stagecomment/stagecommenttwotalkwindow.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/system/language/language.h"
#include "native/log.h"

namespace StageComment {
namespace {

StageCommentTask* Talk() { return StageCommentTask::GetCurrent(); }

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

// The talk window's page when one is up, else the two-speaker window's
// lower page.
int IsShowNextMessage(lua_State* L) {
  const StageCommentTask* scene = Talk();
  bool read = SkipFinished() || !scene->IsPageShown() || scene->IsPageFinished();
  if (!SkipFinished() && !scene->IsPageShown() && scene->GetTwoTalkWindow() != nullptr)
    read = scene->GetTwoTalkWindow()->IsPageFinished();
  lua_pushboolean(L, read);
  return 1;
}

int CloseMessageWindow(lua_State*) {
  if (StageCommentTask* scene = Talk()) {
    scene->CloseMessage();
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

// The talk's page is part of the scene: it is always ready.
int IsReady(lua_State* L) {
  lua_pushboolean(L, 1);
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

int FindProcedure(lua_State* L) {
  const StageCommentTask* scene = Talk();
  lua_pushboolean(L, scene != nullptr && scene->IsWaitRunning(lua_touserdata(L, 1)));
  return 1;
}

int GetElapsedTime(lua_State* L) {
  const StageCommentTask* scene = Talk();
  lua_pushnumber(L, scene != nullptr ? scene->GetFrameTime() : 0.0f);
  return 1;
}

int GetLanguageType(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(Language::GetLanguage()));
  return 1;
}

int DebugPrint(lua_State* L) {
  if (const char* text = lua_tostring(L, 1)) native::Log("%s", text);
  return 0;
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

// StopBGM: the music stops, also while skip finished.
int StopBGM(lua_State*) {
  TMap::ScriptSound::StopBgm();
  return 0;
}

// Achievement checks of the talk read nothing and do nothing.
int CheckTrophy(lua_State*) { return 0; }

constexpr luaL_Reg kFunctions[] = {
    {"ShowMessageWithCharacterId", ShowMessage},
    {"ShowMessageOnline", ShowMessage},
    {"ShowTwoMessage", ShowTwoMessage},
    {"IsShowNextMessage", IsShowNextMessage},
    {"CloseMessageWindow", CloseMessageWindow},
    {"IsReadyMessageWindow", IsReady},
    {"IsReadyTwoMessageWindow", IsReadyTwoMessageWindow},
    {"Wait", Wait},
    {"FindProcedure", FindProcedure},
    {"CheckTrophy", CheckTrophy},
    {"GetLanguageType", GetLanguageType},
    {"DebugPrint", DebugPrint},
    {"GetElapsedTime", GetElapsedTime},
    {"PlayBGM", PlayBGM},
    {"StopBGM", StopBGM},
    {nullptr, nullptr},
};

}  // namespace

void RegisterSystemFunctions(lua_State* L) { luaL_setfuncs(L, kFunctions, 0); }

}  // namespace StageComment
