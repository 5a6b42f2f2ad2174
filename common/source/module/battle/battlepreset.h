#pragma once
// The battle set-up block: the fixed 7,324-byte description of one
// resolved exchange that every battle presentation starts from (ten unit
// slots a side, then a few battle-wide values). It holds no pointers: a
// ".bvp" preset file is exactly these bytes, so a scripted battle copies
// the file whole. Fields are read and written at their byte offsets,
// little-endian; nothing is read through a struct image.
//
// The map's battle control hands its resolved exchange over as a
// BattleData: the resolver, plus what only the map knows of each
// participant (its side colour and the terrain of its cell).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Military {
struct OptionPart;
}  // namespace Military

namespace Combat {
class CombatResolver;
struct BattleParticipant;
}  // namespace Combat

namespace Btl {

// What the map knows of one participant's unit.
struct MapUnitFacts {
  // Side colour, each channel 0..1 (all 0: the army colour).
  std::array<float, 4> color{};
  // Terrain text of the unit's position: "s", "g", "um", "sx", "gx" ...
  std::string terrainCode;
};

// The map's battle context of one resolved exchange.
struct BattleData {
  const Combat::CombatResolver* resolver = nullptr;
  int32_t stageNo = 0;
  // Null: every unit reads as MapUnitFacts{}.
  std::function<MapUnitFacts(const Combat::BattleParticipant&)> describe;
};

// "s" 1, "g" 2, "um" 32, "sx" 64, "gx" 128, anything else 1.
uint32_t TerrainCodeToFlags(const char* code);

// Attack-ability rank (0 for abilities without one) and guard-ability
// rank of an ability id.
uint8_t AttackAbilityCode(uint16_t abilityId);
uint8_t GuardAbilityCode(uint16_t abilityId);
// The ability id of an attack rank 1..32; 0 for any other rank.
uint16_t AttackAbilityOfCode(uint8_t code);
// Ranks an attack's used ability entries into the four ability bytes of
// a unit slot (zeroed by the caller): [0] the strongest attack rank, [3]
// bit 0 `flagged` as it was for that entry, [1] the strongest guard rank
// of the entries marked as guards, [2] 1 or 2 for abilities 110 and 120.
void RankAbilityEntries(const std::vector<Military::OptionPart>& entries, bool flagged,
                        uint8_t fx[4]);

class BattlePreset {
 public:
  static constexpr size_t kSize = 7324;
  static constexpr uint32_t kMagic = 0x42565003;
  static constexpr int kSlotsPerSide = 10;
  static constexpr int kSupportSlot = 9;
  static constexpr size_t kSlotSize = 352;
  static constexpr int kCrew = 6;
  static constexpr int kFx = 14;
  static constexpr int kRecordFx = 7;
  static constexpr size_t kBgNameChars = 7;

  // Offsets of the battle-wide fields.
  static constexpr size_t kSideOffset[2] = {4, 3524};
  static constexpr size_t kBattleKindAt = 7044;
  static constexpr size_t kAttackerFlagAt = 7048;
  static constexpr size_t kBgmIdAt = 7052;
  static constexpr size_t kStageNoAt = 7056;
  static constexpr size_t kDefenseKindAt = 7060;
  static constexpr size_t kHasSupportAt = 7064;
  static constexpr size_t kHudModeAt = 7180;
  static constexpr size_t kMuteBgmAt = 7181;
  static constexpr size_t kMuteVoiceAt = 7182;
  static constexpr size_t kMuteSeAt = 7183;
  static constexpr size_t kPresetFlagsAt = 7184;
  static constexpr size_t kSimpleModeAt = 7185;
  static constexpr uint8_t kFlagNoResult = 0x10;

  // One unit slot: a view of 352 bytes of the block.
  class UnitSlot {
   public:
    static constexpr size_t kInUse = 0, kUnitId = 4, kPilotId = 8, kCrewIds = 12, kBgName = 36,
                            kWeaponNo = 44, kHitCount = 48, kWeaponShots = 52, kAttackDamage = 56,
                            kHitResult = 60, kAbilityFx = 64, kArmyCode = 68, kTension = 72,
                            kTerrainFlags = 76, kDestroyed = 80, kMaxHp = 84, kHp = 88,
                            kDamage = 92, kUnitLevel = 96, kPilotLevel = 100, kPilotVoice = 104,
                            kPilotPicture = 108, kUsedWeapon = 112, kTensionSkill = 113,
                            kCrewVoices = 116, kCrewPictures = 140, kFxIds = 164, kFxDamage = 192,
                            kStateFlagA = 248, kNoCutin = 249, kOwnCharaIndex = 250,
                            kModelOffset = 264, kColor = 268;

    explicit UnitSlot(uint8_t* bytes) : b_(bytes) {}

    // Every id field (unit, pilot, crew, voices, pictures) to 0.
    void Clear();

    uint32_t U32(size_t at) const;
    int32_t S32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    uint16_t U16(size_t at) const;
    uint8_t U8(size_t at) const { return b_[at]; }
    void Put32(size_t at, uint32_t v);
    void PutS32(size_t at, int32_t v) { Put32(at, static_cast<uint32_t>(v)); }
    void Put16(size_t at, uint16_t v);
    void Put8(size_t at, uint8_t v) { b_[at] = v; }

    bool InUse() const { return U32(kInUse) != 0; }
    // At most seven characters; the stored bytes need no terminator.
    std::string BgName() const;
    void SetBgName(const char* name);

   private:
    uint8_t* b_;
  };

  BattlePreset() { Clear(); }

  // All bytes zero, the magic written, the 20 slots emptied.
  void Clear();
  // Every slot's negative hit count becomes 0.
  void ClampSlotValues();
  // Fills the block from the map's resolved exchange; false (block
  // untouched) only without an exchange.
  bool BuildFromMap(const BattleData* data);
  // A whole block handed over: false (block untouched) unless `size` is
  // the block's size and it begins with the magic.
  bool CopyFrom(const uint8_t* data, size_t size);

  UnitSlot Slot(int side, int slot);
  const uint8_t* Bytes() const { return bytes_.data(); }

  uint32_t U32(size_t at) const;
  void Put32(size_t at, uint32_t v);
  uint8_t U8(size_t at) const { return bytes_[at]; }
  void Put8(size_t at, uint8_t v) { bytes_[at] = v; }

 private:
  void FillSlot(UnitSlot slot, const Combat::BattleParticipant& p, const BattleData& data);
  void ApplyRecords(const Combat::CombatResolver& resolver, const int (&slotOf)[2][kSlotsPerSide]);

  std::array<uint8_t, kSize> bytes_{};
};

// The name of a battle preset file of the data folder:
// "data/tmap/battlePreset/<name>.bvp".
std::string PresetPath(const char* name);

// A ".bvp" record of a scripted battle: the block read from the file and
// the three flags of the script command.
struct PresetRecord {
  BattlePreset preset;
  uint8_t hudFlag = 0;
  uint8_t simpleFlag = 0;
  uint8_t noResultFlag = 0;
};

// Reads a preset file whole (main thread); false with one line naming the
// file when it is missing, not 7,324 bytes long or lacks the magic.
bool LoadPresetFile(const char* path, BattlePreset* out);

}  // namespace Btl
