#pragma once
// The owner pools: four fixed-capacity stores of game records (groups,
// members, machines, characters, option parts). Every record of the game
// state lives in exactly one pool and refers to others by a 16-bit index
// into the pool named by its owner byte (0xFFFF: none).
//
// | pool | groups | members | machines | characters | option parts | own characters |
// | 0    | 4      | 76      | 2300     | 800        | 1200         | 25             |
// | 1    | 450    | 500     | 500      | 500        | 166          | 0              |
// | 2    | 4      | 76      | 2300     | 800        | 1200         | 25             |
// | 3    | 1      | 1       | 3        | 1          | 0            | 0              |
//
// Pool 0 is the player's force, pool 1 the other armies on the tactical
// map, pool 2 a copy of pool 0 taken at stage start, pool 3 a scratch set.
// The five arrays of a pool lie in one block allocated at start-up.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Military {

inline constexpr uint16_t kNoIndex = 0xFFFF;
inline constexpr uint8_t kNoOwner = 4;
inline constexpr int kPoolCount = 4;

// Bit 0 of every record's flags.
inline constexpr uint8_t kInUse = 0x01;

// A free-standing reference to a member: owner, a zero byte, index.
struct MemberRef {
  uint8_t owner = kNoOwner;
  uint8_t zero = 0;
  uint16_t index = kNoIndex;
};

// One of the two teams of a group: four slots with the SFS member each
// slot's unit rides on.
struct GroupTeam {
  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  uint16_t group = kNoIndex;
  uint16_t members[4] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};
  uint16_t sfs[4] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};
};

// The 52-byte group record; its memory layout is also its saved form.
struct Group {
  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  uint8_t army = 6;  // Army index 0..5, 6 none
  uint8_t padding0 = 0;
  uint16_t warship = kNoIndex;
  uint16_t master = kNoIndex;
  uint16_t masterSfs = kNoIndex;
  GroupTeam teams[2];
  uint8_t raid = 0;  // bit 0: a raid group
  uint8_t padding1 = 0;
};
static_assert(sizeof(GroupTeam) == 20);
static_assert(sizeof(Group) == 52);

// One fielded unit: its machine, six crew slots (slot 0 the pilot) and,
// during a stage, the link to its unit on the map.
struct Member {
  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  MemberRef rider;
  MemberRef mount;
  void* unit = nullptr;  // the tactical map's unit, null outside a stage
  uint16_t machine = kNoIndex;
  uint16_t crew[6] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex, kNoIndex, kNoIndex};
  uint16_t group = kNoIndex;
  uint8_t team = 0xFF;
};

// A unit, warship or carrier platform.
struct Machine {
  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  uint16_t member = kNoIndex;
  uint8_t abilityOff = 0;
  uint8_t work = 0;
  const uint8_t* spec = nullptr;  // machine spec record, null: empty
  int16_t level = 1;
  int32_t experience = 0;
  uint16_t parts[4] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};
  int32_t hpPoints = 0;
  int32_t enPoints = 0;
  int32_t attackPoints = 0;
  int32_t defensePoints = 0;
  int32_t mobilityPoints = 0;
  uint8_t lock = 0;
};

// A pilot or crew member.
struct Character {
  static constexpr int kStatCount = 11;
  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  uint16_t member = kNoIndex;
  uint8_t abilityLocks = 0;
  uint16_t skillLocks = 0;
  uint8_t evaluation = 0;
  const uint8_t* spec = nullptr;  // character spec record, null: none
  int16_t level = 1;
  int32_t destroyCount = 0;
  int32_t experience = 0;
  int32_t levelGrowth[kStatCount] = {};
  int32_t training[kStatCount] = {};
  uint16_t abilities[6] = {};
  uint8_t selectedSkill = 0;
};

// An option part fitted to a machine (or lying in stock).
struct OptionPart {
  uint8_t owner = kNoOwner;
  uint8_t flags = 0;
  const uint8_t* spec = nullptr;  // ability spec record, null: empty
  uint16_t machine = kNoIndex;
};

class Buffers {
 public:
  struct Capacities {
    uint16_t groups, members, machines, characters, optionParts;
  };

  Buffers() = default;
  ~Buffers() { release(); }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;

  // Frees any previous block, allocates one block for the five arrays and
  // sets every record to its fresh state with this pool's index as
  // owner. False when the block cannot be allocated.
  bool create(const Capacities& capacities, uint16_t ownCharacters);
  // Frees the block and zeroes the header.
  void release();
  // Returns every record to its fresh state; pool 0 keeps the army of
  // its groups.
  void clear();

  // Pool 0..3; null for 4 and above.
  static Buffers* get(uint8_t owner);
  // 0..3 from the pool's place, 4 for null or a foreign object.
  static uint8_t getOwnerIndex(const Buffers* pool);

  const Capacities& capacities() const { return capacities_; }
  uint16_t ownCharacterCount() const { return ownCharacters_; }
  // Bytes of the pool's block, the group array rounded up to 8 bytes.
  size_t blockSize() const { return blockSize_; }

  // Record of an index, null at or beyond the capacity.
  Group* getGroup(uint16_t index) const;
  Member* getMember(uint16_t index) const;
  Machine* getMachine(uint16_t index) const;
  Character* getCharacter(uint16_t index) const;
  OptionPart* getOptionPart(uint16_t index) const;

  // The first record whose in-use bit is clear (characters from the
  // own-character count on), marked in use; null when none is free.
  Group* allocGroup();
  Member* allocMember();
  Machine* allocMachine();
  Character* allocCharacter();
  OptionPart* allocOptionPart();

  // Index of a record of this pool, 0xFFFF otherwise.
  uint16_t indexOfGroup(const Group* record) const;
  uint16_t indexOfMember(const Member* record) const;
  uint16_t indexOfMachine(const Machine* record) const;
  uint16_t indexOfCharacter(const Character* record) const;
  uint16_t indexOfOptionPart(const OptionPart* record) const;

  // Own character i of pool 0 (i below the own-character count), else
  // null.
  Character* getMyCharacter(uint16_t i) const;

  // Every group of the pool joins the army 0..5 (nothing for others).
  void assignGroupsToArmy(uint8_t army);

 private:
  void initRecords();

  Capacities capacities_{0, 0, 0, 0, 0};
  uint16_t ownCharacters_ = 0;
  std::unique_ptr<std::byte[]> block_;
  size_t blockSize_ = 0;
  Group* groups_ = nullptr;
  Member* members_ = nullptr;
  Machine* machines_ = nullptr;
  Character* characters_ = nullptr;
  OptionPart* optionParts_ = nullptr;
};

}  // namespace Military

namespace GameState {

// Creates the four pools in order and wires the scratch set (member 0 of
// pool 3 with machine 0 and character 0 as pilot, in slot 1 of team 0 of
// group 0). False when a block cannot be allocated. Start-up, after the
// army table and the master data.
bool initPools();
// Frees each pool's block and zeroes its header (shutdown). Safe when
// never created.
void releasePools();

}  // namespace GameState
