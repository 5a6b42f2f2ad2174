#include "common/source/module/battle/hud/uiresult.h"

#include <algorithm>
#include <string>

#include "common/source/module/battle/hud/uihitdamage.h"
#include "common/source/module/battle/hud/uipanels.h"
#include "common/source/module/battle/scenerequest.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"

namespace Btl {

namespace {

constexpr const char* kMarkers = "btl_ui_no_external";
constexpr int32_t kResultPriority = 8000000;
constexpr int kDamageWords = 7;

// Of "damage_text_1" to "damage_text_7" only the one numbered by the
// figure's digit count is shown: past seven digits the seventh, or none
// when `clamped` is clear.
void ShowDamageWord(LayoutAnime::LayAniPackage* package, const char* layout, int64_t figure,
                    bool clamped) {
  const int digits =
      clamped ? std::min(HudDigitCount(figure), kDamageWords) : HudDigitCount(figure);
  for (int n = 1; n <= kDamageWords; ++n) {
    const std::string name = "damage_text_" + std::to_string(n);
    package->GetNodeEffectText(layout, name.c_str())->SetVisible(n == digits, true);
  }
}

void Place(LayoutAnime::LayAniObject* layout, const LayoutAnime::Vec2& at) {
  if (layout->GetRoot() == nullptr) return;
  layout->GetRoot()->SetPriority(kResultPriority, true);
  layout->GetRoot()->SetPosition(at.x, at.y, true);
}

}  // namespace

// ---- Result panels --------------------------------------------------------------

UiResultPanel::UiResultPanel(const Slate& slate, bool is1P, int side,
                             LayoutAnime::LayAniPackage* package)
    : package_(package), is1P_(is1P) {
  const int q = side != 0 ? 1 : 0;
  // The hits of the side; in a group attack side 0's leader's own.
  if (q == 1 || slate.battleKind == 0 || slate.requests[0].empty()) {
    hits_ = slate.hitTotals[q];
  } else {
    hits_ = slate.requests[0].front().hitCount;
  }
  const auto& other = slate.requests[1 - q];
  damage_ = other.empty() ? 0 : other.front().damage;
  layoutName_ = is1P ? "result" : "result_2";
  layout_ = package_ != nullptr ? package_->FindLayout(layoutName_) : nullptr;
  if (layout_ == nullptr) return;
  base_ = package_->GetNodeFolder(kMarkers, is1P ? "1P_result" : "2P_result")->GetPosition();
  layout_->SetVisible(false);
  Place(layout_, base_);
  package_->GetNodeEffectText(layoutName_, "no_damage")->SetVisible(false, true);
  package_->GetNodeEffectText(layoutName_, "hit_number")
      ->SetText(FormatHudNumber(hits_, false).c_str(), true);
  const std::string damage = FormatHudNumber(damage_, false);
  if (q == 0 && slate.battleKind != 0) {
    package_->GetNodeEffectText(layoutName_, "damage_number_2")->SetText(damage.c_str(), true);
  }
  if (damage_ > 0) {
    package_->GetNodeEffectText(layoutName_, "damage_number")->SetText(damage.c_str(), true);
  }
  ShowDamageWord(package_, layoutName_, damage_, true);
  package_->GetNodeFolder(layoutName_, "damage")->SetVisible(damage_ > 0, true);
}

void UiResultPanel::Show() {
  if (layout_ == nullptr) return;
  layout_->SetVisible(true);
  if (damage_ <= 0) {
    package_->GetNodeEffectText(layoutName_, "no_damage")->SetVisible(true, true);
  } else {
    package_->GetNodeEffectText(layoutName_, "damage_number")->SetVisible(true, true);
    package_->GetNodeEffectText(layoutName_, "damage_number_2")->SetVisible(false, true);
  }
}

void UiResultPanel::Hide() {
  if (layout_ != nullptr) layout_->SetVisible(false);
}

void UiResultPanel::SetOffset(float x) {
  if (layout_ != nullptr && layout_->GetRoot() != nullptr)
    layout_->GetRoot()->SetPositionX(base_.x + x, true);
}

bool UiResultPanel::IsShown() const { return layout_ != nullptr && layout_->IsVisible(); }

// ---- Result banner --------------------------------------------------------------

UiResultText::UiResultText(LayoutAnime::LayAniPackage* package) {
  layout_ = package != nullptr ? package->FindLayout("result_text") : nullptr;
  if (layout_ == nullptr) return;
  // The banner waits on its entry animation; it is hidden in that one (a
  // layout's visibility is kept per animation), or it would be drawn over
  // the whole battle.
  if (layout_->GetAnimeCount() > 1) layout_->SetAnime(1, 0.0f, false, false, 1.0f, false);
  layout_->SetVisible(false);
  Place(layout_, package->GetNodeFolder(kMarkers, "result_text")->GetPosition());
}

void UiResultText::Start() {
  if (layout_ == nullptr) return;
  layout_->SetVisible(true);
  layout_->Start(-1.0f, 1.0f, false);
}

void UiResultText::Hide() {
  if (layout_ != nullptr) layout_->SetVisible(false);
}

// Once the banner's entry has played it loops its animation 0.
void UiResultText::Update() {
  if (layout_ == nullptr || !layout_->IsVisible() || layout_->IsPlaying()) return;
  layout_->SetAnime(0, 0.0f, true, true, 1.0f, false);
  layout_->SetVisible(true);
}

bool UiResultText::IsShown() const { return layout_ != nullptr && layout_->IsVisible(); }

// ---- Result totals --------------------------------------------------------------

UiResultTotal::UiResultTotal(const Slate& slate, bool on1P, LayoutAnime::LayAniPackage* package) {
  hits_ = slate.hitTotals[0];
  for (const SceneRequest& q : slate.requests[1]) {
    if (q.unitId != 0) damage_ += q.damage;
  }
  layout_ = package != nullptr ? package->FindLayout("result_total") : nullptr;
  if (layout_ == nullptr) return;
  const char* lay = "result_total";
  LayoutAnime::LayoutNodeBase* marker =
      package->GetNodeFolder(kMarkers, on1P ? "1P_result_total" : "2P_result_total");
  layout_->SetVisible(false);
  Place(layout_, marker->GetPosition());
  if (layout_->GetRoot() != nullptr) {
    const LayoutAnime::Vec2 scale = marker->GetScale();
    layout_->GetRoot()->SetScale(scale.x, scale.y);
  }
  package->GetNodeEffectText(lay, "hit_number")
      ->SetText(FormatHudNumber(hits_, false).c_str(), true);
  const bool damaged = damage_ != 0;
  package->GetNodeFolder(lay, "damage")->SetVisible(damaged, true);
  package->GetNodeFolder(lay, "no_damage")->SetVisible(!damaged, true);
  if (damaged) {
    package->GetNodeEffectText(lay, "damage_number")
        ->SetText(FormatHudNumber(damage_, false).c_str(), true);
    ShowDamageWord(package, lay, damage_, false);
  }
}

void UiResultTotal::Show() {
  if (layout_ != nullptr) layout_->SetVisible(true);
}

void UiResultTotal::Hide() {
  if (layout_ != nullptr) layout_->SetVisible(false);
}

bool UiResultTotal::IsShown() const { return layout_ != nullptr && layout_->IsVisible(); }

}  // namespace Btl
