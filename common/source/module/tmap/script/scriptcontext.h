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

namespace TMap {
class ScriptBuffer;
class ScriptSoundList;
class StageConditions;
class Task;
class Unit;
}  // namespace TMap

namespace TMap::Script {

// (text key, value) pairs a script keeps in a saved game.
using SavedValues = std::vector<std::pair<std::string, int32_t>>;

// What the unit functions read of one entry of the map's unit list (the
// unit id is the entry's position).
struct UnitFacts {
  // Map states.
  static constexpr uint8_t kNotPlaced = 0;
  static constexpr uint8_t kOnMap = 1;
  static constexpr uint8_t kDestroyed = 2;
  static constexpr uint8_t kWithdrawn = 3;

  std::string name;   // the placement record's unit name
  std::string group;  // its group identifier
  uint16_t admiral = 0;
  uint8_t mapState = kNotPlaced;
  bool aboard = false;
  bool warship = false;
  bool sfs = false;
  // Its force acts in the player's phase; its warship-lost mark is set;
  // its map exists and is enabled.
  bool playerPhase = false;
  bool warshipLost = false;
  bool mapEnabled = false;
  // It acts once more this turn: the end of the action under way gave it
  // (or the platform it rides) another.
  bool actingAgain = false;
  // The cell and the stage data's cell as scripts see them (a unit aboard:
  // its warship's), the cell recorded before a map weapon destroyed it.
  int32_t x = -1, y = -1;
  int32_t toolX = -1, toolY = -1;
  int32_t beforeX = -1, beforeY = -1;
  // The footprint's extreme offsets from the cell.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  // Spec id texts of the machine and of the pilot ("" when none).
  std::string machineId;
  std::string characterId;
};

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
  // The task behind a handle while IsTaskAlive holds; null otherwise.
  virtual Task* GetTask(const void* handle) const {
    (void)handle;
    return nullptr;
  }
  // Starts a map wait of `seconds` as an asynchronous procedure; its
  // handle, null when nothing was started (during a skip, without a map).
  virtual const void* StartWait(float seconds) = 0;
  // Adds a procedure the script started to the map, after every other
  // task, and gives its handle (never one an earlier procedure had). Null
  // without a map: the procedure is then deleted.
  virtual const void* StartProcedure(Task* procedure);
  // The stage talk runs the shared functions without a map: its skip
  // fades take kTalkSkipSeconds instead of none, and its caption screen
  // is made during a skip as well.
  virtual bool IsStageTalk() const { return false; }
  // Where tasks the script starts without a handle go (a slide show's
  // pictures): the function adds a task to the map, or to the stage talk,
  // and deletes it when neither runs.
  using TaskAdder = void (*)(Task* task);
  virtual TaskAdder GetTaskAdder() const { return nullptr; }
  // The handle StartProcedure gave `task`; null for a task it did not
  // start or that has been removed.
  virtual const void* GetHandle(const Task* task) const {
    (void)task;
    return nullptr;
  }
  // The live (not ended) tasks of `typeId`, new ones included.
  virtual std::vector<Task*> FindLiveTasks(uint16_t typeId) const {
    (void)typeId;
    return {};
  }
  // Ends the first live task of `typeId`; false when there is none.
  virtual bool EndTaskOfType(uint16_t typeId) {
    (void)typeId;
    return false;
  }
  // The runner's saved script values: SaveScriptTable appends to them,
  // LoadScriptTable reads them. Null without a runner.
  virtual SavedValues* GetSavedValues() = 0;
  // Starts the procedure that shows tutorial `id` (task type 147); the
  // caller has found it not yet seen. Nothing without a map.
  virtual void StartScriptTutorial(int32_t id) { (void)id; }

  // ---- the map's unit list ----
  virtual int32_t GetUnitCount() const { return 0; }
  // False for an empty entry and for an id outside the list.
  virtual bool GetUnitFacts(int32_t id, UnitFacts* facts) const {
    (void)id;
    (void)facts;
    return false;
  }
  // The map's unit object of entry `id`; null for an empty entry and an id
  // outside the list.
  virtual Unit* GetUnitObject(int32_t id) const {
    (void)id;
    return nullptr;
  }
  // Both units stand on the same map and `other` lies within 1..range
  // cells of `id`, footprint to footprint.
  virtual bool IsUnitNear(int32_t id, int32_t other, int32_t range) const {
    (void)id;
    (void)other;
    (void)range;
    return false;
  }
  // The units of the group of unit `id`, in the group's own order: the n-th
  // occupied member of a raid group (unless `teamWalk`), else team 0 then
  // team 1, each in slot order; -1 for a member without a live unit. False
  // (nothing added) when the unit has no group.
  virtual bool GetGroupMemberIds(int32_t id, bool teamWalk, std::vector<int32_t>* ids) const {
    (void)id;
    (void)teamWalk;
    (void)ids;
    return false;
  }
  // The units standing on the stage's map `mapIndex`, in the map's own
  // object order. False without a stage or such a map.
  virtual bool GetUnitsOnMap(int32_t mapIndex, std::vector<int32_t>* ids) const {
    (void)mapIndex;
    (void)ids;
    return false;
  }
  // Whether the current map's first enabled goal area named `area` holds
  // unit `id` as the area counts units (its filter, on that map, not
  // aboard, the footprint touching the area). False without such an area.
  virtual bool IsUnitInArea(const std::string& area, int32_t id) const {
    (void)area;
    (void)id;
    return false;
  }
  // The first free cell around (x, y) within `radius` cells on the current
  // map (a cell of the map that no unit covers); false when none is.
  virtual bool FindFreeCell(int32_t x, int32_t y, int32_t radius, int32_t* freeX,
                            int32_t* freeY) const {
    (void)x;
    (void)y;
    (void)radius;
    (void)freeX;
    (void)freeY;
    return false;
  }
  // ---- the map's script sound and script state ----
  // The voices and sound effects scripts started (the root's list); null
  // without a map.
  virtual ScriptSoundList* GetSoundList() { return nullptr; }
  // The state the script keeps with the map (phase music, battle flags,
  // army hostility, music freeze, blink marks); null without a map.
  virtual ScriptBuffer* GetScriptBuffer() { return nullptr; }
  // The map's current phase 0..4 (negative before the first).
  virtual int32_t GetPhase() const { return -1; }
  // The stage's own music for the current situation (negative: none).
  virtual int32_t GetStageMusic() const { return -1; }
  // The stage's conditions (the root's); null without a map.
  virtual StageConditions* GetStageConditions() { return nullptr; }
  // The stage's turn counter; negative without a stage.
  virtual int32_t GetTurn() const { return -1; }
  // Hands the map's turn-limit display the limits of a kind the script
  // opened or closed (negative: none).
  virtual void ShowConditionLimits(int32_t kind, int32_t turns, int32_t count) {
    (void)kind;
    (void)turns;
    (void)count;
  }
  // A draw in [0, count) from the game's shared random sequence.
  virtual int32_t DrawRandom(int32_t count) {
    (void)count;
    return 0;
  }
};

// The context takes its event-skip path; false without a context (or
// without one installed in the state).
inline bool IsSkipping(const Context* context) {
  return context != nullptr && context->IsEventSkipping();
}
bool IsSkipping(lua_State* L);

// Installs the context of the state (null removes it); the caller keeps it
// alive while the state can run.
void SetContext(lua_State* L, Context* context);
// The state's context, or null.
Context* GetContext(lua_State* L);

}  // namespace TMap::Script
