// Combat resolution, its formulas and the steps after the exchange: the
// order of passes and records, the random draws in their fixed order,
// hit rates, criticals, defences, damage, MP, rewards and experience.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/system/random/sharedrandom.h"

namespace {

using namespace RulesTest;
using Combat::BattleParticipant;
using Combat::BattleStackEntry;
using Combat::BattleUnitStack;
using Combat::CombatAttackRecord;
using Combat::CombatResolver;
using GameStateTest::FakeMap;
using Military::Character;
using Military::Member;
namespace AttackFlag = Combat::AttackFlag;
namespace ResolveFlag = Combat::ResolveFlag;

constexpr uint8_t kNoWeapon = 0;

class CombatTest : public RulesFixture {
 protected:
  struct Fighter {
    Member* member;
    FakeUnit* unit;
  };
  // A member of the army with a live unit at full HP and 100 EN.
  Fighter Make(const SpecId& machine, const SpecId& pilot, uint8_t army) {
    Member* m = NewMember(machine, pilot, army);
    units_.push_back(std::make_unique<FakeUnit>());
    FakeUnit* unit = units_.back().get();
    m->setUnit(unit);
    unit->maxHp = m->getMachine()->getMaxHp();
    unit->hp = unit->maxHp;
    unit->en = 100;
    unit->maxEn = m->getMachine()->getMaxEn();
    return {m, unit};
  }
  static BattleStackEntry Entry(const Fighter& f, uint8_t weapon,
                                uint8_t action = Combat::kWeaponAttack) {
    BattleStackEntry e;
    e.unit = f.unit;
    if (weapon != kNoWeapon) e.weapon = f.member->getMachine()->findWeapon(weapon);
    e.action = action;
    return e;
  }
  static void Seed(uint32_t seed) { MersenneTwister::Seed(GetSharedRandom(), seed); }
  // The shared engine has made exactly `draws` raw draws since Seed(seed).
  static void ExpectDraws(uint32_t seed, int draws) {
    MersenneTwister reference(seed);
    for (int i = 0; i < draws; ++i) MersenneTwister::Next(reference);
    EXPECT_EQ(MersenneTwister::Next(GetSharedRandom()), MersenneTwister::Next(reference))
        << draws << " draws expected";
  }
  // The averaged roll the resolver makes from a reference engine.
  static int32_t Roll(MersenneTwister& engine) {
    const float r1 = MersenneTwister::NextFloat(engine, 1.0f, 100.0f);
    const float r2 = MersenneTwister::NextFloat(engine, 1.0f, 100.0f);
    return static_cast<int32_t>((r1 + r2) * 0.5f);
  }
  void TearDown() override {
    MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
    RulesFixture::TearDown();
  }

  std::vector<std::unique_ptr<FakeUnit>> units_;
};

TEST_F(CombatTest, PassesRecordsAndDrawsFollowTheirOrder) {
  // Supporters strike first, each at the main target only (the target
  // side has a formation); in the counter the target side's other weapon
  // user, then the main target, strike the main attacker once.
  Fighter main = Make(kUnit, kCrew, 0);
  Fighter sup1 = Make(kUnit, kCrew, 0);
  Fighter sup2 = Make(kUnit, kCrew, 0);
  Fighter target = Make(kUnit, kCrew, 3);
  Fighter other = Make(kUnit, kCrew, 3);
  BattleUnitStack stack;
  stack.attackers = {Entry(main, kRifle), Entry(sup1, kRifle), Entry(sup2, kRifle)};
  stack.targets = {Entry(target, kRifle), Entry(other, kRifle), BattleStackEntry{}};
  CombatResolver resolver(stack);
  ASSERT_EQ(resolver.GetSideACount(), 3);
  ASSERT_EQ(resolver.GetSideBCount(), 2);  // the missing entry is skipped
  Seed(7);
  resolver.Resolve(Combat::kRatesOnly, 0);
  const struct {
    BattleParticipant* attacker;
    BattleParticipant* defender;
    bool counter;
  } expected[] = {{resolver.GetParticipantAt(1), resolver.GetDefender(0), false},
                  {resolver.GetParticipantAt(2), resolver.GetDefender(0), false},
                  {resolver.GetParticipantAt(0), resolver.GetDefender(0), false},
                  {resolver.GetDefender(1), resolver.GetParticipantAt(0), true},
                  {resolver.GetDefender(0), resolver.GetParticipantAt(0), true}};
  ASSERT_EQ(resolver.GetAttackRecordCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const CombatAttackRecord* r = resolver.GetAttackRecord(i);
    EXPECT_EQ(r->attacker, expected[i].attacker) << i;
    EXPECT_EQ(r->defender, expected[i].defender) << i;
    EXPECT_EQ((r->flags & AttackFlag::kCounter) != 0, expected[i].counter) << i;
    EXPECT_EQ(r->damage, 0);  // rates only
  }
  // One roll (two reals) per record and no critical draw.
  ExpectDraws(7, 10);
  EXPECT_EQ(resolver.GetAttackRecord(5), nullptr);
  EXPECT_EQ(resolver.GetDefender(-1), nullptr);

  // Without a formation (the other targets carry no weapon) the attacker
  // strikes every target; targets without a weapon make no counter.
  BattleUnitStack area;
  area.attackers = {Entry(main, kRifle)};
  area.targets = {Entry(target, kRifle), Entry(other, kNoWeapon), Entry(sup1, kNoWeapon)};
  CombatResolver open(area);
  open.Resolve(Combat::kRatesOnly, 0);
  ASSERT_EQ(open.GetAttackRecordCount(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(open.GetAttackRecord(i)->defender, open.GetDefender(i));
  EXPECT_EQ(open.GetAttackRecord(3)->attacker, open.GetDefender(0));
}

TEST_F(CombatTest, GuardsAndDestroyedTargets) {
  Fighter main = Make(kUnit, kCrew, 0);
  Fighter sup = Make(kUnit, kCrew, 0);
  Fighter target = Make(kUnit, kCrew, 3);
  Fighter guard = Make(kUnit, kCrew, 3);
  BattleUnitStack stack;
  stack.attackers = {Entry(main, kRifle), Entry(sup, kRifle)};
  stack.targets = {Entry(target, kRifle), Entry(guard, kNoWeapon, Combat::kGuard)};
  CombatResolver resolver(stack);
  resolver.Resolve(1, ResolveFlag::kAlwaysHit | ResolveFlag::kNoCritical);
  ASSERT_EQ(resolver.GetAttackRecordCount(), 3);
  for (int i = 0; i < 2; ++i) {
    const CombatAttackRecord* r = resolver.GetAttackRecord(i);
    EXPECT_EQ(r->guard, resolver.GetDefender(1));
    EXPECT_TRUE(r->flags & AttackFlag::kGuarded);
    EXPECT_EQ(r->GetReceiver(), resolver.GetDefender(1));
  }
  EXPECT_EQ(resolver.GetAttackRecord(2)->guard, nullptr);  // the counter has none
  EXPECT_GT(resolver.GetDefender(1)->damageTaken, 0);
  EXPECT_EQ(resolver.GetDefender(0)->damageTaken, 0);

  // A main target destroyed in the attack pass makes no counter, unless
  // asked for.
  target.unit->hp = 1;
  BattleUnitStack duel;
  duel.attackers = {Entry(main, kRifle)};
  duel.targets = {Entry(target, kRifle)};
  for (const auto& [flags, records] :
       {std::pair{ResolveFlag::kAlwaysHit, 1},
        std::pair{
            static_cast<uint8_t>(ResolveFlag::kAlwaysHit | ResolveFlag::kCounterEvenIfDestroyed),
            2}}) {
    CombatResolver r(duel);
    r.Resolve(1, flags);
    EXPECT_TRUE(r.GetDefender(0)->IsDestroyed());
    EXPECT_EQ(r.GetAttackRecordCount(), records);
  }
}

TEST_F(CombatTest, MultiHitRollsStopAtTheFirstMiss) {
  Fighter gunner = Make(kUnit, kCrew, 0);
  Fighter target = Make(kUnit, kCrew, 3);
  target.member->getPilot()->training[Character::kResponse] = 300;
  BattleUnitStack stack;
  stack.attackers = {Entry(gunner, kGatling)};
  stack.targets = {Entry(target, kNoWeapon)};
  CombatResolver resolver(stack);
  // The rate of the first two rolls (the third would lose 5).
  CombatAttackRecord probe;
  probe.attacker = resolver.GetParticipantAt(0);
  probe.defender = resolver.GetDefender(0);
  resolver.ComputeHitRate(probe);
  const int32_t rate = probe.hitRate;
  ASSERT_GT(rate, 5);
  ASSERT_LT(rate, 95);
  // A seed whose first roll hits and whose second misses.
  uint32_t seed = 0;
  for (uint32_t s = 1; s < 10000 && seed == 0; ++s) {
    MersenneTwister engine(s);
    const int32_t first = Roll(engine);
    const int32_t second = Roll(engine);
    if (first <= rate && second > rate) seed = s;
  }
  ASSERT_NE(seed, 0u);
  Seed(seed);
  resolver.Resolve(Combat::kRatesOnly, 0);
  ASSERT_EQ(resolver.GetAttackRecordCount(), 1);
  EXPECT_EQ(resolver.GetAttackRecord(0)->hits, 1);
  ExpectDraws(seed, 4);  // the third roll is never drawn
  Seed(seed);
  resolver.Resolve(Combat::kRatesOnly, ResolveFlag::kAlwaysHit);
  EXPECT_EQ(resolver.GetAttackRecord(0)->hits, 3);
  ExpectDraws(seed, 6);
}

TEST_F(CombatTest, AreaActionsStrikeEveryTargetInNearestOrder) {
  FakeMap map;
  Fighter ship = Make(kShip, kCrew, 0);
  map.Place(ship.unit, 0, 5);
  std::vector<Fighter> targets;
  const int xs[] = {0, 10, 1, 11, 2};
  BattleUnitStack stack;
  stack.attackers = {Entry(ship, kNoWeapon, Combat::kCrewAttack)};
  for (int x : xs) {
    targets.push_back(Make(kUnit, kCrew, 3));
    map.Place(targets.back().unit, x, 0);
    stack.targets.push_back(Entry(targets.back(), kNoWeapon));
  }
  CombatResolver resolver(stack);
  resolver.Resolve(Combat::kRatesOnly, 0);
  // From the last target backwards, each next one the nearest to the one
  // before: t4 (2), t2 (1), t0 (0), t1 (10), t3 (11).
  const int order[] = {4, 2, 0, 1, 3};
  ASSERT_EQ(resolver.GetAttackRecordCount(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(resolver.GetAttackRecord(i)->defender, resolver.GetDefender(order[i])) << i;
  EXPECT_GT(resolver.EstimateCrewAttackPower(), 0.0f);
  EXPECT_FLOAT_EQ(CombatResolver::TargetCountFactor(5), 0.5f);
}

TEST_F(CombatTest, SurroundingsGiveFieldsAndCommandBonuses) {
  FakeMap map;
  Fighter target = Make(kUnit, kCrew, 0);
  Fighter ally = Make(kSupport, kCrew, 0);
  Fighter enemy = Make(kSupport, kCrew, 3);
  map.Place(target.unit, 0, 0);
  map.Place(ally.unit, 1, 0);
  map.Place(enemy.unit, 2, 0);
  ally.unit->state = GameState::UnitState::kFieldGenerator;
  ally.unit->commandRange = 5;
  ally.member->getPilot()->setAbilitySlot(2440, 0);
  ally.member->getPilot()->setAbilitySlot(2490, 1);
  BattleUnitStack stack;
  stack.attackers = {Entry(enemy, kRifle)};
  stack.targets = {Entry(target, kRifle)};
  CombatResolver resolver(stack);
  const BattleParticipant* t = resolver.GetDefender(0);
  // The ally's field covers the target; the ally's friendly field (+10)
  // beats its command skill (+7); the enemy's hostile field takes 8.
  EXPECT_EQ(t->fieldPart.getAbilityId(), 120);
  EXPECT_EQ(t->hitBonus, 10 - 8);
  EXPECT_EQ(t->evadeBonus, 6);
  // The enemy takes the ally's hostile field; its own fields are not for
  // itself, and no field generator of its phase covers it.
  EXPECT_EQ(resolver.GetParticipantAt(0)->hitBonus, -8);
  EXPECT_FALSE(resolver.GetParticipantAt(0)->fieldPart.spec);
  // The field halves the damage of kind-1 weapons.
  CombatAttackRecord r;
  r.attacker = resolver.GetParticipantAt(0);
  r.defender = resolver.GetDefender(0);
  EXPECT_FLOAT_EQ(resolver.ReceiverDefences(r, 3000.0f), 1500.0f);
  EXPECT_EQ(r.partsUsed.size(), 1u);
}

TEST_F(CombatTest, HitRatesTheirAdjustmentsAndCriticals) {
  // Equal mobility; the defender's Response 500 makes the base 30; the
  // attacker's Awake adds 2.
  Fighter attacker = Make(kUnit, kCrew, 0);
  Fighter defender = Make(kUnit, kCrew, 3);
  defender.member->getPilot()->training[Character::kResponse] = 400;
  BattleUnitStack stack;
  stack.attackers = {Entry(attacker, kRifle)};
  stack.targets = {Entry(defender, kRifle)};
  CombatResolver resolver(stack);
  CombatAttackRecord r;
  r.attacker = resolver.GetParticipantAt(0);
  r.defender = resolver.GetDefender(0);
  struct Case {
    uint8_t grade;
    uint8_t action;
    int shown, hit;
  } cases[] = {{3, Combat::kWeaponAttack, 32, 31},  // table 6 corrects by -1
               {0, Combat::kWeaponAttack, 47, 46},  // 1.5 times the base
               {6, Combat::kWeaponAttack, 47, 46},  // no grade counts as 0
               {5, Combat::kWeaponAttack, 29, 28},
               {3, Combat::kEvade, 25, 24}};
  for (const Case& c : cases) {
    defender.unit->aptitudeGrade = c.grade;
    r.defender->action = c.action;
    resolver.ComputeHitRate(r);
    EXPECT_EQ(r.shownHitRate, c.shown) << int(c.grade) << "/" << int(c.action);
    EXPECT_EQ(r.hitRate, c.hit) << int(c.grade) << "/" << int(c.action);
  }
  r.defender->action = Combat::kWeaponAttack;
  defender.unit->aptitudeGrade = 3;
  // A destroyed defender is hit for sure while the shown rate stays.
  r.defender->damageTaken = r.defender->hp;
  resolver.ComputeHitRate(r);
  EXPECT_EQ(r.hitRate, 100);
  EXPECT_EQ(r.shownHitRate, 32);
  r.defender->damageTaken = 0;
  // Below 5 the rate is raised to 5 before the unit's accuracy skill.
  defender.member->getPilot()->training[Character::kResponse] = 899;
  attacker.unit->extraAbilities = {Database::FindSkill(2100)};
  resolver.ComputeHitRate(r);
  EXPECT_EQ(r.shownHitRate, 15);
  ASSERT_EQ(r.effectsA.size(), 1u);
  EXPECT_EQ(r.effectsA[0].GetId(), 2100);
  // State overrides.
  attacker.unit->commandState = GameState::CommandState::kSureMiss;
  resolver.ComputeHitRate(r);
  EXPECT_EQ(r.hitRate, 0);
  defender.unit->state = GameState::UnitState::kSealed;
  resolver.ComputeHitRate(r);
  EXPECT_EQ(r.hitRate, 100);

  // Criticals: an enemy below tension level 4 has none and draws nothing;
  // a friendly attacker draws one integer.
  Fighter enemy = Make(kUnit, kCrew, 3);
  enemy.unit->tension = 200;  // level 2
  enemy.unit->criticalOverride = 100;
  BattleUnitStack reverse;
  reverse.attackers = {Entry(enemy, kRifle)};
  reverse.targets = {Entry(attacker, kRifle)};
  CombatResolver enemySide(reverse);
  CombatAttackRecord c;
  c.attacker = enemySide.GetParticipantAt(0);
  c.defender = enemySide.GetDefender(0);
  Seed(3);
  EXPECT_FLOAT_EQ(enemySide.ComputeCriticalFactor(c), 1.0f);
  ExpectDraws(3, 0);
  environment_.words[2] = 1;  // the campaign makes them possible
  CombatAttackRecord again;
  again.attacker = c.attacker;
  again.defender = c.defender;
  Seed(3);
  EXPECT_FLOAT_EQ(enemySide.ComputeCriticalFactor(again), 1.2f);
  EXPECT_TRUE(again.flags & AttackFlag::kCritical);
  ExpectDraws(3, 1);
  // Cached: no second draw.
  EXPECT_FLOAT_EQ(enemySide.ComputeCriticalFactor(again), 1.2f);
  ExpectDraws(3, 2);
}

TEST_F(CombatTest, DefencesDamageAndItsModifiers) {
  Fighter attacker = Make(kUnit, kCrew, 0);
  Fighter guardian = Make(kGuardian, kCrew, 3);
  BattleUnitStack stack;
  stack.attackers = {Entry(attacker, kRifle)};
  stack.targets = {Entry(guardian, kRifle)};
  CombatResolver resolver(stack);
  // Two barriers of 1,500 and 1,000: the second blocks 2,400; neither
  // blocks 2,600, which stays whole.
  for (const auto& [x, left, flag] : {std::tuple{2400.0f, 0.0f, AttackFlag::kBlocked},
                                      std::tuple{2600.0f, 2600.0f, AttackFlag::kReduced}}) {
    CombatAttackRecord r;
    r.attacker = resolver.GetParticipantAt(0);
    r.defender = resolver.GetDefender(0);
    EXPECT_FLOAT_EQ(resolver.ReceiverDefences(r, x), left) << x;
    EXPECT_TRUE(r.flags & flag) << x;
    EXPECT_EQ(r.partsUsed.size(), 2u) << x;
    EXPECT_EQ(r.rawDamage, static_cast<int32_t>(x));
  }

  // A plain weapon attack: (Shot - Defense) x 5 + power, times the attack
  // ratio of 120 - 110 (1.2); no critical for the enemy at level 0.
  Fighter plain = Make(kUnit, kCrew, 3);
  Fighter victim = Make(kUnit, kCrew, 0);
  BattleUnitStack duel;
  duel.attackers = {Entry(plain, kRifle)};
  duel.targets = {Entry(victim, kRifle)};
  CombatResolver d(duel);
  d.Resolve(1, ResolveFlag::kAlwaysHit);
  EXPECT_EQ(d.GetAttackRecord(0)->damage, 3600);
  EXPECT_EQ(d.GetAttackRecord(0)->rawDamage, 3600);
  EXPECT_EQ(d.GetDefender(0)->damageTaken, 3600);
  // The unit's damage skill adds its percentage.
  plain.unit->extraAbilities = {Database::FindSkill(300)};
  d.Resolve(1, ResolveFlag::kAlwaysHit);
  EXPECT_EQ(d.GetAttackRecord(0)->damage, 3960);
  EXPECT_EQ(d.GetAttackRecord(0)->effectsA.size(), 1u);

  // Mercy leaves the receiver 1 HP.
  Fighter merciful = Make(kUnit, kCrew, 0);
  merciful.unit->extraAbilities = {Database::FindSkill(330)};
  Fighter spared = Make(kUnit, kCrew, 3);
  spared.unit->hp = 800;
  BattleUnitStack mercy;
  mercy.attackers = {Entry(merciful, kAwakeGun)};
  mercy.targets = {Entry(spared, kRifle)};
  CombatResolver m(mercy);
  m.Resolve(1, ResolveFlag::kAlwaysHit | ResolveFlag::kNoCritical);
  EXPECT_EQ(m.GetAttackRecord(0)->damage, 799);
  EXPECT_FALSE(m.GetDefender(0)->IsDestroyed());

  // Attribute 24 destroys its user when the hit lands and is applied; a
  // miss or rates alone leave it whole.
  for (const auto& [selection, sureMiss, destroyed] :
       {std::tuple{int8_t{1}, false, true}, std::tuple{int8_t{0}, false, false},
        std::tuple{int8_t{1}, true, false}}) {
    Fighter bomber = Make(kUnit, kCrew, 0);
    bomber.unit->commandState = sureMiss ? GameState::CommandState::kSureMiss : 0;
    BattleUnitStack bomb;
    bomb.attackers = {Entry(bomber, kBomb)};
    bomb.targets = {Entry(Make(kUnit, kCrew, 3), kNoWeapon)};
    CombatResolver b(bomb);
    b.Resolve(selection, sureMiss ? 0 : ResolveFlag::kAlwaysHit);
    EXPECT_EQ(b.GetParticipantAt(0)->IsDestroyed(), destroyed) << int(selection) << sureMiss;
  }
}

TEST_F(CombatTest, GoldenExchangeWithItsAftermath) {
  // A player unit against an enemy with 100 HP left, seed 4242: the rolls
  // and the critical are replayed from a reference engine.
  Fighter player = Make(kUnit, kCrew, 0);
  player.unit->tension = 200;  // level 2: a critical is x 1.2
  Fighter enemy = Make(kUnit, kCrew, 3);
  enemy.unit->hp = 100;
  BattleUnitStack stack;
  stack.attackers = {Entry(player, kRifle)};
  stack.targets = {Entry(enemy, kRifle)};
  CombatResolver resolver(stack);
  Seed(4242);
  resolver.Resolve(Combat::kWithAftermath, 0);
  const CombatAttackRecord* r = resolver.GetAttackRecord(0);
  ASSERT_NE(r, nullptr);
  MersenneTwister replay(4242);
  const bool hit = r->hitRate >= Roll(replay);
  ASSERT_EQ(r->hits, hit ? 1 : 0);
  // The aftermath below is what the golden case is for: a seed that no
  // longer hits is a fault of the case, not a reason to skip it.
  ASSERT_TRUE(hit) << "the golden seed no longer hits";
  const bool critical = 10 >= MersenneTwister::NextInt(replay, 1, 100);
  EXPECT_EQ((r->flags & AttackFlag::kCritical) != 0, critical);
  EXPECT_EQ(r->damage, critical ? 4320 : 3600);
  ASSERT_EQ(resolver.GetAttackRecordCount(), 1);  // destroyed: no counter

  // The aftermath: MP for destroying and hitting, the capture by
  // overkill (3,600 on 3,000 HP: 120), the rewards and the experience.
  const BattleParticipant* a = resolver.GetParticipantAt(0);
  const BattleParticipant* e = resolver.GetDefender(0);
  EXPECT_EQ(a->mpGain, 30 + 10);
  EXPECT_EQ(e->mpGain, 0);
  EXPECT_EQ(resolver.GetGetGaugePercent(), critical ? 140 : 120);
  EXPECT_TRUE(e->resultFlags & 0x04);
  // The enemy's strength: machine EN 100 + HP 3,000 / 100 + attack 120 +
  // defence 100 + mobility 110 = 460, its crew's shot, martial, response
  // and defence 4 x 100 = 400; (460 + 400) / 9 = 95.6, taken as 95.
  // Experience: (95 - 80) x 5 = 75 is below the floor, so 100; money:
  // 2 x 95 - 190 = 0 is below the floor, so 10. Without a critical the
  // gauge percent 120 gives money 10 x 120 / 100 = 12 and extra experience
  // 100 x 120 / 100 - 100 = 20. With one (a = b = 1, divisor 10 / 1 = 10):
  // bonus experience 100 / 10 x 1 = 10, bonus money 10 / 10 = 1, at 140 %
  // money (10 + 1) x 140 / 100 = 15 and extra experience
  // (10 + 100) x 140 / 100 - 10 - 100 = 44.
  const int32_t expected[4] = {100, critical ? 15 : 12, critical ? 10 : 0, critical ? 44 : 20};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(resolver.GetRewards().values[i], expected[i]) << i;
  // Equal strengths: table 9 at a difference of 0 gives 100 %; the enemy's
  // machine is worth 40 and its crew 30, one weapon attack on one target:
  // (40 + 30) x 1.00 / 1 = 70, no battle experience value of its own.
  EXPECT_EQ(a->experience, 70);
  ExpectDraws(4242, 3);
}

TEST_F(CombatTest, MpChangesAfterTheExchange) {
  struct Case {
    bool sureHit;
    uint8_t defenderAction;
    int16_t attackerTension, defenderTension;
    int16_t attackerGain, defenderGain;
  } cases[] = {
      // A miss drops 5, at level 5 the gain becomes minus half the
      // maximum; an evading defender gains 10 when not hit...
      {false, Combat::kEvade, 0, 0, -5, 10},
      {false, Combat::kEvade, 400, 0, -200, 10},
      // ...and loses 10 when hit, or drops to -200 at level 5.
      {true, Combat::kEvade, 0, 0, 10, -10},
      {true, Combat::kEvade, 0, 400, 10, -200},
  };
  for (const Case& c : cases) {
    Fighter attacker = Make(kUnit, kCrew, 0);
    attacker.unit->tension = c.attackerTension;
    attacker.unit->flags = 0x20;  // full tension is level 5
    attacker.unit->commandState =
        c.sureHit ? GameState::CommandState::kSureHit : GameState::CommandState::kSureMiss;
    Fighter defender = Make(kHeavy, kCrew, 3);
    defender.unit->tension = c.defenderTension;
    defender.unit->flags = 0x20;
    BattleUnitStack stack;
    stack.attackers = {Entry(attacker, kRifle)};
    stack.targets = {Entry(defender, kNoWeapon, c.defenderAction)};
    CombatResolver resolver(stack);
    resolver.Resolve(Combat::kWithAftermath, ResolveFlag::kNoCritical);
    EXPECT_EQ(resolver.GetParticipantAt(0)->mpGain, c.attackerGain)
        << c.sureHit << " " << c.attackerTension << " " << c.defenderTension;
    EXPECT_EQ(resolver.GetDefender(0)->mpGain, c.defenderGain)
        << c.sureHit << " " << c.attackerTension << " " << c.defenderTension;
  }
  // A pilot with skill 2260 gains nothing whatever happened.
  Fighter calm = Make(kUnit, kCrew, 0);
  calm.member->getPilot()->setAbilitySlot(2260, 0);
  BattleUnitStack stack;
  stack.attackers = {Entry(calm, kRifle)};
  stack.targets = {Entry(Make(kHeavy, kCrew, 3), kNoWeapon)};
  CombatResolver resolver(stack);
  resolver.Resolve(Combat::kWithAftermath, ResolveFlag::kAlwaysHit);
  EXPECT_EQ(resolver.GetParticipantAt(0)->mpGain, 0);
}

TEST_F(CombatTest, DrainRecoveryRewardsAndExperience) {
  // The drain: 1,000 and 0 taken over two records: 1000 / 2 x 0.003 x 1.
  Fighter drainer = Make(kUnit, kCrew, 0);
  drainer.unit->commandState = GameState::CommandState::kSureMiss;
  BattleUnitStack stack;
  stack.attackers = {Entry(drainer, kDrain)};
  stack.targets = {Entry(Make(kHeavy, kCrew, 3), kNoWeapon),
                   Entry(Make(kHeavy, kCrew, 3), kNoWeapon)};
  CombatResolver resolver(stack);
  resolver.GetDefender(0)->damageTaken = 1000;
  resolver.Resolve(Combat::kWithAftermath, 0);
  ASSERT_EQ(resolver.GetAttackRecordCount(), 2);
  EXPECT_EQ(resolver.GetParticipantAt(0)->enRecovery, 1);

  // Rewards over two destroyed enemies: the first sets the gauge percent
  // from its overkill; the unit's reward skill raises totals 0, 2, 3 once
  // and is named by each qualifying record.
  Fighter hunter = Make(kUnit, kCrew, 0);
  hunter.unit->extraAbilities = {Database::FindSkill(2140)};
  Fighter first = Make(kUnit, kCrew, 3);
  first.unit->hp = 100;
  Fighter second = Make(kUnit, kCrew, 3);
  second.unit->hp = 100;
  BattleUnitStack hunt;
  hunt.attackers = {Entry(hunter, kRifle)};
  hunt.targets = {Entry(first, kRifle), Entry(second, kNoWeapon)};
  CombatResolver h(hunt);
  h.Resolve(Combat::kWithAftermath, ResolveFlag::kAlwaysHit | ResolveFlag::kNoCritical);
  ASSERT_TRUE(h.GetDefender(0)->IsDestroyed());
  ASSERT_TRUE(h.GetDefender(1)->IsDestroyed());
  EXPECT_EQ(h.GetGetGaugePercent(), 120);
  // Each enemy (strength 95, see the golden case) at 120 % gives
  // experience 100, money 12, bonus 0 and extra 20; the two together
  // 200, 24, 0, 40; the skill's 20 % then adds 40 to 200 and 8 to 40.
  const int32_t expected[4] = {240, 24, 0, 48};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(h.GetRewards().values[i], expected[i]) << i;
  EXPECT_EQ(h.GetAttackRecord(0)->effectsA.back().GetId(), 2140);
  EXPECT_EQ(h.GetAttackRecord(1)->effectsA.back().GetId(), 2140);
  // Experience of both defeats, 70 each (see the golden case), raised once
  // by the skill's 50 %: 140 + 70.
  EXPECT_EQ(h.GetParticipantAt(0)->experience, 210);

  // A map weapon sets the gauge percent to 100 and counts no critical.
  Fighter cannon = Make(kUnit, kCrew, 0);
  Fighter hit = Make(kUnit, kCrew, 3);
  hit.unit->hp = 10;
  BattleUnitStack blast;
  blast.attackers = {Entry(cannon, kCannon)};
  blast.targets = {Entry(hit, kNoWeapon)};
  CombatResolver m(blast);
  m.Resolve(Combat::kWithAftermath, 0);
  EXPECT_EQ(m.GetGetGaugePercent(), 100);
  EXPECT_FALSE(m.GetDefender(0)->resultFlags & 0x04);
  EXPECT_EQ(m.CountDestroyedExceptAttribute24(1), 1);
}

TEST_F(CombatTest, AbilityContributionsAreBrokenDown) {
  Fighter attacker = Make(kUnit, kCrew, 3);
  attacker.member->getPilot()->setAbilitySlot(5000, 0);  // damage +20 %
  Fighter receiver = Make(kUnit, kCrew, 0);
  receiver.member->getPilot()->setAbilitySlot(5010, 0);  // damage taken -30 %
  BattleUnitStack stack;
  stack.attackers = {Entry(attacker, kRifle)};
  stack.targets = {Entry(receiver, kNoWeapon)};
  CombatResolver resolver(stack);
  resolver.Resolve(Combat::kWithAftermath, ResolveFlag::kAlwaysHit | ResolveFlag::kContributions);
  const CombatAttackRecord* r = resolver.GetAttackRecord(0);
  // 3,600 less 30 % is 2,520, plus 20 % of that is 3,024.
  EXPECT_EQ(r->damage, 3024);
  EXPECT_EQ(r->attackerContribution[0], 3024 - 2520);
  EXPECT_EQ(r->receiverContribution[0], 3024 - 4320);
  const std::vector<uint16_t> codes = Combat::GetContributingAbilities(*r);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0], 5000);
  EXPECT_EQ(codes[1], 5010);
  EXPECT_EQ(Combat::GetContributions(*r).size(), 2u);
  // Everything is switched back on afterwards.
  EXPECT_FALSE(receiver.member->getPilot()->getEquippedAbility(0).isEmpty());
  EXPECT_FALSE(attacker.member->getPilot()->getEquippedAbility(0).isEmpty());
}

}  // namespace
