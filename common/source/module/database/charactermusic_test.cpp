// Character music through the music assignments: own characters by their
// own index, the others by spec id (no own record ever read for them).

#include "common/source/module/database/charactermusic.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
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

}  // namespace
