#include "common/source/module/commonlayout/commondialog.h"

#include <cstring>
#include <iterator>

#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace CommonLayout {
namespace {

constexpr const char* kLayout = "dialog";
constexpr int32_t kFadeGroup = 0;
constexpr int32_t kLinearCurve = 0;
// A fade group started at this time is already at its end.
constexpr float kFadeEndTime = 1.0f;
constexpr uint32_t kDecideCancelMask = 0x180;
constexpr uint32_t kBothPointerButtons = 0x3;
using Input::kFirstPointer;
constexpr int kFirstButtonId = 1;
constexpr int kSecondButtonId = 2;
// A dialog given its own position for an empty text moves its button-only
// frame by this much.
constexpr float kButtonOnlyShiftX = 310.0f;
constexpr float kButtonOnlyShiftY = 200.0f;

// Button places of the three frames.
struct Place {
  float x, y;
};
constexpr Place kButtonOnlyFirst{625.0f, 304.0f};
constexpr Place kButtonOnlySecond{390.0f, 304.0f};
constexpr Place kMessageFirst{652.0f, 295.0f};
constexpr Place kMessageSecond{362.0f, 295.0f};

constexpr int32_t kButtonLabels[] = {100000, 103870, 103880, 102172, 106516};

bool IsDefaultPosition(float x, float y) {
  return x == CommonDialog::DefaultPosition && y == CommonDialog::DefaultPosition;
}

}  // namespace

// ---- BaseDlg -------------------------------------------------------------------

BaseDlg::BaseDlg(int32_t priority, const char* text, float x, float y)
    : priority_(priority), x_(x), y_(y), text_(text != nullptr ? text : "") {}

BaseDlg::~BaseDlg() = default;

void BaseDlg::SetPosition(float x, float y) {
  x_ = x;
  y_ = y;
  ApplyPosition(x, y);
}

const char* BaseDlg::GetMessageText(int32_t id) const { return Database::GetMessageText(id); }

// ---- CommonDialog --------------------------------------------------------------

CommonDialog::CommonDialog(int32_t priority, const char* text, bool closeOnAnyInput,
                           ButtonInfo button1, ButtonInfo button2, float x, float y, bool darken,
                           bool fade)
    : BaseDlg(priority, text, x, y),
      darken_(darken),
      fadeEnabled_(fade),
      closeOnAnyInput_(closeOnAnyInput),
      button1_(button1),
      button2_(button2) {}

CommonDialog::CommonDialog(int32_t priority, const char* text, int8_t value1, uint32_t mask1,
                           int8_t value2, uint32_t mask2, float x, float y, bool darken, bool fade)
    : CommonDialog(priority, text, false, ButtonInfo{mask1, value1}, ButtonInfo{mask2, value2}, x,
                   y, darken, fade) {}

CommonDialog::CommonDialog(int32_t priority, const char* text, int8_t value1, uint32_t mask1,
                           float x, float y, bool darken, bool fade)
    : CommonDialog(priority, text, false, ButtonInfo{mask1, value1}, ButtonInfo{}, x, y, darken,
                   fade) {}

CommonDialog::CommonDialog(int32_t priority, bool closeOnAnyInput, const char* text, float x,
                           float y, bool darken, bool fade)
    : CommonDialog(priority, text, closeOnAnyInput, ButtonInfo{}, ButtonInfo{}, x, y, darken,
                   fade) {}

CommonDialog::~CommonDialog() {
  delete fade_;
  fade_ = nullptr;
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  // The resident buttons outlive the dialog: they lose its callback (when
  // the package is still the one the dialog set up).
  if (package_ != nullptr && manager.FindPackage(kPackageName) == package_) {
    for (LayoutAnime::LayoutNodeButton* button : buttonNodes_) {
      button->SetClickCallback(nullptr);
      button->SetHitTestEnabled(false);
    }
  }
  manager.RemoveLayout(kPackageName, false);
}

int32_t CommonDialog::GetButtonLabelId(int8_t value) {
  if (value < 0 || value >= static_cast<int8_t>(std::size(kButtonLabels))) return -1;
  return kButtonLabels[value];
}

int8_t CommonDialog::Update(const TaskUpdateParam& param) {
  Input::ButtonState buttons;
  Input::MouseState mouse;
  Input::ClearButtonState(buttons);
  std::memset(&mouse, 0, sizeof(mouse));
  return UpdateMain(param.buttons != nullptr ? *param.buttons : buttons,
                    param.mouse != nullptr ? *param.mouse : mouse, param.deltaTime);
}

void CommonDialog::Draw() {
  if (package_ != nullptr) package_->Draw();
}

void CommonDialog::ApplyPosition(float x, float y) {
  BaseDlg::ApplyPosition(x, y);
  if (package_ != nullptr) package_->GetNodeBase(kLayout, "Root")->SetPosition(x, y, false);
}

void CommonDialog::PlaySound(const char* name) const {
  Sound::Specific::GetSe().Play(name, nullptr);
}

void CommonDialog::Setup() {
  if (package_ == nullptr) {
    state_ = kClosed;
    return;
  }
  LayoutAnime::LayAniPackage& p = *package_;
  auto node = [&p](const char* name) { return p.GetNodeBase(kLayout, name); };
  // Placement.
  if (IsDefaultPosition(x_, y_)) {
    x_ = kDefaultX;
    y_ = text_.empty() ? kDefaultButtonOnlyY : kDefaultY;
  } else if (text_.empty()) {
    x_ -= kButtonOnlyShiftX;
    y_ -= kButtonOnlyShiftY;
  }
  LayoutAnime::LayoutNodeSwitch* frame = p.GetNodeSwitch(kLayout, "BaseSwitch");
  if (text_.empty()) {
    // The button-only frame shows both buttons whatever their values.
    node("Button")->SetVisible(true, false);
    node("Button1")->SetPosition(kButtonOnlyFirst.x, kButtonOnlyFirst.y, false);
    node("Button2")->SetPosition(kButtonOnlySecond.x, kButtonOnlySecond.y, false);
    node("Button1")->SetVisible(true, false);
    node("Button2")->SetVisible(true, false);
    frame->SetSwitchIndex(1, false);
    FillButton(1, button1_);
    FillButton(2, button2_);
  } else {
    const char* message = Database::IsLayStringId(text_.c_str())
                              ? Database::GetLayStringById(text_.c_str())
                              : text_.c_str();
    p.GetNodeText(kLayout, "Message")->SetText(message, false);
    frame->SetSwitchIndex(0, false);
    if (button1_.value == 0 && button2_.value == 0) {
      node("Button")->SetVisible(false, false);
    } else if (button2_.value == 0) {
      // One button, centred where the layout's placeholder is.
      LayoutAnime::LayoutNodeBase* first = node("Button1");
      first->SetPositionX(node("nullBtn1")->GetPosition().x, false);
      node("Button")->SetVisible(true, false);
      first->SetVisible(true, false);
      node("Button2")->SetVisible(false, false);
      FillButton(1, button1_);
    } else {
      node("Button1")->SetPosition(kMessageFirst.x, kMessageFirst.y, false);
      node("Button2")->SetPosition(kMessageSecond.x, kMessageSecond.y, false);
      node("Button")->SetVisible(true, false);
      node("Button1")->SetVisible(true, false);
      node("Button2")->SetVisible(true, false);
      FillButton(1, button1_);
      FillButton(2, button2_);
    }
  }
  LayoutAnime::LayoutNodeBase* root = node("Root");
  root->SetPriority(priority_, false);
  root->SetAlpha(0.0f, false);
  node("MsgDialog")->SetPosition(x_, y_, false);
  node("DarkBG")->SetVisible(darken_, false);
  BindButtonNodes();

  delete fade_;
  fade_ = new BriefingTask::BriefingIPOGroupManager();
  fade_->CreateGroup(kFadeGroup, 0.0f);
  fade_->AddInterpolation(kFadeGroup, kLinearCurve, 0.0f, kFadeSeconds, false);
  fade_->StartIPO(kFadeGroup, fadeEnabled_ ? 0.0f : kFadeEndTime, false);
}

void CommonDialog::FillButton(int number, const ButtonInfo& button) {
  const std::string n = std::to_string(number);
  const int32_t label = GetButtonLabelId(button.value);
  package_->GetNodeText(kLayout, ("Btn" + n + "Text").c_str())
      ->SetText(label >= 0 ? GetMessageText(label) : "", false);
  package_->GetNodeController(kLayout, ("CtrlrBtn" + n).c_str())->SetButtonMask(button.mask);
}

void CommonDialog::BindButtonNodes() {
  buttonNodes_.clear();
  for (const char* name : {"Btn1", "Btn2"}) {
    auto* button = package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayout, name);
    if (button == nullptr) continue;
    button->SetAutoState(true);
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton* clicked, unsigned int mask) {
      if (mask == kFirstPointer && state_ == kWaiting) OnButton(clicked->GetButtonNumber());
    });
    button->SetHitTestEnabled(false);
    buttonNodes_.push_back(button);
  }
}

void CommonDialog::SetPointerInput(bool on) {
  for (LayoutAnime::LayoutNodeButton* button : buttonNodes_) button->SetHitTestEnabled(on);
}

int CommonDialog::ButtonIdAt(size_t index) const {
  return index < buttonNodes_.size() ? buttonNodes_[index]->GetButtonNumber()
                                     : static_cast<int>(index) + 1;
}

void CommonDialog::ApplyFade() {
  if (package_ == nullptr || fade_ == nullptr) return;
  package_->GetNodeBase(kLayout, "Root")->SetAlpha(GetFadeRate(), false);
}

float CommonDialog::GetFadeRate() const {
  return fade_ != nullptr ? fade_->CalcIPO(kFadeGroup, 0, 0.0f, 1.0f) : 0.0f;
}

int8_t CommonDialog::UpdateMain(const Input::ButtonState& buttons, const Input::MouseState& mouse,
                                float dt) {
  if (fade_ != nullptr) fade_->Update(dt);
  switch (state_) {
    case kWaitPackage: {
      LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
      if (manager.IsPackageReady(kPackageName)) {
        package_ = manager.FindPackage(kPackageName);
        state_ = kFadingIn;
        Setup();
      } else if (manager.FindPackage(kPackageName) == nullptr ||
                 manager.IsPackageFailed(kPackageName)) {
        // A package that is not there (or failed) never becomes ready: the
        // dialog closes as if dismissed rather than keep its owner waiting.
        native::Log("**** error:レイアウトパッケージ \"%s\" がありません。[%s, %d]\n", kPackageName,
                    __FILE__, __LINE__);
        state_ = kClosed;
      }
      return 0;
    }
    case kFadingIn:
      // The box shows its fade-in (the buttons take input only after it).
      ApplyFade();
      if (!fade_->IsEnd(kFadeGroup)) return 0;
      SetPointerInput(buttonsEnabled_);
      state_ = kWaiting;
      [[fallthrough]];
    case kWaiting:
      ApplyFade();
      HandleInput(buttons, mouse);
      return 0;
    case kCloseRequested:
      SetPointerInput(false);
      if (fade_ != nullptr) fade_->StartIPO(kFadeGroup, fadeEnabled_ ? 0.0f : kFadeEndTime, true);
      ApplyFade();
      state_ = kFadingOut;
      [[fallthrough]];
    case kFadingOut:
      ApplyFade();
      if (fade_ == nullptr || fade_->IsEnd(kFadeGroup)) state_ = kClosed;
      return 0;
    case kClosed:
      return result_;
    default:
      return 0;
  }
}

void CommonDialog::HandleInput(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  if (state_ != kWaiting || fade_ == nullptr || !fade_->IsEnd(kFadeGroup)) return;
  if (button1_.value != 0 && (button1_.mask & buttons.triggered)) {
    OnButton(ButtonIdAt(0));
  } else if (button2_.value != 0 && (button2_.mask & buttons.triggered)) {
    OnButton(ButtonIdAt(1));
  } else if (closeOnAnyInput_ && ((buttons.triggered & kDecideCancelMask) ||
                                  (mouse.triggered & kBothPointerButtons) == kBothPointerButtons)) {
    result_ = 2;
    state_ = kCloseRequested;
    PlaySound(kDecideSound);
  }
}

void CommonDialog::OnButton(int buttonId) {
  if (buttonId == kFirstButtonId) {
    result_ = button1_.value != 0 ? button1_.value : 2;
    PlaySound(kDecideSound);
  } else if (buttonId == kSecondButtonId) {
    result_ = button2_.value != 0 ? button2_.value : 2;
    PlaySound(kCancelSound);
  } else {
    return;
  }
  state_ = kCloseRequested;
}

void CommonDialog::ForceInput(uint32_t mask) {
  if (mask == 0) {
    result_ = 2;
    PlaySound(kCancelSound);
    state_ = kCloseRequested;
    return;
  }
  Input::ButtonState buttons;
  Input::ClearButtonState(buttons);
  buttons.triggered = mask;
  Input::MouseState mouse;
  std::memset(&mouse, 0, sizeof(mouse));
  HandleInput(buttons, mouse);
}

void CommonDialog::SetButtonsEnabled(bool enabled) {
  buttonsEnabled_ = enabled;
  if (state_ == kWaiting) SetPointerInput(enabled);
}

}  // namespace CommonLayout
