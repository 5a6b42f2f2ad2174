// The map's movie task in a map registry run frame by frame as the root
// runs it: the fade, the exclusive slot, the music lowered for a movie the
// movie list marks, skipping and the way back; and the picture drawn
// through the real renderer. A source that produces numbered frames
// stands for the decoder (the build's sample movie through the real
// decoder is played by the placeholder's movie tests).

#include "common/source/module/tmap/flow/movieplayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/movie/eventplayer.h"
#include "common/source/module/tmap/core/resource/movielist.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/system/movie/voicetable.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

constexpr float kFrameSeconds = 0.05f;

// A movie list image: the first table, then the second, each of
// (fade flag, movie id) records.
std::vector<uint8_t> MovieListImage(const std::vector<std::pair<uint8_t, uint8_t>>& first,
                                    const std::vector<std::pair<uint8_t, uint8_t>>& second) {
  std::vector<uint8_t> image = {'L', 'M', 'M', 'T'};
  for (const auto* table : {&first, &second}) {
    image.push_back(static_cast<uint8_t>(table->size()));
    image.push_back(0);
    for (const auto& [fade, id] : *table) image.insert(image.end(), {fade, id, 0, 0});
  }
  return image;
}

class MoviePlayerTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    savedVolume_ = Sound::Specific::GetBgm().GetVolume();
    savedDucking_ = Sound::GetDucking();
    Sound::Specific::GetBgm().SetVolume(0.5f);
    Sound::SetDucking(Sound::kDuckingVoice, 0.25f, 0.4f);
    const std::vector<uint8_t> image = MovieListImage({{1, 5}}, {{0, 2}, {1, 1}, {1, 5}});
    ASSERT_TRUE(list_.Read(image.data(), image.size()));
    MoviePlayer::SetMovieList(&list_);
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    MoviePlayer::SetMovieList(nullptr);
    Sound::Specific::GetBgm().SetVolume(savedVolume_);
    Sound::SetDucking(savedDucking_.kind, savedDucking_.time, savedDucking_.level);
  }

  MoviePlayer* Add(int32_t number, int32_t kind) {
    auto* movie = new MoviePlayer(MoviePlayer::MakeMovieName(number, kind), number, kind, false);
    registry_.AddTask(movie, Task::kPriorityLast);
    return movie;
  }
  bool Alive(const MoviePlayer* movie) const { return registry_.IsTaskAlive(movie); }
  // One frame as the root runs it: the pass, then the draw (a movie ends
  // once its last frame has been drawn).
  void Frame(uint32_t triggered = 0) {
    RunRegistryFrame(kFrameSeconds, triggered);
    registry_.DrawTasks(0);
  }
  // Frames until `done` (bounded); false when it never came.
  template <typename Done>
  bool RunUntil(Done done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  float Music() const { return Sound::Specific::GetBgm().GetVolume(); }

  ScriptTest::DataFolder folder_;
  MovieList list_;
  float savedVolume_ = 0.2f;
  Sound::DuckingSettings savedDucking_;
  Movie::testing::FrameSourceFactory movies_{
      {{"data/movie/event/EVBTL001.umv", Movie::testing::PlanarMovie(40)},
       {"data/movie/battle/M05.umv", Movie::testing::PlanarMovie(6)}},
      1};
};

TEST_F(MoviePlayerTest, NamesByKindAndBadOnesEndAtOnceWithoutAMovie) {
  EXPECT_EQ(MoviePlayer::MakeMovieName(1, 0), "EVBTL001");
  EXPECT_EQ(MoviePlayer::MakeMovieName(12, 1), "EVCPT012");
  EXPECT_EQ(MoviePlayer::MakeMovieName(5, 2), "M05");
  EXPECT_EQ(MoviePlayer::MakeMovieName(123, 2), "M123");
  const struct {
    int32_t number, kind;
    const char* said;
  } bad[] = {{0, 0, "[MoviePlayer] ムービーの番号(0)が正しくありません。\n"},
             {-3, 2, "[MoviePlayer] ムービーの番号(-3)が正しくありません。\n"},
             {5, 3, "[MoviePlayer] ムービーの種類(3)が正しくありません。\n"}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.said);
    native::testing::LogCapture logged;
    MoviePlayer* movie = Add(c.number, c.kind);
    EXPECT_TRUE(logged.Contains(c.said)) << logged.Text();
    Frame();
    EXPECT_FALSE(Alive(movie));
    Frame();
    EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
    EXPECT_FALSE(Movie::IsVoiceTableLoaded());
  }
  EXPECT_TRUE(movies_.Opened().empty());
  EXPECT_FLOAT_EQ(Music(), 0.5f);
}

// A marked event movie: the screen covers, the music goes down to 0.7 x
// over the ducking time, the task alone runs while it plays; Confirm does
// not skip, Cancel does: the cover comes up in 0.5 s over the picture,
// the music comes back and the cover clears in another 0.5 s.
TEST_F(MoviePlayerTest, AMarkedMovieLowersTheMusicRunsAloneAndSkipsBackWithTheCover) {
  MoviePlayer* movie = Add(1, MoviePlayer::kKindBattleEvent);
  ASSERT_TRUE(RunUntil([&] { return movie->GetStep() == MoviePlayer::kPlaying; }));
  EXPECT_EQ(movies_.Opened(), std::vector<std::string>{"data/movie/event/EVBTL001.umv"});
  EXPECT_TRUE(movie->LoweredMusic());
  EXPECT_NEAR(Music(), 0.35f, 1e-5f) << "lowered by the time the cover is complete";
  EXPECT_EQ(registry_.GetExclusiveTask(), movie);
  EXPECT_TRUE(movie->HasFocus());
  EXPECT_EQ(registry_.FindTask(38), nullptr) << "the fade gave way to the movie";

  Frame(Input::kConfirm);
  EXPECT_EQ(movie->GetStep(), MoviePlayer::kPlaying) << "Confirm does not skip";
  Frame(Input::kCancel);
  EXPECT_EQ(movie->GetStep(), MoviePlayer::kSkipping);
  int coverFrames = 0;
  ASSERT_TRUE(RunUntil([&] {
    ++coverFrames;
    return movie->GetStep() != MoviePlayer::kSkipping;
  }));
  EXPECT_NEAR(coverFrames, 11, 1) << "0.5 s at 2 per second, 1/20 s a frame";
  EXPECT_EQ(movie->GetStep(), MoviePlayer::kStopping);
  EXPECT_FLOAT_EQ(movie->GetOverlayAlpha(), 1.0f);
  Frame();
  EXPECT_EQ(movie->GetStep(), MoviePlayer::kFadingBack);
  EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
  EXPECT_LT(movies_.Last()->GetStatus(), Movie::kPlaying) << "stopped";
  ASSERT_TRUE(RunUntil([&] { return !Alive(movie); }));
  Frame();
  EXPECT_TRUE(RunUntil([&] { return registry_.FindTask(39) == nullptr; }));
  EXPECT_FLOAT_EQ(Music(), 0.5f);
  EXPECT_FALSE(Movie::IsVoiceTableLoaded());
}

// What skips a playing movie: the function button, Start, Cancel, either
// of the first two pointer buttons, or the map's event skip; not Confirm
// or the other buttons.
TEST_F(MoviePlayerTest, TheSkipInputsAndTheEventSkipSkipAndNothingElse) {
  const struct {
    const char* what;
    uint32_t buttons, pointer;
    bool eventSkip, skips;
  } cases[] = {{"function", Input::kCallFunction, 0, false, true},
               {"start", Input::kStart, 0, false, true},
               {"cancel", Input::kCancel, 0, false, true},
               {"left click", 0, 1u << 0, false, true},
               {"right click", 0, 1u << 1, false, true},
               {"event skip", 0, 0, true, true},
               {"confirm", Input::kConfirm, 0, false, false},
               {"detail and pad", Input::kShowDetail | Input::kDown, 1u << 2, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MoviePlayer* movie = Add(1, MoviePlayer::kKindBattleEvent);
    ASSERT_TRUE(RunUntil([&] { return movie->GetStep() == MoviePlayer::kPlaying; }));
    mouse_.triggered = c.pointer;
    if (c.eventSkip) registry_.SetFlags(MoviePlayer::kRootFlagEventSkip);
    Frame(c.buttons);
    mouse_.triggered = 0;
    registry_.ClearFlags(MoviePlayer::kRootFlagEventSkip);
    EXPECT_EQ(movie->GetStep(), c.skips ? MoviePlayer::kSkipping : MoviePlayer::kPlaying);
    registry_.DestroyTasks();
  }
}

// A battle movie comes from the battle folder and never lowers the
// music, even with its id marked in both tables; played to its end it
// covers at once and fades back.
TEST_F(MoviePlayerTest, ABattleMovieNeverLowersTheMusicAndEndsWithTheCover) {
  MoviePlayer* movie = Add(5, MoviePlayer::kKindBattle);
  bool lowered = false;
  ASSERT_TRUE(RunUntil([&] {
    lowered = lowered || Music() != 0.5f;
    return movie->GetStep() >= MoviePlayer::kStopping;
  }));
  EXPECT_EQ(movies_.Opened(), std::vector<std::string>{"data/movie/battle/M05.umv"});
  EXPECT_FALSE(lowered);
  EXPECT_FALSE(movie->LoweredMusic());
  EXPECT_FLOAT_EQ(movie->GetOverlayAlpha(), 1.0f) << "the end covers at once";
  EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
  ASSERT_TRUE(RunUntil([&] { return !Alive(movie); }));
  EXPECT_EQ(registry_.FindTask(39), nullptr);
}

// A movie that cannot be played ends the task: the slot is free, the
// lowered music is back.
TEST_F(MoviePlayerTest, AMovieThatCannotPlayEndsTheTaskAndPutsTheMusicBack) {
  native::testing::LogCapture logged;
  MoviePlayer* movie = Add(5, MoviePlayer::kKindChapter);  // marked, not among the movies
  ASSERT_TRUE(RunUntil([&] { return !Alive(movie); }));
  Frame();
  EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
  EXPECT_FLOAT_EQ(Music(), 0.5f);
  EXPECT_FALSE(registry_.ExistsAnyTask({38, 39}));
  EXPECT_FALSE(Movie::IsVoiceTableLoaded());
}

// The picture drawn through the real renderer: scaled to fill the screen
// with its aspect kept, centred, on a backdrop of the fade colour.
class MoviePlayerDrawTest : public dav::testing::DrawManagerWindowTest {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 90;
  MoviePlayerDrawTest() : DrawManagerWindowTest(kWidth, kHeight, "map movie") {}
  void SetUp() override {
    DrawManagerWindowTest::SetUp();
    if (IsSkipped()) return;
    SetRoot(&registry_);
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    DrawManagerWindowTest::TearDown();
  }

  // One frame: the registry's pass and its draw; the pixels asked for.
  std::vector<std::array<int, 3>> Frame(const std::vector<std::pair<int, int>>& points) {
    dav::DrawManager::Update(0.0f);
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons_, &mouse_, kFrameSeconds, 0});
    registry_.DrawTasks(0);
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    std::vector<std::array<int, 3>> pixels;
    for (const auto& [x, y] : points) {
      uint8_t p[4] = {};
      dav::gl::ReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
      pixels.push_back({p[0], p[1], p[2]});
    }
    dav::DrawManager::EndFrame();
    return pixels;
  }

  ScriptTest::DataFolder folder_;
  TaskRegistry registry_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  Movie::testing::FrameSourceFactory movies_{
      {{"data/movie/event/EVCPT002.umv", Movie::testing::PlanarMovie(400, 96, 64)}}, 1};
};

TEST_F(MoviePlayerDrawTest, ThePictureFillsTheScreenWithItsAspectKeptOnTheFadeColour) {
  Input::ClearMouseState(mouse_);
  auto* movie = new MoviePlayer("EVCPT002", 2, MoviePlayer::kKindChapter, false);
  movie->SetFadeColour(1.0f, 1.0f, 1.0f);
  registry_.AddTask(movie, Task::kPriorityLast);
  // A 96 x 64 picture on 160 x 90: 135 x 90 in the middle, white bars of
  // 12.5 beside it. (20, 45) and (80, 4) lie outside the picture unscaled.
  const std::vector<std::pair<int, int>> points = {{4, 45}, {155, 45}, {20, 45}, {80, 4}, {80, 45}};
  std::vector<std::array<int, 3>> pixels;
  for (int i = 0; i < 100; ++i) {
    pixels = Frame(points);
    if (movie->GetPlayer() != nullptr && movie->GetPlayer()->GetCurrentFrame() >= 2) break;
  }
  ASSERT_EQ(movie->GetStep(), MoviePlayer::kPlaying);
  pixels = Frame(points);
  const std::array<int, 3> white = {255, 255, 255};
  EXPECT_EQ(pixels[0], white) << "bar";
  EXPECT_EQ(pixels[1], white) << "bar";
  for (size_t i = 2; i < points.size(); ++i)
    EXPECT_NE(pixels[i], white) << "picture at " << points[i].first << "," << points[i].second;
  EXPECT_EQ(pixels[2], pixels[4]) << "one flat frame";
}

}  // namespace
}  // namespace TMap
