// The design, development and exchange rules over the bundled sample data,
// with two exchangeable clones of the Sentinel (one exchange value, three
// candidates to draw from), a third whose product is no spec, a design (Vanguard with Sentinel)
// whose result is not in the spec table, and a value table whose factor is exactly 1 at level 2 and
// 2 from level 3.

#include "common/source/module/briefing/briefingroom/briefingunitops.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace BriefingRoom {
namespace {

const Database::SpecId kVanguard = Database::ParseSpecId("G1300U00100");     // 507, size 2
const Database::SpecId kSentinel = Database::ParseSpecId("G1300U00200");     // 486, size 3
const Database::SpecId kSentinelB = Database::ParseSpecId("G1300U00201");    // 486
const Database::SpecId kSentinelC = Database::ParseSpecId("G1300U00202");    // 486
const Database::SpecId kSkyrider = Database::ParseSpecId("G1300U00300");     // carrier platform
const Database::SpecId kTitan = Database::ParseSpecId("G1300U01000");        // 690, size 5
const Database::SpecId kLancer = Database::ParseSpecId("G1400U00100");       // 448, series group 2
const Database::SpecId kLancerHeavy = Database::ParseSpecId("G1400U00200");  // 532
const Database::SpecId kFinale = Database::ParseSpecId("G5190U00100");       // no series group
const Database::SpecId kMissing = Database::ParseSpecId("G1300U09900");

// Runs the sample-data command in a fresh folder once and keeps every file it
// wrote (by its path in that folder); each test writes them into its own
// data folder, which spares the generator's start per test. Empty when the
// command failed.
std::vector<std::pair<std::string, std::string>> GenerateRulesData(const std::string& script) {
  char pattern[] = "/tmp/briefingdata-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  std::vector<std::pair<std::string, std::string>> files;
  if (made == nullptr) return files;
  const std::filesystem::path root = made;
  if (native::testing::GenerateSampleData(root.string(), script)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files.emplace_back(std::filesystem::relative(entry.path(), root).string(),
                         std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }
  std::filesystem::remove_all(root);
  return files;
}

class BriefingUnitOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const std::vector<std::pair<std::string, std::string>> data = GenerateRulesData(
        "import os, json; import languages, masterdata; languages.build('.'); "
        "masterdata.build('.'); "
        "s = json.load(open(os.path.join(masterdata.HERE, 'master', 'masterdata.json'))); "
        "u = [x for x in s['units'] if x['id'] == 'G1300U00200'][0]; "
        "s['units'] += [dict(u, id='G1300U00201', name='Sentinel B'), "
        "dict(u, id='G1300U00202', name='Sentinel C'), "
        "dict(u, id='G1300U00203', name='Sentinel D', product='G1300U09800', "
        "flags106=['sfs_capable'])]; "
        "s['machine_designs'].append(['G1300U00100', 'G1300U00200', 'G1300U09900']); "
        "s['calc']['14'] = [[100, 100], [200, 200]]; "
        "m = masterdata.MasterData(s); "
        "masterdata.write('data/resident/MachineSpecList.pkd', m.machine_tables()); "
        "masterdata.write('data/resident/MiscData.pkd', m.misc_data())");
    ASSERT_FALSE(data.empty()) << "the sample data could not be generated";
    for (const auto& [path, bytes] : data) folder_.Write(path, bytes);
    folder_.Write(Briefing::kSystemConstantsPath, "MS_ListMax = 8");
    Memory::Manager::Initialize();
    Language::SetCurrentLanguage(Language::kJapanese);
    for (const char* name : {"AbilitySpecList", "MachineSpecList", "CharacterSpecList_ps",
                             "StageList", "messagestring", "SpecProfileList", "MiscData"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    ASSERT_TRUE(BriefingConstants());
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameState::SetEnvironment(&environment_);
    allocateBriefingBuffers();
    resetBriefingBuffers();
    GameFlags::Clear(false);
  }
  void TearDown() override {
    resetBriefingBuffers();
    GameState::SetEnvironment(nullptr);
    GameState::releasePools();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
    GameFlags::Clear(false);
    Language::ReleaseAllTables();
    Memory::Manager::Finalize();
  }

  // A roster unit of the spec; its slot through `slot`.
  static Military::Machine* Add(const Database::SpecId& id, int32_t* slot = nullptr) {
    const Database::MachineSpec spec = Database::FindMachineSpec(id);
    EXPECT_TRUE(spec) << Database::formatSpecId(id);
    const int32_t added = Briefing::BBUnitList::CreateAddList(spec, -1, false);
    EXPECT_GE(added, 0);
    if (slot != nullptr) *slot = added;
    return Briefing::BBUnitList::GetMachine(added);
  }
  static bool Producible(const Database::SpecId& id) {
    return Briefing::ProductListUnits::Get().ContainsMachine(id);
  }
  static bool Profiled(const Database::SpecId& id) {
    return Briefing::ProfileListUnits::Get().Contains(id);
  }
  static std::vector<Database::SpecId> Ids(const std::vector<Database::MachineSpec>& specs) {
    std::vector<Database::SpecId> ids;
    for (const Database::MachineSpec& spec : specs) ids.push_back(spec.GetId());
    return ids;
  }

  ScriptTest::DataFolder folder_;
  GameStateTest::FakeEnvironment environment_;
};

TEST_F(BriefingUnitOpsTest, TwoUnitsDesignOneUnitWhichRegistersOnce) {
  Military::Machine* vanguard = Add(kVanguard);
  Military::Machine* lancer = Add(kLancer);
  Military::Machine* sentinel = Add(kSentinel);
  Military::Machine* finale = Add(kFinale);
  // Either order finds the record.
  EXPECT_EQ(FindDesignResult(vanguard, lancer).GetId(), kTitan);
  EXPECT_EQ(FindDesignResult(lancer, vanguard).GetId(), kTitan);
  EXPECT_FALSE(FindDesignResult(vanguard, finale));
  // A design naming a unit the spec table lacks gives no result.
  EXPECT_FALSE(FindDesignResult(sentinel, vanguard));
  EXPECT_FALSE(FindDesignResult(vanguard, nullptr));

  const Database::MachineSpec titan = FindDesignResult(vanguard, lancer);
  EXPECT_FALSE(IsDesignRegistered(titan));
  ASSERT_TRUE(RegisterDesignResult(titan));
  EXPECT_TRUE(Producible(kTitan));
  EXPECT_TRUE(Profiled(kTitan));
  EXPECT_TRUE(IsDesignRegistered(titan));
  EXPECT_FALSE(RegisterDesignResult(titan));
  // The source units stay as they were.
  EXPECT_EQ(vanguard->getSpecId(), kVanguard);
  EXPECT_EQ(lancer->getSpecId(), kLancer);
}

TEST_F(BriefingUnitOpsTest, DesignListHoldsEveryDesignableUnitOnceAndRegistersThemAtOnce) {
  Add(kLancerHeavy);
  Add(kVanguard);
  Add(kSentinel);  // with the Vanguard: a missing result, skipped
  Add(kLancer);
  Add(kVanguard);  // a second pair for the Titan
  const std::vector<DesignEntry> entries = BuildDesignEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].result.GetId(), kTitan);
  EXPECT_EQ(entries[0].indexA, 1);  // the pair of lowest first slot
  EXPECT_EQ(entries[0].indexB, 3);
  EXPECT_EQ(entries[1].result.GetId(), kLancerHeavy);
  EXPECT_EQ(entries[1].indexA, 2);
  EXPECT_EQ(entries[1].indexB, 3);
  EXPECT_EQ(entries[1].ordinal, 1);

  EXPECT_EQ(RegisterDesignResults(entries), 2);
  EXPECT_TRUE(Producible(kTitan) && Producible(kLancerHeavy));
  EXPECT_TRUE(BuildDesignEntries().empty());
  EXPECT_EQ(RegisterDesignResults(entries), 0);
}

TEST_F(BriefingUnitOpsTest, DevelopmentTurnsTheMachineIntoTheTargetAtLevelOne) {
  Military::Machine* machine = Add(kVanguard);
  const std::vector<DevelopTarget> targets = GetDevelopTargets(machine);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].id, kSentinel);
  EXPECT_EQ(targets[0].level, 1);
  EXPECT_EQ(targets[1].id, kTitan);
  EXPECT_EQ(targets[1].level, 5);
  machine->level = 4;
  EXPECT_FALSE(CanDevelop(machine, targets[1]));
  machine->level = 5;
  EXPECT_TRUE(CanDevelop(machine, targets[1]));
  EXPECT_TRUE(GetDevelopTargets(Add(kLancer)).empty());

  // A size-5 unit needs two team slots: it leaves the saved formations.
  const uint16_t pool = Briefing::BBUnitList::PoolIndexOf(machine);
  Briefing::BBGroupSaveList::SetTeamMachine(0, 0, 0, pool);
  machine->experience = 120;
  machine->attackPoints = 3;
  Briefing::BBUnitList::SetUnitGetPoint(machine, 40);
  ASSERT_TRUE(ConfirmDevelopment(targets[1]));
  EXPECT_TRUE(Producible(kTitan));
  EXPECT_TRUE(Profiled(kTitan));
  EXPECT_EQ(ApplyDevelopment(machine, targets[1].id), kSeatKept);
  EXPECT_EQ(machine->getSpecId(), kTitan);
  EXPECT_EQ(machine->level, 1);
  EXPECT_EQ(machine->experience, 0);
  EXPECT_EQ(machine->attackPoints, 0);
  EXPECT_EQ(Briefing::BBUnitList::GetUnitGetPoint(machine), 0);
  EXPECT_EQ(Briefing::BBGroupSaveList::GetIndexTeamMachine(0, 0, 0), 0xFFFF);
  EXPECT_EQ(Briefing::BBUnitList::GetMachine(0), machine);  // same roster slot

  // A target missing from the spec table changes and registers nothing.
  const DevelopTarget missing{kMissing, 1};
  EXPECT_FALSE(ConfirmDevelopment(missing));
  EXPECT_EQ(ApplyDevelopment(machine, kMissing), kSeatNone);
  EXPECT_EQ(machine->getSpecId(), kTitan);
}

// A member's unit that grows into two team slots is seated again: beside
// a free slot its team makes room, in a full team it loses its seat and
// stays on the roster without a member.
TEST_F(BriefingUnitOpsTest, ADevelopedUnitThatNoLongerFitsItsTeamLosesItsSeat) {
  for (const int others : {1, 3}) {
    SCOPED_TRACE(others);
    resetBriefingBuffers();
    Military::Buffers* pool = Military::Buffers::get(0);
    pool->clear();
    Military::GroupTeam& team = pool->getGroup(0)->teams[0];
    const auto seat = [&](Military::GroupTeam& in, int slot, Military::Machine* machine) {
      Military::Member* member = pool->allocMember();
      member->setMachine(machine, false, nullptr, false);
      return in.setMember(slot, member);
    };
    Military::Machine* machine = Add(kVanguard);
    ASSERT_TRUE(seat(team, 0, machine));
    for (int slot = 1; slot <= others; ++slot) ASSERT_TRUE(seat(team, slot, Add(kLancer)));
    // A full group leaves no slot to move a blocking unit to.
    if (others == 3) {
      for (int slot = 0; slot < 4; ++slot)
        ASSERT_TRUE(seat(pool->getGroup(0)->teams[1], slot, Add(kLancer)));
    }
    ASSERT_NE(machine->getMember(), nullptr);
    machine->level = 5;
    const uint8_t result = ApplyDevelopment(machine, kTitan);
    EXPECT_EQ(machine->getSpecId(), kTitan);
    EXPECT_EQ(machine->level, 1);
    EXPECT_EQ(Briefing::BBUnitList::GetMachine(0), machine);
    if (others == 3) {
      EXPECT_EQ(result, kSeatNone);
      EXPECT_EQ(machine->getMember(), nullptr);
    } else {
      EXPECT_NE(result, kSeatNone);
      ASSERT_NE(machine->getMember(), nullptr);
      EXPECT_EQ(machine->getMember()->getSlotWidth(), 2);
    }
  }
}

TEST_F(BriefingUnitOpsTest, ExchangePoolGroupsTheExchangeableUnitsByValue) {
  const ExchangePool pool = BuildExchangePool();
  std::vector<std::pair<int32_t, std::vector<Database::SpecId>>> shape;
  for (const ExchangePoolGroup& group : pool) shape.push_back({group.value, Ids(group.specs)});
  const std::vector<std::pair<int32_t, std::vector<Database::SpecId>>> expected = {
      {448, {kLancer}},   {486, {kSentinel, kSentinelB, kSentinelC}},
      {507, {kVanguard}}, {532, {kLancerHeavy}},
      {690, {kTitan}},    {740, {kFinale}}};
  EXPECT_EQ(shape, expected);
}

TEST_F(BriefingUnitOpsTest, ExchangeOffersAreDrawnReproduciblyFromTheSeed) {
  // The 486 group holds three Sentinels.
  const ExchangePool pool = BuildExchangePool();
  Military::Machine* machine = Add(kVanguard);
  // A level-1 machine is worth 0: each group falls back to its lowest pool
  // group. The first engine output of seeds 0, 1 and -1 picks candidate 2, 1
  // and 0 of three.
  struct Case {
    int16_t seed;
    Database::SpecId group1;
  };
  for (const Case& c :
       {Case{0, kSentinelC}, Case{1, kSentinelB}, Case{-1, kSentinel}, Case{12345, kSentinel}}) {
    SCOPED_TRACE(c.seed);
    Briefing::BBUnitList::SetValueSeed(machine, static_cast<uint16_t>(c.seed));
    const std::vector<Database::SpecId> offers = Ids(DrawOffers(machine, pool));
    EXPECT_EQ(offers, (std::vector<Database::SpecId>{c.group1, kLancer}));
    EXPECT_EQ(Ids(DrawOffers(machine, pool)), offers);  // the same again
  }

  // Level 2, factor 1: worth about the Vanguard's own 507. The 507 group
  // holds only the machine's own product, so the next lower group serves.
  Briefing::BBUnitList::SetValueSeed(machine, 1);
  machine->level = 2;
  const int32_t worth = GetMachineWorth(machine);
  ASSERT_GE(worth, 507);
  ASSERT_LT(worth, 532);
  EXPECT_EQ(Ids(DrawOffers(machine, pool)), (std::vector<Database::SpecId>{kSentinelB, kLancer}));
  // Level 3, factor 2: the highest groups not above the worth.
  machine->level = 3;
  EXPECT_EQ(Ids(DrawOffers(machine, pool)), (std::vector<Database::SpecId>{kTitan, kLancerHeavy}));
  EXPECT_EQ(machine->getSpecId(), kVanguard);
}

TEST_F(BriefingUnitOpsTest, WorthIsMeasuredOnTheProductAndTheOwnSpecComesBack) {
  // A variant machine is measured on its product's spec and keeps its own
  // spec pointer.
  Military::Machine* machine = Add(kVanguard);
  machine->level = 3;
  const int32_t own = Database::CalcTable::ComputeLevelledValue(machine);
  const Database::MachineSpec variant =
      Database::FindMachineSpec(Database::ParseSpecId("G1300U03301"));  // product G1300U03300
  ASSERT_TRUE(variant);
  machine->setSpecPointer(variant, false);
  const int32_t onProduct = GetMachineWorth(machine);
  EXPECT_EQ(machine->getSpecId(), variant.GetId());
  EXPECT_NE(onProduct, own);
  machine->setSpecPointer(Database::FindMachineSpec(kVanguard), false);
  EXPECT_EQ(GetMachineWorth(machine), own);
  EXPECT_EQ(machine->getSpecId(), kVanguard);
  // A product the spec table lacks: measured on the machine's own spec,
  // which stays in place.
  const Database::MachineSpec orphan =
      Database::FindMachineSpec(Database::ParseSpecId("G1300U00203"));
  ASSERT_TRUE(orphan);
  machine->setSpecPointer(orphan, false);
  EXPECT_EQ(GetMachineWorth(machine), Database::CalcTable::ComputeLevelledValue(machine));
  EXPECT_EQ(machine->getSpecId(), orphan.GetId());
}

TEST_F(BriefingUnitOpsTest, ExchangeRegistersTheProfileAndRestartsTheMachine) {
  Military::Machine* machine = Add(kVanguard);
  machine->level = 12;
  machine->experience = 300;
  const Database::MachineSpec lancer = Database::FindMachineSpec(kLancer);
  EXPECT_EQ(ApplyExchange(machine, lancer), kSeatKept);
  EXPECT_EQ(machine->getSpecId(), kLancer);
  EXPECT_EQ(machine->level, 1);
  EXPECT_EQ(machine->experience, 0);
  EXPECT_TRUE(Profiled(kLancer));
  EXPECT_FALSE(Producible(kLancer));
  EXPECT_EQ(GetMachineWorth(machine), 0);
}

}  // namespace
}  // namespace BriefingRoom
