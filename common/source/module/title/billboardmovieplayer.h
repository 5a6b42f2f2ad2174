#pragma once
// A movie of the title played on a 3-D sprite that fills the default 3-D
// camera's view, with a black full-screen overlay for its fade-out: the
// opening movie (skippable by a button or a click, played once) and the
// title's background movie (looping, its sub audio muted, driving the
// strength of the 3-D layer's first post-effect stage).
//
// States: 0 start (waits until the player has prepared, then starts it),
// 10 playing, 20 fading to black (1.0 s after a skip, 0.5 s at the end),
// 30 stopping, -1 done. A looping movie starts again at its end and ends
// only through Stop. Whatever the player reports as neither preparing nor
// playing counts as the end of the movie, so a movie that cannot be played
// fades out at once (or, looping, simply shows nothing).

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/system/input/input.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace dav {
class FullScreenClear;
class SrmSprite3d;
}  // namespace dav

namespace Movie {
class Player;
}

namespace Title {

class BillboardMoviePlayer {
 public:
  enum State : int32_t { kStart = 0, kPlaying = 10, kFadingOut = 20, kStopping = 30, kDone = -1 };
  static constexpr float kSkipFadeSeconds = 1.0f;
  static constexpr float kEndFadeSeconds = 0.5f;
  // Buttons that skip: confirm, cancel and decide.
  static constexpr uint32_t kSkipMask = 0x83;
  static constexpr float kCameraZ = 80.0f;
  static constexpr float kSpriteDistance = 10.0f;

  BillboardMoviePlayer(std::string path, bool skippable, bool drivesPostEffect, bool muteSubAudio);
  virtual ~BillboardMoviePlayer();
  BillboardMoviePlayer(const BillboardMoviePlayer&) = delete;
  BillboardMoviePlayer& operator=(const BillboardMoviePlayer&) = delete;

  // Sets up on the first call; false once done (or without its objects).
  bool Update(float dt, const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void Draw();
  // Cuts the movie short: it reports done once the player has stopped.
  void Stop();
  void SetPostEffectStrength(float strength) { strength_ = strength; }
  void SetLoop(bool loop) { loop_ = loop; }

  int32_t GetState() const { return state_; }
  Movie::Player* GetPlayer() const { return player_.get(); }
  dav::SrmSprite3d* GetSprite() const { return sprite_.get(); }
  // The overlay's alpha this frame (0 transparent).
  float GetOverlayAlpha() const;
  const std::string& GetPath() const { return path_; }

 private:
  void SetUp();

  int32_t state_ = kStart;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  std::string path_;
  bool setUp_ = false;
  bool skippable_;
  bool muteSubAudio_;
  bool loop_ = false;
  bool drivesPostEffect_;
  float strength_ = 1.0f;
  std::unique_ptr<dav::SrmSprite3d> sprite_;
  std::unique_ptr<dav::FullScreenClear> overlay_;
  std::unique_ptr<Movie::Player> player_;
};

}  // namespace Title
