#pragma once
// A small component layer over the layout engine for screens built as
// self-contained panels. Each component owns a layout manager of its own,
// loads one package into it and shows one layout of that package.
//
//   LayoutBase     the manager, loading, per-frame update and input
//                  dispatch to OnInput / OnPointer, drawing.
//   ComponentBase  a shown state, a fade in and out, priority, position
//                  and alpha written into the layout's root node every
//                  frame, and opened, closing and closed events.
//   Form           a result code; cancel closes it with the cancel sound.
//   Dialog         decide and cancel buttons mapped to results by type.
//   Fader          the fade value and its two done events.
//   BindableObject base of the data objects components bind to.
//
// Life of a component: loading (not ready) -> ready and hidden -> opening
// (shown, fading in, pointer input off) -> opened (fade-in done, input on,
// opened event once) -> closing (still shown, fading out, input off,
// closing event) -> closed (hidden, closed event); it can be opened again.
// Fading runs only while the owner calls Update and only once loading has
// finished. Main thread only.

#include <cstdint>
#include <string>

#include "common/source/system/event/eventhandler.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/math/vector.h"

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
}  // namespace LayoutAnime

namespace Design {

// The frame's buttons handed to OnInput; a handler that used them sets
// `consumed`.
struct ButtonInput {
  const Input::ButtonState* buttons = nullptr;
  bool consumed = false;
};

// The frame's pointer record handed to OnPointer; a handler that used it
// sets `handled`.
struct PointerInput {
  const Input::MouseState* mouse = nullptr;
  bool handled = false;
};

// Button masks of the newly-pressed word that forms and dialogs answer.
inline constexpr uint32_t kDecideButton = 0x80;
inline constexpr uint32_t kCancelButton = 0x100;

// Result codes of forms and dialogs: 0 none (also while open), 1 decide,
// 2 cancel, 3 to 6 the further choices of the dialog types.
enum Result : int32_t {
  kResultNone = 0,
  kResultDecide = 1,
  kResultCancel = 2,
};

// The sounds of a choice.
inline constexpr const char* kDecideSound = "sa00010.hqa";
inline constexpr const char* kCancelSound = "sa00040.hqa";

class LayoutBase {
 public:
  LayoutBase() = default;
  virtual ~LayoutBase() = default;
  LayoutBase(const LayoutBase&) = delete;
  LayoutBase& operator=(const LayoutBase&) = delete;

  virtual bool IsReady() const { return ready_; }
  // Steps the own manager without input while the component is not ready;
  // true while a package is still loading. When loading has finished the
  // component becomes ready and OnReady gets the layout (not called when
  // the layout is missing).
  virtual bool UpdateLoading(float dt);
  // The per-frame entry, called by the owner: clears the input flags left
  // from the last frame, loads, updates the own manager with the frame's
  // pointer record (animation, hit tests, button callbacks) and dispatches
  // the input. True when some handler took the input.
  virtual bool Update(const TaskUpdateParam& param);
  // When ready and the package is loaded: ApplyToRoot and the package's
  // draw.
  virtual void Draw();
  virtual const char* GetPackageName() const = 0;
  virtual const char* GetLayoutName() const = 0;
  virtual void OnReady(LayoutAnime::LayAniObject*) {}
  // OnInput and OnPointer; true (and the flags reset on the next Update)
  // when either was used.
  virtual bool UpdateInput(const TaskUpdateParam& param);
  virtual void OnInput(float, ButtonInput*) {}
  virtual void OnPointer(PointerInput*) {}
  virtual void ApplyToRoot(LayoutAnime::LayAniObject*) {}
  virtual void ResetInputFlags();

  // The named layout of the package in the own manager; null while the
  // package is missing, loading or not ready, or for an empty name.
  LayoutAnime::LayAniObject* GetLayout() const { return GetLayoutByName(GetLayoutName()); }
  LayoutAnime::LayAniObject* GetLayoutByName(const char* name) const;
  // Pointer input of the layout (with its external layouts) on or off.
  void SetInputEnable(bool enable);
  bool IsInputConsumed() const { return buttonsConsumed_ || pointerHandled_; }
  // Layout button callbacks call it when they act (after testing
  // IsInputConsumed, so that one frame's input acts once).
  void SetPointerHandled() {
    pointerHandled_ = true;
    resetPending_ = true;
  }
  LayoutAnime::LayAniManager& GetManager() { return manager_; }

 protected:
  bool ready_ = false;
  bool buttonsConsumed_ = false;
  bool pointerHandled_ = false;
  bool resetPending_ = false;
  LayoutAnime::LayAniManager manager_;
  // Free for derived components; the framework does not read them.
  int32_t userValue0_ = 0;
  int32_t userValue1_ = 0;
};

class Fader {
 public:
  enum State : int32_t { kIdle = 0, kFadingIn = 1, kFadingOut = 2 };
  static constexpr float kDefaultDuration = 0.1f;

  Fader() = default;
  virtual ~Fader() = default;
  Fader(const Fader&) = delete;
  Fader& operator=(const Fader&) = delete;

  // Time 0 and fading in (true) or out; the value is not reset.
  void Start(bool in);
  void StartFadeIn() { Start(true); }
  void StartFadeOut() { Start(false); }
  // Advances the running fade; at its end the fader goes idle and invokes
  // the fade-in done or fade-out done event.
  void Update(float dt);
  float GetValue() const { return value_; }
  // Clamped to 0..1; the state stays.
  void SetValue(float value);
  // Value 0, time 0, idle.
  void Reset();
  bool IsFadeInDone() const { return value_ == 1.0f && state_ == kIdle; }
  bool IsFadingIn() const { return state_ == kFadingIn; }
  bool IsFadingOut() const { return state_ == kFadingOut; }
  bool IsIdle() const { return state_ == kIdle; }
  // Seconds; a value not above 0 becomes 0 (the fade then ends at the next
  // update).
  void SetFadeInDuration(float seconds);
  void SetFadeOutDuration(float seconds);
  void SetDurations(float seconds) {
    SetFadeInDuration(seconds);
    SetFadeOutDuration(seconds);
  }
  System::EventHandlerList& GetFadeInDoneEvent() { return fadeInDone_; }
  System::EventHandlerList& GetFadeOutDoneEvent() { return fadeOutDone_; }

 private:
  System::EventHandlerList fadeInDone_;
  System::EventHandlerList fadeOutDone_;
  float time_ = 0.0f;
  float value_ = 0.0f;
  float fadeInDuration_ = kDefaultDuration;
  float fadeOutDuration_ = kDefaultDuration;
  State state_ = kIdle;
};

class ComponentBase : public LayoutBase {
 public:
  // Registers OnClosed as the fader's fade-out done handler.
  ComponentBase();
  ~ComponentBase() override = default;

  // Only while shown.
  void Draw() override;
  // The layout's visibility follows the shown flag.
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  // Advances the fader; no input unless shown and the fade-in is done; the
  // first such frame of an opening calls OnOpened.
  bool UpdateInput(const TaskUpdateParam& param) override;
  // Priority, position and alpha (fader value x alpha scale) of the
  // current animation of the layout's root node.
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;

  // False when already shown. Otherwise, unless the fade-in is done, the
  // package's pointer input goes off and the fade-in starts; then shown.
  // Every opening gets its own OnOpened, also after a Hide.
  virtual bool Open();
  // Shown off and the layout hidden at once (no fade, no events).
  virtual void Hide();
  // Pointer input off, the fade-out starts, OnClosing. The shown flag
  // stays until the fade-out ends.
  virtual void Close();
  // Pointer input of the package on; the opened event.
  virtual void OnOpened();
  // End of the fade-out: Hide, then the closed event.
  virtual void OnClosed(System::EventArgs args);
  // The closing event.
  virtual void OnClosing(System::EventArgs args);

  // The package when loaded and ready, else null.
  LayoutAnime::LayAniPackage* GetReadyPackage() const;
  void SetShown(bool shown);
  bool IsShown() const { return shown_; }
  bool IsOpening() const { return shown_ && fader_.IsFadingIn(); }
  bool IsOpened() const { return shown_ && fader_.IsFadeInDone(); }
  bool IsClosing() const { return shown_ && fader_.IsFadingOut(); }
  void SetPriority(int32_t priority) { priority_ = priority; }
  int32_t GetPriority() const { return priority_; }
  void SetPosition(const dav::math::Vector2& position) { position_ = position; }
  const dav::math::Vector2& GetPosition() const { return position_; }
  void SetAlphaScale(float scale) { alphaScale_ = scale; }
  float GetAlphaScale() const { return alphaScale_; }
  void SetFadeDuration(float seconds) { fader_.SetDurations(seconds); }
  Fader& GetFader() { return fader_; }
  System::EventHandlerList& GetOpenedEvent() { return opened_; }
  System::EventHandlerList& GetClosedEvent() { return closed_; }
  System::EventHandlerList& GetClosingEvent() { return closing_; }

 protected:
  // The package's pointer input, with its external packages.
  void SetPackageInput(bool enable);

 private:
  System::EventHandlerList opened_;
  System::EventHandlerList closed_;
  System::EventHandlerList closing_;
  Fader fader_;
  int32_t priority_ = 0;
  float alphaScale_ = 1.0f;
  dav::math::Vector2 position_{0.0f, 0.0f};
  bool shown_ = false;
  bool openedNotified_ = false;
};

class Form : public ComponentBase {
 public:
  // Keeps the layout name, names the package after the path's file (no
  // folder, no extension) and starts loading it into the own manager.
  Form(const char* packagePath, const char* layoutName);

  const char* GetPackageName() const override { return packageName_.c_str(); }
  const char* GetLayoutName() const override { return layoutName_.c_str(); }
  // Pointer input of the layout off (its visibility is left alone).
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  // Cancel: result 2, closed, the cancel sound, input consumed.
  void OnInput(float dt, ButtonInput* input) override;
  bool Open() override;
  // Result 0, closed, the cancel sound.
  void Close() override;
  void OnOpened() override;

  int32_t GetResult() const { return result_; }
  // Stores the result and closes, without sound.
  void CloseWithResult(int32_t result);
  // For 1 to 6: CloseWithResult and the sound of the result (decide for 1,
  // 3, 4 and 5, cancel for 2 and 6); anything else does nothing.
  void SelectResult(int32_t result);

 protected:
  void SetResult(int32_t result) { result_ = result; }

 private:
  std::string layoutName_;
  std::string packageName_;
  int32_t result_ = kResultNone;
};

class Dialog : public Form {
 public:
  Dialog(const char* packagePath, const char* layoutName) : Form(packagePath, layoutName) {}

  // Decide first, then (types 1, 3 and 4) cancel; the result of the
  // button pressed is stored, the dialog closes and its sound plays.
  void OnInput(float dt, ButtonInput* input) override;
  // Derived dialogs rebuild their buttons here.
  virtual void OnDialogTypeChanged() {}
  // The decide button for results 1, 3, 4 and 5, cancel for the others.
  virtual uint32_t GetResultButtonMask(int32_t result) const;

  int32_t GetDialogType() const { return dialogType_; }
  // Stores a changed type and calls OnDialogTypeChanged.
  void SetDialogType(int32_t type);

 private:
  int32_t dialogType_ = 0;
};

// Data and model objects components bind to.
class BindableObject {
 public:
  BindableObject() = default;
  virtual ~BindableObject() = default;
};

}  // namespace Design
