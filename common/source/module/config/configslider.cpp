#include "common/source/module/config/configslider.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/source/system/input/pointerbuttons.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace {

constexpr const char* kSliderLayout = ConfigSlider::kPackageName;
using Input::kFirstPointer;

}  // namespace

ConfigSlider::ConfigSlider() {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
}

ConfigSlider::~ConfigSlider() { LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false); }

LayoutAnime::LayAniPackage* ConfigSlider::Package() const {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  return manager.IsPackageReady(kPackageName) ? manager.FindPackage(kPackageName) : nullptr;
}

bool ConfigSlider::Update() {
  if (state_ == kIdle) {
    // Without its package the slider still keeps and steps its value (by
    // keys); it only draws nothing and takes no pointer.
    if (LayoutAnime::LayAniPackage* package = Package()) {
      Bind(package);
    } else if (!LayoutAnime::GetGlobalManager().IsPackageUnavailable(kPackageName)) {
      return false;
    }
    state_ = kClosed;
  }
  const int32_t step = pendingStep_;
  pendingStep_ = 0;
  if (state_ != kOpen) {
    dragging_ = false;
    return false;
  }
  const int32_t before = value_;
  if (step != 0) Step(step);
  if (dragging_) {
    const Input::MouseState& pointer = LayoutAnime::GetPointerInputState().current;
    if ((pointer.held & kFirstPointer) == 0 || pointer.x == Input::kNoPointer) {
      dragging_ = false;
    } else {
      DragTo(pointer.x);
    }
  }
  return value_ != before;
}

void ConfigSlider::Bind(LayoutAnime::LayAniPackage* package) {
  for (const auto& [name, step] : {std::pair{"MinusButton", -1}, std::pair{"PlusButton", 1}}) {
    LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kSliderLayout, name);
    button->SetClickCallback(
        [this, step = step](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (mask == kFirstPointer) pendingStep_ += step;
        });
    button->SetAutoState(true);
  }
  LayoutAnime::LayoutNodeButton* cursor = package->GetNodeButton(kSliderLayout, "cursol_gauge");
  cursor->SetPressCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask == kFirstPointer && state_ == kOpen) dragging_ = true;
  });
  cursor->SetAutoState(true);
}

void ConfigSlider::Open(int32_t value, int32_t maximum, int32_t priority, float x, float y,
                        bool choiceMark) {
  maximum_ = std::max(maximum, 1);
  value_ = std::clamp(value, 0, maximum_);
  origin_ = x + kGaugeOffset;
  if (LayoutAnime::LayAniPackage* package = Package()) {
    if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kSliderLayout, "Root")) {
      root->SetPriority(priority, false);
      root->SetPosition(x, y, false);
    }
    if (LayoutAnime::LayoutNodeBase* mark = package->FindNode(kSliderLayout, "IsVisibleChoiseMark"))
      mark->SetVisible(choiceMark, false);
    package->SetVisible(true, kSliderLayout);
  }
  state_ = kOpen;
  Redraw();
}

void ConfigSlider::Close() {
  if (LayoutAnime::LayAniPackage* package = Package()) package->SetVisible(false, kSliderLayout);
  state_ = kClosed;
  dragging_ = false;
  pendingStep_ = 0;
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
    if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kSliderLayout, "Root"))
      root->SetAlpha(alpha, false);
}

void ConfigSlider::Redraw() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const float width = static_cast<float>(value_) * kGaugeLength / static_cast<float>(maximum_);
  if (auto* gauge =
          package->FindNodeOfClass<LayoutAnime::LayoutNodeFillRect>(kSliderLayout, "GaugeRect"))
    gauge->SetSize(width, gauge->GetSize().height, false);
  if (auto* text =
          package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kSliderLayout, "ValueText"))
    text->SetText(std::to_string(value_).c_str(), false);
  if (LayoutAnime::LayoutNodeBase* cursor = package->FindNode(kSliderLayout, "CursorExternal"))
    cursor->SetPositionX(kGaugeOffset + width, false);
}

void ConfigSlider::Draw() {
  if (state_ != kOpen) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
}
