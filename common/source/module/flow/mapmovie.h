#pragma once
// The map's event movie, as the stage plays it and as its dialogue log
// replays it: the screen fades to black, the movie ("data/movie/event/"
// EVBTL%03d or EVCPT%03d ".umv") plays at draw priority 90000 with its
// voice lines, captions and music cues from the movie voice table, and
// the screen comes back with a fade (black, or the fade colour set). Confirm, Cancel, the start
// button or a click skips it. A missing or undecodable movie ends the task after its one
// diagnostic; a bad number or kind ends it at once. A child task of the map (placeholder) that
// plays it; one at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/commonlayout/screencover.h"
#include "common/source/system/task/basetaskhandler.h"

namespace Movie {
class EventPlayer;
}

namespace GameFlow {

class MapMovie final : public BaseTaskHandler {
 public:
  static constexpr const char* kTaskName = "MapMovie";
  static constexpr int32_t kKindBattle = 0;   // "EVBTL"
  static constexpr int32_t kKindChapter = 1;  // "EVCPT"
  static constexpr int32_t kPicturePriority = 90000;
  static constexpr int32_t kCoverPriority = 100000;
  static constexpr float kFadeSeconds = 0.5f;

  enum Step : int32_t {
    kFadingOut = 0,
    kPreparing = 1,
    kPlaying = 2,
    kSkipping = 3,
    kStopping = 4,
    kFadingIn = 5,
    kDone = 6,
  };

  // The movie's name: "EVBTL%03d" for kind 0, "EVCPT%03d" for kind 1;
  // empty, with a message, for a number of 0 or less or another kind.
  static std::string MakeMovieName(int32_t number, int32_t kind);

  MapMovie(int32_t number, int32_t kind);
  ~MapMovie() override;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;

  // The colour the screen fades to around the movie (black unless the
  // stage script gives another); each channel is taken within 0..1.
  void SetFadeColour(float red, float green, float blue) { coverRect_.SetColour(red, green, blue); }
  const float* GetFadeColour() const { return coverRect_.GetColour(); }

  Step GetStep() const { return step_; }
  const Movie::EventPlayer* GetPlayer() const { return player_.get(); }
  float GetCover() const { return cover_; }

 private:
  void Finish();

  int32_t number_;
  int32_t kind_;
  std::string name_;
  Step step_ = kFadingOut;
  float cover_ = 0.0f;
  std::unique_ptr<Movie::EventPlayer> player_;
  CommonLayout::ScreenCover coverRect_;
  bool voiceTableHeld_ = false;
};

}  // namespace GameFlow
