// The stage script's numbered unit states on the running sample map: the
// flags and numbers read back what the unit holds, the writes change it
// within their ranges, and the read-only and write-only numbers stay so.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"

namespace TMap {
namespace {

class UnitFlagsScriptTest : public TMapTest::ScriptedMapTest {
 protected:
  std::string Eval(const std::string& expression) {
    const TMapTest::ChunkResult result = RunChunk("return tostring((" + expression + "))");
    return result.ok ? result.top.value_or("(none)") : "(error)";
  }
  // The first unit on the map that is no warship, and its id.
  Unit* FindFighter(int32_t* id) {
    for (int32_t i = 0; i < runner_->GetUnitCount(); ++i) {
      Script::UnitFacts facts;
      Unit* unit = runner_->GetUnitObject(i);
      if (runner_->GetUnitFacts(i, &facts) && unit != nullptr &&
          facts.mapState == Script::UnitFacts::kOnMap && !unit->IsWarship()) {
        *id = i;
        return unit;
      }
    }
    return nullptr;
  }
};

TEST_F(UnitFlagsScriptTest, FlagsAndNumbersReadAndWriteTheUnit) {
  int32_t id = -1;
  Unit* unit = FindFighter(&id);
  ASSERT_NE(unit, nullptr);
  const std::string u = std::to_string(id);
  const auto flag = [&](int n) {
    return Eval("System.GetUnitFlag(" + u + ", " + std::to_string(n) + ")");
  };
  const auto number = [&](int n) {
    return Eval("System.GetUnitNumber(" + u + ", " + std::to_string(n) + ")");
  };
  const struct Read {
    std::string expression;
    std::string answer;
  } reads[] = {
      {"System.GetUnitFlag(" + u + ", 0)", "true"},
      {"System.GetUnitFlag(" + u + ", 19)", "true"},
      {"System.GetUnitFlag(" + u + ", 1)", "false"},
      {"System.GetUnitFlag(" + u + ", 22)", unit->IsReady() ? "true" : "false"},
      {"System.GetUnitFlag(" + u + ", 99)", "false"},
      {"System.GetUnitFlag(-1, 0)", "false"},
      {"System.GetUnitNumber(" + u + ", 9) == " + std::to_string(unit->hp), "true"},
      {"System.GetUnitNumber(" + u + ", 10) == " + std::to_string(unit->en), "true"},
      {"System.GetUnitNumber(" + u + ", 1) == " + std::to_string(unit->direction), "true"},
      {"System.GetUnitNumber(" + u + ", 14)", "50"},
      {"System.GetUnitNumber(" + u + ", 3)", "0"},
      {"System.GetUnitNumber(-1, 9)", "0"},
  };
  for (const Read& r : reads) EXPECT_EQ(Eval(r.expression), r.answer) << r.expression;

  // Written flags: 8 and 31 read back; 10 is write-only; 21 draws the
  // piece in front.
  const int32_t key = unit->GetDrawKey(nullptr);
  ASSERT_TRUE(RunChunk("System.SetUnitFlag(" + u + ", 8, true) System.SetUnitFlag(" + u +
                       ", 31, true) System.SetUnitFlag(" + u + ", 10, true) System.SetUnitFlag(" +
                       u + ", 21, true) System.SetUnitFlag(" + u + ", 29, true)")
                  .ok);
  EXPECT_EQ(flag(8), "true");
  EXPECT_EQ(flag(31), "true");
  EXPECT_EQ(flag(10), "false") << "write-only";
  EXPECT_EQ(flag(21), "true");
  EXPECT_NE(unit->restrictions & 1u, 0u);
  EXPECT_NE(unit->restrictions & 4u, 0u);
  EXPECT_EQ(unit->GetDrawKey(nullptr), key + 51000);
  ASSERT_TRUE(RunChunk("System.SetUnitFlag(" + u + ", 10, false) System.SetUnitFlag(" + u +
                       ", 21, false) System.SetUnitFlag(" + u + ", 8, false)")
                  .ok);
  EXPECT_EQ(unit->restrictions & 1u, 0u);
  EXPECT_EQ(unit->GetDrawKey(nullptr), key);
  EXPECT_EQ(flag(8), "false");

  // Flag 12 leaves the unit and its squares undrawn or shows both again;
  // flag 32 keeps its bit of the second display byte. Neither reads back.
  constexpr uint8_t kShown = Unit::kDrawVisible | Unit::kDrawSquares;
  const uint8_t display2 = unit->displayFlags2;
  ASSERT_TRUE(
      RunChunk("System.SetUnitFlag(" + u + ", 12, false) System.SetUnitFlag(" + u + ", 32, true)")
          .ok);
  EXPECT_EQ(unit->drawFlags & kShown, 0);
  EXPECT_EQ(unit->displayFlags2, display2 | Unit::kDisplay2Scripted);
  EXPECT_EQ(flag(32), "false") << "write-only";
  ASSERT_TRUE(
      RunChunk("System.SetUnitFlag(" + u + ", 12, true) System.SetUnitFlag(" + u + ", 32, false)")
          .ok);
  EXPECT_EQ(unit->drawFlags & kShown, kShown);
  EXPECT_EQ(unit->displayFlags2, display2 & ~Unit::kDisplay2Scripted);

  // Flag 15 sets the no-dive tint and keeps the computer player's two
  // planning values; clearing it drops both. It does not read back.
  unit->aiValueA = 7;
  unit->aiValueB = -3;
  ASSERT_TRUE(RunChunk("System.SetUnitFlag(" + u + ", 15, true)").ok);
  EXPECT_NE(unit->tintFlags & Unit::kTintNoDive, 0);
  EXPECT_EQ(unit->aiValueA, 7);
  EXPECT_EQ(unit->aiValueB, -3);
  EXPECT_EQ(flag(15), "false") << "write-only";
  ASSERT_TRUE(RunChunk("System.SetUnitFlag(" + u + ", 15, false)").ok);
  EXPECT_EQ(unit->tintFlags & Unit::kTintNoDive, 0);
  EXPECT_EQ(unit->aiValueA, 0);
  EXPECT_EQ(unit->aiValueB, 0);

  // Written numbers, within their ranges.
  const uint8_t direction = unit->direction;
  const int32_t turned = (direction + 1) % 4;
  const struct Write {
    int number;
    int value;
    bool taken;
  } writes[] = {{1, 4, false},  {1, turned, true}, {9, -1, false},
                {9, 123, true}, {14, 300, true},   {13, unit->CalcPerTurnCount() + 1, false}};
  for (const Write& w : writes) {
    SCOPED_TRACE(w.number);
    const std::string before = number(w.number);
    ASSERT_TRUE(RunChunk("System.SetUnitNumber(" + u + ", " + std::to_string(w.number) + ", " +
                         std::to_string(w.value) + ")")
                    .ok);
    const std::string after = number(w.number);
    if (w.taken) {
      EXPECT_NE(after, before);
    } else {
      EXPECT_EQ(after, before);
    }
  }
  EXPECT_EQ(unit->direction, turned);
  EXPECT_EQ(unit->hp, 123);
  EXPECT_EQ(unit->unitNumber, 300 % 256) << "kept in a byte";
}

// The computer player's retreat percentage and search range (numbers 5
// and 6, within their ranges), the pilot's music (number 4), the raid
// leader (flag 26 follows the group's raid flag) and the unit that acts
// once more (flag 20, while its action's end runs).
TEST_F(UnitFlagsScriptTest, TheComputerNumbersTheMusicTheRaidLeaderAndTheExtraAction) {
  int32_t id = -1;
  Unit* unit = FindFighter(&id);
  ASSERT_NE(unit, nullptr);
  const std::string u = std::to_string(id);
  const auto run = [&](const std::string& code) { ASSERT_TRUE(RunChunk(code).ok) << code; };

  run("System.SetUnitNumber(" + u + ", 5, 40) System.SetUnitNumber(" + u + ", 6, 7)");
  EXPECT_EQ(unit->com.retreatHpPercent, 40);
  EXPECT_EQ(unit->com.guardRange, 7);
  run("System.SetUnitNumber(" + u + ", 5, 101) System.SetUnitNumber(" + u + ", 6, -1)");
  EXPECT_EQ(unit->com.retreatHpPercent, 40) << "past 100";
  EXPECT_EQ(unit->com.guardRange, 7) << "negative";
  run("System.SetUnitNumber(" + u + ", 6, 300)");
  EXPECT_EQ(unit->com.guardRange, 300 % 256) << "kept in a byte";

  const Military::Member* member = unit->GetMember();
  ASSERT_NE(member, nullptr);
  const Military::Character* pilot = member->getPilot();
  ASSERT_NE(pilot, nullptr);
  const int music =
      member->getPilotTensionLevel() < 4 ? pilot->getBgmNo() : pilot->getSecondBgmNo();
  EXPECT_EQ(Eval("System.GetUnitNumber(" + u + ", 4)"), std::to_string(music));

  Military::Group* group = unit->GetGroupRecord();
  ASSERT_NE(group, nullptr);
  const bool raid = group->isRaid();
  const bool first = group->getOccupiedTeamMember(1) == member;
  run("System.SetUnitFlag(" + u + ", 25, true)");
  EXPECT_EQ(Eval("System.GetUnitFlag(" + u + ", 25)"), "true");
  EXPECT_EQ(Eval("System.GetUnitFlag(" + u + ", 26)"), first ? "true" : "false");
  run("System.SetUnitFlag(" + u + ", 25, false)");
  EXPECT_EQ(Eval("System.GetUnitFlag(" + u + ", 26)"), "false") << "no raid, no raid leader";
  group->setRaid(raid);

  // Flag 33: the state bit and both marks of the piece, their timer
  // restarted.
  if (KomaPlayer* piece = unit->mainPiece.get()) {
    piece->markTimer = 3.0f;
    run("System.SetUnitFlag(" + u + ", 33, true)");
    EXPECT_NE(unit->state & Unit::kStateTopTension, 0u);
    EXPECT_NE(piece->playerFlags & KomaPlayer::kFlagHighMark, 0);
    EXPECT_NE(piece->playerFlags & KomaPlayer::kFlagTopMark, 0);
    EXPECT_EQ(piece->markTimer, 0.0f);
    run("System.SetUnitFlag(" + u + ", 33, false)");
    EXPECT_EQ(unit->state & Unit::kStateTopTension, 0u);
    EXPECT_EQ(piece->playerFlags & (KomaPlayer::kFlagHighMark | KomaPlayer::kFlagTopMark), 0);
  } else {
    ADD_FAILURE() << "the sample fighter has its piece";
  }

  // Flag 5: the unit's HP warning, or for every unit while game option 5
  // is on.
  {
    const uint8_t saved = SystemBuffer::GetConfigParameter().Get(5);
    struct Restore {
      uint8_t value;
      ~Restore() { SystemBuffer::GetConfigParameter().Set(5, value); }
    } restore{saved};
    SystemBuffer::GetConfigParameter().Set(5, 0);
    unit->state &= ~Unit::kStateWarningHp;
    EXPECT_EQ(Eval("System.GetUnitFlag(" + u + ", 5)"), "false");
    unit->state |= Unit::kStateWarningHp;
    EXPECT_EQ(Eval("System.GetUnitFlag(" + u + ", 5)"), "true");
    unit->state &= ~Unit::kStateWarningHp;
    SystemBuffer::GetConfigParameter().Set(5, 1);
    EXPECT_EQ(Eval("System.GetUnitFlag(" + u + ", 5)"), "true");
  }

  EXPECT_EQ(Eval("System.GetUnitFlag(" + u + ", 20)"), "false");
  Map()->AddTask(new UnitSetFinishedAction(unit, true, false), Task::kPriorityLast);
  EXPECT_EQ(Eval("System.GetUnitFlag(" + u + ", 20)"), "true");
  int32_t other = -1;
  for (int32_t i = 0; i < runner_->GetUnitCount() && other < 0; ++i)
    if (i != id && runner_->GetUnitObject(i) != nullptr) other = i;
  ASSERT_GE(other, 0);
  EXPECT_EQ(Eval("System.GetUnitFlag(" + std::to_string(other) + ", 20)"), "false");
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(UnitSetFinishedAction::kTypeId) == nullptr; }));
  EXPECT_EQ(Eval("System.GetUnitFlag(" + u + ", 20)"), "false");
}

// A rider's flags 8 and 10 reach the unit it rides; set on that unit
// they leave its rider alone. (The sample stage pairs no units: the test
// links two for the calls, which run no frame.)
TEST_F(UnitFlagsScriptTest, ARidersFlagsReachItsPlatform) {
  int32_t r = -1;
  Unit* rider = FindFighter(&r);
  ASSERT_NE(rider, nullptr);
  int32_t p = -1;
  for (int32_t i = 0; i < runner_->GetUnitCount() && p < 0; ++i)
    if (i != r && runner_->GetUnitObject(i) != nullptr) p = i;
  ASSERT_GE(p, 0);
  Unit* platform = runner_->GetUnitObject(p);
  ASSERT_EQ(rider->mount, nullptr);
  ASSERT_EQ(platform->rider, nullptr);
  rider->mount = platform;
  platform->rider = rider;
  struct Unlink {
    Unit* rider;
    Unit* platform;
    ~Unlink() {
      rider->mount = nullptr;
      platform->rider = nullptr;
    }
  } const unlink{rider, platform};
  const std::string pu = std::to_string(p);
  const std::string ru = std::to_string(r);
  const auto run = [&](const std::string& code) { ASSERT_TRUE(RunChunk(code).ok) << code; };

  run("System.SetUnitFlag(" + ru + ", 8, true) System.SetUnitFlag(" + ru + ", 10, true)");
  EXPECT_NE(platform->state & Unit::kStateFinished, 0u);
  EXPECT_NE(platform->restrictions & 1u, 0u);
  run("System.SetUnitFlag(" + pu + ", 8, false) System.SetUnitFlag(" + pu + ", 10, false)");
  EXPECT_EQ(platform->state & Unit::kStateFinished, 0u);
  EXPECT_EQ(platform->restrictions & 1u, 0u);
  EXPECT_NE(rider->state & Unit::kStateFinished, 0u) << "the platform leaves its rider alone";
  EXPECT_NE(rider->restrictions & 1u, 0u);
  run("System.SetUnitFlag(" + ru + ", 8, false) System.SetUnitFlag(" + ru + ", 10, false)");
}

// Number 3 adds to the get gauge of a GUEST army's machine, up to the
// points the guest table asks for it (the sample's guest team member:
// 200); the player's unit of a machine the table lists takes none.
TEST_F(UnitFlagsScriptTest, NumberThreeFillsAGuestsGetGaugeUpToItsTarget) {
  int32_t guest = -1;
  int32_t other = -1;
  for (int32_t i = 0; i < runner_->GetUnitCount(); ++i) {
    const Unit* unit = runner_->GetUnitObject(i);
    if (unit == nullptr) continue;
    if (unit->settings.label == "GuestMS" && guest < 0) guest = i;
    if (unit->settings.label == "EnemyMS" && other < 0) other = i;
  }
  ASSERT_GE(guest, 0);
  ASSERT_GE(other, 0);
  Unit* unit = runner_->GetUnitObject(guest);
  ASSERT_EQ(Army::indexOf(unit->GetForce()), 1) << "the sample's guest army";
  const Database::SpecId machine = unit->GetGaugeSpecId();
  ASSERT_EQ(Database::FindGuestUnitIndex(machine), 200);
  ASSERT_EQ(runner_->GetUnitObject(other)->GetGaugeSpecId(), machine) << "the same machine";
  // What the program's start-up installs: the campaign's state, as the
  // units' rules ask for it, and the campaign block (made once per
  // process; its bytes put back afterwards).
  GameState::SetEnvironment(&GameFlow::GetCampaignEnvironment());
  allocateBriefingBuffers();
  ASSERT_NE(Briefing::GetBlock(), nullptr);
  struct Restore {
    std::vector<uint8_t> block{Briefing::GetBlock(),
                               Briefing::GetBlock() + Briefing::GetBlockSize()};
    ~Restore() {
      std::copy(block.begin(), block.end(), Briefing::GetBlock());
      GameState::SetEnvironment(nullptr);
    }
  } const restore;
  Briefing::BBGetGaugePointList::SetPoint(machine, 0);
  const struct Step {
    int32_t unit;
    int32_t points;
    int32_t held;  // the machine's points after the call
    int percent;
  } steps[] = {
      {guest, 150, 150, 75}, {other, 30, 150, 75}, {guest, 100, 200, 100}, {guest, 10, 200, 100}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.unit) + " +" + std::to_string(s.points));
    ASSERT_TRUE(RunChunk("System.SetUnitNumber(" + std::to_string(s.unit) + ", 3, " +
                         std::to_string(s.points) + ")")
                    .ok);
    EXPECT_EQ(Briefing::BBGetGaugePointList::GetPoint(machine), s.held);
    EXPECT_EQ(unit->GetGetGaugePercent(), s.percent);
  }
}

}  // namespace
}  // namespace TMap
