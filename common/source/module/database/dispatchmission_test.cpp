// Dispatch missions: the mission table read through the start-up load,
// the requirement tests on real groups of the player's pool, the scores
// and success rates, and the reward roll pinned against the standard
// library's own MT19937.

#include "common/source/module/database/dispatchmission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/database/testsupport/rulesfixture.h"

namespace {

using Database::SpecId;
using Military::Group;
using Military::Member;
using RulesTest::kBig;
using RulesTest::kCrew;
using RulesTest::kHeavy;
using RulesTest::kNone;
using RulesTest::kPilot;
using RulesTest::kShip;
using RulesTest::kUnit;
using Mission = Database::GroupSendingMission;

// A mission as the table writes it; lists go after the records.
struct MissionSource {
  struct Requirement {
    uint8_t kind;
    int32_t bonus;
    std::vector<int32_t> values;
  };
  struct Restriction {
    uint8_t type;
    SpecId id;      // type 1
    int32_t value;  // other types
    uint8_t level;
  };
  struct UnitReward {
    SpecId id;
    int8_t reduction;
    int8_t rolls;
  };
  struct ItemReward {
    uint16_t id;
    int8_t reduction;
    int8_t rolls;
  };
  uint16_t id = 1;
  uint16_t category = 1;
  int32_t difficulty = 1000;
  int32_t reference = 0;
  int32_t money = 0;
  int16_t share = 0;
  uint8_t terrain = 6;
  int8_t extraRolls = 0;
  int8_t extraReduction = 0;
  std::vector<Requirement> requirements;
  std::vector<Restriction> restrictions;
  std::vector<UnitReward> units;
  std::vector<ItemReward> skills;
  std::vector<ItemReward> abilities;
  std::vector<uint8_t> bytes;
};

std::string MissionTable(std::vector<MissionSource> missions) {
  std::sort(missions.begin(), missions.end(),
            [](const MissionSource& a, const MissionSource& b) { return a.id < b.id; });
  DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kGroupSendingMissionList, 12);
  t.S32(8, static_cast<int32_t>(missions.size()));
  size_t end = 12 + Mission::kSize * missions.size();
  for (size_t i = 0; i < missions.size(); ++i) {
    const MissionSource& m = missions[i];
    const size_t at = 12 + Mission::kSize * i;
    t.S32(at, m.difficulty).S32(at + 4, m.reference).S32(at + 16, m.money);
    t.U16(at + 68, 0).U16(at + 70, m.id).U16(at + 72, m.category);
    t.U16(at + 80, static_cast<uint16_t>(m.share)).U8(at + 87, m.terrain);
    t.U8(at + 88, static_cast<uint8_t>(m.extraRolls))
        .U8(at + 89, static_cast<uint8_t>(m.extraReduction));
    auto list = [&](size_t pairAt, size_t count) {
      t.S32(at + pairAt, static_cast<int32_t>(end - at))
          .S32(at + pairAt + 4, static_cast<int32_t>(count));
    };
    list(8, m.requirements.size());
    const size_t requirements = end;
    end += 16 * m.requirements.size();
    for (size_t r = 0; r < m.requirements.size(); ++r) {
      const auto& q = m.requirements[r];
      const size_t entry = requirements + 16 * r;
      t.S32(entry, static_cast<int32_t>(end - at))
          .S32(entry + 4, static_cast<int32_t>(q.values.size()))
          .S32(entry + 8, q.bonus)
          .U8(entry + 12, q.kind);
      for (int32_t v : q.values) {
        t.S32(end, v);
        end += 4;
      }
    }
    list(20, m.restrictions.size());
    for (const auto& r : m.restrictions) {
      if (r.type == 1) {
        t.Id(end, r.id);
      } else {
        t.S32(end + 4, r.value);
      }
      t.U8(end + 8, r.level).U8(end + 9, r.type).U16(end + 10, 0);
      end += 12;
    }
    list(28, m.units.size());
    for (const auto& u : m.units) {
      t.Id(end, u.id).U8(end + 8, static_cast<uint8_t>(u.reduction));
      t.U8(end + 9, static_cast<uint8_t>(u.rolls)).U16(end + 10, 0);
      end += 12;
    }
    for (auto [pairAt, items] :
         {std::pair{size_t{36}, &m.skills}, std::pair{size_t{44}, &m.abilities}}) {
      list(pairAt, items->size());
      for (const auto& s : *items) {
        t.U16(end, s.id).U8(end + 2, static_cast<uint8_t>(s.reduction));
        t.U8(end + 3, static_cast<uint8_t>(s.rolls));
        end += 4;
      }
    }
    list(52, m.bytes.size());
    for (uint8_t b : m.bytes) t.U8(end++, b);
  }
  return t.Bytes();
}

// Mission ids of the fixture.
constexpr uint16_t kPlain = 10;       // no requirements, any terrain, difficulty 1000
constexpr uint16_t kSized = 20;       // size class 2 (+50 %) and 5 (+30 %), a '[' bonus of 20 %
constexpr uint16_t kSizeRule = 5190;  // the same requirements under the size rule
constexpr uint16_t kRewards = 30;     // difficulty 1: always certain; every reward list
constexpr uint16_t kHard = 40;        // difficulty 2,000,000,000: no group gets past 1 %

class DispatchMissionTest : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    std::vector<MissionSource> missions;
    MissionSource plain;
    plain.id = kPlain;
    plain.category = 2;
    plain.reference = 400;
    plain.bytes = {3, 9};
    plain.restrictions = {{1, kUnit, 0, 4}, {2, kNone, 100, 1}, {4, kNone, -77, 0}};
    missions.push_back(plain);
    MissionSource sized;
    sized.id = kSized;
    sized.category = 3;
    sized.requirements = {{1, 50, {2}}, {1, 30, {5}}, {'[', 20, {0}}, {7, 0, {}}};
    missions.push_back(sized);
    sized.id = kSizeRule;
    missions.push_back(sized);
    MissionSource rewards;
    rewards.id = kRewards;
    rewards.category = 2;
    rewards.difficulty = 1;
    rewards.money = 50;
    rewards.share = 30;
    rewards.extraRolls = 3;
    rewards.extraReduction = 40;
    rewards.units = {{kUnit, 0, 3}, {kHeavy, 0, 1}, {kPilot, 50, 1}};
    rewards.skills = {{1000, 0, 2}, {1050, 0, 2}};
    rewards.abilities = {{100, 10, 2}, {101, 0, 1}};
    rewards.restrictions = {{1, kHeavy, 0, 5}, {3, kNone, 1050, 10}, {2, kNone, 101, 4}};
    missions.push_back(rewards);
    MissionSource hard;
    hard.id = kHard;
    hard.category = 2;
    hard.difficulty = 2000000000;
    missions.push_back(hard);
    for (uint16_t id : {50, 51}) {
      MissionSource extra;
      extra.id = id;
      extra.category = 2;
      missions.push_back(extra);
    }
    tables[Database::kGroupSendingMissionList] = MissionTable(missions);
    return tables;
  }

  Member* Fielded(const SpecId& machine, const SpecId& pilot) {
    Member* m = Pool(0)->allocMember();
    if (!machine.IsNone()) m->setMachine(NewMachine(machine, 0), false, nullptr, false);
    if (!pilot.IsNone()) m->setCharacter(NewCharacter(pilot, 0), 0, false);
    return m;
  }
  // A player group: a warship with a full crew, a crewed master and a
  // crewed unit in team slot 0.
  Group* FullGroup() {
    Group* g = Pool(0)->getGroup(0);
    Member* ship = Fielded(kShip, kCrew);
    for (int slot = 1; slot < Military::kCrewSlots; ++slot) {
      ship->setCharacter(NewCharacter(kCrew, 0), slot, false);
    }
    EXPECT_TRUE(g->setWarship(ship));
    EXPECT_TRUE(g->setMaster(Fielded(kUnit, kPilot)));
    EXPECT_TRUE(g->teams[0].setMember(0, Fielded(kUnit, kPilot)));
    return g;
  }
  static Mission Find(uint16_t id) {
    const Mission m = Database::FindGroupSendingMission(id);
    EXPECT_TRUE(m) << id;
    return m;
  }
  // The requirement of a mission by index.
  static Mission::Requirement Need(uint16_t id, int i) { return Find(id).GetRequirement(i); }
};

TEST_F(DispatchMissionTest, MissionRecordsListsAndRanks) {
  EXPECT_EQ(Database::GetGroupSendingMissionCount(), 7);
  EXPECT_EQ(Database::GetGroupSendingMission(0).GetId(), kPlain);
  EXPECT_FALSE(Database::FindGroupSendingMission(11));
  // Up to four of a category, in index order.
  std::vector<uint16_t> ids;
  for (const Mission& m : Database::GetGroupSendingMissionsOfCategory(2)) ids.push_back(m.GetId());
  EXPECT_EQ(ids, (std::vector<uint16_t>{kPlain, kRewards, kHard, 50}));
  EXPECT_EQ(Database::GetGroupSendingMissionsOfCategory(3).size(), 2u);
  EXPECT_TRUE(Database::GetGroupSendingMissionsOfCategory(9).empty());

  const Mission plain = Find(kPlain);
  EXPECT_EQ(plain.GetPercentOf(100), 25);
  EXPECT_EQ(plain.GetPercentOf(399), 99);        // truncated
  EXPECT_EQ(Find(kSized).GetPercentOf(100), 0);  // no reference value
  EXPECT_EQ(plain.GetByte(1), 9);
  EXPECT_EQ(plain.GetByte(2), 7);
  EXPECT_EQ(plain.GetByte(-1), 7);
  ASSERT_EQ(plain.GetRestrictionCount(), 3);
  const Mission::Restriction unit = plain.GetRestriction(0);
  EXPECT_EQ(unit.GetSpecId(), kUnit);
  EXPECT_EQ(unit.GetMachineSpec(), Database::FindMachineSpec(kUnit));
  EXPECT_FALSE(unit.GetAbilitySpec());
  const Mission::Restriction part = plain.GetRestriction(1);
  EXPECT_EQ(part.GetAbilitySpec(), Database::FindAbilitySpec(100));
  EXPECT_TRUE(part.GetSpecId().IsNone());
  EXPECT_EQ(part.GetValue4(), 0);
  EXPECT_EQ(plain.GetRestriction(2).GetValue4(), -77);
  EXPECT_EQ(plain.GetRestriction(2).GetValue5(), 0);
  EXPECT_FALSE(plain.GetRestriction(3));
  const Mission::Requirement size = Need(kSized, 0);
  EXPECT_EQ(size.GetKind(), 1);
  EXPECT_EQ(size.GetBonus(), 50);
  ASSERT_EQ(size.GetValueCount(), 1);
  EXPECT_EQ(size.GetValue(0), 2);
  EXPECT_EQ(size.GetValue(1), 0);
  EXPECT_FALSE(Find(kSized).GetRequirement(4));

  struct Rank {
    int32_t difficulty;
    int32_t rank;
  } ranks[] = {{1, 4}, {200, 4}, {201, 5}, {3400, 20}, {3401, 21}, {5400, 40}, {100000, 40}};
  for (const Rank& r : ranks) {
    DatabaseTest::Image record(Mission::kSize);
    record.S32(0, r.difficulty);
    EXPECT_EQ(Mission(reinterpret_cast<const uint8_t*>(record.Bytes().data())).GetRank(), r.rank)
        << r.difficulty;
  }
}

TEST_F(DispatchMissionTest, MemberRequirementsTestTheMachineAndTheCrew) {
  Member* unit = Fielded(kUnit, kPilot);
  const Military::Machine* m = unit->getMachine();
  const Military::Character* pilot = unit->getPilot();
  int32_t strongest = 0, weakest = INT32_MAX;
  for (int i = 0; i < m->getWeaponCount(); ++i) {
    strongest = std::max(strongest, m->getWeapon(i).getPower(false));
    weakest = std::min(weakest, m->getWeapon(i).getPower(false));
  }
  const int32_t command = pilot->getStat(Military::Character::kCommand);
  const int32_t shot = pilot->getStat(Military::Character::kShot);
  struct Case {
    int kind;
    std::vector<int32_t> values;
    bool met;
  } cases[] = {
      {1, {5, 2}, true},  // any value: size class 2
      {1, {5}, false},
      {2, {strongest}, true},
      {2, {strongest + 1}, false},
      {3, {weakest}, true},
      {3, {weakest - 1}, false},
      {4, {16}, true},  // trait bits 64 | 16
      {4, {1}, false},
      {5, {10}, true},  // the armor ability
      {5, {11}, false},
      {5, {10100}, false},  // part 100 not fitted
      {6, {4}, true},
      {7, {m->getAttack()}, true},
      {7, {m->getAttack() + 1}, false},
      {8, {m->getDefense() + 1}, false},
      {9, {m->getMobility()}, true},
      {10, {1}, true},
      {11, {0}, false},
      {12, {m->getMaxHp()}, true},
      {13, {m->getMove() + 1}, false},
      {14, {4}, true},   // terrain 0: 4
      {17, {3}, false},  // terrain 3: 2
      {19, {4}, true},
      {19, {5}, false},
      {20, {1060}, true},  // an ability slot
      {51, {1000}, true},  // the pilot's innate skill
      {51, {1050}, false},
      {54, {command}, true},
      {54, {command + 1}, false},
      {55, {0}, false},  // warships only
      {60, {shot}, true},
      {60, {shot + 1}, false},
      {63, {1}, true},
      {64, {0}, false},
      {65, {1000}, true},
      {42, {0}, false},  // no such kind
      {1, {}, false},    // no values
  };
  for (const Case& c : cases) {
    DatabaseTest::Image record(Mission::kSize + 16 + 4 * c.values.size());
    record.S32(8, Mission::kSize).S32(12, 1);
    record.S32(Mission::kSize, Mission::kSize + 16)
        .S32(Mission::kSize + 4, static_cast<int32_t>(c.values.size()))
        .U8(Mission::kSize + 12, static_cast<uint8_t>(c.kind));
    for (size_t i = 0; i < c.values.size(); ++i) {
      record.S32(Mission::kSize + 16 + 4 * i, c.values[i]);
    }
    const Mission mission(reinterpret_cast<const uint8_t*>(record.Bytes().data()));
    EXPECT_EQ(GroupSendingMission::CheckMemberRequirement(unit, mission.GetRequirement(0)), c.met)
        << "kind " << c.kind << " value " << (c.values.empty() ? -1 : c.values[0]);
  }

  // A fitted part (ids above 9999), a warship's crew, and members that are
  // not crewed.
  Military::OptionPart* plate = NewPart(100);
  unit->getMachine()->fitOptionPart(plate, 0);
  Member* ship = Fielded(kShip, kCrew);
  ship->setCharacter(NewCharacter(kCrew, 0), 2, false);
  const int32_t communication = ship->getCharacter(2)->getStat(Military::Character::kCommunication);
  struct Other {
    const Member* member;
    int kind;
    int32_t value;
    bool met;
  } others[] = {
      {unit, 5, 10100, true},
      {unit, 20, 100, true},
      {ship, 55, communication, true},
      {ship, 56, 0, false},  // no one in crew slot 3
      {ship, 60, 0, false},  // not on warships
      {ship, 1, 7, false},   // a warship has no size class to meet
      {Fielded(kUnit, kNone), 7, 0, false},
      {Fielded(kNone, kPilot), 54, 0, false},
      {nullptr, 7, 0, false},
  };
  for (const Other& c : others) {
    DatabaseTest::Image record(Mission::kSize + 20);
    record.S32(8, Mission::kSize).S32(12, 1);
    record.S32(Mission::kSize, Mission::kSize + 16).S32(Mission::kSize + 4, 1);
    record.U8(Mission::kSize + 12, static_cast<uint8_t>(c.kind)).S32(Mission::kSize + 16, c.value);
    const Mission mission(reinterpret_cast<const uint8_t*>(record.Bytes().data()));
    EXPECT_EQ(GroupSendingMission::CheckMemberRequirement(c.member, mission.GetRequirement(0)),
              c.met)
        << "kind " << c.kind;
  }
}

TEST_F(DispatchMissionTest, GroupKindsLookAtTheMakeUpOfTheGroup) {
  // Kinds '[' not raid, '\\' raid, ']' nobody crewed but the warship, '^'
  // one crewed machine filling its slots, '_' every slot crewed.
  const uint8_t kinds[] = {'[', '\\', ']', '^', '_', 'x'};
  auto check = [&](const Group* g) {
    std::string held;
    for (uint8_t kind : kinds) {
      DatabaseTest::Image record(Mission::kSize + 16);
      record.S32(8, Mission::kSize).S32(12, 1).U8(Mission::kSize + 12, kind);
      const Mission mission(reinterpret_cast<const uint8_t*>(record.Bytes().data()));
      if (GroupSendingMission::CheckGroupKind(g, mission.GetRequirement(0))) held += char(kind);
    }
    return held;
  };
  Group* ships = Pool(0)->getGroup(1);
  ASSERT_TRUE(ships->setWarship(Fielded(kShip, kCrew)));
  EXPECT_EQ(check(ships), "[]");
  ships->setMaster(Fielded(kUnit, kPilot));
  EXPECT_EQ(check(ships), "[");

  Group* full = FullGroup();
  for (int slot = 1; slot < full->teams[0].getSlotCount(); ++slot) {
    ASSERT_TRUE(full->teams[0].setMember(slot, Fielded(kUnit, kPilot)));
  }
  ASSERT_EQ(full->getTeamCount(), 1);
  EXPECT_EQ(check(full), "[_");
  full->getWarship()->getCharacter(3)->setSpec(Database::CharacterSpec(), false);
  EXPECT_EQ(check(full), "[") << "a warship crew slot without character";

  Group* raid = Pool(0)->getGroup(2);
  raid->setRaid(true);
  ASSERT_TRUE(raid->teams[0].setMember(0, Fielded(kBig, kPilot)));
  EXPECT_EQ(check(raid), "\\") << "one crewed machine two slots wide";
  Group* single = Pool(0)->getGroup(3);
  single->setRaid(true);
  ASSERT_TRUE(single->teams[1].setMember(2, Fielded(kUnit, kPilot)));
  EXPECT_EQ(check(single), "\\^");
  ASSERT_TRUE(single->teams[0].setMember(0, Fielded(kUnit, kPilot)));
  EXPECT_EQ(check(single), "\\");
  EXPECT_EQ(check(nullptr), "");

  // Group requirements: the kind, or any member meeting it.
  EXPECT_TRUE(GroupSendingMission::CheckGroupRequirement(full, Need(kSized, 0)));  // size 2
  EXPECT_FALSE(GroupSendingMission::CheckGroupRequirement(full, Need(kSized, 1)));
  EXPECT_TRUE(GroupSendingMission::CheckGroupRequirement(full, Need(kSized, 2)));  // '['
  EXPECT_FALSE(GroupSendingMission::CheckGroupRequirement(single, Need(kSized, 2)));
  EXPECT_TRUE(GroupSendingMission::CheckGroupRequirement(single, Need(kSized, 0)));
}

TEST_F(DispatchMissionTest, ScoresSumTheUnitsAndTheWarshipWithTheirFactors) {
  Group* g = FullGroup();
  const Member* master = g->getMaster();
  const Member* ship = g->getWarship();
  const Military::Machine* m = master->getMachine();
  const Military::Character* pilot = master->getPilot();
  using C = Military::Character;

  // Terrain aptitudes 4, 4, 3, 2, 1: space (2) takes the better of 3 and
  // the air's 4; kind 6 the best.
  const int aptitudes[] = {4, 4, 4, 2, 1, 0, 4};
  for (int kind = 0; kind <= 6; ++kind) {
    EXPECT_EQ(GroupSendingMission::GetTerrainAptitude(m, kind), aptitudes[kind]) << kind;
  }
  EXPECT_DOUBLE_EQ(GroupSendingMission::GetTerrainFactor(m, 4), 0.2);
  EXPECT_DOUBLE_EQ(GroupSendingMission::GetTerrainFactor(m, 3), 0.5);
  EXPECT_DOUBLE_EQ(GroupSendingMission::GetTerrainFactor(m, 6), 1.0);
  EXPECT_DOUBLE_EQ(GroupSendingMission::GetTerrainFactor(nullptr, 6), 0.01);

  int64_t powers = 0;
  for (int i = 0; i < m->getWeaponCount(); ++i) powers += m->getWeapon(i).getPower(false);
  const int32_t average = static_cast<int32_t>(powers / m->getWeaponCount() / 100);
  EXPECT_EQ(GroupSendingMission::GetAverageWeaponPower(m), average);
  EXPECT_EQ(GroupSendingMission::GetAverageWeaponPower(nullptr), 0);

  // The requirement factor: +50 % for size class 2; mission 5190 takes 5
  // off for the unmet size class 5 but not for the unmet attack test.
  EXPECT_DOUBLE_EQ(GroupSendingMission::GetRequirementFactor(master, Find(kSized)), 1.5);
  EXPECT_DOUBLE_EQ(GroupSendingMission::GetRequirementFactor(master, Find(kSizeRule)), -3.5);
  EXPECT_DOUBLE_EQ(GroupSendingMission::GetRequirementFactor(ship, Find(kSized)), 1.0);

  const int64_t s = m->getMaxEn() + m->getAttack() + m->getDefense() + m->getMobility() +
                    pilot->getStat(C::kShot) + pilot->getStat(C::kMartial) +
                    pilot->getStat(C::kResponse) + pilot->getStat(C::kDefense) + average +
                    m->getMove() * 100 + m->getMaxHp() / 100;
  const int32_t unitScore = static_cast<int32_t>(static_cast<double>(s / 11) * 1.5);
  EXPECT_EQ(GroupSendingMission::GetUnitScore(master, Find(kSized)), unitScore);
  EXPECT_FALSE(pilot->isAssumingConditions()) << "the rating flag is put back";
  EXPECT_EQ(GroupSendingMission::GetUnitScore(ship, Find(kSized)), 0);
  EXPECT_EQ(GroupSendingMission::GetWarshipScore(master, Find(kSized)), 0);

  const Military::Machine* w = ship->getMachine();
  auto stat = [ship](int slot, int k) { return ship->getCharacter(slot)->getStat(k); };
  int32_t b = stat(0, C::kCommand);
  b += static_cast<int32_t>(stat(1, C::kAssistance) / 1000.0 * b);
  const double k = 1.0 + stat(5, C::kCharm) / 1000.0;
  const int64_t ws = w->getMaxEn() + w->getAttack() + w->getDefense() + w->getMobility() +
                     GroupSendingMission::GetAverageWeaponPower(w) + w->getMove() * 100 +
                     static_cast<int32_t>(stat(4, C::kMaintenance) * k) +
                     static_cast<int32_t>(stat(3, C::kSteering) * k) +
                     static_cast<int32_t>(stat(2, C::kCommunication) * k) + b + w->getMaxHp() / 100;
  const double shipFactor =
      GroupSendingMission::GetTerrainFactor(w, 6);  // the ship's own aptitudes
  const int32_t shipScore = static_cast<int32_t>(static_cast<double>(ws / 11) * shipFactor);
  EXPECT_EQ(GroupSendingMission::GetWarshipScore(ship, Find(kSized)), shipScore);
  ASSERT_GT(shipScore, 0);

  // Group: (3 c + b) x (1 + the '[' bonus); the unit in team slot 0 is
  // rated as the master is.
  EXPECT_EQ(GroupSendingMission::GetGroupScore(g, Find(kSized)),
            static_cast<int32_t>((3.0 * shipScore + 2.0 * unitScore) * 1.2));
  // A raid group counts its team only, times 1.5.
  Group* raid = Pool(0)->getGroup(1);
  raid->setRaid(true);
  ASSERT_TRUE(raid->teams[0].setMember(0, Fielded(kUnit, kPilot)));
  EXPECT_EQ(GroupSendingMission::GetGroupScore(raid, Find(kSized)),
            static_cast<int32_t>(unitScore * 1.5));
}

TEST_F(DispatchMissionTest, SuccessRatesNeedASendableGroup) {
  Group* g = FullGroup();
  const int32_t score = GroupSendingMission::GetGroupScore(g, Find(kPlain));
  ASSERT_GT(score, 0);
  // floor(score / difficulty x 50) / 100 within 0.01..1.
  EXPECT_DOUBLE_EQ(GroupSendingMission::GetSuccessRate(g, Find(kPlain)),
                   std::clamp(std::floor(score / 1000.0 * 50.0) / 100.0, 0.01, 1.0));
  EXPECT_DOUBLE_EQ(GroupSendingMission::GetSuccessRate(g, Find(kRewards)), 1.0);
  EXPECT_DOUBLE_EQ(GroupSendingMission::GetSuccessRate(g, Find(kHard)), 0.01);
  EXPECT_EQ(GroupSendingMission::GetSuccessPercent(g, Find(kRewards)), 100);

  // Not sendable: a raid group without a crewed team member, another
  // pool's group, a group without crewed warship; or nothing to send.
  Group* raid = Pool(0)->getGroup(1);
  raid->setRaid(true);
  ASSERT_TRUE(raid->teams[0].setMember(0, Fielded(kUnit, kNone)));
  EXPECT_EQ(GroupSendingMission::GetSuccessRate(raid, Find(kRewards)), 0.0);
  Member* enemy = NewMember(kUnit, kPilot, 3, 1);
  EXPECT_EQ(GroupSendingMission::GetSuccessRate(enemy->getGroup(), Find(kRewards)), 0.0);
  Group* empty = Pool(0)->getGroup(2);
  empty->setMaster(Fielded(kUnit, kPilot));
  EXPECT_EQ(GroupSendingMission::GetSuccessRate(empty, Find(kRewards)), 0.0);
  EXPECT_EQ(GroupSendingMission::GetSuccessRate(nullptr, Find(kRewards)), 0.0);
  EXPECT_EQ(GroupSendingMission::GetSuccessRate(g, Mission()), 0.0);
}

// The standard library's MT19937 and the 0..99 draw of the original: the
// output modulo 100, outputs from 4294967200 on drawn again.
struct ReferenceDraws {
  explicit ReferenceDraws(uint32_t seed) : engine(seed) {}
  double Unit() { return engine() / 4294967296.0; }
  bool Hit(int32_t chance) {
    uint32_t v = engine();
    while (v >= 4294967200u) v = engine();
    return static_cast<int32_t>(v % 100) < chance;
  }
  std::mt19937 engine;
};

TEST_F(DispatchMissionTest, RewardRollsFollowTheSeedInTheirOrder) {
  const Group* g = FullGroup();
  for (uint32_t seed : {1u, 5489u, 20261213u}) {
    SCOPED_TRACE(seed);
    GroupSendingMissionResult result;
    result.init(g, Find(kRewards), 3);
    result.roll(seed, GroupSendingMissionResult::kRollRewards);
    EXPECT_EQ(result.successRate, 1.0);
    EXPECT_EQ(result.resultRate, 1.0) << "no jitter at a sure success";

    // The same draws by hand: the result rate's draw, kUnit at 100, 85
    // and 70; kHeavy restricted above level 3 (no draw); kPilot at 50;
    // skill 1000 twice at 100, skill 1050 restricted; three extra rolls
    // at 60; part 100 twice at 90, part 101 restricted.
    ReferenceDraws draws(seed);
    draws.Unit();
    std::vector<SpecId> units;
    for (int32_t chance : {100, 85, 70}) {
      if (draws.Hit(chance)) units.push_back(kUnit);
    }
    if (draws.Hit(50)) units.push_back(kPilot);
    std::vector<uint16_t> skills;
    for (int q = 0; q < 2; ++q) {
      if (draws.Hit(100)) skills.push_back(1000);
    }
    int32_t extras = 0;
    for (int q = 0; q < 3; ++q) extras += draws.Hit(60) ? 1 : 0;
    std::vector<uint16_t> abilities;
    for (int q = 0; q < 2; ++q) {
      if (draws.Hit(90)) abilities.push_back(100);
    }
    EXPECT_EQ(result.units, units);
    EXPECT_EQ(result.skills, skills);
    EXPECT_EQ(result.extraCount, extras);
    EXPECT_EQ(result.abilities, abilities);

    GroupSendingMissionResult again;
    again.init(g, Find(kRewards), 3);
    again.roll(seed, GroupSendingMissionResult::kRollRewards);
    EXPECT_EQ(again.units, result.units);
    EXPECT_EQ(again.extraCount, result.extraCount);
    EXPECT_EQ(again.abilities, result.abilities);
  }

  // At level 10 the restrictions give way: kHeavy and skill 1050 are
  // rolled too.
  GroupSendingMissionResult open;
  open.init(g, Find(kRewards), 10);
  EXPECT_TRUE(open.isRewardAllowed(kHeavy));
  open.roll(7, GroupSendingMissionResult::kRollRewards);
  EXPECT_EQ(std::count(open.units.begin(), open.units.end(), kHeavy), 1);
  EXPECT_EQ(std::count(open.skills.begin(), open.skills.end(), 1050), 2);
  EXPECT_EQ(std::count(open.abilities.begin(), open.abilities.end(), 101), 1);

  // Rewards as records: the character id has no machine spec.
  const std::vector<Database::MachineSpec> specs = open.getUnitSpecs();
  EXPECT_EQ(
      static_cast<size_t>(std::count(open.units.begin(), open.units.end(), kPilot)) + specs.size(),
      open.units.size());
  for (const Database::MachineSpec& spec : specs) EXPECT_NE(spec.GetId(), kPilot);
  EXPECT_EQ(open.getSkills().size(), open.skills.size());
  EXPECT_EQ(open.getAbilities().size(), open.abilities.size());
  EXPECT_EQ(open.getMoneyReward(), 5000);
  // Shares: warship 2 + five crew, master 2, one team member 2.
  EXPECT_EQ(open.getShareValue(), 30 * 100 / 11);
  EXPECT_EQ(open.getExpectedScore(), GroupSendingMission::GetGroupScore(g, Find(kRewards)));
}

TEST_F(DispatchMissionTest, OnlyTheRewardModeRollsAndTheRateIsJittered) {
  const Group* g = FullGroup();
  GroupSendingMissionResult rated;
  rated.init(g, Find(kRewards), 3);
  rated.units = {kUnit};
  rated.roll(1, 0);
  EXPECT_EQ(rated.successRate, 1.0);
  EXPECT_EQ(rated.resultRate, 0.0);
  EXPECT_EQ(rated.units, std::vector<SpecId>{kUnit}) << "nothing else is touched";

  // Below a sure success the rate moves by the band's jitter: u x 2j - j.
  GroupSendingMissionResult plain;
  plain.init(g, Find(kPlain), 3);
  plain.roll(99, GroupSendingMissionResult::kRollRewards);
  const double rate = plain.successRate;
  ASSERT_LT(rate, 1.0);
  const double jitter = rate >= 0.9 ? 0.02 : rate >= 0.6 ? 0.05 : rate >= 0.3 ? 0.1 : 0.15;
  ReferenceDraws draws(99);
  EXPECT_DOUBLE_EQ(plain.resultRate,
                   std::clamp(rate + (draws.Unit() * 2 * jitter - jitter), 0.01, 1.0));
  EXPECT_TRUE(plain.units.empty());
  EXPECT_EQ(plain.getMoneyReward(), 0);

  GroupSendingMissionResult none;
  none.init(nullptr, Find(kRewards), 0);
  none.roll(1, GroupSendingMissionResult::kRollRewards);
  EXPECT_EQ(none.successRate, 0.0);
  EXPECT_EQ(none.resultRate, 0.01);
  EXPECT_EQ(none.getShareValue(), 0);
}

TEST(DispatchTimeTest, UnpacksTheFieldsOfThePackedWord) {
  const DispatchTime t = DispatchTime::Unpack(2026u << 20 | 12u << 16 | 13u << 11 | 23u << 6 | 59u);
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 13);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.millisecond, 0);
  const DispatchTime max = DispatchTime::Unpack(0xFFFFFFFFu);
  EXPECT_EQ(max.year, 4095);
  EXPECT_EQ(max.month, 15);
  EXPECT_EQ(max.day, 31);
  EXPECT_EQ(max.hour, 31);
  EXPECT_EQ(max.minute, 63);
}

}  // namespace
