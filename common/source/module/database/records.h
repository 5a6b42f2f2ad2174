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
}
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
class Buffers;

// A skill, ability or learned skill in the hands of a character: the
// record of the ability list that carries its effect code (an effect
// record or a skill record) and its holder. Empty when either is missing.
struct SkillRef {
  Database::AbilityRecord effect;
  const Character* holder = nullptr;

  bool isEmpty() const { return !effect || holder == nullptr; }
  explicit operator bool() const { return !isEmpty(); }
  void clear() { *this = SkillRef(); }
  uint16_t getEffectCode() const { return isEmpty() ? 0 : effect.GetId(); }
  Database::AbilityDescription getDescription() const {
    return isEmpty() ? Database::AbilityDescription() : effect.GetDescription();
  }
  bool hasCondition(uint8_t kind) const {
    return !isEmpty() && getDescription() && getDescription().GetConditionKind() == kind;
  }
  int16_t getValue() const { return getDescription().GetValue(); }
  int16_t getSecondValue() const { return getDescription().GetSecondValue(); }
  int8_t getCommandValue() const { return getDescription().GetCommandValue(); }
  int8_t getPerTurnValue() const { return getDescription().GetPerTurnValue(); }
  bool operator==(const SkillRef& other) const {
    return effect == other.effect && holder == other.holder;
  }
};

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

// A unit, warship or carrier platform.
struct Machine {
  static constexpr size_t kSavedSize = 49;
  static constexpr uint8_t kResetAll = 255;

  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  uint16_t member = kNoIndex;
  uint8_t abilityOff = 0;
  uint8_t work = 0;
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
  // Mask bits 1-2: level, experience and growth points back to their start;
  // bit 0: the machine leaves its member, its parts are detached and it
  // becomes free without spec.
  void reset(uint8_t mask);
  Buffers* pool() const;
  uint16_t getIndex() const;
  Member* getMember() const;
  Group* getGroup() const;
  GroupTeam* getTeam() const;
  Army* getArmy() const;
  void setSpec(const Database::MachineSpec& spec, bool refresh);
  // 1 without spec or for a warship; 2 for size class 5; 4 for 6.
  int getSlotWidth() const;
  uint8_t getSizeClass() const { return spec.GetSizeClass(); }
  bool isWarship() const { return spec.IsWarship(); }
  bool isSfs() const { return spec.IsSfs(); }
  void convertTo(uint8_t kind);
  void convertBack(uint8_t kind);
  // The pilot's form (null: the base form) of a machine whose form
  // follows its pilot.
  void applyPilotForm(const Character* pilot);
  int getTeamCapacity() const;
  Database::MachineGrowthRow getGrowthRow(bool allowPlayer) const;

  void write(uint8_t* out) const;
  void read(const uint8_t* in);
};

// An option part (or an ability instance) fitted to at most one machine.
struct OptionPart {
  static constexpr size_t kSavedSize = 6;

  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  Database::AbilityRecord spec;
  uint16_t machine = kNoIndex;

  void init(uint8_t owner);
  void release();
  void attachTo(const Machine* machine);

  void write(uint8_t* out) const;
  void read(const uint8_t* in);
};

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
  uint8_t evaluation = 0;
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
  // The bonus of the innate skills and abilities to a stat with base b:
  // each effect's per-stat value scaled against b (negative ones left out
  // while the character holds effect 3440 or 3620), then the amplifier.
  int32_t sumEffects(int stat, int32_t base) const;
  int32_t getAmplifier(int32_t amount) const;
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
