#include "common/source/module/tmap/flow/movieplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/source/module/movie/eventplayer.h"
#include "common/source/module/tmap/core/resource/movielist.h"
#include "common/source/module/tmap/core/utility/mapdraw.h"
#include "common/source/module/tmap/effect/fade.h"
#include "common/source/module/tmap/event/fadebgmvolume.h"
#include "common/source/system/movie/voicetable.h"
#include "common/source/system/sound/sound.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TMap {
namespace {

// The design screen when the draw manager has no size.
constexpr float kDesignWidth = 1920.0f;
constexpr float kDesignHeight = 1080.0f;

const MovieList* g_movieList = nullptr;

float Channel(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

dav::math::Size2 ScreenSize() {
  dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
  if (!(screen.width > 0.0f) || !(screen.height > 0.0f)) screen = {kDesignWidth, kDesignHeight};
  return screen;
}

}  // namespace

std::string MoviePlayer::MakeMovieName(int32_t number, int32_t kind) {
  if (number <= 0) {
    native::Log("[MoviePlayer] ムービーの番号(%d)が正しくありません。\n", number);
    return std::string();
  }
  const char* format = nullptr;
  switch (kind) {
    case kKindBattleEvent:
      format = "EVBTL%03d";
      break;
    case kKindChapter:
      format = "EVCPT%03d";
      break;
    case kKindBattle:
      format = "M%02d";
      break;
    default:
      native::Log("[MoviePlayer] ムービーの種類(%d)が正しくありません。\n", kind);
      return std::string();
  }
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return name;
}

void MoviePlayer::SetMovieList(const MovieList* list) { g_movieList = list; }
const MovieList* MoviePlayer::GetMovieList() { return g_movieList; }

MoviePlayer* MoviePlayer::Find() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<MoviePlayer*>(root->FindTask(kType)) : nullptr;
}

MoviePlayer::MoviePlayer(std::string name, int32_t number, int32_t kind, bool useMovieMusic)
    : Task(kType, true),
      name_(std::move(name)),
      number_(number),
      kind_(kind),
      savedMusicVolume_(Sound::Specific::GetBgm().GetVolume()),
      useMovieMusic_(useMovieMusic) {}

MoviePlayer::~MoviePlayer() = default;

void MoviePlayer::SetFadeColour(float red, float green, float blue) {
  fadeColour_[0] = Channel(red);
  fadeColour_[1] = Channel(green);
  fadeColour_[2] = Channel(blue);
}

void MoviePlayer::Initialize(const TaskParam& param) {
  (void)param;
  if (number_ < 1) {
    End();
    return;
  }
  player_ = std::make_unique<Movie::EventPlayer>();
  Movie::LoadVoiceTable();
  voiceTableHeld_ = true;
  const char* folder = nullptr;
  if (kind_ == kKindBattleEvent || kind_ == kKindChapter) {
    folder = "data/movie/event/";
  } else if (kind_ == kKindBattle) {
    folder = "data/movie/battle/";
  } else {
    End();
    return;
  }
  player_->SetPriority(kPicturePriority);
  player_->Play(folder + name_ + ".umv");
}

void MoviePlayer::ReleaseExclusive() {
  TaskRegistry* root = GetRoot();
  if (root != nullptr && root->GetExclusiveTask() == this) root->SetExclusiveTask(nullptr);
}

void MoviePlayer::Update(const TaskParam& param) {
  if (GetState() == kEnded || player_ == nullptr) return;
  TaskRegistry* root = GetRoot();
  const float dt = std::max(param.deltaTime, 0.0f);
  if (step_ >= kPreparing && step_ != kError && player_->IsError()) step_ = kError;
  switch (step_) {
    case kFadingOut: {
      if (root != nullptr) {
        fade_ = new Fade(Fade::kFadeOut, kFadeOutSeconds, false);
        fade_->colour[0] = fadeColour_[0];
        fade_->colour[1] = fadeColour_[1];
        fade_->colour[2] = fadeColour_[2];
        root->AddTask(fade_, kPriorityLast);
      }
      // Battle movies never lower the music.
      const MovieList* list = GetMovieList();
      if (kind_ != kKindBattle && list != nullptr && list->IsBgmFade(kind_, number_) &&
          root != nullptr) {
        volumeFade_ =
            new FadeBgmVolume(kLoweredMusic * savedMusicVolume_, Sound::GetDucking().time);
        root->AddTask(volumeFade_, kPriorityLast);
        lowered_ = true;
      }
      step_ = kCovering;
      break;
    }
    case kCovering:
      // A fade that went away (ended by someone else, or no map to run
      // it) counts as covering: the movie never waits on it for good.
      if (root == nullptr || !root->IsTaskAlive(fade_) || fade_->alpha >= 1.0f) {
        if (root != nullptr && root->IsTaskAlive(fade_)) fade_->End();
        fade_ = nullptr;
        if (root != nullptr) root->SetExclusiveTask(this);
        step_ = kPreparing;
      }
      break;
    case kPreparing:
      if (!player_->IsPreparing()) {
        player_->Start();
        if (useMovieMusic_) {
          savedBgmNumber_ = Sound::Specific::GetBgm().CurrentTrack();
          const int music = player_->GetStartBgmNumber();
          if (music >= 0) Sound::Specific::GetBgm().Play(music);
        }
        step_ = kPlaying;
      }
      break;
    case kPlaying: {
      const bool skip =
          (param.buttons != nullptr && (param.buttons->triggered & kSkipButtons) != 0) ||
          (param.mouse != nullptr && (param.mouse->triggered & kSkipPointerButtons) != 0) ||
          (root != nullptr && (root->GetFlags() & kRootFlagEventSkip) != 0);
      if (skip) {
        step_ = kSkipping;
      } else if (!player_->IsPlaying()) {
        overlayAlpha_ = 1.0f;
        ReleaseExclusive();
        step_ = kStopping;
      }
      break;
    }
    case kSkipping:
      overlayAlpha_ = std::min(1.0f, overlayAlpha_ + kOverlayRate * dt);
      if (overlayAlpha_ >= 1.0f) step_ = kStopping;
      break;
    case kStopping:
      if (lowered_ && root != nullptr) {
        if (root->IsTaskAlive(volumeFade_)) volumeFade_->Finish();
        volumeFade_ = new FadeBgmVolume(savedMusicVolume_, kFadeBackSeconds);
        root->AddTask(volumeFade_, kPriorityLast);
      }
      if (useMovieMusic_ && savedBgmNumber_ >= 0)
        restoredChannel_ = Sound::Specific::GetBgm().Play(savedBgmNumber_);
      player_->Stop();
      ReleaseExclusive();
      step_ = kFadingBack;
      break;
    case kFadingBack:
      overlayAlpha_ = std::max(0.0f, overlayAlpha_ - kOverlayRate * dt);
      if (overlayAlpha_ <= 0.0f) End();
      break;
    case kError:
      End();
      return;
  }
  if (step_ >= kPreparing && step_ != kError && GetState() != kEnded) player_->Update();
}

void MoviePlayer::DrawPicture() {
  // The picture fills the screen with its aspect kept, centred, on a
  // backdrop of the fade colour.
  const dav::math::Size2 screen = ScreenSize();
  DrawFullScreenRect(kBackdropPriority,
                     RectColor{fadeColour_[0], fadeColour_[1], fadeColour_[2], 1.0f});
  player_->FitToScreen(screen.width, screen.height);
  player_->Draw();
}

void MoviePlayer::Draw(const TaskParam& param) {
  (void)param;
  if (player_ != nullptr && step_ >= kPreparing && step_ <= kStopping) DrawPicture();
  if (overlayAlpha_ > 0.0f) {
    DrawFullScreenRect(kOverlayPriority, RectColor{fadeColour_[0], fadeColour_[1], fadeColour_[2],
                                                   std::min(overlayAlpha_, 1.0f)});
  }
}

void MoviePlayer::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  ReleaseExclusive();
  TaskRegistry* root = GetRoot();
  if (root != nullptr && root->IsTaskAlive(fade_)) fade_->End();
  fade_ = nullptr;
  // A lowering still under way (the movie ended early) must not outlive
  // the volume put back below.
  if (root != nullptr && root->IsTaskAlive(volumeFade_) &&
      volumeFade_->GetTargetVolume() != savedMusicVolume_)
    volumeFade_->End();
  volumeFade_ = nullptr;
  // The player goes first: stopping it stops the line it speaks.
  player_.reset();
  if (voiceTableHeld_) Movie::ReleaseVoiceTable();
  voiceTableHeld_ = false;
  Sound::Specific::GetBgm().SetVolume(savedMusicVolume_);
}

void MoviePlayer::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = -3;
}

}  // namespace TMap
