// The campaign lists worked on in place in the campaign block: the rosters
// with their growth and points, captures, the ability stock and gauge
// points, the product and profile lists, the saved formations, group
// records and own characters, and the status records.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/save/savestream.h"
#include "native/testsupport/logcapture.h"

namespace {

using namespace Briefing;
using GameStateTest::kCarrier;
using GameStateTest::kCrew;
using GameStateTest::kGeneric;
using GameStateTest::kPilot;
using GameStateTest::kShip;
using GameStateTest::kSmallShip;
using GameStateTest::kUnit;
using Military::kNoIndex;

class CampaignListsTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    // Small list maxima, so that the edges of the usable range show.
    folder_.Write(kSystemConstantsPath,
                  "MS_ListMax = 8 WS_ListMax = 4 SFS_ListMax = 4 "
                  "Chara_ListMax = 6 OParts_ListMax = 6 "
                  "Capture_ListMax = 3 StartCapital = 500");
    ASSERT_TRUE(BriefingConstants());
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }
  void TearDown() override {
    resetBriefingBuffers();
    GameStateFixture::TearDown();
  }
};

TEST_F(CampaignListsTest, UnitRosterCreatesAddsSwapsAndRemovesWithinItsUsableEntries) {
  MersenneTwister::Seed(GetSharedRandom(), 7);
  const int32_t slot = BBUnitList::CreateAddList(Database::FindMachineSpec(kUnit), 2, false);
  ASSERT_EQ(slot, 2);
  Military::Machine* m = BBUnitList::GetMachine(2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getSpecId(), kUnit);
  EXPECT_EQ(BBUnitList::IndexOf(m), 2);
  EXPECT_EQ(BBUnitList::PoolIndexOf(m), m->getIndex());
  EXPECT_EQ(BBUnitList::GetCount(), 1);
  // The seed is the generator's next draw in [-32768, 32767].
  MersenneTwister::Seed(GetSharedRandom(), 7);
  const int32_t seed = MersenneTwister::NextInt(GetSharedRandom(), -32768, 32767);
  EXPECT_EQ(BBUnitList::GetValueSeed(m), static_cast<uint16_t>(seed));

  native::testing::LogCapture logged;
  // A warship is not a unit; a slot at the list maximum is not usable
  // even though the section has room for 2000.
  EXPECT_EQ(BBUnitList::CreateAddList(Database::FindMachineSpec(kShip), -1, false), -1);
  EXPECT_TRUE(logged.Contains("BBUnitList::CreateAddList: MsSpecが不正です。(-1)\n"));
  EXPECT_EQ(BBUnitList::AddList(m->getIndex(), 8, false), -1);
  EXPECT_TRUE(logged.Contains("AddUnitList: 空き枠がありません。Military:Buffers Index="));

  // Points and growth live in the entry and move with it.
  BBUnitList::SetUnitGetPoint(m, 120000);
  EXPECT_EQ(BBUnitList::GetUnitGetPoint(m), 99999);
  BBUnitList::SetUnitGetPoint(m, 5);
  BBUnitList::AddUnitGetPoint(m, -9);
  BBUnitList::SetGrowthPoint(1, m, 3);
  EXPECT_EQ(BBUnitList::GetRemainingPoint(m), -7);
  EXPECT_TRUE(BBUnitList::SetSwap(3, 3));
  EXPECT_TRUE(BBUnitList::SetSwap(2, 5));
  EXPECT_EQ(BBUnitList::IndexOf(m), 5);
  EXPECT_EQ(BBUnitList::GetGrowthPoint(1, m), 3);
  EXPECT_FALSE(BBUnitList::SetSwap(0, 8));
  EXPECT_TRUE(logged.Contains("AddUnitList: SetSwap Indexが不正です index_a=0, index_b=8\n"));

  // Removing clears the pool record and leaves nothing of the entry.
  const uint16_t index = m->getIndex();
  EXPECT_TRUE(BBUnitList::Remove(5, false));
  EXPECT_FALSE(Pool(0)->getMachine(index)->spec);
  EXPECT_FALSE(BBUnitList::IsUsed(5));
  const uint8_t* entry = GetSection(kUnitList) + 36 * 5;
  for (size_t at = 4; at < 30; ++at) EXPECT_EQ(entry[at], 0) << at;
  EXPECT_FALSE(BBUnitList::Remove(5, false));
}

TEST_F(CampaignListsTest, MachineRostersKeepToTheirKindsAndTheDispatcherRoutesGrowth) {
  const int32_t ship = BBWarshipList::CreateAddList(Database::FindMachineSpec(kShip), -1, false);
  const int32_t sfs = BBSFSList::CreateAddList(Database::FindMachineSpec(kCarrier), -1, false);
  const int32_t unit = BBUnitList::CreateAddList(Database::FindMachineSpec(kUnit), -1, false);
  ASSERT_EQ(ship, 0);
  ASSERT_EQ(sfs, 0);
  ASSERT_EQ(unit, 0);
  Military::Machine* w = BBWarshipList::GetMachine(ship);
  Military::Machine* u = BBUnitList::GetMachine(unit);
  native::testing::LogCapture logged;
  EXPECT_EQ(BBUnitList::GetGrowthPoint(0, w), 0);
  EXPECT_TRUE(logged.Contains("error:BBUnitList::GetGrowthPoint:戦艦/SFSが指定されました\n"));
  BBWarshipList::SetUnassignedPoint(u, 5);
  EXPECT_TRUE(
      logged.Contains("error:BBWarshipList::SetUnassignedPoint:戦艦以外が指定されました\n"));
  SetMachineGrowthPoint(4, w, 11);
  SetMachineGrowthPoint(4, u, 22);
  SetMachineGrowthPoint(4, BBSFSList::GetMachine(sfs), 33);
  EXPECT_EQ(BBWarshipList::GetGrowthPoint(4, w), 11);
  EXPECT_EQ(BBUnitList::GetGrowthPoint(4, u), 22);
  EXPECT_EQ(GetMachineGrowthPoint(4, BBSFSList::GetMachine(sfs)), 0);
  EXPECT_EQ(FindWarshipInRoster(kShip), 0);
  EXPECT_EQ(FindWarshipInRoster(kSmallShip), -1);
  EXPECT_TRUE(BBSFSList::RemoveSfsMachine(BBSFSList::GetMachine(sfs)));
  EXPECT_EQ(BBSFSList::GetCount(), 0);
}

// A pool's clear resets every machine and character, and each clears the
// growth of the first usable roster entry that lists it: a second entry of
// the same machine, one past the list maximum and one of an index the pool
// does not hold keep theirs.
TEST_F(CampaignListsTest, APoolsClearClearsTheGrowthOfEachRecordsFirstUsableEntry) {
  ASSERT_EQ(BBUnitList::CreateAddList(Database::FindMachineSpec(kUnit), 2, false), 2);
  ASSERT_EQ(BBWarshipList::CreateAddList(Database::FindMachineSpec(kShip), 1, false), 1);
  ASSERT_EQ(BBCharaList::CreateAddList(Database::FindCharacterSpec(kPilot), 0, false), 0);
  const uint16_t unit = BBUnitList::GetMachine(2)->getIndex();
  const uint16_t beyond = Pool(0)->capacities().machines;
  const struct {
    int section;
    size_t entrySize;
    int slot;
    uint16_t listed;  // written into the entry unless it is kNoIndex
    size_t growthEnd;
    bool cleared;
  } cases[] = {
      {kUnitList, 36, 2, kNoIndex, 28, true},    {kUnitList, 36, 5, unit, 28, false},
      {kUnitList, 36, 8, unit, 28, false},       {kUnitList, 36, 6, beyond, 28, false},
      {kWarshipList, 32, 1, kNoIndex, 28, true}, {kCharaList, 88, 0, kNoIndex, 48, true},
  };
  for (const auto& c : cases) {
    uint8_t* entry = GetSection(c.section) + c.entrySize * static_cast<size_t>(c.slot);
    if (c.listed != kNoIndex) {
      entry[0] = static_cast<uint8_t>(c.listed & 0xFF);
      entry[1] = static_cast<uint8_t>(c.listed >> 8);
    }
    std::memset(entry + 4, 0x5A, c.growthEnd - 4);
  }
  Pool(0)->clear();
  for (const auto& c : cases) {
    SCOPED_TRACE("section " + std::to_string(c.section) + " slot " + std::to_string(c.slot));
    const uint8_t* entry = GetSection(c.section) + c.entrySize * static_cast<size_t>(c.slot);
    for (size_t at = 4; at < c.growthEnd; ++at) EXPECT_EQ(entry[at], c.cleared ? 0 : 0x5A) << at;
  }
}

TEST_F(CampaignListsTest, CharacterRosterKeepsGrowthFindsSpecsAndSeatsOwnCharacters) {
  const int32_t slot = BBCharaList::CreateAddList(Database::FindCharacterSpec(kPilot), -1, false);
  ASSERT_EQ(slot, 0);
  Military::Character* c = BBCharaList::GetCharacter(slot);
  BBCharaList::SetGrowthParam(10, c, 4);
  EXPECT_EQ(BBCharaList::GetGrowthParam(10, c), 4);
  native::testing::LogCapture logged;
  EXPECT_EQ(BBCharaList::GetGrowthParam(11, c), 0);
  EXPECT_TRUE(logged.Contains("GetGrowthParam:範囲外です。(11)\n"));
  EXPECT_EQ(BBCharaList::FindBySpec(kPilot), 0);
  EXPECT_EQ(BBCharaList::FindBySpec(kCrew), -1);
  EXPECT_TRUE(BBCharaList::ContainsSpec(kPilot));

  // Own character 3 takes the record's spec and the first free entry.
  Database::BBMyCharacterParam param = Database::GetMyCharacterParam(3);
  param.SetSpecId(kCrew);
  EXPECT_EQ(Database::SetMyCharacter(param, 3), 1);
  Military::Character* own = Database::GetMyCharaList_CharaSpec(3);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own, Pool(0)->getMyCharacter(3));
  EXPECT_EQ(own->getSpecId(), kCrew);
  EXPECT_EQ(Database::FindMyCharacterParam(own).Data(), param.Data());
  EXPECT_EQ(BBCharaList::CreateAddMyCharacter(&param, 25), -1);
  EXPECT_TRUE(logged.Contains("BBMyCharacterParamが不正です。(25)\n"));
  // Removing it frees the entry and resets the record.
  param.SetName("Zed");
  EXPECT_TRUE(Database::RemoveMyCharacter(3));
  EXPECT_FALSE(BBCharaList::IsUsed(1));
  EXPECT_STRNE(Database::GetMyCharacterParam(3).GetName(), "Zed");
  EXPECT_FALSE(Database::RemoveMyCharacter(3));
}

TEST_F(CampaignListsTest, CapturesStoreProductIdsOrOptionPartIdsInTheUsableEntries) {
  const Database::SpecId part{0, 1234};
  EXPECT_EQ(BBCaptureList::AddList(kUnit), 0);
  EXPECT_EQ(BBCaptureList::AddList(part), 1);
  EXPECT_EQ(BBCaptureList::GetEntry(1), part);
  EXPECT_TRUE(BBCaptureList::IsOptionPartAt(1));
  EXPECT_EQ(BBCaptureList::IsNew(0), 1);
  native::testing::LogCapture logged;
  // An id of no spec is refused at each free entry, then the list says
  // it found no room.
  EXPECT_EQ(BBCaptureList::AddList(Database::MakeSpecId("G0001U00001")), -1);
  EXPECT_TRUE(logged.Contains("BBCaptureList::SafeSetId: 不正なIDです。"));
  EXPECT_TRUE(logged.Contains("BBCaptureList::AddList: 空き枠がありません。"));
  EXPECT_EQ(BBCaptureList::AddListDirect(kCarrier), 2);
  EXPECT_EQ(BBCaptureList::AddList(kUnit), -1);  // three usable entries
  EXPECT_EQ(BBCaptureList::CountByKind(1), 1);
  EXPECT_EQ(BBCaptureList::CountByKind(2), 1);
  EXPECT_EQ(BBCaptureList::CountByKind(3), 1);
  EXPECT_EQ(BBCaptureList::CountByKind(0), 3);
  BBCaptureList::ClearNewFlags();
  EXPECT_EQ(BBCaptureList::IsNew(0), 0);
  EXPECT_FALSE(BBCaptureList::SetSpecId(3, kUnit, 1));
  EXPECT_TRUE(BBCaptureList::Remove(0));
  EXPECT_FALSE(BBCaptureList::IsUsed(0));
}

TEST_F(CampaignListsTest, AbilityStockAndGaugePointsStayWithinTheirLimits) {
  using GameStateTest::kCommandEffect;
  using GameStateTest::kShotEffect;
  // The sample effects hold at most 99 (Shot) and 2 (command) in stock.
  EXPECT_TRUE(BBAbilityStockList::SetAbilityNum(kShotEffect, 500));
  EXPECT_EQ(BBAbilityStockList::GetCount(kShotEffect), 99);
  EXPECT_TRUE(BBAbilityStockList::IsNew(kShotEffect));
  EXPECT_TRUE(BBAbilityStockList::AddAbilityNum(kCommandEffect, 2));
  native::testing::LogCapture logged;
  EXPECT_FALSE(BBAbilityStockList::AddAbilityNum(kCommandEffect, -3));
  EXPECT_TRUE(logged.Contains("個数が負数になります(id:1020 num:-3 now:2)\n"));
  EXPECT_FALSE(BBAbilityStockList::AddAbilityNum(kCommandEffect, 1));
  EXPECT_TRUE(logged.Contains("所持数を超えます(id:1020 num:1 now:2)\n"));
  EXPECT_EQ(BBAbilityStockList::GetCount(kCommandEffect), 2);
  EXPECT_FALSE(BBAbilityStockList::SetAbilityNum(4242, 1));
  EXPECT_TRUE(logged.Contains("error: BBAbilityStockList::SetAbilityNum idが不正です(4242)\n"));
  const auto stock = BBAbilityStockList::ListStock();
  ASSERT_EQ(stock.size(), 2u);
  EXPECT_EQ(stock[0].id, kShotEffect);
  EXPECT_EQ(stock[1].id, kCommandEffect);

  EXPECT_EQ(BBGetGaugePointList::GetPoint(kUnit), 0);
  EXPECT_TRUE(BBGetGaugePointList::SetPoint(kUnit, 40));
  EXPECT_TRUE(BBGetGaugePointList::SetPoint(kUnit, 1500000));
  EXPECT_EQ(BBGetGaugePointList::GetPoint(kUnit), 999999);
  EXPECT_TRUE(BBGetGaugePointList::AddAbilityNum(kUnit, -2000000));
  EXPECT_EQ(BBGetGaugePointList::GetPoint(kUnit), 0);
  EXPECT_FALSE(BBGetGaugePointList::AddAbilityNum(Database::MakeSpecId("G0001U00001"), 1));
  EXPECT_TRUE(logged.Contains("error: BBGetGaugePointList::AddAbilityNum idが不正/"));

  // Clearing the new marks touches the new byte of the entries in use
  // only: the used first entry loses it and keeps its points, a stray
  // byte in a free entry stays.
  EXPECT_TRUE(BBGetGaugePointList::SetPoint(kUnit, 7));
  uint8_t* gauges = GetSection(9);
  ASSERT_NE(gauges, nullptr);
  gauges[12] = 1;
  gauges[16 + 12] = 1;
  BBGetGaugePointList::ClearNew();
  EXPECT_EQ(gauges[12], 0);
  EXPECT_EQ(gauges[16 + 12], 1);
  EXPECT_EQ(BBGetGaugePointList::GetPoint(kUnit), 7);
}

TEST_F(CampaignListsTest, ProductListsStaySortedAndRegistrationRaisesProfileBits) {
  // Registered out of order, read back in id order.
  EXPECT_TRUE(RegisterWarshipProduct(kShip, false));
  EXPECT_TRUE(RegisterWarshipProduct(kSmallShip, false));
  const SpecIdList ships = ProductListWSs::Get();
  ASSERT_EQ(ships.GetCount(), 2);
  EXPECT_EQ(ships.GetId(0), kSmallShip);
  EXPECT_EQ(ships.GetId(1), kShip);
  native::testing::LogCapture logged;
  EXPECT_FALSE(RegisterWarshipProduct(kShip, false));
  EXPECT_TRUE(logged.Contains("ProductListWSs::AddList: 既存です。Specid=G1300W00200\n"));
  EXPECT_EQ(ships.GetCount(), 2);
  EXPECT_TRUE(IsWarshipProduced(kShip));
  EXPECT_EQ(ships.CountBelowPack(1), 2);

  EXPECT_TRUE(ProductListUnits::AddList(kUnit));
  EXPECT_TRUE(IsUnitInProductList(kUnit));
  EXPECT_FALSE(ProductListUnits::AddList(Database::MakeSpecId("G0001U00001")));
  EXPECT_TRUE(logged.Contains("ProductListUnits::AddList: IDが不正です。"));

  // A generic character has no profile; a named one sets bit 4.
  EXPECT_FALSE(AddCharacterProfile(kGeneric));
  EXPECT_TRUE(logged.Contains("ProfileListCharas::AddList: プロフィール登録対象外です。"));
  EXPECT_EQ(environment_.words[45], 0u);
  // The sample characters carry their own id as profile key.
  Database::SpecId profiled = Database::FindCharacterSpec(kPilot).GetProfileId();
  if (!profiled.IsNone()) {
    EXPECT_TRUE(AddCharacterProfile(kPilot));
    EXPECT_EQ(environment_.words[45], 4u);
  }

  // A character for hire leaves the list when taken into the roster.
  EXPECT_TRUE(RegisterCharacterProduct(kCrew, false));
  EXPECT_TRUE(ProductListCharas::RemoveByBuy(kCrew));
  EXPECT_EQ(ProductListCharas::Get().GetCount(), 0);
  EXPECT_TRUE(ProductListCharas::Get().GetId(0).IsNone());
  EXPECT_FALSE(ProductListCharas::RemoveByBuy(kCrew));
  ASSERT_EQ(BBCharaList::CreateAddList(Database::FindCharacterSpec(kCrew), -1, false), 0);
  EXPECT_FALSE(RegisterCharacterProduct(kCrew, false));
  EXPECT_TRUE(logged.Contains("生産済:G1300C00200\n"));

  // Option parts: sorted by id, duplicates refused.
  EXPECT_TRUE(AddOptionPartProduct(30, true));
  EXPECT_TRUE(AddOptionPartProduct(10, true));
  EXPECT_FALSE(AddOptionPartProduct(30, true));
  EXPECT_EQ(ProductListOPs::GetId(0), 10);
  EXPECT_EQ(ProductListOPs::GetId(1), 30);
  EXPECT_EQ(ProductListOPs::GetId(2), 0xFFFF);
  EXPECT_TRUE(IsOptionPartInProductList(30));
}

TEST_F(CampaignListsTest, SavedFormationsAndGroupRecordsCheckTheirIndices) {
  native::testing::LogCapture logged;
  EXPECT_EQ(BBGroupSaveList::GetIndexTeamCharacter(3, 2, 0), kNoIndex);
  EXPECT_TRUE(logged.Contains(
      "error:BBGroupSaveOne::GetTeamCharacter チームもしくはメンバーインデックスが範囲外です。(2, "
      "0)\n"));
  EXPECT_EQ(BBGroupSaveList::GetGroupName(24), nullptr);
  EXPECT_TRUE(logged.Contains("(group_index=24)\n"));
  EXPECT_TRUE(logged.Contains("error:GetGroupName\n"));

  // Only a team carrier: still free.
  BBGroupSaveList::SetTeamSFS(4, 1, 3, 17);
  EXPECT_TRUE(BBGroupSaveList::IsFree(4));
  BBGroupSaveList::SetTeamMachine(4, 1, 3, 17);
  EXPECT_FALSE(BBGroupSaveList::IsFree(4));
  EXPECT_TRUE(BBGroupSaveList::RemoveTeamMachine(17));
  EXPECT_FALSE(BBGroupSaveList::RemoveTeamMachine(17));
  EXPECT_EQ(BBGroupSaveList::GetIndexTeamSFS(4, 1, 3), 17);

  // A character leaving pool 0 leaves every pilot seat and warship crew
  // slot of every formation.
  for (int f : {0, 9}) {
    BBGroupSaveList::SetReference(f, BBGroupSaveList::kMasterPilotAt, 40);
    BBGroupSaveList::SetReference(f, BBGroupSaveList::kCrewAt + 2 * 5, 40);
  }
  BBGroupSaveList::RemoveCharacter(40);
  for (int f : {0, 9}) {
    EXPECT_EQ(BBGroupSaveList::GetReference(f, BBGroupSaveList::kMasterPilotAt), kNoIndex);
    EXPECT_EQ(BBGroupSaveList::GetIndexWSCrew(f, 5), kNoIndex);
  }

  const std::string longName(400, 'n');
  BBGroupSaveList::SetGroupName(2, longName.c_str());
  EXPECT_EQ(std::strlen(BBGroupSaveList::GetGroupName(2)), 347u);
  GroupRecords::SetGroupRecordName(3, "Vanguard");
  GroupRecords::StartDispatch(3, 42, 0xABCD, 1000, 5000, 2);
  EXPECT_STREQ(GroupRecords::GetGroupRecordName(3), "Vanguard");
  EXPECT_EQ(GroupRecords::GetDispatchEnd(3), 5000u);
  GroupRecords::EndDispatch(3);
  EXPECT_EQ(GroupRecords::GetDispatchMission(3), 0);
  EXPECT_EQ(GroupRecords::GetDispatchStart(3), 0u);
  EXPECT_EQ(GroupRecords::GetGroupRecord(4), nullptr);
}

TEST_F(CampaignListsTest, OwnCharacterFieldsAreBoundedBySizeAndCalendar) {
  Database::BBMyCharacterParam p = Database::GetMyCharacterParam(0);
  p.SetBirthMonth(2);
  p.SetBirthDay(31);
  EXPECT_EQ(p.GetBirthDay(), 29);
  p.SetBirthDay(0);
  EXPECT_EQ(p.GetBirthDay(), 1);
  p.SetBirthMonth(13);
  EXPECT_EQ(p.GetBirthMonth(), 12);
  p.SetName("abcdefghijklmnopqrstuvwxyz0123");
  EXPECT_STREQ(p.GetName(), "abcdefghijklmnopqrstuvwxyz01");
  // 400 four-byte characters need 1600 bytes and fit; 400 six-byte lead
  // bytes would not: the copy stops at the field, never past it, and the
  // fields after the profile keep their values.
  p.SetValueC(77);
  std::string wide;
  for (int i = 0; i < 500; ++i) wide += "\xFC\x80\x80\x80\x80\x80";
  p.SetProfile(wide.c_str());
  EXPECT_LT(std::strlen(p.GetProfile()), Database::BBMyCharacterParam::kProfileBytes);
  EXPECT_EQ(std::strlen(p.GetProfile()) % 6, 0u);
  EXPECT_EQ(p.GetMusicNumber(), 77);
}

TEST_F(CampaignListsTest, StageClearsOpenTheNextStageAndCountClears) {
  // Stages 1010, 1020, 1030 are registered directly (the sample data has
  // no stage table).
  StageClearBuffer::AddStage(1010);
  StageClearBuffer::AddStage(1020);
  EXPECT_TRUE(StageClearBuffer::IsOpened(1010, 0));
  EXPECT_EQ(StageClearBuffer::IsNew(1010), 1);
  EXPECT_FALSE(StageClearBuffer::IsOpened(1020, 4));
  StageClearBuffer::SetOpen(1020);
  StageClearBuffer::SetClear(1020, 1);
  EXPECT_TRUE(StageClearBuffer::IsCleared(1020, 1));
  EXPECT_FALSE(StageClearBuffer::IsOpened(1020, 1));
  EXPECT_TRUE(StageClearBuffer::IsOpened(1020, 4));
  EXPECT_TRUE(StageClearBuffer::IsClearedFromLevel(1020, 0));
  EXPECT_EQ(StageClearBuffer::GetStageClearCountLevel(1020, 1), 1);
  // Clearing again only counts, and names the stage replayed.
  StageClearBuffer::SetClear(1020, 1);
  EXPECT_EQ(StageClearBuffer::GetStageClearCount(1020), 2);
  EXPECT_EQ(environment_.words[31], 1020u);
  native::testing::LogCapture logged;
  StageClearBuffer::SetClear(1020, 4);
  EXPECT_TRUE(logged.Contains("error:StageClearBuffer::SetClear levelが不正です。[4]\n"));
  StageClearBuffer::SetOpen(5555);
  EXPECT_TRUE(logged.Contains("error:StageClearBuffer::SetOpen idが不正です。[5555]\n"));
}

TEST_F(CampaignListsTest, QuestMissionAndPendingRecordsAreKept) {
  QuestStatusBuffer::Open(5040);
  QuestStatusBuffer::Open(5040);
  EXPECT_EQ(QuestStatusBuffer::GetCount(), 1);
  EXPECT_EQ(QuestStatusBuffer::GetStatus(5040), 1);
  EXPECT_EQ(QuestStatusBuffer::GetFreeBuffer(9), -1);
  native::testing::LogCapture logged;
  QuestStatusBuffer::SetStatus(6000, 2);
  EXPECT_TRUE(logged.Contains("error: QuestStatusBuffer::SetStatus idが不正です(6000)\n"));
  EXPECT_EQ(QuestStatusBuffer::GetFreeBuffer(64), 0);
  EXPECT_TRUE(logged.Contains("error: QuestStatusBuffer::GetFreeBuffer Indexが不正です(64)\n"));

  OperationsStatusBuffer::Open(7);
  OperationsStatusBuffer::SetKnown(7);
  EXPECT_EQ(OperationsStatusBuffer::GetState(7), 1);
  OperationsStatusBuffer::SetFirstCounter(7, 200000);
  EXPECT_EQ(OperationsStatusBuffer::GetFirstCounter(7), 99999);
  OperationsStatusBuffer::SetCleared(8, 1);
  EXPECT_TRUE(logged.Contains("error: OperationsStatusBuffer::SetCleared idが不正です(8)\n"));

  EXPECT_FALSE(IsSpecObtained(kUnit));
  EXPECT_FALSE(IsSpecObtained(kShip));
  EXPECT_TRUE(AddPendingSpec(kUnit, 2, 5040));
  EXPECT_TRUE(IsSpecObtained(kUnit));
  EXPECT_FALSE(AddPendingSpec(kUnit, 1, 0));  // already pending
  EXPECT_TRUE(ProductListWSs::AddList(kShip));
  EXPECT_TRUE(IsSpecObtained(kShip));
  EXPECT_FALSE(AddPendingSpec(kShip, 1, 0));  // already owned
  EXPECT_FALSE(IsSpecObtained(Database::SpecId{}));
  EXPECT_FALSE(AddPendingItems(0, 2, 5040));
  EXPECT_TRUE(AddPendingItems(3, 2, 5040));
  EXPECT_TRUE(AddPendingOptionPart(12, 2, 5040, false));
  EXPECT_FALSE(AddPendingOptionPart(12, 2, 5040, false));
  EXPECT_TRUE(AddPendingOptionPart(12, 2, 5040, true));
  PendingSource source{};
  Database::SpecId id;
  ASSERT_TRUE(GetPendingSpec(0, &source, &id));
  EXPECT_EQ(id, kUnit);
  EXPECT_EQ(source.parameter, 5040);
  // Rewards of a quest that is gone are cleared to each list's empty
  // entry; other quests' rewards and other sources stay.
  EXPECT_TRUE(AddPendingOptionPart(13, 2, 5041, false));
  EXPECT_TRUE(AddPendingItems(4, 1, 5040));
  EXPECT_EQ(ClearPendingQuestRewards([](uint16_t quest) { return quest == 5041; }),
            (std::vector<uint16_t>{5040, 5040, 5040, 5040}));
  EXPECT_FALSE(GetPendingSpec(0, nullptr, nullptr));
  uint16_t part = 0;
  ASSERT_TRUE(GetPendingOptionPart(2, &source, &part));
  EXPECT_EQ(part, 13);
  EXPECT_FALSE(GetPendingOptionPart(0, nullptr, nullptr)) << "emptied, not part 0";
  EXPECT_FALSE(GetPendingItems(0, nullptr, nullptr));
  uint16_t amount = 0;
  ASSERT_TRUE(GetPendingItems(1, &source, &amount));
  EXPECT_EQ(amount, 4);
  ClearPending();
  EXPECT_FALSE(GetPendingSpec(0, nullptr, nullptr));
  EXPECT_FALSE(GetPendingOptionPart(0, nullptr, nullptr));

  SetTimeItems(3);
  AddTimeItems(-5);
  EXPECT_EQ(GetTimeItems(), 0);
  AddTimeItems(5000);
  EXPECT_EQ(GetTimeItems(), 999);
}

TEST_F(CampaignListsTest, MusicAndMoviesAreRegisteredOnceAndLongNamesAreFoundAgain) {
  EXPECT_TRUE(BBDlcBGMList::AddDlcBGMNum(31));
  native::testing::LogCapture logged;
  EXPECT_FALSE(BBDlcBGMList::AddDlcBGMNum(31));
  EXPECT_TRUE(logged.Contains("既存BGMを登録しようとしました。 id:31\n"));
  EXPECT_EQ(BBDlcBGMList::GetCount(), 1);

  const char* kLong = "opening_movie_full_version";  // 26 bytes, stored as 15
  EXPECT_TRUE(BBMovieProfileList::AddMovie(kLong));
  // A first registration looks the name up first and says it is not there
  // yet: the warning belongs to every newly watched movie.
  EXPECT_TRUE(
      logged.Contains("warning: BBMovieProfileList::GetMovieProfile 対象が見つかりません(name:"
                      "opening_movie_full_version)\n"));
  EXPECT_TRUE(BBMovieProfileList::IsMovieRegistered(kLong));
  EXPECT_EQ(BBMovieProfileList::GetMovieFlag(kLong), 1);
  EXPECT_FALSE(BBMovieProfileList::AddMovie(kLong));
  // One whole line: the message ends the line it prints.
  EXPECT_TRUE(logged.Contains(
      "登録済みムービーを登録しようとしました。 name:opening_movie_full_version\n"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetSection(27))), "opening_movie_f");
  // A name of multi-byte characters is cut before a character that would
  // not fit whole.
  EXPECT_TRUE(BBMovieProfileList::AddMovie("ああああああ"));  // 18 bytes
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetSection(27) + 21)), "あああああ");
  EXPECT_TRUE(BBMovieProfileList::IsMovieRegistered("ああああああ"));
  EXPECT_FALSE(BBMovieProfileList::AddMovie(nullptr));
}

TEST_F(CampaignListsTest, EveryListLivesInTheBlockAndRoundTripsThroughTheSave) {
  ASSERT_EQ(BBUnitList::CreateAddList(Database::FindMachineSpec(kUnit), 1, false), 1);
  BBUnitList::SetUnitGetPoint(BBUnitList::GetMachine(1), 321);
  ASSERT_EQ(BBCaptureList::AddList(kUnit), 0);
  BBAbilityStockList::SetAbilityNum(GameStateTest::kShotEffect, 5);
  ProductListWSs::AddList(kShip);
  GroupRecords::SetGroupRecordName(0, "First");
  BBGroupSaveList::SetGroupName(23, "Last");
  QuestStatusBuffer::Open(77);
  StageClearBuffer::AddStage(2010);
  BBMovieProfileList::AddMovie("intro");
  SetTimeItems(8);

  std::vector<uint8_t> before(GetBlock(), GetBlock() + kBlockSize);
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeTopMenu);
  saveBriefingBuffers(out);
  std::vector<uint8_t> image(out.GetBuffer(), out.GetBuffer() + out.GetCapacity());

  resetBriefingBuffers();
  EXPECT_NE(std::memcmp(GetBlock(), before.data(), kBlockSize), 0);
  SaveLoad::SaveStream in;
  in.Begin(image.data(), SaveLoad::kSaveTypeTopMenu);
  in.SetReading(true);
  ASSERT_TRUE(loadBriefingBuffers(in));
  EXPECT_EQ(std::memcmp(GetBlock(), before.data(), kBlockSize), 0);
  EXPECT_EQ(BBUnitList::GetUnitGetPoint(BBUnitList::GetMachine(1)), 321);
  EXPECT_EQ(QuestStatusBuffer::GetStatus(77), 1);
  EXPECT_TRUE(BBMovieProfileList::IsMovieRegistered("intro"));
  EXPECT_EQ(GetTimeItems(), 8);
}

}  // namespace

// The rosters are asked before the campaign block exists (a map test
// without a campaign, a start-up that failed before the allocation), with
// the list maxima already read: every one answers that it holds nothing
// instead of reading the missing block. The block is allocated once per
// process, so the questions run in a process of their own (the test run
// again from its start) that never allocated it.
class CampaignListsWithoutABlockTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    folder_.Write(Briefing::kSystemConstantsPath, "MS_ListMax = 8 Chara_ListMax = 6");
    ASSERT_TRUE(BriefingConstants());
  }
};

TEST_F(CampaignListsWithoutABlockTest, RostersHoldNothingBeforeTheBlockExists) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool empty =
            Briefing::GetBlock() == nullptr && BBCharaList::GetCharacter(0) == nullptr &&
            BBCharaList::GetCount() == 0 && BBUnitList::GetMachine(0) == nullptr &&
            BBUnitList::GetCount() == 0 && !BBCharaList::HasFree() && !BBCharaList::IsUsed(0);
        std::_Exit(empty ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
