#include "common/source/utility/drawing/layoutanime/buttonnodes.h"

#include <algorithm>
#include <utility>

#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "engine/scenegraph/rendernode.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

// A button whose four corner alphas all lie below this is transparent:
// it neither reacts nor counts as drawn.
constexpr float kTransparentAlpha = 0.00390625f;

bool Inside(const Rect& r, float x, float y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

Pb::ButtonBaseItem* ButtonItemOf(Pb::BaseItem* item) {
  return item != nullptr ? item->mutable_folder_item()->mutable_button_base_item() : nullptr;
}

ButtonDrawObserver& Observer() {
  static ButtonDrawObserver observer;
  return observer;
}

}  // namespace

void SetButtonDrawObserver(ButtonDrawObserver observer) { Observer() = std::move(observer); }

// ---- Base ----------------------------------------------------------------------

LayoutNodeButtonBase::LayoutNodeButtonBase(LayAniObject* layout, Pb::BaseItem* item,
                                           int32_t nodeType)
    : LayoutNodeFolder(layout, item, nodeType), buttonItem_(ButtonItemOf(item)) {}

LayoutNodeButtonBase::~LayoutNodeButtonBase() = default;

void LayoutNodeButtonBase::Update(float) {
  if (drawnWithInput_ == 0) ResetFocus();
  drawnWithInput_ = 0;
}

int LayoutNodeButtonBase::GetDrawnChild() const {
  const int index = GetStateIndex();
  return index >= 0 && index < static_cast<int>(GetChildren().size()) ? index : kNoChild;
}

int LayoutNodeButtonBase::GetButtonNumber() const {
  return buttonItem_ != nullptr ? buttonItem_->button_value() : 0;
}

void LayoutNodeButtonBase::SetButtonNumber(int number) {
  if (buttonItem_ != nullptr) buttonItem_->set_button_value(number);
}

Rect LayoutNodeButtonBase::GetLocalHitRect() const {
  if (buttonItem_ == nullptr) return {};
  return LayoutAnime::GetHitRect(CurrentRecord(buttonItem_->button_parameter()));
}

Rect LayoutNodeButtonBase::GetHitRect() const {
  Rect rect = GetLocalHitRect();
  if (buttonItem_ == nullptr) return rect;
  const Vec2 position = GetPosition();
  rect.left += position.x;
  rect.right += position.x;
  rect.top += position.y;
  rect.bottom += position.y;
  return rect;
}

void LayoutNodeButtonBase::SetExcludedRect(float left, float top, float right, float bottom) {
  excludedRect_ = {left, top, right, bottom};
}

void LayoutNodeButtonBase::SetHitRect(float x0, float y0, float x1, float y1) {
  if (buttonItem_ == nullptr) return;
  WriteRecord(buttonItem_->mutable_button_parameter(), false, [&](Pb::ButtonParameter* record) {
    LayoutAnime::SetHitRect(record, {x0, y0, x1, y1});
  });
}

bool LayoutNodeButtonBase::LeftFrom(const Rect& r, const PointerFrame& p, bool wasExcluded) const {
  if (inside_ == 0) return false;
  if (p.changed || (Inside(r, p.previousX, p.previousY) && !wasExcluded)) return true;
  return r.left == insideRect_.left && r.top == insideRect_.top && r.right == insideRect_.right &&
         r.bottom == insideRect_.bottom;
}

void LayoutNodeButtonBase::ClearHover() {
  inside_ = 0;
  if (hovered_ != 0) {
    hovered_ = 0;
    pressedOn_ = 0;
  }
}

bool LayoutNodeButtonBase::ReadPointer(PointerFrame* frame) const {
  const LayAniObject* layout = GetLayout();
  if (layout == nullptr || !layout->IsInputEnabled() || hitTest_ == 0) return false;
  const PointerInputState& pointer = GetPointerInputState();
  frame->x = pointer.current.x;
  frame->y = pointer.current.y;
  frame->previousX = pointer.previous[0];
  frame->previousY = pointer.previous[1];
  frame->pressed = pointer.current.triggered;
  frame->released = pointer.current.released;
  frame->held = pointer.current.held;
  frame->wheel = pointer.current.wheelDelta;
  frame->moved = frame->x != frame->previousX || frame->y != frame->previousY;
  frame->changed = layout->IsInputChanged();
  return true;
}

dav::RenderNode* LayoutNodeButtonBase::Draw(NodeRenderContext* context, LayoutTexture*) {
  ApplyToDrawer(&drawer_, context, false);

  // The hit rectangle on screen: moved by the parent's translation and
  // sized by its scale; the button's own scale and rotation do not count.
  float px = 0.0f;
  float py = 0.0f;
  float sx = 1.0f;
  float sy = 1.0f;
  if (dav::RenderNode* parent = context->parent) {
    parent->RefreshWorldTransform();
    px = parent->worldPosition.x;
    py = parent->worldPosition.y;
    sx = parent->worldScale.x;
    sy = parent->worldScale.y;
  }
  const Rect hit = GetHitRect();
  screenRect_.left = hit.left + px;
  screenRect_.top = hit.top - py;
  screenRect_.right = screenRect_.left + (hit.right - hit.left) * sx;
  screenRect_.bottom = screenRect_.top + (hit.bottom - hit.top) * sy;

  MultiplyCorners(context);
  bool transparent = true;
  for (const Color4& corner : context->corners) {
    if (corner.a >= kTransparentAlpha) transparent = false;
  }
  if (!transparent) UpdatePointer(screenRect_);
  const LayAniObject* layout = GetLayout();
  drawnWithInput_ = layout != nullptr && layout->IsInputEnabled() && !transparent ? 1 : 0;
  if (Observer()) NotifyDrawn(*context);
  return DrawInLayer(&drawer_, context->parent);
}

void LayoutNodeButtonBase::NotifyDrawn(const NodeRenderContext& context) const {
  DrawnButton drawn;
  const LayAniObject* layout = GetLayout();
  if (layout != nullptr) drawn.layout = layout->GetName();
  drawn.node = GetName();
  drawn.acts = drawnWithInput_ != 0 && hitTest_ != 0 && HasPointerCallback();
  drawn.number = GetButtonNumber();
  drawn.left = screenRect_.left;
  drawn.top = screenRect_.top;
  drawn.right = screenRect_.right;
  drawn.bottom = screenRect_.bottom;
  drawn.alpha = context.corners[0].a;
  for (const Color4& corner : context.corners) drawn.alpha = std::min(drawn.alpha, corner.a);
  const int child = GetDrawnChild();
  if (child >= 0) {
    const LayoutNodeBase* look = GetChildren()[static_cast<size_t>(child)];
    drawn.look = !IsContainerNodeType(look->GetNodeType()) ||
                 look->GetNodeType() == kNodeExternal || !look->GetChildren().empty();
  }
  Observer()(drawn);
}

// ---- Push button -----------------------------------------------------------------

LayoutNodeButton::LayoutNodeButton(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeButtonBase(layout, item, kNodeButton) {
  if (buttonItem_ != nullptr) stateItem_ = buttonItem_->mutable_button_item();
}

int LayoutNodeButton::GetStateIndex() const {
  return stateItem_ != nullptr ? stateItem_->state() : 0;
}

void LayoutNodeButton::ShowState(int16_t state) {
  if (state != state_) {
    state_ = state;
    OnStateChanged();
  }
  stateItem_->set_state(static_cast<Pb::ButtonStatus>(state));
}

int16_t LayoutNodeButton::SetButtonState(int16_t state) {
  if (stateItem_ == nullptr || !Pb::ButtonStatus_IsValid(state)) return state_;
  if (state != state_ && state != kPressed) {
    enabled_ = state != kDisabled && state != kFocusedDisabled ? 1 : 0;
  }
  ShowState(state);
  return state;
}

void LayoutNodeButton::SetButtonEnabled(bool enabled) {
  enabled_ = enabled ? 1 : 0;
  if (stateItem_ == nullptr) return;
  if (enabled && state_ == kDisabled) ShowState(kNormal);
  if (enabled && state_ == kFocusedDisabled) ShowState(kFocused);
  if (!enabled && state_ == kNormal) ShowState(kDisabled);
  if (!enabled && state_ == kFocused) ShowState(kFocusedDisabled);
}

void LayoutNodeButton::ResetFocus() {
  if (stateItem_ != nullptr &&
      (state_ == kFocused || state_ == kFocusedDisabled || state_ == kPressed)) {
    SetButtonState(enabled_ != 0 ? kNormal : kDisabled);
  }
  ClearHover();
}

void LayoutNodeButton::CallEnter() {
  if (stateItem_ == nullptr || !enter_) return;
  const EnterCallback callback = enter_;  // it may replace itself
  callback(this);
}

void LayoutNodeButton::Call(const ButtonCallback& stored, uint32_t mask) {
  if (stateItem_ == nullptr || !stored) return;
  const ButtonCallback callback = stored;
  callback(this, mask);
}

void LayoutNodeButton::UpdatePointer(const Rect& r) {
  PointerFrame p;
  if (!ReadPointer(&p)) return;
  // The excluded part, tested for the current and the previous position.
  bool excluded = false;
  bool wasExcluded = false;
  const Rect& e = excludedRect_;
  if (e.left > 0.0f || e.top > 0.0f || e.right > 0.0f || e.bottom > 0.0f) {
    const Rect part{r.left + e.left, r.top + e.top, r.left + e.right, r.top + e.bottom};
    excluded = Inside(part, p.x, p.y);
    wasExcluded = Inside(part, p.previousX, p.previousY);
  }
  const auto focusedShown = [this] {
    return hovered_ != 0 && (GetStateIndex() == kFocused || GetStateIndex() == kFocusedDisabled);
  };

  if (Inside(r, p.x, p.y) && !excluded) {
    if (hovered_ == 0 || ((p.moved || p.changed) && (state_ == kNormal || state_ == kDisabled))) {
      if (autoState_ != 0) SetButtonState(enabled_ != 0 ? kFocused : kFocusedDisabled);
      CallEnter();
      hovered_ = 1;
    }
    if ((p.pressed & acceptMask_) != 0) {
      if (!focusedShown()) CallEnter();
      if (autoState_ != 0 && stateItem_ != nullptr) ShowState(kPressed);
      Call(press_, p.pressed);
      hovered_ = 1;
      pressedOn_ = 1;
    }
    if ((p.held & acceptMask_) != 0 && pressedOn_ != 0) Call(hold_, p.held);
    if (p.wheel != 0.0f) {
      if (!focusedShown()) CallEnter();
      if (stateItem_ != nullptr && wheel_) {
        const WheelCallback callback = wheel_;
        callback(this, p.wheel);
      }
      hovered_ = 1;
    }
    if ((p.released & acceptMask_) != 0) {
      if (autoState_ != 0) SetButtonState(enabled_ != 0 ? kFocused : kFocusedDisabled);
      if (pressedOn_ != 0) {
        Call(click_, p.released);
        pressedOn_ = 0;
      }
      Call(release_, p.released);
    }
    inside_ = 1;
    insideRect_ = r;
    return;
  }
  if (LeftFrom(r, p, wasExcluded)) {
    inside_ = 0;
    if (autoState_ != 0) SetButtonState(enabled_ != 0 ? kNormal : kDisabled);
    if (stateItem_ != nullptr && leave_) {
      const EnterCallback callback = leave_;
      callback(this);
    }
    if (hovered_ != 0) {
      hovered_ = 0;
      pressedOn_ = 0;
    }
  }
}

// ---- Toggle button ---------------------------------------------------------------

LayoutNodeToggleButton::LayoutNodeToggleButton(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeButtonBase(layout, item, kNodeToggleButton) {
  if (buttonItem_ != nullptr) stateItem_ = buttonItem_->mutable_toggle_button_item();
}

int LayoutNodeToggleButton::GetStateIndex() const {
  return stateItem_ != nullptr ? stateItem_->state() : 0;
}

int16_t LayoutNodeToggleButton::StateFor(bool enabled, bool focused) const {
  const int off = on_ != 0 ? 0 : 1;
  const int disabled = enabled ? 0 : 2;
  const int focus = focused ? 4 : 0;
  return static_cast<int16_t>(off + disabled + focus);
}

void LayoutNodeToggleButton::SetToggleState(int16_t state) {
  if (stateItem_ == nullptr || !Pb::ToggleStatus_IsValid(state)) return;
  if (state != state_) {
    state_ = state;
    OnStateChanged();
  }
  stateItem_->set_state(static_cast<Pb::ToggleStatus>(state));
  if (state == kPressed) return;
  on_ = state % 2 == 0 ? 1 : 0;
  enabled_ = state == kOn || state == kOff || state == kOnFocused || state == kOffFocused ? 1 : 0;
}

void LayoutNodeToggleButton::SetButtonState(int16_t pushState) {
  switch (pushState) {
    case LayoutNodeButton::kNormal:
      SetToggleState(StateFor(true, false));
      return;
    case LayoutNodeButton::kDisabled:
      SetToggleState(StateFor(false, false));
      return;
    case LayoutNodeButton::kFocused:
      SetToggleState(StateFor(true, true));
      return;
    case LayoutNodeButton::kFocusedDisabled:
      SetToggleState(StateFor(false, true));
      return;
    default:
      SetToggleState(kPressed);
      return;
  }
}

void LayoutNodeToggleButton::SetButtonEnabled(bool enabled) {
  if (state_ == kPressed) {
    enabled_ = enabled ? 1 : 0;
    return;
  }
  // Only a change of enablement moves the state; on/off and focus stay.
  const bool isEnabled = (state_ & 2) == 0;
  if (enabled == isEnabled) return;
  enabled_ = enabled ? 1 : 0;
  SetToggleState(StateFor(enabled, (state_ & 4) != 0));
}

void LayoutNodeToggleButton::SetOn(bool on) {
  on_ = on ? 1 : 0;
  if (state_ == kPressed) {
    SetToggleState(kPressed);
    return;
  }
  SetToggleState(StateFor((state_ & 2) == 0, (state_ & 4) != 0));
}

void LayoutNodeToggleButton::ResetFocus() {
  SetToggleState(StateFor(enabled_ != 0, false));
  ClearHover();
}

void LayoutNodeToggleButton::CallEnter() {
  if (stateItem_ == nullptr || !enter_) return;
  const EnterCallback callback = enter_;
  callback(this);
}

void LayoutNodeToggleButton::Call(const ButtonCallback& stored, uint32_t mask) {
  if (stateItem_ == nullptr || !stored) return;
  const ButtonCallback callback = stored;
  callback(this, mask);
}

void LayoutNodeToggleButton::UpdatePointer(const Rect& r) {
  PointerFrame p;
  if (!ReadPointer(&p)) return;
  const auto focusedShown = [this] {
    const int shown = GetStateIndex();
    return hovered_ != 0 && shown >= kOnFocused && shown <= kOffFocusedDisabled;
  };

  if (Inside(r, p.x, p.y)) {
    if (hovered_ == 0 || ((p.moved || p.changed) && state_ >= kOn && state_ <= kOffDisabled)) {
      if (autoState_ != 0) SetToggleState(StateFor(enabled_ != 0, true));
      CallEnter();
      hovered_ = 1;
    }
    if ((p.pressed & acceptMask_) != 0) {
      if (!focusedShown()) CallEnter();
      if (autoState_ != 0) SetToggleState(kPressed);
      Call(press_, p.pressed);
      hovered_ = 1;
      pressedOn_ = 1;
    }
    if ((p.held & acceptMask_) != 0 && pressedOn_ != 0) Call(hold_, p.held);
    if (p.wheel != 0.0f) {
      if (!focusedShown()) CallEnter();
      if (stateItem_ != nullptr && wheel_) {
        const WheelCallback callback = wheel_;
        callback(this, p.wheel);
      }
      hovered_ = 1;
    }
    if ((p.released & acceptMask_) != 0) {
      if (autoState_ != 0) SetToggleState(StateFor(enabled_ != 0, true));
      if (pressedOn_ != 0) {
        // The click sees the value before the flip.
        Call(click_, p.released);
        SetOn(!IsOn());
        pressedOn_ = 0;
      }
      Call(release_, p.released);
    }
    inside_ = 1;
    insideRect_ = r;
    return;
  }
  if (LeftFrom(r, p, false)) {
    inside_ = 0;
    if (autoState_ != 0) SetToggleState(StateFor(enabled_ != 0, false));
    if (stateItem_ != nullptr && leave_) {
      const EnterCallback callback = leave_;
      callback(this);
    }
    if (hovered_ != 0) {
      hovered_ = 0;
      pressedOn_ = 0;
    }
  }
}

// ---- Button state ----------------------------------------------------------------

LayoutNodeButtonState::LayoutNodeButtonState(LayAniObject* layout, Pb::BaseItem* item)
    : LayoutNodeFolder(layout, item, kNodeButtonState) {
  if (item != nullptr) item->mutable_button_state_item();
}

}  // namespace LayoutAnime
