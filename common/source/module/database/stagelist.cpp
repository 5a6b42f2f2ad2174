#include "common/source/module/database/stagelist.h"

#include <cstdio>

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/tablecheck.h"

namespace Database {
namespace {

constexpr size_t kRecords = 12;
constexpr size_t kGuestSize = 12;
constexpr int kLevels = 3;
constexpr int kMusicSets = 4;
constexpr int kPhaseMusics = 5;
constexpr int kPhaseValues = 4;
constexpr int kStageFlags = 5;

RecordArray Records(Table table, size_t size) {
  const uint8_t* blob = GetTable(table);
  if (blob == nullptr) return {};
  return RecordArray{blob + kRecords, ReadS32(blob, 8), size};
}

// The list pairs (offset field, count field, entry size) of a quest.
struct QuestList {
  size_t offsetAt;
  size_t entrySize;
  const char* what;
};
constexpr QuestList kQuestLists[] = {
    {0, 8, "first id list"},  {8, 8, "second id list"},   {16, 8, "third id list"},
    {28, 4, "number list"},   {56, 2, "first u16 list"},  {64, 8, "fourth id list"},
    {72, 8, "fifth id list"}, {80, 2, "second u16 list"},
};

// Quest condition kinds that the quest check does not evaluate.
constexpr uint8_t kUncheckedKinds[] = {2, 3, 25, 71, 81, 82, 83, 91, 93, 94, 96, 99};

}  // namespace

std::pair<SpecId, uint8_t> Stage::GetUnit(int32_t i) const {
  if (!r_ || i < 0 || i >= GetUnitCount()) return {SpecId{}, 0};
  const uint8_t* entry = r_ + S32(40) + kUnitEntrySize * static_cast<size_t>(i);
  return {ReadSpecId(entry, 0), entry[8]};
}
const char* Stage::GetTitle() const {
  return r_ ? GetTableText(kStageText, GetTitleIndex()) : nullptr;
}
std::string Stage::GetFolderName() const {
  char text[32];
  const int32_t id = GetId();
  std::snprintf(text, sizeof(text), "%03d_%03d", id / 1000, (id % 1000) / 10 * 10);
  return text;
}
int32_t Stage::GetNextStageId() const { return GetId() + 1 + (GetField16() <= 0 ? 1 : 0); }
int32_t Stage::GetDisplayId() const { return GetId() + ((U8(100) & 1u) ? 3 : 0); }
bool Stage::HasFlag(int n) const { return n >= 0 && n < kStageFlags && ((U8(99) >> n) & 1u); }
int32_t Stage::GetLevelValue(int level) const {
  return level >= 0 && level < kLevels ? S32(24 + 4 * static_cast<size_t>(level)) : 0;
}
int8_t Stage::GetLevelByte(int level) const {
  return level >= 0 && level < kLevels ? S8(96 + static_cast<size_t>(level)) : 0;
}
int16_t Stage::GetMusicA(int i) const {
  return i >= 0 && i < kMusicSets ? S16(52 + 2 * static_cast<size_t>(i)) : 0;
}
int16_t Stage::GetMusicB(int i) const {
  return i >= 0 && i < kMusicSets ? S16(60 + 2 * static_cast<size_t>(i)) : 0;
}
int16_t Stage::GetPhaseMusic(int phase) const {
  return phase >= 0 && phase < kPhaseMusics ? S16(68 + 2 * static_cast<size_t>(phase)) : 0;
}
int16_t Stage::GetPhaseValue1(int phase) const {
  return phase >= 0 && phase < kPhaseValues ? S16(78 + 2 * static_cast<size_t>(phase)) : 0;
}
int16_t Stage::GetPhaseValue2(int phase) const {
  return phase >= 0 && phase < kPhaseValues ? S16(86 + 2 * static_cast<size_t>(phase)) : 0;
}
void Stage::CollectUnits(std::vector<std::pair<MachineSpec, uint8_t>>* list) const {
  if (list == nullptr) return;
  list->clear();
  for (int32_t i = 0; i < GetUnitCount(); ++i) {
    const auto [id, value] = GetUnit(i);
    const MachineSpec spec = FindMachineSpec(id);
    if (spec) list->emplace_back(spec, value);
  }
}

const uint8_t* Quest::ListEntry(size_t offsetAt, int32_t i, size_t size) const {
  if (!r_ || i < 0 || i >= ListCount(offsetAt + 4)) return nullptr;
  return r_ + S32(offsetAt) + size * static_cast<size_t>(i);
}
SpecId Quest::IdAt(size_t offsetAt, int32_t i) const {
  const uint8_t* entry = ListEntry(offsetAt, i, 8);
  return entry ? ReadSpecId(entry, 0) : SpecId{};
}
int32_t Quest::GetIdListCount(int list) const {
  static constexpr size_t kCountAt[] = {4, 12, 20, 68, 76};
  return list >= 1 && list <= 5 ? ListCount(kCountAt[list - 1]) : 0;
}
int32_t Quest::GetNumber(int32_t i) const {
  const uint8_t* entry = ListEntry(28, i, 4);
  return entry ? ReadS32(entry, 0) : 0;
}
uint16_t Quest::GetU16A(int32_t i) const {
  const uint8_t* entry = ListEntry(56, i, 2);
  return entry ? ReadU16(entry, 0) : 0;
}
uint16_t Quest::GetU16B(int32_t i) const {
  const uint8_t* entry = ListEntry(80, i, 2);
  return entry ? ReadU16(entry, 0) : 0;
}
uint32_t Quest::GetSeries() const {
  if (!r_) return 0;
  const uint32_t value = GetSeriesValue();
  return parseSeriesCode(formatSeriesCode(value).c_str(), false) != 0 ? value : 0;
}
const char* Quest::GetText() const { return r_ ? GetTableText(kStageText, U16(100)) : nullptr; }
bool Quest::IsCheckedKind() const {
  for (uint8_t kind : kUncheckedKinds) {
    if (GetConditionKind() == kind) return false;
  }
  return true;
}
SpecId Quest::GetFirstIdListSpec(int32_t i) const {
  return FindMachineSpec(GetIdList1(i)).GetProductId();
}

Stage FindStage(int32_t id, bool roundDown) {
  if (roundDown) id = id / 10 * 10;
  const RecordArray a = Records(kStageList, Stage::kSize);
  return Stage(Bisect(a.base, a.count, a.size,
                      [id](const uint8_t* r) { return CompareKeys(id, ReadS32(r, 0)); }));
}
Stage GetStageByIndex(int32_t index) { return Stage(Records(kStageList, Stage::kSize).At(index)); }
int32_t GetStageCount() { return Records(kStageList, Stage::kSize).count; }
void CollectStagesWithField4(int32_t value, std::vector<Stage>* list) {
  if (list == nullptr) return;
  list->clear();
  const RecordArray a = Records(kStageList, Stage::kSize);
  for (int32_t i = 0; i < a.count; ++i) {
    if (ReadS32(a.At(i), 4) == value) list->emplace_back(a.At(i));
  }
}
const char* GetStageTitle(const Stage& stage) { return stage.GetTitle(); }
const char* GetStageText(int index) { return GetTableText(kStageText, index); }

Quest FindQuest(uint16_t id) {
  const RecordArray a = Records(kQuestList, Quest::kSize);
  return Quest(Bisect(a.base, a.count, a.size,
                      [id](const uint8_t* r) { return CompareKeys(id, ReadU16(r, 92)); }));
}
Quest GetQuest(int32_t index) { return Quest(Records(kQuestList, Quest::kSize).At(index)); }
int32_t GetQuestCount() { return Records(kQuestList, Quest::kSize).count; }
bool QuestExists(uint16_t id) { return static_cast<bool>(FindQuest(id)); }
uint32_t CheckQuestSeries(const Quest& quest) {
  return quest.GetSeries() != 0 ? 0 : quest.GetSeriesValue();
}

int32_t FindGuestUnitIndex(const SpecId& id) {
  const RecordArray a = Records(kGuestUnitList, kGuestSize);
  const uint8_t* r = Bisect(a.base, a.count, a.size, [&id](const uint8_t* record) {
    return compareSpecId(id, ReadSpecId(record, 0));
  });
  return r ? ReadS32(r, 8) : -1;
}

bool CheckStageTables(Table table, const BlobView& blob, std::string* why) {
  int32_t count = 0;
  switch (table) {
    case kStageList: {
      if (!Check::Array(blob, 8, kRecords, Stage::kSize, &count, why, "stages")) return false;
      for (int32_t i = 0; i < count; ++i) {
        const size_t at = kRecords + Stage::kSize * static_cast<size_t>(i);
        if (!Check::RelativeList(blob, at, ReadS32(blob.data, at + 40), ReadS32(blob.data, at + 36),
                                 Stage::kUnitEntrySize, why, "unit list"))
          return false;
      }
      return Check::Sorted(
          blob.data + kRecords, count, Stage::kSize,
          [](const uint8_t* a, const uint8_t* b) {
            return CompareKeys(ReadS32(a, 0), ReadS32(b, 0));
          },
          why, "stages");
    }
    case kQuestList: {
      if (!Check::Array(blob, 8, kRecords, Quest::kSize, &count, why, "quests")) return false;
      for (int32_t i = 0; i < count; ++i) {
        const size_t at = kRecords + Quest::kSize * static_cast<size_t>(i);
        for (const QuestList& list : kQuestLists) {
          if (!Check::RelativeList(blob, at, ReadS32(blob.data, at + list.offsetAt),
                                   ReadS32(blob.data, at + list.offsetAt + 4), list.entrySize, why,
                                   list.what))
            return false;
        }
      }
      return Check::Sorted(
          blob.data + kRecords, count, Quest::kSize,
          [](const uint8_t* a, const uint8_t* b) {
            return CompareKeys(ReadU16(a, 92), ReadU16(b, 92));
          },
          why, "quests");
    }
    case kGuestUnitList:
      return Check::Array(blob, 8, kRecords, kGuestSize, &count, why, "guest units") &&
             Check::Sorted(
                 blob.data + kRecords, count, kGuestSize,
                 [](const uint8_t* a, const uint8_t* b) {
                   return compareSpecId(ReadSpecId(a, 0), ReadSpecId(b, 0));
                 },
                 why, "guest units");
    default:
      *why = "not a stage table";
      return false;
  }
}

}  // namespace Database
