#include "common/source/system/sound/userbgmplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/mp3builder.h"
#include "common/source/system/sound/userbgm.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/testsupport/logcapture.h"

namespace {

// A stored path that leaves the music folder is never played nor looked
// for, although the file it names is there: a damaged or hostile system
// data cannot lead playback anywhere else. Names that merely contain dots
// stay inside.
TEST(UserBgmPlayPathTest, APathLeavingTheMusicFolderIsRefusedWithOneDiagnostic) {
  dav::filesystem::test::TempFolder top;
  top.WriteFile("outside.mp3", SoundTest::SilentMpegAudio(2, true));
  top.WriteFile("music/Album/..song.mp3", SoundTest::SilentMpegAudio(2, true));
  top.WriteFile("music/Album/song.mp3", SoundTest::SilentMpegAudio(2, true));
  const std::string outside = top.Path() + "/outside.mp3";
  struct Case {
    std::string path;
    bool plays;
  };
  const Case cases[] = {
      {"Album/song.mp3", true},
      {"Album/..song.mp3", true},  // a name beginning with dots
      {"../outside.mp3", false},
      {"Album/../../outside.mp3", false},
      {"Album\\..\\..\\outside.mp3", false},  // the library's other separator
      {"Album/..", false},
      {outside, false},  // absolute
      {"\\outside.mp3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UserBgm::Clear();
    UserBgm::Initialize();
    std::snprintf(UserBgm::GetMusicRoot(), 1024, "%s/music/", top.Path().c_str());
    UserBgm::UserMusicEntry& entry = UserBgm::GetUserMusicList()[5];
    std::snprintf(entry.path, sizeof(entry.path), "%s", c.path.c_str());
    entry.volume = 1.0f;
    EXPECT_EQ(UserBgm::IsInsideMusicFolder(entry.path, sizeof(entry.path)), c.plays);

    native::testing::LogCapture log;
    const int channel = UserBgm::PlayUserTrack(5);
    EXPECT_EQ(channel >= 0, c.plays);
    EXPECT_EQ(log.Messages().size(), c.plays ? 0u : 1u) << log.Text();
    if (!c.plays) {
      EXPECT_TRUE(log.Contains("## UserBgm::PlayUserTrack - entry 5")) << log.Text();
    }

    // Loading the system data looks for the files of active assignments:
    // one outside is set aside without being looked for, remembering its
    // path, and said once.
    UserBgm::MusicSlot* slot = UserBgm::GetSceneSlot(2);
    slot->source = 5u << 2 | UserBgm::kUserTrack;
    slot->active = 1;
    UserBgm::GetMenuSlots()[0] = *slot;
    log.Clear();
    UserBgm::CheckMissingFiles();
    EXPECT_EQ(slot->active != 0, c.plays);
    EXPECT_EQ(UserBgm::GetMenuSlots()[0].active != 0, c.plays);
    if (!c.plays) {
      EXPECT_EQ(std::string(slot->rememberedPath), c.path);
      ASSERT_EQ(log.Messages().size(), 1u) << log.Text();
      EXPECT_TRUE(log.Contains("2 assignments name a file outside the music folder"));
    } else {
      EXPECT_TRUE(log.Messages().empty()) << log.Text();
    }
    Sound::Finalize();
  }
  UserBgm::Clear();
}

}  // namespace
