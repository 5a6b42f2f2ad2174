#pragma once
// What the game-state records use of the tactical map and of the campaign
// progress, as interfaces: the map and the game flow sit above the game
// database, so they implement these and hand them down.
//
// A member of an owner pool is linked both ways to its live unit while a
// stage runs (GameState::MapUnit); the records ask the unit for the
// values the map keeps (tension, overrides, per-turn counts). The
// environment answers the campaign progress words, whether a tactical
// map is running and the current stage. Without an installed environment
// every word reads 0 and no map is running.

#include <cstdint>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/specid.h"

namespace Military {
struct SkillRef;
struct Member;
struct Machine;
}  // namespace Military

namespace GameState {

class MapUnit;

// The tactical map a unit is on, as the combat rules see it.
class Map {
 public:
  virtual ~Map() = default;
  // Appends every unit of the map in map order.
  virtual void CollectUnits(std::vector<MapUnit*>* list) const = 0;
  // The cell distance between two units (Manhattan, between the cells
  // under them).
  virtual int32_t GetDistance(const MapUnit& a, const MapUnit& b) const = 0;
  // The map type's terrain kind is 4 or 5.
  virtual bool IsWaterMap() const { return false; }
  // Map-type flags; kNoLayerRules disables the layer-based tests.
  virtual uint32_t GetTypeFlags() const { return 0; }
  // The battle background of a terrain layer, null when the table has no
  // entry.
  virtual const char* GetBackgroundName(int layer) const {
    (void)layer;
    return nullptr;
  }

  static constexpr uint32_t kNoLayerRules = 0x200;
};

// A weapon upgrade the map gives a unit's weapon: weapon number, power
// bonus (units of the weapon's power), hit bonus (may be negative) and the index of a range
// shape that replaces the weapon's.
struct WeaponUpgrade {
  uint8_t weaponNumber = 0;
  int16_t powerBonus = 0;
  int8_t hitBonus = 0;
  uint16_t rangeShape = 0;
};

// Bits of a unit's state word.
namespace UnitState {
inline constexpr uint32_t kExperiencePenalty = 0x2;  // experience x 0.3, no extra action
inline constexpr uint32_t kNoExtraAction = 0x10;
inline constexpr uint32_t kAttackDown = 0x2000;
inline constexpr uint32_t kDefenseDown = 0x4000;
inline constexpr uint32_t kMoveDown = 0x1000000;
inline constexpr uint32_t kAttackUp = 0x2000000;
// Combat: x 0.9 in side attacks; sealed (always hit, abilities sealed);
// field generator; -10 to its hit rates; +10 to hit rates against it.
inline constexpr uint32_t kWeakened = 0x1;
inline constexpr uint32_t kSealed = 0x2;
inline constexpr uint32_t kFieldGenerator = 0x200000;
inline constexpr uint32_t kHitDown = 0x400000;
inline constexpr uint32_t kExposed = 0x800000;
}  // namespace UnitState
// Bits of a unit's command-state word.
namespace CommandState {
inline constexpr uint32_t kSureHit = 0x20;
inline constexpr uint32_t kSureMiss = 0x40;
}  // namespace CommandState
// Bits of a unit's second state byte.
namespace UnitState2 {
inline constexpr uint8_t kNoExtraActions = 0x01;
inline constexpr uint8_t kNoFirstExtraAction = 0x10;
}  // namespace UnitState2
// Bit of a unit's ability-state word that waives the tension requirement
// of its weapons.
inline constexpr uint32_t kTensionWaived = 0x1000;
inline constexpr uint8_t kNoAptitudeOverride = 6;

// The live unit of a member on the tactical map.
class MapUnit {
 public:
  virtual ~MapUnit() = default;

  // The back link to the member; set and cleared only by the member.
  virtual Military::Member* GetMember() const = 0;
  virtual void SetMember(Military::Member* member) = 0;

  // The pilot's tension, 0..400.
  virtual int16_t GetTension() const = 0;
  // Units destroyed in the current stage.
  virtual int32_t GetStageDestroyCount() const = 0;
  // A command value that replaces the computed one (0: none).
  virtual uint8_t GetCommandOverride() const = 0;
  // The unit's flag word (bit 5: tension level 5 at full tension).
  virtual uint32_t GetFlags() const = 0;
  // 1 when the unit carries the sortie mark.
  virtual uint8_t GetSortieMark() const = 0;
  // Music number that replaces the character's (positive: set).
  virtual int16_t GetMusicOverride() const = 0;
  // Picture overrides (all-zero: none): the pilot's, the second one, and
  // the one of a crew slot.
  virtual Database::SpecId GetPilotPictureOverride() const = 0;
  virtual Database::SpecId GetSecondPictureOverride() const = 0;
  virtual Database::SpecId GetCrewPictureOverride(int crewSlot) const = 0;
  // Whether innate skill 0..2 is switched off for the crew slot.
  virtual bool IsInnateSkillSuppressed(int crewSlot, int skill) const = 0;
  // The name the map gives the unit's pilot; null for none.
  virtual const char* GetPilotNameOverride() const = 0;
  // The state that suppresses the team leader's command value.
  virtual bool SuppressesCommand() const = 0;
  // The exclusion test of the group command value.
  virtual bool IsExcludedFromGroupCommand() const = 0;
  // The per-turn count: the current one, and the one the unit would have
  // now.
  virtual int16_t GetPerTurnCount() const = 0;
  virtual void SetPerTurnCount(int16_t count) = 0;
  virtual int16_t CalcPerTurnCount() const = 0;

  // The services below answer as a plain unit would (nothing overridden,
  // no state bit, no list entry) unless a unit gives its own values.

  // Current HP and EN; setters clamp to 0..maximum.
  virtual int32_t GetHp() const { return 0; }
  virtual int32_t GetEn() const { return 0; }
  virtual void SetHp(int32_t value) { (void)value; }
  virtual void SetEn(int32_t value) { (void)value; }
  // The unit's maximum HP (positive).
  virtual int32_t GetMaxHp() const { return 1; }
  // The unit's maximum EN.
  virtual int32_t GetMaxEn() const { return 0; }
  // Switches the unit's machine to the form its spec links by the
  // conversion kind; the map re-places a unit whose size changes. A plain
  // unit converts its member's machine.
  virtual void ChangeForm(uint8_t kind);
  // Whether an effect with code 2201..2203 is available to the pilot
  // under the map's per-turn allowance now; false for other codes.
  virtual bool IsPerTurnEffectAvailable(uint16_t code) const {
    (void)code;
    return false;
  }
  // Overrides of the machine's values: move (0 none), aptitude for
  // terrain 0..4 (6 none), critical rate (0 none).
  virtual uint8_t GetMoveOverride() const { return 0; }
  virtual uint8_t GetAptitudeOverride(int terrain) const {
    (void)terrain;
    return kNoAptitudeOverride;
  }
  virtual uint8_t GetCriticalOverride() const { return 0; }
  // The first upgrade entry of the weapon number, null when none.
  virtual const WeaponUpgrade* FindWeaponUpgrade(uint8_t weaponNumber) const {
    (void)weaponNumber;
    return nullptr;
  }
  // The state word (UnitState), the second state byte (UnitState2) and
  // the ability-state word (kTensionWaived).
  virtual uint32_t GetStateWord() const { return 0; }
  virtual uint8_t GetSecondStateByte() const { return 0; }
  virtual uint32_t GetAbilityStateWord() const { return 0; }
  // The battle experience a defeat of this unit gives (-1: exactly one)
  // and the defeat-experience adjustment (-1: the reward is 1).
  virtual int32_t GetBattleExperienceValue() const { return 0; }
  virtual int32_t GetDefeatExperienceAdjustment() const { return 0; }
  // The spec the unit shows instead of its machine's (null: none).
  virtual Database::MachineSpec GetDisplaySpec() const { return Database::MachineSpec(); }
  // Whether the map switches off the machine ability of that id.
  virtual bool SuppressesMachineAbility(uint16_t id) const {
    (void)id;
    return false;
  }
  // Appends the values of the unit's effects with that id (3900: the
  // move bonus).
  virtual void CollectUnitEffects(uint16_t id, std::vector<int32_t>* values) const {
    (void)id;
    (void)values;
  }
  // Appends the unit's extra abilities (skill records of the ability
  // list).
  virtual void CollectExtraAbilities(std::vector<Database::SkillSpec>* list) const { (void)list; }
  // Whether the id is among the unit's extra abilities (730: the ability
  // seal).
  virtual bool HasExtraAbility(uint16_t id) const {
    (void)id;
    return false;
  }
  // The radius of the unit's command area, 0 when none.
  virtual int32_t GetCommandRange() const { return 0; }

  // Combat: the map the unit is on (null: none), its terrain layer 0..4
  // (4 under water), its aptitude grade for a layer (0..5, 6 none; a
  // plain unit answers 3), the carrier platform it rides, its
  // command-state word (bit 5 sure hit, bit 6 sure miss), the cover of
  // the cells under it (0..100), its state byte (bit 2 the small flag),
  // the cell attribute under it, and whether and into which machine it
  // changes form when destroyed.
  virtual const Map* GetMap() const { return nullptr; }
  virtual uint8_t GetTerrainLayer() const { return 0; }
  virtual uint8_t GetTerrainAptitude(int layer, bool waterMap) const {
    (void)layer;
    (void)waterMap;
    return 3;
  }
  virtual MapUnit* GetMount() const { return nullptr; }
  // A carrier platform: the unit riding it (null: none).
  virtual MapUnit* GetRider() const { return nullptr; }
  virtual uint32_t GetCommandStateWord() const { return 0; }
  virtual uint8_t GetCover() const { return 0; }
  virtual uint8_t GetStateByte() const { return 0; }
  virtual Database::CellAttribute GetCellAttribute() const { return Database::CellAttribute(); }
  virtual bool CanChangeForm() const { return false; }
  virtual Military::Machine* GetFormChangeTarget(int kind) const {
    (void)kind;
    return nullptr;
  }

  // Status screens: the unit's hold abilities (0..2; slot 0 the first,
  // slot 1 the second), whether it is deployed on the map (crewed, HP
  // above 0 and in the deployed state), its score as the map computes it, the get gauge value (254
  // and 255: no gauge), the machine spec it keeps for development (all-zero: none), and leaving and
  // rejoining its map while the development panel shows that spec.
  virtual int GetHoldAbilityCount() const { return 0; }
  virtual Database::AbilityRecord GetHoldAbility(int slot) const {
    (void)slot;
    return Database::AbilityRecord();
  }
  virtual bool IsDeployed() const { return false; }
  virtual int32_t GetScore() const { return 0; }
  virtual uint8_t GetGetGauge() const { return 255; }
  virtual Database::SpecId GetStoredSpecId() const { return Database::SpecId(); }
  virtual void DetachFromMap() {}
  virtual void AttachToMap(const Map* map) { (void)map; }

  // Quests: the deployed byte (1: deployed in the current phase) and the
  // battles the unit has fought in the current stage.
  virtual uint8_t GetDeployedByte() const { return IsDeployed() ? 1 : 0; }
  virtual int32_t GetBattleCounter() const { return 0; }

  // Skills: whether the unit is placed on the map now, how many skills it
  // has used, and the units a skill used by this unit can target now (the
  // map's player-turn rules; none unless the map gives them).
  virtual bool IsPlaced() const { return IsDeployed(); }
  virtual int32_t GetUsedSkillCount() const { return 0; }
  virtual void CollectSkillTargets(const Military::SkillRef& skill,
                                   std::vector<MapUnit*>* list) const {
    (void)skill;
    (void)list;
  }
};

// The campaign progress words and the running map.
class Environment {
 public:
  virtual ~Environment() = default;
  // Progress word 0..255 of the campaign flags.
  virtual uint32_t GetFlagWord(int index) const = 0;
  // Writes progress word 0..255. The words live in the campaign's flag
  // table, not in the environment object, hence const.
  virtual void SetFlagWord(int index, uint32_t value) const = 0;
  // True while a tactical map runs (its root task exists).
  virtual bool IsMapRunning() const = 0;
  // The current stage id (stage group x 10 + variant), 0 without a stage.
  virtual int32_t GetStageId() const = 0;
  // The stage's music number.
  virtual int16_t GetStageBgmNo() const = 0;
};

// Installs the environment (null: none); the caller keeps it alive.
void SetEnvironment(const Environment* environment);
// The progress word (0 without an environment).
uint32_t GetFlagWord(int index);
// Writes the progress word (nothing without an environment).
void SetFlagWord(int index, uint32_t value);
bool IsMapRunning();
int32_t GetStageId();
int16_t GetStageBgmNo();

}  // namespace GameState
