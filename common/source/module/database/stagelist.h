#pragma once
// The stage package "StageList.pkd": stages ('STGL'), quests ('QETL') and
// guest units ('GUTL', version first). Titles and quest texts come from
// the "StageList" string table.
//
// 'STGL': 8 count, 104-byte stage records from 12 sorted by the int32
// stage id at 0; each names its unit entries (12 bytes: spec id, a byte,
// 3 bytes) by a count at 36 and a record-relative offset at 40.
// 'QETL': 8 count, 108-byte quest records from 12 sorted by the uint16
// quest id at 92; seven lists of (record-relative offset, count): spec ids
// at 0/4, 8/12, 16/20, 64/68 and 72/76, int32 values at 28/32, uint16
// values at 56/60 and 80/84.
// 'GUTL': 8 count, 12-byte records from 12 (spec id, int32 index) sorted
// by spec id.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/recordview.h"

namespace Database {

class Stage : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 104;
  static constexpr size_t kUnitEntrySize = 12;

  // Stage group x 10 + variant.
  int32_t GetId() const { return S32(0); }
  int32_t GetField4() const { return S32(4); }
  int32_t GetField16() const { return S32(16); }
  // The score bonus a stage script may announce: the opening event
  // battle's (stage id ending in 1) at 12, every other stage's at 14.
  int16_t GetAnnounceBonus(bool eventBattle) const { return S16(eventBattle ? 12 : 14); }
  // The stage start's bonus: the base bonus, plus the level's bonus word
  // (GetLevelValue(level - 1)) for levels 1..3.
  int32_t GetBaseBonus() const { return S32(20); }
  int32_t GetBonus(int level) const {
    return GetBaseBonus() + (level >= 1 ? GetLevelValue(level - 1) : 0);
  }
  // Bit i (0..4): terrain aptitude i applies on the stage.
  uint8_t GetAptitudeBits() const { return U8(44); }
  int32_t GetUnitCount() const { return r_ && S32(36) > 0 ? S32(36) : 0; }
  // Unit entry i: the spec id and its byte; (none, 0) outside.
  std::pair<SpecId, uint8_t> GetUnit(int32_t i) const;
  uint16_t GetTitleIndex() const { return U16(46); }
  // The four-digit number of the stage's title movie and title music.
  int16_t GetTitleNumber() const { return S16(50); }
  const char* GetTitle() const;
  // "%03d_%03d" of (id / 1000, (id % 1000) / 10 x 10): 1010 -> "001_010".
  std::string GetFolderName() const;
  // id + 1, plus 1 more when the value at 16 is not positive.
  int32_t GetNextStageId() const;
  // id, plus 3 when byte 100 bit 0 is set.
  int32_t GetDisplayId() const;
  // Flag n (0..4) of byte 99.
  bool HasFlag(int n) const;
  int32_t GetLevelValue(int level) const;
  int8_t GetLevelByte(int level) const;
  int16_t GetMusicA(int i) const;
  int16_t GetMusicB(int i) const;
  int16_t GetPhaseMusic(int phase) const;
  int16_t GetPhaseValue1(int phase) const;
  int16_t GetPhaseValue2(int phase) const;
  // Empties the list, then appends (machine spec, byte) for every unit
  // entry that names an existing machine spec.
  void CollectUnits(std::vector<std::pair<MachineSpec, uint8_t>>* list) const;
};

class Quest : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 108;

  uint16_t GetId() const { return U16(92); }
  uint16_t GetContentPack() const { return U16(94); }
  uint8_t GetConditionKind() const { return U8(38); }
  SpecId GetTarget() const { return Id(40); }
  uint32_t GetSeriesValue() const { return U32(52); }
  int32_t GetValue88() const { return S32(88); }
  uint16_t GetValue102() const { return U16(102); }
  // The series word when the stored value is a series code, else 0.
  uint32_t GetSeries() const;
  // Entries of the five spec-id lists (0, 8, 16, 64, 72); none outside.
  SpecId GetIdList1(int32_t i) const { return IdAt(0, i); }
  SpecId GetIdList2(int32_t i) const { return IdAt(8, i); }
  SpecId GetIdList3(int32_t i) const { return IdAt(16, i); }
  SpecId GetIdList4(int32_t i) const { return IdAt(64, i); }
  SpecId GetIdList5(int32_t i) const { return IdAt(72, i); }
  int32_t GetIdListCount(int list) const;
  // Entries of the int32 list and the two uint16 lists; 0 outside.
  int32_t GetNumber(int32_t i) const;
  int32_t GetNumberCount() const { return ListCount(32); }
  uint16_t GetU16A(int32_t i) const;
  int32_t GetU16ACount() const { return ListCount(60); }
  uint16_t GetU16B(int32_t i) const;
  int32_t GetU16BCount() const { return ListCount(84); }
  // The item reward byte (entered as the number of items earned).
  uint8_t GetItemReward() const { return U8(105); }
  const char* GetText() const;
  uint16_t GetTextIndex() const { return U16(100); }
  // The quest list's texts (indices of the stage text table): the quest's
  // name and its reward; and the hidden flag (2: the texts stay masked
  // until the quest is cleared).
  uint16_t GetNameTextIndex() const { return U16(96); }
  uint16_t GetRewardTextIndex() const { return U16(98); }
  uint8_t GetHiddenFlag() const { return U8(104); }
  bool HasMultipleChoices() const { return ListCount(60) > 1 || ListCount(84) > 1; }
  bool IsEmptyTarget() const {
    return GetValue102() == 0 && GetValue88() == 0 && GetTarget().IsNone();
  }
  // False for the kinds the quest check leaves alone.
  bool IsCheckedKind() const;
  // The product id of the machine of entry i of the first list.
  SpecId GetFirstIdListSpec(int32_t i) const;

 private:
  int32_t ListCount(size_t countAt) const { return r_ && S32(countAt) > 0 ? S32(countAt) : 0; }
  const uint8_t* ListEntry(size_t offsetAt, int32_t i, size_t size) const;
  SpecId IdAt(size_t offsetAt, int32_t i) const;
};

Stage FindStage(int32_t id, bool roundDown);
Stage GetStageByIndex(int32_t index);
int32_t GetStageCount();
// Empties the list, then appends every stage whose int32 at 4 equals value.
void CollectStagesWithField4(int32_t value, std::vector<Stage>* list);
const char* GetStageTitle(const Stage& stage);
const char* GetStageText(int index);

Quest FindQuest(uint16_t id);
Quest GetQuest(int32_t index);
int32_t GetQuestCount();
bool QuestExists(uint16_t id);
// 0 when the value at 52 is a series code, else that value.
uint32_t CheckQuestSeries(const Quest& quest);

// The index value of a guest unit, -1 when absent.
int32_t FindGuestUnitIndex(const SpecId& id);

}  // namespace Database
