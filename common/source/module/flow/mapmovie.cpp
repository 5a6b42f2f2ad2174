#include "common/source/module/flow/mapmovie.h"

#include <algorithm>
#include <cstdio>

#include "common/source/module/movie/eventplayer.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/movie/voicetable.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "native/log.h"

namespace GameFlow {

std::string MapMovie::MakeMovieName(int32_t number, int32_t kind) {
  if (number <= 0) {
    native::Log("[MoviePlayer] ムービーの番号(%d)が正しくありません。\n", number);
    return std::string();
  }
  if (kind != kKindBattle && kind != kKindChapter) {
    native::Log("[MoviePlayer] ムービーの種類(%d)が正しくありません。\n", kind);
    return std::string();
  }
  char name[32];
  std::snprintf(name, sizeof name, kind == kKindBattle ? "EVBTL%03d" : "EVCPT%03d", number);
  return name;
}

MapMovie::MapMovie(int32_t number, int32_t kind) : number_(number), kind_(kind) {}

MapMovie::~MapMovie() = default;

void MapMovie::Start() {
  name_ = MakeMovieName(number_, kind_);
  if (name_.empty()) {
    step_ = kDone;
    RequestEnd();
    return;
  }
  player_ = std::make_unique<Movie::EventPlayer>();
  Movie::LoadVoiceTable();
  voiceTableHeld_ = true;
  player_->SetPriority(kPicturePriority);
  player_->Play("data/movie/event/" + name_ + ".umv");
}

void MapMovie::Update(const TaskUpdateParam& param) {
  if (step_ == kDone) return;
  const float dt = std::max(param.deltaTime, 0.0f);
  const bool skip =
      (param.buttons != nullptr &&
       (param.buttons->triggered & (Input::kConfirm | Input::kCancel | Input::kStart)) != 0) ||
      (param.mouse != nullptr && (param.mouse->triggered & 0x3u) != 0);
  // A movie that cannot play (missing, undecodable: said once by the
  // player) gives up at once.
  if (player_->IsError() && step_ < kStopping) {
    player_->Stop();
    cover_ = 0.0f;
    Finish();
    return;
  }
  switch (step_) {
    case kFadingOut:
      cover_ = std::min(1.0f, cover_ + dt / kFadeSeconds);
      if (cover_ >= 1.0f) step_ = kPreparing;
      break;
    case kPreparing:
      if (!player_->IsPreparing()) {
        player_->Start();
        cover_ = 0.0f;
        step_ = kPlaying;
      }
      break;
    case kPlaying:
      if (skip) {
        step_ = kSkipping;
      } else if (!player_->IsPlaying()) {
        cover_ = 1.0f;
        step_ = kStopping;
      }
      break;
    case kSkipping:
      cover_ = std::min(1.0f, cover_ + 2.0f * dt);
      if (cover_ >= 1.0f || !player_->IsPlaying()) {
        cover_ = 1.0f;
        step_ = kStopping;
      }
      break;
    case kStopping:
      player_->Stop();
      step_ = kFadingIn;
      break;
    case kFadingIn:
      cover_ = std::max(0.0f, cover_ - 2.0f * dt);
      if (cover_ <= 0.0f) Finish();
      break;
    case kDone:
      break;
  }
  if (step_ != kDone) player_->Update();
}

void MapMovie::Finish() {
  step_ = kDone;
  RequestEnd();
}

void MapMovie::Draw() {
  if (player_ && step_ != kFadingIn && step_ != kDone) player_->Draw();
  coverRect_.Draw(kCoverPriority, cover_);
}

void MapMovie::End() {
  // The player goes first: stopping it stops the line it speaks.
  player_.reset();
  if (voiceTableHeld_) Movie::ReleaseVoiceTable();
  voiceTableHeld_ = false;
}

}  // namespace GameFlow
