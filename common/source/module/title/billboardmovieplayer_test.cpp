#include "common/source/module/title/billboardmovieplayer.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/movie/movieplayer.h"
#include "common/source/system/movie/testsupport/framesource.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "engine/drawer/drawer3d.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/scenegraph/camera.h"
#include "native/testsupport/logcapture.h"

namespace Title {
namespace {

using Movie::testing::FrameSourceFactory;
using Movie::testing::PlanarMovie;

using TaskTest::kFrame;
constexpr const char* kOpening = "data/movie/event/EVBTL000.umv";
constexpr const char* kBackground = "data/movie/event/G0012000.umv";

// The title's movies on a real window and the engine's default layers;
// the movie frames come from a test source.
class BillboardMovieTest : public dav::testing::DrawManagerWindowTest {
 protected:
  BillboardMovieTest() : DrawManagerWindowTest(320, 180, "title movie") {}

  // One frame with these newly pressed buttons and released pointer
  // buttons; then a draw that is not shown (nothing here reads the screen,
  // and shown frames would wait for the frame pace).
  bool Frame(BillboardMoviePlayer& movie, uint32_t pressed = 0, uint32_t released = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    Input::MouseState mouse{};
    mouse.released = released;
    const bool running = movie.Update(kFrame, buttons, mouse);
    dav::DrawManager::Update(kFrame);
    movie.Draw();
    dav::DrawManager::DiscardFrame();
    return running;
  }
  // Frames until the movie is done; the frame count, or -1 after `limit`.
  int FramesUntilDone(BillboardMoviePlayer& movie, int limit) {
    for (int i = 0; i < limit; ++i)
      if (!Frame(movie)) return i;
    return -1;
  }
  static dav::Layer* Layer3d() { return dav::DrawManager::Get3dLayers().defaultLayer; }
};

TEST_F(BillboardMovieTest, TheOpeningMovieFillsTheCameraViewAndFadesToBlackAtItsEnd) {
  FrameSourceFactory movies({{kOpening, PlanarMovie(20, 64, 36)}});
  Layer3d()->blurFilter.enable = true;
  dav::Camera* camera = Layer3d()->view->camera;
  camera->farPlane = 500.0f;
  camera->fovY = 1.0f;
  BillboardMoviePlayer movie(kOpening, true, false, false);
  EXPECT_TRUE(Frame(movie));
  // The set-up: the camera looks at the origin from (0, 0, 80); the
  // opening movie switches the post-effect off.
  EXPECT_EQ(camera->position, (dav::math::Vector3{0.0f, 0.0f, 80.0f}));
  EXPECT_FLOAT_EQ(camera->farPlane, 10000.0f);
  EXPECT_FLOAT_EQ(camera->fovY, 0.7853982f);
  EXPECT_FALSE(Layer3d()->blurFilter.enable);
  EXPECT_EQ(movie.GetSprite()->camera, camera);
  EXPECT_FLOAT_EQ(movie.GetSprite()->distance, 10.0f);
  EXPECT_LT(movie.GetOverlayAlpha(), 0.01f);

  // Playing: every frame is bound to the sprite; the overlay stays clear.
  int shown = 0;
  while (movie.GetState() != BillboardMoviePlayer::kFadingOut && shown < 100) {
    ASSERT_TRUE(Frame(movie));
    if (movie.GetPlayer()->GetCurrentFrame() >= 0) {
      EXPECT_EQ(movie.GetSprite()->textureBinding.texture, movie.GetPlayer()->GetCurrentTexture(0));
      EXPECT_LT(movie.GetOverlayAlpha(), 0.01f);
    }
    ++shown;
  }
  EXPECT_EQ(movie.GetPlayer()->GetCurrentFrame(), 19);
  // The end: half a second to black, then the player stops.
  const int fade = FramesUntilDone(movie, 120);
  EXPECT_NEAR(fade * kFrame, BillboardMoviePlayer::kEndFadeSeconds, 4 * kFrame);
  EXPECT_GT(movie.GetOverlayAlpha(), 0.99f);
  EXPECT_FALSE(Frame(movie));
  EXPECT_EQ(movies.Log().stops, 1);
}

TEST_F(BillboardMovieTest, ASkipPressOnlyWhilePlayingFadesOutOverASecond) {
  // The skip mask is 0x83: Confirm, Start and CallFunction, or the first
  // pointer button released.
  const struct {
    const char* name;
    uint32_t pressed;
    uint32_t released;
    bool skips;
  } cases[] = {
      {"confirm", 0x80, 0, true},      {"start", 0x2, 0, true},
      {"call function", 0x1, 0, true}, {"a click", 0, 0x1, true},
      {"cancel", 0x100, 0, false},     {"second pointer button", 0, 0x2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameSourceFactory movies({{kOpening, PlanarMovie(1000)}});
    BillboardMoviePlayer movie(kOpening, true, false, false);
    // Pressed while the movie is still being prepared: nothing.
    Frame(movie, c.pressed, c.released);
    EXPECT_NE(movie.GetState(), BillboardMoviePlayer::kFadingOut);
    while (movie.GetPlayer()->GetCurrentFrame() < 3) ASSERT_TRUE(Frame(movie));
    Frame(movie, c.pressed, c.released);
    if (!c.skips) {
      EXPECT_EQ(movie.GetState(), BillboardMoviePlayer::kPlaying);
      continue;
    }
    EXPECT_EQ(movie.GetState(), BillboardMoviePlayer::kFadingOut);
    EXPECT_NEAR(FramesUntilDone(movie, 200) * kFrame, BillboardMoviePlayer::kSkipFadeSeconds,
                4 * kFrame);
  }
  // The background movie is not skippable.
  FrameSourceFactory movies({{kBackground, PlanarMovie(1000)}});
  BillboardMoviePlayer background(kBackground, false, true, true);
  do {
    ASSERT_TRUE(Frame(background));
  } while (background.GetPlayer()->GetCurrentFrame() < 3);
  Frame(background, 0x80, 0x1);
  EXPECT_EQ(background.GetState(), BillboardMoviePlayer::kPlaying);
}

TEST_F(BillboardMovieTest, TheBackgroundMovieLoopsMutedDrivesThePostEffectAndEndsOnStop) {
  FrameSourceFactory movies({{kBackground, PlanarMovie(5)}});
  Layer3d()->blurFilter.enable = false;
  BillboardMoviePlayer movie(kBackground, false, true, true);
  movie.SetLoop(true);
  movie.SetPostEffectStrength(26.0f);
  Frame(movie);
  EXPECT_TRUE(Layer3d()->blurFilter.enable);
  EXPECT_FLOAT_EQ(Layer3d()->blurFilter.parameters[0], 26.0f);
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(Frame(movie));
  // Five frames a run: it has started again and again, never fading.
  EXPECT_GE(movies.Log().starts, 3);
  EXPECT_EQ(movies.Log().headerReads, 1);
  EXPECT_FLOAT_EQ(movies.Log().subVolume, 0.0f);
  EXPECT_LT(movie.GetOverlayAlpha(), 0.01f);
  // Stopped: done once the player no longer plays.
  movie.Stop();
  EXPECT_EQ(FramesUntilDone(movie, 10), 1);
}

TEST_F(BillboardMovieTest, AMovieThatCannotBePlayedEndsAfterItsFadeAndALoopingOneWaitsForStop) {
  native::testing::LogCapture logged;
  BillboardMoviePlayer opening(kOpening, true, false, false);
  const int frames = FramesUntilDone(opening, 200);
  EXPECT_GE(frames, 0);
  EXPECT_LT(frames * kFrame, BillboardMoviePlayer::kEndFadeSeconds + 0.2f);
  EXPECT_NE(logged.Text().find("[Movie] data/movie/event/EVBTL000.umv: the movie file is missing"),
            std::string::npos);

  BillboardMoviePlayer background(kBackground, false, true, true);
  background.SetLoop(true);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(Frame(background));
  EXPECT_LT(background.GetOverlayAlpha(), 0.01f);
  background.Stop();
  EXPECT_EQ(FramesUntilDone(background, 10), 1);
}

}  // namespace
}  // namespace Title
