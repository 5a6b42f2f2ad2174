// Dispatch missions as the dispatch screen uses them: rating a full player
// group against a mission with requirements (every member's score and the
// requirement tests), and rating it and rolling its rewards.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/source/module/database/dispatchmission.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/testsupport/benchworld.h"
#include "common/source/module/database/testsupport/tablebytes.h"

namespace {

using RulesBench::TheWorld;

// A player group: a warship with a full crew, a crewed master and four
// crewed units in its team.
const Military::Group* PlayerGroup() {
  static const Military::Group* group = [] {
    TheWorld();
    Military::Buffers* pool = Military::Buffers::get(0);
    auto member = [pool](const Database::SpecId& machine, const Database::SpecId& pilot) {
      Military::Member* m = pool->allocMember();
      Military::Machine* record = pool->allocMachine();
      record->setSpec(Database::FindMachineSpec(machine), false);
      m->setMachine(record, false, nullptr, false);
      Military::Character* c = pool->allocCharacter();
      c->setSpec(Database::FindCharacterSpec(pilot), false);
      m->setCharacter(c, 0, false);
      return m;
    };
    Military::Group* g = pool->getGroup(0);
    Military::Member* ship = member(RulesTest::kShip, RulesTest::kCrew);
    for (int slot = 1; slot < Military::kCrewSlots; ++slot) {
      Military::Character* c = pool->allocCharacter();
      c->setSpec(Database::FindCharacterSpec(RulesTest::kCrew), false);
      ship->setCharacter(c, slot, false);
    }
    g->setWarship(ship);
    g->setMaster(member(RulesTest::kUnit, RulesTest::kPilot));
    for (int slot = 0; slot < g->teams[0].getSlotCount(); ++slot) {
      g->teams[0].setMember(slot, member(RulesTest::kUnit, RulesTest::kPilot));
    }
    return g;
  }();
  return group;
}

// One mission record with five requirements (group kind, size class,
// attack, the pilot's Shot, an innate skill) and a reward of each kind.
const std::string& MissionRecord() {
  static const std::string bytes = [] {
    constexpr size_t kRequirements = 92;
    constexpr size_t kValues = kRequirements + 5 * 16;
    DatabaseTest::Image t(kValues + 5 * 4 + 12 + 8);
    t.S32(0, 2000).S32(8, kRequirements).S32(12, 5).S32(16, 40);
    const struct {
      uint8_t kind;
      int32_t value;
    } requirements[] = {{'[', 0}, {1, 2}, {7, 100}, {60, 90}, {51, 1000}};
    for (size_t i = 0; i < 5; ++i) {
      const size_t entry = kRequirements + 16 * i;
      t.S32(entry, static_cast<int32_t>(kValues + 4 * i)).S32(entry + 4, 1).S32(entry + 8, 10);
      t.U8(entry + 12, requirements[i].kind).S32(kValues + 4 * i, requirements[i].value);
    }
    const size_t units = kValues + 20;
    t.S32(28, static_cast<int32_t>(units)).S32(32, 1).Id(units, RulesTest::kUnit);
    t.U8(units + 8, 10).U8(units + 9, 3);
    const size_t items = units + 12;
    t.S32(36, static_cast<int32_t>(items)).S32(40, 1).U16(items, 1000).U8(items + 3, 2);
    t.S32(44, static_cast<int32_t>(items + 4)).S32(48, 1).U16(items + 4, 100).U8(items + 7, 2);
    t.U16(70, 1).U8(87, 6).U8(88, 3).U8(89, 20);
    return t.Bytes();
  }();
  return bytes;
}

void BM_RateGroup(benchmark::State& state) {
  const Military::Group* group = PlayerGroup();
  const Database::GroupSendingMission mission(
      reinterpret_cast<const uint8_t*>(MissionRecord().data()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(GroupSendingMission::GetSuccessRate(group, mission));
  }
}
BENCHMARK(BM_RateGroup);

void BM_RollRewards(benchmark::State& state) {
  const Military::Group* group = PlayerGroup();
  const Database::GroupSendingMission mission(
      reinterpret_cast<const uint8_t*>(MissionRecord().data()));
  uint32_t seed = 1;
  for (auto _ : state) {
    GroupSendingMissionResult result;
    result.init(group, mission, 5);
    result.roll(seed++, GroupSendingMissionResult::kRollRewards);
    benchmark::DoNotOptimize(result.units.size() + result.skills.size());
  }
}
BENCHMARK(BM_RollRewards);

}  // namespace
