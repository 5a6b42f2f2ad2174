#include "common/source/module/title/billboardmovieplayer.h"

#include <utility>

#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/movie/movieplayer.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/fullscreenquad.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/scenegraph/camera.h"

namespace Title {
namespace {

constexpr int32_t kOverlayGroup = 0;
using Input::kFirstPointer;
constexpr float kFarPlane = 10000.0f;
constexpr float kFieldOfView = 0.7853982f;

dav::Layer* DefaultLayer() { return dav::DrawManager::Get3dLayers().defaultLayer; }

dav::Camera* DefaultCamera() {
  dav::Layer* layer = DefaultLayer();
  return layer != nullptr && layer->view != nullptr ? layer->view->camera : nullptr;
}

}  // namespace

BillboardMoviePlayer::BillboardMoviePlayer(std::string path, bool skippable, bool drivesPostEffect,
                                           bool muteSubAudio)
    : path_(std::move(path)),
      skippable_(skippable),
      muteSubAudio_(muteSubAudio),
      drivesPostEffect_(drivesPostEffect) {}

BillboardMoviePlayer::~BillboardMoviePlayer() = default;

void BillboardMoviePlayer::SetUp() {
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(kOverlayGroup, 0.0f);
  fade_->AddInterpolation(kOverlayGroup, BriefingTask::kCurveLinear, 0.0f, kEndFadeSeconds, false);
  fade_->StartIPO(kOverlayGroup, 1.0f, true);

  player_ = std::make_unique<Movie::Player>(false, false);
  player_->Play(path_);

  dav::Camera* camera = DefaultCamera();
  if (camera != nullptr) {
    const dav::math::Vector3 at{0.0f, 0.0f, kCameraZ};
    if (!(camera->position == at)) {
      camera->position = at;
      dav::RenderNode::UpdateSubtree(camera, false);
    }
    camera->LookAt({0.0f, 0.0f, 0.0f});
    camera->farPlane = kFarPlane;
    camera->fovY = kFieldOfView;
    camera->matricesDirty = true;
  }
  sprite_ = std::make_unique<dav::SrmSprite3d>();
  sprite_->camera = camera;
  sprite_->SetPosition(0.0f, 0.0f, kCameraZ);
  sprite_->distance = kSpriteDistance;
  sprite_->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
  overlay_ = std::make_unique<dav::FullScreenClear>();
  overlay_->SetColor(0.0f, 0.0f, 0.0f, 1.0f);
  if (dav::Layer* layer = DefaultLayer()) layer->blurFilter.enable = drivesPostEffect_;
  setUp_ = true;
}

bool BillboardMoviePlayer::Update(float dt, const Input::ButtonState& buttons,
                                  const Input::MouseState& mouse) {
  if (!setUp_) SetUp();
  if (!player_ || !sprite_ || !fade_) return false;
  player_->Update();
  fade_->Update(dt);
  switch (state_) {
    case kStart:
      if (player_->IsPreparing()) break;
      player_->Start();
      if (muteSubAudio_) player_->SetSubVolume(0.0f);
      state_ = kPlaying;
      break;
    case kPlaying:
      if (player_->IsPlaying()) {
        if (skippable_ &&
            ((buttons.triggered & kSkipMask) != 0 || (mouse.released & kFirstPointer) != 0)) {
          fade_->ResetInterpolation(kOverlayGroup, 0, BriefingTask::kCurveLinear, 0.0f,
                                    kSkipFadeSeconds, false);
          fade_->StartIPO(kOverlayGroup, 0.0f, false);
          state_ = kFadingOut;
        }
      } else if (loop_) {
        state_ = kStart;
      } else {
        fade_->StartIPO(kOverlayGroup, 0.0f, false);
        state_ = kFadingOut;
      }
      break;
    case kFadingOut:
      if (fade_->IsEnd(kOverlayGroup)) {
        state_ = kStopping;
        player_->Stop();
      }
      break;
    case kStopping:
      if (!player_->IsPlaying()) state_ = kDone;
      break;
    case kDone:
      return false;
    default:
      break;
  }
  return true;
}

void BillboardMoviePlayer::Stop() {
  if (!player_) return;
  state_ = kStopping;
  player_->Stop();
}

float BillboardMoviePlayer::GetOverlayAlpha() const {
  return fade_ ? fade_->CalcIPO(kOverlayGroup, 0, 0.0f, 1.0f) : 0.0f;
}

void BillboardMoviePlayer::Draw() {
  if (!player_) return;
  dav::Layer* layer = DefaultLayer();
  if (drivesPostEffect_ && layer != nullptr) layer->blurFilter.parameters[0] = strength_;
  if (!player_->IsPreparing() && player_->IsPlaying() && sprite_ &&
      player_->BindFrameToSprite3d(sprite_.get()) && layer != nullptr && layer->scene != nullptr)
    layer->Draw(sprite_.get());
  const float alpha = GetOverlayAlpha();
  dav::Layer* layer2d = dav::DrawManager::Get2dLayer().layer;
  if (alpha > 0.01f && overlay_ && layer2d != nullptr && layer2d->scene != nullptr) {
    overlay_->SetColor(0.0f, 0.0f, 0.0f, alpha);
    layer2d->Draw(overlay_.get());
  }
}

}  // namespace Title
