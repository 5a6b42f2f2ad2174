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

// A unit's own shot data: the shot entry's fields from the effect code on.
struct UnitShot {
  uint32_t effectCode = 0;
  uint32_t bulletModel = 0;
  char names[3][3][5] = {};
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
  UnitShot shot;
  char seNames[3][3][5] = {};
};

struct SceneBgEntry {
  uint32_t code = 0;            // packed background code
  const char* dataA = nullptr;  // not owned: master data text
  const char* dataB = nullptr;  // not owned: master data text
};

// One bullet or impact of a scene (the bullet and hit nodes look them up
// by table, slot key and unit). An entry with key 0 is empty.
struct ShotEntry {
  uint32_t mode = 0;  // 0 missing bullet, 1 hitting bullet, 2 impact
  int32_t key = 0;    // slot 1..32 within the weapon category
  int32_t unitIndex = 0;
  int32_t targetIndex = 0;
  uint8_t abilityFx[4] = {};
  uint32_t effectCode = 0;  // packed motion code; its letter is the category
  uint32_t bulletModel = 0;
  char names[3][3][5] = {};
};

struct SceneShots {
  static constexpr int kHitBullets = 32;
  static constexpr int kMissBullets = 32;
  static constexpr int kImpacts = 160;
  ShotEntry hitBullets[kHitBullets];
  ShotEntry missBullets[kMissBullets];
  ShotEntry impacts[kImpacts];
};

// One possible speaker of a scene: entries 0..9 the acting side, 10..19
// the other side (unit number = position + 1).
struct VoiceSpeaker {
  uint32_t unitId = 0;   // packed spec id
  uint32_t voiceId = 0;  // packed spec id of the voice's character
  uint32_t tensionLevel = 0;
  uint32_t weaponNo = 0;
  uint8_t isLeader = 0;
  uint8_t isFollower = 0;
  int32_t requestIndex = -1;  // -1: empty
  bool HoldsUnit() const { return requestIndex >= 0; }
};

// Who may speak in a scene.
struct VoiceCast {
  static constexpr int kSpeakerCount = 20;
  VoiceSpeaker speakers[kSpeakerCount];
  uint32_t stageNo = 0;
  uint8_t isOpening = 0;
  // isFollower of unit number 1..20; 0 outside.
  uint8_t IsFollower(int unitNumber) const {
    return unitNumber >= 1 && unitNumber <= kSpeakerCount ? speakers[unitNumber - 1].isFollower : 0;
  }
};

// A character cut-in authored for a pilot.
struct CharaCutin {
  char name[8] = {};
  uint32_t chara = 0;                 // packed spec id of the pilot
  uint32_t voiceChara = 0;            // packed spec id of the pilot's voice
  const char* displayName = nullptr;  // not owned: the own character's name
  char cockpit[6] = {};
  char cockpitBg[10] = {};
  uint8_t hasGeneralKind = 0;
  uint32_t generalKind = 0;
};

// One character of a cross cut-in.
struct CrossChara {
  uint8_t present = 0;
  uint32_t chara = 0;
  uint32_t voiceChara = 0;
  uint32_t voice = 0;  // packed voice code
  const char* displayName = nullptr;
  char cockpit[6] = {};
  char cockpitBg[10] = {};
};

struct CutinSlot {
  uint32_t kind = 0;  // 0 none, 1 character, 2 general, 3 cross
  CharaCutin chara;
  uint32_t generalKind = 0;
  uint32_t generalChara = 0;
  uint32_t generalVoiceChara = 0;
  const char* generalName = nullptr;
  char generalCockpit[6] = {};
  char generalCockpitBg[10] = {};
  uint32_t crossKindA = 0;
  uint32_t crossKindB = 0;
  CrossChara crossCharas[4];
  uint8_t mirror = 0;  // the slot is shown mirrored
};

struct CutinSet {
  uint8_t hasSpecial = 0;
  CharaCutin special;
  uint32_t specialMirror = 0;  // low byte: the special cut-in is mirrored
  CutinSlot slots[2];          // 0 the acting side or the result, 1 the reaction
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
  SceneShots shots;
  SceneBgEntry bgs[kBgCount];
  CutinSet cutins;
  VoiceCast voiceCast;

  // The unit entry of a 1-based slot as scene nodes name it; null for a
  // slot outside 1..kUnitCount.
  const SceneUnitEntry* UnitAtSlot(int64_t slot) const {
    return slot >= 1 && slot <= kUnitCount ? &units[slot - 1] : nullptr;
  }
};

}  // namespace Scene
