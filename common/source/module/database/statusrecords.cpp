#include "common/source/module/database/statusrecords.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/savedform.h"
#include "common/source/module/database/stagelist.h"
#include "native/log.h"

namespace Briefing {
namespace {

using Database::ReadS16;
using Database::ReadS32;
using Database::ReadU16;
using Military::Saved::PutS32;
using Military::Saved::PutU16;
using Military::Saved::PutU32;

constexpr int32_t kCounterMax = 99999;

void PutS16(uint8_t* p, size_t at, int16_t v) { PutU16(p, at, static_cast<uint16_t>(v)); }

// Record i of a section holding `count` records of `size` bytes; null
// outside the records or when the section is missing.
uint8_t* SectionEntry(int section, size_t size, int count, int i) {
  uint8_t* b = GetSection(section);
  return b != nullptr && i >= 0 && i < count ? b + size * static_cast<size_t>(i) : nullptr;
}

// The first record whose leading 16-bit id is `id`. Every record is
// searched: ids beyond the count are zero and never match, nor does 0.
uint8_t* FindSectionEntry(int section, size_t size, int count, uint16_t id) {
  for (int i = 0; id != 0 && i < count; ++i) {
    uint8_t* e = SectionEntry(section, size, count, i);
    if (e != nullptr && ReadU16(e, 0) == id) return e;
  }
  return nullptr;
}

}  // namespace

// ---- Quests ---------------------------------------------------------------------

namespace QuestStatusBuffer {
namespace {
constexpr size_t kEntry = 16;
constexpr size_t kCountAt = 8000;
constexpr size_t kFreeAt = 8004;
constexpr int kQuestAfterMapWord = 9;

uint8_t* Base() { return GetSection(kQuestStatus); }
uint8_t* Entry(int i) { return SectionEntry(kQuestStatus, kEntry, kCount, i); }
uint8_t* Find(uint16_t id) { return FindSectionEntry(kQuestStatus, kEntry, kCount, id); }
}  // namespace

void Init() {
  uint8_t* b = Base();
  if (b == nullptr) return;
  std::memset(b, 0, kSections[kQuestStatus].size);
  for (int32_t i = 0; i < Database::GetQuestCount(); ++i) {
    const Database::Quest quest = Database::GetQuest(i);
    if (quest.IsEmptyTarget()) Open(quest.GetId());
  }
  SetFreeBuffer(kQuestAfterMapWord, -1);
}

void Open(uint16_t id) {
  uint8_t* b = Base();
  if (b == nullptr || Find(id) != nullptr) return;
  const int count = ReadS16(b, kCountAt);
  uint8_t* e = Entry(count);
  // The buffer holds 500 quests; one more is refused rather than written
  // over the count and the free words.
  if (e == nullptr) return;
  PutU16(e, 0, id);
  PutS32(e, 4, 1);
  e[8] = 1;
  PutS16(b, kCountAt, static_cast<int16_t>(count + 1));
}

int32_t GetStatus(uint16_t id) {
  const uint8_t* e = Find(id);
  return e != nullptr ? ReadS32(e, 4) : 0;
}

void SetStatus(uint16_t id, int32_t value) {
  if (uint8_t* e = Find(id); e != nullptr) {
    PutS32(e, 4, value);
  } else {
    native::Log("error: QuestStatusBuffer::SetStatus idが不正です(%d)\n", id);
  }
}

uint8_t IsNew(uint16_t id) {
  if (const uint8_t* e = Find(id); e != nullptr) return e[8];
  native::Log("error: QuestStatusBuffer::IsNew idが不正です(%d)\n", id);
  return 0;
}

void SetNew(uint16_t id, uint8_t value) {
  if (uint8_t* e = Find(id); e != nullptr) {
    e[8] = value;
  } else {
    native::Log("error: QuestStatusBuffer::SetNew idが不正です(%d)\n", id);
  }
}

int32_t GetFreeBuffer(int index) {
  const uint8_t* b = Base();
  if (index < 0 || index >= kFreeWords) {
    native::Log("error: QuestStatusBuffer::GetFreeBuffer Indexが不正です(%d)\n", index);
    return 0;
  }
  return b != nullptr ? ReadS32(b, kFreeAt + 4 * static_cast<size_t>(index)) : 0;
}

void SetFreeBuffer(int index, int32_t value) {
  uint8_t* b = Base();
  if (index < 0 || index >= kFreeWords) {
    native::Log("error: QuestStatusBuffer::SetFreeBuffer Indexが不正です(%d)\n", index);
    return;
  }
  if (b != nullptr) PutS32(b, kFreeAt + 4 * static_cast<size_t>(index), value);
}

int16_t GetCount() {
  const uint8_t* b = Base();
  return b != nullptr ? static_cast<int16_t>(std::clamp<int>(ReadS16(b, kCountAt), 0, kCount)) : 0;
}

uint16_t GetEntryId(int i) { return i >= 0 && i < GetCount() ? ReadU16(Entry(i), 0) : 0; }
int32_t GetEntryStatus(int i) { return i >= 0 && i < GetCount() ? ReadS32(Entry(i), 4) : 0; }
void SetEntryStatus(int i, int32_t value) {
  if (i >= 0 && i < GetCount()) PutS32(Entry(i), 4, value);
}

bool MatchesAnyQuestId(const Database::Quest& quest,
                       Database::SpecId (Database::Quest::*list)(int32_t) const, int count,
                       const Database::SpecId& machine, const Database::SpecId& character) {
  for (int i = 0; i < count; ++i) {
    const Database::SpecId id = (quest.*list)(i);
    // An empty entry (past the list, or blank in the data) names nothing,
    // not the empty machine of a member without one.
    if (id.IsNone()) continue;
    if (id.GetKind() == 'C' ? id == character
                            : Database::compareSpecIdIgnoringVariant(id, machine) == 0)
      return true;
  }
  return false;
}
}  // namespace QuestStatusBuffer

// ---- Dispatch missions ------------------------------------------------------------

namespace OperationsStatusBuffer {
namespace {
constexpr int kSection = 23;
constexpr size_t kEntry = 28;
constexpr size_t kCountAt = 3360;

uint8_t* Base() { return GetSection(kSection); }
uint8_t* Entry(int i) { return SectionEntry(kSection, kEntry, kCount, i); }
uint8_t* Find(uint16_t id) { return FindSectionEntry(kSection, kEntry, kCount, id); }
void SetCounter(uint16_t id, size_t at, int32_t value) {
  if (uint8_t* e = Find(id); e != nullptr) PutS32(e, at, std::clamp(value, 0, kCounterMax));
}
}  // namespace

void Clear() {
  if (uint8_t* b = Base(); b != nullptr) std::memset(b, 0, kSections[kSection].size);
}

void Open(uint16_t id) {
  uint8_t* b = Base();
  if (b == nullptr) return;
  if (uint8_t* e = Find(id); e != nullptr) {
    PutS32(e, 4, 2);
    return;
  }
  const int count = ReadS16(b, kCountAt);
  uint8_t* e = Entry(count);
  if (e == nullptr) return;  // all 120 in use: refused, nothing overwritten
  PutU16(e, 0, id);
  PutS32(e, 4, 2);
  e[8] = 1;
  PutS16(b, kCountAt, static_cast<int16_t>(count + 1));
}

void SetKnown(uint16_t id) {
  if (uint8_t* e = Find(id); e != nullptr) PutS32(e, 4, 1);
}

void SetNew(uint16_t id, uint8_t value) {
  if (uint8_t* e = Find(id); e != nullptr) {
    e[8] = value;
  } else {
    native::Log("error: OperationsStatusBuffer::SetNew idが不正です(%d)\n", id);
  }
}

void SetCleared(uint16_t id, uint8_t value) {
  if (uint8_t* e = Find(id); e != nullptr) {
    e[9] = value;
  } else {
    native::Log("error: OperationsStatusBuffer::SetCleared idが不正です(%d)\n", id);
  }
}

int32_t GetState(uint16_t id) {
  const uint8_t* e = Find(id);
  return e != nullptr ? ReadS32(e, 4) : 0;
}
bool IsCleared(uint16_t id) {
  const uint8_t* e = Find(id);
  return e != nullptr && e[9] != 0;
}
int16_t GetCount() {
  const uint8_t* b = Base();
  return b != nullptr ? ReadS16(b, kCountAt) : 0;
}
void SetFirstCounter(uint16_t id, int32_t value) { SetCounter(id, 12, value); }
void SetSecondCounter(uint16_t id, int32_t value) { SetCounter(id, 16, value); }
int32_t GetFirstCounter(uint16_t id) {
  const uint8_t* e = Find(id);
  return e != nullptr ? ReadS32(e, 12) : 0;
}
int32_t GetSecondCounter(uint16_t id) {
  const uint8_t* e = Find(id);
  return e != nullptr ? ReadS32(e, 16) : 0;
}
}  // namespace OperationsStatusBuffer

// ---- Stage clears ---------------------------------------------------------------

namespace StageClearBuffer {
namespace {
constexpr size_t kEntry = 56;
constexpr size_t kStatusAt = 4;
constexpr size_t kNewAt = 14;
constexpr size_t kClearCountAt = 16;
constexpr size_t kWatchedAt = 36;
constexpr size_t kCountAt = 5600;
constexpr int kRecordLevels = 4;
constexpr int kCompleteWord = 0;
constexpr int kNextStageWord = 31;
constexpr int kStageValueWord = 33;
constexpr int kFinalClearedWord = 80;

uint8_t* Base() { return GetSection(kStageClear); }
uint8_t* Entry(int i) { return SectionEntry(kStageClear, kEntry, kCount, i); }
int Used() {
  const uint8_t* b = Base();
  return b != nullptr ? std::clamp<int>(ReadS16(b, kCountAt), 0, kCount) : 0;
}
uint8_t* Find(int32_t id) {
  for (int i = 0; i < Used(); ++i) {
    uint8_t* e = Entry(i);
    if (ReadS32(e, 0) == id) return e;
  }
  return nullptr;
}
uint16_t Status(const uint8_t* e, int level) {
  return ReadU16(e, kStatusAt + 2 * static_cast<size_t>(level));
}
void SetStatusAt(uint8_t* e, int level, uint16_t value) {
  PutU16(e, kStatusAt + 2 * static_cast<size_t>(level), value);
}
// Levels 0..2 open; each that was closed also sets the new flag and
// clears the watched flag.
void OpenLevels(uint8_t* e) {
  for (int level = 0; level < 3; ++level) {
    if (Status(e, level) != 0) continue;
    SetStatusAt(e, level, 1);
    e[kNewAt] = 1;
    PutU16(e, kWatchedAt, 0);
  }
}
bool AnyOfFirstThreeCleared(const uint8_t* e) {
  return Status(e, 0) == 2 || Status(e, 1) == 2 || Status(e, 2) == 2;
}
int32_t ClearCountSum(const uint8_t* e) {
  int32_t sum = 0;
  for (int level = 0; level < kRecordLevels; ++level)
    sum += ReadS32(e, kClearCountAt + 4 * static_cast<size_t>(level));
  return sum;
}

void CompletionCheck() {
  bool complete = true;
  for (int32_t i = 0; i < Database::GetStageCount() && complete; ++i) {
    const int32_t id = Database::GetStageByIndex(i).GetId();
    if (id == 0 || id >= kFinalStageId) continue;
    const uint8_t* e = Find(id);
    if (e == nullptr) continue;
    if (!AnyOfFirstThreeCleared(e) || Status(e, 3) != 0) complete = false;
  }
  if (GameState::GetFlagWord(kCompleteWord) != 0) {
    const uint8_t* last = Find(kFinalStageId);
    if (last != nullptr && IsCleared(kFinalStageId, kRecordLevels) &&
        GameState::GetFlagWord(kFinalClearedWord) == 0)
      GameState::SetFlagWord(kFinalClearedWord, 1);
  }
  if (!complete) return;
  if (GameState::GetFlagWord(kCompleteWord) == 0) {
    GameState::SetFlagWord(kCompleteWord, 1);
    const Database::Stage last = Database::FindStage(kFinalStageId, false);
    if (last) GameState::SetFlagWord(kStageValueWord, static_cast<uint32_t>(last.GetField4()));
  }
  for (int32_t i = 0; i < Database::GetStageCount(); ++i) {
    if (uint8_t* e = Find(Database::GetStageByIndex(i).GetId()); e != nullptr) SetStatusAt(e, 3, 1);
  }
}

void OpenNext(int32_t id, int level) {
  const int32_t next = id + 10;
  if (Database::FindStage(next, false)) {
    const uint8_t* n = Find(next);
    if (n != nullptr && Status(n, level) == 0)
      GameState::SetFlagWord(kNextStageWord, static_cast<uint32_t>(next));
    GameState::SetFlagWord(kStageValueWord, 0);
    SetOpen(next);
    return;
  }
  if (const Database::Stage stage = Database::FindStage(id, false); stage)
    GameState::SetFlagWord(kStageValueWord, static_cast<uint32_t>(stage.GetField4()));
  GameState::SetFlagWord(kNextStageWord, 0);
  CompletionCheck();
}
}  // namespace

void Init() {
  uint8_t* b = Base();
  if (b == nullptr) return;
  std::memset(b, 0, kSections[kStageClear].size);
  for (int32_t i = 0; i < Database::GetStageCount(); ++i) {
    const int32_t id = Database::GetStageByIndex(i).GetId();
    if (id != 0) AddStage(id);
  }
}

void AddStage(int32_t id) {
  uint8_t* b = Base();
  if (b == nullptr || id == 0) return;
  const int count = ReadS16(b, kCountAt);
  uint8_t* e = Entry(count);
  if (e == nullptr) return;
  PutS32(e, 0, id);
  if (id % 1000 == 10) OpenLevels(e);
  PutS16(b, kCountAt, static_cast<int16_t>(count + 1));
}

uint16_t GetStatus(int32_t id, int level) {
  const uint8_t* e = Find(id);
  if (e == nullptr || level < 0 || level >= kRecordLevels) {
    native::Log("error:StageClearBuffer::GetStatus id[%d]またはlevel[%d]が不正です。\n", id, level);
    return 0;
  }
  return Status(e, level);
}

bool IsCleared(int32_t id, int level) {
  const uint8_t* e = Find(id);
  if (e == nullptr || level < 0) return false;
  if (level < kRecordLevels) return Status(e, level) == 2;
  return AnyOfFirstThreeCleared(e) || Status(e, 3) == 2;
}

bool IsOpened(int32_t id, int level) {
  const uint8_t* e = Find(id);
  if (e == nullptr || level < 0) return false;
  if (level < kRecordLevels) return Status(e, level) == 1;
  for (int l = 0; l < kRecordLevels; ++l)
    if (Status(e, l) > 0) return true;
  return false;
}

bool IsClearedFromLevel(int32_t id, int level) {
  for (int l = std::max(level, 0); l < kRecordLevels; ++l)
    if (IsCleared(id, l)) return true;
  return false;
}

int32_t GetStageClearCount(int32_t id) {
  const uint8_t* e = Find(id);
  if (e == nullptr) {
    native::Log("error:StageClearBuffer::GetStageClearCount idが不正です。[%d]\n", id);
    return 0;
  }
  return ClearCountSum(e);
}

int32_t GetStageClearCountLevel(int32_t id, int level) {
  const uint8_t* e = Find(id);
  if (e == nullptr) {
    native::Log("error:StageClearBuffer::GetStageClearCountLevel idが不正です。[%d]\n", id);
    return 0;
  }
  // Callers pass 0..3; anything else reads as 0 rather than a neighbour.
  return level >= 0 && level < kRecordLevels
             ? ReadS32(e, kClearCountAt + 4 * static_cast<size_t>(level))
             : 0;
}

uint8_t IsNew(int32_t id) {
  if (const uint8_t* e = Find(id); e != nullptr) return e[kNewAt];
  native::Log("error:StageClearBuffer::IsNew idが不正です。[%d]\n", id);
  return 0;
}

void ClearNewFlags() {
  for (int i = 0; i < kCount; ++i) {
    uint8_t* e = Entry(i);
    if (e != nullptr && ReadS32(e, 0) != 0) e[kNewAt] = 0;
  }
}

bool IsWatchedStartEvent(int32_t id) {
  if (const uint8_t* e = Find(id); e != nullptr) return ReadU16(e, kWatchedAt) != 0;
  native::Log("error:StageClearBuffer::IsWatchedStartEvent idが不正です。[%d]\n", id);
  return false;
}

void SetWatchedStartEvent(int32_t id, bool flag) {
  if (uint8_t* e = Find(id); e != nullptr) {
    PutU16(e, kWatchedAt, flag ? 1 : 0);
  } else {
    native::Log("error:StageClearBuffer::SetWatchedStartEvent idが不正です。[%d]\n", id);
  }
}

void SetClear(int32_t id, int level) {
  if (level < 0 || level >= kRecordLevels) {
    native::Log("error:StageClearBuffer::SetClear levelが不正です。[%d]\n", level);
    return;
  }
  uint8_t* e = Find(id);
  if (e == nullptr) {
    native::Log("error:StageClearBuffer::SetClear idが不正です。[%d]\n", id);
    return;
  }
  if (Status(e, level) == 1) {
    SetStatusAt(e, level, 2);
    PutU16(e, kWatchedAt, 1);
    OpenNext(id, level);
  } else if (ClearCountSum(e) > 0) {
    GameState::SetFlagWord(kNextStageWord, static_cast<uint32_t>(id));
    GameState::SetFlagWord(kStageValueWord, 0);
  }
  if (Status(e, level) >= 1) StageClearCountIncrement(id, level);
}

void SetOpen(int32_t id) {
  uint8_t* e = Find(id);
  if (e == nullptr) {
    native::Log("error:StageClearBuffer::SetOpen idが不正です。[%d]\n", id);
    return;
  }
  if (Status(e, 0) != 0 || Status(e, 1) != 0 || Status(e, 2) != 0) return;
  OpenLevels(e);
}

void StageClearCountIncrement(int32_t id, int level) {
  uint8_t* e = Find(id);
  if (e == nullptr || level < 0 || level >= kRecordLevels) {
    native::Log("error:StageClearBuffer::StageClearCountIncrement idが不正です。[%d]\n", id);
    return;
  }
  const size_t at = kClearCountAt + 4 * static_cast<size_t>(level);
  PutS32(e, at, std::min(ReadS32(e, at) + 1, kCounterMax));
}

bool Contains(int32_t id) { return Find(id) != nullptr; }
int16_t GetCount() { return static_cast<int16_t>(Used()); }
}  // namespace StageClearBuffer

// ---- Pending acquisitions ---------------------------------------------------------

namespace {
constexpr int kPendingSpecs = 100;
constexpr int kPendingSmall = 20;
constexpr size_t kSpecEntry = 24;
constexpr size_t kSmallEntry = 20;
constexpr size_t kPayloadAt = 12;

uint8_t* PendingEntry(int section, int i, int count, size_t size) {
  uint8_t* b = GetSection(section);
  return b != nullptr && i >= 0 && i < count ? b + size * static_cast<size_t>(i) : nullptr;
}
void PutSource(uint8_t* e, int32_t kind, int32_t parameter) {
  PutS32(e, 0, kind);
  PutS32(e, 4, parameter);
  PutS32(e, 8, 0);
}
void GetSource(const uint8_t* e, PendingSource* source) {
  if (source != nullptr) *source = {ReadS32(e, 0), ReadS32(e, 4)};
}
bool Owned(const Database::SpecId& id) {
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  switch (id.GetKind()) {
    case 'U':
      return ProductListUnits::Get().ContainsMachine(id);
    case 'W':
      return ProductListWSs::Get().Contains(id) ||
             BBWarshipList::ContainsProductId(spec ? spec.GetProductId() : id);
    case 'C':
      return ProductListCharas::Get().Contains(id) || BBCharaList::FindBySpec(id) >= 0;
    default:
      return false;
  }
}
}  // namespace

bool AddPendingSpec(const Database::SpecId& id, int32_t kind, int32_t parameter) {
  uint8_t* free = nullptr;
  for (int i = 0; i < kPendingSpecs; ++i) {
    uint8_t* e = PendingEntry(19, i, kPendingSpecs, kSpecEntry);
    if (e == nullptr) return false;
    const Database::SpecId held = Database::ReadSpecId(e, kPayloadAt);
    if (held == id) return false;
    if (held.IsNone() && free == nullptr) free = e;
  }
  if (id.IsNone() || Owned(id) || free == nullptr) return false;
  PutSource(free, kind, parameter);
  Military::Saved::PutId(free, kPayloadAt, id);
  PutU32(free, 20, 0);
  return true;
}

bool IsSpecObtained(const Database::SpecId& id) {
  if (id.IsNone()) return false;
  for (int i = 0; i < kPendingSpecs; ++i) {
    const uint8_t* e = PendingEntry(19, i, kPendingSpecs, kSpecEntry);
    if (e == nullptr) break;
    if (Database::ReadSpecId(e, kPayloadAt) == id) return true;
  }
  return Owned(id);
}

bool AddPendingOptionPart(uint16_t id, int32_t kind, int32_t parameter, bool allowDuplicate) {
  uint8_t* free = nullptr;
  for (int i = 0; i < kPendingSmall; ++i) {
    uint8_t* e = PendingEntry(20, i, kPendingSmall, kSmallEntry);
    if (e == nullptr) return false;
    const uint16_t held = ReadU16(e, kPayloadAt);
    if (held == id && !allowDuplicate) return false;
    if (held == Military::kNoIndex && free == nullptr) free = e;
  }
  if (!allowDuplicate && ProductListOPs::Contains(id)) return false;
  if (free == nullptr) return false;
  PutSource(free, kind, parameter);
  PutU16(free, kPayloadAt, id);
  PutU16(free, 14, 0);
  PutU32(free, 16, 0);
  return true;
}

bool AddPendingItems(uint16_t amount, int32_t kind, int32_t parameter) {
  if (amount == 0) return false;
  for (int i = 0; i < kPendingSmall; ++i) {
    uint8_t* e = PendingEntry(21, i, kPendingSmall, kSmallEntry);
    if (e == nullptr) return false;
    if (ReadU16(e, kPayloadAt) != 0) continue;
    PutSource(e, kind, parameter);
    PutU16(e, kPayloadAt, amount);
    PutU16(e, 14, 0);
    PutU32(e, 16, 0);
    return true;
  }
  return false;
}

bool GetPendingSpec(int index, PendingSource* source, Database::SpecId* id) {
  const uint8_t* e = PendingEntry(19, index, kPendingSpecs, kSpecEntry);
  if (e == nullptr || Database::ReadSpecId(e, kPayloadAt).IsNone()) return false;
  GetSource(e, source);
  if (id != nullptr) *id = Database::ReadSpecId(e, kPayloadAt);
  return true;
}

bool GetPendingOptionPart(int index, PendingSource* source, uint16_t* id) {
  const uint8_t* e = PendingEntry(20, index, kPendingSmall, kSmallEntry);
  if (e == nullptr || ReadU16(e, kPayloadAt) == Military::kNoIndex) return false;
  GetSource(e, source);
  if (id != nullptr) *id = ReadU16(e, kPayloadAt);
  return true;
}

bool GetPendingItems(int index, PendingSource* source, uint16_t* amount) {
  const uint8_t* e = PendingEntry(21, index, kPendingSmall, kSmallEntry);
  if (e == nullptr || ReadU16(e, kPayloadAt) == 0) return false;
  GetSource(e, source);
  if (amount != nullptr) *amount = ReadU16(e, kPayloadAt);
  return true;
}

void ClearPending() {
  for (int section : {19, 20, 21}) {
    if (uint8_t* b = GetSection(section); b != nullptr) std::memset(b, 0, kSections[section].size);
  }
  for (int i = 0; i < kPendingSmall; ++i)
    if (uint8_t* e = PendingEntry(20, i, kPendingSmall, kSmallEntry); e != nullptr)
      PutU16(e, kPayloadAt, Military::kNoIndex);
}

std::vector<uint16_t> ClearPendingQuestRewards(const std::function<bool(uint16_t)>& keep) {
  std::vector<uint16_t> cleared;
  const struct {
    int section;
    int count;
    size_t size;
  } lists[] = {{19, kPendingSpecs, kSpecEntry},
               {20, kPendingSmall, kSmallEntry},
               {21, kPendingSmall, kSmallEntry}};
  for (const auto& list : lists) {
    for (int i = 0; i < list.count; ++i) {
      uint8_t* e = PendingEntry(list.section, i, list.count, list.size);
      if (e == nullptr) break;
      constexpr int32_t kQuestReward = 2;
      const int32_t parameter = ReadS32(e, 4);
      if (ReadS32(e, 0) != kQuestReward || parameter < 0 || parameter > 0xFFFF) continue;
      const auto quest = static_cast<uint16_t>(parameter);
      if (keep && keep(quest)) continue;
      std::memset(e, 0, list.size);
      if (list.section == 20) PutU16(e, kPayloadAt, Military::kNoIndex);
      cleared.push_back(quest);
    }
  }
  return cleared;
}

// ---- Time-reduction items ----------------------------------------------------------

namespace {
constexpr int kTimeItems = 24;
constexpr int32_t kHeldMax = 999;
}  // namespace

void AddTimeItems(int32_t n) {
  if (uint8_t* b = GetSection(kTimeItems); b != nullptr)
    PutS32(b, 0,
           static_cast<int32_t>(std::clamp<int64_t>(int64_t{ReadS32(b, 0)} + n, 0, kHeldMax)));
}
void SetTimeItems(int32_t n) {
  if (uint8_t* b = GetSection(kTimeItems); b != nullptr) PutS32(b, 0, std::clamp(n, 0, kHeldMax));
}
void SetTimeItemsUsed(int32_t n) {
  if (uint8_t* b = GetSection(kTimeItems); b != nullptr)
    PutS32(b, 4, std::clamp(n, 0, kCounterMax));
}
int32_t GetTimeItems() {
  const uint8_t* b = GetSection(kTimeItems);
  return b != nullptr ? ReadS32(b, 0) : 0;
}
int32_t GetTimeItemsUsed() {
  const uint8_t* b = GetSection(kTimeItems);
  return b != nullptr ? ReadS32(b, 4) : 0;
}

// ---- Downloadable music ------------------------------------------------------------

namespace BBDlcBGMList {
namespace {
constexpr int kSection = 26;
constexpr size_t kEntry = 12;
constexpr size_t kCountAt = 1200;
uint8_t* Entry(int i) { return SectionEntry(kSection, kEntry, kCount, i); }
bool Present(int32_t id) {
  for (int i = 0; id != 0 && i < kCount; ++i)
    if (const uint8_t* e = Entry(i); e != nullptr && ReadS32(e, 0) == id) return true;
  return false;
}
}  // namespace

void Clear() {
  if (uint8_t* b = GetSection(kSection); b != nullptr) std::memset(b, 0, kSections[kSection].size);
}
bool GetDlcBGM(int32_t id) {
  if (Present(id)) return true;
  native::Log("error: BBDlcBGMList::GetDlcBGM 対象が見つかりません(id:%d)\n", id);
  return false;
}
bool AddDlcBGMNum(int32_t id) {
  uint8_t* b = GetSection(kSection);
  if (b == nullptr) return false;
  if (GetDlcBGM(id)) {
    native::Log("BBDlcBGMList::AddDlcBGMNum 既存BGMを登録しようとしました。 id:%d\n", id);
    return false;
  }
  const int32_t count = ReadS32(b, kCountAt);
  if (count < 0 || count >= kCount) {
    native::Log("error: BBDlcBGMList::AddDlcBGMNum リスト確保最大数を超えています id:%d\n", id);
    return false;
  }
  uint8_t* e = Entry(count);
  if (ReadS32(e, 0) != 0) {
    native::Log("BBDlcBGMList::AddDlcBGMNum 登録インデックスが不正です。 id:%d[%d]\n", id, count);
    return false;
  }
  PutS32(e, 0, id);
  PutS32(e, 4, 1);
  PutS32(e, 8, 0);
  PutS32(b, kCountAt, count + 1);
  return true;
}
int32_t GetCount() {
  const uint8_t* b = GetSection(kSection);
  return b != nullptr ? ReadS32(b, kCountAt) : 0;
}
}  // namespace BBDlcBGMList

// ---- Movies watched ----------------------------------------------------------------

namespace BBMovieProfileList {
namespace {
constexpr int kSection = 27;
constexpr size_t kEntry = 21;
constexpr size_t kFlagAt = 16;
constexpr size_t kCountAt = 2628;

uint8_t* Entry(int i) { return SectionEntry(kSection, kEntry, kCount, i); }
// The name as the list stores it: at most 15 bytes, ending before a
// character that would not fit whole, zero-padded to 16.
std::string Stored(const char* name) {
  const size_t room = kNameBytes - 1;
  size_t end = 0;
  for (size_t at = 0; name[at] != 0 && at < room;) {
    const size_t step = std::max<size_t>(Database::GetCharsByteLength(name + at, 1, true), 1);
    if (at + step > room) break;
    at += step;
    end = at;
  }
  std::string s(name, end);
  s.resize(kNameBytes, '\0');
  return s;
}
uint8_t* Find(const char* name, bool quiet) {
  if (name == nullptr) {
    native::Log("BBMovieProfileList::GetMovieProfile 指定名が無効です。 name:%s\n", "(null)");
    return nullptr;
  }
  const std::string key = Stored(name);
  for (int i = 0; i < kCount; ++i) {
    uint8_t* e = Entry(i);
    if (e != nullptr && e[0] != 0 && std::memcmp(e, key.data(), kNameBytes) == 0) return e;
  }
  if (!quiet)
    native::Log("warning: BBMovieProfileList::GetMovieProfile 対象が見つかりません(name:%s)\n",
                name);
  return nullptr;
}
}  // namespace

void Clear() {
  if (uint8_t* b = GetSection(kSection); b != nullptr) std::memset(b, 0, kSections[kSection].size);
}
bool AddMovie(const char* name) {
  uint8_t* b = GetSection(kSection);
  if (b == nullptr) return false;
  if (name == nullptr || name[0] == 0) {
    native::Log("BBMovieProfileList::AddMovie 登録名が無効です。 name:%s\n",
                name ? name : "(null)");
    return false;
  }
  if (Find(name, false) != nullptr) {
    native::Log("BBMovieProfileList::AddMovie 登録済みムービーを登録しようとしました。 name:%s\n",
                name);
    return false;
  }
  const int32_t count = ReadS32(b, kCountAt);
  if (count < 0 || count >= kCount) {
    native::Log("error: BBMovieProfileList::AddMovie リスト確保最大数を超えています name:%s\n",
                name);
    return false;
  }
  uint8_t* e = Entry(count);
  if (e[0] != 0) {
    native::Log(
        "BBMovieProfileList::AddMovie 登録インデックスが不正です。 name:%s, MovieListSize:%d\n",
        name, count);
    return false;
  }
  const std::string stored = Stored(name);
  std::memcpy(e, stored.data(), kNameBytes);
  e[kFlagAt] = 1;
  PutU32(e, kFlagAt + 1, 0);
  PutS32(b, kCountAt, count + 1);
  return true;
}
bool IsMovieRegistered(const char* name) { return Find(name, true) != nullptr; }
uint8_t GetMovieFlag(const char* name) {
  const uint8_t* e = Find(name, true);
  return e != nullptr ? e[kFlagAt] : 0;
}
int32_t GetCount() {
  const uint8_t* b = GetSection(kSection);
  return b != nullptr ? ReadS32(b, kCountAt) : 0;
}
}  // namespace BBMovieProfileList

void ResetStatusRecords() {
  ClearPending();
  QuestStatusBuffer::Init();
  OperationsStatusBuffer::Clear();
  if (uint8_t* b = GetSection(kTimeItems); b != nullptr) std::memset(b, 0, 12);
  StageClearBuffer::Init();
  BBDlcBGMList::Clear();
  BBMovieProfileList::Clear();
}

}  // namespace Briefing
