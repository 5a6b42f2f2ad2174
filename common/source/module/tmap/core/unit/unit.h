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
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/stage/mapobject.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

struct Army;

namespace TMap {

class Map;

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
  int32_t GetHp() const override { return hp_; }
  int32_t GetEn() const override { return en_; }
  uint8_t GetAptitudeOverride(int terrain) const override;
  const GameState::WeaponUpgrade* FindWeaponUpgrade(uint8_t weaponNumber) const override;
  uint32_t GetAbilityStateWord() const override {
    return settings.flags & Setting1::kFlagNoTension ? GameState::kTensionWaived : 0;
  }

  // The starting MP (the pilot's tension scale).
  void SetTension(int16_t mp) { mp_ = mp; }

  // ---- values, abilities, weapons, groups and carriers -------------------
  // (unitvalues.cpp, unitgroups.cpp; one block so that it merges apart
  // from the record above)
  static constexpr int kExtraAbilitySlots = 36;
  static constexpr int kSealedAbilitySlots = 5;

  // Current values and their caps.
  int32_t GetMaxHp() const override;
  int32_t GetMaxEn() const override;
  int16_t GetMp() const { return mp_; }
  // HP clamped to 0..maximum; refreshes the low-HP spark state.
  void SetHp(int32_t value) override;
  void SetEn(int32_t value) override;
  // MP clamped to 0..the pilot's tension maximum (kept at 1 for a pilot
  // with a minimum-tension ability); answers the pilot's tension level.
  int SetMp(int32_t value);
  void SetTensionLevel(int level);
  void SetBattleTotal(uint32_t value);
  int16_t CalcPerTurnCount() const override;
  bool IsPerTurnEffectAvailable(uint16_t code) const override;
  // Whether the pilot's skill (2201..2203) is paid from the per-turn
  // budget of the member's machine.
  static bool IsPerTurnSkillActive(const Military::Member* member, const Military::SkillRef& skill);
  bool CanAct() const;
  bool HasExtraAction() const;
  int PairRoll(const Unit& other) const;

  // Extra abilities granted on the map (skill records of the ability list).
  int FindExtraAbilitySlot(const Database::SkillSpec& ability) const;
  bool CanAddExtraAbility(uint16_t id) const;
  int AddExtraAbility(uint16_t id);
  void RemoveExtraAbility(uint16_t id);
  void RemoveExtraAbilityGroup(uint8_t group);
  bool HasExtraAbility(uint16_t id) const override;
  Database::SkillSpec FindExtraAbility(uint16_t id) const;
  void CollectExtraAbilities(std::vector<Database::SkillSpec>* list) const override;
  bool HasAbility740() const;

  // Sealed machine abilities and crew skills.
  int SealAbility(uint16_t id);
  void UnsealAbility(uint16_t id);
  bool IsAbilitySealed(uint16_t id) const;
  bool SuppressesMachineAbility(uint16_t id) const override { return IsAbilitySealed(id); }
  void SetCrewSkillSealed(int crewSlot, int skill, bool on);
  bool IsCrewSkillSealed(int crewSlot, int skill) const;

  // The machine and its crew.
  Military::Machine* GetUnitRecord() const;
  Military::Character* GetCharacter(int crewSlot) const;
  Database::SpecId GetCrewSpecId(int crewSlot) const;
  int32_t GetAttack() const;
  int32_t GetDefense() const;
  int32_t GetMobility() const;
  int32_t GetMovePower() const;
  uint8_t GetSizeClass() const;
  Military::OptionPart FindUnitAbility(uint16_t id) const;
  Military::OptionPart GetUnitAbilitySlot(int slot) const;
  bool HasUnitAbility(uint16_t id) const;
  bool HasPartAbility(uint16_t id) const;
  Military::OptionPart* FindPartByAbility(uint16_t id) const;
  Military::OptionPart* GetPartSlot(int slot) const;
  bool PilotHasAbility(uint16_t id) const;
  Military::SkillRef FindPilotSkill(uint16_t id) const;
  const char* GetPilotName() const;
  Database::MachineSpec GetBaseSpecRecord() const;
  Database::SpecId GetSpecSlot(int crewSlot) const;
  void SetSpecSlot(int crewSlot, const Database::SpecId& id);
  void SetCharacterOverride(const char* specText, uint32_t textId);
  int16_t* GetSelectedValue16() { return (state & kStateValue16E) != 0 ? &value16E : &value16F; }
  int CountValue16() const { return (value16E != 0 ? 1 : 0) + (value16F != 0 ? 1 : 0); }

  // Weapons: usability codes (kWeapon*) of slots, of weapon numbers and of
  // the listed weapons (non-empty, not sealed; n counts from 1).
  uint16_t GetWeaponUsability(int slot, const Unit* target, bool toCell, bool attack) const;
  uint16_t GetWeaponUsabilityById(uint8_t number, const Unit* target, bool toCell,
                                  bool attack) const;
  uint16_t GetListedWeaponUsability(int n, const Unit* target, bool toCell, bool attack) const;
  int CountUsableWeapons() const;
  Military::MachineWeapon GetUsableWeapon(int n) const;
  Military::MachineWeapon GetWeaponView(int slot) const;
  Military::MachineWeapon GetWeaponViewById(uint8_t number) const;
  bool CanUseWeaponSlot(int slot, const Unit* target) const;
  bool CanUseListedWeapon(int n, const Unit* target, bool toCell, bool attack) const;
  bool HasTargetInRange(const Unit* target, bool toCell, bool attack) const;
  // Some listed weapon gives the query a value above 0.
  bool AnyWeapon(int32_t (Military::MachineWeapon::*query)() const) const;
  bool CanAttack(bool weaponCheck) const;

  // Groups (unitgroups.cpp).
  Army* GetForce() const;
  Military::Group* GetGroupRecord() const;
  uint8_t GetPhase() const;
  Military::GroupTeam* GetGroupSlot() const;
  bool IsRaidGroupMember() const;
  bool IsGroupMaster() const;
  bool IsSlotLeader() const;
  bool IsAboard() const;
  bool IsWarship() const;
  bool IsCarrierPlatform() const;
  Unit* GetGroupWarship() const;
  Unit* GetMasterUnit() const;
  Unit* GetMasterCarrierUnit() const;
  Unit* GetMasterCarrierUnitUnlessFlag(bool flag) const;
  int GetTeamCount() const;
  bool IsSameForce(const Unit* other) const;
  bool IsOpponent(const Unit* other) const;
  int32_t GetCaptainCommandRange() const;
  int CountGroupMembersAboard() const;
  void CollectGroupUnits(std::vector<Unit*>* list) const;
  void CollectTeamMembers(int team, std::vector<Unit*>* list) const;
  void CollectTeamCarriers(int team, std::vector<Unit*>* list) const;
  void CollectTeamCarriersByNumber(int n, std::vector<Unit*>* list) const;
  int32_t GetCommandRange() const override;
  int32_t GetRaidCommandRange() const;
  int32_t GetSlotLeaderCommandRange() const;
  bool IsLoneOpponent() const;
  void CollectCommandAreaUnits(std::vector<Unit*>* list, const Unit* target, bool toCell,
                               bool skip) const;
  void FindCommandSkillSources(uint16_t skill, std::vector<Military::SkillRef>* list) const;
  // Riding and boarding.
  // The rider and mount links (the `rider` and `mount` fields) follow the
  // members' references.
  Unit* GetRiderOrSelf() { return rider != nullptr ? rider : this; }
  bool CanCarry(const Unit* candidate) const;
  void SetRider(Unit* rider);
  void SetVisible(bool visible, bool showSquares);
  bool CanGoAboard() const;
  void GoAboard();
  // RGBA.
  std::array<float, 4> GetSideColor() const;

  // State bits read here.
  static constexpr uint32_t kStateFinished = 1u << 0;
  static constexpr uint32_t kStateMarker = 1u << 1;
  static constexpr uint32_t kStateNoAction = 1u << 4;
  static constexpr uint32_t kStateTensionTop = 1u << 5;
  static constexpr uint32_t kStateSparkForced = 1u << 12;
  static constexpr uint32_t kStateAltWeapons = 1u << 15;
  static constexpr uint32_t kStateNoLayers = 1u << 16;
  static constexpr uint32_t kStateNo740 = 1u << 29;
  static constexpr uint32_t kStateValue16E = 1u << 30;
  // Restriction bits read here.
  static constexpr uint32_t kRestrictOut = 1u << 0;
  static constexpr uint32_t kRestrictNoAct = 1u << 1;
  static constexpr uint32_t kRestrictNoAttack = 1u << 2;
  static constexpr uint32_t kRestrictNoCommand = 1u << 6;
  // Weapon usability bits.
  static constexpr uint16_t kWeaponNone = 0x1;
  static constexpr uint16_t kWeaponSealed = 0x2;
  static constexpr uint16_t kWeaponLayer = 0x4;
  static constexpr uint16_t kWeaponEn = 0x8;
  static constexpr uint16_t kWeaponMp = 0x10;
  static constexpr uint16_t kWeaponTension = 0x20;
  static constexpr uint16_t kWeaponRange = 0x40;
  static constexpr uint16_t kWeaponMapWeapon = 0x100;
  static constexpr uint16_t kWeaponTargetLayer = 0x200;

  // Record fields these rules keep (until the record declares them).
  uint32_t battleTotal = 0;
  std::array<uint16_t, kExtraAbilitySlots> extraAbilities{};
  std::array<uint16_t, kSealedAbilitySlots> sealedAbilities{};
  uint32_t sealedCrewSkills = 0;
  Database::SpecId baseSpec;
  Database::SpecId pilotPictureSpec;
  Database::SpecId pictureSpec;
  uint32_t nameTextId = 0;
  int16_t value16E = 0;
  int16_t value16F = 0;
  uint32_t randomSeed = 0;
  // The low-HP spark is wanted (SetHp); the piece drawing shows it.
  bool sparkShown = false;
  // ---- end of values, abilities, weapons, groups and carriers ------------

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
  // --- end of grid placement ---

 private:
  Military::Member* member_ = nullptr;
  int16_t mp_ = 0;
  int16_t perTurn_ = 0;
  int32_t hp_ = 0;
  int32_t en_ = 0;
};

}  // namespace TMap
