#include "common/source/module/title/titlemovie.h"

#include "common/source/module/title/billboardmovieplayer.h"

namespace Title {

TitleMovie::TitleMovie() = default;

TitleMovie::~TitleMovie() = default;

void TitleMovie::Start() {
  movie_ = std::make_unique<BillboardMoviePlayer>(kMoviePath, true, false, false);
  if (auto* task = static_cast<TitleMainTask*>(GetManager())) task->StartFade(true, 0.0f, false);
}

void TitleMovie::Update(BriefingTask::BriefingTaskParam* param) {
  if (!movie_ || !movie_->Update(param->deltaTime, param->buttons, param->mouse))
    EndTask(kSelf, -1);
}

void TitleMovie::Draw() {
  if (movie_) movie_->Draw();
}

}  // namespace Title
