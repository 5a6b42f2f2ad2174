#pragma once
// The act-ability effect list "data/tmap/resident/ActAbilityEffectList.cdb":
// for a character, the two map effects played when its special ability
// takes effect on the map (one per variant). The map's start-up reads it
// once; the root task holds it and answers look-ups.
//
// File (little-endian): the magic 0x4141454C (the bytes "LEAA"), the
// version (0x01010000; any 0x0101xxxx is accepted), the record count n,
// then n records of 16 bytes sorted by character id: the id's two words,
// the first variant's effect id, the second variant's. A file whose
// header, count or order does not hold is refused as a whole. Main thread
// only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/source/module/database/specid.h"

namespace TMap {

class ActAbilityEffectList {
 public:
  static constexpr const char* kFileName = "ActAbilityEffectList.cdb";
  static constexpr uint32_t kMagic = 0x4141454Cu;
  static constexpr uint32_t kVersion = 0x01010000u;

  // Replaces the records by those of the image; false (the list left
  // empty) for a missing or refused image.
  bool Read(const uint8_t* image, size_t size);
  // The effect id of the character's first or second variant; 0 when the
  // character is not listed or the list is empty.
  uint32_t FindEffect(const Database::SpecId& character, bool secondVariant) const;
  bool IsLoaded() const { return loaded_; }
  size_t GetCount() const { return records_.size(); }

 private:
  struct Record {
    Database::SpecId character;
    uint32_t effects[2] = {};
  };
  std::vector<Record> records_;
  bool loaded_ = false;
};

// The running map's act-ability effect list (the root task's while the
// map runs), for the map tasks that play a character's ability effect;
// null outside the map.
const ActAbilityEffectList* GetMapActAbilityEffectList();
void SetMapActAbilityEffectList(const ActAbilityEffectList* list);

}  // namespace TMap
