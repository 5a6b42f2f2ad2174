#include "common/source/module/commonlayout/topbganime.h"

#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"

namespace CommonLayout {

TopBGAnime::TopBGAnime(int32_t priority) : priority_(priority) {}

TopBGAnime::~TopBGAnime() {
  if (package_ != nullptr) package_->SetVisible(false, nullptr);
}

void TopBGAnime::PlayBoth(float mainStart) {
  if (LayoutAnime::LayAniPackage* sub = package_->FindSubPackage(kSubPackageName))
    sub->SetAnime(0, nullptr, 0.0f, true, false, 1.0f, false);
  package_->SetAnime(0, kLayoutName, mainStart, true, false, 1.0f, false);
}

void TopBGAnime::Start() {
  package_ = LayoutAnime::GetGlobalManager().FindPackage(kPackageName);
  if (package_ == nullptr) return;
  package_->SetVisible(true, nullptr);
  if (LayoutAnime::LayoutNodeBase* root = package_->GetNodeBase(kLayoutName, "Root")) {
    root->SetPriority(priority_, true);
    root->SetAlpha(1.0f, true);
  }
  PlayBoth(0.0f);
}

bool TopBGAnime::Update() {
  if (state_ == kFailed) return false;
  if (state_ == kNotStarted) {
    Start();
    state_ = package_ != nullptr ? kRunning : kFailed;
    return true;
  }
  // The animation has no loop flag: it is played again from 1.0 s each
  // time it stops.
  if (!package_->IsAnimePlaying(kLayoutName))
    package_->SetAnime(0, kLayoutName, 1.0f, true, false, 1.0f, false);
  return true;
}

void TopBGAnime::Restart() {
  if (state_ == kRunning) PlayBoth(0.0f);
}

void TopBGAnime::SetAlpha(float alpha) {
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* root = package_->GetNodeBase(kLayoutName, "Root"))
    root->SetAlpha(alpha, true);
}

void TopBGAnime::SetVisible(bool visible) {
  if (package_ != nullptr) package_->SetVisible(visible, kLayoutName);
}

void TopBGAnime::Draw() {
  if (package_ != nullptr) package_->Draw();
}

}  // namespace CommonLayout
