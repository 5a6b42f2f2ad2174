#include "common/source/utility/drawing/layoutanime/design.h"

#include <algorithm>

#include "common/source/system/input/input.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "engine/platform/filesystem/path.h"

namespace Design {

namespace {

System::EventArgs MakeArgs() {
  System::EventArgs args;
  args.inputSourceFlag = Input::GetEventSourceFlag() ? 1 : 0;
  return args;
}

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

bool IsDecideResult(int32_t result) {
  return result == 1 || result == 3 || result == 4 || result == 5;
}

}  // namespace

// ---- LayoutBase ------------------------------------------------------------------

LayoutAnime::LayAniObject* LayoutBase::GetLayoutByName(const char* name) const {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const LayoutAnime::LayAniPackage* package = manager_.FindPackage(GetPackageName());
  if (package == nullptr || !package->IsReady()) return nullptr;
  return package->FindLayout(name);
}

void LayoutBase::SetInputEnable(bool enable) {
  if (LayoutAnime::LayAniObject* layout = GetLayout()) layout->SetInputEnable(enable, true);
}

void LayoutBase::ResetInputFlags() {
  buttonsConsumed_ = false;
  pointerHandled_ = false;
  resetPending_ = false;
}

bool LayoutBase::UpdateLoading(float dt) {
  if (ready_) return false;
  // The package only: the layout engine's pointer record is shared by
  // every manager, and a component still loading must not clear it under
  // the screens that are already drawn.
  if (manager_.UpdatePackages(dt)) return true;
  ready_ = true;
  if (LayoutAnime::LayAniObject* layout = GetLayout()) OnReady(layout);
  return false;
}

bool LayoutBase::Update(const TaskUpdateParam& param) {
  if (resetPending_) ResetInputFlags();
  if (UpdateLoading(param.deltaTime)) return false;
  // Without a pointer (a component updated quietly behind another
  // screen) the shared pointer record stays as the frame set it: clearing
  // it would take the pointer from the screens drawn over this one.
  if (param.mouse != nullptr)
    manager_.Update(param.deltaTime, *param.mouse);
  else
    manager_.UpdatePackages(param.deltaTime);
  return UpdateInput(param);
}

bool LayoutBase::UpdateInput(const TaskUpdateParam& param) {
  static const Input::ButtonState kNoButtons{};
  static const Input::MouseState kNoPointer{};
  ButtonInput buttons{param.buttons != nullptr ? param.buttons : &kNoButtons, false};
  OnInput(param.deltaTime, &buttons);
  buttonsConsumed_ = buttonsConsumed_ || buttons.consumed;
  PointerInput pointer{param.mouse != nullptr ? param.mouse : &kNoPointer, false};
  OnPointer(&pointer);
  pointerHandled_ = pointerHandled_ || pointer.handled;
  if (!buttonsConsumed_ && !pointerHandled_) return false;
  resetPending_ = true;
  return true;
}

void LayoutBase::Draw() {
  if (!ready_) return;
  LayoutAnime::LayAniPackage* package = manager_.FindPackage(GetPackageName());
  if (package == nullptr || !package->IsReady()) return;
  if (LayoutAnime::LayAniObject* layout = GetLayout()) ApplyToRoot(layout);
  package->Draw();
}

// ---- Fader -------------------------------------------------------------------------

void Fader::Start(bool in) {
  time_ = 0.0f;
  state_ = in ? kFadingIn : kFadingOut;
}

void Fader::Update(float dt) {
  if (state_ == kIdle) return;
  time_ += dt;
  const float duration = state_ == kFadingIn ? fadeInDuration_ : fadeOutDuration_;
  const float ratio = std::clamp(duration > 0.0f ? time_ / duration : 1.0f, 0.0f, 1.0f);
  value_ = state_ == kFadingIn ? ratio : 1.0f - ratio;
  if (time_ < duration) return;
  const bool in = state_ == kFadingIn;
  state_ = kIdle;
  (in ? fadeInDone_ : fadeOutDone_).Invoke(this, MakeArgs());
}

void Fader::SetValue(float value) { value_ = std::clamp(value, 0.0f, 1.0f); }

void Fader::Reset() {
  value_ = 0.0f;
  time_ = 0.0f;
  state_ = kIdle;
}

void Fader::SetFadeInDuration(float seconds) { fadeInDuration_ = seconds > 0.0f ? seconds : 0.0f; }

void Fader::SetFadeOutDuration(float seconds) {
  fadeOutDuration_ = seconds > 0.0f ? seconds : 0.0f;
}

// ---- ComponentBase -------------------------------------------------------------

ComponentBase::ComponentBase() {
  fader_.GetFadeOutDoneEvent().Add(
      System::CreateLambdaHandler([this](void*, System::EventArgs args) { OnClosed(args); }));
}

LayoutAnime::LayAniPackage* ComponentBase::GetReadyPackage() const {
  LayoutAnime::LayAniPackage* package = manager_.FindPackage(GetPackageName());
  return package != nullptr && package->IsReady() ? package : nullptr;
}

void ComponentBase::SetPackageInput(bool enable) {
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage()) {
    package->SetInputEnable(enable, true, nullptr);
  }
}

void ComponentBase::Draw() {
  if (shown_) LayoutBase::Draw();
}

void ComponentBase::OnReady(LayoutAnime::LayAniObject* layout) { layout->SetVisible(shown_); }

bool ComponentBase::UpdateInput(const TaskUpdateParam& param) {
  fader_.Update(param.deltaTime);
  if (!shown_ || !fader_.IsFadeInDone()) return false;
  if (!openedNotified_) {
    openedNotified_ = true;
    OnOpened();
  }
  return LayoutBase::UpdateInput(param);
}

void ComponentBase::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  LayoutAnime::LayoutNodeRoot* root = layout->GetRootNode();
  if (root == nullptr) return;
  root->SetPriority(priority_, false);
  root->SetPosition(position_.x, position_.y, false);
  root->SetAlpha(fader_.GetValue() * alphaScale_, false);
}

void ComponentBase::SetShown(bool shown) {
  shown_ = shown;
  if (!ready_) return;
  if (LayoutAnime::LayAniObject* layout = GetLayout()) layout->SetVisible(shown);
}

bool ComponentBase::Open() {
  if (shown_) return false;
  // A component hidden while it was closing never saw its fade-out end, so
  // its opened notice would still be set and its pointer input stay off.
  openedNotified_ = false;
  if (!fader_.IsFadeInDone()) {
    SetPackageInput(false);
    fader_.StartFadeIn();
  }
  SetShown(true);
  return true;
}

void ComponentBase::Hide() {
  if (!shown_) return;
  shown_ = false;
  if (LayoutAnime::LayAniObject* layout = ready_ ? GetLayout() : nullptr) {
    layout->SetVisible(false);
  }
}

void ComponentBase::Close() {
  SetPackageInput(false);
  fader_.StartFadeOut();
  OnClosing(MakeArgs());
}

void ComponentBase::OnOpened() {
  SetPackageInput(true);
  opened_.Invoke(this, MakeArgs());
}

void ComponentBase::OnClosed(System::EventArgs args) {
  Hide();
  openedNotified_ = false;
  closed_.Invoke(this, args);
}

void ComponentBase::OnClosing(System::EventArgs args) { closing_.Invoke(this, args); }

// ---- Form --------------------------------------------------------------------------

Form::Form(const char* packagePath, const char* layoutName)
    : layoutName_(layoutName != nullptr ? layoutName : ""),
      packageName_(packagePath != nullptr ? dav::filesystem::Stem(packagePath).String() : "") {
  if (packagePath != nullptr) manager_.AddLayoutFile(packagePath);
}

void Form::OnReady(LayoutAnime::LayAniObject* layout) { layout->SetInputEnable(false, true); }

void Form::OnInput(float, ButtonInput* input) {
  if ((input->buttons->triggered & kCancelButton) == 0) return;
  result_ = kResultCancel;
  ComponentBase::Close();
  PlaySound(kCancelSound);
  input->consumed = true;
}

bool Form::Open() {
  result_ = kResultNone;
  return ComponentBase::Open();
}

void Form::Close() {
  result_ = kResultNone;
  ComponentBase::Close();
  PlaySound(kCancelSound);
}

void Form::OnOpened() {
  result_ = kResultNone;
  ComponentBase::OnOpened();
}

void Form::CloseWithResult(int32_t result) {
  result_ = result;
  ComponentBase::Close();
}

void Form::SelectResult(int32_t result) {
  if (result < 1 || result > 6) return;
  CloseWithResult(result);
  PlaySound(IsDecideResult(result) ? kDecideSound : kCancelSound);
}

// ---- Dialog ------------------------------------------------------------------------

uint32_t Dialog::GetResultButtonMask(int32_t result) const {
  return IsDecideResult(result) ? kDecideButton : kCancelButton;
}

void Dialog::SetDialogType(int32_t type) {
  if (type == dialogType_) return;
  dialogType_ = type;
  OnDialogTypeChanged();
}

void Dialog::OnInput(float, ButtonInput* input) {
  // Results of decide and cancel per dialog type; 0 means the button is
  // ignored.
  static constexpr int32_t kDecide[5] = {1, 1, 3, 5, 4};
  static constexpr int32_t kCancel[5] = {0, 2, 0, 6, 2};
  if (dialogType_ < 0 || dialogType_ > 4) return;
  const uint32_t pressed = input->buttons->triggered;
  const int32_t choices[2] = {kDecide[dialogType_], kCancel[dialogType_]};
  for (int i = 0; i < 2; ++i) {
    const int32_t result = choices[i];
    if (result == 0) continue;
    const uint32_t mask = GetResultButtonMask(result);
    if ((pressed & mask) != mask) continue;
    SetResult(result);
    ComponentBase::Close();
    PlaySound(i == 0 ? kDecideSound : kCancelSound);
    input->consumed = true;
    return;
  }
}

}  // namespace Design
