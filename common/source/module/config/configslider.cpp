#include "common/source/module/config/configslider.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace {

constexpr const char* kLayout = ConfigSlider::kPackageName;

}  // namespace

ConfigSlider::ConfigSlider() {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
}

ConfigSlider::~ConfigSlider() { LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false); }

LayoutAnime::LayAniPackage* ConfigSlider::Package() const {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  return manager.IsPackageReady(kPackageName) ? manager.FindPackage(kPackageName) : nullptr;
}

void ConfigSlider::Update() {
  // Without its package the slider still keeps and steps its value; it
  // only draws nothing.
  if (state_ == kIdle &&
      (Package() != nullptr || LayoutAnime::GetGlobalManager().IsPackageUnavailable(kPackageName)))
    state_ = kClosed;
}

void ConfigSlider::Open(int32_t value, int32_t maximum, int32_t priority, float x, float y,
                        bool choiceMark) {
  maximum_ = std::max(maximum, 1);
  value_ = std::clamp(value, 0, maximum_);
  origin_ = x + kGaugeOffset;
  if (LayoutAnime::LayAniPackage* package = Package()) {
    if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kLayout, "Root")) {
      root->SetPriority(priority, false);
      root->SetPosition(x, y, false);
    }
    if (LayoutAnime::LayoutNodeBase* mark = package->FindNode(kLayout, "IsVisibleChoiseMark"))
      mark->SetVisible(choiceMark, false);
    package->SetVisible(true, kLayout);
  }
  state_ = kOpen;
  Redraw();
}

void ConfigSlider::Close() {
  if (LayoutAnime::LayAniPackage* package = Package()) package->SetVisible(false, kLayout);
  state_ = kClosed;
}

bool ConfigSlider::Step(int32_t delta) {
  const int32_t next = std::clamp(value_ + delta, 0, maximum_);
  if (next == value_) return false;
  value_ = next;
  Redraw();
  return true;
}

void ConfigSlider::DragTo(float pointerX) {
  const float raw = static_cast<float>(maximum_) * (pointerX - origin_) / kGaugeLength;
  value_ = std::clamp(static_cast<int32_t>(std::floor(raw)), 0, maximum_);
  Redraw();
}

void ConfigSlider::SetAlpha(float alpha) {
  if (LayoutAnime::LayAniPackage* package = Package())
    if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kLayout, "Root"))
      root->SetAlpha(alpha, false);
}

void ConfigSlider::Redraw() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const float width = static_cast<float>(value_) * kGaugeLength / static_cast<float>(maximum_);
  if (auto* gauge = package->FindNodeOfClass<LayoutAnime::LayoutNodeFillRect>(kLayout, "GaugeRect"))
    gauge->SetSize(width, gauge->GetSize().height, false);
  if (auto* text = package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayout, "ValueText"))
    text->SetText(std::to_string(value_).c_str(), false);
  if (LayoutAnime::LayoutNodeBase* cursor = package->FindNode(kLayout, "CursorExternal"))
    cursor->SetPositionX(kGaugeOffset + width, false);
}

void ConfigSlider::Draw() {
  if (state_ != kOpen) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
}
