#include "common/source/module/tmap/eventscriptexecuter.h"

#include <lua.hpp>

namespace TMap {

EventScriptExecuter::EventScriptExecuter() : state_(luaL_newstate()) {
  if (state_ != nullptr) luaL_openlibs(state_);
  Quests::SetScriptExecuter(this);
}

EventScriptExecuter::~EventScriptExecuter() {
  Quests::SetScriptExecuter(nullptr);
  if (state_ != nullptr) lua_close(state_);
}

bool EventScriptExecuter::Load(const char* chunk, size_t size, const char* name,
                               std::string* error) {
  if (state_ == nullptr) return false;
  if (luaL_loadbufferx(state_, chunk, size, name, nullptr) != LUA_OK ||
      lua_pcall(state_, 0, 0, 0) != LUA_OK) {
    if (error != nullptr) *error = lua_tostring(state_, -1) ? lua_tostring(state_, -1) : "";
    lua_pop(state_, 1);
    return false;
  }
  return true;
}

lua_State* EventScriptExecuter::CreateThread() {
  if (state_ == nullptr) return nullptr;
  lua_State* thread = lua_newthread(state_);
  // The registry keeps the thread alive; its address is the key.
  lua_rawsetp(state_, LUA_REGISTRYINDEX, thread);
  return thread;
}

bool EventScriptExecuter::RunThread(lua_State* thread, int results) {
  if (thread == nullptr) return false;
  const int args = lua_gettop(thread) - 1;
  if (args < 0) return false;
  return lua_pcall(thread, args, results, 0) == LUA_OK;
}

void EventScriptExecuter::ReleaseThread(lua_State* thread) {
  if (state_ == nullptr || thread == nullptr) return;
  lua_pushnil(state_);
  lua_rawsetp(state_, LUA_REGISTRYINDEX, thread);
}

}  // namespace TMap
