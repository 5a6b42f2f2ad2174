#include "common/source/module/commonlayout/nowloading.h"

#include <algorithm>

#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace CommonLayout {
namespace {

NowLoading*& Instance() {
  static NowLoading* instance = nullptr;
  return instance;
}

}  // namespace

void NowLoading::Create() {
  if (Instance() == nullptr) Instance() = new NowLoading();
}

void NowLoading::Destroy() {
  delete Instance();
  Instance() = nullptr;
}

NowLoading* NowLoading::Get() { return Instance(); }

bool NowLoading::PackageReady() const {
  return LayoutAnime::GetGlobalManager().IsPackageReady(kPackageName);
}

void NowLoading::Step(float dt) {
  switch (state_) {
    case kSetup:
      // The layout's priority, alpha and looping animation are set here
      // once the package is ready.
      if (PackageReady()) state_ = kHidden;
      break;
    case kFadingIn:
      alpha_ = std::min(1.0f, alpha_ + dt / kFadeSeconds);
      if (alpha_ >= 1.0f) state_ = kShown;
      break;
    case kFadingOut:
      alpha_ = std::max(0.0f, alpha_ - dt / kFadeSeconds);
      if (alpha_ <= 0.0f) state_ = kHidden;
      break;
    case kHidden:
    case kShown:
      break;
  }
}

void NowLoading::Update(const TaskUpdateParam* param) {
  if (NowLoading* self = Instance()) self->Step(param != nullptr ? param->deltaTime : 0.0f);
}

void NowLoading::Draw() {
  NowLoading* self = Instance();
  if (self != nullptr && self->alpha_ > 0.0f && self->PackageReady()) ++self->drawCount_;
}

void NowLoading::Reset() {
  NowLoading* self = Instance();
  if (self == nullptr) return;
  self->alpha_ = 0.0f;
  if (self->PackageReady()) self->state_ = kHidden;
}

void NowLoading::Show() {
  NowLoading* self = Instance();
  if (self != nullptr && self->alpha_ == 0.0f) self->state_ = kFadingIn;
}

void NowLoading::Hide() {
  NowLoading* self = Instance();
  if (self != nullptr && self->alpha_ > 0.0f) self->state_ = kFadingOut;
}

}  // namespace CommonLayout
