#include "common/source/system/movie/movieplayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/system/sound/sound.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/sprite.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "native/testsupport/logcapture.h"

namespace Movie {
namespace {

using testing::FrameSourceFactory;
using testing::PlanarMovie;

TEST(MovieKindTest, TheStemOfTheNameChoosesTheKind) {
  const struct {
    const char* name;
    int kind;
  } cases[] = {
      {"data/movie/event/EVBTL000.umv", 0},
      {"EVBTL000", 0},
      {"data/movie/event/EVBTL001.umv", 2},
      {"EVCPT012", 2},
      {"data/movie/event/G0123000.umv", 1},
      {"g0123000", 1},
      {"G012300", 3},
      {"evbtl001", 3},
      {"G01230000", 3},
      {"C:\\movie\\EVCPT001.umv", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(GetMovieKind(c.name), c.kind) << c.name;
}

class MoviePlayerDrawTest : public dav::testing::DrawManagerWindowTest {
 protected:
  MoviePlayerDrawTest() : DrawManagerWindowTest(320, 180, "movie player") {}
  void TearDown() override {
    Sound::SetWindowInactive(false);
    DrawManagerWindowTest::TearDown();
  }
};

TEST_F(MoviePlayerDrawTest, APlayedMovieIsBufferedThenShowsEachFrameOnItsPlanesUntilItEnds) {
  FrameSourceFactory movies({{"G1030000.umv", PlanarMovie(3)}});
  Player player;
  player.Play("G1030000.umv");
  EXPECT_EQ(player.GetKind(), 1);
  // Header and buffering take two steps each; it does not start by itself.
  int updates = 0;
  while (player.IsPreparing() && updates < 20) {
    EXPECT_TRUE(player.Update());
    ++updates;
  }
  EXPECT_GT(updates, 1);
  EXPECT_EQ(player.GetStatus(), kReady);
  EXPECT_EQ(movies.Log().starts, 0);
  EXPECT_EQ(player.GetCurrentTexture(0), nullptr);
  EXPECT_EQ(player.GetTotalFrames(), 3u);
  EXPECT_FLOAT_EQ(player.GetFrameRate(), 30.0f);
  // Kind 1: main track 0 at the effect volume, sub track 1 at the voice
  // volume.
  EXPECT_EQ(movies.Log().mainTrack, 0);
  EXPECT_EQ(movies.Log().subTrack, 1);

  player.Start();
  EXPECT_TRUE(player.IsPlaying());
  ASSERT_TRUE(player.Update());
  for (int32_t frame = 0; frame <= 2; ++frame) {
    EXPECT_EQ(player.GetCurrentFrame(), frame);
    dav::Texture* y = player.GetCurrentTexture(0);
    dav::Texture* u = player.GetCurrentTexture(1);
    ASSERT_NE(y, nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(y->Get()->GetWidth(), 8);
    EXPECT_EQ(u->Get()->GetWidth(), 4);
    EXPECT_EQ(u->Get()->GetHeight(), 2);
    EXPECT_EQ(y->Get()->GetPixels()[5], frame);
    EXPECT_EQ(u->Get()->GetPixels()[0], 100 + frame);
    EXPECT_EQ(player.GetCurrentTexture(2)->Get()->GetPixels()[7], 200 - frame);
    EXPECT_NEAR(player.GetTime(), frame / 30.0f, 1e-5f);
    if (frame < 2) {
      dav::Sprite sprite;
      ASSERT_TRUE(player.BindFrameToSprite(&sprite));
      EXPECT_EQ(sprite.textureBinding.texture, y);
      EXPECT_EQ(sprite.textureBinding.usage, dav::kTextureUsageYuvY);
      ASSERT_EQ(sprite.auxiliaryTextures.size(), 2u);
      EXPECT_EQ(sprite.auxiliaryTextures[1].kind, dav::kTextureUsageYuvV);
      player.Draw();
      dav::DrawManager::Update(1.0f / 60.0f);
      dav::DrawManager::DrawAndEndFrame();
    }
    ASSERT_TRUE(player.Update());
  }
  // The end: still playing until the last frame has been drawn once.
  EXPECT_EQ(player.GetStatus(), kPlayEnd);
  dav::SrmSprite3d billboard;
  EXPECT_TRUE(player.IsPlaying());
  ASSERT_TRUE(player.BindFrameToSprite3d(&billboard));
  EXPECT_EQ(billboard.textureBinding.texture, player.GetCurrentTexture(0));
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_TRUE(player.IsStopped());

  // Start after Stop reads the movie again from its beginning.
  player.Stop();
  EXPECT_NE(player.GetCurrentTexture(0), nullptr);  // the last frame stays
  player.Start();
  while (player.IsPlaying() && player.GetCurrentFrame() < 0) ASSERT_TRUE(player.Update());
  EXPECT_EQ(movies.Log().headerReads, 2);
  EXPECT_EQ(player.GetCurrentFrame(), 0);
}

// A movie with an alpha stream gets a fourth plane texture of the
// picture's size, bound as the sprite's transparency.
TEST_F(MoviePlayerDrawTest, AnAlphaStreamGetsItsOwnPlaneBoundAsTransparency) {
  MovieInfo info = PlanarMovie(2);
  info.alphaStreams = 1;
  FrameSourceFactory movies({{"EVCPT002.umv", info}});
  Player player;
  player.Open("EVCPT002.umv");
  while (player.GetCurrentFrame() < 1 && player.Update()) {
  }
  ASSERT_EQ(player.GetCurrentFrame(), 1);
  dav::Texture* alpha = player.GetCurrentTexture(3);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->Get()->GetWidth(), 8);
  EXPECT_EQ(alpha->Get()->GetHeight(), 4);
  EXPECT_EQ(alpha->Get()->GetPixels()[31], 51);
  dav::Sprite sprite;
  ASSERT_TRUE(player.BindFrameToSprite(&sprite));
  ASSERT_EQ(sprite.auxiliaryTextures.size(), 3u);
  EXPECT_EQ(sprite.auxiliaryTextures[0].texture, alpha);
  EXPECT_EQ(sprite.auxiliaryTextures[0].kind, dav::kTextureUsageTransparent);
}

TEST_F(MoviePlayerDrawTest, VolumesApplyOnlyOnceTheHeaderIsReadAndFallSilentWhileTheWindowIsAway) {
  FrameSourceFactory movies({{"EVBTL000.umv", PlanarMovie(100)}});
  Player player;
  player.Open("EVBTL000.umv");
  player.SetMainVolume(0.25f);  // before the header: ignored
  EXPECT_FLOAT_EQ(player.GetMainVolume(), 1.0f);
  while (player.GetCurrentFrame() < 0) ASSERT_TRUE(player.Update());
  EXPECT_EQ(movies.Log().mainTrack, 0);
  player.SetMainVolume(0.5f);
  player.SetSubVolume(0.75f);
  EXPECT_FLOAT_EQ(movies.Log().volume, 0.5f);
  EXPECT_FLOAT_EQ(movies.Log().subVolume, 0.75f);
  Sound::SetWindowInactive(true);
  player.Update();
  EXPECT_FLOAT_EQ(movies.Log().volume, 0.0f);
  EXPECT_FLOAT_EQ(movies.Log().subVolume, 0.0f);
  Sound::SetWindowInactive(false);
  player.Update();
  EXPECT_FLOAT_EQ(movies.Log().volume, 0.5f);
  EXPECT_FLOAT_EQ(movies.Log().subVolume, 0.75f);
}

TEST_F(MoviePlayerDrawTest, ADecodingErrorResetsThePlayerAndItsScreenStopsUsingIt) {
  FrameSourceFactory movies({{"EVCPT001.umv", PlanarMovie(100)}});
  Player player;
  player.Open("EVCPT001.umv");
  while (player.GetCurrentFrame() < 1) ASSERT_TRUE(player.Update());
  EXPECT_EQ(movies.Log().mainTrack, 100);
  EXPECT_EQ(movies.Log().subTrack, -1);
  movies.Last()->Fail();
  native::testing::LogCapture logged;
  EXPECT_FALSE(player.Update());
  EXPECT_NE(logged.Text().find("[Movie] EVCPT001.umv: the movie could not be decoded"),
            std::string::npos);
  EXPECT_TRUE(player.IsError());
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_FALSE(player.IsPreparing());
  EXPECT_EQ(player.GetCurrentTexture(0), nullptr);
  EXPECT_FALSE(player.Update());
}

// A movie on its own clock that stops making progress (no new frame, no
// status change) over updates is given up once its stall limit has passed,
// with one log line; a manual clock, which only moves when its owner seeks,
// is never given up.
TEST_F(MoviePlayerDrawTest, AMovieThatMakesNoProgressIsGivenUpOnceItsStallLimitPasses) {
  const auto previous = Player::SetStallLimit(std::chrono::milliseconds(200));
  FrameSourceFactory movies({{"EVCPT002.umv", PlanarMovie(100)}}, 0);
  for (const bool manual : {false, true}) {
    SCOPED_TRACE(manual);
    Player player(manual);
    player.Open("EVCPT002.umv");
    if (!manual) {
      while (player.GetCurrentFrame() < 1) ASSERT_TRUE(player.Update());
    } else {
      ASSERT_TRUE(player.Update());
      ASSERT_EQ(player.GetStatus(), kPlaying);
    }
    movies.Last()->Stall(true);
    native::testing::LogCapture logged;
    const auto start = std::chrono::steady_clock::now();
    bool updating = true;
    // Updates every 5 ms; the wait is bounded well past the limit.
    while (updating && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      updating = player.Update();
      if (manual && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(600))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (manual) {
      EXPECT_TRUE(updating);
      EXPECT_TRUE(player.IsPlaying());
      EXPECT_EQ(logged.Text(), "");
      continue;
    }
    EXPECT_FALSE(updating);
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_NE(logged.Text().find("[Movie] EVCPT002.umv: no progress for "), std::string::npos)
        << logged.Text();
    EXPECT_EQ(logged.Messages().size(), 1u);
    EXPECT_TRUE(player.IsError());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.Update());
  }
  Player::SetStallLimit(previous);
}

}  // namespace
}  // namespace Movie
