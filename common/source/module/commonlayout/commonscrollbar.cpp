#include "common/source/module/commonlayout/commonscrollbar.h"

#include <algorithm>
#include <cmath>

#include "common/source/system/input/pointerbuttons.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

namespace CommonLayout {
namespace {

constexpr const char* kVerticalPackage = "scrollBar";
constexpr const char* kHorizontalPackage = "horizontalScrollBar";
using Input::kFirstPointer;
// One arrow's length: the lower arrow sits this far before the end, the
// thumb's folder this far (plus the track's 2-unit inset) after the start.
constexpr float kArrowLength = 22.0f;
constexpr float kThumbFolderStart = 24.0f;
// The thumb's travel loses 4 units to the track's insets.
constexpr float kTrackInsets = 4.0f;
// The arrow pulse: 0.7 +- 0.3 over 1.5 s.
constexpr float kPulseMiddle = 0.7f;
constexpr float kPulseAmplitude = 0.3f;
constexpr float kPulsePeriod = 1.5f;
constexpr float kTwoPi = 6.28f;

}  // namespace

// One installed callback: the bar's handler, while the bar lives.
struct CommonScrollBar::Hook {
  CommonScrollBar* bar;
  std::weak_ptr<int> alive;
  void (CommonScrollBar::*handler)(uint32_t);
  void operator()(LayoutAnime::LayoutNodeButton*, unsigned int mask) const {
    if (alive.lock() != nullptr) (bar->*handler)(mask);
  }
};

CommonScrollBar::CommonScrollBar(LayoutAnime::LayAniPackage* package) : package_(package) {}

CommonScrollBar::CommonScrollBar(const CommonScrollBar& other) { *this = other; }

CommonScrollBar& CommonScrollBar::operator=(const CommonScrollBar& other) {
  if (this == &other) return *this;
  dirty = other.dirty;
  horizontal = other.horizontal;
  hideWhenAllFits = other.hideWhenAllFits;
  relayoutEveryFrame = other.relayoutEveryFrame;
  enabled = other.enabled;
  x = other.x;
  y = other.y;
  priority = other.priority;
  alpha = other.alpha;
  state_ = other.state_;
  total_ = other.total_;
  visible_ = other.visible_;
  top_ = other.top_;
  length_ = other.length_;
  thumbLength_ = other.thumbLength_;
  thicknessScale_ = other.thicknessScale_;
  pulseTimer_ = other.pulseTimer_;
  package_ = other.package_;
  // The callbacks installed for this bar until now end here.
  buttonsBound_ = false;
  alive_ = std::make_shared<int>(0);
  return *this;
}

CommonScrollBar::CommonScrollBar(int32_t priority, float x, float y, int32_t total, int32_t visible,
                                 float length, float minThumb, float thicknessScale,
                                 LayoutAnime::LayAniPackage* package)
    : x(x), y(y), priority(priority), package_(package) {
  SetRange(total, visible, length, minThumb, thicknessScale);
}

void CommonScrollBar::SetRange(int32_t total, int32_t visible, float length, float minThumb,
                               float thicknessScale) {
  total_ = total;
  visible_ = visible;
  if (!(length >= 0.0f)) length = length_;
  length_ = length;
  thicknessScale_ = thicknessScale;
  const float track = length - kArrowRoom;
  if (total != 0 && visible != 0 && total > visible) {
    thumbLength_ =
        std::max(track / static_cast<float>(total) * static_cast<float>(visible), minThumb);
  } else {
    thumbLength_ = track;
  }
  state_ = State{};
  state_.pageSize = visible;
  dirty = true;
}

void CommonScrollBar::Request(uint8_t flag, uint32_t mask) {
  if (mask == kFirstPointer && enabled) state_.flags |= flag;
}

void CommonScrollBar::OnBarPress(uint32_t mask) {
  if (mask != kFirstPointer || !enabled || (state_.flags & kDragging)) return;
  const Input::MouseState& pointer = LayoutAnime::GetPointerInputState().current;
  state_.dragStartPointer[0] = pointer.x;
  state_.dragStartPointer[1] = pointer.y;
  state_.dragStartPointer[2] = pointer.wheelPosition;
  state_.dragStartTop = top_;
  state_.flags |= kDragging;
}

const CommonScrollBar::State& CommonScrollBar::CheckInput() {
  const int32_t maxTop = std::max(total_ - visible_, 0);
  int32_t top = top_;
  if (enabled) {
    const Input::MouseState& pointer = LayoutAnime::GetPointerInputState().current;
    if (state_.flags & kDragging) {
      if (pointer.released & kFirstPointer) {
        state_.flags &= static_cast<uint8_t>(~kDragging);
      } else {
        // Pixels per row along the thumb's travel; a bar without travel or
        // rows to scroll keeps the top where the drag began.
        const float rowPixels = maxTop > 0 ? (length_ - thumbLength_) / maxTop : 0.0f;
        const float moved = horizontal ? pointer.x - state_.dragStartPointer[0]
                                       : pointer.y - state_.dragStartPointer[1];
        if (rowPixels > 0.0f && std::isfinite(moved)) {
          const double rows = static_cast<double>(moved) / rowPixels + state_.dragStartTop + 0.5;
          top = static_cast<int32_t>(std::clamp(rows, -1.0e9, 1.0e9));
        } else {
          top = state_.dragStartTop;
        }
      }
    }
    struct Step {
      uint8_t flag;
      int32_t delta;
    };
    const Step steps[] = {
        {kRowUp, -1}, {kRowDown, 1}, {kPageUp, -state_.pageSize}, {kPageDown, state_.pageSize}};
    bool stepped = false;
    for (const Step& step : steps) {
      if (!(state_.flags & step.flag)) continue;
      top += step.delta;
      // A held button keeps stepping on the pointer's repeat pulses only.
      if (!(pointer.repeat & kFirstPointer)) state_.flags &= static_cast<uint8_t>(~step.flag);
      stepped = true;
      break;
    }
    if (!stepped) {
      if (pointer.wheelDelta > 0.0f) --top;
      if (pointer.wheelDelta < 0.0f) ++top;
    }
  }
  state_.resultTop = std::clamp(top, 0, maxTop);
  return state_;
}

float CommonScrollBar::GetThumbOffset() const {
  const int32_t rows = std::max(total_ - visible_, 1);
  return (length_ - kArrowRoom - kTrackInsets - thumbLength_) * static_cast<float>(top_) /
         static_cast<float>(rows);
}

float CommonScrollBar::Pulse() const {
  return kPulseAmplitude * std::sin(pulseTimer_ * kTwoPi / kPulsePeriod) + kPulseMiddle;
}

float CommonScrollBar::GetUpAlpha() const { return top_ != 0 ? Pulse() : 1.0f; }

float CommonScrollBar::GetDownAlpha() const { return top_ + visible_ < total_ ? Pulse() : 1.0f; }

float CommonScrollBar::GetRootAlpha() const {
  return hideWhenAllFits && total_ <= visible_ ? 0.0f : alpha;
}

LayoutAnime::LayAniPackage* CommonScrollBar::CurrentPackage() const {
  if (package_ != nullptr) return package_;
  return LayoutAnime::GetGlobalManager().FindPackage(horizontal ? kHorizontalPackage
                                                                : kVerticalPackage);
}

bool CommonScrollBar::IsBoundTo(LayoutAnime::LayAniPackage* package) const {
  if (!buttonsBound_) return false;
  const auto* up =
      package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(package->GetName(), "UpButton");
  // Without the up arrow there is nothing to tell by: bound once.
  if (up == nullptr) return true;
  const Hook* hook = up->GetHoldCallback().target<Hook>();
  return hook != nullptr && hook->bar == this && hook->alive.lock() == alive_;
}

void CommonScrollBar::BindButtons(LayoutAnime::LayAniPackage* package) {
  const char* layout = package->GetName();
  auto button = [&](const char* name) {
    LayoutAnime::LayoutNodeButton* node = package->GetNodeButton(layout, name);
    node->SetAutoState(true);
    return node;
  };
  button("UpButton")->SetHoldCallback(Hook{this, alive_, &CommonScrollBar::OnUpHold});
  button("DownButton")->SetHoldCallback(Hook{this, alive_, &CommonScrollBar::OnDownHold});
  button("BarButton")->SetPressCallback(Hook{this, alive_, &CommonScrollBar::OnBarPress});
  button("FrameButton")->SetHoldCallback(Hook{this, alive_, &CommonScrollBar::OnFrameHold});
  button("LowerBarButton")->SetHoldCallback(Hook{this, alive_, &CommonScrollBar::OnLowerFrameHold});
  buttonsBound_ = true;
}

void CommonScrollBar::Layout(LayoutAnime::LayAniPackage* package) {
  const char* layout = package->GetName();
  auto along = [this](LayoutAnime::LayoutNodeBase* node, float distance) {
    if (horizontal) {
      node->SetPositionX(distance, false);
    } else {
      node->SetPositionY(distance, false);
    }
  };
  LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(layout, "Root");
  root->SetPriority(priority, false);
  root->SetPosition(x, y, false);
  if (horizontal) {
    root->SetScaleY(thicknessScale_);
  } else {
    root->SetScaleX(thicknessScale_);
  }
  // Lengths run along the bar: heights of a vertical bar, widths of a
  // horizontal one.
  auto sized = [this](LayoutAnime::Size2 size, float extent) {
    if (horizontal) {
      size.width = extent;
    } else {
      size.height = extent;
    }
    return size;
  };
  LayoutAnime::LayoutNodeSprite* base = package->GetNodeSprite(layout, "BaseTex");
  LayoutAnime::Size2 size = sized(base->GetSize(), length_);
  base->SetSize(size.width, size.height);
  LayoutAnime::LayoutNodeFillRect* thumb = package->GetNodeFillRect(layout, "BarRect");
  size = sized(thumb->GetSize(), thumbLength_);
  thumb->SetSize(size.width, size.height, false);
  LayoutAnime::LayoutNodeButton* bar = package->GetNodeButton(layout, "BarButton");
  const LayoutAnime::Rect barHit = bar->GetLocalHitRect();
  bar->SetHitRect(barHit.left, barHit.top, barHit.left + size.width, barHit.top + size.height);
  LayoutAnime::LayoutNodeSprite* frame = package->GetNodeSprite(layout, "FrameTex");
  size = sized(frame->GetSize(), length_ - kArrowRoom);
  frame->SetSize(size.width, size.height);
  along(package->GetNodeBase(layout, "Down"), length_ - kArrowLength);
  const float offset = GetThumbOffset();
  // The frame's hit areas above and below the thumb keep their start and
  // sides and end at the thumb.
  auto hitUpTo = [this](LayoutAnime::LayoutNodeButton* button, float extent) {
    const LayoutAnime::Rect r = button->GetLocalHitRect();
    if (horizontal) {
      button->SetHitRect(r.left, r.top, r.left + extent, r.bottom);
    } else {
      button->SetHitRect(r.left, r.top, r.right, r.top + extent);
    }
  };
  hitUpTo(package->GetNodeButton(layout, "FrameButton"), offset);
  along(package->GetNodeBase(layout, "Bar"), offset + kThumbFolderStart);
  LayoutAnime::LayoutNodeButton* lower = package->GetNodeButton(layout, "LowerBarButton");
  along(lower, thumbLength_);
  hitUpTo(lower, length_ - thumbLength_ - offset - kArrowRoom);
  dirty = false;
}

void CommonScrollBar::Update(int32_t top, float dt) {
  LayoutAnime::LayAniPackage* package = CurrentPackage();
  pulseTimer_ += dt;
  // The top is kept even while the package is missing, so CheckInput
  // always starts from the list's row; a change is laid out once the
  // package is there.
  if (top != top_) {
    top_ = top;
    dirty = true;
  }
  if (package == nullptr || !package->IsReady()) return;
  const char* layout = package->GetName();
  if (!IsBoundTo(package)) BindButtons(package);
  if (dirty || relayoutEveryFrame) Layout(package);
  package->GetNodeBase(layout, "Root")->SetAlpha(GetRootAlpha(), false);
  package->GetNodeBase(layout, "Up")->SetAlpha(GetUpAlpha(), false);
  package->GetNodeBase(layout, "Down")->SetAlpha(GetDownAlpha(), false);
}

void CommonScrollBar::Draw() {
  if (package_ != nullptr) return;
  LayoutAnime::LayAniPackage* package = CurrentPackage();
  if (package != nullptr && package->IsReady()) package->Draw();
}

}  // namespace CommonLayout
