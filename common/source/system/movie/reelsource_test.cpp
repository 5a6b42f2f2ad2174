// The game's movie player on the movie library: the sample movie of the
// build's data streamed from a data folder through the program's binder,
// stepped by the game's own server step, its frames on plane textures.

#include "common/source/system/movie/reelsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/movie/movieplayer.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "native/testsupport/logcapture.h"
#include "tools/moviesample/samplemovies.h"

namespace Movie {
namespace {

std::string ReelSampleMovieBytes() {
  std::ifstream in(std::filesystem::path("../bin") / MovieSample::kSampleEventMovie,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frames of the game until done, a minute at most; `pause` between frames
// (the game waits out its 60 Hz frame).
template <typename Done>
bool ReelFramesUntil(Player& player, Done done,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(2)) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    MwCore::ExecuteServer();
    player.Update();
    player.Draw();
    dav::DrawManager::Update(1.0f / 60.0f);
    dav::DrawManager::DrawAndEndFrame();
    std::this_thread::sleep_for(pause);
  }
  return true;
}

class ReelMoviePlayerTest : public dav::testing::DrawManagerWindowTest {
 protected:
  explicit ReelMoviePlayerTest(MwCore::AudioEngine engine = MwCore::AudioEngine::kLibraryOnly)
      : DrawManagerWindowTest(320, 180, "reel movie player"), engine_(engine) {}
  void SetUp() override {
    DrawManagerWindowTest::SetUp();
    sample_ = ReelSampleMovieBytes();
    // The tests' alpha movie, beside the game's data (read before the data
    // folder becomes the working folder).
    std::ifstream alpha(std::filesystem::path("..") / MovieSample::kSampleAlphaMovie,
                        std::ios::binary);
    alpha_.assign(std::istreambuf_iterator<char>(alpha), std::istreambuf_iterator<char>());
    ASSERT_FALSE(sample_.empty()) << "the build writes the sample movie";
    // The audio library alone: the movie plays on the system clock without
    // its sound layer (which says so once). The whole engine: as the game.
    folder_ = std::make_unique<ScriptTest::DataFolder>(engine_);
  }
  void TearDown() override {
    folder_.reset();
    DrawManagerWindowTest::TearDown();
  }

  MwCore::AudioEngine engine_;
  std::string sample_;
  std::string alpha_;
  std::unique_ptr<ScriptTest::DataFolder> folder_;
};

// The game's start-up: the whole audio engine with its server thread, so
// the movie's sound plays through a voice and times the pictures.
class ReelMoviePlayerFullEngineTest : public ReelMoviePlayerTest {
 protected:
  ReelMoviePlayerFullEngineTest() : ReelMoviePlayerTest(MwCore::AudioEngine::kFull) {}
};

// The sample movie streamed from its file, loaded whole first, and from
// the caller's memory: buffered, then every picture in order on the plane
// textures to the last.
TEST_F(ReelMoviePlayerTest, TheSampleMoviePlaysItsPicturesOnThePlaneTextures) {
  folder_->Write(MovieSample::kSampleEventMovie, sample_);
  const struct {
    const char* name;
    void (*open)(Player&, const std::string& bytes);
  } sources[] = {
      {"streamed", [](Player& p, const std::string&) { p.Play(MovieSample::kSampleEventMovie); }},
      {"whole file",
       [](Player& p, const std::string&) { p.Play(MovieSample::kSampleEventMovie, true); }},
      {"memory",
       [](Player& p, const std::string& bytes) {
         p.OpenMemory(MovieSample::kSampleEventMovie, bytes.data(), bytes.size());
       }},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    Player player;
    source.open(player, sample_);
    ASSERT_TRUE(ReelFramesUntil(player, [&] { return !player.IsPreparing(); }));
    ASSERT_FALSE(player.IsError());
    EXPECT_EQ(player.GetStatus(), kReady);
    EXPECT_EQ(player.GetMovieInfo().width, 96);
    EXPECT_EQ(player.GetMovieInfo().height, 64);
    EXPECT_EQ(player.GetTotalFrames(), 12u);
    EXPECT_EQ(player.GetMovieInfo().codecType, 1);
    EXPECT_EQ(player.GetMovieInfo().alphaStreams, 0);
    EXPECT_EQ(player.GetKind(), 2);

    player.Start();
    std::vector<int32_t> shown;
    uint8_t low = 255, high = 0;
    ASSERT_TRUE(ReelFramesUntil(player, [&] {
      if (player.GetCurrentFrame() >= 0 &&
          (shown.empty() || shown.back() != player.GetCurrentFrame())) {
        shown.push_back(player.GetCurrentFrame());
        const dav::DeviceTexture* y = player.GetCurrentTexture(0)->Get();
        const uint8_t* pixels = y->GetPixels();
        const auto [lo, hi] = std::minmax_element(pixels, pixels + 96 * 64);
        low = std::min(low, *lo);
        high = std::max(high, *hi);
      }
      return !player.IsPlaying();
    }));
    EXPECT_FALSE(player.IsError());
    EXPECT_EQ(player.GetStatus(), kPlayEnd);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.back(), 11) << "the last picture is shown";
    EXPECT_GT(high - low, 64) << "a decoded picture, not a blank plane";
    EXPECT_EQ(player.GetCurrentTexture(3), nullptr) << "no alpha plane";
  }
}

// With manual timing the movie stands at its first picture until a seek
// moves it on; a seek never goes back, and one past the end stops at the
// last picture, whose plane then differs from the first one's.
TEST_F(ReelMoviePlayerTest, ManualTimingAdvancesOnlyThroughSeeks) {
  folder_->Write(MovieSample::kSampleEventMovie, sample_);
  Player player(true);
  player.Play(MovieSample::kSampleEventMovie);
  ASSERT_TRUE(ReelFramesUntil(player, [&] { return !player.IsPreparing(); }));
  ASSERT_FALSE(player.IsError());
  player.Start();
  ASSERT_TRUE(ReelFramesUntil(player, [&] { return player.GetCurrentFrame() == 0; }));
  auto plane = [&] {
    const dav::DeviceTexture* y = player.GetCurrentTexture(0)->Get();
    return std::vector<uint8_t>(y->GetPixels(), y->GetPixels() + 96 * 64);
  };
  const std::vector<uint8_t> first = plane();
  for (int i = 0; i < 30; ++i) {
    MwCore::ExecuteServer();
    player.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(player.GetCurrentFrame(), 0) << "the clock stands without a seek";
  player.Seek(5);
  EXPECT_EQ(player.GetCurrentFrame(), 5);
  player.Seek(3);
  EXPECT_EQ(player.GetCurrentFrame(), 5) << "never back";
  player.Seek(40);
  EXPECT_EQ(player.GetCurrentFrame(), 11) << "at most the last picture";
  EXPECT_NE(plane(), first);
  EXPECT_FALSE(player.IsError());
}

// One window pixel (x right, y down) of a frame drawn with the player's
// picture (or without: null).
std::array<int, 3> ReelScreenPixel(Player* player, int x, int y) {
  dav::DrawManager::Update(0.0f);
  if (player != nullptr) player->Draw();
  dav::DrawManager::Draw();
  dav::gl::Finish();
  dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  dav::gl::ReadBuffer(GL_BACK);
  uint8_t p[4] = {};
  dav::gl::ReadPixels(x, 180 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  dav::DrawManager::EndFrame();
  return {p[0], p[1], p[2]};
}

int ReelPixelDistance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  int most = 0;
  for (size_t i = 0; i < 3; ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

// The build's alpha test movie on screen: its grey picture shows where
// its alpha plane is opaque and the screen behind it where the plane is
// transparent, frame by frame as the edge between them moves.
TEST_F(ReelMoviePlayerTest, AnAlphaMovieIsDrawnTransparentWhereItsAlphaPlaneSays) {
  ASSERT_FALSE(alpha_.empty()) << "the build writes " << MovieSample::kSampleAlphaMovie;
  folder_->Write("ALPHA001.umv", alpha_);
  Player player(true);
  player.Play("ALPHA001.umv");
  ASSERT_TRUE(ReelFramesUntil(player, [&] { return !player.IsPreparing(); }));
  ASSERT_FALSE(player.IsError());
  EXPECT_EQ(player.GetMovieInfo().alphaStreams, 1);
  player.Start();
  ASSERT_TRUE(ReelFramesUntil(player, [&] { return player.GetCurrentFrame() == 0; }));
  // The picture's centre at the window's: its column c is window x 112 + c.
  player.SetPosition(160.0f, 90.0f);
  constexpr int kLeft = 160 - MovieSample::kSampleAlphaWidth / 2;
  const std::array<int, 3> behind = ReelScreenPixel(nullptr, kLeft + 40, 90);
  int lastOpaque = -1;
  for (const int32_t frame : {0, 7}) {
    SCOPED_TRACE(frame);
    if (frame > 0) player.Seek(frame);
    ASSERT_EQ(player.GetCurrentFrame(), frame);
    const int edge = MovieSample::SampleAlphaEdge(frame);
    // The plane texture holds the stream's alpha plane.
    const dav::DeviceTexture* alpha = player.GetCurrentTexture(3)->Get();
    const uint8_t* row = alpha->GetPixels() + 32 * alpha->GetWidth();
    EXPECT_GE(row[edge - 4], 240);
    EXPECT_LE(row[edge + 4], 15);
    const std::array<int, 3> opaque = ReelScreenPixel(&player, kLeft + edge - 6, 90);
    const std::array<int, 3> clear = ReelScreenPixel(&player, kLeft + edge + 6, 90);
    EXPECT_LE(ReelPixelDistance(clear, behind), 6) << "the screen shows through";
    EXPECT_GE(ReelPixelDistance(opaque, behind), 30) << "the picture covers the screen";
    EXPECT_LE(ReelPixelDistance(opaque, {opaque[1], opaque[1], opaque[1]}), 12) << "grey";
    EXPECT_GT(opaque[1], lastOpaque) << "a brighter picture each frame";
    lastOpaque = opaque[1];
  }
  // Before frame 7's edge the column 40 was transparent; now it shows.
  EXPECT_GE(ReelPixelDistance(ReelScreenPixel(&player, kLeft + 40, 90), behind), 30);
  EXPECT_FALSE(player.IsError());
}

TEST_F(ReelMoviePlayerTest, MissingDamagedAndOverlongMoviesAreSaidOnceAndEnd) {
  folder_->Write("data/movie/event/EVCPT001.umv", "not a movie file");
  const std::string deep = "data/movie/" + std::string(240, 'd') + "/EVBTL001.umv";
  folder_->Write(deep, sample_);
  const struct {
    std::string path;
    const char* said;
  } cases[] = {
      {"data/movie/event/G1030000.umv", "the movie file is missing"},
      {deep, "the path is longer than the movie library takes (255)"},
      {"data/movie/event/EVCPT001.umv", "the movie could not be decoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    native::testing::LogCapture logged;
    Player player;
    player.Play(c.path);
    ASSERT_TRUE(ReelFramesUntil(player, [&] { return player.IsError(); }));
    EXPECT_FALSE(player.IsPreparing());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.Update());
    const std::string text = logged.Text();
    EXPECT_NE(text.find("[Movie] " + c.path + ": " + c.said), std::string::npos) << text;
    size_t said = 0;
    for (size_t at = text.find("[Movie]"); at != std::string::npos;
         at = text.find("[Movie]", at + 1))
      ++said;
    EXPECT_EQ(said, 1u) << "one diagnostic of the player: " << text;
  }
}

// At the game's frame pace the movie's sound times its pictures; when the
// sound has played out (its playback gone) before the pictures are done,
// as after a frame that took longer than the whole sound, the clock goes
// on by the timer instead of standing at the last sound time.
TEST_F(ReelMoviePlayerFullEngineTest, TheSampleMoviePlaysWithItsSoundToTheEnd) {
  folder_->Write(MovieSample::kSampleEventMovie, sample_);
  const auto frame = std::chrono::milliseconds(16);
  for (const auto stall : {std::chrono::milliseconds(0), std::chrono::milliseconds(1500)}) {
    SCOPED_TRACE(stall.count());
    native::testing::LogCapture logged;
    Player player;
    player.Play(MovieSample::kSampleEventMovie);
    ASSERT_TRUE(ReelFramesUntil(
        player, [&] { return !player.IsPreparing(); }, frame));
    ASSERT_FALSE(player.IsError()) << logged.Text();
    player.Start();
    MwCore::ExecuteServer();
    player.Update();
    // The sample's sound lasts under half a second.
    std::this_thread::sleep_for(stall);
    std::vector<int32_t> shown;
    const bool ended = ReelFramesUntil(
        player,
        [&] {
          const int32_t at = player.GetCurrentFrame();
          if (at >= 0 && (shown.empty() || shown.back() != at)) shown.push_back(at);
          return !player.IsPlaying();
        },
        frame);
    ASSERT_TRUE(ended) << "pictures shown: " << shown.size() << "\n" << logged.Text();
    EXPECT_FALSE(player.IsError()) << logged.Text();
    EXPECT_EQ(player.GetStatus(), kPlayEnd);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GT(shown.size(), 1u) << "the pictures advance";
    EXPECT_EQ(shown.back(), 11) << "the last picture is shown";
  }
}

}  // namespace
}  // namespace Movie
