// The computer player's settings of a unit that a stage script rewrites
// during a stage (whom it attacks or spares, its hold and what releases
// it, its route and laps, whom it follows), stored truncated to their
// fields; the computer player reads them on its next planning pass. And
// ChangeZeal, kept for old scripts, without effect. A negative id, an
// empty entry or an id past the unit list changes nothing.

#include <lua.hpp>

#include <array>
#include <cstdint>

#include "common/source/module/tmap/core/unit/comsettings.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"

namespace TMap::Script {
namespace {

ComSettings* ComOf(lua_State* L) {
  Unit* unit = ReadUnit(L, 1);
  return unit != nullptr ? &unit->com : nullptr;
}

// (unit, slot 1..3, kind, value): the value is kept only for kind 6, a
// unit named by its admiral id.
void SetTargetEntry(lua_State* L, std::array<uint8_t, ComSettings::kSlotCount> ComSettings::*kinds,
                    std::array<int16_t, ComSettings::kSlotCount> ComSettings::*values) {
  ComSettings* com = ComOf(L);
  const int32_t slot = ReadInt32(L, 2);
  if (com == nullptr || slot < 1 || slot > ComSettings::kSlotCount) return;
  const auto kind = static_cast<uint8_t>(ReadInt32(L, 3));
  const auto at = static_cast<size_t>(slot - 1);
  (com->*kinds)[at] = kind;
  if (kind == ComSettings::kTargetUnitNumber)
    (com->*values)[at] = static_cast<int16_t>(ReadInt32(L, 4));
}

int SetAttackTarget(lua_State* L) {
  SetTargetEntry(L, &ComSettings::attackKinds, &ComSettings::attackNumbers);
  return 0;
}

int SetNonAttackTarget(lua_State* L) {
  SetTargetEntry(L, &ComSettings::avoidKinds, &ComSettings::avoidNumbers);
  return 0;
}

// (unit, hold, release kind, turns, third value): the turns held count
// again from now.
int SetNoMoveSetting(lua_State* L) {
  if (ComSettings* com = ComOf(L)) {
    com->stay = ReadBool(L, 2);
    com->stayCounter = 0;
    com->stayRelease = static_cast<uint8_t>(ReadInt32(L, 3));
    com->stayTurns = static_cast<int16_t>(ReadInt32(L, 4));
    com->stayValue = static_cast<int16_t>(ReadInt32(L, 5));
  }
  return 0;
}

int SetLoopSetting(lua_State* L) {
  if (ComSettings* com = ComOf(L)) com->patrol = ReadBool(L, 2);
  return 0;
}

int SetLoopCountSetting(lua_State* L) {
  if (ComSettings* com = ComOf(L)) com->loopCountLimit = static_cast<uint8_t>(ReadInt32(L, 2));
  return 0;
}

// (unit, slot 1..9, map index, x, y): the route ends before its first
// empty entry (all three 0) and starts again from its first entry, also
// when the slot was out of range.
int SetMovePositionSetting(lua_State* L) {
  ComSettings* com = ComOf(L);
  if (com == nullptr) return 0;
  const int32_t slot = ReadInt32(L, 2);
  if (slot >= 1 && slot <= ComSettings::kLoopPointCount) {
    const auto at = static_cast<size_t>(slot - 1);
    com->loopMaps[at] = static_cast<uint8_t>(ReadInt32(L, 3));
    com->loopX[at] = static_cast<uint8_t>(ReadInt32(L, 4));
    com->loopY[at] = static_cast<uint8_t>(ReadInt32(L, 5));
  }
  uint8_t filled = 0;
  while (filled < ComSettings::kLoopPointCount &&
         (com->loopMaps[filled] != 0 || com->loopX[filled] != 0 || com->loopY[filled] != 0))
    ++filled;
  com->loopCount = filled;
  com->loopIndex = 0;
  com->loopRounds = 0;
  return 0;
}

int SetFollowSetting(lua_State* L) {
  if (ComSettings* com = ComOf(L)) {
    com->followKind = static_cast<uint8_t>(ReadInt32(L, 2));
    com->followNumber = static_cast<int16_t>(ReadInt32(L, 3));
  }
  return 0;
}

constexpr luaL_Reg kUnitSettings[] = {
    {"ChangeZeal", NoEffect},
    {"SetAttackTarget", SetAttackTarget},
    {"SetNonAttackTarget", SetNonAttackTarget},
    {"SetNoMoveSetting", SetNoMoveSetting},
    {"SetLoopSetting", SetLoopSetting},
    {"SetLoopCountSetting", SetLoopCountSetting},
    {"SetMovePositionSetting", SetMovePositionSetting},
    {"SetFollowSetting", SetFollowSetting},
};

}  // namespace

Family UnitSettingFunctions() { return kUnitSettings; }

}  // namespace TMap::Script
