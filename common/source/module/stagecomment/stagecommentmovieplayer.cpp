#include "common/source/module/stagecomment/stagecommentmovieplayer.h"

#include <cstdio>

#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/tmap/core/utility/mapdraw.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/movie/movieplayer.h"
#include "native/log.h"

namespace StageComment {
namespace {

constexpr int32_t kFadeGroup = 0;

}  // namespace

MoviePlayer::MoviePlayer(int32_t number, int32_t kind)
    : TMap::Task(kType, true), number_(number), kind_(kind) {}

MoviePlayer::~MoviePlayer() = default;

void MoviePlayer::Initialize(const TMap::TaskParam& param) {
  TMap::Task::Initialize(param);
  if (number_ <= 0) {
    native::Log("[StageCommentMoviePlayer] ムービーの番号(%d)が正しくありません。\n", number_);
    End();
    return;
  }
  player_ = std::make_unique<Movie::Player>();
}

void MoviePlayer::StartFade(bool reverse) {
  if (fade_ == nullptr) {
    fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
    fade_->CreateGroup(kFadeGroup, 0.0f);
    fade_->AddInterpolation(kFadeGroup, 0, 0.0f, kFadeSeconds, false);
  }
  fade_->StartIPO(kFadeGroup, 0.0f, reverse);
}

bool MoviePlayer::FadeEnded() const { return fade_ == nullptr || fade_->IsEnd(kFadeGroup); }

float MoviePlayer::GetFadeValue() const {
  return fade_ != nullptr ? fade_->CalcIPO(kFadeGroup, 0, 0.0f, 1.0f) : 0.0f;
}

void MoviePlayer::Update(const TMap::TaskParam& param) {
  if (GetState() == kEnded || player_ == nullptr) return;
  if (player_->IsError()) step_ = kError;
  const uint32_t pressed = param.buttons != nullptr ? param.buttons->triggered : 0;
  switch (step_) {
    case kDarkening:
      StartFade(false);
      step_ = kWaitDark;
      break;
    case kWaitDark: {
      if (!FadeEnded()) break;
      if (kind_ != 0 && kind_ != 1) {
        native::Log("[StageCommentMoviePlayer] ムービーの種類(%d)が正しくありません。\n", kind_);
        End();
        return;
      }
      char path[64];
      std::snprintf(
          path, sizeof(path),
          kind_ == 0 ? "data/movie/event/EVBTL%03d.umv" : "data/movie/event/EVCPT%03d.umv",
          number_);
      player_->Play(path);
      player_->SetPriority(kMoviePriority);
      step_ = kOpening;
      break;
    }
    case kOpening:
      if (player_->IsPreparing()) break;
      player_->Start();
      step_ = kPlaying;
      break;
    case kPlaying:
      if ((pressed & kSkipButton) != 0) {
        StartFade(false);
        skipped_ = true;
        step_ = kSkipping;
      } else if (!player_->IsPlaying()) {
        step_ = kStop;
      }
      break;
    case kSkipping:
      if (FadeEnded()) {
        step_ = kStop;
      } else if (!player_->IsPlaying()) {
        // The movie ended under the darkening: black at once.
        fade_->FinishIPO(kFadeGroup, 0);
        step_ = kStop;
      }
      break;
    case kStop:
      player_->Stop();
      step_ = kWaitStopped;
      break;
    case kWaitStopped:
      if (player_->IsStopped()) step_ = kClear;
      break;
    case kClear:
      StartFade(true);
      step_ = kWaitClear;
      break;
    case kWaitClear:
      if (FadeEnded()) {
        End();
        return;
      }
      break;
    case kError:
    default:
      native::Log("[StageCommentMoviePlayer] ムービー再生中にエラーが発生しました。\n");
      End();
      return;
  }
  player_->Update();
  if (fade_ != nullptr) fade_->Update(param.deltaTime);
}

void MoviePlayer::Draw(const TMap::TaskParam&) {
  if (player_ == nullptr) return;
  player_->Draw();
  const bool moviePlaying = player_->GetStatus() == Movie::kPlaying;
  const float alpha = GetFadeValue();
  if (fade_ != nullptr && (!moviePlaying || skipped_) && alpha > 0.0f)
    TMap::DrawFullScreenRect(kFadePriority, TMap::RectColor{0.0f, 0.0f, 0.0f, alpha});
}

}  // namespace StageComment
