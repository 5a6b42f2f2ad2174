#include "common/source/module/tmap/core/root/scriptbattlequeries.h"

#include <lua.hpp>

#include <vector>

#include "common/source/module/database/combatrecords.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"

namespace TMap {

namespace {

constexpr uint8_t kPlayerOwner = 0;
constexpr uint16_t kPlayerGroups = 4;

bool CarriesGameOverMark(const Unit* unit) {
  return unit != nullptr && (unit->settings.flags & Setting1::kFlagGameOverMark) != 0;
}

// The participant on `side` whose unit is entry `id` of the map's unit list.
const Combat::BattleParticipant* FindOnSide(const Script::Context& context,
                                            const std::vector<Combat::BattleParticipant>& side,
                                            int32_t id) {
  const Unit* unit = context.GetUnitObject(id);
  if (unit == nullptr) return nullptr;
  for (const Combat::BattleParticipant& p : side) {
    if (p.GetUnit() != nullptr && p.GetUnit() == static_cast<const GameState::MapUnit*>(unit))
      return &p;
  }
  return nullptr;
}

int MainAttackerWeapon(lua_State* L) {
  const int32_t id = Script::ReadInt32(L, 1);
  const BattleControlTask* battle = BattleControlTask::Running();
  const Script::Context* context = Script::GetContext(L);
  int32_t number = -1;
  if (id >= 0 && battle != nullptr && context != nullptr) {
    const Combat::CombatResolver& resolver = battle->GetResolver();
    const Combat::BattleParticipant* p = FindOnSide(*context, resolver.GetSideA(), id);
    if (p == nullptr) p = FindOnSide(*context, resolver.GetSideB(), id);
    if (p != nullptr) number = p->weapon ? p->weapon.getWeaponNumber() : 0;
  }
  lua_pushinteger(L, number);
  return 1;
}

int IsDestroyGameOverUnit(lua_State* L) {
  bool lost = false;
  if (const BattleControlTask* battle = BattleControlTask::Running()) {
    for (const auto* list : {&battle->GetDestroyedOwnUnits(), &battle->GetDestroyedUnits()})
      for (const Unit* unit : *list) lost = lost || CarriesGameOverMark(unit);
  }
  MarkLastRaidUnits();
  lua_pushboolean(L, lost);
  return 1;
}

int IsDestroyGameOverUnitWithoutBattleControl(lua_State* L) {
  bool lost = false;
  // The weapon-range display shares the map weapon's type id: the first
  // live procedure of that type that fires is the one asked about.
  const ScriptMapWeaponUnits* weapon = nullptr;
  if (const TaskRegistry* root = GetRoot()) {
    for (const auto* list : {&root->GetLiveTasks(), &root->GetNewTasks()}) {
      for (const Task* task : *list) {
        if (weapon == nullptr && task->GetTypeId() == kScriptMapWeaponType &&
            task->GetState() != Task::kEnded)
          weapon = dynamic_cast<const ScriptMapWeaponUnits*>(task);
      }
    }
  }
  if (weapon != nullptr) {
    for (const Unit* unit : weapon->GetScriptMapWeaponUnits()) {
      // Gone from the map because it was destroyed: off the map, no HP.
      lost = lost || (CarriesGameOverMark(unit) && !unit->IsPlaced() && unit->hp <= 0);
    }
  }
  MarkLastRaidUnits();
  lua_pushboolean(L, lost);
  return 1;
}

constexpr luaL_Reg kBattleQueryFunctions[] = {
    {"MainAttackerWeapon", MainAttackerWeapon},
    {"IsDestroyGameOverUnit", IsDestroyGameOverUnit},
    {"IsDestroyGameOverUnitWithoutBattleControl", IsDestroyGameOverUnitWithoutBattleControl},
};

}  // namespace

void MarkLastRaidUnits() {
  const Military::Buffers* player = Military::Buffers::get(kPlayerOwner);
  if (player == nullptr) return;
  for (uint16_t g = 0; g < kPlayerGroups; ++g) {
    const Military::Group* group = player->getGroup(g);
    if (group == nullptr || !group->isRaid()) continue;
    Unit* last = nullptr;
    int standing = 0;
    for (int n = 1; n <= group->countRaidMembers(); ++n) {
      const Military::Member* member = group->getOccupiedTeamMember(n);
      auto* unit = member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
      if (unit != nullptr && unit->IsPlaced()) {
        last = unit;
        ++standing;
      }
    }
    if (standing == 1) last->settings.flags |= Setting1::kFlagGameOverMark;
  }
}

Script::Family BattleQueryScriptFunctions() { return kBattleQueryFunctions; }

}  // namespace TMap
