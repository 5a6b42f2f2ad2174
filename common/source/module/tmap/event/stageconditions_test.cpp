#include "common/source/module/tmap/event/stageconditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/event/conditiondisplay.h"
#include "common/source/system/save/savestream.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

constexpr uint16_t kDefeatGroup = 0x40;
constexpr uint16_t kEventGroup = 0x20;
constexpr uint16_t kNormalSet = 0x80;

std::string Text(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }
std::string U16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// One record; `withShort` adds the short texts of a version-100 file.
std::string Record(uint16_t header, const std::string& name, uint8_t type, bool withShort,
                   const std::vector<std::string>& namesA = {}) {
  std::string out = U16(header);
  for (int i = 0; i < StageConditionRecord::kLanguageCount; ++i)
    out += Text(name + std::to_string(i));
  out += static_cast<char>(type);
  out += static_cast<char>(5);  // turn limit
  out += static_cast<char>(namesA.size());
  for (const std::string& n : namesA) out += Text(n);
  out += std::string(3, '\0');
  out += static_cast<char>(7);  // count target
  if (withShort)
    for (int i = 0; i < StageConditionRecord::kLanguageCount; ++i) out += Text("s" + name);
  return out;
}

std::string File(const std::string& records, bool versioned = true) {
  return std::string("CSMT") + (versioned ? U16(StageConditions::kVersion) : "") + records;
}

bool Load(StageConditions* c, const std::string& image) {
  return c->LoadFile(reinterpret_cast<const uint8_t*>(image.data()), image.size());
}

class StageConditionsTest : public ::testing::Test {
 protected:
  void TearDown() override { GetCurrentStageRecord().stageNumber = 0; }
};

TEST_F(StageConditionsTest, RecordsFillTheSlotsTheirHeadersNameInTheRunningStagesSet) {
  const std::string image =
      File(Record(0x00, "ev-win", 1, true, {"G1300C00100"}) +
           Record(kNormalSet | 0x02, "win2", 3, true) +
           // Defeat takes precedence over the event group.
           Record(kNormalSet | kDefeatGroup | kEventGroup | 0x01, "lose", 9, true) +
           Record(kNormalSet | kEventGroup | 0x01, "challenge", 99, true) +
           Record(kNormalSet | kEventGroup, "event", 2, true));
  StageConditions c;
  ASSERT_TRUE(Load(&c, image));
  EXPECT_FALSE(c.IsOldFormat());

  GetCurrentStageRecord().stageNumber = 1011;  // an event battle
  const StageConditionRecord* r = c.GetRecord(StageConditions::kVictory, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->texts[0], "ev-win0");
  EXPECT_EQ(r->texts[10], "ev-win10");
  EXPECT_EQ(r->type, 1);
  EXPECT_EQ(r->turnLimit, 5);
  EXPECT_EQ(r->namesA, std::vector<std::string>{"G1300C00100"});
  EXPECT_EQ(r->countTarget, 7);
  EXPECT_EQ(r->shortTexts[3], "sev-win");
  EXPECT_EQ(c.GetRecord(StageConditions::kVictory, 2)->type, 0) << "not in the event set";

  GetCurrentStageRecord().stageNumber = 1012;  // the normal set
  const struct {
    int32_t kind;
    int32_t index;
    uint8_t type;
  } slots[] = {{StageConditions::kVictory, 0, 0},   {StageConditions::kVictory, 2, 3},
               {StageConditions::kDefeat, 1, 9},    {StageConditions::kDefeat, 0, 0},
               {StageConditions::kEvent, 0, 2},     {StageConditions::kChallenge, 0, 99},
               {StageConditions::kChallenge, 2, 99}};
  for (const auto& s : slots) {
    const StageConditionRecord* record = c.GetRecord(s.kind, s.index);
    ASSERT_NE(record, nullptr) << s.kind << "/" << s.index;
    EXPECT_EQ(record->type, s.type) << s.kind << "/" << s.index;
  }
  EXPECT_EQ(c.GetRecord(StageConditions::kVictory, 3), nullptr);
  EXPECT_EQ(c.GetRecord(StageConditions::kEvent, -1), nullptr);
  for (int32_t kind = 0; kind < 4; ++kind)
    for (int32_t set = 0; set < 3; ++set) EXPECT_EQ(c.GetStatus(kind, set), 0);
}

TEST_F(StageConditionsTest, DamagedOrOldFilesKeepWhatTheyHoldAndSayWhy) {
  const std::string win = Record(kNormalSet, "win", 5, true);
  const std::string lose = Record(kNormalSet | kDefeatGroup, "lose", 9, true);
  const struct {
    const char* why;
    std::string image;
    bool read;
    uint8_t victoryType;
    uint8_t defeatType;
    const char* log;  // null: silent
  } cases[] = {
      {"old format without short texts", File(Record(kNormalSet, "win", 5, false), false), true, 5,
       0, nullptr},
      {"another signature", "XXXX" + U16(100) + win, false, 0, 0,
       "[TMapStageConditions] 違うタイプのデータです。(FourCC = 58585858)\n"},
      {"empty", "", false, 0, 0, "[TMapStageConditions] 違うタイプのデータです。(FourCC = 0)\n"},
      {"slot index out of range ends the reading",
       File(win + Record(kNormalSet | kDefeatGroup | 3, "x", 9, true) + lose), true, 5, 0, nullptr},
      {"event group index 2 ends the reading",
       File(win + Record(kNormalSet | kEventGroup | 2, "x", 2, true) + lose), true, 5, 0, nullptr},
      {"cut record", File(win + lose.substr(0, lose.size() - 3)), false, 5, 0,
       "[TMapStageConditions] データが途中で切れています。(1)\n"},
  };
  GetCurrentStageRecord().stageNumber = 1012;
  for (const auto& c : cases) {
    StageConditions conditions;
    // A previous file's slots never survive a reload.
    ASSERT_TRUE(Load(&conditions, File(Record(kNormalSet | 1, "old", 4, true))));
    native::testing::LogCapture logged;
    EXPECT_EQ(Load(&conditions, c.image), c.read) << c.why;
    EXPECT_EQ(logged.Text(), c.log != nullptr ? c.log : "") << c.why;
    EXPECT_EQ(conditions.GetRecord(StageConditions::kVictory, 0)->type, c.victoryType) << c.why;
    EXPECT_EQ(conditions.GetRecord(StageConditions::kVictory, 1)->type, 0) << c.why;
    EXPECT_EQ(conditions.GetRecord(StageConditions::kDefeat, 0)->type, c.defeatType) << c.why;
  }
  StageConditions old;
  ASSERT_TRUE(Load(&old, File(Record(kNormalSet, "win", 5, false), false)));
  EXPECT_TRUE(old.IsOldFormat());
  EXPECT_EQ(old.GetRecord(StageConditions::kVictory, 0)->texts[10], "win10");
  EXPECT_EQ(old.GetRecord(StageConditions::kVictory, 0)->shortTexts[0], "");
}

TEST_F(StageConditionsTest, SixteenRecordsAreTheMost) {
  std::string records;
  for (int i = 0; i < 16; ++i) records += Record(kNormalSet | (i % 3), "w", 5, true);
  // A seventeenth would fill the defeat slot.
  records += Record(kNormalSet | kDefeatGroup, "lose", 9, true);
  StageConditions c;
  ASSERT_TRUE(Load(&c, File(records)));
  GetCurrentStageRecord().stageNumber = 1012;
  EXPECT_EQ(c.GetRecord(StageConditions::kDefeat, 0)->type, 0);
  EXPECT_EQ(c.GetRecord(StageConditions::kVictory, 0)->type, 5);
}

// Records built by Record have turn limit 5 and count target 7.
TEST_F(StageConditionsTest, LimitsComeFromTheOpenSlotThatHasOne) {
  constexpr int32_t kNone = StageConditions::kUnlimited;
  GetCurrentStageRecord().stageNumber = 1012;  // the normal set
  const std::string image =
      File(Record(kNormalSet | 0x00, "plain-win", 1, true) +           // no limit
           Record(kNormalSet | 0x01, "timed-count-win", 103, true) +   // turns and count
           Record(kNormalSet | kDefeatGroup, "count-lose", 5, true) +  // count only
           Record(kNormalSet | kEventGroup | 0x01, "script", 99, true));
  struct Case {
    const char* what;
    int32_t kind;
    int32_t openSlot;  // -1: none opened
    int32_t openedIn;
    int32_t turnNow;
    int32_t turns;
    int32_t count;
    StageConditions::Limits handed;  // what opening hands the panel
  };
  const Case cases[] = {
      {"nothing open", StageConditions::kVictory, -1, 1, 3, kNone, kNone, {-1, -1}},
      {"an open slot without limits is passed over",
       StageConditions::kVictory,
       0,
       1,
       3,
       kNone,
       kNone,
       {-1, -1}},
      {"turns count from the opening turn", StageConditions::kVictory, 1, 2, 4, 3, 7, {5, 7}},
      {"turns left stay at 0", StageConditions::kVictory, 1, 1, 40, 0, 7, {5, 7}},
      {"no stage: nothing is limited", StageConditions::kVictory, 1, 1, -1, kNone, kNone, {5, 7}},
      {"a counting type without turn limit", StageConditions::kDefeat, 0, 1, 9, kNone, 7, {-1, 7}},
      {"the script's own condition", StageConditions::kChallenge, 0, 1, 1, kNone, kNone, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageConditions conditions;
    ASSERT_TRUE(Load(&conditions, image));
    if (c.openSlot >= 0) {
      const StageConditions::Limits handed =
          conditions.OpenCondition(c.kind, c.openSlot, true, c.openedIn);
      EXPECT_EQ(handed.turns, c.handed.turns);
      EXPECT_EQ(handed.count, c.handed.count);
    }
    const StageConditions::Limits limits = conditions.GetLimits(c.kind, c.turnNow);
    EXPECT_EQ(limits.turns, c.turns);
    EXPECT_EQ(limits.count, c.count);
  }
  StageConditions conditions;
  ASSERT_TRUE(Load(&conditions, image));
  EXPECT_TRUE(conditions.IsScriptCondition(StageConditions::kChallenge));
  EXPECT_FALSE(conditions.IsScriptCondition(StageConditions::kVictory));  // none open
  // Closing hands the largest value, so the panel drops the limit; an
  // index out of range changes nothing.
  conditions.OpenCondition(StageConditions::kVictory, 1, true, 1);
  EXPECT_EQ(conditions.OpenCondition(StageConditions::kVictory, 1, false, 1).turns, kNone);
  EXPECT_EQ(conditions.GetLimits(StageConditions::kVictory, 1).turns, kNone);
  EXPECT_EQ(conditions.OpenCondition(StageConditions::kVictory, 3, true, 1).turns, -1);
}

}  // namespace
}  // namespace TMap

namespace TMap {
namespace {

// Checks on the normal set's slots (turn limit 5, opened on turn 2): a
// turn limit that runs out fails the slot, or achieves it for type 107;
// closed slots and, for victory, a stage whose triggering event has not
// happened stay pending; event and challenge keep what they reach, victory
// and defeat are judged anew. The run-time state goes through the saved
// map's block and back; a block cut short changes nothing.
TEST_F(StageConditionsTest, ChecksJudgeOpenSlotsAndTheStateGoesThroughTheSavedBlock) {
  GetCurrentStageRecord().stageNumber = 1012;
  StageConditions c;
  ASSERT_TRUE(Load(&c, File(Record(kNormalSet | 0x00, "win", 107, true) +
                            Record(kNormalSet | kDefeatGroup | 0x00, "lose", 101, true) +
                            Record(kNormalSet | kEventGroup, "event", 102, true) +
                            Record(kNormalSet | kEventGroup | 0x01, "challenge", 3, true))));
  using C = StageConditions;
  EXPECT_EQ(c.Check(C::kDefeat, false, 9), C::kPending) << "closed";
  c.OpenCondition(C::kVictory, 0, true, 2);
  c.OpenCondition(C::kDefeat, 0, true, 2);
  c.OpenCondition(C::kEvent, 0, true, 2);
  const struct {
    int32_t turn;
    bool triggered;
    uint8_t victory, defeat, event;
  } turns[] = {
      {6, false, C::kPending, C::kPending, C::kPending},  // the fifth turn since opening
      {7, false, C::kPending, C::kFailed, C::kFailed},    // victory waits for its event
      {7, true, C::kAchieved, C::kFailed, C::kFailed},
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(t.turn);
    c.SetTriggeredEvent(t.triggered);
    EXPECT_EQ(c.Check(C::kVictory, false, t.turn), t.victory);
    EXPECT_EQ(c.Check(C::kDefeat, true, t.turn), t.defeat);
    EXPECT_EQ(c.Check(C::kEvent, false, t.turn), t.event);
  }
  EXPECT_EQ(c.GetStatus(C::kVictory, C::kCurrentSet), C::kPending) << "judged anew, not stored";
  EXPECT_EQ(c.Check(C::kEvent, false, 1), C::kFailed) << "a reached status stays";
  c.SetStatus(C::kChallenge, C::kAchieved);
  c.SetEventBattleChallengeStatus(C::kFailed);
  EXPECT_EQ(c.GetStatus(C::kChallenge, C::kCurrentSet), C::kAchieved);
  EXPECT_EQ(c.GetStatus(C::kChallenge, C::kEventBattleSet), C::kFailed);

  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  c.Serialize(out);
  ASSERT_FALSE(out.HasOverflowed());
  ASSERT_EQ(out.GetUsed(), C::kSavedSize);
  const std::vector<uint8_t> block(out.GetBuffer(), out.GetBuffer() + out.GetUsed());
  const auto read = [&](size_t length, StageConditions* into) {
    SaveLoad::SaveStream in;
    in.Create(SaveLoad::kSaveTypeMap);
    std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length), in.GetBuffer());
    in.SetReadableLength(length);
    in.SetReading(true);
    into->Serialize(in);
    return !in.HasOverflowed();
  };
  StageConditions back;
  ASSERT_TRUE(Load(&back, File(Record(kNormalSet | kEventGroup, "event", 102, true))));
  EXPECT_FALSE(read(C::kSavedSize - 1, &back));
  EXPECT_EQ(back.GetStatus(C::kEvent, C::kCurrentSet), C::kPending)
      << "a short block changes nothing";
  EXPECT_FALSE(back.GetRecord(C::kEvent, 0)->open);
  ASSERT_TRUE(read(C::kSavedSize, &back));
  EXPECT_EQ(back.GetStatus(C::kEvent, C::kCurrentSet), C::kFailed);
  EXPECT_EQ(back.GetStatus(C::kChallenge, C::kEventBattleSet), C::kFailed);
  EXPECT_TRUE(back.IsTriggeredEvent());
  EXPECT_TRUE(back.GetRecord(C::kDefeat, 0)->open);
  EXPECT_EQ(back.GetRecord(C::kDefeat, 0)->openedTurn, 2);
}

// A turn-limit display that notes which kinds it was asked to decide again.
class RecordingDisplay final : public Task, public ConditionDisplay {
 public:
  RecordingDisplay() : Task(ConditionDisplay::kTypeId, false) {}
  void Update(const TaskParam&) override {}
  void SetConditionShown(int32_t, bool) override {}
  void SetLimitOverride(int32_t kind, int32_t first, int32_t second) override {
    overrides.push_back({kind, first, second});
  }
  void RefreshCondition(int32_t kind) override { refreshed.push_back(kind); }
  void HideReachedLimits() override {}
  std::vector<int32_t> refreshed;
  std::vector<std::array<int32_t, 3>> overrides;
};

// After a battle every pending kind is checked once; a kind that is
// decided is not checked again; each status set other than pending has
// the map's turn-limit display decide that kind again.
TEST_F(StageConditionsTest, TheBattlesRecheckPendingKindsAndDecidedOnesRefreshTheDisplay) {
  GetCurrentStageRecord().stageNumber = 1012;
  TaskRegistry root;
  SetRoot(&root);
  auto* display = new RecordingDisplay;
  root.AddTask(display, Task::kPriorityLast);
  root.MergeNewTasks();
  StageConditions c;
  ASSERT_TRUE(Load(&c, File(Record(kNormalSet | 0x00, "win", 107, true) +
                            Record(kNormalSet | kDefeatGroup | 0x00, "lose", 101, true) +
                            Record(kNormalSet | kEventGroup, "event", 107, true) +
                            Record(kNormalSet | kEventGroup | 0x01, "challenge", 102, true))));
  using C = StageConditions;
  c.OpenCondition(C::kDefeat, 0, true, 2);
  c.OpenCondition(C::kEvent, 0, true, 2);
  c.OpenCondition(C::kChallenge, 0, true, 4);
  c.CheckAfterBattle(5);
  EXPECT_TRUE(display->refreshed.empty()) << "nothing decided yet";
  c.CheckAfterBattle(7);  // past the event's and defeat's five turns
  EXPECT_EQ(display->refreshed, (std::vector<int32_t>{C::kDefeat, C::kEvent}));
  EXPECT_EQ(c.GetStatus(C::kEvent, C::kCurrentSet), C::kAchieved);
  EXPECT_EQ(c.GetStatus(C::kDefeat, C::kCurrentSet), C::kPending) << "defeat is not stored";
  display->refreshed.clear();
  c.CheckAfterBattle(9);  // the challenge's limit too; the event stays decided
  EXPECT_EQ(display->refreshed, (std::vector<int32_t>{C::kDefeat, C::kChallenge}));
  EXPECT_EQ(c.GetStatus(C::kChallenge, C::kCurrentSet), C::kFailed);
  display->refreshed.clear();
  c.SetStatus(C::kEvent, C::kPending);
  EXPECT_TRUE(display->refreshed.empty()) << "a pending status asks nothing";
  c.SetStatus(C::kVictory, C::kAchieved);
  EXPECT_EQ(display->refreshed, std::vector<int32_t>{C::kVictory});
  root.DestroyTasks();
  SetRoot(nullptr);
  c.SetStatus(C::kEvent, C::kFailed);  // no map: nothing to tell
  EXPECT_EQ(c.GetStatus(C::kEvent, C::kCurrentSet), C::kFailed);
}

// The battle the facts provider below reports: two enemies and one of the
// player's units destroyed.
bool TwoEnemiesDestroyed(const std::vector<std::string>&, ConditionFacts* facts) {
  ConditionUnit enemy;
  enemy.army = 3;
  ConditionUnit other = enemy;
  other.army = 5;
  ConditionUnit own;
  facts->destroyed = {enemy, other, own};
  return true;
}

// A counting condition tells the display the machines still to go each
// time it is judged: after a battle with what the battle destroyed
// counted, on the script's check with nothing added, and none below 0. A
// closed slot is not judged and tells nothing.
TEST_F(StageConditionsTest, CountingConditionsTellTheDisplayTheMachinesStillToGo) {
  GetCurrentStageRecord().stageNumber = 1012;
  TaskRegistry root;
  SetRoot(&root);
  auto* display = new RecordingDisplay;
  root.AddTask(display, Task::kPriorityLast);
  root.MergeNewTasks();
  StageConditions c;
  // Both count enemies destroyed up to 7; the challenge within 5 turns.
  ASSERT_TRUE(Load(&c, File(Record(kNormalSet | 0x00, "win", 5, true) +
                            Record(kNormalSet | kEventGroup | 0x01, "challenge", 105, true))));
  StageConditions::SetFactsProvider(TwoEnemiesDestroyed);
  using C = StageConditions;
  using Told = std::array<int32_t, 3>;
  c.SetTriggeredEvent(true);
  c.OpenCondition(C::kChallenge, 0, true, 2);
  c.CheckAfterBattle(3);
  EXPECT_EQ(display->overrides, (std::vector<Told>{{C::kChallenge, -1, 5}}));
  c.CheckAfterBattle(3);
  EXPECT_EQ(c.Check(C::kChallenge, false, 3), C::kPending);
  EXPECT_EQ(
      display->overrides,
      (std::vector<Told>{{C::kChallenge, -1, 5}, {C::kChallenge, -1, 3}, {C::kChallenge, -1, 3}}));
  display->overrides.clear();
  c.CheckAfterBattle(4);
  c.CheckAfterBattle(4);  // eight of seven: achieved, and nothing is left
  EXPECT_EQ(display->overrides,
            (std::vector<Told>{{C::kChallenge, -1, 1}, {C::kChallenge, -1, 0}}));
  EXPECT_EQ(c.GetStatus(C::kChallenge, C::kCurrentSet), C::kAchieved);
  display->overrides.clear();
  c.CheckAfterBattle(4);  // decided: not judged again
  EXPECT_EQ(c.Check(C::kChallenge, true, 4), C::kAchieved);
  EXPECT_TRUE(display->overrides.empty());
  StageConditions::SetFactsProvider(nullptr);
  root.DestroyTasks();
  SetRoot(nullptr);
}

}  // namespace
}  // namespace TMap

namespace TMap {
namespace {

// A small stage: "Gboss" (admiral 12, ENEMY1) and "Gmob" (ENEMY2) alive,
// the player's "Gown" alive; a battle whose involved unit and destroyed
// units each case chooses.
ConditionUnit U(const std::string& id, uint8_t army, bool alive = true, uint16_t admiral = 0) {
  ConditionUnit u;
  u.characterId = id;
  u.army = army;
  u.alive = alive;
  u.admiral = admiral;
  return u;
}

struct JudgeCase {
  const char* what;
  uint8_t type;
  std::vector<std::string> a, b, c;
  std::vector<ConditionUnit> units;
  std::vector<ConditionUnit> destroyed;
  const char* battleUnit;  // its spec id; null: no battle
  uint8_t firstStep;
  uint8_t progress;
  bool afterBattle;
  uint8_t expected;
  uint8_t expectedProgress;
  uint8_t expectedFirstStep;
};

TEST(StageConditionJudge, EachTypeJudgesTheUnitsAndTheBattleItNames) {
  const ConditionUnit boss = U("Gboss", 3, true, 12);
  const ConditionUnit mob = U("Gmob", 4);
  const ConditionUnit own = U("Gown", 0);
  const std::vector<ConditionUnit> all{boss, mob, own};
  const std::vector<ConditionUnit> noBoss{U("Gboss", 3, false, 12), mob, own};
  const JudgeCase cases[] = {
      {"1 involves B", 1, {}, {"Gboss"}, {}, all, {}, "Gboss", 0, 0, true, 1, 0, 0},
      {"101 involves B", 101, {}, {"Gboss"}, {}, all, {}, "Gmob", 0, 0, true, 0, 0, 0},
      {"109 uses A", 109, {"Gboss"}, {}, {}, all, {}, "Gboss", 0, 0, true, 1, 0, 0},
      {"9 fails without A", 9, {"Gboss"}, {}, {}, noBoss, {}, nullptr, 0, 0, false, 2, 0, 0},
      {"admiral id matches", 1, {}, {"12"}, {}, all, {}, "Gboss", 0, 0, true, 1, 0, 0},
      {"player unit never involved", 1, {}, {"Gown"}, {}, all, {}, "Gown", 0, 0, true, 2, 0, 0},
      {"2 destroyed B", 2, {}, {"Gboss"}, {}, noBoss, {boss}, "Gmob", 0, 0, true, 1, 0, 0},
      {"2 no B left fails", 2, {}, {"Gboss"}, {}, noBoss, {}, nullptr, 0, 0, false, 2, 0, 0},
      // Type 3 aims at 3, every other counting type at 7.
      {"3 third of B", 3, {}, {"Gmob"}, {}, all, {mob}, "Gboss", 0, 2, true, 1, 3, 0},
      {"3 second of B", 3, {}, {"Gmob"}, {}, all, {mob}, "Gboss", 0, 1, true, 0, 2, 0},
      {"3 script check adds nothing",
       3,
       {},
       {"Gmob"},
       {},
       all,
       {mob},
       nullptr,
       0,
       2,
       false,
       0,
       2,
       0},
      {"3 counts player units", 3, {}, {"Gown"}, {}, all, {own}, "Gboss", 0, 2, true, 1, 3, 0},
      {"4 first step", 4, {}, {"Gmob"}, {"Gboss"}, all, {mob}, "Gboss", 0, 0, true, 0, 0, 1},
      {"4 second step", 4, {}, {"Gmob"}, {"Gboss"}, noBoss, {boss}, "Gboss", 1, 0, true, 1, 0, 1},
      {"5 enemies only", 5, {}, {}, {}, all, {mob, own}, "Gboss", 0, 6, true, 1, 7, 0},
      {"6 step not in battle", 6, {}, {"Gboss"}, {}, all, {mob}, "Gboss", 0, 6, true, 0, 7, 0},
      {"6 step by script", 6, {}, {"Gboss"}, {}, all, {}, nullptr, 0, 7, false, 0, 7, 1},
      {"6 after step", 6, {}, {"Gboss"}, {}, noBoss, {boss}, "Gboss", 1, 7, true, 1, 7, 1},
      {"10 duel", 10, {"Gboss"}, {"12"}, {}, all, {}, "Gboss", 0, 0, true, 1, 0, 0},
      {"11 duel without loss", 11, {"Gboss"}, {"12"}, {}, all, {}, "Gboss", 0, 0, true, 0, 0, 0},
      {"11 duel with loss", 11, {"Gboss"}, {"12"}, {}, all, {boss}, "Gboss", 0, 0, true, 1, 0, 0},
      {"15 involves A and counts", 15, {"Gboss"}, {}, {}, all, {mob}, "Gboss", 0, 6, true, 1, 7, 0},
      {"15 not involved", 15, {"Gboss"}, {}, {}, all, {mob}, "Gmob", 0, 6, true, 0, 6, 0},
      {"18 step not in battle",
       18,
       {},
       {"Gmob"},
       {"Gboss"},
       all,
       {mob},
       "Gboss",
       0,
       6,
       true,
       0,
       7,
       0},
      {"18 after step", 18, {}, {"Gmob"}, {"Gboss"}, all, {boss}, "Gboss", 1, 7, true, 1, 7, 1},
      {"18 no C fails", 18, {}, {"Gmob"}, {"Gboss"}, noBoss, {}, nullptr, 0, 0, false, 2, 0, 0},
      {"20 counts B", 20, {"Gboss"}, {"Gmob"}, {}, all, {mob}, "Gboss", 0, 6, true, 1, 7, 0},
      {"201 enemies left", 201, {}, {}, {}, all, {}, nullptr, 0, 0, false, 0, 0, 0},
      {"201 none left",
       201,
       {},
       {},
       {},
       {U("Gboss", 3, false), own},
       {},
       nullptr,
       0,
       0,
       false,
       1,
       0,
       0},
      {"unknown type", 50, {}, {}, {}, {}, {}, nullptr, 0, 0, false, 0, 0, 0},
  };
  for (const JudgeCase& t : cases) {
    SCOPED_TRACE(t.what);
    StageConditionRecord record;
    record.type = t.type;
    record.namesA = t.a;
    record.namesB = t.b;
    record.namesC = t.c;
    record.countTarget = 7;
    record.progress = t.progress;
    record.firstStepDone = t.firstStep;
    if (t.type == 3) record.countTarget = 3;
    ConditionFacts facts;
    facts.units = t.units;
    facts.destroyed = t.destroyed;
    if (t.battleUnit != nullptr) {
      facts.hasBattleUnit = true;
      for (const ConditionUnit& u : all)
        if (u.characterId == t.battleUnit) facts.battleUnit = u;
    }
    EXPECT_EQ(StageConditions::Judge(record, facts, t.afterBattle), t.expected);
    EXPECT_EQ(record.progress, t.expectedProgress);
    EXPECT_EQ(record.firstStepDone, t.expectedFirstStep);
  }
}

}  // namespace
}  // namespace TMap
