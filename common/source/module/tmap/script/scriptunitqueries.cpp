// Unit queries: names, admirals and neighbourhoods turned into unit ids,
// and a unit's name, spec ids and positions.

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "native/log.h"

namespace TMap::Script {
namespace {

constexpr int32_t kNoUnit = -1;
// Selector kinds of the listing functions: 0 every unit, 4 on the map and
// aboard, any other k the map state k - 1.
constexpr int32_t kEveryUnit = 0;
constexpr int32_t kOnMapAboard = 4;
// How far GetNoUnitCell looks around its cell.
constexpr int32_t kNoUnitCellRadius = 100;

bool Selected(const UnitFacts& unit, int32_t kind) {
  if (kind == kEveryUnit) return true;
  if (kind == kOnMapAboard) return unit.mapState == UnitFacts::kOnMap && unit.aboard;
  return unit.mapState == static_cast<uint8_t>(kind - 1);
}

// The unit the id names; null for no unit.
const UnitFacts* Resolve(lua_State* L, int index, UnitFacts* facts) {
  const int32_t id = ReadListedId(L, index);
  return id >= 0 && GetContext(L)->GetUnitFacts(id, facts) ? facts : nullptr;
}

// Every unit for which `keep` holds, in list order, as a table of ids.
template <typename Keep>
void PushUnitIds(lua_State* L, Keep keep) {
  lua_newtable(L);
  const Context* context = GetContext(L);
  if (context == nullptr) return;
  lua_Integer key = 1;
  UnitFacts facts;
  for (int32_t id = 0; id < context->GetUnitCount(); ++id) {
    facts = UnitFacts{};
    if (!context->GetUnitFacts(id, &facts) || !keep(id, facts)) continue;
    lua_pushinteger(L, id);
    lua_rawseti(L, -2, key++);
  }
}

// GetUnit (id or name): a number comes back as an integer; a name gives
// the first unit of that exact name, else -1; anything else -1.
int GetUnit(lua_State* L) {
  if (lua_type(L, 1) == LUA_TNUMBER) {
    lua_pushinteger(L, ReadInt32(L, 1));
    return 1;
  }
  int32_t found = kNoUnit;
  if (lua_type(L, 1) == LUA_TSTRING) {
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    const std::string wanted(name, length);
    if (const Context* context = GetContext(L)) {
      UnitFacts facts;
      for (int32_t id = 0; id < context->GetUnitCount() && found == kNoUnit; ++id) {
        facts = UnitFacts{};
        if (context->GetUnitFacts(id, &facts) && facts.name == wanted) found = id;
      }
    }
  }
  lua_pushinteger(L, found);
  return 1;
}

int GetAllUnits(lua_State* L) {
  const int32_t kind = ReadInt32(L, 2);
  PushUnitIds(L, [kind](int32_t, const UnitFacts& unit) { return Selected(unit, kind); });
  return 1;
}

int GetUnitsByAdmiId(lua_State* L) {
  const int32_t admiral = ReadInt32(L, 1);
  const int32_t kind = ReadInt32(L, 2);
  PushUnitIds(L, [admiral, kind](int32_t, const UnitFacts& unit) {
    return unit.admiral == admiral && Selected(unit, kind);
  });
  return 1;
}

void PushIdList(lua_State* L, const std::vector<int32_t>& ids) {
  lua_createtable(L, static_cast<int>(std::min<size_t>(ids.size(), 1024)), 0);
  lua_Integer key = 1;
  for (const int32_t id : ids) {
    lua_pushinteger(L, id);
    lua_rawseti(L, -2, key++);
  }
}

// GetUnitsByGroupName (group identifier, kind): the group of the first unit
// carrying the identifier. Kind 0: that unit when it is a warship, then
// every member (-1 for one without a live unit); kind 4: the members on
// the map and aboard, only when that unit is a warship on the map; other
// kinds: the warship and the members whose map state is kind - 1.
int GetUnitsByGroupName(lua_State* L) {
  const std::string name = ReadString(L, 1);
  const int32_t kind = ReadInt32(L, 2);
  const Context* context = GetContext(L);
  std::vector<int32_t> ids;
  if (context == nullptr) {
    PushIdList(L, ids);
    return 1;
  }
  int32_t found = kNoUnit;
  UnitFacts first;
  for (int32_t id = 0; id < context->GetUnitCount(); ++id) {
    first = UnitFacts{};
    if (context->GetUnitFacts(id, &first) && first.group == name) {
      found = id;
      break;
    }
  }
  if (found == kNoUnit) {
    native::Log("[ScriptInterface] 指定されたグループ識別名(%s)のユニットが見つかりません。\n",
                name.c_str());
    PushIdList(L, ids);
    return 1;
  }
  const auto facts = [context](int32_t id, UnitFacts* out) {
    *out = UnitFacts{};
    return id >= 0 && id < context->GetUnitCount() && context->GetUnitFacts(id, out);
  };
  std::vector<int32_t> members;
  UnitFacts member;
  if (kind == kOnMapAboard) {
    if (first.mapState == UnitFacts::kOnMap && first.warship) {
      context->GetGroupMemberIds(found, true, &members);
      for (const int32_t id : members) {
        if (facts(id, &member) && member.mapState == UnitFacts::kOnMap && member.aboard)
          ids.push_back(id);
      }
    }
  } else if (kind == kEveryUnit) {
    if (first.warship) ids.push_back(found);
    context->GetGroupMemberIds(found, false, &members);
    for (const int32_t id : members) ids.push_back(id < 0 ? kNoUnit : id);
  } else {
    const auto wanted = static_cast<uint8_t>(kind - 1);
    if (first.warship && first.mapState == wanted) ids.push_back(found);
    context->GetGroupMemberIds(found, false, &members);
    for (const int32_t id : members) {
      if (facts(id, &member) && member.mapState == wanted) ids.push_back(id);
    }
  }
  PushIdList(L, ids);
  return 1;
}

// GetUnitsByMapIndex (map index, SFS first): the units on that stage map
// in the map's order; with the flag the SFS units come first.
int GetUnitsByMapIndex(lua_State* L) {
  const int32_t index = ReadInt32(L, 1);
  const bool sfsFirst = ReadBool(L, 2);
  const Context* context = GetContext(L);
  std::vector<int32_t> ids;
  if (context != nullptr && context->GetUnitsOnMap(index, &ids) && sfsFirst) {
    std::stable_partition(ids.begin(), ids.end(), [context](int32_t id) {
      UnitFacts facts;
      return context->GetUnitFacts(id, &facts) && facts.sfs;
    });
  }
  PushIdList(L, ids);
  return 1;
}

// GetUnitsByArea (area name): the units the current map's enabled goal
// area of that name holds, in list order.
int GetUnitsByArea(lua_State* L) {
  const std::string area = ReadString(L, 1);
  const Context* context = GetContext(L);
  PushUnitIds(L, [&](int32_t id, const UnitFacts&) { return context->IsUnitInArea(area, id); });
  return 1;
}

// GetNoUnitCell (x, y): the nearest cell of the current map around (x, y)
// that no unit covers; (-1, -1) when none is within reach.
int GetNoUnitCell(lua_State* L) {
  const int32_t x = ReadInt32(L, 1);
  const int32_t y = ReadInt32(L, 2);
  const Context* context = GetContext(L);
  int32_t freeX = -1, freeY = -1;
  if (context == nullptr || !context->FindFreeCell(x, y, kNoUnitCellRadius, &freeX, &freeY)) {
    freeX = -1;
    freeY = -1;
  }
  PushXY(L, freeX, freeY);
  return 1;
}

// FindAroundUnit (unit, range): the units on the map, not aboard, within
// 1..range cells of the unit; never the unit itself.
int FindAroundUnit(lua_State* L) {
  UnitFacts centre;
  const int32_t from = ReadInt32(L, 1);
  const int32_t range = ReadInt32(L, 2);
  if (Resolve(L, 1, &centre) == nullptr || range < 1) {
    lua_newtable(L);
    return 1;
  }
  const Context* context = GetContext(L);
  PushUnitIds(L, [&](int32_t id, const UnitFacts& unit) {
    return id != from && unit.mapState == UnitFacts::kOnMap && !unit.aboard &&
           context->IsUnitNear(from, id, range);
  });
  return 1;
}

// GetRandomPlayerUnit: one of the player's usable units on enabled maps
// (no SFS, no lost warship), drawn from the shared random sequence.
int GetRandomPlayerUnit(lua_State* L) {
  Context* context = GetContext(L);
  std::vector<int32_t> candidates;
  if (context != nullptr) {
    UnitFacts facts;
    for (int32_t id = 0; id < context->GetUnitCount(); ++id) {
      facts = UnitFacts{};
      if (context->GetUnitFacts(id, &facts) && facts.mapState == UnitFacts::kOnMap &&
          facts.playerPhase && !facts.warshipLost && !facts.sfs && facts.mapEnabled) {
        candidates.push_back(id);
      }
    }
  }
  if (candidates.empty()) {
    lua_pushinteger(L, kNoUnit);
    return 1;
  }
  const int32_t count = static_cast<int32_t>(candidates.size());
  int32_t pick = context->DrawRandom(count);
  if (pick < 0 || pick >= count) pick = 0;
  lua_pushinteger(L, candidates[static_cast<size_t>(pick)]);
  return 1;
}

template <std::string UnitFacts::*Field>
int PushText(lua_State* L) {
  UnitFacts facts;
  const UnitFacts* unit = Resolve(L, 1, &facts);
  lua_pushstring(L, unit != nullptr ? (unit->*Field).c_str() : "");
  return 1;
}

template <int32_t UnitFacts::*X, int32_t UnitFacts::*Y>
int PushPosition(lua_State* L) {
  UnitFacts facts;
  const UnitFacts* unit = Resolve(L, 1, &facts);
  PushXY(L, unit != nullptr ? unit->*X : -1, unit != nullptr ? unit->*Y : -1);
  return 1;
}

int GetOccupiedRange(lua_State* L) {
  UnitFacts facts;
  const UnitFacts* unit = Resolve(L, 1, &facts);
  lua_newtable(L);
  if (unit == nullptr) return 1;
  const struct {
    const char* key;
    int32_t value;
  } sides[] = {
      {"Left", unit->left}, {"Top", unit->top}, {"Right", unit->right}, {"Bottom", unit->bottom}};
  for (const auto& side : sides) {
    lua_pushinteger(L, side.value);
    lua_setfield(L, -2, side.key);
  }
  return 1;
}

constexpr luaL_Reg kUnitQueries[] = {
    {"GetUnit", GetUnit},
    {"GetAllUnits", GetAllUnits},
    {"GetUnitsByGroupName", GetUnitsByGroupName},
    {"GetUnitsByAdmiId", GetUnitsByAdmiId},
    {"GetUnitsByMapIndex", GetUnitsByMapIndex},
    {"GetUnitsByArea", GetUnitsByArea},
    {"FindAroundUnit", FindAroundUnit},
    {"GetRandomPlayerUnit", GetRandomPlayerUnit},
    {"GetUnitName", PushText<&UnitFacts::name>},
    {"GetMachineId", PushText<&UnitFacts::machineId>},
    {"GetCharacterId", PushText<&UnitFacts::characterId>},
    {"GetUnitPosition", PushPosition<&UnitFacts::x, &UnitFacts::y>},
    {"GetUnitToolPosition", PushPosition<&UnitFacts::toolX, &UnitFacts::toolY>},
    {"GetUnitPositionBeforeExplosion", PushPosition<&UnitFacts::beforeX, &UnitFacts::beforeY>},
    {"GetOccupiedRange", GetOccupiedRange},
    {"GetNoUnitCell", GetNoUnitCell},
};

}  // namespace

Family UnitQueryFunctions() { return kUnitQueries; }

}  // namespace TMap::Script
