#include "common/source/system/sound/menubgm.h"

#include <gtest/gtest.h>

#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"

namespace {

class MenuBgmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserBgm::Clear();
    UserBgm::Initialize();
  }
  void TearDown() override {
    UserBgm::Clear();
    Sound::Finalize();
  }
};

TEST_F(MenuBgmTest, SlotsPlayTheAssignedGameTrackElseTheirDefault) {
  UserBgm::MusicSlot* series = UserBgm::GetMenuSlots();
  series[3].source = 300u << 2;                             // an assigned game track
  series[4].source = (301u << 2) | UserBgm::kGameTrackAlt;  // the other game-track kind
  series[5].source = (7u << 2) | UserBgm::kUserTrack;       // the player's own file
  series[6].source = 302u << 2;
  series[6].active = 0;  // switched off
  UserBgm::GetSceneSlot(1)->source = 400u << 2;
  struct Case {
    int (*number)(int);
    int slot;
    int want;
  };
  const Case cases[] = {
      {Sound::SeriesBgmNumber, 0, 51},  {Sound::SeriesBgmNumber, 12, 272},
      {Sound::SeriesBgmNumber, 3, 300}, {Sound::SeriesBgmNumber, 4, 301},
      {Sound::SeriesBgmNumber, 5, 143}, {Sound::SeriesBgmNumber, 6, 149},
      {Sound::SeriesBgmNumber, 13, -1}, {Sound::SeriesBgmNumber, -1, -1},
      {Sound::MenuBgmNumber, 0, 5},     {Sound::MenuBgmNumber, 1, 400},
      {Sound::MenuBgmNumber, 7, 25},    {Sound::MenuBgmNumber, 8, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.number(c.slot), c.want) << c.slot;

  // Playing goes through the music player, which remembers the track.
  EXPECT_GE(Sound::PlaySeriesBgm(3), 0);
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), 300);
  EXPECT_GE(Sound::PlayMenuBgm(0), 0);
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), 5);
  EXPECT_EQ(Sound::PlaySeriesBgm(13), -1);
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), 5);
}

}  // namespace
