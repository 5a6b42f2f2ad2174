#include "common/source/module/topmenu/topmenumovie.h"

#include "common/source/module/briefing/briefingtask/briefingframe.h"
#include "common/source/module/topmenu/profilemovie.h"

namespace TopMenu {

TopMenuMovie::TopMenuMovie(uint32_t seriesKey) : seriesKey_(seriesKey) {}

TopMenuMovie::~TopMenuMovie() = default;

void TopMenuMovie::Start() {
  state_ = kLoading;
  movie_ = std::make_unique<Profile::ProfileMovie>();
  movie_->Play(seriesKey_);
  movie_->SetPriority(kPriority);
}

void TopMenuMovie::Update(BriefingTask::BriefingTaskParam* param) {
  switch (state_) {
    case kFinished:
      EndTask(kSelf, -1);
      break;
    case kLoading:
      if (movie_->UpdateLoading(param->deltaTime)) break;
      if (TopMenuTask* task = Task()) task->StartFade(true, kFadeSeconds, false);
      state_ = kPlaying;
      break;
    case kPlaying: {
      movie_->Update(BriefingTask::FrameParam(param));
      if (movie_->IsFinished()) state_ = kFinished;
      break;
    }
    default:
      break;
  }
}

void TopMenuMovie::Draw() {
  if (movie_) movie_->Draw();
}

}  // namespace TopMenu
