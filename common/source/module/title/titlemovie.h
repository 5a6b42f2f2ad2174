#pragma once
// The opening movie as a screen of the title task (screen 2): it plays
// "data/movie/event/EVBTL000.umv" full screen through a billboard movie
// player (skippable, sub audio on), clears the task fade at once and ends
// itself when the movie is done, so that its return screen, the title
// screen, becomes active again.

#include <memory>

#include "common/source/module/title/titlemaintask.h"

namespace Title {

class BillboardMoviePlayer;

class TitleMovie final : public TitleTaskHandler {
 public:
  static constexpr int16_t kScreenId = 2;
  static constexpr const char* kMoviePath = "data/movie/event/EVBTL000.umv";

  TitleMovie();
  ~TitleMovie() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  BillboardMoviePlayer* GetMovie() const { return movie_.get(); }

 private:
  std::unique_ptr<BillboardMoviePlayer> movie_;
};

}  // namespace Title
