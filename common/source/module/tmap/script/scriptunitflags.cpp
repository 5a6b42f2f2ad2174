// Numbered yes/no and numeric states of a unit for the stage script:
// GetUnitFlag and SetUnitFlag, GetUnitNumber and SetUnitNumber. The
// numbers are the script interface; reading and writing know different
// numbers (reading one only written gives false or 0, writing one only
// read does nothing). A negative id, an empty entry, an id past the unit
// list or an unknown number reads false or 0 and changes nothing.

#include <lua.hpp>

#include <cstdint>

#include "common/source/module/database/army.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"

namespace TMap::Script {
namespace {

// Unit status bits the flags name.
constexpr uint32_t kStateScripted18 = 1u << 18;
// Restriction values: no move and no attack; no move; no attack; keep the
// direction while the computer plans a large unit's move.
constexpr uint32_t kRestrictHalt = 1u << 0;
constexpr uint32_t kRestrictNoMove = 1u << 1;
constexpr uint32_t kRestrictNoAttack = 1u << 2;
constexpr uint32_t kRestrictKeepDirection = 1u << 3;
// Display byte bit: the group-move mark.
constexpr uint8_t kDisplayGroupMove = 1u << 0;
// Placement option bits read as flags 3, 6 and 23.
constexpr uint32_t kOption2 = 1u << 2;
constexpr uint32_t kOption3 = 1u << 3;
constexpr uint32_t kOption4 = 1u << 4;
// Flag 27: a task of this type is live.
constexpr uint16_t kFlag27Type = 82;
// Flag 5 holds for every unit while this game option is on.
constexpr int kOptionWarningForAll = 5;
// From this tension level on a pilot's battles play the second music.
constexpr int kSecondMusicTension = 4;
// The computer player's retreat percentage takes 0..100.
constexpr int32_t kMaxPercent = 100;
// The player's army index.
constexpr uint8_t kPlayerArmy = 0;
constexpr uint8_t kNoArmy = 6;

struct Subject {
  Unit* unit = nullptr;
  UnitFacts facts;
};

Subject ReadSubject(lua_State* L) {
  Subject subject;
  const Context* context = GetContext(L);
  const int32_t id = ReadInt32(L, 1);
  if (context == nullptr || id < 0 || !context->GetUnitFacts(id, &subject.facts)) return subject;
  subject.unit = context->GetUnitObject(id);
  return subject;
}

uint8_t ForceIndex(const Unit& unit) {
  const Army* force = unit.GetForce();
  return force != nullptr ? Army::indexOf(force) : kNoArmy;
}

bool ReadFlag(lua_State* L, const Subject& s, int32_t flag) {
  const Unit& u = *s.unit;
  switch (flag) {
    case 0:
      return s.facts.mapState == UnitFacts::kOnMap || s.facts.mapState == UnitFacts::kWithdrawn;
    case 1:
      return u.IsWarship();
    case 2:
      return u.IsSlotLeader();
    case 3:
      return (u.settings.flags & kOption2) != 0;
    case 4:
      return ForceIndex(u) == kPlayerArmy;
    case 5: {
      const PhaseFlowFactories& options = GetPhaseFlowFactories();
      if (options.readOption && options.readOption(kOptionWarningForAll) != 0) return true;
      return (u.state & Unit::kStateWarningHp) != 0;
    }
    case 6:
      return (u.settings.flags & kOption3) != 0;
    case 7:
      return u.IsAboard();
    case 8:
      return (u.state & Unit::kStateFinished) != 0;
    case 9:
      return (u.state & Unit::kStateStatusMarker) != 0;
    case 11: {
      const Military::Member* member = u.GetMember();
      return member == nullptr || member->getPilot() == nullptr;
    }
    case 14:
      return (u.tintFlags & kDisplayGroupMove) != 0;
    case 16:
      return u.IsGroupMaster();
    case 19:
      return s.facts.mapState != UnitFacts::kNotPlaced;
    case 20:
      return s.facts.actingAgain;
    case 21:
      return (u.tintFlags & Unit::kTintFront) != 0;
    case 22:
      return u.IsReady();
    case 23:
      return (u.settings.flags & kOption4) != 0;
    case 24:
      return s.facts.mapEnabled;
    case 25:
      return u.IsRaidGroupMember();
    case 26: {
      // The raid leader: the unit of the raid group's first occupied team
      // member.
      const Military::Group* group = u.IsRaidGroupMember() ? u.GetGroupRecord() : nullptr;
      const Military::Member* first = group != nullptr ? group->getOccupiedTeamMember(1) : nullptr;
      return first != nullptr && first == u.GetMember();
    }
    case 27: {
      const Context* context = GetContext(L);
      return context != nullptr && context->IsTaskTypeLive(kFlag27Type);
    }
    case 31:
      return (u.state & kStateScripted18) != 0;
    default:
      return false;
  }
}

int GetUnitFlag(lua_State* L) {
  const Subject s = ReadSubject(L);
  lua_pushboolean(L, s.unit != nullptr && ReadFlag(L, s, ReadInt32(L, 2)));
  return 1;
}

template <typename T>
void SetBits(T& word, T bits, bool on) {
  word = static_cast<T>(on ? word | bits : word & ~bits);
}

// The unit and the carrier platform it rides, when it rides one.
template <typename Change>
void OnUnitAndPlatform(Unit& unit, Change change) {
  change(unit);
  if (unit.mount != nullptr) change(*unit.mount);
}

int SetUnitFlag(lua_State* L) {
  const Subject s = ReadSubject(L);
  if (s.unit == nullptr) return 0;
  Unit& u = *s.unit;
  const int32_t flag = ReadInt32(L, 2);
  const bool on = ReadBool(L, 3);
  const auto restriction = [on](uint32_t bits) {
    return [bits, on](Unit& unit) { SetBits(unit.restrictions, bits, on); };
  };
  switch (flag) {
    case 8:
      OnUnitAndPlatform(u, [on](Unit& unit) { SetBits(unit.state, Unit::kStateFinished, on); });
      break;
    case 10:
      OnUnitAndPlatform(u, restriction(kRestrictHalt));
      break;
    case 12:
      // Shown with its squares, or left undrawn by the map; the rider or
      // the carrier platform it is paired with goes with it.
      u.SetVisible(on, on);
      break;
    case 13:
      u.SetSparkForced(on);
      break;
    case 15:
      // Clearing the no-dive tint also drops the computer player's two
      // planning values of the unit.
      SetBits(u.tintFlags, Unit::kTintNoDive, on);
      if (!on) {
        u.aiValueA = 0;
        u.aiValueB = 0;
      }
      break;
    case 17:
      u.ChangeTerrainLayer(on ? 1 : 2, false);
      break;
    case 18:
      OnUnitAndPlatform(u, restriction(kRestrictNoMove));
      break;
    case 21:
      SetBits(u.tintFlags, Unit::kTintFront, on);
      break;
    case 25:
      if (Military::Group* group = u.GetGroupRecord()) group->setRaid(on);
      break;
    case 28:
      u.ChangeTerrainLayer(on ? 3 : 4, false);
      break;
    case 29:
      OnUnitAndPlatform(u, restriction(kRestrictNoAttack));
      break;
    case 30:
      OnUnitAndPlatform(u, restriction(kRestrictKeepDirection));
      break;
    case 31:
      SetBits(u.state, kStateScripted18, on);
      break;
    case 32:
      SetBits(u.displayFlags2, Unit::kDisplay2Scripted, on);
      break;
    case 33:
      // The state bit, and the piece's two marks shown afresh.
      u.SetTensionTop(on);
      break;
    default:
      break;
  }
  return 0;
}

// The index of the unit's map among the stage's maps; the placement's
// map index when it is none of them; 0 without a stage.
int32_t MapIndexOf(const Unit& unit) {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr) return 0;
  const int32_t index = unit.map != nullptr ? stage->GetMapIndex(unit.map) : -1;
  return index >= 0 ? index : unit.settings.mapIndex;
}

double ReadNumber(const Subject& s, int32_t number) {
  const Unit& u = *s.unit;
  const Military::Member* member = u.GetMember();
  switch (number) {
    case 0:
      return s.facts.admiral;
    case 1:
      return u.direction;
    case 2:
      return MapIndexOf(u);
    case 4: {
      const Military::Character* pilot = member != nullptr ? member->getPilot() : nullptr;
      if (pilot == nullptr) return 0;
      return member->getPilotTensionLevel() < kSecondMusicTension ? pilot->getBgmNo()
                                                                  : pilot->getSecondBgmNo();
    }
    case 7:
      return member != nullptr ? member->getPilotTensionLevel() : 0;
    case 8:
      return u.GetSizeClass();
    case 9:
      return u.hp;
    case 10:
      return u.en;
    case 11:
      return ForceIndex(u);
    case 12:
      return u.mp;
    case 13:
      return u.perTurnCount;
    case 14:
      return u.unitNumber;
    default:
      return 0;
  }
}

int GetUnitNumber(lua_State* L) {
  const Subject s = ReadSubject(L);
  lua_pushnumber(L, s.unit != nullptr ? ReadNumber(s, ReadInt32(L, 2)) : 0.0);
  return 1;
}

int SetUnitNumber(lua_State* L) {
  const Subject s = ReadSubject(L);
  if (s.unit == nullptr) return 0;
  Unit& u = *s.unit;
  const int32_t number = ReadInt32(L, 2);
  const int32_t value = ReadInt32(L, 3);
  switch (number) {
    case 1:
      if (value >= 0 && value <= 3) u.SetDirection(static_cast<uint8_t>(value), false);
      break;
    case 3:
      // The guest machine's get gauge, up to its target (a full gauge, or
      // a unit with none, takes nothing).
      u.AddGaugePoints(value);
      break;
    case 5:
      if (value >= 0 && value <= kMaxPercent) u.com.retreatHpPercent = static_cast<uint8_t>(value);
      break;
    case 6:
      if (value >= 0) u.com.guardRange = static_cast<uint8_t>(value);
      break;
    case 7:
      if (value >= 0 && value <= 5) u.SetTensionLevel(value);
      break;
    case 9:
      if (value >= 0) u.SetHp(value);
      break;
    case 10:
      if (value >= 0) u.SetEn(static_cast<int16_t>(value));
      break;
    case 12:
      u.SetMp(value);
      break;
    case 13:
      if (value >= 0 && value <= u.CalcPerTurnCount())
        u.SetPerTurnCount(static_cast<int16_t>(value));
      break;
    case 14:
      u.unitNumber = static_cast<uint8_t>(value);
      break;
    default:
      break;
  }
  return 0;
}

constexpr luaL_Reg kUnitFlags[] = {
    {"GetUnitFlag", GetUnitFlag},
    {"SetUnitFlag", SetUnitFlag},
    {"GetUnitNumber", GetUnitNumber},
    {"SetUnitNumber", SetUnitNumber},
};

}  // namespace

Family UnitFlagFunctions() { return kUnitFlags; }

}  // namespace TMap::Script
