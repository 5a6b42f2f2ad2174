#include "common/source/module/tmap/battle/battlecontroltask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/battle/battlepreset.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/testsupport/rulesbattle.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/system/network/statsandachievements.h"

namespace TMap {
namespace {

constexpr uint32_t kPlacedStates = (1u << 13) | (1u << 14) | (1u << 22) | (1u << 23) | (1u << 24);

// One battle of a PLAYER unit against an ENEMY1 unit, its results written
// by hand into the participants, run by the control on a bare map (no
// script, no presentation) to its end.
class BattleControlResultsTest : public TMapTest::BattleControlFixture {
 protected:
  // Runs the battle with `write` filling the attacker's and the target's
  // results; false when the control does not end.
  bool Fight(
      Unit* attacker, Unit* target,
      const std::function<void(Combat::BattleParticipant&, Combat::BattleParticipant&)>& write,
      const std::function<void()>& eachFrame = {}) {
    auto resolver = MakeResolver(attacker, target);
    write(*resolver->GetParticipantAt(0), *resolver->GetDefender(0));
    weaponEnCost_ = Combat::GetWeaponEnCost(*resolver->GetParticipantAt(0), true);
    return Run(std::move(resolver), eachFrame);
  }
  int32_t weaponEnCost_ = 0;
};

TEST_F(BattleControlResultsTest, DamageCostsAndRecoveryReachTheUnits) {
  Unit* attacker = Make(0);
  Unit* target = Make(3);
  attacker->hp = attacker->GetMaxHp() - 50;
  const int32_t attackerEn = attacker->en;
  ASSERT_TRUE(Fight(attacker, target, [](auto& a, auto& t) {
    t.damageTaken = 100;
    a.enLoss = 7;
    a.barrierEnUse = 3;
    a.hpRecovery = 20;
  }));
  EXPECT_EQ(target->hp, target->GetMaxHp() - 100);
  EXPECT_GT(weaponEnCost_, 0) << "the rifle costs EN";
  EXPECT_EQ(attacker->en, attackerEn - 7 - 3 - weaponEnCost_);
  EXPECT_EQ(attacker->hp, attacker->GetMaxHp() - 30);
}

// The battle scene's set-up block comes from the control's resolved
// exchange and the map's units: ids, levels, HP, the side colour, the
// terrain of the cell and the attack of each side.
TEST_F(BattleControlResultsTest, TheBattleScenesSetUpBlockComesFromTheResolvedExchange) {
  Unit* attacker = Make(0);
  Unit* target = Make(3);
  attacker->terrainLayer = 2;  // ground
  target->terrainLayer = 4;    // under water
  target->hp = 40;
  auto resolver = MakeResolver(attacker, target);
  resolver->Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kContributions);
  ASSERT_GT(resolver->GetAttackRecordCount(), 0);
  const Combat::CombatAttackRecord* first = resolver->GetAttackRecord(0);
  ASSERT_EQ(first->attacker, resolver->GetParticipantAt(0));
  const Combat::BattleParticipant defender = *resolver->GetDefender(0);
  BattleControlTask control(std::move(resolver), false);
  ASSERT_NE(control.GetBattleData(), nullptr);

  Btl::BattlePreset preset;
  preset.Put32(Btl::BattlePreset::kBgmIdAt, 9);  // cleared by the build
  ASSERT_TRUE(preset.BuildFromMap(control.GetBattleData()));
  EXPECT_EQ(preset.U32(0), Btl::BattlePreset::kMagic);
  EXPECT_EQ(preset.U32(Btl::BattlePreset::kBgmIdAt), 0u);
  EXPECT_EQ(preset.U32(Btl::BattlePreset::kBattleKindAt), 0u);
  EXPECT_EQ(preset.U32(Btl::BattlePreset::kHasSupportAt), 0u);
  using Slot = Btl::BattlePreset::UnitSlot;
  const auto packed = [](const char* text) {
    Database::PackedSpecId id;
    id.Parse(text);
    return id.value;
  };
  const auto color = [](const Unit* unit) {
    const std::array<float, 4> c = unit->GetSideColor();
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
      out |= (static_cast<uint32_t>(c[i] * 255.0f) & 0xFFu) << (24 - 8 * i);
    return out;
  };
  const struct {
    int side;
    Unit* unit;
    uint32_t army;
    uint32_t terrain;
  } sides[] = {{0, attacker, 0, 2}, {1, target, 3, 32}};
  for (const auto& s : sides) {
    SCOPED_TRACE(s.side);
    Slot slot = preset.Slot(s.side, 0);
    const Military::Member* m = s.unit->GetMember();
    EXPECT_EQ(slot.U32(Slot::kInUse), 1u);
    EXPECT_EQ(slot.U32(Slot::kUnitId), packed("G1300U00100"));
    EXPECT_EQ(slot.U32(Slot::kPilotId), packed("G1300C00200"));
    EXPECT_EQ(slot.U32(Slot::kCrewIds), packed("G1300C00200"));
    EXPECT_EQ(slot.U32(Slot::kPilotVoice), packed("G1300C00200"));
    EXPECT_EQ(slot.U32(Slot::kUnitLevel), static_cast<uint32_t>(m->getMachineLevel() * 100 / 99));
    EXPECT_EQ(slot.U32(Slot::kArmyCode), m->isGroupMaster() ? 6u : s.army);
    EXPECT_EQ(slot.U32(Slot::kTerrainFlags), s.terrain);
    EXPECT_EQ(slot.U32(Slot::kColor), color(s.unit));
    EXPECT_EQ(slot.S32(Slot::kMaxHp), s.unit->GetMaxHp());
    EXPECT_EQ(slot.U32(Slot::kInUse + Btl::BattlePreset::kSlotSize), 0u) << "slot 1 is empty";
  }
  Slot a = preset.Slot(0, 0);
  EXPECT_EQ(a.U32(Slot::kWeaponNo), first->attacker->weapon.spec.GetNumber());
  EXPECT_EQ(a.S32(Slot::kHitCount), first->hits);
  EXPECT_EQ(a.S32(Slot::kAttackDamage), first->damage);
  Slot t = preset.Slot(1, 0);
  EXPECT_EQ(t.S32(Slot::kHp), 40);
  EXPECT_EQ(t.S32(Slot::kDamage), defender.damageTaken);
  EXPECT_EQ(t.U32(Slot::kDestroyed), defender.IsDestroyed() ? 1u : 0u);
  EXPECT_EQ(t.U32(Slot::kWeaponShots), defender.weapon.spec ? defender.weapon.spec.GetCount() : 1u);
  EXPECT_FALSE(preset.BuildFromMap(nullptr));
  EXPECT_EQ(preset.Slot(0, 0).U32(Slot::kInUse), 1u) << "untouched without an exchange";
}

TEST_F(BattleControlResultsTest, ThePlayersUnitGainsExperienceKillsAndBattlesUpToTheirCaps) {
  struct Case {
    uint32_t kills;
    int16_t battles;
    uint32_t killsAfter;
    int16_t battlesAfter;
  } cases[] = {{4, 9, 5, 10}, {999'999, 32'767, 999'999, 32'767}};
  // The stage's experience total takes each battle's pilot experience.
  static int32_t stageExperience;
  stageExperience = 0;
  const BattlePresentation saved = GetBattlePresentation();
  BattlePresentation presentation = saved;
  presentation.addStageExperience = [](int32_t experience) { stageExperience += experience; };
  SetBattlePresentation(presentation);
  int32_t pilotGains = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kills);
    Unit* attacker = Make(0);
    Unit* target = Make(3);
    attacker->battleTotal = c.kills;
    attacker->value16C = c.battles;
    const Military::Machine* machine = attacker->GetUnitRecord();
    const int32_t machineExp = machine->experience;
    const int16_t machineLevel = machine->level;
    const int32_t pilotExp = attacker->GetCharacter(0)->experience;
    pilotGains += attacker->GetCharacter(0)->adjustExpGain(40);
    ASSERT_TRUE(Fight(attacker, target, [&](auto& a, auto& t) {
      t.damageTaken = target->hp;
      a.experience = 40;
    }));
    EXPECT_EQ(target->hp, 0);
    EXPECT_EQ(attacker->battleTotal, c.killsAfter);
    EXPECT_EQ(attacker->value16C, c.battlesAfter);
    EXPECT_EQ(target->value16C, 0) << "only the player's units count battles";
    EXPECT_TRUE(machine->experience != machineExp || machine->level != machineLevel);
    EXPECT_GT(attacker->GetCharacter(0)->experience, pilotExp);
  }
  SetBattlePresentation(saved);
  EXPECT_GT(pilotGains, 0);
  EXPECT_EQ(stageExperience, pilotGains);
}

TEST_F(BattleControlResultsTest, InflictedStatesAreSetAndACureClearsThem) {
  Unit* attacker = Make(0);
  Unit* target = Make(3);
  ASSERT_TRUE(Fight(attacker, target, [](auto& a, auto& t) {
    (void)a;
    t.statusInflicted = (1u << 1) | (1u << 3) | (1u << 6) | (1u << 7);
  }));
  EXPECT_EQ(target->state & kPlacedStates, (1u << 13) | (1u << 22));
  EXPECT_EQ(target->state & ((1u << 0) | (1u << 4) | (1u << 25)),
            (1u << 0) | (1u << 4) | (1u << 25));
  ASSERT_TRUE(Fight(attacker, target, [](auto& a, auto& t) {
    (void)a;
    t.resultFlags = 1;
  }));
  EXPECT_EQ(target->state & (kPlacedStates | (1u << 4)), 0u);
  EXPECT_NE(target->state & (1u << 25), 0u) << "the mark stays";
}

TEST_F(BattleControlResultsTest, AUnitOnTheMapThatSurvivesDestructionKeepsItsHpOnce) {
  Unit* attacker = Make(0);
  Unit* target = Make(3);
  target->placement = Unit::kPlaced;
  target->extraAbilities[0] = 740;
  const int32_t hp = target->hp;
  ASSERT_TRUE(Fight(attacker, target, [&](auto& a, auto& t) {
    (void)a;
    t.damageTaken = hp;
  }));
  EXPECT_EQ(target->hp, hp);
  EXPECT_FALSE(target->HasExtraAbility(740)) << "the survival is used up";
  EXPECT_EQ(attacker->battleTotal, 1u) << "it still counts as destroyed";
}

// The battle hides the unit overlay's per-unit displays while it runs and
// puts the overlay's mode back when it ends.
// The score panel's gain from the resolver's five score words.
TEST(BattleScoreGainTest, WordsGiveBaseCriticalMultiplierAndTotal) {
  struct Case {
    int32_t words[5];
    BattleScoreGain gain;
  } cases[] = {
      {{100, 7, 20, 30, 150}, {100, 20, 5, 150}},
      {{400, 0, 0, 0, 100}, {400, 0, 0, 400}},
      // No multiplier word at all (the usual battle) shows none.
      {{250, 9, 50, 0, 0}, {250, 50, 0, 300}},
      {{10, 0, 0, 0, 200}, {10, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    const BattleScoreGain gain = BattleControlTask::MakeScoreGain(c.words);
    EXPECT_EQ(gain.base, c.gain.base) << c.words[0];
    EXPECT_EQ(gain.critical, c.gain.critical) << c.words[0];
    EXPECT_EQ(gain.multiplier, c.gain.multiplier) << c.words[0];
    EXPECT_EQ(gain.total, c.gain.total) << c.words[0];
  }
}

TEST_F(BattleControlResultsTest, TheUnitOverlayIsHiddenDuringTheBattle) {
  auto* overlay = new DisplayUnitInformation();
  overlay->displayMode = DisplayUnitInformation::kModeBars;
  registry_.AddTask(overlay, 0);
  Unit* attacker = Make(0);
  Unit* target = Make(3);
  uint8_t shownMode = 255;
  ASSERT_TRUE(Fight(
      attacker, target,
      [&](auto& a, auto& t) {
        (void)a;
        (void)t;
      },
      [&] { shownMode = std::min(shownMode, overlay->displayMode); }));
  EXPECT_EQ(shownMode, DisplayUnitInformation::kModeNone);
  EXPECT_EQ(overlay->displayMode, DisplayUnitInformation::kModeBars);
}

// A stand-in for the player turn's tasks: records its name when it runs.
std::vector<std::string> shown;
class RecordingTask final : public Task {
 public:
  explicit RecordingTask(std::string name) : Task(TaskType::kNone, true), name_(std::move(name)) {}
  void Update(const TaskParam& param) override {
    (void)param;
    shown.push_back(name_);
    End();
  }

 private:
  std::string name_;
};

// What the battle shows after its results runs in the order it was
// queued, the end of the attacker's action last.
TEST_F(BattleControlResultsTest, TheResultsAreShownInOrderAndTheAttackersActionEndsLast) {
  shown.clear();
  BattlePresentation presentation;
  presentation.showOnMap = [](const Combat::CombatResolver&) -> Task* {
    return new RecordingTask("battle");
  };
  presentation.finishAction = [](Unit*, bool again, bool) -> Task* {
    return new RecordingTask(again ? "again" : "finish");
  };
  presentation.moveCursor = [](const Unit*) -> Task* { return new RecordingTask("cursor"); };
  SetBattlePresentation(presentation);
  Unit* attacker = Make(0);
  Unit* target = Make(3);
  attacker->hp = attacker->GetMaxHp() - 50;
  attacker->en = attacker->GetMaxEn() - 50;
  const bool ended = Fight(attacker, target, [](auto& a, auto& t) {
    (void)t;
    a.hpRecovery = 20;
    a.enRecovery = 10;
  });
  SetBattlePresentation({});
  ASSERT_TRUE(ended);
  EXPECT_EQ(shown, (std::vector<std::string>{"battle", "cursor", "cursor", "finish"}));
}

// A presentation that runs until the test lets it go.
bool presentationHeld = false;
class HeldPresentation final : public Task {
 public:
  HeldPresentation() : Task(TaskType::kNone, true) {}
  void Update(const TaskParam& param) override {
    (void)param;
    if (!presentationHeld) End();
  }
};

// The battle goes on only once what it shows is over, however often it is
// asked to (the stage's continuation asks every frame while it waits for
// the battle): nothing is applied or shown beside the presentation.
TEST_F(BattleControlResultsTest, TheBattleWaitsForWhatItShowsWhoeverResumesIt) {
  shown.clear();
  presentationHeld = true;
  BattlePresentation presentation;
  presentation.showOnMap = [](const Combat::CombatResolver&) -> Task* {
    return new HeldPresentation;
  };
  presentation.finishAction = [](Unit*, bool, bool) -> Task* {
    return new RecordingTask("finish");
  };
  presentation.moveCursor = [](const Unit*) -> Task* { return new RecordingTask("cursor"); };
  SetBattlePresentation(presentation);
  Unit* attacker = Make(0);
  Unit* target = Make(3);
  attacker->hp = attacker->GetMaxHp() - 50;
  int heldFrames = 0;
  bool showing = false;
  const bool ended = Fight(
      attacker, target,
      [](auto& a, auto& t) {
        (void)t;
        a.hpRecovery = 20;
      },
      [&] {
        BattleControlTask* control = BattleControlTask::Running();
        if (control != nullptr) control->Resume();
        if (!presentationHeld) return;
        showing = showing || (control != nullptr && control->IsShowing());
        EXPECT_EQ(attacker->hp, attacker->GetMaxHp() - 50) << "applied while still shown";
        EXPECT_TRUE(shown.empty()) << "shown beside the presentation";
        if (++heldFrames == 10) presentationHeld = false;
      });
  SetBattlePresentation({});
  presentationHeld = false;
  ASSERT_TRUE(ended);
  EXPECT_TRUE(showing);
  EXPECT_EQ(attacker->hp, attacker->GetMaxHp() - 30);
  EXPECT_EQ(shown, (std::vector<std::string>{"cursor", "finish"}));
}

// The war record keeps the highest damage of the player's attacks and
// counts what the player's first attack destroyed (also in the quest
// status word 0); another army's battle leaves both alone.
TEST_F(BattleControlResultsTest, ThePlayersAttacksRaiseTheWarRecord) {
  auto& record = BriefingBuffer::GetUserWarRecord();
  const int32_t questWord = Briefing::QuestStatusBuffer::GetFreeBuffer(0);
  for (const uint8_t army : {uint8_t{3}, uint8_t{0}}) {
    SCOPED_TRACE(army);
    record.Clear();
    Unit* attacker = Make(army);
    Unit* target = Make(army == 0 ? 3 : 2);
    target->hp = 1;
    auto resolver = MakeResolver(attacker, target);
    resolver->Resolve(Combat::kWithAftermath,
                      Combat::ResolveFlag::kAlwaysHit | Combat::ResolveFlag::kContributions);
    const int32_t damage = resolver->GetDefender(0)->damageTaken;
    ASSERT_TRUE(resolver->GetDefender(0)->IsDestroyed());
    ASSERT_TRUE(Run(std::move(resolver)));
    EXPECT_EQ(target->hp, 0);
    const bool player = army == 0;
    EXPECT_EQ(record.GetMaxDamage(), player ? damage : 0);
    EXPECT_EQ(record.GetDestroyed(), player ? 1 : 0);
    EXPECT_EQ(Briefing::QuestStatusBuffer::GetFreeBuffer(0), questWord + (player ? 1 : 0));
    Briefing::QuestStatusBuffer::SetFreeBuffer(0, questWord);
  }
  record.Clear();
}

// The computer's units that wait for a battle: a stay or half-move with
// release kind 5 goes on after a battle of its two numbered units (either
// way round), kind 4 after the destruction of its numbered unit; other
// kinds, other numbers and the player's own units keep waiting.
TEST_F(BattleControlResultsTest, BattlesReleaseTheComputersWaitsForThem) {
  struct Case {
    const char* name;
    uint8_t army;
    uint8_t release;
    int16_t first;
    int16_t second;
    bool released;
  } const cases[] = {
      {"battle of the pair", 3, ComSettings::kReleaseOnBattle, 11, 12, true},
      {"battle of the pair the other way round", 2, ComSettings::kReleaseOnBattle, 12, 11, true},
      {"battle of another pair", 3, ComSettings::kReleaseOnBattle, 11, 13, false},
      {"destruction of its unit", 4, ComSettings::kReleaseOnDestroyed, 30, 0, true},
      {"destruction of another unit", 3, ComSettings::kReleaseOnDestroyed, 31, 0, false},
      {"released by turns only", 3, 2, 11, 12, false},
      {"the player's own unit", 0, ComSettings::kReleaseOnBattle, 11, 12, false},
      {"a guest unit", 1, ComSettings::kReleaseOnDestroyed, 30, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* waiting = Make(c.army);
    waiting->com.stay = true;
    waiting->com.stayRelease = c.release;
    waiting->com.stayTurns = c.first;
    waiting->com.stayValue = c.second;
    waiting->com.halfMove = true;
    waiting->com.halfMoveRelease = c.release;
    waiting->com.halfMoveTurns = c.first;
    waiting->com.halfMoveValue = c.second;
    const std::vector<Unit*> units = {waiting};
    BattleControlTask::ReleaseBattleWaits(units, 11, 12);
    BattleControlTask::ReleaseDestroyWaits(units, {29, 30});
    EXPECT_EQ(waiting->com.stay, !c.released);
    EXPECT_EQ(waiting->com.halfMove, !c.released);
  }
}

// A destroyed unit that turns into its defeat form is left out of the
// results: it pays nothing and is not listed as destroyed. One the stage
// keeps when destroyed is listed with the player's own losses.
TEST_F(BattleControlResultsTest, DefeatFormsAreLeftOutAndKeptUnitsCountAsOwnLosses) {
  struct Case {
    const char* what;
    bool defeatForm;
    bool kept;
    bool hpLost;
    size_t destroyed;
    size_t own;
  } const cases[] = {
      {"destroyed", false, false, true, 1, 0},
      {"turns into its defeat form", true, false, false, 0, 0},
      {"kept by the stage", false, true, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit* attacker = Make(0);
    Unit* target = Make(3);
    if (c.kept) target->settings.flags |= BattleControlTask::kRoleKeptWhenDestroyed;
    const int32_t hp = target->hp;
    size_t destroyed = 99;
    size_t own = 99;
    ASSERT_TRUE(Fight(
        attacker, target,
        [&](auto& a, auto& t) {
          (void)a;
          t.damageTaken = hp;
          if (c.defeatForm) t.formChangeTarget = target->GetMember()->getMachine();
        },
        [&] {
          const BattleControlTask* control = BattleControlTask::Running();
          if (control == nullptr || control->GetStep() < 5) return;
          destroyed = control->GetDestroyedUnits().size();
          own = control->GetDestroyedOwnUnits().size();
        }));
    EXPECT_EQ(target->hp, c.hpLost ? 0 : hp);
    EXPECT_EQ(destroyed, c.destroyed);
    EXPECT_EQ(own, c.own);
  }
}

// The battle fills the change gauge of a participant that is still
// standing; a destroyed one gains nothing.
TEST_F(BattleControlResultsTest, TheChangeGaugeFillsForParticipantsLeftStanding) {
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "standing");
    Unit* attacker = Make(0);
    Unit* target = Make(3);
    attacker->value16A = 5;
    target->value16A = 5;
    ASSERT_TRUE(Fight(attacker, target, [&](auto& a, auto& t) {
      a.gaugeDamage = 30;
      t.gaugeDamage = 40;
      t.damageTaken = destroyed ? t.hp : 10;
    }));
    EXPECT_EQ(attacker->value16A, 35);
    EXPECT_EQ(target->value16A, destroyed ? 5 : 45);
  }
}

// The change gauge in play: the combat rules count the rifle's damage on a
// machine with the change-gauge ability, the battle adds it to the unit's
// gauge, and the hit that fills it to the ability's value queues the
// unit's change (kind 19); one short of it queues nothing.
std::vector<std::pair<const Unit*, int32_t>> changes;
class RecordedUnitChange final : public Task {
 public:
  RecordedUnitChange(const Unit* unit, int32_t kind)
      : Task(TaskType::kNone, true), unit_(unit), kind_(kind) {}
  void Update(const TaskParam& param) override {
    (void)param;
    changes.emplace_back(unit_, kind_);
    End();
  }

 private:
  const Unit* unit_;
  int32_t kind_;
};

class BattleChangeGaugeTest : public TMapTest::BattleControlFixture {
 protected:
  std::map<Database::Table, std::string> Data() override { return TMapTest::BattleAbilityTables(); }
  void SetUp() override {
    BattleControlFixture::SetUp();
    BattlePresentation presentation;
    presentation.changeUnit = [](Unit* unit, int32_t kind) -> Task* {
      return new RecordedUnitChange(unit, kind);
    };
    SetBattlePresentation(presentation);
  }
  void TearDown() override {
    SetBattlePresentation({});
    BattleControlFixture::TearDown();
  }
};

TEST_F(BattleChangeGaugeTest, TheRulesFillTheGaugeAndAFullGaugeChangesTheUnit) {
  for (const int32_t shortOfFull : {1, 0}) {
    SCOPED_TRACE(shortOfFull);
    changes.clear();
    Unit* attacker = Make(0);
    Unit* target = Make(3, TMapTest::kGaugeUnit);
    ASSERT_TRUE(target->HasUnitAbility(250));
    auto resolver = MakeResolver(attacker, target);
    resolver->Resolve(Combat::kWithAftermath,
                      Combat::ResolveFlag::kAlwaysHit | Combat::ResolveFlag::kContributions);
    const Combat::BattleParticipant& t = *resolver->GetDefender(0);
    ASSERT_GT(t.damageTaken, 0);
    ASSERT_FALSE(t.IsDestroyed());
    EXPECT_EQ(t.gaugeDamage, t.damageTaken) << "every hit on the gauge machine counts";
    EXPECT_EQ(resolver->GetParticipantAt(0)->gaugeDamage, 0) << "a machine without the gauge";
    const int32_t gain = t.gaugeDamage;
    ASSERT_LT(gain, TMapTest::kGaugeFull) << gain;
    target->value16A = static_cast<int16_t>(TMapTest::kGaugeFull - gain - shortOfFull);
    ASSERT_TRUE(Run(std::move(resolver)));
    EXPECT_EQ(target->value16A, TMapTest::kGaugeFull - shortOfFull);
    if (shortOfFull == 0) {
      EXPECT_EQ(changes, (std::vector<std::pair<const Unit*, int32_t>>{{target, 19}}));
    } else {
      EXPECT_TRUE(changes.empty());
    }
  }
}

// Abilities spent in an attack (used up) leave the extra list of the unit
// that spent them; lasting ones stay, on either side.
TEST_F(BattleControlResultsTest, AbilitiesSpentInTheBattleLeaveTheUnitsLastingOnesStay) {
  constexpr uint16_t kLastingAccuracy = 2100;
  constexpr uint16_t kSpentAccuracy = 2110;
  constexpr uint16_t kLastingEvasion = 2130;
  Unit* attacker = Make(0);
  Unit* target = Make(3);
  attacker->extraAbilities[0] = kLastingAccuracy;
  attacker->extraAbilities[1] = kSpentAccuracy;
  target->extraAbilities[0] = kLastingEvasion;
  auto resolver = MakeResolver(attacker, target);
  resolver->Resolve(Combat::kWithAftermath, Combat::ResolveFlag::kContributions);
  ASSERT_GE(resolver->GetAttackRecordCount(), 1);
  const auto ids = [](const std::vector<Database::SkillSpec>& effects) {
    std::vector<uint16_t> out;
    for (const Database::SkillSpec& e : effects) out.push_back(e.GetId());
    return out;
  };
  const Combat::CombatAttackRecord* first = resolver->GetAttackRecord(0);
  ASSERT_EQ(ids(first->effectsA), std::vector<uint16_t>{kSpentAccuracy});
  ASSERT_EQ(ids(first->effectsB), std::vector<uint16_t>{kLastingEvasion});
  ASSERT_TRUE(Run(std::move(resolver)));
  EXPECT_FALSE(attacker->HasExtraAbility(kSpentAccuracy));
  EXPECT_TRUE(attacker->HasExtraAbility(kLastingAccuracy));
  EXPECT_TRUE(target->HasExtraAbility(kLastingEvasion));
}

// The settled battle runs the platform's battle achievements over the
// player's members that fought: a machine above level 74 earns its one.
TEST_F(BattleControlResultsTest, ASettledBattleChecksThePlayersAchievements) {
  constexpr int kMachineLevelAchievement = 28;
  ASSERT_EQ(Network::StatsAndAchievements::Get(), nullptr);
  ASSERT_TRUE(Network::StatsAndAchievements::Create());
  // A fresh client clears the table again, so the marks this test made do
  // not outlive it.
  struct Release {
    ~Release() {
      Network::StatsAndAchievements::Release();
      Network::StatsAndAchievements::Create();
      Network::StatsAndAchievements::Release();
    }
  } release;
  for (const uint8_t army : {uint8_t{3}, uint8_t{0}}) {
    SCOPED_TRACE(army);
    Unit* attacker = Make(army);
    Unit* target = Make(army == 0 ? 3 : 2);
    attacker->GetMember()->getMachine()->level = 75;
    ASSERT_TRUE(Fight(attacker, target, [](auto& a, auto& t) {
      (void)a;
      t.damageTaken = 10;
    }));
    EXPECT_EQ(Network::StatsAndAchievements::Entry(kMachineLevelAchievement).achieved, army == 0);
  }
}

// The pilot's tension after a battle: the MP changes add up, and a main
// fighter marked by the opponent's pilot at level 3 or 4 drops back to
// level 2 (an unmarked one, or a supporter, keeps its level).
TEST_F(BattleControlResultsTest, AMarkedMainFighterAtHighTensionDropsToLevelTwo) {
  Unit* probe = Make(0);
  const Military::Character* probePilot = probe->GetCharacter(0);
  ASSERT_NE(probePilot, nullptr);
  const Database::TensionTable table = probePilot->getTensionTable();
  ASSERT_TRUE(table) << "the sample pilot has a tension table";
  ASSERT_GT(table.GetBand(2), 0);
  // Just into level 3.
  const int32_t levelThree =
      probePilot->getTensionMax() * (table.GetBand(1) + table.GetBand(2)) / 100 + 1;
  struct Case {
    const char* what;
    bool marked;
    int level;
  } const cases[] = {
      {"unmarked", false, 3},
      {"marked", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit* attacker = Make(0);
    Unit* target = Make(3);
    attacker->SetMp(0);
    ASSERT_TRUE(Fight(attacker, target, [&](auto& a, auto& t) {
      t.damageTaken = 10;
      a.mpGain = static_cast<int16_t>(levelThree);
      if (c.marked) a.resultFlags |= 1u << 3;
    }));
    EXPECT_EQ(attacker->GetCharacter(0)->getTensionLevel(), c.level);
    if (!c.marked) {
      EXPECT_EQ(attacker->GetMp(), levelThree);
    }
  }
}

}  // namespace
}  // namespace TMap
