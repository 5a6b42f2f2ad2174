#pragma once
// The profile movie of one series: the series' introduction movie
// ("data/movie/event/" + series code + "000.umv") with its profile text
// (from "data/resident/SeriesProfileList.cdb") scrolling up over it, on the
// layout "profile_movie" of "data/layout/profile/profile_movie.zip". It
// opens black, fades in, lets the text scroll through the screen while
// the movie plays, and fades to black two seconds before the movie ends
// (or when the player skips with Cancel, the return button or the second
// pointer button); then it reports itself finished. ShowDetail (0x40) or
// the preview button toggles the info panel, which lowers the movie's
// sound to 60 % while it is shown.
//
// States: 0 start, 1 waiting for the movie's length, 2 intro (3 s), 3
// panel opening, 4 playing with the panel, 5 playing without it, 6 fading
// to black, 7 finished. A movie of 7.5 s or less, or one that cannot be
// played, finishes at once.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/utility/drawing/layoutanime/design.h"

namespace Movie {
class Player;
}

namespace LayoutAnime {
class LayoutNodeText;
}

namespace Profile {

class ProfileMovie final : public Design::LayoutBase {
 public:
  enum State : int32_t {
    kStart = 0,
    kLength = 1,
    kIntro = 2,
    kPanelOpening = 3,
    kWithPanel = 4,
    kWithoutPanel = 5,
    kFading = 6,
    kFinished = 7,
  };
  static constexpr const char* kPackagePath = "data/layout/profile/profile_movie.zip";
  static constexpr const char* kPackageName = "profile_movie";
  static constexpr const char* kMovieFolder = "data/movie/event/";
  static constexpr float kPadding = 7.5f;
  static constexpr float kIntroSeconds = 3.0f;
  static constexpr float kEndSeconds = 2.0f;
  static constexpr uint32_t kCancel = 0x100;
  static constexpr uint32_t kShowDetail = 0x40;

  ProfileMovie();
  ~ProfileMovie() override;

  // Once only: the movie and the profile of the series word.
  void Play(uint32_t series);
  void SetPriority(int32_t priority) { priority_ = priority; }
  bool IsFinished() const { return state_ == kFinished; }

  // Ready once the package has loaded, the movie has prepared and the
  // profile table has been read.
  bool UpdateLoading(float dt) override;
  bool Update(const TaskUpdateParam& param) override;
  void Draw() override;
  const char* GetPackageName() const override { return kPackageName; }
  const char* GetLayoutName() const override { return kPackageName; }
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  void OnInput(float dt, Design::ButtonInput* input) override;
  void OnPointer(Design::PointerInput* input) override;
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;

  int32_t GetState() const { return state_; }
  const std::string& GetMoviePath() const { return path_; }
  float GetMovieLength() const { return length_; }
  float GetScrollSpeed() const { return speed_; }
  float GetScrollTime() const { return scrollTime_; }
  bool IsScrolling() const { return scrolling_; }
  float GetCoverValue() const { return cover_.GetValue(); }
  float GetSoundValue() const { return sound_.GetValue(); }
  Movie::Player* GetPlayer() const { return player_.get(); }
  // The text node's y (the screen height before scrolling).
  float GetTextY() const;

 private:
  void Step(float dt, uint32_t pressed);
  void TogglePanel();
  void Skip();
  bool PointerInputOn() const;
  LayoutAnime::LayAniPackage* Package() const;

  bool started_ = false;
  uint32_t series_ = 0;
  bool visible_ = true;
  int32_t priority_ = 0;
  std::unique_ptr<Movie::Player> player_;
  std::string path_;
  float introTime_ = 0.0f;
  float scrollTime_ = 0.0f;
  float length_ = 0.0f;
  float speed_ = 0.0f;
  bool scrolling_ = false;
  bool panelAnimating_ = false;
  int32_t state_ = kStart;
  Design::Fader sound_;
  Design::Fader cover_;
  LayoutAnime::LayoutNodeText* text_ = nullptr;
  bool pressedSkip_ = false;
  bool pressedPanel_ = false;
};

}  // namespace Profile
