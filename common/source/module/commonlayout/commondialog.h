#pragma once
// The standard modal message box: a message with up to two buttons (or
// none), drawn with the resident layout package "dialog", faded in and
// out, answered with the pad or the mouse. Not a task: the owning screen
// creates it, calls Update and Draw every frame, and deletes it once
// Update answers non-zero (the result). The owner may delete it at any
// time.
//
// Button values 0..4 select the label (message 100000, 103870, 103880,
// 102172, 106516) and are the result when that button is chosen; value 0
// means "no such button". Callers use value 1 on decide (0x80) for the
// first button and value 2 on cancel (0x100) for the second.
//
// A dialog whose package is not in the layout manager (or failed to load)
// closes at once with result 2 and a diagnostic.
//
// States: 0 waiting for the package, 10 fading in, 100 waiting for an
// answer, 900 close requested, 910 fading out, -1 closed.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/system/input/inputstate.h"

struct TaskUpdateParam;

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeButton;
}  // namespace LayoutAnime

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {

class BaseDlg {
 public:
  BaseDlg(int32_t priority, const char* text, float x, float y);
  virtual ~BaseDlg();
  BaseDlg(const BaseDlg&) = delete;
  BaseDlg& operator=(const BaseDlg&) = delete;

  virtual int8_t Update(const TaskUpdateParam& param) = 0;
  virtual void Draw() = 0;
  // Stores the position and applies it.
  virtual void SetPosition(float x, float y);
  virtual void ApplyPosition(float x, float y) {
    x_ = x;
    y_ = y;
  }
  // The language text of a message id.
  virtual const char* GetMessageText(int32_t id) const;

  int32_t GetState() const { return state_; }
  float GetX() const { return x_; }
  float GetY() const { return y_; }
  const std::string& GetText() const { return text_; }

 protected:
  int32_t state_ = 0;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  BriefingTask::BriefingIPOGroupManager* fade_ = nullptr;
  int32_t priority_;
  float x_;
  float y_;
  std::string text_;
};

class CommonDialog : public BaseDlg {
 public:
  static constexpr const char* kPackageName = "dialog";
  static constexpr const char* kDecideSound = "sa00010.hqa";
  static constexpr const char* kCancelSound = "sa00040.hqa";
  static constexpr float kFadeSeconds = 0.2f;
  // Both coordinates at the smallest positive normal float: the dialog
  // places itself.
  static constexpr float DefaultPosition = 1.17549435e-38f;
  // Where the dialog places itself: the message box, and the button-only
  // frame of a dialog without text.
  static constexpr float kDefaultX = 349.0f;
  static constexpr float kDefaultY = 356.0f;
  static constexpr float kDefaultButtonOnlyY = 210.0f;

  enum State : int32_t {
    kWaitPackage = 0,
    kFadingIn = 10,
    kWaiting = 100,
    kCloseRequested = 900,
    kFadingOut = 910,
    kClosed = -1,
  };

  struct ButtonInfo {
    uint32_t mask = 0x100;
    int8_t value = 0;
  };

  // Full form.
  CommonDialog(int32_t priority, const char* text, bool closeOnAnyInput, ButtonInfo button1,
               ButtonInfo button2, float x, float y, bool darken, bool fade);
  // Two buttons.
  CommonDialog(int32_t priority, const char* text, int8_t value1, uint32_t mask1, int8_t value2,
               uint32_t mask2, float x, float y, bool darken, bool fade);
  // One button.
  CommonDialog(int32_t priority, const char* text, int8_t value1, uint32_t mask1, float x, float y,
               bool darken, bool fade);
  // No button.
  CommonDialog(int32_t priority, bool closeOnAnyInput, const char* text, float x, float y,
               bool darken, bool fade);
  // Removes the package from the layout manager without forcing (it is
  // resident and stays loaded).
  ~CommonDialog() override;

  // 0 while open; the result once closed.
  int8_t Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void ApplyPosition(float x, float y) override;
  int8_t UpdateMain(const Input::ButtonState& buttons, const Input::MouseState& mouse, float dt);

  // A non-zero mask answers as if those buttons were newly pressed (only
  // while waiting for an answer); mask 0 closes the dialog at once, in any
  // state, with result 2 and the cancel sound.
  void ForceInput(uint32_t mask);
  // Pointer input on the buttons (pad buttons answer either way). A click
  // with the first pointer button answers as that button.
  void SetButtonsEnabled(bool enabled);
  // The fade value (0 hidden .. 1 shown); 0 before the layout is set up.
  float GetFadeRate() const;
  int8_t GetResult() const { return result_; }
  // The label's message id of a button value (0..4); -1 outside.
  static int32_t GetButtonLabelId(int8_t value);

 private:
  void Setup();
  // Label and controller glyph of button 1 or 2.
  void FillButton(int number, const ButtonInfo& button);
  void BindButtonNodes();
  void SetPointerInput(bool on);
  void ApplyFade();
  void HandleInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  // The answer of the button of layout id 1 (first) or 2 (second); other
  // ids are ignored.
  void OnButton(int buttonId);
  // The button number of entry `index` of the button list (index + 1 when
  // the layout lacks the node).
  int ButtonIdAt(size_t index) const;
  void PlaySound(const char* name) const;

  int8_t result_ = 2;
  bool darken_;
  bool fadeEnabled_;
  bool closeOnAnyInput_;
  bool buttonsEnabled_ = true;
  ButtonInfo button1_;
  ButtonInfo button2_;
  // "Btn1" and "Btn2" as the layout has them (not owned).
  std::vector<LayoutAnime::LayoutNodeButton*> buttonNodes_;
};

}  // namespace CommonLayout
