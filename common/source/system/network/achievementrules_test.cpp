#include "common/source/system/network/achievementrules.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "common/source/system/network/statsandachievements.h"
#include "native/testsupport/logcapture.h"

using namespace Achievement;

namespace {

// Game state as plain tables.
struct Records : GameRecords {
  int32_t battles = 0, highest = 0;
  int64_t earned = 0, capital = 0;
  ProfileCount units{0, 1}, warships{0, 1}, characters{0, 1};
  int32_t rate = 0;
  std::vector<CountedRecord> abilities;
  std::set<uint32_t> optionParts;
  std::vector<CountedRecord> quests;
  std::map<uint16_t, int> questStatus;
  std::vector<uint32_t> stages;
  std::set<uint32_t> cleared;
  std::vector<SeriesRecord> series;
  std::vector<uint32_t> designs;
  std::set<uint32_t> registered;
  std::vector<CharacterSpecFlags> specs;
  std::vector<std::optional<CharacterSpecFlags>> owned;

  int32_t BattleCount() const override { return battles; }
  int32_t HighestBattleValue() const override { return highest; }
  int64_t TotalCapitalEarned() const override { return earned; }
  int64_t CurrentCapital() const override { return capital; }
  ProfileCount CountUnitProfiles() override { return units; }
  ProfileCount CountWarshipProfiles() override { return warships; }
  ProfileCount CountCharacterProfiles() override { return characters; }
  int32_t UpdateBaseCompleteRate() override { return rate; }
  size_t AbilityCount() const override { return abilities.size(); }
  CountedRecord Ability(size_t i) const override { return abilities[i]; }
  bool IsOptionPartRegistered(uint32_t id) const override { return optionParts.count(id) != 0; }
  size_t QuestCount() const override { return quests.size(); }
  CountedRecord Quest(size_t i) const override { return quests[i]; }
  int QuestStatus(uint16_t id) const override {
    auto it = questStatus.find(id);
    return it == questStatus.end() ? 0 : it->second;
  }
  size_t StageCount() const override { return stages.size(); }
  uint32_t StageId(size_t i) const override { return stages[i]; }
  bool IsStageCleared(uint32_t id) const override { return cleared.count(id) != 0; }
  size_t SeriesCount() const override { return series.size(); }
  SeriesRecord Series(size_t i) const override { return series[i]; }
  size_t DesignCount() const override { return designs.size(); }
  uint32_t DesignMachine(size_t i) const override { return designs[i]; }
  bool IsMachineRegistered(uint32_t id) const override { return registered.count(id) != 0; }
  size_t CharacterSpecCount() const override { return specs.size(); }
  CharacterSpecFlags CharacterSpec(size_t i) const override { return specs[i]; }
  size_t OwnedCharacterCount() const override { return owned.size(); }
  std::optional<CharacterSpecFlags> OwnedCharacterSpec(size_t i) const override { return owned[i]; }
};

MemberLevels Machine(bool warship, int32_t level) {
  MemberLevels m;
  m.isWarship = warship;
  m.machine = MachineLevel{warship, level};
  return m;
}

MemberLevels WithCharacter(MemberLevels m, size_t slot, int32_t level) {
  m.characters[slot] = level;
  return m;
}

GroupMembers Group(bool raid, std::optional<MemberLevels> warship,
                   std::optional<MemberLevels> master,
                   std::array<std::optional<MemberLevels>, 4> team) {
  GroupMembers g;
  g.isRaid = raid;
  g.warship = std::move(warship);
  g.master = std::move(master);
  g.teams.push_back(std::move(team));
  return g;
}

SeriesRecord SeriesOf(const char* id, uint8_t group, std::vector<uint32_t> stages) {
  return SeriesRecord{id, group, std::move(stages)};
}

using Setup = std::function<void(Records&)>;
using Hook = std::function<Unlocked(Records&)>;

struct Case {
  const char* name;
  Setup setup;
  Hook hook;
  Unlocked expected;
};

const Hook kBattleEndNoMembers = [](Records& r) { return OnBattleEnd(r, {}); };
Hook BattleEndWith(std::vector<MemberLevels> members) {
  return [members](Records& r) { return OnBattleEnd(r, members); };
}
Hook GroupLevels(std::vector<GroupMembers> groups) {
  return [groups](Records&) { return CheckGroupLevels(groups); };
}

const Case kCases[] = {
    // War record thresholds.
    {"3,999 battles", [](Records& r) { r.battles = 3999; }, kBattleEndNoMembers, {}},
    {"4,000 battles", [](Records& r) { r.battles = 4000; }, kBattleEndNoMembers, {31}},
    {"battle value 99,999", [](Records& r) { r.highest = 99999; }, kBattleEndNoMembers, {}},
    {"battle value 100,000 with 4,000 battles",
     [](Records& r) {
       r.highest = 100000;
       r.battles = 5000;
     },
     kBattleEndNoMembers,
     {31, 27}},
    {"negative battle value", [](Records& r) { r.highest = -2000000; }, kBattleEndNoMembers, {}},
    {"capital spent 1,499,999",
     [](Records& r) {
       r.earned = 2000000;
       r.capital = 500001;
     },
     [](Records& r) { return OnCapitalSpent(r); },
     {}},
    {"capital spent 1,500,000",
     [](Records& r) {
       r.earned = 2000000;
       r.capital = 500000;
     },
     [](Records& r) { return OnCapitalSpent(r); },
     {32}},

    // Level checks.
    {"machine level 74", nullptr, BattleEndWith({Machine(false, 74)}), {}},
    {"machine level 75", nullptr, BattleEndWith({Machine(false, 75)}), {28}},
    {"warship level 34", nullptr, BattleEndWith({Machine(true, 34)}), {}},
    {"warship level 35", nullptr, BattleEndWith({Machine(true, 35)}), {29}},
    {"warship member with a non-warship machine",
     nullptr,
     BattleEndWith({MemberLevels{true, MachineLevel{false, 99}, {}}}),
     {}},
    {"each level achievement once per call",
     nullptr,
     BattleEndWith({WithCharacter(Machine(false, 80), 0, 75), Machine(false, 99),
                    WithCharacter(Machine(true, 50), 5, 99)}),
     {28, 30, 29}},
    {"crew slot 5 of a warship counts",
     nullptr,
     BattleEndWith({WithCharacter(Machine(true, 1), 5, 75)}),
     {30}},
    {"only the pilot slot of other members counts",
     nullptr,
     BattleEndWith({WithCharacter(WithCharacter(Machine(false, 1), 1, 99), 0, 74)}),
     {}},
    {"group: warship, master and team slots",
     nullptr,
     GroupLevels({Group(false, Machine(true, 35), WithCharacter(Machine(false, 1), 0, 75),
                        {Machine(false, 75)})}),
     {29, 30, 28}},
    {"raid group: its warship and master are skipped",
     nullptr,
     GroupLevels({Group(true, Machine(true, 99), WithCharacter(Machine(false, 99), 0, 99),
                        {std::nullopt, Machine(false, 80)})}),
     {28}},

    // Stages and series.
    {"no stages", nullptr, [](Records& r) { return OnStageClear(r); }, {}},
    {"one stage not cleared",
     [](Records& r) {
       r.stages = {1, 2};
       r.cleared = {1};
     },
     [](Records& r) { return OnStageClear(r); },
     {}},
    {"every stage cleared",
     [](Records& r) {
       r.stages = {1, 2};
       r.cleared = {1, 2};
     },
     [](Records& r) { return OnStageClear(r); },
     {18}},
    {"series and group cleared; matched by series part",
     [](Records& r) {
       r.series = {SeriesOf("G0880U00123", 1, {10, 11}), SeriesOf("G1310U00000", 0, {12})};
       r.cleared = {10, 11, 12};
     },
     [](Records& r) { return CheckSeriesCleared(r); },
     {1, 13, 14}},
    {"an uncleared stage keeps the series and its group locked",
     [](Records& r) {
       r.series = {SeriesOf("G0890U00000", 2, {20, 21}), SeriesOf("X9999U00000", 2, {22})};
       r.cleared = {20, 22};
     },
     [](Records& r) { return CheckSeriesCleared(r); },
     {}},
    {"group only, unmapped series; a series without stages is never seen",
     [](Records& r) {
       r.series = {SeriesOf("X0001U00000", 4, {30}), SeriesOf("G0920U00000", 3, {})};
       r.cleared = {30};
     },
     [](Records& r) { return CheckSeriesCleared(r); },
     {17}},

    // Quests and option parts.
    {"quest achieved, others open",
     [](Records& r) {
       r.quests = {{1, 0}, {2, 0}};
       r.questStatus = {{1, 2}, {2, 1}};
     },
     [](Records& r) { return OnQuestAchieved(r); },
     {19}},
    {"every counted quest completed",
     [](Records& r) {
       r.quests = {{1, 0}, {2, 5}};
       r.questStatus = {{1, 2}};
     },
     [](Records& r) { return OnQuestAchieved(r); },
     {19, 37}},
    {"option part missing",
     [](Records& r) {
       r.abilities = {{7, 0}, {8, 0}};
       r.optionParts = {7};
     },
     [](Records& r) { return OnOptionPartRegistered(r); },
     {25}},
    {"every counted option part registered",
     [](Records& r) {
       r.abilities = {{7, 0}, {8, 1}};
       r.optionParts = {7};
     },
     [](Records& r) { return OnOptionPartRegistered(r); },
     {25, 36}},

    // Designs and scouting.
    {"no design entries", nullptr, [](Records& r) { return CheckAllProductionRegistered(r); }, {}},
    {"a design not registered",
     [](Records& r) {
       r.designs = {100, 101};
       r.registered = {100};
     },
     [](Records& r) { return CheckAllProductionRegistered(r); },
     {}},
    {"every design registered",
     [](Records& r) {
       r.designs = {100, 101};
       r.registered = {100, 101, 5};
     },
     [](Records& r) { return CheckAllProductionRegistered(r); },
     {21}},
    {"every scoutable character scouted",
     [](Records& r) {
       r.specs = {{true, false}, {true, true}, {false, false}, {true, false}};
       r.owned = {CharacterSpecFlags{true, false}, CharacterSpecFlags{true, true}, std::nullopt,
                  CharacterSpecFlags{true, false}};
     },
     [](Records& r) { return CheckAllScouted(r); },
     {24, 23}},
    {"one scoutable character missing",
     [](Records& r) {
       r.specs = {{true, false}, {true, false}};
       r.owned = {CharacterSpecFlags{true, false}, CharacterSpecFlags{false, false}};
     },
     [](Records& r) { return CheckAllScouted(r); },
     {24}},

    // Collection checks.
    {"develop with incomplete collections", nullptr, [](Records& r) { return OnDevelop(r); }, {20}},
    {"develop: negative count reads as 0 against a total of 0",
     [](Records& r) {
       r.units = {-5, 0};
       r.warships = {10, 10};
       r.characters = {99, 1};
       r.rate = 100;
     },
     [](Records& r) { return OnDevelop(r); },
     {20, 33, 34, 38}},
    {"design registered, rate 99",
     [](Records& r) {
       r.warships = {11, 10};
       r.rate = 99;
     },
     [](Records& r) { return OnDesignRegistered(r); },
     {21, 34}},
    {"exchange",
     [](Records& r) {
       r.units = {1, 1};
     },
     [](Records& r) { return OnExchange(r); },
     {22, 33}},
    {"character produced",
     [](Records& r) {
       r.units = {1, 1};
       r.characters = {3, 3};
       r.rate = 100;
     },
     [](Records& r) { return OnCharacterProduced(r); },
     {23, 35, 38}},
    {"collection",
     [](Records& r) {
       r.characters = {3, 3};
       r.abilities = {{1, 0}};
       r.quests = {{1, 0}};
     },
     [](Records& r) { return CheckCollection(r); },
     {35}},
    {"full collection",
     [](Records& r) {
       r.units = {1, 1};
       r.warships = {1, 1};
       r.characters = {1, 1};
       r.rate = 100;
       r.abilities = {{1, 0}};
       r.optionParts = {1};
       r.quests = {{4, 0}};
       r.questStatus = {{4, 2}};
     },
     [](Records& r) { return CheckCollectionFull(r); },
     {33, 34, 35, 36, 38, 19, 37, 25}},
    {"full collection, quests open",
     [](Records& r) {
       r.quests = {{4, 0}};
       r.abilities = {{1, 0}};
     },
     [](Records& r) { return CheckCollectionFull(r); },
     {}},
    {"group dispatch", nullptr, [](Records&) { return OnGroupDispatch(); }, {26}},
};

// Each case runs against a fresh achievements client: the hook's answer and
// the client's table must both show exactly the expected unlocks.
TEST(AchievementRulesTest, ConditionsTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Network::StatsAndAchievements::Release();
    Network::StatsAndAchievements::Create();
    Records records;
    if (c.setup) c.setup(records);
    native::testing::LogCapture logged;
    Unlocked unlocked = c.hook(records);
    EXPECT_EQ(unlocked, c.expected);
    for (int n = 1; n < Network::kAchievementCount; ++n) {
      const bool expected = std::find(c.expected.begin(), c.expected.end(), n) != c.expected.end();
      EXPECT_EQ(Network::StatsAndAchievements::Entry(n).achieved, expected) << n;
    }
  }
  Network::StatsAndAchievements::Release();
}

TEST(AchievementRulesTest, ScoutAndDesignChecksReportTheirCounts) {
  Records r;
  r.specs = {{true, false}, {true, false}, {true, true}};
  r.owned = {CharacterSpecFlags{true, false}};
  native::testing::LogCapture logged;
  EXPECT_FALSE(AllScoutableScouted(r));
  EXPECT_FALSE(AllDesignsRegistered(r));
  const std::string out = logged.Text();
  EXPECT_NE(out.find("スカウト済みキャラ数 1 / スカウト可能キャラ数 2\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("「迷える戦士たち」をアンロックします\n"), std::string::npos);
  EXPECT_NE(out.find("「統合設計局」をアンロックします\n"), std::string::npos);
}

}  // namespace
