#include "common/source/module/title/titlesaves.h"

#include "common/source/module/database/stagelist.h"
#include "common/source/module/flow/savetasks.h"

namespace Title {
namespace {

constexpr int kMarkedByte = 28;
constexpr int kEmptyByte = 29;
constexpr int kStageOffset = 8;

bool IsPresent(const uint8_t* record) { return record != nullptr && record[kEmptyByte] == 0; }

int32_t StageOf(const uint8_t* record) {
  const uint8_t* p = record + kStageOffset;
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

SaveChoice ChooseSaves(const uint8_t* const (&records)[kSaveSlotCount]) {
  SaveChoice choice;
  const uint8_t* newest = nullptr;
  for (int slot = 1; slot < kSaveSlotCount; ++slot) {
    const uint8_t* record = records[slot];
    if (!IsPresent(record) || record[kMarkedByte] != 0) continue;
    // Strictly newer only: on equal dates the lower slot stays.
    if (newest == nullptr || SaveLoad::IsSaveInfoOlder(newest, record)) {
      newest = record;
      choice.quickLoadSlot = slot;
    }
  }
  choice.slotZeroHasSave = IsPresent(records[0]);
  if (choice.slotZeroHasSave) {
    const uint8_t* source =
        newest != nullptr && !SaveLoad::IsSaveInfoOlder(newest, records[0]) ? newest : records[0];
    choice.hasStage = true;
    choice.stageId = StageOf(source);
  }
  return choice;
}

int32_t TitleNumberOfStage(int32_t stageId) {
  const Database::Stage stage = Database::FindStage(stageId, true);
  if (!stage) return 0;
  const int32_t number = stage.GetTitleNumber();
  return number >= kFirstTitleNumber && number <= kLastTitleNumber ? number : 0;
}

}  // namespace Title
