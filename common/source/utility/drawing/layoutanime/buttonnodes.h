#pragma once
// The pointer-interactive nodes of a layout.
//
// A button is a folder with a hit rectangle that draws exactly one of its
// children: the button-state child at the position of its current state,
// so the layout gives one look per state. Each frame it is drawn, the
// button tests the pointer (the record the layout manager published for
// the frame) against its rectangle on screen, moves its state when
// automatic states are on, and calls the callbacks a screen stored for
// cursor enter, press, hold, click, release, wheel and cursor leave. The
// callbacks run inside the layout's draw traversal, after every task was
// updated in the frame, and may change any layout state.
//
// Push-button states: 0 normal, 1 disabled, 2 focused, 3 focused while
// disabled, 4 pressed. Toggle-button states: bit 0 off, bit 1 disabled,
// bit 2 focused for 0..7, and 8 pressed.
//
// A button not drawn with input in a frame (hidden, fully transparent, or
// its layout's input off) drops focus and press at its next update. The
// keyboard and pads are not handled here: screens move focus themselves
// with SetButtonState.
//
// The data-less forms (do-nothing nodes) have empty rectangles, never call
// a callback and ignore state changes.

#include <cstdint>
#include <functional>
#include <string>

#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"

namespace LayoutAnime {

// What a button has put on the screen in a draw: for a watcher that reads
// the screen back (tests that check that every button shows what it does).
struct DrawnButton {
  std::string layout;  // the layout object's name
  std::string node;    // the node's name
  // Its rectangle on the design screen (the one the pointer is tested
  // against).
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  // The lowest of its corner opacities times its containers'.
  float alpha = 1.0f;
  // It has a look: the child of its state is there and is not an empty
  // folder (a bare hit area over other nodes has none).
  bool look = false;
  // A click on it reaches someone: a press, hold, click or release
  // callback is set, and it takes the pointer now (its layout's input and
  // its hit test are on).
  bool acts = false;
  // The number the layout data gives it (0 for none): the one a screen's
  // callbacks tell its buttons apart by.
  int number = 0;
};
using ButtonDrawObserver = std::function<void(const DrawnButton&)>;
// Told of every button's draw (empty: no one; the draw then costs nothing
// more). Main thread.
void SetButtonDrawObserver(ButtonDrawObserver observer);

class LayoutNodeButtonBase;
template <>
struct LayoutNodeClassTypes<LayoutNodeButtonBase> {
  // Either button class.
  static constexpr int32_t kClassNodeType = -1;
};

class LayoutNodeButtonBase : public LayoutNodeFolder,
                             public LayoutNodeClassTypes<LayoutNodeButtonBase> {
 public:
  // Pointer buttons a new button accepts: the first.
  static constexpr uint32_t kFirstPointerButton = 1;

  ~LayoutNodeButtonBase() override;
  // Drops focus and press when the button was not drawn with input since
  // the previous update.
  void Update(float dt) override;
  // The folder's drawer set-up, the rectangle on screen, the pointer test
  // (unless the button is fully transparent), and the drawer drawn under
  // the context's parent; the state's child hangs under it.
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;
  // The child at the state shown, or none when the list has no such child.
  int GetDrawnChild() const override;

  // The item's button number; 0 without item.
  virtual int GetButtonNumber() const;
  virtual void SetButtonNumber(int number);
  virtual uint32_t GetAcceptMask() const { return acceptMask_; }
  virtual void SetAcceptMask(uint32_t mask) { acceptMask_ = mask; }
  // The current animation's hit rectangle, and the same moved by the
  // node's position; empty without item.
  virtual Rect GetLocalHitRect() const;
  virtual Rect GetHitRect() const;
  // The rectangle on screen of the last draw.
  virtual Rect GetScreenRect() const { return screenRect_; }
  // A part of the button that does not count as the button: offsets
  // (left, top, right, bottom) from the screen rectangle's top-left
  // corner; in use when any is above 0.
  virtual void SetExcludedRect(float left, float top, float right, float bottom);
  virtual Rect GetExcludedRect() const { return excludedRect_; }
  // The current animation's hit rectangle from (x0, y0) to (x1, y1).
  virtual void SetHitRect(float x0, float y0, float x1, float y1);
  virtual bool IsButtonEnabled() const { return enabled_ != 0; }
  virtual void SetButtonEnabled(bool enabled) = 0;
  virtual bool IsAutoState() const { return autoState_ != 0; }
  virtual void SetAutoState(bool on) { autoState_ = on ? 1 : 0; }
  virtual bool IsHitTestEnabled() const { return hitTest_ != 0; }
  virtual void SetHitTestEnabled(bool on) { hitTest_ = on ? 1 : 0; }
  // Forgets that the pointer was over the button (no leave callback).
  virtual void ClearHover();
  // Called after every change of the state.
  virtual void OnStateChanged() {}
  // The pointer test against the rectangle on screen.
  virtual void UpdatePointer(const Rect& screenRect) = 0;

  // The state shown (the child drawn); 0 without item.
  virtual int GetStateIndex() const = 0;
  // A press, hold, click or release callback is set.
  virtual bool HasPointerCallback() const = 0;
  bool IsPointerInside() const { return inside_ != 0; }
  bool IsHovered() const { return hovered_ != 0; }
  bool IsPressedOn() const { return pressedOn_ != 0; }

 protected:
  LayoutNodeButtonBase(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item, int32_t nodeType);
  // Tells the button draw observer, if any, of this draw in `context`
  // (the corners multiplied).
  void NotifyDrawn(const NodeRenderContext& context) const;

  // What UpdatePointer reads of the frame's pointer record.
  struct PointerFrame {
    float x = 0.0f;
    float y = 0.0f;
    float previousX = 0.0f;
    float previousY = 0.0f;
    uint32_t pressed = 0;
    uint32_t released = 0;
    uint32_t held = 0;
    float wheel = 0.0f;
    bool moved = false;
    // The layout's input enable changed since its last draw.
    bool changed = false;
  };
  // False when the button takes no pointer input now (no layout, the
  // layout's input off, hit test off).
  bool ReadPointer(PointerFrame* frame) const;
  // Whether a pointer that is not inside r now has left the button drawn
  // at r: the layout's input changed, the pointer was inside r in the last
  // frame, or the button last held the pointer at r (the pointer moved out
  // in a frame that did not draw it).
  bool LeftFrom(const Rect& r, const PointerFrame& p, bool wasExcluded) const;

  LayoutAnimakerPb::ButtonBaseItem* buttonItem_ = nullptr;
  uint8_t enabled_ = 1;
  uint8_t autoState_ = 0;
  uint8_t hitTest_ = 1;
  uint8_t inside_ = 0;
  // Where the pointer was last found inside. One button node is drawn once
  // per repetition of a loop, so the rectangle tells the repetition that
  // holds the pointer from the others.
  Rect insideRect_;
  uint8_t drawnWithInput_ = 0;
  uint32_t acceptMask_ = kFirstPointerButton;
  uint8_t hovered_ = 0;
  uint8_t pressedOn_ = 0;
  Rect screenRect_;
  Rect excludedRect_;
};

class LayoutNodeButton;
template <>
struct LayoutNodeClassTypes<LayoutNodeButton> {
  static constexpr int32_t kClassNodeType = kNodeButton;
};

class LayoutNodeButton : public LayoutNodeButtonBase,
                         public LayoutNodeClassTypes<LayoutNodeButton> {
 public:
  enum State : int16_t {
    kNormal = 0,
    kDisabled = 1,
    kFocused = 2,
    kFocusedDisabled = 3,
    kPressed = 4,
  };
  using EnterCallback = std::function<void(LayoutNodeButton*)>;
  using ButtonCallback = std::function<void(LayoutNodeButton*, unsigned int)>;
  using WheelCallback = std::function<void(LayoutNodeButton*, float)>;

  LayoutNodeButton(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);

  int GetStateIndex() const override;
  // Shows state `state` (0..4; other values change nothing and answer the
  // current state). A change sets the enabled flag from the state (not for
  // the pressed state) and calls OnStateChanged.
  int16_t SetButtonState(int16_t state);
  // Enabling turns 1 into 0 and 3 into 2, disabling the reverse; the
  // pressed state stays.
  void SetButtonEnabled(bool enabled) override;
  // Focused or pressed: back to normal (or disabled), and ClearHover.
  void ResetFocus() override;
  void UpdatePointer(const Rect& screenRect) override;

  void SetCursorEnterCallback(EnterCallback callback) { enter_ = std::move(callback); }
  void SetPressCallback(ButtonCallback callback) { press_ = std::move(callback); }
  void SetHoldCallback(ButtonCallback callback) { hold_ = std::move(callback); }
  void SetClickCallback(ButtonCallback callback) { click_ = std::move(callback); }
  void SetReleaseCallback(ButtonCallback callback) { release_ = std::move(callback); }
  void SetWheelCallback(WheelCallback callback) { wheel_ = std::move(callback); }
  void SetCursorLeaveCallback(EnterCallback callback) { leave_ = std::move(callback); }
  // What is installed (an owner can tell whether its own callback is).
  const ButtonCallback& GetHoldCallback() const { return hold_; }
  bool HasPointerCallback() const override { return press_ || hold_ || click_ || release_; }

 private:
  // Writes the state and the item's value, with OnStateChanged on a change
  // (leaves the enabled flag alone).
  void ShowState(int16_t state);
  void CallEnter();
  void Call(const ButtonCallback& callback, uint32_t mask);

  LayoutAnimakerPb::ButtonItem* stateItem_ = nullptr;
  int16_t state_ = 0;
  EnterCallback enter_;
  ButtonCallback press_;
  ButtonCallback hold_;
  ButtonCallback click_;
  ButtonCallback release_;
  WheelCallback wheel_;
  EnterCallback leave_;
};

class LayoutNodeToggleButton;
template <>
struct LayoutNodeClassTypes<LayoutNodeToggleButton> {
  static constexpr int32_t kClassNodeType = kNodeToggleButton;
};

class LayoutNodeToggleButton : public LayoutNodeButtonBase,
                               public LayoutNodeClassTypes<LayoutNodeToggleButton> {
 public:
  enum State : int16_t {
    kOn = 0,
    kOff = 1,
    kOnDisabled = 2,
    kOffDisabled = 3,
    kOnFocused = 4,
    kOffFocused = 5,
    kOnFocusedDisabled = 6,
    kOffFocusedDisabled = 7,
    kPressed = 8,
  };
  using EnterCallback = std::function<void(LayoutNodeToggleButton*)>;
  using ButtonCallback = std::function<void(LayoutNodeToggleButton*, unsigned int)>;
  using WheelCallback = std::function<void(LayoutNodeToggleButton*, float)>;

  LayoutNodeToggleButton(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);

  int GetStateIndex() const override;
  // A push-button state in toggle terms, keeping the on/off value: 0
  // normal, 1 disabled, 2 focused, 3 focused while disabled, anything else
  // pressed.
  void SetButtonState(int16_t pushState);
  // Shows state `state` (0..8; other values change nothing). Below 8 the
  // on and enabled flags follow the state.
  void SetToggleState(int16_t state);
  // Moves between the enabled and disabled form of the state, keeping
  // on/off and focus; the pressed state keeps its look.
  void SetButtonEnabled(bool enabled) override;
  void ResetFocus() override;
  void UpdatePointer(const Rect& screenRect) override;
  bool IsOn() const { return on_ != 0; }
  void SetOn(bool on);

  void SetCursorEnterCallback(EnterCallback callback) { enter_ = std::move(callback); }
  void SetPressCallback(ButtonCallback callback) { press_ = std::move(callback); }
  void SetHoldCallback(ButtonCallback callback) { hold_ = std::move(callback); }
  void SetClickCallback(ButtonCallback callback) { click_ = std::move(callback); }
  void SetReleaseCallback(ButtonCallback callback) { release_ = std::move(callback); }
  void SetWheelCallback(WheelCallback callback) { wheel_ = std::move(callback); }
  void SetCursorLeaveCallback(EnterCallback callback) { leave_ = std::move(callback); }
  bool HasPointerCallback() const override { return press_ || hold_ || click_ || release_; }

 private:
  // The state of this on/off value, enablement and focus.
  int16_t StateFor(bool enabled, bool focused) const;
  void CallEnter();
  void Call(const ButtonCallback& callback, uint32_t mask);

  LayoutAnimakerPb::ToggleButtonItem* stateItem_ = nullptr;
  int16_t state_ = 0;
  EnterCallback enter_;
  ButtonCallback press_;
  ButtonCallback hold_;
  ButtonCallback click_;
  ButtonCallback release_;
  WheelCallback wheel_;
  EnterCallback leave_;
  uint8_t on_ = 1;
};

class LayoutNodeButtonState;
template <>
struct LayoutNodeClassTypes<LayoutNodeButtonState> {
  static constexpr int32_t kClassNodeType = kNodeButtonState;
};

// One look of a button: a plain folder.
class LayoutNodeButtonState : public LayoutNodeFolder,
                              public LayoutNodeClassTypes<LayoutNodeButtonState> {
 public:
  LayoutNodeButtonState(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
};

}  // namespace LayoutAnime
