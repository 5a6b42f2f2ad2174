// The event-movie player over the game's movie player: a movie source
// that produces numbered frames, the movie voice table and voice texts in
// a data folder read through the file layer, real HQA voice and music
// files played by the game's sound players on the engine's voice layer.

#include "common/source/module/movie/eventplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/voicekey.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/movie/MovieVoiceTable.pb.h"
#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/system/movie/voicetable.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/enginevoices.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "native/testsupport/logcapture.h"
#include "tools/hqaenc/hqaenc.h"

namespace Movie {
namespace {

constexpr char kLineA[] = "T0001C00001_B001";
constexpr char kLineB[] = "T0001C00002_M002";
constexpr char kBattleMovie[] = "data/movie/event/EVBTL001.umv";
constexpr char kChapterMovie[] = "data/movie/event/EVCPT001.umv";
constexpr char kPlainMovie[] = "data/movie/event/EVBTL002.umv";

std::string EventTone(float seconds) {
  std::vector<std::vector<float>> channels(
      1, std::vector<float>(static_cast<size_t>(seconds * 48000)));
  for (size_t i = 0; i < channels[0].size(); ++i)
    channels[0][i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(HqaEnc::Encode(channels, HqaEnc::Options{}, &out, &error)) << error;
  return std::string(out.begin(), out.end());
}

// What the player asked of its caption renderer.
struct CaptionRecord {
  std::string speaker;
  std::string text;
  int priority = 0;
  int draws = 0;
};

class RecordingSubtitles final : public ISubtitleRenderer {
 public:
  explicit RecordingSubtitles(CaptionRecord* record) : record_(record) {}
  void SetCaption(std::string speaker, std::string text) override {
    record_->speaker = std::move(speaker);
    record_->text = std::move(text);
  }
  void SetPriority(int priority) override { record_->priority = priority; }
  void SetPosition(float, float) override {}
  void Draw() override { ++record_->draws; }

 private:
  CaptionRecord* record_;
};

class EventPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MovieVoiceTablePb::MovieVoiceTable table;
    // EVBTL001: lines at 2 and 5, the music stops at 3, music 9 starts at 8.
    auto* battle = table.add_evbtl_movies();
    battle->set_key(1);
    auto* data = battle->mutable_value();
    data->set_start_bgm("RO2ROV004");
    data->set_bgm_stop_frame(3);
    data->set_bgm_start_frame(8);
    data->set_bgm("RO2ROV009");
    for (const auto& [frame, id] : {std::pair{2, kLineA}, std::pair{5, kLineB}}) {
      auto* voice = data->add_key_frame_voices();
      voice->set_frame(frame);
      voice->set_voice_id(id);
    }
    // EVCPT001: music 9 from frame 4; the stop at 6 comes after it.
    auto* chapter = table.add_evcpt_movies();
    chapter->set_key(1);
    chapter->mutable_value()->set_bgm_stop_frame(6);
    chapter->mutable_value()->set_bgm_start_frame(4);
    chapter->mutable_value()->set_bgm("RO2ROV009");
    folder_.Write(kVoiceTablePath, table.SerializeAsString());

    using LanguageTest::TableEntry;
    const std::string texts = LanguageTest::BuildTable(
        {{1, "T0001C00001"}, {2, "Ready for launch."}, {3, "T0001C00002"}, {4, "Two\nlines."}});
    folder_.Write(std::string(kEventVoiceFolder) + "text/" +
                      Language::GetFolderName(Language::GetLanguage()) + "text.tbl",
                  LanguageTest::BuildVoiceTable({{Database::VoiceKey::Parse(kLineA), 0, 1},
                                                 {Database::VoiceKey::Parse(kLineB), 2, 3}},
                                                texts));
    const std::string voice = EventTone(3.0f);
    for (const char* id : {kLineA, kLineB})
      folder_.Write(std::string(kEventVoiceFolder) + std::string(id, 11) + "/" + id + ".hqa",
                    voice);
    for (const char* music : {"RO2ROV007", "RO2ROV009"})
      folder_.Write(std::string("data/sound/bgm/") + music + ".hqa", voice);

    Sound::CreateChannelPlayers();
    LoadVoiceTable();
    ASSERT_TRUE(IsVoiceTableLoaded());
  }
  void TearDown() override {
    ReleaseVoiceTable();
    Sound::Finalize();
  }

  // One game frame: a server pass, the sound step, the player's update
  // and draw.
  static void Frame(Player& player) {
    mwAura_ExecuteMain();
    Sound::Update(1.0f / 60.0f);
    player.Update();
    player.Draw();
  }
  // Frames until the player's frame number reaches `frame`.
  static void RunTo(Player& player, int frame) {
    for (int i = 0; i < 200 && player.GetCurrentFrame() < frame; ++i) Frame(player);
    ASSERT_EQ(player.GetCurrentFrame(), frame);
  }

  ScriptTest::DataFolder folder_;
  SoundTest::EngineVoices voices_;
  testing::FrameSourceFactory movies_{{{kBattleMovie, testing::PlanarMovie(12)},
                                       {kChapterMovie, testing::PlanarMovie(12)},
                                       {kPlainMovie, testing::PlanarMovie(12)}},
                                      1};
  CaptionRecord captions_;
};

TEST_F(EventPlayerTest, LinesCaptionsAndMusicFollowTheFrames) {
  Sound::Specific::Bgm& music = Sound::Specific::GetBgm();
  ASSERT_GE(music.Play(7), 0);
  EventPlayer player(std::make_shared<RecordingSubtitles>(&captions_));
  player.SetPriority(90000);
  player.Open(kBattleMovie);
  EXPECT_EQ(player.GetStartBgmNumber(), 4);

  RunTo(player, 1);
  EXPECT_EQ(player.GetVoiceModule().GetChannel(), -1);
  EXPECT_EQ(captions_.draws, 0) << "no caption before the first line";
  RunTo(player, 2);
  const int first = player.GetVoiceModule().GetChannel();
  ASSERT_GE(first, 0);
  EXPECT_STREQ(Sound::Channels()[first].path,
               "data/sound/voice/EVM/T0001C00001/T0001C00001_B001.hqa");
  EXPECT_EQ(captions_.text, "Ready for launch.");
  EXPECT_EQ(captions_.priority, 90000);
  EXPECT_EQ(captions_.draws, 1);
  EXPECT_EQ(music.CurrentTrack(), 7) << "the music stops at frame 3";
  RunTo(player, 3);
  EXPECT_EQ(music.CurrentTrack(), -1);
  RunTo(player, 5);
  EXPECT_EQ(player.GetVoiceModule().GetVoiceId(), kLineB);
  EXPECT_EQ(captions_.text, "Two\nlines.");
  RunTo(player, 7);
  EXPECT_EQ(music.CurrentTrack(), -1);
  RunTo(player, 8);
  EXPECT_EQ(music.CurrentTrack(), 9);

  // Stopping the movie stops its line.
  const int second = player.GetVoiceModule().GetChannel();
  ASSERT_GE(second, 0);
  EXPECT_TRUE(Sound::Specific::GetVoice().IsPlaying(second));
  player.Stop();
  // It fades out over the voice player's fade.
  for (int i = 0; i < 120 && Sound::Specific::GetVoice().IsPlaying(second); ++i) {
    mwAura_ExecuteMain();
    Sound::Update(1.0f / 60.0f);
  }
  EXPECT_FALSE(Sound::Specific::GetVoice().IsPlaying(second));
}

TEST_F(EventPlayerTest, MusicStartedBeforeTheStopFrameIsNotStopped) {
  Sound::Specific::Bgm& music = Sound::Specific::GetBgm();
  EventPlayer player(std::make_shared<RecordingSubtitles>(&captions_));
  player.Open(kChapterMovie);
  RunTo(player, 4);
  EXPECT_EQ(music.CurrentTrack(), 9);
  RunTo(player, 10);
  EXPECT_EQ(music.CurrentTrack(), 9);
}

TEST_F(EventPlayerTest, AMovieWithoutAnEntryPlaysItsOwnSoundOnly) {
  Sound::Specific::Bgm& music = Sound::Specific::GetBgm();
  ASSERT_GE(music.Play(7), 0);
  for (bool tableLoaded : {true, false}) {
    SCOPED_TRACE(tableLoaded);
    if (!tableLoaded) {
      ReleaseVoiceTable();
      folder_.Write(kVoiceTablePath, "\x0A\x05");
      native::testing::LogCapture logged;
      LoadVoiceTable();
      ASSERT_FALSE(IsVoiceTableLoaded());
    }
    EventPlayer player(std::make_shared<RecordingSubtitles>(&captions_));
    player.Open(tableLoaded ? kPlainMovie : kBattleMovie);
    EXPECT_EQ(player.GetMovieData(), nullptr);
    EXPECT_EQ(player.GetStartBgmNumber(), -1);
    RunTo(player, 11);
    EXPECT_EQ(player.GetVoiceModule().GetChannel(), -1);
    EXPECT_EQ(captions_.draws, 0);
    EXPECT_EQ(music.CurrentTrack(), 7);
  }
}

TEST_F(EventPlayerTest, CaptionsCanBeHidden) {
  EventPlayer player(std::make_shared<RecordingSubtitles>(&captions_));
  player.SetShowCaptions(false);
  player.Open(kBattleMovie);
  RunTo(player, 2);
  EXPECT_EQ(captions_.text, "Ready for launch.") << "the caption is set all the same";
  EXPECT_EQ(captions_.draws, 0);
}

// A fixture's teardown may destroy a player whose movie still plays after
// the test's own movies have gone out of scope: the player's stop still
// finds the log of its source (a freed one is what the address sanitizer
// reports here).
TEST_F(EventPlayerTest, AMovieStillPlayingAfterItsMoviesAreGoneStopsIntoItsLog) {
  auto movies = std::make_unique<testing::FrameSourceFactory>(
      std::map<std::string, MovieInfo>{{kPlainMovie, testing::PlanarMovie(12)}}, 1);
  auto player = std::make_unique<EventPlayer>(std::make_shared<RecordingSubtitles>(&captions_));
  player->Open(kPlainMovie);
  RunTo(*player, 2);
  ASSERT_EQ(movies->Log().stops, 0);
  movies.reset();
  player.reset();
}

TEST(EventVoiceModuleTest, OnlyVoiceIdsOfTheirFormNameAFolder) {
  VoiceModule voices;
  const struct {
    const char* id;
    const char* path;
  } cases[] = {
      {"T0001C00001_B001", "data/sound/voice/EVM/T0001C00001/T0001C00001_B001.hqa"},
      {"g1300c00100xM123", "data/sound/voice/EVM/g1300c00100/g1300c00100xM123.hqa"},
      {"../../../etc/B01", ""},
      {"T0001C00001/B001", ""},
      {"T0001C00001_X001", ""},
      {"T0001C00001_B01", ""},
      {"T0001C00001_B0011", ""},
      {"T0001C00001_B0a1", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(voices.GetVoicePath(c.id), c.path) << c.id;
  // No voice texts loaded: no speaker, no text.
  std::string speaker = "x", text = "y";
  voices.GetVoiceText("T0001C00001_B001", &speaker, &text);
  EXPECT_EQ(speaker, "");
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace Movie
