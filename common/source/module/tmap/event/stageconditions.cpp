#include "common/source/module/tmap/event/stageconditions.h"

#include <lua.hpp>

#include <algorithm>

#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/event/conditiondisplay.h"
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

StageConditions::FactsProvider gFactsProvider = nullptr;

using Names = std::vector<std::string>;
constexpr uint8_t kPlayer = 0;
constexpr uint8_t kGuest = 1;
constexpr uint8_t kTensionFour = 4;

// A name is a machine's or a pilot's spec id text, or (not starting with
// "G") a decimal admiral id; anything else never matches.
bool Matches(const ConditionUnit& unit, const std::string& name) {
  if (name.empty()) return false;
  if (name == unit.machineId || name == unit.characterId) return true;
  if (name[0] == 'G' || name.size() > 5) return false;
  uint32_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value == unit.admiral;
}

bool MatchesAny(const ConditionUnit& unit, const Names& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return Matches(unit, n); });
}

// The player's own units never count for a list.
bool AnyAlive(const ConditionFacts& facts, const Names& names) {
  return std::any_of(facts.units.begin(), facts.units.end(), [&](const ConditionUnit& u) {
    return u.alive && u.army != kPlayer && MatchesAny(u, names);
  });
}

int DestroyedOf(const ConditionFacts& facts, const Names& names) {
  return static_cast<int>(
      std::count_if(facts.destroyed.begin(), facts.destroyed.end(),
                    [&](const ConditionUnit& u) { return MatchesAny(u, names); }));
}

int EnemiesDestroyed(const ConditionFacts& facts) {
  return static_cast<int>(std::count_if(facts.destroyed.begin(), facts.destroyed.end(),
                                        [](const ConditionUnit& u) { return u.army >= 3; }));
}

bool Involves(const ConditionFacts& facts, const Names& names, uint8_t weapon = 0,
              uint8_t tension = 0) {
  const ConditionUnit& u = facts.battleUnit;
  return facts.hasBattleUnit && u.army != kPlayer && MatchesAny(u, names) &&
         (weapon == 0 || facts.battleWeapon == weapon) && facts.battleTension >= tension;
}

bool Duel(const ConditionFacts& facts, const Names& x, const Names& y, uint8_t weapon = 0,
          uint8_t tension = 0) {
  return Involves(facts, x, weapon, tension) && Involves(facts, y);
}

// Counts only in a check after a battle; true once the target is reached.
// The turn-limit display shows the count left of the kind (a negative kind:
// a slot judged on its own, nothing to tell).
bool AddProgress(StageConditionRecord& record, int count, bool afterBattle, int32_t kind) {
  if (afterBattle) record.progress = static_cast<uint8_t>(std::min(255, record.progress + count));
  TaskRegistry* root = kind >= 0 ? GetRoot() : nullptr;
  if (auto* display = root != nullptr ? dynamic_cast<ConditionDisplay*>(
                                            root->FindTask(ConditionDisplay::kTypeId))
                                      : nullptr) {
    display->SetLimitOverride(kind, -1, std::max(0, record.countTarget - record.progress));
  }
  return record.progress >= record.countTarget;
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
  if (kind == kEvent || kind == kChallenge) records_[CurrentSet()][SlotOf(kind, 0)].status = status;
  if (status == kPending || kind < kVictory || kind > kChallenge) return;
  TaskRegistry* root = GetRoot();
  if (auto* display = root != nullptr ? dynamic_cast<ConditionDisplay*>(
                                            root->FindTask(ConditionDisplay::kTypeId))
                                      : nullptr) {
    display->RefreshCondition(kind);
  }
}

void StageConditions::CheckAfterBattle(int32_t currentTurn) {
  for (int32_t kind = kVictory; kind <= kChallenge; ++kind) {
    // Check sets its result (SetStatus).
    if (GetStatus(kind, kCurrentSet) == kPending) Check(kind, true, currentTurn);
  }
}

void StageConditions::SetEventBattleChallengeStatus(uint8_t status) {
  records_[0][kChallengeSlot].status = status;
}

void StageConditions::SetFactsProvider(FactsProvider provider) { gFactsProvider = provider; }

uint8_t StageConditions::Judge(StageConditionRecord& r, const ConditionFacts& f, bool afterBattle,
                               int32_t kind) {
  const uint8_t type =
      HasTurnLimit(r.type) ? static_cast<uint8_t>(r.type - kTurnLimitOffset) : r.type;
  const Names& a = r.namesA;
  const Names& b = r.namesB;
  const Names& c = r.namesC;
  const auto verdict = [](bool achieved, bool failed) {
    return achieved ? kAchieved : failed ? kFailed : kPending;
  };
  // Types 6, 17, 18 and 19 record their first step only outside battle
  // checks; 4 and 12 in any check.
  const auto step = [&](bool reached, bool anyCheck) {
    if (reached && (anyCheck || !afterBattle)) r.firstStepDone = 1;
  };
  switch (type) {
    case 1:
      return verdict(Involves(f, b), !AnyAlive(f, b));
    case 9:
      return verdict(Involves(f, a), !AnyAlive(f, a));
    case 2:
      return verdict(DestroyedOf(f, b) > 0, !AnyAlive(f, b));
    case 3:
      return verdict(AddProgress(r, DestroyedOf(f, b), afterBattle, kind), false);
    case 4:
      if (r.firstStepDone == 0) {
        step(DestroyedOf(f, b) > 0, true);
        return verdict(false, r.firstStepDone == 0 && !AnyAlive(f, b));
      }
      return verdict(DestroyedOf(f, c) > 0, !AnyAlive(f, c));
    case 5:
      return verdict(AddProgress(r, EnemiesDestroyed(f), afterBattle, kind), false);
    case 6:
      if (r.firstStepDone == 0) {
        step(AddProgress(r, EnemiesDestroyed(f), afterBattle, kind), false);
        return verdict(false, !AnyAlive(f, b));
      }
      return verdict(DestroyedOf(f, b) > 0, !AnyAlive(f, b));
    case 8: {
      bool any = false, inside = false;
      for (const ConditionUnit& u : f.units) {
        if (!u.alive || (u.army != kPlayer && u.army != kGuest)) continue;
        any = true;
        inside = inside || u.inGoalArea;
      }
      return verdict(inside, !any);
    }
    case 16: {
      const bool inside = std::any_of(f.units.begin(), f.units.end(), [&](const ConditionUnit& u) {
        return u.alive && u.army != kPlayer && u.inGoalArea && MatchesAny(u, a);
      });
      return verdict(inside, !AnyAlive(f, a));
    }
    case 10:
      return verdict(Duel(f, a, b), !AnyAlive(f, a) || !AnyAlive(f, b));
    case 11:
      return verdict(Duel(f, a, b) && DestroyedOf(f, b) > 0, !AnyAlive(f, a) || !AnyAlive(f, b));
    case 12:
      if (r.firstStepDone == 0) {
        step(Duel(f, a, b) && DestroyedOf(f, b) > 0, true);
        return verdict(
            false, r.firstStepDone == 0 && (!AnyAlive(f, a) || !AnyAlive(f, b) || !AnyAlive(f, c)));
      }
      return verdict(Duel(f, a, c) && DestroyedOf(f, c) > 0, !AnyAlive(f, a) || !AnyAlive(f, c));
    case 13:
      return verdict(Duel(f, a, b, r.countTarget) && DestroyedOf(f, b) > 0,
                     !AnyAlive(f, a) || !AnyAlive(f, b));
    case 14:
      return verdict(Duel(f, a, b, 0, kTensionFour) && DestroyedOf(f, b) > 0,
                     !AnyAlive(f, a) || !AnyAlive(f, b));
    case 15:
      return verdict(Involves(f, a) && AddProgress(r, EnemiesDestroyed(f), afterBattle, kind),
                     false);
    case 17:
      if (r.firstStepDone == 0) {
        step(AddProgress(r, EnemiesDestroyed(f), afterBattle, kind), false);
        return verdict(false, !AnyAlive(f, a) || !AnyAlive(f, b));
      }
      return verdict(Duel(f, a, b) && DestroyedOf(f, b) > 0, !AnyAlive(f, a) || !AnyAlive(f, b));
    case 18:
    case 19: {
      const bool failed = !AnyAlive(f, c) || (type == 19 && !AnyAlive(f, a));
      if (r.firstStepDone == 0) {
        step(AddProgress(r, DestroyedOf(f, b), afterBattle, kind), false);
        return verdict(false, failed);
      }
      const bool achieved =
          type == 18 ? DestroyedOf(f, c) > 0 : Duel(f, a, c) && DestroyedOf(f, c) > 0;
      return verdict(achieved, failed);
    }
    case 20:
      return verdict(Involves(f, a) && AddProgress(r, DestroyedOf(f, b), afterBattle, kind), false);
    default:
      break;
  }
  if (r.type == 201) {
    const bool enemyLeft = std::any_of(f.units.begin(), f.units.end(), [](const ConditionUnit& u) {
      return u.alive && u.army >= 3 && !u.warshipLost;
    });
    return verdict(!enemyLeft, false);
  }
  return kPending;
}

uint8_t StageConditions::Evaluate(StageConditionRecord& record, int32_t kind, bool afterBattle,
                                  int32_t currentTurn) const {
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
  ConditionFacts facts;
  if (gFactsProvider == nullptr || !gFactsProvider(record.areaNames, &facts)) return kPending;
  return Judge(record, facts, afterBattle, kind);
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
