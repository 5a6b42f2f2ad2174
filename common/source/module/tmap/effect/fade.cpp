#include "common/source/module/tmap/effect/fade.h"

#include <algorithm>

#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace TMap {

namespace {
// The design screen the cover spans when the draw manager has no size.
constexpr float kFadeDesignWidth = 1920.0f;
constexpr float kFadeDesignHeight = 1080.0f;
}  // namespace

Fade::Fade(float inSeconds, float outSeconds, bool endWhenDone)
    : Task(kType, true),
      mode(kFadeOutHoldIn),
      fadeInSeconds(inSeconds),
      fadeOutSeconds(outSeconds),
      flags(endWhenDone ? kFlagEndWhenDone : 0) {}

Fade::Fade(uint8_t fadeMode, float seconds, bool endWhenDone)
    : Task(kType, true),
      mode(fadeMode),
      fadeInSeconds(seconds),
      fadeOutSeconds(seconds),
      flags(endWhenDone ? kFlagEndWhenDone : 0) {}

Fade::~Fade() = default;

void Fade::StartHalf(int32_t id, float seconds) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  // NaN counts as too short as well.
  const float duration = seconds >= kMinSeconds ? seconds : kMinSeconds;
  root->StartTiming(id, 0.0f, duration, this, false, false);
}

void Fade::Initialize(const TaskParam& param) {
  (void)param;
  switch (mode) {
    case kFadeIn:
      StartHalf(kTimingIn, fadeInSeconds);
      break;
    case kFadeOut:
      StartHalf(kTimingOut, fadeOutSeconds);
      break;
    case kFadeOutHoldIn:
      flags |= kFlagHold;
      StartHalf(kTimingOut, fadeOutSeconds);
      break;
    default:
      break;
  }
}

void Fade::Update(const TaskParam& param) {
  (void)param;
  if (mode != kFadeOutHoldIn || (flags & kFlagHold) != 0) return;
  // Released: the fade in runs once (the hold bit keeps it from starting
  // again).
  StartHalf(kTimingIn, fadeInSeconds);
  flags |= kFlagHold;
}

void Fade::OnTiming(TimingParameter* timing) {
  if (timing == nullptr) return;
  const float t = timing->GetEased();
  if (timing->key.id == kTimingIn) {
    alpha = 1.0f + (0.0f - 1.0f) * t;
    if (!timing->IsFinished()) return;
    if (listener != nullptr) listener->OnFadeInEnd(this);
    if ((flags & kFlagEndWhenDone) != 0) End();
  } else if (timing->key.id == kTimingOut) {
    alpha = 0.0f + (1.0f - 0.0f) * t;
    if (!timing->IsFinished()) return;
    if (listener != nullptr) listener->OnFadeOutEnd(this);
    // A holding fade goes on to its fade in.
    if (mode == kFadeOut && (flags & kFlagEndWhenDone) != 0) End();
  }
}

void Fade::Draw(const TaskParam& param) {
  (void)param;
  if (!(alpha > 0.0f)) return;
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer == nullptr || layer->scene == nullptr) return;
  dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
  if (!(screen.width > 0.0f) || !(screen.height > 0.0f)) {
    screen = {kFadeDesignWidth, kFadeDesignHeight};
  }
  if (cover_ == nullptr) cover_ = std::make_unique<dav::RectDrawer>();
  cover_->size = {screen.width, screen.height};
  cover_->SetPosition(0.0f, 0.0f);
  cover_->renderObject.priority = priority;
  const float a = std::min(alpha, 1.0f);
  for (float(&corner)[4] : cover_->cornerColors.colors) {
    corner[0] = colour[0] * a;
    corner[1] = colour[1] * a;
    corner[2] = colour[2] * a;
    corner[3] = a;
  }
  cover_->MarkDirty();
  layer->Draw(cover_.get());
}

void Fade::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = -2;
}

}  // namespace TMap
