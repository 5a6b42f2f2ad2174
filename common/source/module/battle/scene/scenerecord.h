#pragma once
// What one battle scene is told about the battle: the scene files it plays,
// the side it is staged from, the units it shows and their backgrounds.
// The battle core fills one record per scene of its slate; every scene
// keeps a private copy (SceneResource), which its nodes read. The record is
// a plain fixed-size value: zero-filled when made, copied whole, holding no
// owning references.

#include <cstdint>

namespace Scene {

struct SceneFileEntry {
  char name[32] = {};  // NUL-terminated; empty: the entry is not used
  uint32_t voice = 0;  // packed voice code of the file
  uint32_t view = 0;   // 0 acting side, 1 target, 2 override background
};

struct SceneUnitEntry {
  uint32_t unitId = 0;  // packed spec id; 0: an empty entry
  int32_t requestIndex = 0;
  uint32_t voiceIds[7] = {};
  uint32_t armyCode = 0;
  int32_t shadowVariation = 0;
  float shadowScaleX = 0.0f;
  float shadowScaleZ = 0.0f;
  int32_t effectCodes[12] = {};
  char actionCodes[18][5] = {};
  char motionSuffix[6] = {};
  float yOffset = 0.0f;  // the unit's height above its ground
  uint32_t animValue = 0;
};

struct SceneBgEntry {
  uint32_t code = 0;            // packed background code
  const char* dataA = nullptr;  // not owned: master data text
  const char* dataB = nullptr;  // not owned: master data text
};

// The cut-in mirror flags a cut-in's sub-scene is staged with.
struct SceneCutinMirrors {
  uint8_t slotMirror[2] = {};  // per cut-in slot
  uint32_t specialMirror = 0;  // low byte: the special cut-in's
};

struct SceneRecord {
  static constexpr int kFileCount = 6;
  static constexpr int kUnitCount = 20;
  static constexpr int kBgCount = 3;

  SceneFileEntry files[kFileCount];
  uint32_t sceneKind = 0;
  uint32_t side = 0;
  uint32_t isReaction = 0;
  uint32_t targetSide = 0;
  uint32_t targetIndex = 0;
  uint8_t isEnemySide = 0;  // staged from the enemy's half: the scene is mirrored
  uint8_t isGroupBattle = 0;
  uint8_t attackerFlag = 0;
  uint8_t withSupportDefender = 0;
  uint8_t hasSpecialFx = 0;
  uint8_t targetDestroyed = 0;
  uint8_t anyHit = 0;
  uint8_t anyDamage = 0;
  uint32_t terrainFlags = 0;  // the motion kind: a power of two, bit n for kind n
  uint32_t resultVoice = 0;
  uint32_t currentFile = 0;  // the file entry in use, 0..5
  uint32_t situationBits = 0;
  SceneUnitEntry units[kUnitCount];
  SceneBgEntry bgs[kBgCount];
  SceneCutinMirrors cutins;

  // The unit entry of a 1-based slot as scene nodes name it; null for a
  // slot outside 1..kUnitCount.
  const SceneUnitEntry* UnitAtSlot(int64_t slot) const {
    return slot >= 1 && slot <= kUnitCount ? &units[slot - 1] : nullptr;
  }
};

}  // namespace Scene
