#pragma once
// What the title takes from the save information records of slots 0 to 11
// (32 bytes each; null or byte 29 set: no save): the quick-load candidate,
// whether slot 0 holds a save, and the title number of the newest save's
// stage.

#include <cstdint>

namespace Title {

inline constexpr int kSaveSlotCount = 12;
// Only these title numbers have a title movie and music.
inline constexpr int32_t kFirstTitleNumber = 1;
inline constexpr int32_t kLastTitleNumber = 9979;

struct SaveChoice {
  // The newest of slots 1 to 11 whose record is present and not marked
  // (byte 28 clear); on equal dates the lower slot. -1 when none.
  int quickLoadSlot = -1;
  // Slot 0's record is present.
  bool slotZeroHasSave = false;
  // With a save in slot 0: the stage id (offset 8) of the newer of slot 0
  // and the quick-load candidate (the candidate on equal dates).
  bool hasStage = false;
  int32_t stageId = 0;
};

SaveChoice ChooseSaves(const uint8_t* const (&records)[kSaveSlotCount]);

// The title number of a stage id: the signed title number of the stage
// record of the id rounded down to a multiple of 10; 0 when there is no
// such stage or the number lies outside 1..9979.
int32_t TitleNumberOfStage(int32_t stageId);

}  // namespace Title
