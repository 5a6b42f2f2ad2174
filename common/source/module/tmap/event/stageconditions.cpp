#include "common/source/module/tmap/event/stageconditions.h"

#include <lua.hpp>

#include <algorithm>

#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/system/save/savestream.h"
#include "native/log.h"

namespace TMap {
namespace {

// Slot layout of one set: victory 0..2, defeat 3..5, event 6, challenge 7.
constexpr int kDefeatBase = 3;
constexpr int kEventSlot = 6;
constexpr int kChallengeSlot = 7;
constexpr int kMultiSlots = 3;
constexpr int kMaxRecords = 16;

constexpr uint16_t kHeaderIndexMask = 0x0F;
constexpr uint16_t kHeaderEventGroup = 0x20;
constexpr uint16_t kHeaderDefeatGroup = 0x40;
constexpr uint16_t kHeaderNormalSet = 0x80;

// A check hook that keeps yielding is cut after this many resumes.
constexpr int kMaxCheckResumes = 1000;
constexpr uint8_t kScriptType = 99;
constexpr uint8_t kTurnLimitAchieves = 107;
constexpr uint8_t kTurnLimitOffset = 100;

// The script's check hook of each kind.
constexpr const char* kCheckHooks[] = {"CheckStageClear", "CheckGameOver", "CheckBreakEvent",
                                       "CheckChallengeEvent"};

EventScriptRunner* FindRunner() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
             : nullptr;
}

// The script's verdict: the hook run to its end now; 0 when it is missing,
// fails or never ends.
uint8_t AskScript(int32_t kind) {
  EventScriptRunner* runner = FindRunner();
  if (runner == nullptr) return 0;
  lua_State* thread = runner->CreateFunctionThread(kCheckHooks[kind]);
  if (thread == nullptr) return 0;
  int status = 1;
  for (int resume = 0; resume < kMaxCheckResumes && status == 1; ++resume)
    status = runner->ResumeFunctionThread(thread, 0);
  uint8_t verdict = 0;
  if (status == 0 && lua_gettop(thread) >= 1) {
    const lua_Integer value = lua_tointegerx(thread, 1, nullptr);
    verdict = static_cast<uint8_t>(std::clamp<lua_Integer>(value, 0, StageConditions::kFailed));
  } else if (status != 0) {
    native::Log("[TMapStageConditions] %s gave no verdict; the condition stays pending\n",
                kCheckHooks[kind]);
  }
  runner->ReleaseFunctionThread(thread);
  return verdict;
}

void SerializeRecord(SaveLoad::SaveStream& stream, StageConditionRecord& record) {
  uint8_t open = record.open ? 1 : 0;
  stream.SerializeValue(&open);
  stream.SerializeValue(&record.openedTurn);
  stream.SerializeValue(&record.progress);
  stream.SerializeValue(&record.firstStepDone);
  stream.SerializeValue(&record.status);
  record.open = open != 0;
}

std::vector<std::string> ReadNames(DataReader* in) {
  std::vector<std::string> names(in->ReadU8());
  for (std::string& name : names) name = in->ReadText();
  return names;
}

}  // namespace

int StageConditions::SlotOf(int32_t kind, int32_t index) {
  switch (kind) {
    case kVictory:
      return index;
    case kDefeat:
      return kDefeatBase + index;
    case kEvent:
      return kEventSlot;
    default:
      return kChallengeSlot;
  }
}

int StageConditions::CurrentSet() {
  return IsEventBattleStage(GetCurrentStageRecord().stageNumber) ? 0 : 1;
}

bool StageConditions::LoadFile(const uint8_t* image, size_t size) {
  records_ = {};
  oldFormat_ = false;
  DataReader in(image, size);
  const uint32_t signature = in.ReadU32();
  if (signature != kSignature) {
    native::Log("[TMapStageConditions] 違うタイプのデータです。(FourCC = %X)\n", signature);
    return false;
  }
  // Old files carry no version: their first two bytes after the signature
  // are already the first record's header.
  oldFormat_ = !(size >= 6 && (image[4] | image[5] << 8) == kVersion);
  if (!oldFormat_) in.Skip(2);
  for (int read = 0; read < kMaxRecords && in.GetRemaining() > 0; ++read) {
    const uint16_t header = in.ReadU16();
    const int index = header & kHeaderIndexMask;
    const bool defeat = (header & kHeaderDefeatGroup) != 0;
    const bool eventGroup = !defeat && (header & kHeaderEventGroup) != 0;
    if (index >= (eventGroup ? 2 : kMultiSlots)) break;
    const int32_t kind = defeat       ? kDefeat
                         : eventGroup ? (index == 0 ? kEvent : kChallenge)
                                      : kVictory;
    StageConditionRecord record;
    for (std::string& text : record.texts) text = in.ReadText();
    record.type = in.ReadU8();
    record.turnLimit = in.ReadU8();
    record.namesA = ReadNames(&in);
    record.namesB = ReadNames(&in);
    record.namesC = ReadNames(&in);
    record.areaNames = ReadNames(&in);
    record.countTarget = in.ReadU8();
    if (!oldFormat_)
      for (std::string& text : record.shortTexts) text = in.ReadText();
    if (in.IsOverrun()) {
      native::Log("[TMapStageConditions] データが途中で切れています。(%d)\n", read);
      return false;
    }
    const int set = (header & kHeaderNormalSet) != 0 ? 1 : 0;
    records_[set][SlotOf(kind, eventGroup ? 0 : index)] = std::move(record);
  }
  return true;
}

uint8_t StageConditions::GetStatus(int32_t kind, int32_t set) const {
  const int s = set == kCurrentSet ? CurrentSet() : set == kEventBattleSet ? 0 : 1;
  if (kind == kVictory || kind == kDefeat) {
    uint8_t highest = kPending;
    for (int i = 0; i < kMultiSlots; ++i)
      highest = std::max(highest, records_[s][SlotOf(kind, i)].status);
    return highest;
  }
  return records_[s][SlotOf(kind, 0)].status;
}

const StageConditionRecord* StageConditions::GetRecord(int32_t kind, int32_t index) const {
  if (index < 0 || index >= kMultiSlots) return nullptr;
  const bool multi = kind == kVictory || kind == kDefeat;
  return &records_[CurrentSet()][SlotOf(kind, multi ? index : 0)];
}

bool StageConditions::IsCountingType(uint8_t type) {
  const uint8_t base = type > 100 ? static_cast<uint8_t>(type - 100) : type;
  switch (base) {
    case 3:
    case 5:
    case 6:
    case 15:
    case 17:
    case 18:
    case 19:
    case 20:
      return true;
    default:
      return false;
  }
}

const StageConditionRecord* StageConditions::LimitSlot(int32_t kind) const {
  if (kind < kVictory || kind > kChallenge) return nullptr;
  const int set = CurrentSet();
  if (kind == kEvent || kind == kChallenge) return &records_[set][SlotOf(kind, 0)];
  for (int i = 0; i < kMultiSlots; ++i) {
    const StageConditionRecord& record = records_[set][SlotOf(kind, i)];
    if (!record.open) continue;
    if (HasTurnLimit(record.type) || (IsCountingType(record.type) && record.countTarget != 0)) {
      return &record;
    }
  }
  return nullptr;
}

StageConditions::Limits StageConditions::GetLimits(int32_t kind, int32_t currentTurn) const {
  Limits limits;
  const StageConditionRecord* record = LimitSlot(kind);
  if (record == nullptr || currentTurn < 0) return limits;
  if (HasTurnLimit(record->type)) {
    const int64_t left = int64_t{record->turnLimit} + record->openedTurn - currentTurn;
    limits.turns = static_cast<int32_t>(std::clamp<int64_t>(left, 0, kUnlimited));
  }
  if (IsCountingType(record->type)) {
    limits.count = std::max(0, int32_t{record->countTarget} - int32_t{record->progress});
  }
  return limits;
}

bool StageConditions::IsScriptCondition(int32_t kind) const {
  constexpr uint8_t kScriptType = 99;
  if (kind < kVictory || kind > kChallenge) return false;
  const int set = CurrentSet();
  if (kind == kEvent || kind == kChallenge)
    return records_[set][SlotOf(kind, 0)].type == kScriptType;
  for (int i = 0; i < kMultiSlots; ++i) {
    const StageConditionRecord& record = records_[set][SlotOf(kind, i)];
    if (record.open) return record.type == kScriptType;
  }
  return false;
}

StageConditions::Limits StageConditions::OpenCondition(int32_t kind, int32_t index, bool open,
                                                       int32_t currentTurn) {
  Limits shown{-1, -1};
  const bool multi = kind == kVictory || kind == kDefeat;
  if (kind < kVictory || kind > kChallenge || (multi && (index < 0 || index >= kMultiSlots))) {
    return shown;
  }
  StageConditionRecord& record = records_[CurrentSet()][SlotOf(kind, multi ? index : 0)];
  record.open = open;
  record.openedTurn = std::max(1, currentTurn);
  if (HasTurnLimit(record.type)) shown.turns = open ? record.turnLimit : kUnlimited;
  if (IsCountingType(record.type) && record.countTarget != 0) {
    shown.count = open ? record.countTarget : kUnlimited;
  }
  return shown;
}

void StageConditions::SetStatus(int32_t kind, uint8_t status) {
  if (kind != kEvent && kind != kChallenge) return;
  records_[CurrentSet()][SlotOf(kind, 0)].status = status;
}

void StageConditions::SetEventBattleChallengeStatus(uint8_t status) {
  records_[0][kChallengeSlot].status = status;
}

uint8_t StageConditions::Evaluate(StageConditionRecord& record, int32_t kind, bool afterBattle,
                                  int32_t currentTurn) const {
  (void)afterBattle;
  if (record.status != kPending) return record.status;
  if (currentTurn < 0 || !record.open) return kPending;
  if (HasTurnLimit(record.type) &&
      int64_t{currentTurn} - record.openedTurn + 1 > int64_t{record.turnLimit}) {
    return record.type == kTurnLimitAchieves ? kAchieved : kFailed;
  }
  const uint8_t type = HasTurnLimit(record.type)
                           ? static_cast<uint8_t>(record.type - kTurnLimitOffset)
                           : record.type;
  if (type == kScriptType || record.type == kScriptType) return AskScript(kind);
  // The unit and battle types are judged by the map's units; until they
  // can be asked here a slot of such a type stays pending.
  return kPending;
}

uint8_t StageConditions::Check(int32_t kind, bool afterBattle, int32_t currentTurn) {
  if (kind < kVictory || kind > kChallenge) return kPending;
  const int set = CurrentSet();
  const bool multi = kind == kVictory || kind == kDefeat;
  // The opening event decides nothing.
  if (const EventScriptRunner* runner = FindRunner();
      runner != nullptr && !runner->IsStageStarted())
    return GetStatus(kind, kCurrentSet);
  if (kind == kVictory && set == 1 && triggeredEvent_ == 0) return kPending;
  uint8_t result = kPending;
  for (int i = 0; i < (multi ? kMultiSlots : 1); ++i) {
    StageConditionRecord& record = records_[set][SlotOf(kind, i)];
    result = std::max(result, Evaluate(record, kind, afterBattle, currentTurn));
  }
  SetStatus(kind, result);
  return result;
}

void StageConditions::Serialize(SaveLoad::SaveStream& stream) {
  // Read into a copy: a block that ends early changes nothing.
  auto records = records_;
  uint8_t triggered = triggeredEvent_;
  for (int i = 0; i < kMultiSlots; ++i) {
    SerializeRecord(stream, records[0][SlotOf(kVictory, i)]);
    SerializeRecord(stream, records[1][SlotOf(kVictory, i)]);
    SerializeRecord(stream, records[0][SlotOf(kDefeat, i)]);
    SerializeRecord(stream, records[1][SlotOf(kDefeat, i)]);
  }
  for (int i = 0; i < 2; ++i) {
    const int slot = i == 0 ? kEventSlot : kChallengeSlot;
    SerializeRecord(stream, records[0][slot]);
    SerializeRecord(stream, records[1][slot]);
  }
  stream.SerializeValue(&triggered);
  if (stream.HasOverflowed()) return;
  records_ = records;
  triggeredEvent_ = triggered;
}

}  // namespace TMap
