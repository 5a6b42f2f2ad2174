#pragma once
// An event movie replayed from the stage talk's message log: the screen
// darkens over a second, the movie plays full screen ("EVBTL%03d" kind 0,
// "EVCPT%03d" kind 1, from data/movie/event/), Cancel skips it (the
// screen darkens over the moving picture for a second), and the black
// clears over a second once the movie has stopped. A task of the stage
// talk with the map's movie task type, so the talk runs one at a time.
//
// A number of 0 or less, another kind, or a movie that fails while it
// plays prints one "[StageCommentMoviePlayer]" line and the task ends (a
// playback error ends it without the fade back). Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}
namespace Movie {
class Player;
}

namespace StageComment {

class MoviePlayer final : public TMap::Task {
 public:
  static constexpr uint16_t kType = TMap::TaskType::kMoviePlayer;
  static constexpr int32_t kMoviePriority = 90000;
  static constexpr int32_t kFadePriority = 100000;
  static constexpr float kFadeSeconds = 1.0f;
  static constexpr uint32_t kSkipButton = 0x100;  // cancel, newly pressed

  enum Step : int32_t {
    kDarkening = 0,
    kWaitDark = 1,
    kOpening = 2,
    kPlaying = 3,
    kSkipping = 4,
    kStop = 5,
    kWaitStopped = 6,
    kClear = 7,
    kWaitClear = 8,
    kError = 9,
  };

  MoviePlayer(int32_t number, int32_t kind);
  ~MoviePlayer() override;

  void Initialize(const TMap::TaskParam& param) override;
  void Update(const TMap::TaskParam& param) override;
  void Draw(const TMap::TaskParam& param) override;

  int32_t GetStep() const { return step_; }
  bool IsSkipped() const { return skipped_; }
  // The black screen's opacity (0 without a fade).
  float GetFadeValue() const;
  const Movie::Player* GetPlayer() const { return player_.get(); }

 private:
  void StartFade(bool reverse);
  bool FadeEnded() const;

  int32_t step_ = kDarkening;
  int32_t number_;
  int32_t kind_;
  bool skipped_ = false;
  std::unique_ptr<Movie::Player> player_;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
};

}  // namespace StageComment
