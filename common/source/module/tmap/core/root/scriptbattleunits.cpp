#include "common/source/module/tmap/core/root/scriptbattleunits.h"

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/database/combatrecords.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"

namespace TMap {

namespace {

constexpr int32_t kNoUnit = -1;

// The unit id of a unit object: its position in the map's unit list, or
// -1 when it is no longer there.
int32_t IdOf(const Script::Context* context, const GameState::MapUnit* unit) {
  if (context == nullptr || unit == nullptr) return kNoUnit;
  for (int32_t id = 0; id < context->GetUnitCount(); ++id) {
    const Unit* listed = context->GetUnitObject(id);
    if (listed != nullptr && static_cast<const GameState::MapUnit*>(listed) == unit) return id;
  }
  return kNoUnit;
}

std::vector<int32_t> SideIds(const Script::Context* context,
                             const std::vector<Combat::BattleParticipant>& side) {
  std::vector<int32_t> ids;
  for (const Combat::BattleParticipant& p : side) ids.push_back(IdOf(context, p.GetUnit()));
  return ids;
}

std::vector<int32_t> DeadIds(const Script::Context* context, const BattleControlTask& battle) {
  std::vector<int32_t> ids;
  for (const Unit* unit : battle.GetDestroyedOwnUnits()) ids.push_back(IdOf(context, unit));
  for (const Unit* unit : battle.GetDestroyedUnits()) ids.push_back(IdOf(context, unit));
  return ids;
}

void PushIds(lua_State* L, const std::vector<int32_t>& ids) {
  lua_createtable(L, static_cast<int>(ids.size()), 0);
  for (size_t i = 0; i < ids.size(); ++i) {
    lua_pushinteger(L, ids[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
}

bool Contains(const std::vector<int32_t>& ids, int32_t id) {
  for (int32_t held : ids)
    if (held == id) return true;
  return false;
}

// The participant of the unit with that id on one side, or null (a
// negative id is never in the battle).
const Combat::BattleParticipant* FindOnSide(const Script::Context* context,
                                            const std::vector<Combat::BattleParticipant>& side,
                                            int32_t id) {
  if (id < 0) return nullptr;
  for (const Combat::BattleParticipant& p : side)
    if (IdOf(context, p.GetUnit()) == id) return &p;
  return nullptr;
}

std::string NameOf(const Script::Context* context, const Combat::BattleParticipant* p) {
  const int32_t id = p != nullptr ? IdOf(context, p->GetUnit()) : kNoUnit;
  Script::UnitFacts facts;
  if (id < 0 || !context->GetUnitFacts(id, &facts)) return std::string();
  return facts.name;
}

const Combat::BattleParticipant* First(const std::vector<Combat::BattleParticipant>& side) {
  return side.empty() ? nullptr : &side.front();
}

int AllBattleUnits(lua_State* L) {
  const Script::Context* context = Script::GetContext(L);
  std::vector<int32_t> ids;
  if (const BattleControlTask* battle = BattleControlTask::Running()) {
    ids = SideIds(context, battle->GetResolver().GetSideA());
    const std::vector<int32_t> targets = SideIds(context, battle->GetResolver().GetSideB());
    ids.insert(ids.end(), targets.begin(), targets.end());
  }
  PushIds(L, ids);
  return 1;
}

// MainAttacker / MainTarget: the first participant of that side; 0 without
// a battle or when the side is empty.
int PushFirstOf(lua_State* L, bool attacking) {
  const BattleControlTask* battle = BattleControlTask::Running();
  int32_t id = 0;
  if (battle != nullptr) {
    const auto& side =
        attacking ? battle->GetResolver().GetSideA() : battle->GetResolver().GetSideB();
    if (!side.empty()) id = IdOf(Script::GetContext(L), side.front().GetUnit());
  }
  lua_pushinteger(L, id);
  return 1;
}
int MainAttacker(lua_State* L) { return PushFirstOf(L, true); }
int MainTarget(lua_State* L) { return PushFirstOf(L, false); }

int TargetUnits(lua_State* L) {
  const BattleControlTask* battle = BattleControlTask::Running();
  PushIds(L, battle != nullptr ? SideIds(Script::GetContext(L), battle->GetResolver().GetSideB())
                               : std::vector<int32_t>{});
  return 1;
}

int DeadUnits(lua_State* L) {
  const BattleControlTask* battle = BattleControlTask::Running();
  PushIds(L, battle != nullptr ? DeadIds(Script::GetContext(L), *battle) : std::vector<int32_t>{});
  return 1;
}

int ContainBattleUnit(lua_State* L) {
  const int32_t id = Script::ReadInt32(L, 1);
  const BattleControlTask* battle = BattleControlTask::Running();
  const Script::Context* context = Script::GetContext(L);
  const bool found = battle != nullptr && id >= 0 &&
                     (Contains(SideIds(context, battle->GetResolver().GetSideA()), id) ||
                      Contains(SideIds(context, battle->GetResolver().GetSideB()), id));
  lua_pushboolean(L, found);
  return 1;
}

int ContainDeadUnit(lua_State* L) {
  const int32_t id = Script::ReadInt32(L, 1);
  const BattleControlTask* battle = BattleControlTask::Running();
  lua_pushboolean(
      L, battle != nullptr && id >= 0 && Contains(DeadIds(Script::GetContext(L), *battle), id));
  return 1;
}

// GetDamage (unit): the damage its participant took, the attacking side's
// when above 0, else the defending side's; 0 when not in the battle.
int GetDamage(lua_State* L) {
  const int32_t id = Script::ReadInt32(L, 1);
  const BattleControlTask* battle = BattleControlTask::Running();
  const Script::Context* context = Script::GetContext(L);
  int32_t damage = 0;
  if (battle != nullptr) {
    const auto* attacking = FindOnSide(context, battle->GetResolver().GetSideA(), id);
    const auto* defending = FindOnSide(context, battle->GetResolver().GetSideB(), id);
    if (attacking != nullptr && attacking->damageTaken > 0) {
      damage = attacking->damageTaken;
    } else if (defending != nullptr) {
      damage = defending->damageTaken;
    } else if (attacking != nullptr) {
      damage = attacking->damageTaken;
    }
  }
  lua_pushinteger(L, damage);
  return 1;
}

// Pushes whether `check` holds for the running battle, whose units the
// script's context names; false without a battle or a context.
template <typename Check>
int PushBattleCheck(lua_State* L, Check check) {
  const BattleControlTask* battle = BattleControlTask::Running();
  const Script::Context* context = Script::GetContext(L);
  lua_pushboolean(L, battle != nullptr && context != nullptr && check(*battle, context));
  return 1;
}

// IsHitTarget (unit): whether the last attack aimed at the unit hit; false
// when none was, for an id outside the unit list, or without a battle.
int IsHitTarget(lua_State* L) {
  const int32_t id = Script::ReadInt32(L, 1);
  return PushBattleCheck(L, [id](const BattleControlTask& battle, const Script::Context* context) {
    if (id < 0 || id >= context->GetUnitCount()) return false;
    bool hit = false;
    const Combat::CombatResolver& resolver = battle.GetResolver();
    for (int i = 0; i < resolver.GetAttackRecordCount(); ++i) {
      const Combat::CombatAttackRecord* record = resolver.GetAttackRecord(i);
      if (record == nullptr || record->defender == nullptr) continue;
      if (IdOf(context, record->defender->GetUnit()) != id) continue;
      hit = (record->flags & Combat::AttackFlag::kMissed) == 0;
    }
    return hit;
  });
}

// VSSingle (name): the main attacker's unit carries the name, or else the
// main target's.
int VSSingle(lua_State* L) {
  const std::string name = Script::ReadString(L, 1);
  return PushBattleCheck(L,
                         [&name](const BattleControlTask& battle, const Script::Context* context) {
                           const auto* attacker = First(battle.GetResolver().GetSideA());
                           const auto* target = First(battle.GetResolver().GetSideB());
                           return (attacker != nullptr && NameOf(context, attacker) == name) ||
                                  (target != nullptr && NameOf(context, target) == name);
                         });
}

// VSDouble (name 1, name 2): the main attacker and the main target carry
// the two names, in either order.
int VSDouble(lua_State* L) {
  const std::string first = Script::ReadString(L, 1);
  const std::string second = Script::ReadString(L, 2);
  return PushBattleCheck(
      L, [&first, &second](const BattleControlTask& battle, const Script::Context* context) {
        const auto* attacker = First(battle.GetResolver().GetSideA());
        const auto* target = First(battle.GetResolver().GetSideB());
        if (attacker == nullptr || target == nullptr) return false;
        const std::string a = NameOf(context, attacker);
        const std::string t = NameOf(context, target);
        return (a == first && t == second) || (a == second && t == first);
      });
}

// VSDestroy (name): a participant of either side whose unit carries the
// name was destroyed in the battle.
int VSDestroy(lua_State* L) {
  const std::string name = Script::ReadString(L, 1);
  return PushBattleCheck(L, [&name](const BattleControlTask& battle,
                                    const Script::Context* context) {
    for (const auto* side : {&battle.GetResolver().GetSideA(), &battle.GetResolver().GetSideB()})
      for (const Combat::BattleParticipant& p : *side)
        if (p.IsDestroyed() && NameOf(context, &p) == name) return true;
    return false;
  });
}

constexpr luaL_Reg kBattleUnitFunctions[] = {
    {"AllBattleUnits", AllBattleUnits},
    {"MainAttacker", MainAttacker},
    {"MainTarget", MainTarget},
    {"TargetUnits", TargetUnits},
    {"DeadUnits", DeadUnits},
    {"ContainBattleUnit", ContainBattleUnit},
    {"ContainDeadUnit", ContainDeadUnit},
    {"GetDamage", GetDamage},
    {"IsHitTarget", IsHitTarget},
    {"VSSingle", VSSingle},
    {"VSDouble", VSDouble},
    {"VSDestroy", VSDestroy},
};

}  // namespace

Script::Family BattleUnitScriptFunctions() { return kBattleUnitFunctions; }

}  // namespace TMap
