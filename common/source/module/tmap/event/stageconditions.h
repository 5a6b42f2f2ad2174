#pragma once
// The current stage's victory, defeat, event and challenge conditions, read
// from the stage folder's "stageConditions.dat". One object per map mode,
// held by the map's root task; the start-up fills it once the stage exists.
//
// Two condition sets live side by side: the event-battle set, used while
// the current stage number ends in the digit 1, and the normal set. Each
// set has three victory slots, three defeat slots, one event slot and one
// challenge slot.
//
// File (little-endian; a text is a length byte and that many bytes):
// 'TMSC' as the 32-bit value 0x544D5343, the 16-bit version 100 (absent in
// old files: those two bytes already start the first record), then up to 16
// records: a 16-bit header (low byte: bits 0-3 the slot index; bit 6 the
// defeat group, else bit 5 the event/challenge group, else victory; bit 7
// the normal set), 11 texts, type, turn limit, four name lists (a count
// byte and that many texts), count target, and in version-100 files 11
// short texts. Reading stops at a slot index out of range for its group.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace SaveLoad {
class SaveStream;
}

namespace TMap {

// What a check reads of one unit of the map (an entry of the unit list, or
// a unit destroyed in the battle). Armies in their order: 0 PLAYER,
// 1 GUEST, 2 FRIEND, 3 ENEMY1, 4 ENEMY2, 5 SECRET.
struct ConditionUnit {
  std::string machineId;    // spec id text of the machine ("" when none)
  std::string characterId;  // spec id text of the pilot ("" when none)
  uint16_t admiral = 0;
  uint8_t army = 0;
  // On the map (map state 1), not destroyed, its map enabled.
  bool alive = false;
  bool warshipLost = false;
  // Stands in the first enabled goal area named by the slot, as that
  // area's own unit filter counts it (filled per slot by the provider).
  bool inGoalArea = false;
};

// The map and the battle as a check sees them.
struct ConditionFacts {
  std::vector<ConditionUnit> units;
  // The units destroyed in the battle that runs or has just run.
  std::vector<ConditionUnit> destroyed;
  // The battle's main attacker (failing that its main target), the unit
  // riding it when it is a carrier platform; absent without a battle.
  bool hasBattleUnit = false;
  ConditionUnit battleUnit;
  uint8_t battleWeapon = 0;   // weapon number its participant used
  uint8_t battleTension = 0;  // its pilot's tension level
};

struct StageConditionRecord {
  static constexpr int kLanguageCount = 11;

  std::array<std::string, kLanguageCount> texts;
  uint8_t type = 0;
  uint8_t turnLimit = 0;
  std::vector<std::string> namesA;
  std::vector<std::string> namesB;
  std::vector<std::string> namesC;
  std::vector<std::string> areaNames;
  uint8_t countTarget = 0;
  std::array<std::string, kLanguageCount> shortTexts;
  // Run-time state, not in the file.
  bool open = false;
  int32_t openedTurn = 0;
  uint8_t progress = 0;
  uint8_t firstStepDone = 0;
  uint8_t status = 0;
};

class StageConditions {
 public:
  static constexpr const char* kFileName = "/stageConditions.dat";
  static constexpr uint32_t kSignature = 0x544D5343u;
  static constexpr uint16_t kVersion = 100;
  enum Kind : int32_t { kVictory = 0, kDefeat = 1, kEvent = 2, kChallenge = 3 };
  enum Status : uint8_t { kPending = 0, kAchieved = 1, kFailed = 2 };
  // Set choices of GetStatus: the running stage's set, the event-battle
  // set; any other value the normal set.
  enum SetChoice : int32_t { kCurrentSet = 0, kEventBattleSet = 1, kNormalSet = 2 };

  // Empties every slot, then reads the file image. A wrong signature
  // prints "[TMapStageConditions] 違うタイプのデータです。(FourCC = %X)" and
  // leaves every slot empty; a record cut short is dropped with a
  // diagnostic, those before it stay. False in both cases.
  bool LoadFile(const uint8_t* image, size_t size);

  // The stored status, without evaluating; victory and defeat: the highest
  // of their three slots.
  uint8_t GetStatus(int32_t kind, int32_t set) const;
  // The slot of the running stage's set; null for an index above 2 (event
  // and challenge have one slot, whatever the index).
  const StageConditionRecord* GetRecord(int32_t kind, int32_t index) const;

  // The value of a limit that does not apply.
  static constexpr int32_t kUnlimited = 0x7FFFFFFF;
  struct Limits {
    int32_t turns = kUnlimited;
    int32_t count = kUnlimited;
  };
  // Turns and count left of the kind in the running stage's set: victory
  // and defeat take their first open slot that has a turn limit or a count
  // target; turns left for the types with a turn limit (at least 0), count
  // left for the counting types. `currentTurn` below 0 means there is no
  // stage: nothing is limited.
  Limits GetLimits(int32_t kind, int32_t currentTurn) const;
  // The kind's slot (victory and defeat: the first open one) is decided by
  // the script (type 99).
  bool IsScriptCondition(int32_t kind) const;
  // Opens or closes a slot of the running stage's set (victory and defeat:
  // index 0..2; others their one slot), the opening turn at least 1.
  // Answers the limits the turn-limit display is to show: the slot's turn
  // limit when its type has one, its count target for a counting type
  // with a target (kUnlimited while closed; -1 for none). Nothing for an
  // index out of range (both -1).
  Limits OpenCondition(int32_t kind, int32_t index, bool open, int32_t currentTurn);
  // Types 101..120: the types 1..20 with a turn limit.
  static bool HasTurnLimit(uint8_t type) { return type >= 101 && type <= 120; }
  static bool IsCountingType(uint8_t type);
  bool IsOldFormat() const { return oldFormat_; }

  // Stores the status of the event or challenge slot of the running
  // stage's set; victory and defeat are evaluated anew at every check and
  // not stored. A status other than pending makes the map's turn-limit
  // display (type 113) decide again whether it lists the kind.
  void SetStatus(int32_t kind, uint8_t status);
  // The challenge status of the event-battle set, whatever stage runs.
  void SetEventBattleChallengeStatus(uint8_t status);
  // In the normal set victory is evaluated only once the script said the
  // triggering event has happened.
  void SetTriggeredEvent(bool on) { triggeredEvent_ = on ? 1 : 0; }
  bool IsTriggeredEvent() const { return triggeredEvent_ != 0; }

  // Evaluates the kind in the running stage's set (victory and defeat:
  // the highest of their three slots) on turn `currentTurn` (below 0: no
  // stage) and stores the result as SetStatus does. Achieved and failed
  // statuses stay; only open slots change; a turn limit that has run out
  // fails the slot (type 107: achieves it); type 99 asks the script's
  // check hook ("CheckStageClear", "CheckGameOver", "CheckBreakEvent",
  // "CheckChallengeEvent": its first result; 0 when it is missing or
  // fails). While the stage's opening runs every kind answers its stored
  // status.
  uint8_t Check(int32_t kind, bool afterBattle, int32_t currentTurn);
  // The battle control's re-check after every battle: each kind whose
  // stored status is pending is checked with the battle's counts (Check
  // with afterBattle) and its result set as SetStatus does.
  void CheckAfterBattle(int32_t currentTurn);
  // The run-time state of every slot and the triggered-event flag, in the
  // saved map's order (kSavedSize bytes), written or read as the stream
  // goes. A stream that ends early leaves the state as it was and is
  // marked overflowed.
  static constexpr size_t kSavedSize = 129;
  void Serialize(SaveLoad::SaveStream& stream);

  // Gives the facts a check judges by; `areaNames` are the slot's goal
  // areas (for ConditionUnit::inGoalArea). The running map installs one;
  // without it nothing but turn limits and the script decide.
  using FactsProvider = bool (*)(const std::vector<std::string>& areaNames, ConditionFacts* facts);
  static void SetFactsProvider(FactsProvider provider);
  // One slot's verdict by its type (turn limits and the script aside),
  // updating its progress and first step; exposed for the checks' table.
  // A counting step tells the map's turn-limit display (type 113) the
  // machines still to go for `kind` (none for a negative kind), as its
  // limit override (turns: the conditions' own).
  static uint8_t Judge(StageConditionRecord& record, const ConditionFacts& facts, bool afterBattle,
                       int32_t kind = -1);

  // The running stage is an event battle: its number ends in the digit 1.
  static bool IsEventBattleStage(int32_t stageNumber) { return stageNumber % 10 == 1; }

 private:
  static constexpr int kSlotsPerSet = 8;
  static constexpr int kSetCount = 2;
  static int SlotOf(int32_t kind, int32_t index);
  static int CurrentSet();
  // The slot GetLimits reads; null when none applies.
  const StageConditionRecord* LimitSlot(int32_t kind) const;

  uint8_t Evaluate(StageConditionRecord& record, int32_t kind, bool afterBattle,
                   int32_t currentTurn) const;

  bool oldFormat_ = false;
  uint8_t triggeredEvent_ = 0;
  // Every member of a record has its own initialiser, so the default
  // construction leaves each slot empty (a braced value-initialisation of
  // the nested arrays crashes Clang 14).
  std::array<std::array<StageConditionRecord, kSlotsPerSet>, kSetCount> records_;
};

}  // namespace TMap
