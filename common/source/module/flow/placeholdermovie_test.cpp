// The map's movie task through the map placeholder's own path: a movie
// row of the map's dialogue log, chosen with the buttons, replays the
// movie with its voice line and caption while the log gives way; a movie
// source that produces numbered frames stands for the decoder, the voice
// table, voice texts and the voice file are real files read through the
// file layer. The build's sample movie plays through the real decoder.

#include "common/source/module/flow/placeholdermap.h"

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
#include "common/source/module/flow/placeholderscene.h"
#include "common/source/module/movie/eventplayer.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/flow/movieplayer.h"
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

class PlaceholderMovieTest : public ::testing::Test {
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
    TMap::SetRoot(&registry_);
    const std::string package = LayoutSample::BuildBacklogPackage();
    LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                              package.size(), Backlog::kPackageName);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    TMap::SetRoot(nullptr);
    TakeLoadedMapState();
    Backlog::ClearHeldEntries();
    GameFlags::Clear(false);
    GameState::releasePools();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Sound::Finalize();
  }

  // One frame as the map's root runs it: the placeholder (the log), then
  // the map's tasks.
  void Frame(PlaceholderScene& scene, uint32_t triggered) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    mwAura_ExecuteMain();
    Sound::Update(0.05f);
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.05f);
    scene.Update(TaskUpdateParam{&buttons, &mouse, 0.05f});
    registry_.MergeNewTasks();
    registry_.RunPass(TMap::TaskParam{&buttons, &mouse, 0.05f, 0});
    scene.Draw();
    registry_.DrawTasks(0);
  }

  // The scene with the map's log among the map's tasks, run until the
  // log is built (a minute at most).
  TMap::Backlog* StartWithLog(PlaceholderScene& scene) {
    auto* log = new TMap::Backlog;
    registry_.AddTask(log, TMap::Task::kPriorityLast);
    scene.Start();
    EXPECT_NE(scene.GetMap(), nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!log->PollLayout() && std::chrono::steady_clock::now() < until) {
      Frame(scene, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return log;
  }

  ScriptTest::DataFolder folder_;
  SoundTest::EngineVoices voices_;
  TMap::TaskRegistry registry_;
  Movie::testing::FrameSourceFactory movies_{
      {{"data/movie/event/EVBTL001.umv", Movie::testing::PlanarMovie(12)}}, 1};
};

// The log stays open under the movie but gives way: the presses that
// skip the movie do not reach it, and it has the buttons again once the
// movie is over.
TEST_F(PlaceholderMovieTest, AMovieRowOfTheLogReplaysTheMovieWithItsVoiceAndCaption) {
  PlaceholderScene scene(Scene::kTacticalMap);
  struct EndAtExit {
    PlaceholderScene& scene;
    ~EndAtExit() { scene.End(); }
  } endAtExit{scene};
  TMap::Backlog* log = StartWithLog(scene);
  ASSERT_EQ(log->GetLog().GetState(), Backlog::kClosed);
  log->AddMovie(TMap::MoviePlayer::kKindBattleEvent, 1);

  Frame(scene, Input::kShowDetail);
  for (int i = 0; i < 20 && !log->GetLog().IsFullyShown(); ++i) Frame(scene, 0);
  ASSERT_TRUE(log->IsShowing());
  // The newest row, the movie, is selected: Confirm replays it.
  Frame(scene, Input::kConfirm);
  const TMap::MoviePlayer* movie = TMap::MoviePlayer::Find();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetName(), "EVBTL001");
  EXPECT_EQ(movie->GetEventListener(), log) << "the log hears of its end";
  EXPECT_NE(log->GetLogFlags() & TMap::Backlog::kFlagChildRunning, 0);

  // Dark, then the movie plays: its line at frame 3 with its caption. The
  // log under it stays open and hears none of the presses.
  for (int i = 0; i < 40 && movie->GetStep() != TMap::MoviePlayer::kPlaying; ++i)
    Frame(scene, Input::kDown);
  ASSERT_EQ(movie->GetStep(), TMap::MoviePlayer::kPlaying);
  EXPECT_TRUE(Movie::IsVoiceTableLoaded());
  for (int i = 0; i < 40 && movie->GetPlayer()->GetCurrentFrame() < 3; ++i) Frame(scene, 0);
  ASSERT_EQ(movie->GetPlayer()->GetCurrentFrame(), 3);
  const Movie::VoiceModule& line = movie->GetPlayer()->GetVoiceModule();
  ASSERT_GE(line.GetChannel(), 0);
  EXPECT_STREQ(Sound::Channels()[line.GetChannel()].path,
               "data/sound/voice/EVM/T0001C00001/T0001C00001_B001.hqa");
  EXPECT_EQ(line.GetText(), "Ready for launch.");
  EXPECT_EQ(line.GetSpeaker(), "T0001C00001");

  // Cancel skips: dark, stopped, back; the log is still open.
  const int channel = line.GetChannel();
  Frame(scene, Input::kCancel);
  EXPECT_EQ(movie->GetStep(), TMap::MoviePlayer::kSkipping);
  for (int i = 0; i < 80 && TMap::MoviePlayer::Find() != nullptr; ++i) Frame(scene, 0);
  EXPECT_EQ(TMap::MoviePlayer::Find(), nullptr);
  EXPECT_EQ(log->GetLogFlags() & TMap::Backlog::kFlagChildRunning, 0);
  Frame(scene, 0);  // the map reaps the ended task
  EXPECT_FALSE(Movie::IsVoiceTableLoaded()) << "released with the movie";
  for (int i = 0; i < 20 && Sound::Specific::GetVoice().IsPlaying(channel); ++i) Frame(scene, 0);
  EXPECT_FALSE(Sound::Specific::GetVoice().IsPlaying(channel)) << "the skipped movie's line stops";
  ASSERT_TRUE(log->IsShowing()) << "the presses under the movie did not close the log";
  for (int i = 0; i < 20 && log->IsShowing(); ++i) Frame(scene, Input::kCancel * (i == 0));
  EXPECT_FALSE(log->IsShowing()) << "the log has the buttons again";
}

TEST_F(PlaceholderMovieTest, AMovieThatCannotPlayEndsAndTheMapGoesOn) {
  PlaceholderScene scene(Scene::kTacticalMap);
  struct EndAtExit {
    PlaceholderScene& scene;
    ~EndAtExit() { scene.End(); }
  } endAtExit{scene};
  TMap::Backlog* log = StartWithLog(scene);
  ASSERT_EQ(log->GetLog().GetState(), Backlog::kClosed);
  // Not among the source's movies: refused like a file the program cannot
  // open.
  log->AddMovie(TMap::MoviePlayer::kKindChapter, 2);
  Frame(scene, Input::kShowDetail);
  for (int i = 0; i < 20 && !log->GetLog().IsFullyShown(); ++i) Frame(scene, 0);
  native::testing::LogCapture logged;
  Frame(scene, Input::kConfirm);
  ASSERT_NE(TMap::MoviePlayer::Find(), nullptr);
  EXPECT_EQ(TMap::MoviePlayer::Find()->GetName(), "EVCPT002");
  for (int i = 0; i < 40 && TMap::MoviePlayer::Find() != nullptr; ++i) Frame(scene, 0);
  EXPECT_EQ(TMap::MoviePlayer::Find(), nullptr);
  Frame(scene, 0);  // reaped
  EXPECT_EQ(scene.GetEndState(), BaseTaskHandler::kRunning) << "the map goes on";
  EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
  EXPECT_FALSE(Movie::IsVoiceTableLoaded());
  EXPECT_TRUE(log->IsShowing()) << "the log stays open for the next row";
}

// The build's sample data: its event movie decoded by the movie library,
// its voice table, voice line and voice texts, played by the map's movie
// task to its end.
TEST(PlaceholderMovieSampleTest, TheSampleEventMoviePlaysToItsEndWithItsLineAndCaption) {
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
  TMap::TaskRegistry registry;
  TMap::SetRoot(&registry);
  struct Down {
    TMap::TaskRegistry& registry;
    ~Down() {
      registry.DestroyTasks();
      TMap::SetRoot(nullptr);
      Sound::Finalize();
    }
  } down{registry};
  auto* movie = new TMap::MoviePlayer("EVBTL001", 1, TMap::MoviePlayer::kKindBattleEvent, false);
  registry.AddTask(movie, TMap::Task::kPriorityLast);
  Input::ButtonState buttons{};
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  std::string caption;
  int channel = -1;
  bool sawLastFrame = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (registry.IsTaskAlive(movie) && std::chrono::steady_clock::now() < until) {
    MwCore::ExecuteServer();
    mwAura_ExecuteMain();
    Sound::Update(1.0f / 60.0f);
    registry.MergeNewTasks();
    registry.RunPass(TMap::TaskParam{&buttons, &mouse, 1.0f / 60.0f, 0});
    registry.DrawTasks(0);
    if (!registry.IsTaskAlive(movie) || movie->GetPlayer() == nullptr) continue;
    EXPECT_FALSE(movie->GetPlayer()->IsError());
    const Movie::VoiceModule& voice = movie->GetPlayer()->GetVoiceModule();
    if (voice.GetChannel() >= 0 && channel < 0) {
      channel = voice.GetChannel();
      caption = voice.GetText();
      EXPECT_GE(movie->GetPlayer()->GetCurrentFrame(), MovieSample::kSampleMovieVoiceFrame);
    }
    if (movie->GetPlayer()->GetCurrentFrame() + 1 ==
        static_cast<int32_t>(movie->GetPlayer()->GetTotalFrames()))
      sawLastFrame = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(registry.IsTaskAlive(movie)) << "the movie ends by itself";
  EXPECT_TRUE(sawLastFrame) << "played to its last frame";
  ASSERT_GE(channel, 0) << "the line was spoken";
  EXPECT_FALSE(caption.empty()) << "with its caption";
  registry.MergeNewTasks();
  registry.RunPass(TMap::TaskParam{&buttons, &mouse, 1.0f / 60.0f, 0});
  EXPECT_FALSE(Movie::IsVoiceTableLoaded());
}

}  // namespace
}  // namespace GameFlow
