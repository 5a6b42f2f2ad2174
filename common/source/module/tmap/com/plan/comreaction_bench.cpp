// The computer's reaction choice when the player attacks one of its units:
// a computer unit of six weapons, next to the attacker, chooses how it
// answers as the forecast window opens (the forecast of the battle, then a
// trial of one attack for every weapon that reaches the attacker, the
// greatest trial damage countering). Measured through the window's first
// frame, the way the game makes the choice; the same frame for a target
// that cannot act (the forecast alone, no weapon tried) shows what the
// window costs without the weapons.
//
// Against it, in the same run, the plainest way to ask the same question:
// the whole battle forecast again for every weapon, the unit countering
// with it, and the weapon that does the attacker the most damage kept. The
// counter "same_weapon" is 1 when both choose the same weapon (they need
// not: the forecast's counter follows the battle's hit rates and order,
// the trial always hits once).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/moveworld.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/random/sharedrandom.h"

namespace {

constexpr const char* kReactionSixWeapons = "G1400U00100";
constexpr const char* kReactionPatch =
    "unit(src, 'G1400U00100')['weapons'] = ['beam_rifle', 'beam_saber', 'vulcan', 'heat_axe',"
    " 'missiles', 'lance']\n";
// The forecast's flags as the window resolves it.
constexpr uint8_t kReactionForecastFlags = 10;

std::vector<std::vector<uint16_t>> ReactionGround() {
  return std::vector<std::vector<uint16_t>>(12, std::vector<uint16_t>(12, MoveTest::kPlainCell));
}

struct ReactionWorld {
  MoveTest::MoveWorld world;
  TMap::Unit* player = nullptr;
  TMap::Unit* computer = nullptr;
  Military::MachineWeapon attack;
  bool ready = false;
  std::string error;
  ReactionWorld() {
    const std::string source = MoveTest::FindMoveSourceDir();
    if (source.empty()) {
      error = "the source folder was not found (set TAVIS_SOURCE_DIR)";
      return;
    }
    if (!world.Prepare(source, kReactionPatch, &error)) return;
    if (world.Build(2, ReactionGround(),
                    {{0, true, false, MoveTest::kPlayerUnit, 5, 5, "P", "G1300C00100"},
                     {3, true, false, kReactionSixWeapons, 6, 5, "E", "G1400C00100"}}) == nullptr) {
      error = "the stage was refused";
      return;
    }
    player = world.Labelled("P");
    computer = world.Labelled("E");
    for (int n = 1; player != nullptr && n <= player->CountUsableWeapons() && !attack; ++n) {
      if (player->GetListedWeaponUsability(n, computer, false, true) == 0)
        attack = player->GetUsableWeapon(n);
    }
    ready = player != nullptr && computer != nullptr && static_cast<bool>(attack);
    if (!ready) error = "no attack of the player reaches the computer unit";
  }
};

ReactionWorld& GetReactionWorld() {
  static ReactionWorld* world = new ReactionWorld();
  return *world;
}

// One window frame: the stack (without its panel: the choice does not
// wait for it) and its window open on a registry of their own; returns the
// target's chosen entry.
TMap::BattleStackEntry OpenForecast(ReactionWorld& w) {
  TMap::TaskRegistry registry;
  TMap::SetRoot(&registry);
  auto* stack = new TMap::BattleUnitStack(3, 3, false, false, false);
  TMap::BattleStackEntry attacker;
  attacker.unit = w.player;
  attacker.weapon = w.attack;
  stack->PushAttacker(attacker, false);
  TMap::BattleStackEntry target;
  target.unit = w.computer;
  stack->PushTarget(target, false);
  registry.AddTask(stack, TMap::Task::kPriorityLast);
  registry.AddTask(new TMap::BattleConfirmation, TMap::Task::kPriorityLast);
  Input::ButtonState buttons;
  Input::MouseState mouse;
  Input::ClearButtonState(buttons);
  Input::ClearMouseState(mouse);
  TMap::TaskParam param;
  param.buttons = &buttons;
  param.mouse = &mouse;
  param.deltaTime = 1.0f / 60.0f;
  registry.MergeNewTasks();
  registry.RunPass(param);
  const TMap::BattleStackEntry* chosen = stack->GetTargetSideEntry(0);
  const TMap::BattleStackEntry result = chosen != nullptr ? *chosen : TMap::BattleStackEntry{};
  registry.DestroyTasks();
  TMap::SetRoot(nullptr);
  return result;
}

void RunForecastWindow(benchmark::State& state, bool canAct) {
  ReactionWorld& w = GetReactionWorld();
  if (!w.ready) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  const uint32_t savedState = w.computer->state;
  if (!canAct) w.computer->state |= TMap::Unit::kStateNoAction;
  int64_t countered = 0;
  for (auto _ : state) {
    const TMap::BattleStackEntry chosen = OpenForecast(w);
    if (chosen.action == TMap::BattleConfirmation::kActionCounter && chosen.weapon) ++countered;
    benchmark::DoNotOptimize(chosen.action);
  }
  w.computer->state = savedState;
  // The share of the frames whose choice was a counter with a weapon (1
  // for the unit that can act, 0 for the one that cannot).
  state.counters["countered"] = static_cast<double>(countered) /
                                static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void BM_ComReactionChoice(benchmark::State& state) { RunForecastWindow(state, true); }
BENCHMARK(BM_ComReactionChoice)->Unit(benchmark::kMicrosecond);

void BM_ForecastWindowNoReaction(benchmark::State& state) { RunForecastWindow(state, false); }
BENCHMARK(BM_ForecastWindowNoReaction)->Unit(benchmark::kMicrosecond);

// The every-weapon forecast: the battle as it stands, then for each weapon
// that reaches the attacker the whole forecast again with the unit
// countering with it; the shared random sequence is put back after each.
void BM_ComReactionEveryWeaponForecast(benchmark::State& state) {
  ReactionWorld& w = GetReactionWorld();
  if (!w.ready) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  TMap::Unit* unit = w.computer;
  Combat::BattleUnitStack battle;
  battle.attackers.push_back(
      Combat::BattleStackEntry{w.player, w.attack, 0, 0, Combat::kWeaponAttack, 0});
  battle.targets.push_back(Combat::BattleStackEntry{unit, {}, 0, 0, Combat::kEvade, 0});
  Military::MachineWeapon best;
  for (auto _ : state) {
    const MersenneTwister saved = GetSharedRandom();
    Combat::CombatResolver asIs(battle);
    asIs.Resolve(Combat::kWithAftermath, kReactionForecastFlags);
    GetSharedRandom() = saved;
    benchmark::DoNotOptimize(asIs.GetDefender(0));
    int32_t bestDamage = -1;
    best = {};
    for (int n = 1; n <= unit->CountUsableWeapons(); ++n) {
      if (unit->GetListedWeaponUsability(n, w.player, false, true) != 0) continue;
      const Military::MachineWeapon weapon = unit->GetUsableWeapon(n);
      if (!weapon || weapon.isMapWeapon()) continue;
      Combat::BattleUnitStack trial = battle;
      trial.targets.front().weapon = weapon;
      trial.targets.front().action = Combat::kWeaponAttack;
      Combat::CombatResolver resolver(trial);
      resolver.Resolve(Combat::kWithAftermath, kReactionForecastFlags);
      GetSharedRandom() = saved;
      const int32_t damage =
          resolver.GetSideACount() > 0 ? resolver.GetSideA().front().damageTaken : 0;
      if (damage > bestDamage) {
        bestDamage = damage;
        best = weapon;
      }
    }
  }
  const TMap::BattleStackEntry chosen = OpenForecast(w);
  state.counters["same_weapon"] =
      chosen.weapon && best && chosen.weapon.spec.Data() == best.spec.Data() ? 1.0 : 0.0;
}
BENCHMARK(BM_ComReactionEveryWeaponForecast)->Unit(benchmark::kMicrosecond);

}  // namespace
