// The map's event movie through the map placeholder's own path: a movie
// row of the map's dialogue log, chosen with the buttons, replays the
// movie with its voice line and caption; a movie source that produces
// numbered frames stands for the decoder, the voice table, voice texts
// and the voice file are real files read through the file layer.

#include "common/source/module/flow/mapmovie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/flow/placeholderscene.h"
#include "common/source/module/movie/eventplayer.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/movie/MovieVoiceTable.pb.h"
#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/system/movie/voicetable.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/enginevoices.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "native/testsupport/logcapture.h"
#include "tools/hqaenc/hqaenc.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/moviesample/samplemovies.h"

namespace GameFlow {
namespace {

using CommonLayout::Backlog;

constexpr char kMovieLine[] = "T0001C00001_B001";

std::string MapMovieTone(float seconds) {
  std::vector<std::vector<float>> channels(
      1, std::vector<float>(static_cast<size_t>(seconds * 48000)));
  for (size_t i = 0; i < channels[0].size(); ++i)
    channels[0][i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(HqaEnc::Encode(channels, HqaEnc::Options{}, &out, &error)) << error;
  return std::string(out.begin(), out.end());
}

TEST(MapMovieTest, MovieNamesAndBadOnesEndAtOnce) {
  EXPECT_EQ(MapMovie::MakeMovieName(1, 0), "EVBTL001");
  EXPECT_EQ(MapMovie::MakeMovieName(12, 1), "EVCPT012");
  const struct {
    int32_t number, kind;
    const char* said;
  } bad[] = {
      {0, 0, "ムービーの番号(0)"}, {-3, 1, "ムービーの番号(-3)"}, {5, 2, "ムービーの種類(2)"}};
  for (const auto& c : bad) {
    native::testing::LogCapture logged;
    MapMovie movie(c.number, c.kind);
    movie.Start();
    EXPECT_NE(logged.Text().find(c.said), std::string::npos) << logged.Text();
    EXPECT_EQ(movie.GetEndState(), BaseTaskHandler::kEndRequested);
    EXPECT_EQ(movie.GetPlayer(), nullptr);
    movie.End();
    EXPECT_FALSE(Movie::IsVoiceTableLoaded());
  }
}

class MapMovieReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MovieVoiceTablePb::MovieVoiceTable table;
    auto* pair = table.add_evbtl_movies();
    pair->set_key(1);
    pair->mutable_value()->set_bgm_stop_frame(-1);
    auto* voice = pair->mutable_value()->add_key_frame_voices();
    voice->set_frame(3);
    voice->set_voice_id(kMovieLine);
    folder_.Write(Movie::kVoiceTablePath, table.SerializeAsString());
    folder_.Write(std::string(Movie::kEventVoiceFolder) + "text/" +
                      Language::GetFolderName(Language::GetLanguage()) + "text.tbl",
                  LanguageTest::BuildVoiceTable(
                      {{Database::VoiceKey::Parse(kMovieLine), 0, 1}},
                      LanguageTest::BuildTable({{1, "T0001C00001"}, {2, "Ready for launch."}})));
    folder_.Write("data/sound/voice/EVM/T0001C00001/T0001C00001_B001.hqa", MapMovieTone(3.0f));
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameFlags::Clear(false);
    Backlog::ClearHeldEntries();
    Sound::CreateChannelPlayers();
    const std::string package = LayoutSample::BuildBacklogPackage();
    LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                              package.size(), Backlog::kPackageName);
  }
  void TearDown() override {
    TakeLoadedMapState();
    Backlog::ClearHeldEntries();
    GameFlags::Clear(false);
    GameState::releasePools();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Sound::Finalize();
  }

  ScriptTest::DataFolder folder_;
  SoundTest::EngineVoices voices_;
  Movie::testing::FrameSourceFactory movies_{
      {{"data/movie/event/EVBTL001.umv", Movie::testing::PlanarMovie(12)}}, 1};
};

TEST_F(MapMovieReplayTest, AMovieRowOfTheLogReplaysTheMovieWithItsVoiceAndCaption) {
  PlaceholderScene scene(Scene::kTacticalMap);
  struct EndAtExit {
    PlaceholderScene& scene;
    ~EndAtExit() { scene.End(); }
  } endAtExit{scene};
  scene.Start();
  PlaceholderMap* map = scene.GetMap();
  ASSERT_NE(map, nullptr);
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  auto frame = [&](uint32_t triggered) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    mwAura_ExecuteMain();
    Sound::Update(0.05f);
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.05f);
    scene.Update(TaskUpdateParam{&buttons, &mouse, 0.05f});
    scene.Draw();
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (map->GetBacklog()->GetLog().GetState() != Backlog::kClosed &&
         std::chrono::steady_clock::now() < until) {
    frame(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(map->GetBacklog()->GetLog().GetState(), Backlog::kClosed);
  map->GetBacklog()->AddMovie(MapMovie::kKindBattle, 1);

  frame(Input::kShowDetail);
  for (int i = 0; i < 20 && !map->GetBacklog()->GetLog().IsFullyShown(); ++i) frame(0);
  ASSERT_TRUE(map->IsLogShowing());
  // The newest row, the movie, is selected: Confirm replays it.
  frame(Input::kConfirm);
  for (int i = 0; i < 20 && map->IsLogShowing(); ++i) frame(Input::kCancel * (i > 0));
  ASSERT_NE(map->GetMovie(), nullptr);
  EXPECT_FALSE(map->PlayMovie(1, MapMovie::kKindBattle)) << "one movie at a time";
  EXPECT_TRUE(Movie::IsVoiceTableLoaded());

  // Dark, then the movie plays: its line at frame 3 with its caption.
  const MapMovie* movie = map->GetMovie();
  for (int i = 0; i < 40 && movie->GetStep() != MapMovie::kPlaying; ++i) frame(0);
  ASSERT_EQ(movie->GetStep(), MapMovie::kPlaying);
  for (int i = 0; i < 40 && movie->GetPlayer()->GetCurrentFrame() < 3; ++i) frame(0);
  ASSERT_EQ(movie->GetPlayer()->GetCurrentFrame(), 3);
  const Movie::VoiceModule& line = movie->GetPlayer()->GetVoiceModule();
  ASSERT_GE(line.GetChannel(), 0);
  EXPECT_STREQ(Sound::Channels()[line.GetChannel()].path,
               "data/sound/voice/EVM/T0001C00001/T0001C00001_B001.hqa");
  EXPECT_EQ(line.GetText(), "Ready for launch.");
  EXPECT_EQ(line.GetSpeaker(), "T0001C00001");

  // Confirm skips: dark, stopped, back; the log stays closed.
  const int channel = line.GetChannel();
  frame(Input::kConfirm);
  EXPECT_EQ(movie->GetStep(), MapMovie::kSkipping);
  for (int i = 0; i < 80 && map->GetMovie() != nullptr; ++i) frame(0);
  EXPECT_EQ(map->GetMovie(), nullptr);
  frame(0);  // the map reaps the ended task
  EXPECT_FALSE(Movie::IsVoiceTableLoaded()) << "released with the movie";
  EXPECT_FALSE(map->IsLogShowing());
  for (int i = 0; i < 20 && Sound::Specific::GetVoice().IsPlaying(channel); ++i) frame(0);
  EXPECT_FALSE(Sound::Specific::GetVoice().IsPlaying(channel)) << "the skipped movie's line stops";
}

TEST_F(MapMovieReplayTest, AMovieThatCannotPlayEndsAndTheMapGoesOn) {
  PlaceholderScene scene(Scene::kTacticalMap);
  struct EndAtExit {
    PlaceholderScene& scene;
    ~EndAtExit() { scene.End(); }
  } endAtExit{scene};
  scene.Start();
  PlaceholderMap* map = scene.GetMap();
  ASSERT_NE(map, nullptr);
  native::testing::LogCapture logged;
  // Not among the source's movies: refused like a file the program cannot
  // open.
  ASSERT_TRUE(map->PlayMovie(2, MapMovie::kKindChapter));
  Input::ButtonState buttons{};
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  for (int i = 0; i < 40 && map->GetMovie() != nullptr; ++i)
    scene.Update(TaskUpdateParam{&buttons, &mouse, 0.05f});
  EXPECT_EQ(map->GetMovie(), nullptr);
  scene.Update(TaskUpdateParam{&buttons, &mouse, 0.05f});  // reaped
  EXPECT_EQ(scene.GetEndState(), BaseTaskHandler::kRunning) << "the map goes on";
  EXPECT_FALSE(Movie::IsVoiceTableLoaded());
}

// The build's sample data: its event movie decoded by the movie library,
// its voice table, voice line and voice texts.
TEST(MapMovieSampleTest, TheSampleEventMoviePlaysToItsEndWithItsLineAndCaption) {
  const std::string texts = std::string(Movie::kEventVoiceFolder) + "text/" +
                            Language::GetFolderName(Language::GetLanguage()) + "text.tbl";
  const std::string line = std::string(Movie::kEventVoiceFolder) + "T0001C00001/" +
                           MovieSample::kSampleMovieVoice + ".hqa";
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& file : {std::string(MovieSample::kSampleEventMovie),
                                  std::string(MovieSample::kSampleVoiceTable), texts, line}) {
    std::ifstream in(std::filesystem::path("../bin") / file, std::ios::binary);
    files.emplace_back(
        file, std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_FALSE(files.back().second.empty()) << "the build writes " << file;
  }
  ScriptTest::DataFolder folder;
  SoundTest::EngineVoices voices;
  for (const auto& [file, bytes] : files) folder.Write(file, bytes);
  Sound::CreateChannelPlayers();
  struct SoundDown {
    ~SoundDown() { Sound::Finalize(); }
  } soundDown;
  MapMovie movie(1, MapMovie::kKindBattle);
  movie.Start();
  ASSERT_NE(movie.GetPlayer(), nullptr);
  Input::ButtonState buttons{};
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  std::string caption;
  int channel = -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (movie.GetEndState() == BaseTaskHandler::kRunning &&
         std::chrono::steady_clock::now() < until) {
    MwCore::ExecuteServer();
    mwAura_ExecuteMain();
    Sound::Update(1.0f / 60.0f);
    movie.Update(TaskUpdateParam{&buttons, &mouse, 1.0f / 60.0f});
    movie.Draw();
    const Movie::VoiceModule& voice = movie.GetPlayer()->GetVoiceModule();
    if (voice.GetChannel() >= 0 && channel < 0) {
      channel = voice.GetChannel();
      caption = voice.GetText();
      EXPECT_GE(movie.GetPlayer()->GetCurrentFrame(), MovieSample::kSampleMovieVoiceFrame);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(movie.GetEndState(), BaseTaskHandler::kEndRequested) << "the movie ends by itself";
  EXPECT_FALSE(movie.GetPlayer()->IsError());
  EXPECT_EQ(movie.GetPlayer()->GetCurrentFrame(), -1) << "stopped after its last frame";
  ASSERT_GE(channel, 0) << "the line was spoken";
  EXPECT_FALSE(caption.empty()) << "with its caption";
  movie.End();
  EXPECT_FALSE(Movie::IsVoiceTableLoaded());
}

}  // namespace
}  // namespace GameFlow
