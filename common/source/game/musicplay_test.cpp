// The music assignments in the running game: the game's own start-up on
// the sample data fills the music tables from the master data, a
// character's assignment plays its track on a music channel of the game's
// channel pool, and the system data keeps the assignment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/database/charactermusic.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"

namespace {

// The sample master data: the characters whose flag byte has bit 0 set,
// in table order with their music numbers, and the one own-character
// parts track with settings that is listed, with its start time.
struct MusicCharacter {
  const char* id;
  uint32_t music;
};
constexpr MusicCharacter kMusicCharacters[] = {
    {"G1300C00100", 3}, {"G1300C00200", 4}, {"G1300C00300", 5}};
constexpr uint32_t kPartsTrack = 1;
constexpr float kPartsTrackStartMilliseconds = 1500.0f;
constexpr int kFirstOther = UserBgm::kOwnCharacterRecords;

std::vector<uint8_t> IdBytes(const char* text) {
  const Database::SpecId id = Database::ParseSpecId(text);
  std::vector<uint8_t> out(8);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(id.series >> (8 * i));
    out[4 + i] = static_cast<uint8_t>(id.second >> (8 * i));
  }
  return out;
}

std::vector<uint8_t> RecordId(const UserBgm::CharacterMusicRecord& record) {
  return std::vector<uint8_t>(record.specId, record.specId + 8);
}

class MusicPlayTest : public GameTest::PlaySession {
 protected:
  void SetUp() override { StartGame("data/resident/CharacterSpecList_ps.pkd"); }
  void TearDown() override {
    PlaySession::TearDown();
    UserBgm::Clear();  // what the start-up built
  }

  // The start-up's tables, from the master data: the parts track, and one
  // record per music character with its music in every slot, active.
  static void ExpectBuiltTables() {
    const UserBgm::MyCharaTrack* tracks = UserBgm::GetMyCharaTracks();
    EXPECT_EQ(tracks[0].track, static_cast<int32_t>(kPartsTrack));
    EXPECT_EQ(tracks[1].track, 0);
    const UserBgm::CharacterMusicRecord* records = UserBgm::GetCharacterRecords();
    for (size_t i = 0; i < std::size(kMusicCharacters); ++i) {
      const UserBgm::CharacterMusicRecord& record = records[kFirstOther + i];
      SCOPED_TRACE(kMusicCharacters[i].id);
      EXPECT_EQ(RecordId(record), IdBytes(kMusicCharacters[i].id));
      for (int s = 0; s < UserBgm::kSituationCount; ++s) {
        if (i == 1 && s == 2) continue;  // the test's assignment
        EXPECT_EQ(record.slots[s].source, kMusicCharacters[i].music * 4) << s;
        EXPECT_EQ(record.slots[s].active, 1) << s;
      }
    }
    EXPECT_EQ(RecordId(records[kFirstOther + std::size(kMusicCharacters)]),
              std::vector<uint8_t>(8, 0));
  }

  // Starts the channel's request (the sound step of a frame) and waits on
  // the engine's server until its player has played samples: false on a
  // player error or when none are played within a generous bound.
  static bool Plays(int channel) {
    Sound::Update(0.0f);
    MwAuraPlayer* player = Sound::Channels()[channel].player;
    if (player == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (mwAuraPlayer_GetStatus(player) == MW_AURA_PLAYER_STATUS_ERROR) return false;
      int32_t rate = 0;
      if (mwAuraPlayer_GetNumPlayedSamples(player, &rate) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST_F(MusicPlayTest, TheStartUpFillsTheTablesAndACharactersAssignmentPlaysAndIsKept) {
  ASSERT_EQ(UserBgm::GetMasterData(), &Database::GetMusicMasterData());
  ExpectBuiltTables();

  // The second music character's situation 2 gets the parts track, from
  // its start time; a character of that spec in an enemy pool plays it.
  UserBgm::CharacterMusicRecord* records = UserBgm::GetCharacterRecords();
  UserBgm::MusicSlot& assigned = records[kFirstOther + 1].slots[2];
  assigned = UserBgm::MusicSlot{kPartsTrack * 4 + UserBgm::kMyCharaTrack, 1};
  UserBgm::GetMyCharaTracks()[0].fromStartPosition = 1;
  Military::Character* pilot = Military::Buffers::get(1)->allocCharacter();
  ASSERT_NE(pilot, nullptr);
  pilot->setSpec(Database::FindCharacterSpecExactByText(kMusicCharacters[1].id), false);
  ASSERT_FALSE(pilot->isMyCharacter());
  const int channel = Database::PlayBattleMusic(pilot, 2);
  ASSERT_GE(channel, 0);
  EXPECT_EQ(UserBgm::GetCurrentSlot(), &assigned);
  EXPECT_EQ(Sound::Owners()[channel].kind, Sound::ChannelKind::kBgm);
  EXPECT_STREQ(Sound::Channels()[channel].path, "data/sound/bgm/RO2ROV001.hqa");
  EXPECT_EQ(Sound::Channels()[channel].startPosition, kPartsTrackStartMilliseconds);
  EXPECT_TRUE(Plays(channel));

  // Saved, the tables emptied and the third character's record dropped
  // (as in a save from before that character had music), loaded back: the
  // assignment stays, the character gets its record again, nothing twice.
  records[kFirstOther + 2] = UserBgm::CharacterMusicRecord{};
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeSystem);
  ASSERT_EQ(SaveLoad::SaveSystemData(out), SaveLoad::kSaveTypeSystem);
  std::vector<uint8_t> image(out.GetBuffer(), out.GetBuffer() + out.GetCapacity());
  UserBgm::Clear();
  SaveLoad::SaveStream in;
  in.Begin(image.data(), SaveLoad::kSaveTypeSystem);
  ASSERT_EQ(SaveLoad::LoadSystemData(in), SaveLoad::kSaveTypeSystem);
  ExpectBuiltTables();
  EXPECT_EQ(assigned.source, kPartsTrack * 4 + UserBgm::kMyCharaTrack);
  EXPECT_EQ(assigned.active, 1);
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[0].fromStartPosition, 1);
}

}  // namespace
