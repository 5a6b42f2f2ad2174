#pragma once
// What the "System" functions need of the map, as one small interface: the
// stage script runner implements it for the running map, tests give a
// fake. The context is kept in the Lua state's registry, so every thread of
// the state (hooks, run-at-once calls) reaches the same one. A function
// that finds no context does nothing and pushes its empty result. Main
// thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct lua_State;

namespace TMap::Script {

// (text key, value) pairs a script keeps in a saved game.
using SavedValues = std::vector<std::pair<std::string, int32_t>>;

class Context {
 public:
  virtual ~Context() = default;

  // The map's event-skip flag: every function takes its skip path.
  virtual bool IsEventSkipping() const = 0;
  virtual void EndEventSkip() = 0;
  virtual void EnableEventSkip(bool allowed) = 0;
  // The time step of the frame the hook runs in, in seconds.
  virtual float GetElapsedTime() const = 0;
  // The map holds the task behind a handle and it has not ended.
  virtual bool IsTaskAlive(const void* handle) const = 0;
  // True while a map task of `typeId` is live.
  virtual bool IsTaskTypeLive(uint16_t typeId) const = 0;
  // Starts a map wait of `seconds` as an asynchronous procedure; its
  // handle, null when nothing was started (during a skip, without a map).
  virtual const void* StartWait(float seconds) = 0;
  // The runner's saved script values: SaveScriptTable appends to them,
  // LoadScriptTable reads them. Null without a runner.
  virtual SavedValues* GetSavedValues() = 0;
};

// Installs the context of the state (null removes it); the caller keeps it
// alive while the state can run.
void SetContext(lua_State* L, Context* context);
// The state's context, or null.
Context* GetContext(lua_State* L);

}  // namespace TMap::Script
