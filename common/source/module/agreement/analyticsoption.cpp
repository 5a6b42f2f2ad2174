#include "common/source/module/agreement/analyticsoption.h"

#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace Agreement {
namespace {

using Input::kFirstPointer;
constexpr uint32_t kSecondPointer = 0x2;

}  // namespace

AnalyticsOption::AnalyticsOption()
    : AgreementPageDialogBase(kKindAnalytics, kPackagePath, kLayoutName) {}

void AnalyticsOption::OnReady(LayoutAnime::LayAniObject* layout) {
  AgreementPageDialogBase::OnReady(layout);
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const char* name = GetLayoutName();
  package->GetNodeSprite(name, "consent_image")->SetTexture(dav::TexturePtr(), 0.0f, true);
  for (const char* text : {"page_num", "heading_text", "send_text"})
    package->GetNodeText(name, text)->SetStringId(0, true);
  RefreshTexts();

  auto guarded = [this](auto action) {
    return [this, action](LayoutAnime::LayoutNodeButton*, unsigned mask) {
      if (mask != kFirstPointer || IsInputConsumed() || !IsOpened()) return;
      SetPointerHandled();
      action();
    };
  };
  package->GetNodeButton(name, "on_button")->SetClickCallback(guarded([this] { ChooseOn(); }));
  package->GetNodeButton(name, "off_button")->SetClickCallback(guarded([this] { ChooseOff(); }));
  package->GetNodeButton(name, "close_button")->SetClickCallback(guarded([this] { Close(); }));
  package->GetNodeButton(name, "minus_button")->SetClickCallback(guarded([this] {
    if (StepPage(-1)) PlaySound(kCursorSound);
  }));
  package->GetNodeButton(name, "plus_button")->SetClickCallback(guarded([this] {
    if (StepPage(1)) PlaySound(kCursorSound);
  }));
  package->GetNodeButton(name, "on_button")
      ->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) { cursor_ = kCursorOn; });
  package->GetNodeButton(name, "off_button")
      ->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) { cursor_ = kCursorOff; });
}

void AnalyticsOption::RefreshTexts() {
  LayoutAnime::LayAniPackage* package = Package();
  const GameAnalyticsTable* table = GetTable();
  if (package == nullptr || table == nullptr) return;
  package->GetNodeText(GetLayoutName(), "heading_text")
      ->SetText(table->GetOptionHeadingText(), true);
  package->GetNodeText(GetLayoutName(), "send_text")->SetText(table->GetOptionSendText(), true);
}

void AnalyticsOption::ChooseOn() {
  SystemParameter& settings = GetSystemParameter();
  if (settings.IsAnalyticsConsent()) {
    CloseWithResult(Design::kResultNone);
  } else {
    settings.SetAnalyticsConsent(true);
    Kpi::SyncAgreement();
    CloseWithResult(kResultAccept);
  }
  PlaySound(Design::kDecideSound);
}

void AnalyticsOption::ChooseOff() {
  SystemParameter& settings = GetSystemParameter();
  if (settings.IsAnalyticsConsent()) {
    settings.SetAnalyticsConsent(false);
    Kpi::SyncAgreement();
    CloseWithResult(kResultDecline);
  } else {
    CloseWithResult(Design::kResultNone);
  }
  PlaySound(Design::kDecideSound);
}

void AnalyticsOption::OnInput(float dt, Design::ButtonInput* input) {
  AgreementPageDialogBase::OnInput(dt, input);
  const Input::ButtonState& buttons = *input->buttons;
  if ((buttons.triggered & Design::kDecideButton) != 0) {
    if (cursor_ == kCursorOff) {
      ChooseOff();
    } else {
      ChooseOn();
    }
    input->consumed = true;
    return;
  }
  if ((buttons.triggered & Design::kCancelButton) != 0) {
    Close();
    input->consumed = true;
    return;
  }
  if (input->consumed) return;
  int32_t index = GetCurrentPage() - 1;
  if (StepByMasks(buttons, Input::kUp, Input::kDown, GetPageCount(), false, &index)) {
    StepPage(index + 1 - GetCurrentPage());
    PlaySound(kCursorSound);
    input->consumed = true;
    return;
  }
  if ((buttons.triggered & (Input::kUp | Input::kDown)) != 0 && HasPageCounter()) {
    PlaySound(kRefusedSound);
    input->consumed = true;
    return;
  }
  if (StepByMasks(buttons, Input::kLeft, Input::kRight, 2, true, &cursor_)) {
    PlaySound(kCursorSound);
    input->consumed = true;
  }
}

void AnalyticsOption::OnPointer(Design::PointerInput* input) {
  AgreementPageDialogBase::OnPointer(input);
  if (input->handled || (input->mouse->released & kSecondPointer) == 0) return;
  Close();
  input->handled = true;
}

void AnalyticsOption::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  AgreementPageDialogBase::ApplyToRoot(layout);
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const char* name = GetLayoutName();
  const bool consent = GetSystemParameter().IsAnalyticsConsent();
  package->GetNodeBase(name, "on_check_mark")->SetVisible(consent, false);
  package->GetNodeBase(name, "off_check_mark")->SetVisible(!consent, false);
  package->GetNodeBase(name, "on_cursor_anime")->SetVisible(cursor_ == kCursorOn, false);
  package->GetNodeBase(name, "off_cursor_anime")->SetVisible(cursor_ == kCursorOff, false);
  ApplyPageNodes();
}

}  // namespace Agreement
