#pragma once
// The tactical map's layout and colour constants, read once at start-up
// from the Lua chunk "data/resident/MapConstant.luac" (source text) into one
// program-wide block of floats that every map screen reads.
//
// Colours are floats 0..1 made from the script's 0..255 values: an RGB
// colour {r, g, b} gets alpha 1.0, an RGBA colour {r, g, b, a} keeps its
// four values, an area colour has five. Per-army lists hold six entries in
// the Army order (PLAYER, GUEST, FRIEND, ENEMY1, ENEMY2, SECRET).

#include <cstdint>

namespace TMap {

using Color4 = float[4];
using AreaColor = float[5];

struct MapConstants {
  float gridSize = 0.0f;
  float komaSsaScale = 0.0f;
  float effectSsaScale = 0.0f;
  float cameraScaleCmd = 0.0f;
  float cameraScaleMov = 0.0f;
  float cameraScaleAtk = 0.0f;
  float cameraScaleStd = 0.0f;
  float markerOffsetG = 0.0f;
  float markerOffsetF[8] = {};
  float flyOffset[8] = {};
  float diveOffset = 0.0f;
  float cameraPositionY = 0.0f;
  float goalAreaSpeed = 1.0f;  // at least 0.1 once read
  float sfsOffset[8] = {};

  Color4 armyColor[6] = {};
  Color4 masterColor[6] = {};
  Color4 mmArmyColor[6] = {};
  Color4 mmMasterColor[6] = {};
  AreaColor teamAreaColor[6] = {};
  AreaColor groupAreaColor[6] = {};
  AreaColor masterAreaColor[6] = {};
  AreaColor moveAreaColor = {};
  AreaColor attackAreaColor = {};
  Color4 borderColor[4] = {};
  Color4 damageColor[6] = {};
  Color4 diveColor[2] = {};  // the second slot may come from DiveColorWithWaterMap
  Color4 characterColor[3] = {};
  Color4 raidGroupColor[6] = {};
  AreaColor raidGroupAreaColor[6] = {};
  Color4 moveAreaColorHp = {};
  Color4 moveAreaColorEn = {};
  AreaColor goalAreaColor = {};
};

inline constexpr const char* kMapConstantPath = "data/resident/MapConstant.luac";

// The block; zero (goal-area speed 1.0) until loaded.
const MapConstants& GetMapConstants();
// Back to the unloaded values.
void ResetMapConstants();

class Unit;

// The camera's zoom for kind 0 (command), 1 (move), 2 (attack) or 3
// (standard): 1.0 while the options' camera byte (`cameraOption`, read by
// the caller from the persisted options) has its automatic-zoom bit 0x80
// clear, and for any other kind.
float GetCameraScale(int kind, uint8_t cameraOption);
// The area colour of a unit's command range: the first RaidGroupAreaColor
// for a raid member that is not its group's master (colour mode 2), else by
// its army: GroupAreaColor for a warship, MasterAreaColor for a group
// master, TeamAreaColor for the others. All zero for null or a unit
// without army.
const float* GetUnitRangeColor(const Unit* unit);

}  // namespace TMap

// Reads the constants (start-up, before the master data). Prints
// "[Constants] ファイル読み込み失敗\n" and returns false when the file
// cannot be read; the block then keeps its values. A chunk that does not
// run to its end (refused as precompiled, failing, or stopped by the
// script budget, luastate.h) returns false after its "## lua_error" line
// and also keeps them. A chunk without a positive "GridSize" is refused
// ("[Constants] GridSize が不正です\n", false, block kept): every cell
// position is a multiple of it. A colour key whose global (or list entry)
// is not a table leaves that colour at zero; one given as something else
// than a table (not missing) also prints
// "[Constants] <key> がテーブルではありません\n" once per key.
bool LoadMapConstants();
