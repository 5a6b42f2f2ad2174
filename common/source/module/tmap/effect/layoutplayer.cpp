#include "common/source/module/tmap/effect/layoutplayer.h"

#include <cmath>

#include "common/source/module/tmap/core/stage/mapobject.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "native/log.h"

namespace TMap {

LayoutPlayer::LayoutPlayer(const char* layoutName, bool inputEnabled, bool keepResident,
                           bool endWhenFinished, const MapObject* unit)
    : LayoutTask(TaskType::kNone, inputEnabled, keepResident),
      name_(layoutName != nullptr ? layoutName : ""),
      unit_(unit),
      playerFlags_(endWhenFinished ? kFlagEndWhenFinished : 0) {}

bool LayoutPlayer::IsPlaying() const {
  LayoutAnime::LayAniPackage* package = GetPackage();
  return package != nullptr && package->IsAnimePlaying(name_.c_str());
}

void LayoutPlayer::Play(float speed, int32_t fromFrame) {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  package->SetVisible(true, nullptr);
  package->StartAnime(fromFrame, name_.c_str(), speed, false);
  speed_ = speed;
}

void LayoutPlayer::SetStopped(bool stop) {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (stop) {
    package->StopAnime(name_.c_str());
  } else {
    package->SetVisible(true, nullptr);
    package->StartAnime(0, name_.c_str(), speed_, false);
  }
}

void LayoutPlayer::SkipToEnd() {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  const LayoutAnime::LayAniObject* layout = package->FindLayout(name_.c_str());
  if (layout == nullptr) return;
  package->SetFrame(layout->GetEndFrame() + 1, nullptr);
}

void LayoutPlayer::SetColour(const LayoutAnime::Color4& colour) {
  if (rootNode_ != nullptr) rootNode_->SetVertexColor(0, colour, false);
}

void LayoutPlayer::Finish() {
  End();
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  package->StopAnime(name_.c_str());
  package->SetVisible(false, nullptr);
  package->SetFrame(0, name_.c_str());
}

void LayoutPlayer::PlaceOnUnit() {
  if (unit_ == nullptr || rootNode_ == nullptr) return;
  const dav::math::Vector2 screen = unit_->cell.ToScreen(true);
  rootNode_->SetPosition(screen.x, screen.y, true);
}

void LayoutPlayer::OnLayoutReady(const TaskParam& param) {
  (void)param;
  LayoutAnime::LayAniPackage* package = GetPackage();
  package->SetFrame(0, name_.c_str());
  LayoutAnime::LayAniObject* layout = package->FindLayout(name_.c_str());
  rootNode_ = layout != nullptr ? layout->GetRootNode() : nullptr;
  PlaceOnUnit();
  if (listener_ != nullptr) listener_->OnReady(this);
  Play(speed_, 0);
}

void LayoutPlayer::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  // The layout task has reported the package; without it the player has
  // nothing to play.
  End();
}

void LayoutPlayer::OnUpdate(const TaskParam& param) {
  (void)param;
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr || GetState() == kEnded) return;
  const LayoutAnime::LayAniObject* layout = package->FindLayout(name_.c_str());
  if (layout == nullptr) {
    native::Log("[TMap::LayoutPlayer] レイアウトがありません。(%s)\n", name_.c_str());
    rootNode_ = nullptr;
    Finish();
    return;
  }
  if (std::trunc(layout->GetCurrentFrame()) >= static_cast<float>(layout->GetEndFrame())) {
    if (loopFrame_ >= 0) {
      Play(speed_, loopFrame_);
    } else if ((playerFlags_ & kFlagEndWhenFinished) != 0) {
      Finish();
    }
  }
  PlaceOnUnit();
}

}  // namespace TMap
