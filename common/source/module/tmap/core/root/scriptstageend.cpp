#include "common/source/module/tmap/core/root/scriptstageend.h"

#include <lua.hpp>

#include "common/source/module/database/army.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/gameover.h"
#include "common/source/module/tmap/core/root/initialization.h"
#include "common/source/module/tmap/core/root/stageclear.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/stageconditions.h"

namespace TMap {

namespace {

constexpr uint8_t kPlayerArmy = 0;
constexpr uint8_t kGuestArmy = 1;
constexpr uint8_t kFirstEnemyArmy = 3;
constexpr uint8_t kLastEnemyArmy = 5;
// The warship-lost mark of a unit's state.
constexpr uint32_t kWarshipLost = ComControl::kStateOutOfPlay;

bool StandsOnMap(const Unit& unit) {
  return unit.placement == Unit::kPlaced && !unit.IsAboard() && unit.hp > 0 &&
         unit.map != nullptr && unit.map->IsEnabled();
}

template <typename Test>
bool AnyUnit(Test test) {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr) return false;
  for (const auto& unit : stage->GetUnits()) {
    if (unit != nullptr && test(*unit)) return true;
  }
  return false;
}

int EnemiesExist(lua_State* L) {
  lua_pushboolean(L, AnyUnit([](const Unit& u) { return IsStandingEnemy(u); }));
  return 1;
}

int PlayersExist(lua_State* L) {
  const bool eventBattle = StageConditions::IsEventBattleStage(GetCurrentStageRecord().stageNumber);
  lua_pushboolean(
      L, AnyUnit([eventBattle](const Unit& u) { return IsStandingPlayer(u, eventBattle); }));
  return 1;
}

// The runner whose stage is decided now; null (nothing happens) without
// one or when its stage was decided before.
StageScriptRunner* DecideStage() {
  TaskRegistry* root = GetRoot();
  auto* runner =
      root != nullptr
          ? dynamic_cast<StageScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
          : nullptr;
  if (runner == nullptr || runner->IsStageDecided()) return nullptr;
  runner->MarkStageEndedByScript();
  if (auto* com = dynamic_cast<ComControl*>(root->FindTask(TaskType::kComControl)))
    com->ClearUnits();
  return runner;
}

// The stage's opening sequence, once the running hook (normally
// "Startup") is over.
int StageStartFunction(lua_State* L) {
  (void)L;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return 0;
  if (auto* runner =
          dynamic_cast<StageScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter)))
    runner->NoteStageStartRequested();
  root->AddTask(new StageStart, Task::kPriorityLast);
  return 0;
}

int StageClearFunction(lua_State* L) {
  (void)L;
  if (DecideStage() == nullptr) return 0;
  const int32_t stageNumber = GetCurrentStageRecord().stageNumber;
  if (StageConditions::IsEventBattleStage(stageNumber)) {
    // The opening event battle is only the stage's first part: it counts
    // as watched (the stage talk's skip offer reads it) and the stage goes
    // on with its main part on the same maps; the results come when that
    // part is won.
    Briefing::StageClearBuffer::SetWatchedStartEvent(stageNumber / 10 * 10, true);
    GetRoot()->AddTask(new Initialization(true), Initialization::kPriority);
    return 0;
  }
  GetRoot()->AddTask(new StageClear, Task::kPriorityLast);
  // The scene after the results (the closing talk) continues the stage's
  // log from the map's lines.
  if (const Backlog* log = Backlog::Find()) log->CarryOver();
  return 0;
}

int GameOverFunction(lua_State* L) {
  (void)L;
  if (DecideStage() != nullptr) GetRoot()->AddTask(new GameOver, Task::kPriorityLast);
  return 0;
}

constexpr luaL_Reg kStageEndFunctions[] = {
    {"EnemiesExist", EnemiesExist},     {"PlayersExist", PlayersExist},
    {"StageStart", StageStartFunction}, {"StageClear", StageClearFunction},
    {"GameOver", GameOverFunction},
};

}  // namespace

bool IsStandingEnemy(const Unit& unit) {
  const uint8_t army = Army::indexOf(unit.GetForce());
  return army >= kFirstEnemyArmy && army <= kLastEnemyArmy && (unit.state & kWarshipLost) == 0 &&
         StandsOnMap(unit);
}

bool IsStandingPlayer(const Unit& unit, bool eventBattle) {
  const uint8_t army = Army::indexOf(unit.GetForce());
  return army == (eventBattle ? kGuestArmy : kPlayerArmy) && StandsOnMap(unit);
}

Script::Family StageEndScriptFunctions() { return kStageEndFunctions; }

}  // namespace TMap
