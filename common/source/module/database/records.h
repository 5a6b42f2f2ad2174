#pragma once
// The records of the owner pools: groups with their two teams, members
// (fielded units), machines, characters and option parts. Records never
// point at each other: every link is a 16-bit index into the pool named
// by the record's owner byte (0xFFFF: none), so pools are copied and saved
// as bytes. Every accessor tolerates missing records and out-of-range
// indices and answers null, 0, 0xFFFF, -1 or false without printing.
//
// Slots and blocks: a team has four slots, each with a member and, beside
// it, an SFS member (the carrier platform the slot's unit rides on). A
// machine of size class 5 takes two slots (an aligned pair), one of size
// class 6 the whole team; the member holding it sits in the first slot of
// its block and covers the others. Looking a slot up "resolved" answers
// the covering member for a covered slot; "exact" the slot's own member.
//
// Saved forms (little-endian, written field by field at fixed offsets with
// every padding byte zero): group 52 bytes, member 23, machine 49,
// character 123, option part 6. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/specid.h"

namespace SaveLoad {
class SaveStream;
}
namespace GameState {
class MapUnit;
struct WeaponUpgrade;
}  // namespace GameState
struct Army;

namespace Military {

inline constexpr uint16_t kNoIndex = 0xFFFF;
inline constexpr uint8_t kNoOwner = 4;
inline constexpr uint8_t kNoTeam = 0xFF;
inline constexpr int kPoolCount = 4;
inline constexpr int kTeamSlots = 4;
inline constexpr int kCrewSlots = 6;
inline constexpr int kNoCrewSlot = 6;

// Bit 0 of every record's flags.
inline constexpr uint8_t kInUse = 0x01;

struct Group;
struct GroupTeam;
struct Member;
struct Machine;
struct Character;
struct OptionPart;
struct MachineWeapon;
class Buffers;

// A skill, ability or learned skill in the hands of a character: the
// record of the ability list that carries its effect code (an effect
// record or a skill record) and its holder. Empty when either is missing;
// every accessor answers 0, null or false for an empty reference or a
// missing description.
struct SkillRef {
  Database::AbilityRecord effect;
  const Character* holder = nullptr;

  bool isEmpty() const { return !effect || holder == nullptr; }
  explicit operator bool() const { return !isEmpty(); }
  void clear() { *this = SkillRef(); }
  bool operator==(const SkillRef& other) const {
    return effect == other.effect && holder == other.holder;
  }

  uint16_t getEffectCode() const { return isEmpty() ? 0 : effect.GetId(); }
  Database::AbilityDescription getDescription() const {
    return isEmpty() ? Database::AbilityDescription() : effect.GetDescription();
  }
  // Both set and the description's condition kind equals kind.
  bool hasCondition(uint8_t kind) const {
    return !isEmpty() && getDescription() && getDescription().GetConditionKind() == kind;
  }
  // The activation test: condition kind n.
  bool isActive(uint8_t n) const { return hasCondition(n); }
  int16_t getValue() const { return getDescription().GetValue(); }
  int16_t getSecondValue() const { return getDescription().GetSecondValue(); }
  int8_t getCommandValue() const { return getDescription().GetCommandValue(); }
  int8_t getPerTurnValue() const { return getDescription().GetPerTurnValue(); }
  // The exclusivity group of an effect record (0 for a skill record).
  uint8_t getGroup() const;
  // The description's field at a named offset (see AbilityDescription).
  int32_t get(const Database::DescriptionField& field) const {
    return isEmpty() ? 0 : field(getDescription());
  }
  int16_t getThreshold() const { return getDescription().GetThreshold(); }
  // The threshold read as a flat amount within 16 bits.
  int16_t getFlatThreshold() const;
  int16_t getFlatValue() const;
  int8_t getAccuracy() const { return getDescription().GetAccuracy(); }
  int8_t getEvasion() const { return getDescription().GetEvasion(); }
  int8_t getMoveCorrection() const { return getDescription().GetMoveCorrection(); }
  // A skill used from the map (see AbilityDescription): target kind and
  // side, the grant flag, the description's condition kind as its kind,
  // HP recovery (50) and EN recovery (52) as ability values, the MP
  // increase in percent of the tension maximum (48), and the visual
  // effect with its alternate flag (id 0: none).
  uint8_t getTargetKind() const { return getDescription().GetSkillTargetKind(); }
  uint8_t getTargetSide() const { return getDescription().GetSkillTargetSide(); }
  bool grantsAbility() const { return !isEmpty() && getDescription().GrantsSkillAbility(); }
  bool isDescriptionKind(uint8_t kind) const { return hasCondition(kind); }
  int16_t getHpRecovery() const { return getDescription().GetHpRecovery(); }
  int16_t getEnRecovery() const { return getDescription().GetThreshold(); }
  int16_t getMpIncrease() const { return getDescription().GetTensionGain(); }
  uint16_t getEffectId(bool* alternate) const {
    const Database::AbilityDescription d = getDescription();
    if (alternate != nullptr) *alternate = d.IsSkillEffectAlternate();
    return d.GetSkillEffectId();
  }
  // Texts: the record's name, its description's text, and for effect
  // records the text at offset 6, the text class and the use note.
  const char* getName() const;
  const char* getDescriptionText() const;
  const char* getText6() const;
  std::string getKindText() const;
  const char* getCategoryText() const;
  // Effect records: the bytes at 8, 9 (text class) and 10 (use note).
  uint8_t getByte8() const;
  uint8_t getByte9() const;
  uint8_t getByte10() const;
  int16_t scaleByByte117(int32_t amount) const {
    return isEmpty() ? 0 : effect.scaleByByte117(amount);
  }
  // Weapon values: the critical bonus for the weapon's kind, its power
  // change against amount, its hit bonus and its range steps; 0 when the
  // weapon or the description is missing.
  int32_t getWeaponCriticalBonus(const MachineWeapon& weapon) const;
  int32_t getWeaponPowerChange(const MachineWeapon& weapon, int32_t amount) const;
  int32_t getWeaponHitBonus(const MachineWeapon& weapon) const;
  int32_t getWeaponRangeSteps(const MachineWeapon& weapon) const;

  // Whether the holder's place in its member and group lets the skill act.
  bool isEffective() const;
  // isEffective with the unconditional kind 0 (the "own condition" the
  // combat rules test).
  bool conditionHolds() const { return hasCondition(0) && isEffective(); }
};

// Two shared empty references: one for skills and abilities, one for
// learned skills. Both read as empty.
inline const SkillRef kNoSkill{};
inline const SkillRef kNoLearnedSkill{};

// A free-standing reference to a member: owner, a zero byte, index; empty
// as owner 4, index 0xFFFF.
struct MemberRef {
  uint8_t owner = kNoOwner;
  uint8_t zero = 0;
  uint16_t index = kNoIndex;

  Member* get() const;
  bool isEmpty() const { return owner == kNoOwner && index == kNoIndex; }
  void clear();
  // Points at the member (empty for null); the member it pointed at before
  // has both its references emptied first.
  void set(Member* member);
};

// One of the two teams of a group.
struct GroupTeam {
  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  uint16_t group = kNoIndex;
  uint16_t members[kTeamSlots] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};
  uint16_t sfs[kTeamSlots] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};

  void init(uint8_t owner);
  // Joins the group: owner and group index from it, and every slot and SFS
  // member follows. Null: the team is emptied and detached.
  void attach(Group* group);
  // Removes every slot member and SFS member.
  void reset();

  Group* getGroup() const;
  // 0 or 1, -1 when detached.
  int getIndex() const;
  Member* getMember(int slot, bool exact) const;
  Member* getOrCreateMember(int slot, bool exact, bool create);
  Member* getSfsMember(int slot) const;
  Member* getOrCreateSfsMember(int slot, bool create);
  // The n-th (1-based) member walking the slots, stepping by each found
  // member's slot width.
  Member* getMemberInOrder(int n) const;
  Member* getSfsMemberInOrder(int n) const;
  int countSlotMembers() const;
  int countSfsMembers() const;
  // The first slot whose member (resolved) or SFS member is the member.
  int indexOf(const Member* member) const;
  int getSlotCount() const;

  bool setMember(int slot, Member* member);
  bool setSfsMember(int slot, Member* member);
  bool removeMember(Member* member);
  // The slot at which the machine's block starts for slot n, or -1;
  // pilotSlot (optional) gets the slot of a pilot-only member inside the
  // block, -1 when none.
  int findSlot(int slot, const Machine* machine, int* pilotSlot) const;
  void fitLargeMachine(int slot, int width, int* start, int* pilotSlot) const;

  uint8_t getLeaderCommandValue() const;
};

// The 52-byte group record.
struct Group {
  static constexpr size_t kSavedSize = 52;

  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  uint8_t army = 6;  // Army index 0..5, 6 none
  uint16_t warship = kNoIndex;
  uint16_t master = kNoIndex;
  uint16_t masterSfs = kNoIndex;
  GroupTeam teams[2];
  uint8_t raid = 0;  // bit 0: a raid group

  void init(uint8_t owner);
  void release();
  Buffers* pool() const;
  uint16_t getIndex() const;

  void setArmy(const Army* army);
  bool setWarship(Member* member);
  bool setMaster(Member* member);
  bool setMasterSfs(Member* member);
  bool setMasterSfsFor(Member* master, Member* member) {
    (void)master;
    return setMasterSfs(member);
  }
  void removeMember(Member* member);
  Member* getWarship() const;
  Member* getMaster() const;
  Member* getMasterSfs() const;
  Member* getMasterSfsOrCreate(bool create);
  Member* getMasterSfsChecked(bool flag) const { return flag ? nullptr : getMasterSfs(); }
  // The warship member when it holds a machine or a pilot.
  Member* getUsedWarship() const;
  GroupTeam* getTeam(int i);
  const GroupTeam* getTeam(int i) const;
  GroupTeam* getTeamByNumber(int n) { return getTeam(n - 1); }
  int getTeamIndex(const GroupTeam* team) const;
  int getTeamCount() const;
  Member* getTeamMember(int slot, bool exact) const;
  Member* getOccupiedTeamMember(int n) const;
  Member* getFirstTeamMember() const;
  int countRaidMembers() const;
  bool hasCrewedLeader() const;
  bool isPlayerDeployable() const;
  bool isRaid() const { return (raid & 1u) != 0; }
  void setRaid(bool on);
  // Exchanges two groups of one pool and relinks their members.
  void swapGroup(Group* other);

  int countFreeSlots(int team) const;
  int countSlotsFor(int team, int slot, const Machine* machine) const;
  bool canPlaceMachine(int team, int slot, const Machine* machine) const;
  uint8_t getMaxSizeClass(int team, int slot, const Machine* machine) const;
  // Re-lays the group so that the machine gets its block at the slot.
  bool placeMachine(int team, int slot, Machine* machine, bool force, bool* changed);

  uint8_t getCaptainCommandValue() const;
  uint8_t getRaidCommandValue() const;

  void write(uint8_t* out) const;
  void read(const uint8_t* in);
};

// One fielded unit: its machine, six crew slots (slot 0 the pilot) and,
// during a stage, the link to its unit on the map.
struct Member {
  static constexpr size_t kSavedSize = 23;

  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  MemberRef rider;
  MemberRef mount;
  GameState::MapUnit* unit = nullptr;
  uint16_t machine = kNoIndex;
  uint16_t crew[kCrewSlots] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex, kNoIndex, kNoIndex};
  uint16_t group = kNoIndex;
  uint8_t team = kNoTeam;

  void init(uint8_t owner);
  Buffers* pool() const;
  uint16_t getIndex() const;
  bool isInUse() const { return (flags & kInUse) != 0; }

  void setCharacter(Character* character, int slot, bool swap);
  bool setMachine(Machine* machine, bool swap, bool* changed, bool force);
  void removeCharacter(Character* character);
  void dropMachine();
  void releaseContents();
  void release();
  void setUnit(GameState::MapUnit* unit);
  void clearUnit();
  void setRider(Member* member);
  void setMount(Member* member);
  void setGroup(Group* group);
  void setTeam(GroupTeam* team);
  // After the pilot or the machine changed: the machine takes the pilot's
  // form and, for a master or team leader, its conversion kind 8.
  void refreshMachineLink();

  Machine* getMachine() const;
  Character* getCharacter(int slot) const;
  Character* getPilot() const { return getCharacter(0); }
  Group* getGroup() const;
  GroupTeam* getTeam() const;
  Army* getArmy() const;
  // The exact slot of this member in its team (slot column), -1 when none.
  int getTeamSlot() const;
  int findCharacterSlot(const Character* character) const;
  int getSlotWidth() const;
  uint8_t getSizeClass() const;
  bool isWarship() const;
  bool isSfs() const;
  bool isCrewed() const;
  bool isGroupMaster() const;
  bool isTeamLeader() const;
  bool isPlayerArmy() const;
  bool hasRegularPilot() const;
  bool hasMachineOrPilot() const { return getMachine() != nullptr || getPilot() != nullptr; }
  Member* getSfsPartner(bool check) const;
  Member* getAttachedTo() const;
  uint8_t getMasterCommandValue() const;

  Database::MachineSpec getMachineSpec() const;
  Database::SpecId getMachineSpecId() const;
  int getTeamCapacity() const;
  int getWarshipSlotsPerTeam() const;
  int getMachineLevel() const;
  const char* getMachineName() const;
  // Switches machine ability slot 0..5 off (or back on).
  void setMachineAbilityLock(int slot, bool unlock);
  Database::SpecId getPilotSpecId() const;
  int getPilotLevel() const;
  Database::SpecId getPilotPictureId() const;
  int16_t getPilotTension() const;
  int16_t getPilotTensionMax() const;
  int getPilotTensionLevel() const;
  int32_t getPilotAwake() const;
  void setCrewSkillLock(int slot, int bit, bool unlock);
  Database::CharacterSpec getCrewSpec(int slot) const;
  Database::SpecId getCrewSpecId(int slot) const;
  void addDestroyCount(int32_t n);

  void write(uint8_t* out) const;
  void read(const uint8_t* in);
};

// A unit, warship or carrier platform. Its stats are computed on every
// read from the spec, the level, the growth points and the bonuses of
// its ability slots, fitted parts, pilot and live unit; nothing is
// cached. Every operation tolerates a missing spec, pilot, unit or table
// by answering its empty value.
struct Machine {
  static constexpr size_t kSavedSize = 49;
  static constexpr uint8_t kResetAll = 255;
  static constexpr int kAbilitySlots = 6;
  static constexpr int kPartSlots = 3;
  static constexpr int kMaxLevel = 99;
  static constexpr int kMaxMove = 15;

  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  uint16_t member = kNoIndex;
  uint8_t abilityOff = 0;
  // Bit 0 set only while an aptitude substitution is being computed.
  mutable uint8_t work = 0;
  Database::MachineSpec spec;
  int16_t level = 1;
  int32_t experience = 0;
  uint16_t parts[4] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};
  int32_t hpPoints = 0;
  int32_t enPoints = 0;
  int32_t attackPoints = 0;
  int32_t defensePoints = 0;
  int32_t mobilityPoints = 0;
  uint8_t lock = 0;

  void init(uint8_t owner);
  // abilityOff and work cleared. Mask bits 1-2: level 1, experience and
  // growth points 0 (for pool 0 also the roster entry's growth settings);
  // bit 0: the machine leaves the saved formations (pool 0) and its
  // member, its parts are detached and it becomes free without spec.
  void reset(uint8_t mask);
  Buffers* pool() const;
  uint16_t getIndex() const;
  Member* getMember() const;
  Group* getGroup() const;
  GroupTeam* getTeam() const;
  Army* getArmy() const;
  // The pilot (crew slot 0 of its member).
  Character* getPilot() const;
  GameState::MapUnit* getUnit() const;
  void setSpec(const Database::MachineSpec& spec, bool refresh);
  void setSpecPointer(const Database::MachineSpec& s, bool refresh) { setSpec(s, refresh); }
  Database::SpecId getSpecId() const { return spec.GetId(); }
  Database::SpecId getProductId() const { return spec.GetProductId(); }
  const char* getName() const { return spec.GetName(); }
  // 1 without spec or for a warship; 2 for size class 5; 4 for 6.
  int getSlotWidth() const;
  uint8_t getSizeClass() const { return spec.GetSizeClass(); }
  uint8_t getClassByte() const { return spec.GetClassByte(); }
  uint8_t getByte99() const { return spec.GetByte99(); }
  uint16_t getExperienceValue() const { return spec.GetExperienceValue(); }
  bool isWarship() const { return spec.IsWarship(); }
  bool isSfs() const { return spec.IsSfs(); }
  bool isSfsCapable() const { return spec.IsSfsCapable(); }
  // The trait bits of the spec (units only).
  uint16_t getTraitBits() const { return spec.GetTraitBits(); }

  // Weapons.
  int getWeaponCount() const { return spec.GetWeaponTotal(); }
  MachineWeapon getWeapon(int i) const;
  MachineWeapon findWeapon(uint8_t number) const;

  // Option parts: slots 0..2 (a fourth stays empty).
  OptionPart* getOptionPart(int slot) const;
  OptionPart* findOptionPart(uint16_t id) const;
  bool hasOptionPart(uint16_t id) const { return findOptionPart(id) != nullptr; }
  // Fits an in-use, fittable part allowed on this machine into slot 0..2
  // (a part fitted elsewhere leaves that machine first); null empties the
  // slot.
  void fitOptionPart(OptionPart* part, int slot);
  void clearSlot(int slot);
  void removeOptionPart(const OptionPart* part);
  // A view whose spec is not a fittable part takes this machine's owner
  // and binds to it.
  void bindView(OptionPart* view) const;
  bool canTakeAbility(const Database::AbilitySpec& ability) const;
  bool canTakeOptionPart(const OptionPart* part) const;
  // 0 when a part 840 or 841 is fitted, else a.
  int32_t hasNoBlockingPart(int32_t a) const;

  // Ability slots 0..5 as views bound to this machine (empty views for
  // empty slots).
  OptionPart getAbility(int slot) const;
  OptionPart findAbility(uint16_t id) const;
  // The n-th (from 1) active view among the six.
  OptionPart getActiveAbility(int n) const;
  int countActiveAbilities() const;
  bool hasActiveAbility(uint16_t id) const;
  // True when one of the ability slots or fitted parts would act on an
  // attack by `weapon` (its kind, and its attribute for the barrier
  // breaker) while the unit spends `enCost` on its own action and guards
  // or not: a barrier it can pay for, a reduction, or ability 340 against
  // attribute 34. The same conditions the receiver's defences apply.
  bool hasAbilityFor(const MachineWeapon& weapon, int32_t enCost, bool guard) const;
  void setAbilityOff(int slot, bool on);

  // Terrain aptitude 0..5 (6 none) for terrain 0..4.
  int getAptitude(int terrain, bool useAlternative) const;

  // Stats.
  int32_t getBaseHp() const;
  int32_t getBaseEn() const;
  int32_t getBaseAttack() const;
  int32_t getBaseDefense() const;
  int32_t getBaseMobility() const;
  int32_t getBaseMove() const;
  int32_t getHpBonus() const;
  int32_t getEnBonus() const;
  int32_t getAttackBonus() const;
  int32_t getDefenseBonus() const;
  int32_t getMobilityBonus() const;
  int8_t getMoveBonus() const;
  int32_t getMaxHp() const;
  int32_t getMaxEn() const;
  int32_t getAttack() const;
  int32_t getDefense() const;
  int32_t getMobility() const;
  int32_t getMove() const;
  // 999,999 for the enemy and secret armies, else 99,999.
  int32_t getHpCap() const;

  // Levels and experience.
  int32_t getNextLevelExp() const;
  // Levels gained (negative when lost).
  int addExperience(int32_t amount);
  void setLevel(int target, bool refill);
  // The level this machine would reach after gaining amount (computed on
  // the scratch machine of pool 3).
  int previewLevel(int32_t amount) const;

  // Growth points and the live unit's current values.
  void setHp(int32_t points);
  void setEn(int32_t points);
  void setUnitHp(int32_t v);
  void setUnitEn(int32_t v);
  int32_t getCurrentHp() const;
  int32_t getCurrentEn() const;

  // Forms.
  Database::MachineSpec getConversion(uint8_t kind) const { return spec.GetConversion(kind); }
  bool hasConversion(uint8_t kind) const { return spec.HasConversion(kind); }
  void convertTo(uint8_t kind);
  void convertBack(uint8_t kind);
  // The pilot's form (null: the base form) of a machine whose form
  // follows its pilot.
  void applyPilotForm(const Character* pilot);
  int getTeamCapacity() const;
  bool hasExtraAction() const;
  bool hasSecondExtraAction() const;
  int32_t getSaleValue() const { return spec.GetSaleValue(level); }
  Database::MachineGrowthRow getGrowthRow(bool allowPlayer) const;

  void write(uint8_t* out) const;
  void read(const uint8_t* in);
};

// An option part of a pool (fitted to at most one machine), and the same
// shape as a by-value view of a machine's ability entry. The spec is a
// 40-byte ability record or, for a view, an 8-byte machine-ability entry.
// Every accessor answers 0, null or false without a spec.
struct OptionPart {
  static constexpr size_t kSavedSize = 6;

  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  uint16_t reserved = kNoIndex;
  Database::AbilityRecord spec;
  uint16_t machine = kNoIndex;

  void init(uint8_t owner);
  void release();
  // The machine's index in the part's pool; a machine of another pool
  // changes nothing; null gives 0xFFFF.
  void attachTo(const Machine* machine);

  uint16_t getAbilityId() const { return spec ? spec.GetId() : 0; }
  Machine* getMachine() const;
  // Spec flag bit 0 (a part that can be fitted).
  bool isFittable() const { return spec.IsAlwaysActive(); }
  // The same bit read as the guard mark of an entry of an attack's used
  // abilities: the battle presentation ranks such an entry among the guard
  // abilities instead of the attack abilities.
  bool isGuard() const { return spec.IsAlwaysActive(); }
  // A fittable spec, or a machine ability bound to a machine.
  bool isActive() const;
  // isActive and the description's condition kind equals kind.
  bool isActiveKind(uint8_t kind) const;
  bool isInUse() const { return (flags & kInUse) != 0; }
  bool equals(const OptionPart& other) const;
  bool isTeamPart() const;
  bool isSpecial800() const;
  bool hasEffectA() const { return spec.hasBarrier(); }
  bool hasEffectB() const { return spec.hasReduction(); }
  bool hasEffectC() const { return spec.hasWeaponHitBonus(); }
  // A machine-stat correction (HP, EN, attack, defense or mobility), or
  // ability 1010.
  bool hasStatCorrection() const;
  // The placement rule: 0 nowhere, 1 not on warships, 2 only on
  // warships, other values anywhere (fittable 40-byte specs only).
  uint8_t getPlacement() const;
  int32_t getPriceValue() const;  // uint16 at 8 x 100, always-active specs
  int32_t getPrice() const;       // uint16 at 8 x 10, fittable parts
  uint8_t getKindBits() const;
  bool isKind4() const;
  bool hasDisplayedEffect() const;
  int32_t getDisplayCode() const;
  const char* getName() const;
  const char* getDescriptionText() const;
  // The description text, answered only for always-active specs.
  const char* getActiveDescriptionText() const;

  // Description fields.
  int32_t get(const Database::DescriptionField& field) const {
    return spec ? field(spec.GetDescription()) : 0;
  }
  int16_t getValue() const { return spec.GetDescription().GetValue(); }
  // The linked value: the value read as a flat amount.
  int32_t getLinkedValue() const;
  // The effect's value: a percentage, or above 1000 in magnitude a flat
  // amount (see abilityvalue.h).
  int16_t getEffectValue() const { return getValue(); }
  // The EN an ability used from the map costs: the flat part of its value
  // when its condition kind is 11 (a flat EN amount), else 0.
  int32_t getEnCost() const;
  // The threshold; for condition kind 11 its absolute value.
  int16_t getThreshold() const;
  uint8_t getEffectRange() const { return spec.GetDescription().GetEffectRange(); }
  int8_t getAccuracy() const { return spec.GetDescription().GetAccuracy(); }
  int8_t getEvasion() const { return spec.GetDescription().GetEvasion(); }
  // Weapon values as for skills; 0 without a weapon spec.
  int32_t getWeaponPowerChange(const MachineWeapon& weapon, int32_t amount) const;
  int32_t getWeaponHitBonus(const MachineWeapon& weapon) const;
  int32_t getWeaponCriticalBonus(const MachineWeapon& weapon) const;

  // The barrier value against weapon kind 1..7 that the part can pay for
  // now (its machine's live unit keeping at least the threshold's EN
  // after spending `spent`); 0 otherwise.
  int32_t getUsableValue(int kind, int32_t spent, bool ignoreSpecial) const;
  // The reduction value against weapon kind 1..7 when its condition
  // holds; 0 otherwise.
  int32_t getConditionalValue(int kind, int32_t spent, bool ignoreSpecial, bool allowKind11) const;

  void write(uint8_t* out) const;
  void read(const uint8_t* in);
};

// The empty view.
inline const OptionPart kNoOptionPart{};

// The first entry of the list whose kind byte (its owner byte) and ability
// id match; the list's end when none.
const OptionPart* FindOptionPart(const std::vector<OptionPart>& list, uint8_t kind, uint16_t id);

// One weapon of one machine, computed on demand (never stored): the
// weapon's power, costs, ranges and critical rate with every bonus of the
// machine, its parts, its pilot and its live unit. All operations answer
// 0, null or false without a weapon spec.
struct MachineWeapon {
  static constexpr int32_t kMaxPower = 99900;

  Database::WeaponSpec spec;
  const Machine* machine = nullptr;
  uint8_t minRange = 0;
  uint8_t maxRange = 0;
  const GameState::WeaponUpgrade* upgrade = nullptr;
  Database::RangeShape upgradeShape;

  MachineWeapon() = default;
  MachineWeapon(const Database::WeaponSpec& spec, const Machine* machine);

  explicit operator bool() const { return static_cast<bool>(spec); }
  uint8_t getMinRange() const { return minRange; }
  uint8_t getMaxRange() const { return maxRange; }
  // Power in units (hundreds x 100) with every bonus, at most 99,900;
  // doubled on request except for map weapons.
  int32_t getPower(bool doubled) const;
  int32_t getConsumeEn() const;
  int32_t getConsumeMp() const;
  int32_t getCriticalRate() const;
  int32_t getHitValue() const;
  int32_t getCountByte() const;
  Database::RangeShape getRangeShape() const;
  // Map weapons only: the second shape, the impact area placed round an
  // aim point (null for other weapons).
  Database::RangeShape getImpactRangeShape() const { return spec.GetMapRangeShape(); }
  uint8_t getAttribute() const { return spec.GetAttribute(); }
  std::pair<const char*, const char*> getAttributeText() const { return spec.GetAttributeTexts(); }
  int32_t getAttributeTextId() const { return spec.GetAttributeTextId(); }
  // The map hit effect by the weapon's attribute (the attribute text's id
  // doubles as the effect's number), 0 for attributes without one.
  int32_t getHitEffectId() const { return spec.GetAttributeTextId(); }
  // The extra hit effect by the weapon's kind, 0 for kinds without one.
  int32_t getExtraHitEffectId() const;
  uint8_t getKind() const { return spec.GetKind(); }
  const char* getKindName() const { return spec.GetKindName(); }
  uint8_t getIconKind() const { return spec.GetIconKind(); }
  uint8_t getWeaponNumber() const { return spec.GetNumber(); }
  uint8_t getByte25() const { return spec.GetByte25(); }
  uint8_t canUseOnTerrain(int n) const { return spec.GetTerrainSuitability(n); }
  bool hasTerrainFlag(int n) const {
    return n >= 0 && n < 8 && (spec.GetTerrainFlags() & (1u << n)) != 0;
  }
  uint8_t getRequiredTension() const;
  bool needsTension() const { return getRequiredTension() != 0; }
  bool isMapWeapon() const { return spec.IsMapWeapon(); }
  uint8_t getMapWeaponType() const { return spec.GetMapWeaponType(); }
  uint8_t getMapWeaponSubType() const { return spec.GetMapWeaponSubtype(); }
  uint8_t getMapWeaponParam1() const { return isMapWeapon() ? spec.GetHitValue() : 0; }
  // The aiming bytes of a map weapon (0 for any other weapon): the area
  // kind a shape without cells stands for (1 the whole map, 2 the user's
  // own footprint), whether the player turns the user to a direction
  // first (byte 30 is 1), and the aim mode (0 fixed area, 1 aim point,
  // 2 charge to a cell, 3 line to a cell).
  uint8_t getAreaKind() const { return isMapWeapon() ? spec.GetByte25() : 0; }
  bool isDirectional() const { return getMapWeaponParam1() == 1; }
  uint8_t getAimMode() const { return getMapWeaponParam2(); }
  // The target's carrier platform is hit as well (attributes 18 and 35).
  bool hitsMountToo() const { return isAttribute18or35(); }
  uint8_t getMapWeaponParam2() const { return isMapWeapon() ? spec.GetCriticalValue() : 0; }
  bool isKind12() const { return spec.IsKind12(); }
  bool isKind34() const { return spec.IsKind34(); }
  bool isKindOdd() const { return spec.IsKindOdd(); }
  bool isKindEven() const { return spec.IsKindEven(); }
  bool isAttribute18or35() const { return spec.IsAttribute18or35(); }
};

// Take machine index (character 0) of pool 3, reset it fully and give it
// the spec (no pilot refresh); null when pool 3 is missing.
Machine* PrepareScratchMachine(const Database::MachineSpec& spec, uint16_t index);
Character* PrepareScratchCharacter(const Database::CharacterSpec& spec);

// A pilot or crew member.
struct Character {
  static constexpr size_t kSavedSize = 123;
  static constexpr int kStatCount = 11;
  static constexpr int kAbilitySlots = 6;
  static constexpr int kLearnedSkills = 9;
  static constexpr int kMaxLevel = 99;
  static constexpr int16_t kTensionMax = 400;

  enum Stat : int {
    kShot,
    kMartial,
    kDefense,
    kResponse,
    kAwake,
    kCommand,
    kAssistance,
    kCommunication,
    kSteering,
    kMaintenance,
    kCharm
  };

  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  uint16_t member = kNoIndex;
  uint8_t abilityLocks = 0;
  uint16_t skillLocks = 0;
  // Bit 0 re-entry guard of effect conditions, bit 1 assume conditions;
  // changed by const evaluations, never saved.
  mutable uint8_t evaluation = 0;
  Database::CharacterSpec spec;
  int16_t level = 1;
  int32_t destroyCount = 0;
  int32_t experience = 0;
  int32_t levelGrowth[kStatCount] = {};
  int32_t training[kStatCount] = {};
  uint16_t abilities[kAbilitySlots] = {};
  uint8_t selectedSkill = 0;

  void init(uint8_t owner);
  // Clears the locks and evaluation flags; unless partial, the character
  // also leaves its member and becomes free without spec; then level 1
  // and everything it gained is gone.
  void reset(bool partial);
  void setSpec(const Database::CharacterSpec& spec, bool refresh);
  Buffers* pool() const;
  uint16_t getIndex() const;
  Member* getMember() const;
  Machine* getMachine() const;
  int getCrewSlot() const;
  GameState::MapUnit* getUnit() const;
  // Own index 0..24 of the player's own characters, -1 otherwise.
  int getMyIndex() const;
  bool isMyCharacter() const { return getMyIndex() >= 0; }

  // Stats: base (spec + growth + training, clamped), bonus (within the
  // stat's cap) and full (base + bonus, clamped).
  int32_t getBaseStat(int stat) const;
  int32_t getStatBonus(int stat) const;
  int32_t getStat(int stat) const;

  int32_t getNextLevelExp() const;
  int addExp(int32_t amount, std::vector<SkillRef>* newSkills, bool applyGrowth);
  void setLevel(int target, bool applyGrowth);
  void setExp(int32_t value);
  void addGrowthRow(int level);
  void removeGrowthRow(int level);
  void addTraining(int stat, int32_t n);
  // 0 when the machine holds an always-active ability 840 or the
  // character holds effect 4100; else the amount.
  int32_t adjustExpGain(int32_t amount) const;
  int levelAfterExp(int32_t amount) const;
  bool wouldLearnSkillAt(int level) const;
  int countLearnedSkills() const;

  int16_t getTension() const;
  int16_t getTensionMax() const { return spec ? kTensionMax : 0; }
  Database::TensionTable getTensionTable() const;
  int getTensionLevel() const;

  // Skills and abilities held by this character (empty: none).
  SkillRef makeSkillRef(const Database::AbilityRecord& record) const;
  SkillRef getInnateSkill(int i) const;
  SkillRef getInnateSkillByNumber(int n) const;
  int countInnateSkills() const;
  SkillRef findInnateSkill(uint16_t code) const;
  SkillRef getEquippedAbility(int i) const;
  SkillRef getEquippedAbilityByNumber(int n) const;
  int countEquippedAbilities() const;
  int countFreeAbilitySlots() const;
  SkillRef findEquippedAbility(uint16_t code) const;
  SkillRef findSkill(uint16_t code) const;
  bool hasEffect(uint16_t code) const { return !findSkill(code).isEmpty(); }
  SkillRef getLearnedSkill(int i) const;
  int findLearnedSkillIndex(const SkillRef& skill) const;
  // The contribution of one of its effects to the value `field` reads,
  // scaled against base (percent or flat), when the effect's condition
  // holds for this character.
  int32_t evaluateEffect(const SkillRef& effect, const Database::DescriptionField& field,
                         int32_t base) const;
  // The same gate for byte-valued fields, without scaling.
  int8_t evaluateEffectRaw(const SkillRef& effect, const Database::DescriptionField& field) const;
  // Over the three innate skills and the ability slots; negative
  // contributions are left out while the character holds effect 3440 or
  // 3620.
  int32_t sumEffects(const Database::DescriptionField& field, int32_t base) const;
  int8_t sumEffectsRaw(const Database::DescriptionField& field) const;
  // The stat bonus of the skills and abilities to stat k against base b.
  int32_t sumEffects(int stat, int32_t base) const {
    return sumEffects(Database::DescriptionField::Stat(stat), base);
  }
  // Over its machine's active ability entries (each id once) and its
  // fitted parts of condition kind 0.
  int32_t sumMachineEntries(const Database::DescriptionField& field, int32_t base) const;
  // Ability 620 counts when assuming conditions or at tension level 3
  // (with effect 2280 or 3840) or 4.
  bool isTensionEntryActive(const OptionPart& entry) const;
  int32_t getAmplifier(int32_t amount) const;
  // Set while a caller rates a unit's potential: conditional effects
  // count as met.
  void setAssumeConditions(bool on) const;
  bool isAssumingConditions() const { return (evaluation & 0x02) != 0; }
  bool canEquip(const Database::AbilityEffectSpec& effect) const;
  bool equipAbility(uint16_t id);
  void setAbilitySlot(uint16_t id, int slot);
  void removeAbilityAt(int slot) { setAbilitySlot(0, slot); }
  void setAbilityLock(int slot, bool unlock);
  void setAllAbilityLocks(bool unlock);
  void setSkillLock(int bit, bool unlock);
  int16_t getSkillCommandValue() const;

  Database::SpecId getSpecId() const { return spec ? spec.GetId() : Database::SpecId{}; }
  uint16_t getSpecYield() const { return spec.GetExperienceValue(); }
  bool isRegularCharacter() const { return spec && spec.IsRegular(); }
  bool isGenericSpec() const { return spec.IsGeneric(); }
  bool isSpecialSpec() const { return spec.IsFixedGeneric(); }
  bool isPlayerArmy() const;
  const char* getName() const;
  Database::SpecId getPictureId() const;
  Database::SpecId getSecondPictureId() const;
  // Whose voice lines the character speaks: an own character the voice
  // its player chose, any other its own spec.
  Database::SpecId getVoiceId() const;
  int16_t getBgmNo() const;
  int16_t getSecondBgmNo() const;
  int16_t getStageBgmForArmy() const;
  void setDestroyCount(int32_t n);
  int32_t getTotalDestroyCount() const;

  void write(uint8_t* out) const;
  void read(const uint8_t* in);
};

// Ability slots 0..4, and 5 while campaign word 80 is 1 or more.
int GetAbilitySlotCount();

// The index of a record in the pool named by another record's owner byte
// (how a record computes the index it stores for another); 0xFFFF when
// the record is not in that pool.
template <typename Any, typename Record>
uint16_t indexOf(const Any* anyRecord, const Record* record);

}  // namespace Military
