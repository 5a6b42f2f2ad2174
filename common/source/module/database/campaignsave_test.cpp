// The campaign's part of the main save: the capital, the campaign block
// byte for byte and the war record, written at the stream's cursor and
// read back; a block image that lies about its references, counts or
// texts is refused whole.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/database/savedform.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/system/network/statsandachievements.h"
#include "common/source/system/save/savestream.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"

namespace {

using Briefing::kBlockSize;
using Briefing::kSections;
using BriefingBuffer::GetUserWarRecord;

constexpr size_t kWarRecordSize = BriefingBuffer::UserWarRecord::kStoredSize;
constexpr size_t kStored = 4 + kBlockSize + kWarRecordSize;
// Where the campaign part starts in the test streams: not at 0, so a
// wrong cursor shows.
constexpr size_t kLead = 12;

std::vector<uint8_t> Bytes(const SaveLoad::SaveStream& s, size_t from, size_t to) {
  return {s.GetBuffer() + from, s.GetBuffer() + to};
}

class CampaignSaveTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    allocateBriefingBuffers();
    resetBriefingBuffers();
    GetUserWarRecord().Clear();
  }
  void TearDown() override {
    // The block lives for the whole program and a reset keeps the
    // reserved section: leave it as the allocation made it.
    std::memset(Briefing::GetSection(Briefing::kReserved), 0, kSections[Briefing::kReserved].size);
    GameStateFixture::TearDown();
  }

  // A campaign with something in every kind of section the checks read.
  void FillCampaign() {
    Military::Machine* machine = NewMachine(GameStateTest::kUnit);
    uint8_t* block = Briefing::GetBlock();
    // Roster and formation references are written directly: the sample
    // constants give the rosters no usable entries.
    Military::Saved::PutU16(block, 36 * 3, machine->getIndex());
    Military::Saved::PutU16(block, kSections[Briefing::kGroupSaves].offset + 352, 25);
    std::strcpy(reinterpret_cast<char*>(block + kSections[Briefing::kGroupSaves].offset), "前線");
    ASSERT_TRUE(Briefing::ProductListUnits::Get().Add(GameStateTest::kUnit, "ProductListUnits",
                                                      GameStateTest::kUnit));
    Database::GetMyCharacterParam(3).SetName("Ada");
    block[kSections[Briefing::kReserved].offset + 5] = 0x5A;
    Briefing::SetCapital(123456);
    Database::SetPlayTime(0x0102030405ull);
    GetUserWarRecord().AddTurns(77);
    GetUserWarRecord().UpdateMaxDamage(31337, true);
    GetUserWarRecord().AddDestroyed(12);
    GetUserWarRecord().AddDispatchCount(3);
  }

  // The campaign part written after kLead bytes of a top-menu stream.
  void Save(SaveLoad::SaveStream& s) {
    s.Create(SaveLoad::kSaveTypeTopMenu);
    s.Skip(kLead);
    saveBriefingBuffers(s);
  }

  // Loads an image (the stream's capacity) from kLead; returns the result
  // and what was printed.
  bool Load(std::vector<uint8_t>& image, std::string* printed = nullptr) {
    SaveLoad::SaveStream s;
    s.Begin(image.data(), SaveLoad::kSaveTypeTopMenu);
    s.SetReading(true);
    s.Skip(kLead);
    native::testing::LogCapture logged;
    const bool ok = loadBriefingBuffers(s);
    if (printed != nullptr) *printed = logged.Text();
    EXPECT_EQ(s.GetUsed(), kLead + kStored);
    return ok;
  }
};

TEST_F(CampaignSaveTest, CapitalBlockAndWarRecordAreWrittenInOrderAndReadBackByteForByte) {
  FillCampaign();
  SaveLoad::SaveStream first;
  Save(first);
  ASSERT_EQ(first.GetUsed(), kLead + kStored);
  EXPECT_EQ(Database::ReadS32(first.GetBuffer(), kLead), 123456);
  EXPECT_EQ(std::memcmp(first.GetBuffer() + kLead + 4, Briefing::GetBlock(), kBlockSize), 0);
  // The war record at its offsets: play time, turns, damage, destroyed,
  // padding, earned (the capital gained from 0), dispatches, padding.
  const uint8_t* record = first.GetBuffer() + kLead + 4 + kBlockSize;
  EXPECT_EQ(Database::ReadU32(record, 0), 0x02030405u);
  EXPECT_EQ(Database::ReadU32(record, 4), 0x01u);
  EXPECT_EQ(Database::ReadS32(record, 8), 77);
  EXPECT_EQ(Database::ReadS32(record, 12), 31337);
  EXPECT_EQ(Database::ReadS32(record, 16), 12);
  EXPECT_EQ(Database::ReadU32(record, 20), 0u);
  EXPECT_EQ(Database::ReadU32(record, 24), 123456u);
  EXPECT_EQ(Database::ReadS32(record, 32), 3);
  EXPECT_EQ(Database::ReadU32(record, 36), 0u);
  const std::vector<uint8_t> saved = Bytes(first, 0, first.GetUsed());

  // A new game, then the load brings everything back.
  resetBriefingBuffers();
  GetUserWarRecord().Clear();
  EXPECT_EQ(Database::GetMyCharacterParam(3).GetName(),
            std::string(Database::GetMessageText(Database::kDefaultMyCharacterNameId)));
  std::vector<uint8_t> image(first.GetBuffer(), first.GetBuffer() + first.GetCapacity());
  std::string printed;
  ASSERT_TRUE(Load(image, &printed));
  EXPECT_EQ(printed, "");
  EXPECT_EQ(Briefing::GetCapital(), 123456);
  EXPECT_EQ(Database::GetPlayTime(), 0x0102030405ull);
  EXPECT_EQ(GetUserWarRecord().GetTurns(), 77);
  EXPECT_EQ(GetUserWarRecord().GetEarned(), 123456u);
  EXPECT_STREQ(Database::GetMyCharacterParam(3).GetName(), "Ada");
  EXPECT_EQ(Briefing::ProductListUnits::Get().GetCount(), 1);
  EXPECT_EQ(Briefing::GetBlock()[kSections[Briefing::kReserved].offset + 5], 0x5A);

  // Saved again, every byte is the same.
  SaveLoad::SaveStream again;
  Save(again);
  EXPECT_EQ(Bytes(again, 0, again.GetUsed()), saved);
}

TEST_F(CampaignSaveTest, ABlockThatLiesIsRefusedAndNothingIsTaken) {
  FillCampaign();
  SaveLoad::SaveStream s;
  Save(s);
  const std::vector<uint8_t> good(s.GetBuffer(), s.GetBuffer() + s.GetCapacity());
  const Military::Buffers::Capacities& caps = Pool(0)->capacities();
  const size_t block = kLead + 4;
  const size_t formation = block + kSections[Briefing::kGroupSaves].offset;
  const size_t units = block + kSections[10].offset;
  const size_t own = block + kSections[Briefing::kMyCharacterParams].offset;
  using Param = Database::BBMyCharacterParam;
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;  // written at `at` (one byte repeated when `fill` is set)
    size_t fill;
    const char* line;
  };
  auto u16 = [](uint32_t v) {
    return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  };
  const std::string machineLine = "machine index " + std::to_string(caps.machines) +
                                  " at byte 72 is outside pool 0 (" +
                                  std::to_string(caps.machines) + ")";
  const Case cases[] = {
      {"unit roster index at capacity", block + 72, u16(caps.machines), 0, machineLine.c_str()},
      {"character roster index", block + kSections[3].offset + 88, u16(caps.characters), 0,
       nullptr},
      {"option-part roster index", block + kSections[4].offset, u16(caps.optionParts), 0, nullptr},
      {"formation crew", formation + 352 + 2 * 5, u16(caps.characters), 0, nullptr},
      {"formation member carrier", formation + 422 + 370 + 6 * 7 + 4, u16(0xFFFE), 0, nullptr},
      {"formation name without end", formation + 422, {'x'}, 348, nullptr},
      {"group name without end",
       block + kSections[Briefing::kGroupRecords].offset,
       {'x'},
       348,
       nullptr},
      {"list count above capacity", units + 2, u16(1301), 0,
       "list of section 10 holds 1301 of 1300 entries (room for 1300)"},
      {"list capacity above room", units, u16(1301), 0, nullptr},
      {"negative list count", units + 2, u16(0xFFFF), 0, nullptr},
      {"own name without end", own + Param::kSize * 24 + Param::kNameOffset, {'n'}, 198, nullptr},
      {"profile without end", own + Param::kProfileOffset, {'p'}, Param::kProfileBytes, nullptr},
      {"negative capital", kLead, {0xFF, 0xFF, 0xFF, 0xFF}, 0, "capital out of range"},
      {"turns above 99,999",
       block + kBlockSize + 8,
       {0xA0, 0x86, 0x01, 0x00},
       0,
       "war record out of range"},
      {"earned above its cap", block + kBlockSize + 31, {0x01}, 0, "war record out of range"},
  };

  // What a refused load must leave: the state after a new game.
  resetBriefingBuffers();
  GetUserWarRecord().Clear();
  GetUserWarRecord().AddTurns(5);
  const std::vector<uint8_t> before(Briefing::GetBlock(), Briefing::GetBlock() + kBlockSize);
  const int32_t capital = Briefing::GetCapital();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = good;
    if (c.fill != 0) {
      std::memset(image.data() + c.at, c.bytes[0], c.fill);
    } else {
      std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + static_cast<ptrdiff_t>(c.at));
    }
    std::string printed;
    EXPECT_FALSE(Load(image, &printed));
    EXPECT_EQ(printed.rfind("## loadBriefingBuffers - ", 0), 0u) << printed;
    if (c.line != nullptr) {
      EXPECT_EQ(printed, "## loadBriefingBuffers - " + std::string(c.line) + "\n");
    }
    EXPECT_EQ(std::vector<uint8_t>(Briefing::GetBlock(), Briefing::GetBlock() + kBlockSize),
              before);
    EXPECT_EQ(Briefing::GetCapital(), capital);
    EXPECT_EQ(GetUserWarRecord().GetTurns(), 5);
  }
  // The good image still loads.
  std::vector<uint8_t> image = good;
  EXPECT_TRUE(Load(image));
  EXPECT_EQ(GetUserWarRecord().GetTurns(), 77);
}

TEST_F(CampaignSaveTest, AStreamThatEndsInsideTheCampaignOrWritesIsRefused) {
  FillCampaign();
  const std::vector<uint8_t> before(Briefing::GetBlock(), Briefing::GetBlock() + kBlockSize);
  std::vector<uint8_t> image(SaveLoad::kMainDataCapacity, 0);
  SaveLoad::SaveStream s;
  s.Begin(image.data(), SaveLoad::kSaveTypeTopMenu);
  s.SetReading(true);
  s.Skip(SaveLoad::kMainDataCapacity - kStored + 1);
  native::testing::LogCapture logged;
  EXPECT_FALSE(loadBriefingBuffers(s));
  s.Rewind();
  s.SetReading(false);
  EXPECT_FALSE(loadBriefingBuffers(s));
  EXPECT_EQ(logged.Text(),
            "## loadBriefingBuffers - the save ends inside the campaign data\n"
            "## loadBriefingBuffers - not a reading stream\n");
  EXPECT_EQ(std::vector<uint8_t>(Briefing::GetBlock(), Briefing::GetBlock() + kBlockSize), before);
  EXPECT_EQ(Briefing::GetCapital(), 123456);
}

// The capital's gains count as earned; a loss that makes the total spent
// pass 1,499,999 unlocks achievement 32.
class CapitalTest : public CampaignSaveTest {
 protected:
  void SetUp() override {
    CampaignSaveTest::SetUp();
    ASSERT_TRUE(native::client::Init());
    ASSERT_TRUE(Network::StatsAndAchievements::Create());
  }
  void TearDown() override {
    Network::StatsAndAchievements::Release();
    native::client::Shutdown();
    CampaignSaveTest::TearDown();
  }
  testsupport::TempDataHome home_;
};

TEST_F(CapitalTest, GainsAreEarnedAndSpendingPastTheLimitUnlocksTheAchievement) {
  BriefingBuffer::UserWarRecord& record = GetUserWarRecord();
  // A new game takes the start capital (0 here) without spending it.
  Briefing::SetCapital(1600000);
  resetBriefingBuffers();
  EXPECT_EQ(Briefing::GetCapital(), 0);
  EXPECT_EQ(record.GetEarned(), 1600000u);
  EXPECT_FALSE(Network::StatsAndAchievements::Entry(32).achieved);
  record.Clear();

  Briefing::SetCapital(100);
  const uint64_t earned = record.GetEarned();
  Briefing::SetCapital(50);
  EXPECT_EQ(record.GetEarned(), earned);
  EXPECT_EQ(record.GetSpent(), earned - 50);

  Briefing::SetCapital(2000000000);  // clamped; the gain is what the capital rose by
  EXPECT_EQ(Briefing::GetCapital(), Briefing::kCapitalMax);
  EXPECT_EQ(record.GetEarned(), earned + (Briefing::kCapitalMax - 50));
  // Spent exactly at the limit: nothing yet.
  Briefing::SetCapital(static_cast<int32_t>(record.GetEarned() - 1499999));
  EXPECT_EQ(record.GetSpent(), 1499999u);
  EXPECT_FALSE(Network::StatsAndAchievements::Entry(32).achieved);
  Briefing::SetCapital(-5);
  EXPECT_EQ(Briefing::GetCapital(), 0);
  EXPECT_TRUE(Network::StatsAndAchievements::Entry(32).achieved);
  EXPECT_FALSE(Network::StatsAndAchievements::Entry(31).achieved);
}

}  // namespace
