#include "common/source/module/flow/layoutsamplescreen.h"

#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

void LayoutSampleScreen::Start() {}

void LayoutSampleScreen::Update(const TaskUpdateParam&) {
  if (!added_) {
    LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath);
    added_ = true;
  }
  if (playing_) return;
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kPackageName);
  if (package == nullptr || !package->IsReady()) return;
  package->SetVisible(false, kEmbeddedLayoutName);
  package->GetNodeFillRect(kLayoutName, kBackdropNode)->SetVisible(false, true);
  LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kLayoutName, kButtonNode);
  button->SetAutoState(true);
  LayoutAnime::LayoutNodeNumber* score = package->GetNodeNumber(kLayoutName, kScoreNode);
  button->SetClickCallback([this, score](LayoutAnime::LayoutNodeButton*, unsigned) {
    ++clicks_;
    score->SetValue(clicks_, true);
  });
  package->GetNodeToggleButton(kLayoutName, kToggleNode)->SetAutoState(true);
  package->SetAnime(kSlideInAnimation, kLayoutName, 0.0f, true, true, 1.0f, false);
  playing_ = true;
}

void LayoutSampleScreen::Draw() {
  if (!playing_) return;
  if (LayoutAnime::LayAniPackage* package =
          LayoutAnime::GetGlobalManager().FindPackage(kPackageName)) {
    package->Draw();
  }
}

void LayoutSampleScreen::End() {
  if (added_) LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
  added_ = false;
  playing_ = false;
}
