#pragma once
// The owner pools: four fixed-capacity stores of game records (groups,
// members, machines, characters, option parts). Every record of the game
// state lives in exactly one pool and refers to others by a 16-bit index
// into the pool named by its owner byte (0xFFFF: none); records are in
// records.h.
//
// | pool | groups | members | machines | characters | option parts | own characters |
// | 0    | 4      | 76      | 2300     | 800        | 1200         | 25             |
// | 1    | 450    | 500     | 500      | 500        | 166          | 0              |
// | 2    | 4      | 76      | 2300     | 800        | 1200         | 25             |
// | 3    | 1      | 1       | 3        | 1          | 0            | 0              |
//
// Pool 0 is the player's force, pool 1 the other armies on the tactical
// map, pool 2 a copy of pool 0 taken at stage start, pool 3 a scratch set
// for what-if computations. The five arrays of a pool lie in one block
// allocated at start-up.
//
// A pool is one section of the main save: the groups (52 bytes each, the
// array rounded up to 8 bytes), then for members, machines, characters
// and option parts a uint32 byte count and the records (23, 49, 123 and 6
// bytes). Reading takes the records by the pool's own capacities.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/source/module/database/records.h"

namespace Military {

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
  // Releases every record; pool 0's groups stay in the army group 0 had.
  void clear();
  // Reads or writes the pool by the stream's direction.
  void serialize(SaveLoad::SaveStream& stream);
  // clear, then serialize.
  void load(SaveLoad::SaveStream& stream);
  // Checks this pool's section of a save at the cursor of a reading
  // stream without changing any pool: the four byte counts must be those
  // of this pool's capacities, and every record must name a pool (or none)
  // as its owner and link only to records inside that pool's capacities.
  // Prints what is wrong ("## Military::Buffers::checkSerialized - ...")
  // and answers false for a section that is cut short, counted otherwise
  // or linked out of its pools. The cursor moves past what was read.
  bool checkSerialized(SaveLoad::SaveStream& stream) const;
  // Byte copy of the first min(capacities) records of each kind from the
  // source; copied groups, teams, members, machines and option parts take
  // this pool's owner byte, characters keep theirs.
  void copyFrom(const Buffers& source);

  // Pool 0..3; null for 4 and above.
  static Buffers* get(uint8_t owner);
  // 0..3 from the pool's place, 4 for null or a foreign object.
  static uint8_t getOwnerIndex(const Buffers* pool);

  const Capacities& capacities() const { return capacities_; }
  uint16_t ownCharacterCount() const { return ownCharacters_; }
  // Bytes of the pool's block, the group array rounded up to 8 bytes.
  size_t blockSize() const { return blockSize_; }
  // Bytes of the pool's section of a save.
  size_t serializedSize() const;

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
  uint16_t indexOfRecord(const Group* r) const { return indexOfGroup(r); }
  uint16_t indexOfRecord(const Member* r) const { return indexOfMember(r); }
  uint16_t indexOfRecord(const Machine* r) const { return indexOfMachine(r); }
  uint16_t indexOfRecord(const Character* r) const { return indexOfCharacter(r); }
  uint16_t indexOfRecord(const OptionPart* r) const { return indexOfOptionPart(r); }

  // Own character i of pool 0 (i below the own-character count), else
  // null; its index, or 0xFFFF for any other character or pool.
  Character* getMyCharacter(uint16_t i) const;
  uint16_t getMyCharacterIndex(const Character* character) const;
  bool isMyCharacter(const Character* character) const {
    return getMyCharacterIndex(character) != kNoIndex;
  }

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

template <typename Any, typename Record>
uint16_t indexOf(const Any* anyRecord, const Record* record) {
  const Buffers* pool = Buffers::get(anyRecord != nullptr ? anyRecord->owner : kNoOwner);
  return pool != nullptr ? pool->indexOfRecord(record) : kNoIndex;
}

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
