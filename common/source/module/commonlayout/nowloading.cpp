#include "common/source/module/commonlayout/nowloading.h"

#include <algorithm>

#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"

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

LayoutAnime::LayAniPackage* NowLoading::ReadyPackage() const {
  return PackageReady() ? LayoutAnime::GetGlobalManager().FindPackage(kPackageName) : nullptr;
}

void NowLoading::ApplyAlpha() const {
  if (LayoutAnime::LayAniPackage* package = ReadyPackage())
    package->GetNodeBase(kPackageName, kRootNodeName)->SetAlpha(alpha_, false);
}

void NowLoading::Step(float dt) {
  switch (state_) {
    case kSetup:
      // Once the package is ready: over everything, transparent, and its
      // first animation looping from the start.
      if (LayoutAnime::LayAniPackage* package = ReadyPackage()) {
        LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kPackageName, kRootNodeName);
        root->SetPriority(kPriority, false);
        root->SetAlpha(0.0f, false);
        package->SetAnime(0, nullptr, 0.0f, false, false, 1.0f, false);
        package->SetLoop(true, nullptr);
        package->StartAnime(0, nullptr, 1.0f, false);
        state_ = kHidden;
      }
      break;
    case kFadingIn:
      alpha_ = std::min(1.0f, alpha_ + dt / kFadeSeconds);
      ApplyAlpha();
      if (alpha_ >= 1.0f) state_ = kShown;
      break;
    case kFadingOut:
      alpha_ = std::max(0.0f, alpha_ - dt / kFadeSeconds);
      ApplyAlpha();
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
  if (self == nullptr || self->alpha_ <= 0.0f) return;
  if (LayoutAnime::LayAniPackage* package = self->ReadyPackage()) {
    package->Draw();
    ++self->drawCount_;
  }
}

void NowLoading::Reset() {
  NowLoading* self = Instance();
  if (self == nullptr) return;
  self->alpha_ = 0.0f;
  if (self->PackageReady()) {
    self->ApplyAlpha();
    self->state_ = kHidden;
  }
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
