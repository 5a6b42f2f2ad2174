#include "common/source/module/tmap/mapconstants.h"

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/system/script/datafile.h"
#include "common/source/system/script/luastate.h"
#include "native/log.h"

namespace TMap {
namespace {

MapConstants& Block() {
  static MapConstants block;
  return block;
}

// The value on top of the stack as a float; 0 for anything but a number.
float TopNumber(lua_State* L) {
  return lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumberx(L, -1, nullptr)) : 0.0f;
}

// A number global; 0 when missing or not a number.
float GlobalNumber(lua_State* L, const char* name) {
  PushGlobalRaw(L, name);
  const float value = TopNumber(L);
  lua_pop(L, 1);
  return value;
}

// Elements 1..count of the table at `index` as numbers, each divided by
// `scale`; nothing when it is not a table.
void ReadSequence(lua_State* L, int index, float* out, int count, float scale) {
  if (lua_type(L, index) != LUA_TTABLE) return;
  for (int i = 0; i < count; ++i) {
    lua_rawgeti(L, index, i + 1);
    out[i] = TopNumber(L) / scale;
    lua_pop(L, 1);
  }
}

// An 8-number offset global, read only when it is a table.
void GlobalOffsets(lua_State* L, const char* name, float* out) {
  PushGlobalRaw(L, name);
  ReadSequence(L, -1, out, 8, 1.0f);
  lua_pop(L, 1);
}

// A colour that is given but is not a table (a missing one is simply
// zero, like a missing number).
void ReportNotTable(const char* name) {
  native::Log("[Constants] %s がテーブルではありません\n", name);
}

bool IsGivenButNotTable(lua_State* L) {
  return lua_type(L, -1) != LUA_TTABLE && lua_type(L, -1) != LUA_TNIL;
}

// One colour of `components` values (an RGB colour gets alpha 1) from the
// table at the top of the stack; false (colour untouched) when it is not a
// table.
bool ReadColor(lua_State* L, float* out, int components, bool rgb) {
  if (lua_type(L, -1) != LUA_TTABLE) return false;
  ReadSequence(L, -1, out, rgb ? 3 : components, 255.0f);
  if (rgb) out[3] = 1.0f;
  return true;
}

// A list of `count` colours: entry i of the global's sequence is itself a
// colour sequence.
void GlobalColorList(lua_State* L, const char* name, float* out, int count, int components,
                     bool rgb) {
  PushGlobalRaw(L, name);
  bool damaged = IsGivenButNotTable(L);
  if (lua_type(L, -1) == LUA_TTABLE) {
    for (int i = 0; i < count; ++i) {
      lua_rawgeti(L, -1, i + 1);
      damaged = damaged || IsGivenButNotTable(L);
      ReadColor(L, out + i * components, components, rgb);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  if (damaged) ReportNotTable(name);
}

// A single colour global; `optional` ones are silently skipped when they
// are not tables.
void GlobalColor(lua_State* L, const char* name, float* out, int components, bool rgb,
                 bool optional = false) {
  PushGlobalRaw(L, name);
  const bool damaged = IsGivenButNotTable(L);
  ReadColor(L, out, components, rgb);
  lua_pop(L, 1);
  if (damaged && !optional) ReportNotTable(name);
}

const AreaColor kNoAreaColor = {};

}  // namespace

const MapConstants& GetMapConstants() { return Block(); }

void ResetMapConstants() { Block() = MapConstants{}; }

float GetCameraScale(int kind, uint8_t cameraOption) {
  if ((cameraOption & 0x80) == 0) return 1.0f;
  const MapConstants& c = Block();
  switch (kind) {
    case 0:
      return c.cameraScaleCmd;
    case 1:
      return c.cameraScaleMov;
    case 2:
      return c.cameraScaleAtk;
    case 3:
      return c.cameraScaleStd;
    default:
      return 1.0f;
  }
}

const float* GetUnitRangeColor(const Unit* unit) {
  if (unit == nullptr) return kNoAreaColor;
  const MapConstants& c = Block();
  const bool master = unit->IsGroupMaster();
  if (!master && (unit->state & Unit::kStateColorModeMask) >> Unit::kStateColorModeShift == 2) {
    return c.raidGroupAreaColor[0];
  }
  const Army* army = unit->GetForce();
  if (army == nullptr) return kNoAreaColor;
  const uint8_t index = Army::indexOf(army);
  if (index >= 6) return kNoAreaColor;
  if (unit->IsWarship()) return c.groupAreaColor[index];
  if (master) return c.masterAreaColor[index];
  return c.teamAreaColor[index];
}

}  // namespace TMap

bool LoadMapConstants() {
  using namespace TMap;
  Script::DataBuffer file;
  if (!Script::ReadDataFile(kMapConstantPath, &file)) {
    native::Log("[Constants] ファイル読み込み失敗\n");
    return false;
  }
  LuaState lua;
  lua_State* L = lua.Open(true);
  if (L == nullptr) return false;
  // A chunk that is refused, fails or is stopped by the script budget is
  // damaged data: its diagnostic is printed and the block keeps its values.
  if (lua.DoBuffer(file.Data(), file.Size(), kMapConstantPath) != LUA_OK) return false;
  // Every cell position is a multiple of the grid size: a chunk without
  // one is not taken at all.
  const float gridSize = GlobalNumber(L, "GridSize");
  if (!(gridSize > 0.0f)) {
    native::Log("[Constants] GridSize が不正です\n");
    return false;
  }
  MapConstants& c = Block();

  c.gridSize = gridSize;
  c.komaSsaScale = GlobalNumber(L, "KomaSsaScale");
  c.effectSsaScale = GlobalNumber(L, "EffectSsaScale");
  c.cameraScaleCmd = GlobalNumber(L, "CameraScaleCmd");
  c.cameraScaleMov = GlobalNumber(L, "CameraScaleMov");
  c.cameraScaleAtk = GlobalNumber(L, "CameraScaleAtk");
  c.cameraScaleStd = GlobalNumber(L, "CameraScaleStd");
  c.markerOffsetG = GlobalNumber(L, "MarkerOffsetG");
  GlobalOffsets(L, "MarkerOffsetF", c.markerOffsetF);
  GlobalOffsets(L, "FlyOffset", c.flyOffset);
  c.diveOffset = GlobalNumber(L, "DiveOffset");
  c.cameraPositionY = GlobalNumber(L, "CameraPositionY");
  PushGlobalRaw(L, "GoalAreaSpeed");
  if (lua_type(L, -1) == LUA_TNUMBER) {
    const float speed = TopNumber(L);
    c.goalAreaSpeed = speed < 0.1f ? 0.1f : speed;
  }
  lua_pop(L, 1);
  GlobalOffsets(L, "SfsOffset", c.sfsOffset);

  GlobalColorList(L, "ArmyColor", &c.armyColor[0][0], 6, 4, true);
  GlobalColorList(L, "MasterColor", &c.masterColor[0][0], 6, 4, true);
  GlobalColorList(L, "MMArmyColor", &c.mmArmyColor[0][0], 6, 4, true);
  GlobalColorList(L, "MMMasterColor", &c.mmMasterColor[0][0], 6, 4, true);
  GlobalColorList(L, "TeamAreaColor", &c.teamAreaColor[0][0], 6, 5, false);
  GlobalColorList(L, "GroupAreaColor", &c.groupAreaColor[0][0], 6, 5, false);
  GlobalColorList(L, "MasterAreaColor", &c.masterAreaColor[0][0], 6, 5, false);
  GlobalColor(L, "MoveAreaColor", c.moveAreaColor, 5, false);
  GlobalColor(L, "AttackAreaColor", c.attackAreaColor, 5, false);
  GlobalColorList(L, "BorderColor", &c.borderColor[0][0], 4, 4, false);
  GlobalColorList(L, "DamageColor", &c.damageColor[0][0], 6, 4, false);
  GlobalColor(L, "DiveColor", c.diveColor[0], 4, true);
  GlobalColor(L, "DiveColor", c.diveColor[1], 4, true, true);
  GlobalColorList(L, "CharacterColor", &c.characterColor[0][0], 3, 4, false);
  GlobalColor(L, "DiveColorWithWaterMap", c.diveColor[1], 4, true, true);
  GlobalColorList(L, "RaidGroupColor", &c.raidGroupColor[0][0], 6, 4, true);
  GlobalColorList(L, "RaidGroupAreaColor", &c.raidGroupAreaColor[0][0], 6, 5, false);
  GlobalColor(L, "MoveAreaColorHp", c.moveAreaColorHp, 4, false);
  GlobalColor(L, "MoveAreaColorEn", c.moveAreaColorEn, 4, false);
  GlobalColor(L, "GoalAreaColor", c.goalAreaColor, 5, false);
  lua_settop(L, 0);
  return true;
}
