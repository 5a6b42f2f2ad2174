#pragma once
// Quest conditions: every open quest of the campaign's quest buffer is
// evaluated against the current state, on the tactical map against its
// units and the last resolved battle, otherwise (the top menu) against the
// rosters, product lists, stage clears and the war record. An achieved
// quest is marked, its rewards wait in the pending acquisitions, the
// achievement rules and telemetry hear of it, and quests whose
// prerequisites are now met open. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/database/stagelist.h"

struct lua_State;

namespace Combat {
class CombatResolver;
}
namespace Military {
struct Member;
}

namespace Quests {

// A unit of the running map as the quest conditions read it.
struct MapUnitView {
  Military::Member* member = nullptr;
  int force = 0;              // 0: the player's force
  uint8_t deployed = 0;       // the deployed byte
  uint32_t stateWord = 0;     // bit 31: on the field for the results
  int32_t getGauge = 0;       // 0..100, 253 complete
  int32_t battleCounter = 0;  // battles fought this stage
};

// What the running tactical map tells the quest check; the map installs it
// while it runs.
class MapContext {
 public:
  virtual ~MapContext() = default;
  // The last battle's resolver, null when none was fought.
  virtual const Combat::CombatResolver* GetLastBattle() const = 0;
  // The stage task: false without one.
  virtual bool GetStage(int32_t* stageId, int32_t* turn) const = 0;
  // Whether the stage results screen is up.
  virtual bool IsResultsShown() const = 0;
  virtual void CollectUnits(std::vector<MapUnitView>* units) const = 0;
  // The message log records an achieved quest.
  virtual void RecordAchieved(uint16_t questId) = 0;
};
void SetMapContext(MapContext* context);

// The stage script's event executer: script threads on the stage's Lua
// state (the map's event script task implements it).
class ScriptExecuter {
 public:
  virtual ~ScriptExecuter() = default;
  virtual lua_State* CreateThread() = 0;
  // Runs what was pushed on the thread; true when the call ran.
  virtual bool RunThread(lua_State* thread, int results) = 0;
  virtual void ReleaseThread(lua_State* thread) = 0;
};
void SetScriptExecuter(ScriptExecuter* executer);

// Runs the stage script's "CheckQuest" with the quest id; false without
// an executer or when the call fails.
bool QuestCheckHook(uint16_t questId);

// Evaluates every open quest once. The lists (optional) receive the
// quests achieved, in buffer order, and the quests opened, in table
// order. True when a quest was achieved.
bool checkQuestConditions(std::vector<Database::Quest>* achieved,
                          std::vector<Database::Quest>* opened);

// The dispatch quest counts only dispatches made after the campaign first
// reached the top menu with it: the first call that finds the quest in
// the table and its baseline unset (negative) records the war record's
// dispatch counter (not below 0) as the baseline; later calls keep it.
void TakeDispatchQuestBaseline();

}  // namespace Quests
