#pragma once
// A unit on the tactical map: the live side of a member of the owner
// pools (linked both ways through Military::Member::setUnit) with what
// the stage file sets on it: its placement record, direction, start
// flags, restrictions, override blocks, weapon upgrades, the crew
// pictures of generic characters, the starting MP and its current HP and
// EN. Everything else a unit answers is the plain unit's answer of
// GameState::MapUnit. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/stage/mapobject.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Unit final : public GameState::MapUnit, public MapObject {
 public:
  // State bit: the unit joined a group past its second team.
  static constexpr uint32_t kStateOverflowGroup = 1u << 6;
  // State bit: aboard its group's warship.
  static constexpr uint32_t kStateAboard = 1u << 2;

  Unit() { kind = kUnit; }
  // Unlinks the member.
  ~Unit() override;

  Military::Member* GetMember() const override { return member_; }
  void SetMember(Military::Member* member) override { member_ = member; }
  int16_t GetTension() const override { return mp_; }
  int32_t GetStageDestroyCount() const override { return 0; }
  uint8_t GetCommandOverride() const override { return settings.byte66; }
  uint32_t GetFlags() const override { return 0; }
  uint8_t GetSortieMark() const override { return 0; }
  int16_t GetMusicOverride() const override { return 0; }
  Database::SpecId GetPilotPictureOverride() const override { return specSlots[0]; }
  Database::SpecId GetSecondPictureOverride() const override { return Database::SpecId(); }
  Database::SpecId GetCrewPictureOverride(int crewSlot) const override;
  // Bit `skill` of the crew slot's seal byte.
  bool IsInnateSkillSuppressed(int crewSlot, int skill) const override;
  const char* GetPilotNameOverride() const override { return nullptr; }
  bool SuppressesCommand() const override { return false; }
  bool IsExcludedFromGroupCommand() const override { return false; }
  int16_t GetPerTurnCount() const override { return perTurn_; }
  void SetPerTurnCount(int16_t count) override { perTurn_ = count; }
  int16_t CalcPerTurnCount() const override { return 0; }
  int32_t GetHp() const override { return hp_; }
  int32_t GetEn() const override { return en_; }
  void SetHp(int32_t value) override;
  void SetEn(int32_t value) override;
  int32_t GetMaxHp() const override;
  int32_t GetMaxEn() const override;
  uint8_t GetAptitudeOverride(int terrain) const override;
  const GameState::WeaponUpgrade* FindWeaponUpgrade(uint8_t weaponNumber) const override;
  uint32_t GetAbilityStateWord() const override {
    return settings.flags & Setting1::kFlagNoTension ? GameState::kTensionWaived : 0;
  }

  // The starting MP (the pilot's tension scale).
  void SetTension(int16_t mp) { mp_ = mp; }

  Setting1 settings;
  uint8_t direction = 0;
  uint16_t auxWord = 0;  // bit 0 starts aboard, bit 1 terrain layer 2
  uint32_t restrictions = 0;
  uint32_t state = 0;
  uint32_t sealedWeapons = 0;
  uint8_t abilitySeal = 0;                 // bit j seals unit ability slot j
  std::array<uint8_t, 6> crewSkillSeal{};  // per crew slot, bit l seals skill l
  std::array<uint8_t, 8> overridesA{};
  std::array<uint8_t, 28> overridesB{};
  std::array<uint8_t, 52> overridesC{};
  std::array<uint8_t, 44> overridesD{};
  std::vector<GameState::WeaponUpgrade> weaponUpgrades;
  // Per crew slot: the spec a generic crew member takes its picture and
  // name from (all-zero: its own).
  std::array<Database::SpecId, 6> specSlots{};

  // --- What the map's grid keeps on the unit (grid placement) ---
  // Draw flag: other units may stop on the unit's cells (without it they
  // only pass).
  static constexpr uint8_t kDrawSharesCells = 1u << 3;
  // 0 not placed, 1 placed on the map, 2 never goes aboard.
  uint8_t placement = 0;
  // 0..4 (4 under water), 5 unset.
  uint8_t terrainLayer = 5;
  uint8_t drawFlags = 0x07;
  // The unit riding this carrier platform, and the platform this unit
  // rides.
  Unit* rider = nullptr;
  Unit* mount = nullptr;
  uint8_t GetTerrainLayer() const override { return terrainLayer; }
  GameState::MapUnit* GetMount() const override { return mount; }
  GameState::MapUnit* GetRider() const override { return rider; }
  bool IsPlaced() const override { return placement == 1; }
  // The map the unit stands on, and the terrain of its cell there (a null
  // view off the map).
  const GameState::Map* GetMap() const override;
  Database::CellAttribute GetCellAttribute() const override;
  // --- end of grid placement ---

 private:
  Military::Member* member_ = nullptr;
  int16_t mp_ = 0;
  int16_t perTurn_ = 0;
  int32_t hp_ = 0;
  int32_t en_ = 0;
};

}  // namespace TMap
