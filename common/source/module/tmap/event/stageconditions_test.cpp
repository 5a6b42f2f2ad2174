#include "common/source/module/tmap/event/stageconditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/data/mapglobals.h"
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

}  // namespace
}  // namespace TMap
