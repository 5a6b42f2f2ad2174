#include "common/source/system/sound/menubgm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/mp3builder.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmplay.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"

namespace {

// Own-character parts track 40 starts 12.5 s in; no other track has an
// entry.
class PartsCatalogue : public UserBgm::MasterData {
 public:
  std::vector<int32_t> MyCharaTracks() const override { return {40, 41}; }
  std::vector<UserBgm::MusicCharacter> MusicCharacters() const override { return {}; }
  bool MyCharaStartSeconds(int32_t track, float* seconds) const override {
    if (track != 40) return false;
    *seconds = 12.5f;
    return true;
  }
};

class MenuBgmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserBgm::Clear();
    UserBgm::SetMasterData(&catalogue_);
    UserBgm::Initialize();
    UserBgm::GetMyCharaTracks()[0].fromStartPosition = 1;  // 40 plays from its start position
    UserBgm::GetMyCharaTracks()[1].fromStartPosition = 1;  // 41 has no parts entry
    std::snprintf(UserBgm::GetMusicRoot(), 1024, "%s/", root_.Path().c_str());
    root_.WriteFile("Album/song.mp3", SoundTest::SilentMpegAudio(2, true));
    root_.WriteFile("Album/notes.mp3", "RIFF....WAVEfmt ");
    AddEntry(2, "Album/song.mp3", 0.7f);
    AddEntry(3, "Album/gone.mp3", 1.0f);  // its file is not there
    AddEntry(4, "Album/notes.mp3", 1.0f);
  }
  void TearDown() override {
    UserBgm::Clear();
    UserBgm::SetMasterData(nullptr);
    UserBgm::SetCustomMusicOn(true);
    Sound::Finalize();
  }
  static void AddEntry(int index, const char* path, float volume) {
    UserBgm::UserMusicEntry& e = UserBgm::GetUserMusicList()[index];
    std::snprintf(e.path, sizeof(e.path), "%s", path);
    e.volume = volume;
    e.startMilliseconds = 5000.0f;  // user files always play from their beginning
  }

  PartsCatalogue catalogue_;
  dav::filesystem::test::TempFolder root_;
};

TEST_F(MenuBgmTest, EverySlotKindPlaysItsAssignmentAndUnplayableOnesTheDefault) {
  struct Case {
    const char* what;
    uint32_t kind;
    uint32_t number;
    uint8_t active;
    int wantTrack;    // current track afterwards (-1: a file by path)
    float wantStart;  // milliseconds
    const char* wantName;
  };
  const Case cases[] = {
      {"game track", UserBgm::kGameTrack, 300, 1, 300, 0.0f, "RO2ROV300.hqa"},
      {"other game-track kind", UserBgm::kGameTrackAlt, 301, 1, 301, 0.0f, "RO2ROV301.hqa"},
      {"parts track from its start", UserBgm::kMyCharaTrack, 40, 1, 40, 12500.0f, "RO2ROV040.hqa"},
      {"parts track without entry", UserBgm::kMyCharaTrack, 41, 1, 41, 0.0f, "RO2ROV041.hqa"},
      {"parts track not listed", UserBgm::kMyCharaTrack, 42, 1, 42, 0.0f, "RO2ROV042.hqa"},
      {"own file", UserBgm::kUserTrack, 2, 1, -1, 0.0f, "song.mp3"},
      {"own file gone", UserBgm::kUserTrack, 3, 1, 0, 0.0f, nullptr},
      {"own file not MP3", UserBgm::kUserTrack, 4, 1, 0, 0.0f, nullptr},
      {"empty list entry", UserBgm::kUserTrack, 9, 1, 0, 0.0f, nullptr},
      {"switched off", UserBgm::kGameTrack, 302, 0, 0, 0.0f, nullptr},
  };
  // Series slot 5 (default 143) and scene slot 1 (default 15).
  struct Target {
    UserBgm::MusicSlot* slot;
    int (*play)(int);
    int index;
    int fallback;
  };
  const Target targets[] = {{&UserBgm::GetMenuSlots()[5], Sound::PlaySeriesBgm, 5, 143},
                            {UserBgm::GetSceneSlot(1), Sound::PlayMenuBgm, 1, 15}};
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  for (const Target& t : targets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " at slot " << t.index);
      Sound::Finalize();
      t.slot->source = (c.number << 2) | c.kind;
      t.slot->active = c.active;
      const int channel = t.play(t.index);
      ASSERT_GE(channel, 0);
      const Sound::Channel& ch = Sound::Channels()[channel];
      if (c.wantName == nullptr) {
        EXPECT_EQ(bgm.CurrentTrack(), t.fallback);
        continue;
      }
      EXPECT_EQ(bgm.CurrentTrack(), c.wantTrack);
      EXPECT_EQ(std::filesystem::path(ch.path).filename().string(), c.wantName);
      EXPECT_FLOAT_EQ(ch.startPosition, c.wantStart);
      if (c.kind == UserBgm::kUserTrack) {
        EXPECT_GE(channel, Sound::kFirstUserMusicChannel);
        EXPECT_EQ(std::string(ch.path), root_.Path() + "/Album/song.mp3");
        EXPECT_FLOAT_EQ(ch.playVolume, 0.7f);
        EXPECT_TRUE(ch.loop.load());
      } else {
        EXPECT_LE(channel, Sound::kLastStreamChannel);
      }
    }
  }
  // The player's own parameters are untouched by an own file's volume.
  EXPECT_FLOAT_EQ(bgm.GetParams().playVolume, 1.0f);
  EXPECT_FALSE(bgm.GetParams().loop);

  // With the options' custom music off every slot plays its default.
  Sound::Finalize();
  UserBgm::SetCustomMusicOn(false);
  UserBgm::GetMenuSlots()[5].source = 300u << 2;
  UserBgm::GetMenuSlots()[5].active = 1;
  ASSERT_GE(Sound::PlaySeriesBgm(5), 0);
  EXPECT_EQ(bgm.CurrentTrack(), 143);

  // Outside the store nothing plays.
  EXPECT_EQ(Sound::PlaySeriesBgm(13), -1);
  EXPECT_EQ(Sound::PlaySeriesBgm(-1), -1);
  EXPECT_EQ(Sound::PlayMenuBgm(8), -1);
  EXPECT_EQ(bgm.CurrentTrack(), 143);
}

TEST_F(MenuBgmTest, ForcedCrossfadeHoldsForOnePlayOnly) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.SetCrossfade(false, 1.5f);
  const int first = bgm.Play(10);
  UserBgm::MusicSlot slot;
  slot.source = 11u << 2;
  slot.active = 1;
  const int second = UserBgm::PlaySlotCrossfade(&slot);
  ASSERT_GE(second, 0);
  const auto& ch = Sound::Channels();
  EXPECT_TRUE(ch[first].IsStopping());
  EXPECT_FLOAT_EQ(ch[first].fadeOutTime, 1.5f);
  EXPECT_FLOAT_EQ(ch[second].fadeInTime, 1.5f);
  EXPECT_FALSE(bgm.IsCrossfade()) << "the setting is put back";

  // Without forcing: the old music fades with the player's own 0.5 s and
  // the new one starts at once.
  slot.source = 12u << 2;
  const int third = UserBgm::PlaySlot(&slot, false);
  EXPECT_FLOAT_EQ(ch[second].fadeOutTime, 0.5f);
  EXPECT_FLOAT_EQ(ch[third].fadeInTime, 0.0f);

  // The editor's previews force it too; a refused file leaves the setting.
  const int user = UserBgm::PlayUserTrackCrossfade(2);
  ASSERT_GE(user, Sound::kFirstUserMusicChannel);
  EXPECT_FLOAT_EQ(ch[user].fadeInTime, 1.5f);
  EXPECT_FLOAT_EQ(ch[user].startPosition, 0.0f);
  EXPECT_EQ(UserBgm::PlayUserTrackCrossfade(4), -1);
  EXPECT_FALSE(bgm.IsCrossfade());
  const int preview = UserBgm::PlayMyCharaTrack(40, true);
  EXPECT_FLOAT_EQ(ch[preview].startPosition, 12500.0f);
  EXPECT_FLOAT_EQ(ch[preview].fadeInTime, 1.5f);
  EXPECT_FLOAT_EQ(ch[UserBgm::PlayMyCharaTrack(41, false)].startPosition, 0.0f);

  slot.active = 0;
  EXPECT_EQ(UserBgm::PlaySlot(&slot, true), -1);
  EXPECT_EQ(UserBgm::PlaySlot(nullptr, false), -1);
  EXPECT_EQ(UserBgm::PlayUserTrack(-1), -1);
  EXPECT_EQ(UserBgm::PlayUserTrack(UserBgm::kUserMusicCount), -1);
  EXPECT_FALSE(bgm.IsCrossfade());
}

}  // namespace
