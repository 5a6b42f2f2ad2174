// The combat resolution as the computer players use it: building a
// resolver from a battle stack and resolving the exchange, over and over,
// for a duel and for three units with supporters against three.

#include <benchmark/benchmark.h>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/testsupport/benchworld.h"
#include "common/source/system/random/sharedrandom.h"

namespace {

using RulesBench::TheWorld;

void Run(benchmark::State& state, const Combat::BattleUnitStack& stack, int8_t selection,
         uint8_t flags) {
  MersenneTwister::Seed(GetSharedRandom(), 1);
  for (auto _ : state) {
    Combat::CombatResolver resolver(stack);
    resolver.Resolve(selection, flags);
    benchmark::DoNotOptimize(resolver.GetAttackRecordCount());
  }
}

void BM_ResolveDuel(benchmark::State& state) {
  static const Combat::BattleUnitStack stack = [] {
    Combat::BattleUnitStack s;
    s.attackers = {TheWorld().Entry(RulesTest::kUnit, 0, RulesTest::kRifle)};
    s.targets = {TheWorld().Entry(RulesTest::kUnit, 3, RulesTest::kRifle)};
    return s;
  }();
  Run(state, stack, Combat::kWithAftermath, 0);
}
BENCHMARK(BM_ResolveDuel);

// The forecast's call: rates only, every roll a hit, no criticals.
void BM_ForecastThreeAgainstThree(benchmark::State& state) {
  static const Combat::BattleUnitStack stack = [] {
    Combat::BattleUnitStack s;
    for (int i = 0; i < 3; ++i) {
      s.attackers.push_back(TheWorld().Entry(RulesTest::kUnit, 0, RulesTest::kGatling));
      s.targets.push_back(TheWorld().Entry(RulesTest::kGuardian, 3, RulesTest::kRifle));
    }
    return s;
  }();
  Run(state, stack, Combat::kRatesOnly,
      Combat::ResolveFlag::kAlwaysHit | Combat::ResolveFlag::kCounterEvenIfDestroyed);
}
BENCHMARK(BM_ForecastThreeAgainstThree);

void BM_ResolveThreeAgainstThree(benchmark::State& state) {
  static const Combat::BattleUnitStack stack = [] {
    Combat::BattleUnitStack s;
    for (int i = 0; i < 3; ++i) {
      s.attackers.push_back(TheWorld().Entry(RulesTest::kUnit, 0, RulesTest::kGatling));
      s.targets.push_back(TheWorld().Entry(RulesTest::kGuardian, 3, RulesTest::kRifle));
    }
    return s;
  }();
  Run(state, stack, Combat::kWithAftermath, Combat::ResolveFlag::kContributions);
}
BENCHMARK(BM_ResolveThreeAgainstThree);

}  // namespace
