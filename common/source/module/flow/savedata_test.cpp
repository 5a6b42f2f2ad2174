// The main data: its layout field by field (with a golden checksum of the
// body), save types, round trips through the game state, hostile images
// refused before anything changes, and the save information record.

#include "common/source/module/flow/savedata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/flow/flowids.h"
#include "common/source/module/flow/flowservices.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/system/kernel/add_content/dlclist.h"
#include "common/source/system/language/language.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/bootparam.h"
#include "native/testsupport/logcapture.h"

namespace {

using GameStateTest::kPilot;
using GameStateTest::kShip;
using GameStateTest::kUnit;
using SaveLoad::kSaveTypeEndroll;
using SaveLoad::kSaveTypeMap;
using SaveLoad::kSaveTypeNone;
using SaveLoad::kSaveTypeTopMenu;

uint32_t U32At(const std::vector<uint8_t>& image, size_t at) {
  return static_cast<uint32_t>(image[at]) | static_cast<uint32_t>(image[at + 1]) << 8 |
         static_cast<uint32_t>(image[at + 2]) << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

void PutU32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// FNV-1a over a byte range.
uint64_t Checksum(const std::vector<uint8_t>& image, size_t from, size_t to) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = from; i < to; ++i) hash = (hash ^ image[i]) * 0x100000001b3ull;
  return hash;
}

// The tactical map while it runs: stage 1010, turn 3, five bytes of state.
class SavedMap : public GameFlow::RunningMap {
 public:
  int32_t GetStageNumber() const override { return 1010; }
  bool GetTurnCounter(int32_t* turn) const override {
    *turn = 3;
    return hasStageTask;
  }
  int16_t GetStageBgmNo() const override { return 0; }
  void WriteState(SaveLoad::SaveStream& stream) override {
    const uint8_t state[] = {1, 2, 3, 4, 5};
    stream.WriteBytes(state, sizeof(state));
  }
  bool hasStageTask = true;
};

class MainSaveTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    allocateBriefingBuffers();
    DlcList::ResetPackFlags();
    GameFlags::Clear(false);
    // A campaign: a unit with its pilot in the first slot of group 0, a
    // warship, the capital, a few bytes of the campaign block, play time,
    // progress words and a content pack.
    Military::Group* group = Pool(0)->getGroup(0);
    ASSERT_TRUE(group->getTeam(0)->setMember(0, NewMember(kUnit, kPilot)));
    ASSERT_TRUE(group->setWarship(NewMember(kShip, Database::kNoSpecId)));
    Briefing::SetCapital(123456);
    BriefingBuffer::GetUserWarRecord().Clear();  // capital earned: 123456
    std::memset(Briefing::GetBlock(), 0, Briefing::kBlockSize);
    Briefing::GetBlock()[1000] = 0x5A;
    Briefing::GetBlock()[Briefing::kBlockSize - 1] = 0x77;
    Database::SetPlayTime(3723000000ull);  // 1:02:03
    GameFlags::SetWord(0, 2);
    GameFlags::SetWord(50, 1010);
    GameFlags::SetWord(127, 0xDEADBEEF);
    GameFlags::SetWord(128, 9);  // in memory only
    DlcList::SetCampaignPack(3, true);
  }
  void TearDown() override {
    GameFlow::SetRunningMap(nullptr);
    GameFlow::SetStaffRollRunning(false);
    GameFlow::TakeLoadedMapState();
    DlcList::ResetPackFlags();
    GameFlags::Clear(false);
    Database::SetPlayTime(0);
    resetBriefingBuffers();
    BriefingBuffer::GetUserWarRecord().Clear();
    GameStateFixture::TearDown();
  }

  // The whole buffer of a fresh save; its used length in `used`.
  std::vector<uint8_t> Save(int32_t* type = nullptr, size_t* used = nullptr) {
    SaveLoad::SaveStream stream;
    stream.Create(kSaveTypeTopMenu);
    const int32_t written = SaveLoad::SaveMainData(stream);
    if (type) *type = written;
    if (used) *used = stream.GetUsed();
    EXPECT_FALSE(stream.HasOverflowed());
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetCapacity());
  }
  int32_t Load(std::vector<uint8_t> image) {
    SaveLoad::SaveStream stream;
    stream.Begin(image.data(), kSaveTypeNone);
    return SaveLoad::LoadMainData(stream);
  }
  // Everything a load replaces, back to an empty campaign.
  void Forget() {
    for (uint8_t i = 0; i < 3; ++i) Pool(i)->clear();
    Briefing::SetCapital(0);
    std::memset(Briefing::GetBlock(), 0, Briefing::kBlockSize);
    Database::SetPlayTime(0);
    GameFlags::Clear(false);
    DlcList::ResetPackFlags();
  }
  size_t PoolBytes(uint8_t pool) { return Pool(pool)->serializedSize(); }
};

TEST_F(MainSaveTest, ATopMenuSaveIsLaidOutFieldByFieldAndRoundTrips) {
  int32_t type = 0;
  size_t used = 0;
  const std::vector<uint8_t> image = Save(&type, &used);
  ASSERT_EQ(type, kSaveTypeTopMenu);
  ASSERT_EQ(image.size(), 2048000u);

  const uint8_t signature[] = {'2', 'S', 'K', 'O', 'R', 'V', 'A', 'G',
                               'E', 'V', 'A', 'S', 0,   'T', 'A', 'D'};
  EXPECT_EQ(std::memcmp(image.data(), signature, 16), 0);
  EXPECT_EQ(image[16], 6);
  EXPECT_EQ(image[17], 0);
  EXPECT_EQ(image[18], static_cast<uint8_t>(Language::GetLanguage()));
  EXPECT_EQ(image[19], 0);
  EXPECT_EQ(static_cast<int32_t>(U32At(image, 20)), BootParam::GetPatchRev());
  EXPECT_EQ(image[24], 0x09);  // the base game and pack 3
  for (size_t i = 25; i < 40; ++i) EXPECT_EQ(image[i], 0) << i;
  EXPECT_EQ(U32At(image, 40), 2u);

  // Pool 0 alone, then the capital, the block, the war record (its play
  // time, counters and capital earned), the progress words 0..127 and an
  // empty map state.
  const size_t capital = 44 + PoolBytes(0);
  EXPECT_EQ(U32At(image, capital), 123456u);
  const size_t block = capital + 4;
  EXPECT_EQ(image[block + 1000], 0x5A);
  EXPECT_EQ(image[block + Briefing::kBlockSize - 1], 0x77);
  const size_t war = block + Briefing::kBlockSize;
  EXPECT_EQ(U32At(image, war), 3723000000u);
  EXPECT_EQ(U32At(image, war + 4), 0u);
  for (size_t at = 8; at < 24; at += 4) EXPECT_EQ(U32At(image, war + at), 0u) << at;
  EXPECT_EQ(U32At(image, war + 24), 123456u);
  EXPECT_EQ(U32At(image, war + 28), 0u);
  const size_t flags = war + SaveLoad::kWarRecordSize;
  EXPECT_EQ(U32At(image, flags), 2u);
  EXPECT_EQ(U32At(image, flags + 4 * 50), 1010u);
  EXPECT_EQ(U32At(image, flags + 4 * 127), 0xDEADBEEFu);
  const size_t map = flags + 512;
  EXPECT_EQ(U32At(image, map), 0u);
  ASSERT_EQ(used, map + 4);
  for (size_t i = used; i < image.size(); ++i) ASSERT_EQ(image[i], 0) << i;

  // The same state gives the same bytes: the body against its golden
  // checksum, and a second save.
  EXPECT_EQ(Checksum(image, 40, used), 0xd1ec893ad080579dull);
  EXPECT_EQ(Save(), image);

  // Loaded into an emptied game state, it saves back byte for byte.
  Forget();
  native::testing::LogCapture log;
  EXPECT_EQ(Load(image), kSaveTypeTopMenu);
  EXPECT_TRUE(log.Contains("SavedataType = 2\n"));
  EXPECT_TRUE(log.Contains("Total " + std::to_string(used) + "B ("));
  EXPECT_EQ(GameFlags::GetWord(128), 0u);
  EXPECT_TRUE(DlcList::IsCampaignPack(3));
  EXPECT_EQ(Save(), image);
}

TEST_F(MainSaveTest, SaveTypesFollowTheMapAndTheStaffRoll) {
  SavedMap running;
  GameFlow::SetRunningMap(&running);
  int32_t type = 0;
  size_t used = 0;
  const std::vector<uint8_t> image = Save(&type, &used);
  ASSERT_EQ(type, kSaveTypeMap);
  EXPECT_EQ(U32At(image, 40), 3u);
  // Pools 0, 1 and 2, then the campaign, the words and the map state.
  const size_t capital = 44 + PoolBytes(0) + PoolBytes(1) + PoolBytes(2);
  EXPECT_EQ(U32At(image, capital), 123456u);
  const size_t map = capital + 4 + Briefing::kBlockSize + SaveLoad::kWarRecordSize + 512;
  EXPECT_EQ(U32At(image, map), 5u);
  EXPECT_EQ(image[map + 4], 1);
  EXPECT_EQ(image[map + 8], 5);
  EXPECT_EQ(used, map + 9);
  EXPECT_EQ(Checksum(image, 40, used), 0x9160fc50f6b7f71aull);

  GameFlow::SetRunningMap(nullptr);
  Forget();
  EXPECT_EQ(Load(image), kSaveTypeMap);
  EXPECT_EQ(GameFlow::TakeLoadedMapState(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  GameFlow::SetRunningMap(&running);
  EXPECT_EQ(Save(), image);
  GameFlow::SetRunningMap(nullptr);

  // While the staff roll runs (and no map): type 4, loaded like type 2.
  GameFlow::SetStaffRollRunning(true);
  const std::vector<uint8_t> endroll = Save(&type);
  EXPECT_EQ(type, kSaveTypeEndroll);
  GameFlow::SetStaffRollRunning(false);
  EXPECT_EQ(Load(endroll), kSaveTypeEndroll);
  EXPECT_FALSE(GameFlow::HasLoadedMapState());
}

TEST_F(MainSaveTest, HostileImagesAreRefusedAndTheGameStateStaysAsItWas) {
  const std::vector<uint8_t> good = Save();
  const size_t members = 44 + (Pool(0)->capacities().groups * 52 + 7) / 8 * 8;
  auto with = [&](auto change) {
    std::vector<uint8_t> image = good;
    change(image);
    return image;
  };
  // Images made from a game state with one bad field, put back after.
  auto savedWith = [&](auto change, auto restore) {
    change();
    std::vector<uint8_t> image = Save();
    restore();
    return image;
  };
  Military::Member* member = Pool(0)->getGroup(0)->getTeam(0)->getMember(0, true);
  ASSERT_NE(member, nullptr);
  const uint16_t machine = member->machine;
  const size_t map = 44 + PoolBytes(0) + 4 + Briefing::kBlockSize + SaveLoad::kWarRecordSize + 512;
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    const char* printed;
  } cases[] = {
      {"foreign signature", with([](auto& i) { i[0] = 'X'; }),
       "セーブデータを読み込めませんでした。 システム:ver.6.0 ファイル:ver.6.0"},
      {"signature byte 9", with([](auto& i) { i[9] = 'X'; }),
       "セーブデータを読み込めませんでした。"},
      {"major version 5", with([](auto& i) { i[16] = 5; }), "ファイル:ver.5.0"},
      {"major version 7", with([](auto& i) { i[16] = 7; }), "ファイル:ver.7.0"},
      {"minor version 1", with([](auto& i) { i[17] = 1; }), "ファイル:ver.6.1"},
      {"save type 9", with([](auto& i) { PutU32(i, 40, 9); }), "不正なセーブデータの種類です (9)"},
      {"type 3 without its pools", with([](auto& i) { PutU32(i, 40, 3); }), "pool 1"},
      {"member bytes miscounted", with([&](auto& i) { PutU32(i, members, 23 * 75); }),
       "pool 0: member のバイト数が不正です (1725 != 1748)"},
      {"member linking a machine outside the pool",
       savedWith([&] { member->machine = 2300; }, [&] { member->machine = machine; }),
       "不正なリンクです。pool 0 member 0: links machine 2300 outside pool 0"},
      {"member in team 3", savedWith([&] { member->team = 3; }, [&] { member->team = 0; }),
       "member 0: names team 3"},
      {"group of owner 9",
       savedWith([&] { Pool(0)->getGroup(1)->owner = 9; },
                 [&] { Pool(0)->getGroup(1)->owner = 0; }),
       "group 1: names owner 9"},
      {"map state past the end", with([&](auto& i) { PutU32(i, map, 2048000); }),
       "マップデータの長さが不正です (2048000 > "},
      // The unit products' count (section 10) above their capacity.
      {"campaign list overfull",
       with([&](auto& i) { PutU32(i, 44 + PoolBytes(0) + 4 + 186296, 1300 | 1301u << 16); }),
       "## loadBriefingBuffers - list of section 10 holds 1301 of 1300 entries"},
      {"capital below 0", with([&](auto& i) { PutU32(i, 44 + PoolBytes(0), 0xFFFFFFFFu); }),
       "## loadBriefingBuffers - capital out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture log;
    EXPECT_NE(SaveLoad::CheckMainDataImage(c.image.data(), c.image.size()),
              SaveLoad::SaveContent::MainDataCheck::kAccepted);
    EXPECT_EQ(Load(c.image), kSaveTypeNone);
    EXPECT_TRUE(log.Contains(c.printed)) << log.Text();
    EXPECT_EQ(Save(), good) << "the game state changed";
  }
  EXPECT_EQ(SaveLoad::CheckMainDataImage(good.data(), good.size()),
            SaveLoad::SaveContent::MainDataCheck::kAccepted);
  EXPECT_EQ(SaveLoad::CheckMainDataImage(good.data(), good.size() - 1),
            SaveLoad::SaveContent::MainDataCheck::kRefused);
  EXPECT_EQ(SaveLoad::CheckMainDataImage(good.data(), 39),
            SaveLoad::SaveContent::MainDataCheck::kForeign);
}

TEST_F(MainSaveTest, LanguageAndPatchRevisionDoNotStopALoad) {
  std::vector<uint8_t> image = Save();
  image[18] = 5;
  PutU32(image, 20, 0x7FFFFFFF);
  Forget();
  EXPECT_EQ(Load(image), kSaveTypeTopMenu);
  EXPECT_EQ(Briefing::GetCapital(), 123456);
  EXPECT_EQ(GameFlags::GetWord(127), 0xDEADBEEFu);
}

TEST_F(MainSaveTest, TheSaveInformationRecordTellsStageTurnAndPlayTime) {
  auto record = [](uint32_t icon) {
    std::vector<uint8_t> r(SaveLoad::kSaveInfoSize, 0);
    EXPECT_EQ(SaveLoad::FillSaveInfo(r.data(), icon), icon);
    return r;
  };
  // Outside the map: the last cleared stage, no turn.
  std::vector<uint8_t> r = record(0);
  EXPECT_GE(r[0] | r[1] << 8, 2024);
  EXPECT_GE(r[2], 1);
  EXPECT_LE(r[2], 12);
  EXPECT_EQ(U32At(r, 8), 1010u);
  EXPECT_EQ(U32At(r, 12), 0u);
  EXPECT_EQ(U32At(r, 16), 0u);
  EXPECT_EQ(r[20] | r[21] << 8, 1);
  EXPECT_EQ(r[22], 2);
  EXPECT_EQ(r[23], 3);
  EXPECT_EQ(U32At(r, 24), 0u);

  // On the map: its stage and turn; the icon size.
  GameFlags::SetWord(50, 0);
  SavedMap running;
  GameFlow::SetRunningMap(&running);
  BriefingBuffer::GetUserWarRecord().AddTurns(7);  // the war record's turns played
  r = record(4321);
  BriefingBuffer::GetUserWarRecord().AddTurns(-7);
  EXPECT_EQ(U32At(r, 8), 1010u);
  EXPECT_EQ(U32At(r, 12), 3u);
  EXPECT_EQ(U32At(r, 16), 7u);
  EXPECT_EQ(U32At(r, 24), 4321u);
  running.hasStageTask = false;
  r = record(0);
  EXPECT_EQ(U32At(r, 12), 0u);

  // Play time stops at 9999:59:59; none reads all zero.
  Database::SetPlayTime(36000000000000ull);
  r = record(0);
  EXPECT_EQ(r[20] | r[21] << 8, 9999);
  EXPECT_EQ(r[22], 59);
  EXPECT_EQ(r[23], 59);
  Database::SetPlayTime(0);
  r = record(0);
  EXPECT_EQ(r[20] | r[21] << 8 | r[22] | r[23], 0);
}

TEST_F(MainSaveTest, LargeUnitsTakeSeveralSlotsByListOrBySizeClass) {
  EXPECT_TRUE(GameFlow::IsMultiSlotUnit(GameStateTest::kLarge));
  EXPECT_TRUE(GameFlow::IsMultiSlotUnit(GameStateTest::kHuge));
  EXPECT_FALSE(GameFlow::IsMultiSlotUnit(kUnit));
  EXPECT_FALSE(GameFlow::IsMultiSlotUnit(kShip));
  EXPECT_TRUE(GameFlow::IsMultiSlotUnit(GameFlow::kListedLargeUnits[3]));
}

}  // namespace
