// Character music through the music assignments: own characters by their
// own index, the others by spec id (no own record ever read for them); and
// the master data the assignments read from the loaded tables.

#include "common/source/module/database/charactermusic.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmplay.h"

namespace {

using namespace GameStateTest;
using Military::Character;

class CharacterMusicTest : public GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    UserBgm::Clear();
    UserBgm::Initialize();
  }
  void TearDown() override {
    UserBgm::Clear();
    Sound::Finalize();
    GameStateFixture::TearDown();
  }
  // The store's bytes of a spec id.
  static std::vector<uint8_t> Bytes(const SpecId& id) {
    std::vector<uint8_t> out(8);
    for (int i = 0; i < 4; ++i) {
      out[i] = static_cast<uint8_t>(id.series >> (8 * i));
      out[4 + i] = static_cast<uint8_t>(id.second >> (8 * i));
    }
    return out;
  }
};

TEST_F(CharacterMusicTest, OwnCharactersUseTheirRecordAndOthersTheirSpecIdsRecord) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  // Not an own character: the record with its spec id (a free record
  // filled here), never an own record.
  Character* pilot = NewMember(kUnit, kPilot)->getPilot();
  ASSERT_FALSE(pilot->isMyCharacter());
  UserBgm::CharacterMusicRecord& other = UserBgm::GetCharacterRecords()[25];
  const std::vector<uint8_t> id = Bytes(kPilot);
  std::copy(id.begin(), id.end(), other.specId);
  other.slots[2] = UserBgm::MusicSlot{44u * 4 + UserBgm::kGameTrackAlt, 1};
  // The own records all hold kind 1 here: reading one would play 55.
  for (int r = 0; r < UserBgm::kOwnCharacterRecords; ++r)
    for (UserBgm::MusicSlot& slot : UserBgm::GetCharacterRecords()[r].slots)
      slot = UserBgm::MusicSlot{55u * 4 + UserBgm::kGameTrackAlt, 1};
  ASSERT_GE(Database::PlayCharacterMusic(pilot, 2, false), 0);
  EXPECT_EQ(bgm.CurrentTrack(), 44);
  ASSERT_GE(Database::PlayBattleMusic(pilot, 2), 0);
  EXPECT_EQ(UserBgm::GetCurrentSlot(), &other.slots[2]);
  other.slots[2] = UserBgm::MusicSlot{44u * 4, 1};  // kind 0: the caller's default
  EXPECT_EQ(Database::PlayBattleMusic(pilot, 2), -1);
  EXPECT_EQ(UserBgm::GetCurrentSlot(), nullptr);

  // Own character 3: its record's slot, or its own default (12) for kind 0.
  std::vector<uint8_t> records(Database::kMyCharacterCount * Database::BBMyCharacterParam::kSize);
  Database::SetMyCharacterSection(records.data());
  Database::GetMyCharacterParam(3).Data()[Database::BBMyCharacterParam::kMusicNumberOffset] = 12;
  Character* own = Pool(0)->getMyCharacter(3);
  own->flags |= Military::kInUse;
  own->setSpec(Database::FindCharacterSpec(kPilot), false);
  ASSERT_EQ(own->getMyIndex(), 3);
  ASSERT_GE(Database::PlayCharacterMusic(own, 0, false), 0);
  EXPECT_EQ(bgm.CurrentTrack(), 55);
  ASSERT_GE(Database::PlayBattleMusic(own, 0), 0);
  EXPECT_EQ(UserBgm::GetCurrentSlot(), &UserBgm::GetCharacterRecords()[3].slots[0]);
  UserBgm::GetCharacterRecords()[3].slots[0].source = 0;
  ASSERT_GE(Database::PlayCharacterMusic(own, 0, false), 0);
  EXPECT_EQ(bgm.CurrentTrack(), 12);
  EXPECT_EQ(Database::PlayCharacterMusic(nullptr, 0, false), -1);
  EXPECT_EQ(Database::PlayBattleMusic(nullptr, 0), -1);
  Database::SetMyCharacterSection(nullptr);
}

// Three characters (bit 0 of the flag byte set on the first and the
// last) and two runs of own-character parts whose flags, keys and start
// times differ.
const SpecId kMusicA = Database::MakeSpecId("G1300C00100");
const SpecId kNoMusicB = Database::MakeSpecId("G1300C00200");
const SpecId kMusicC = Database::MakeSpecId("G1400C00100");

std::string MusicCharacters() {
  using DatabaseTest::Image;
  Image t = DatabaseTest::TableHeader(Database::kCharacterSpecList, 28);
  const struct {
    SpecId id;
    uint16_t music;
    uint8_t flags;
  } specs[] = {{kMusicA, 12, 1}, {kNoMusicB, 20, 2}, {kMusicC, 30, 3}};
  size_t at = 28;
  for (const auto& c : specs) {
    t.Id(at, c.id).U16(at + 66, c.music).U8(at + 108, c.flags);
    at += Database::CharacterSpec::kSize;
  }
  // No generic character, no tension table.
  t.S32(8, 3).S32(16, static_cast<int32_t>(at)).S32(20, static_cast<int32_t>(at)).S32(at, 0);
  return t.Bytes();
}

std::string MusicParts() {
  using DatabaseTest::Image;
  Image t = DatabaseTest::TableHeader(Database::kMyCharaPartsList, 40 + 5 * 20);
  t.S32(20, 3).S32(24, 2).S32(28, 40).S32(32, 40).S32(36, 40);
  const struct {
    int16_t key;
    float start;
    uint8_t flags;
  } parts[] = {{7, 2.5f, 1}, {8, 1.0f, 3}, {9, 0.0f, 0}, {-2, 0.25f, 5}, {11, 4.0f, 2}};
  size_t at = 40;
  for (const auto& p : parts) {
    t.U32(at + 8, std::bit_cast<uint32_t>(p.start))
        .U16(at + 12, static_cast<uint16_t>(p.key))
        .U8(at + 18, p.flags);
    at += Database::MyCharaPart::kSize;
  }
  return t.Bytes();
}

class MusicMasterDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DatabaseTest::WriteResidentFiles(folder_, {{Database::kCharacterSpecList, MusicCharacters()},
                                               {Database::kMyCharaPartsList, MusicParts()}});
    ASSERT_TRUE(Database::loadResidentData());
    UserBgm::Clear();
    UserBgm::SetMasterData(&Database::GetMusicMasterData());
  }
  void TearDown() override {
    UserBgm::SetMasterData(nullptr);
    UserBgm::Clear();
    Sound::Finalize();
    Database::ReleaseResidentData();
  }
  static std::vector<uint8_t> Bytes(const SpecId& id) {
    std::vector<uint8_t> out(8);
    for (int i = 0; i < 4; ++i) {
      out[i] = static_cast<uint8_t>(id.series >> (8 * i));
      out[4 + i] = static_cast<uint8_t>(id.second >> (8 * i));
    }
    return out;
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(MusicMasterDataTest, TheTablesBuildTheMusicRecordsAndStartPositions) {
  UserBgm::Initialize();
  // Parts with bit 0 set and bit 1 clear, over both runs, keys
  // sign-extended; other bits do not matter.
  const UserBgm::MyCharaTrack* tracks = UserBgm::GetMyCharaTracks();
  EXPECT_EQ(tracks[0].track, 7);
  EXPECT_EQ(tracks[1].track, -2);
  EXPECT_EQ(tracks[2].track, 0);
  // The flagged characters in table order, each with its music number.
  const UserBgm::CharacterMusicRecord* records = UserBgm::GetCharacterRecords();
  const struct {
    SpecId id;
    uint32_t track;
  } expected[] = {{kMusicA, 12}, {kMusicC, 30}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    const UserBgm::CharacterMusicRecord& record = records[UserBgm::kOwnCharacterRecords + i];
    EXPECT_EQ(std::vector<uint8_t>(record.specId, record.specId + 8), Bytes(expected[i].id)) << i;
    for (const UserBgm::MusicSlot& slot : record.slots) {
      EXPECT_EQ(slot.source, expected[i].track * 4) << i;
      EXPECT_EQ(slot.active, 1) << i;
    }
  }
  EXPECT_EQ(UserBgm::FindCharacterRecord(Bytes(kNoMusicB).data()), nullptr);
  EXPECT_EQ(records[UserBgm::kOwnCharacterRecords + 2].specId[0], 0);

  // Start times by key, of any entry; defaults of any known character.
  const UserBgm::MasterData& data = Database::GetMusicMasterData();
  const struct {
    int32_t track;
    bool found;
    float seconds;
  } starts[] = {{7, true, 2.5f},   {8, true, 1.0f},      {-2, true, 0.25f},
                {10, false, 0.0f}, {65543, false, 0.0f}, {-65538, false, 0.0f}};
  for (const auto& c : starts) {
    float seconds = -1.0f;
    EXPECT_EQ(data.MyCharaStartSeconds(c.track, &seconds), c.found) << c.track;
    if (c.found) {
      EXPECT_EQ(seconds, c.seconds) << c.track;
    }
  }
  int32_t track = 0;
  EXPECT_TRUE(data.CharacterDefaultTrack(Bytes(kNoMusicB).data(), &track));
  EXPECT_EQ(track, 20);
  EXPECT_FALSE(
      data.CharacterDefaultTrack(Bytes(Database::MakeSpecId("G1300C00900")).data(), &track));

  // An assignment of a parts track plays from the entry's start time when
  // the track list says so.
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  UserBgm::GetCharacterRecords()[UserBgm::kOwnCharacterRecords].slots[4] =
      UserBgm::MusicSlot{7u * 4 + UserBgm::kMyCharaTrack, 1};
  for (const uint8_t fromStart : {1, 0}) {
    UserBgm::GetMyCharaTracks()[0].fromStartPosition = fromStart;
    const int channel = UserBgm::PlayCharacterMusicById(Bytes(kMusicA).data(), 4, false);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(bgm.CurrentTrack(), 7);
    EXPECT_EQ(Sound::Channels()[channel].startPosition, fromStart ? 2500.0f : 0.0f);
    bgm.StopAll();  // the same track again would go on playing
  }
}

TEST_F(MusicMasterDataTest, WithoutTheTablesThereIsNoMasterData) {
  Database::ReleaseResidentData();
  const UserBgm::MasterData& data = Database::GetMusicMasterData();
  EXPECT_TRUE(data.MyCharaTracks().empty());
  EXPECT_TRUE(data.MusicCharacters().empty());
  float seconds = 0.0f;
  int32_t track = 0;
  EXPECT_FALSE(data.MyCharaStartSeconds(7, &seconds));
  EXPECT_FALSE(data.CharacterDefaultTrack(Bytes(kMusicA).data(), &track));
  UserBgm::Initialize();
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[0].track, 0);
  EXPECT_EQ(UserBgm::GetCharacterRecords()[UserBgm::kOwnCharacterRecords].specId[0], 0);
}

}  // namespace
