#include "common/source/module/topmenu/profilemovie.h"

#include "common/source/module/database/misctables.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/movie/movieplayer.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace Profile {
namespace {

using Input::kFirstPointer;
using Input::kSecondPointer;
constexpr float kCoverInSeconds = 2.0f;
constexpr float kCoverOutSeconds = 1.0f;
constexpr float kSoundDownSeconds = 1.5f;
constexpr float kSoundPanelSeconds = 0.3f;
// The movie's sound: 60 % plus 40 % by the sound fader.
constexpr float kSoundFloor = 0.6f;
constexpr float kSoundRange = 0.4f;
constexpr int kPanelAnimation = 1;
constexpr int kToggleAnimation = 2;

// The design screen (1920 x 1080 until graphics report theirs).
float ScreenHeight() {
  const float height = dav::DrawManager::GetScreenSize().height;
  return height > 0.0f ? height : 1080.0f;
}
float ScreenWidth() {
  const float width = dav::DrawManager::GetScreenSize().width;
  return width > 0.0f ? width : 1920.0f;
}

}  // namespace

ProfileMovie::ProfileMovie() {
  cover_.SetFadeInDuration(kCoverInSeconds);
  cover_.SetFadeOutDuration(kCoverOutSeconds);
  sound_.SetValue(1.0f);
}

ProfileMovie::~ProfileMovie() {
  if (!started_) return;
  player_.reset();
  Database::ReleaseSeriesProfileList();
}

LayoutAnime::LayAniPackage* ProfileMovie::Package() const {
  return manager_.FindPackage(kPackageName);
}

void ProfileMovie::Play(uint32_t series) {
  if (started_) return;
  started_ = true;
  series_ = series;
  path_ = kMovieFolder + TopMenu::SeriesCode(series) + "000.umv";
  player_ = std::make_unique<Movie::Player>(false, false);
  player_->Play(path_);
  Database::StartLoadSeriesProfileList();
  manager_.AddLayoutFile(kPackagePath, 1, nullptr, true);
}

bool ProfileMovie::UpdateLoading(float dt) {
  if (ready_) return false;
  // The package only: the frame's pointer record is shared by every
  // layout manager and stays for the screens drawn while this one loads.
  const bool loading = manager_.UpdatePackages(dt);
  if (player_) player_->Update();
  const bool preparing = player_ && player_->IsPreparing();
  const bool profiles = !started_ || Database::PollSeriesProfileList();
  if (loading || preparing || !profiles) return true;
  ready_ = true;
  if (LayoutAnime::LayAniObject* layout = GetLayout()) OnReady(layout);
  return false;
}

void ProfileMovie::OnReady(LayoutAnime::LayAniObject*) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  if (auto* preview = package->GetNodeButton(kPackageName, "preview_button")) {
    preview->SetAutoState(true);
    preview->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == kFirstPointer && PointerInputOn()) pressedPanel_ = true;
    });
  }
  if (auto* back = package->GetNodeButton(kPackageName, "return_button")) {
    back->SetAutoState(true);
    back->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == kFirstPointer && PointerInputOn()) pressedSkip_ = true;
    });
  }
  package->SetAnime(kPanelAnimation, kPackageName, 0.0f, false, false, 1.0f, false);
  text_ = package->GetNodeText(kPackageName, "profile_text");
  if (text_ != nullptr) {
    const Database::SeriesProfile profile = Database::FindSeriesProfile(series_);
    const char* text = profile ? profile.GetText() : nullptr;
    text_->SetText(text != nullptr ? text : "", true);
    text_->SetPositionY(ScreenHeight(), true);
  }
}

bool ProfileMovie::Update(const TaskUpdateParam& param) {
  const bool used = LayoutBase::Update(param);
  if (!ready_) return used;
  if (player_) player_->Update();
  const uint32_t pressed = param.buttons != nullptr ? param.buttons->triggered : 0;
  Step(param.deltaTime, pressed);
  return used;
}

void ProfileMovie::OnInput(float, Design::ButtonInput*) {}

void ProfileMovie::OnPointer(Design::PointerInput* input) {
  if (input->mouse != nullptr && (input->mouse->released & kSecondPointer) != 0 && PointerInputOn())
    pressedSkip_ = true;
}

bool ProfileMovie::PointerInputOn() const {
  return (state_ == kWithPanel || state_ == kWithoutPanel) && !panelAnimating_;
}

void ProfileMovie::Skip() {
  if (state_ != kIntro && state_ != kWithPanel && state_ != kWithoutPanel) return;
  cover_.StartFadeIn();
  state_ = kFading;
}

void ProfileMovie::TogglePanel() {
  if (state_ != kWithPanel && state_ != kWithoutPanel) return;
  LayoutAnime::LayAniPackage* package = Package();
  const bool showing = state_ == kWithoutPanel;
  if (package != nullptr)
    package->SetAnime(kToggleAnimation, kPackageName, 0.0f, true, false, 1.0f, !showing);
  if (showing) {
    sound_.StartFadeOut();
  } else {
    sound_.StartFadeIn();
  }
  panelAnimating_ = package != nullptr;
  state_ = showing ? kWithPanel : kWithoutPanel;
}

void ProfileMovie::Step(float dt, uint32_t pressed) {
  sound_.Update(dt);
  cover_.Update(dt);
  if (player_) {
    const float level = kSoundFloor + kSoundRange * sound_.GetValue();
    player_->SetMainVolume(Sound::Specific::GetBgm().GetVolume() * level);
    player_->SetSubVolume(Sound::Specific::GetVoice().GetVolume() * level);
  }
  LayoutAnime::LayAniPackage* package = Package();
  const bool animating = package != nullptr && package->IsAnimePlaying(kPackageName);
  switch (state_) {
    case kStart:
      if (!player_) {
        state_ = kFinished;
        break;
      }
      cover_.SetValue(1.0f);
      player_->Start();
      state_ = kLength;
      break;
    case kLength: {
      const float rate = player_->GetFrameRate();
      length_ = rate > 0.0f ? static_cast<float>(player_->GetTotalFrames()) / rate : 0.0f;
      if (length_ > kPadding) {
        float textHeight = 0.0f;
        if (text_ != nullptr) {
          const dav::math::Rect bounds = text_->GetTextBounds();
          textHeight = bounds.bottom - bounds.top;
        }
        speed_ = (textHeight + ScreenHeight()) / (length_ - kPadding);
        scrolling_ = true;
        cover_.StartFadeOut();
        state_ = kIntro;
      } else {
        native::Log("movie total time %f [sec] less than padding time %f [sec].\n", length_,
                    kPadding);
        state_ = kFinished;
      }
      break;
    }
    case kIntro:
      introTime_ += dt;
      if ((pressed & kCancel) != 0) {
        Skip();
        break;
      }
      if (introTime_ >= kIntroSeconds) {
        sound_.SetDurations(kSoundDownSeconds);
        sound_.StartFadeOut();
        if (package != nullptr)
          package->SetAnime(kPanelAnimation, kPackageName, 0.0f, true, false, 1.0f, false);
        state_ = kPanelOpening;
      }
      break;
    case kPanelOpening:
      if (animating) break;
      sound_.SetDurations(kSoundPanelSeconds);
      if (package != nullptr)
        package->SetAnime(kToggleAnimation, kPackageName, 0.0f, false, false, 1.0f, false);
      state_ = kWithPanel;
      break;
    case kWithPanel:
    case kWithoutPanel:
      scrollTime_ += dt;
      if (!animating) panelAnimating_ = false;
      if (player_->GetTotalFrames() == 0 || player_->GetTime() >= length_ - kEndSeconds) {
        cover_.StartFadeIn();
        state_ = kFading;
      } else if ((pressed & kCancel) != 0 || pressedSkip_) {
        Skip();
      } else if ((pressed & kShowDetail) != 0 || pressedPanel_) {
        TogglePanel();
      }
      break;
    case kFading:
      scrollTime_ += dt;
      if (cover_.IsFadeInDone()) state_ = kFinished;
      break;
    default:
      break;
  }
  pressedSkip_ = pressedPanel_ = false;
  if (package != nullptr) package->SetInputEnable(PointerInputOn(), true, kPackageName);
}

float ProfileMovie::GetTextY() const { return text_ != nullptr ? text_->GetPosition().y : 0.0f; }

void ProfileMovie::ApplyToRoot(LayoutAnime::LayAniObject*) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package != nullptr)
    if (auto* root = package->GetNodeBase(kPackageName, "Root"))
      root->SetPriority(priority_ + 1, true);
  if (scrolling_ && text_ != nullptr)
    text_->SetPositionY(ScreenHeight() - speed_ * scrollTime_, true);
  const float cover = cover_.GetValue();
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (cover > 0.0f && layer != nullptr && layer->scene != nullptr) {
    dav::RectDrawer rect;
    rect.SetPosition(0.0f, 0.0f);
    rect.size = {ScreenWidth(), ScreenHeight()};
    rect.SetColor(0.0f, 0.0f, 0.0f, cover);
    rect.GetTemplate().priority = priority_ + 100;
    layer->Draw(&rect);
  }
}

void ProfileMovie::Draw() {
  if (!visible_) return;
  if (player_) {
    player_->SetPriority(priority_);
    player_->Draw();
  }
  LayoutBase::Draw();
}

}  // namespace Profile
