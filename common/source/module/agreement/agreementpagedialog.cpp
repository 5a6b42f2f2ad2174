#include "common/source/module/agreement/agreementpagedialog.h"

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
// Opens the language picker.
constexpr uint32_t kLanguageButton = Input::kShowDetail;

}  // namespace

AgreementPageDialog::AgreementPageDialog(int32_t kind)
    : AgreementPageDialogBase(kind, kPackagePath, kLayoutName),
      picker_(std::make_unique<AgreementLanguageSetting>()),
      openLanguage_(Language::GetLanguage()) {}

AgreementPageDialog::~AgreementPageDialog() = default;

bool AgreementPageDialog::IsReady() const {
  return picker_->IsReady() && AgreementPageDialogBase::IsReady();
}

bool AgreementPageDialog::UpdateLoading(float dt) {
  const bool pickerBusy = picker_->UpdateLoading(dt);
  const bool busy = AgreementPageDialogBase::UpdateLoading(dt);
  return pickerBusy || busy;
}

bool AgreementPageDialog::Update(const TaskUpdateParam& param) {
  if (picker_->IsShown()) {
    SetInputEnable(false);
    picker_->Update(param);
    return true;
  }
  return AgreementPageDialogBase::Update(param);
}

void AgreementPageDialog::Draw() {
  AgreementPageDialogBase::Draw();
  picker_->Draw();
}

void AgreementPageDialog::OnReady(LayoutAnime::LayAniObject* layout) {
  AgreementPageDialogBase::OnReady(layout);
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const char* name = GetLayoutName();
  for (const char* text : {"page_num", "heading_text", "yes_text", "no_text"})
    package->GetNodeText(name, text)->SetStringId(0, true);
  package->GetNodeSprite(name, "consent_image")->SetTexture(dav::TexturePtr(), 0.0f, true);
  RefreshTexts();

  auto onClick = [this](void (AgreementPageDialog::*action)()) {
    return [this, action](LayoutAnime::LayoutNodeButton*, unsigned mask) {
      if (mask != kFirstPointer || IsInputConsumed() || !IsOpened()) return;
      SetPointerHandled();
      (this->*action)();
    };
  };
  package->GetNodeButton(name, "yes_button")
      ->SetClickCallback(onClick(&AgreementPageDialog::OnAccept));
  package->GetNodeButton(name, "no_button")
      ->SetClickCallback(onClick(&AgreementPageDialog::OnDecline));
  package->GetNodeButton(name, "change_language_button")
      ->SetClickCallback(onClick(&AgreementPageDialog::OpenLanguagePicker));
  package->GetNodeButton(name, "minus_button")
      ->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned mask) {
        if (mask != kFirstPointer || IsInputConsumed() || !IsOpened()) return;
        SetPointerHandled();
        PlaySound(StepPage(-1) ? kCursorSound : kRefusedSound);
      });
  package->GetNodeButton(name, "plus_button")
      ->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned mask) {
        if (mask != kFirstPointer || IsInputConsumed() || !IsOpened()) return;
        SetPointerHandled();
        PlaySound(StepPage(1) ? kCursorSound : kRefusedSound);
      });

  picker_->GetLanguageChangedEvent().Add(
      System::CreateLambdaHandler([this](void*, System::EventArgs) { ReloadPages(); }));
}

void AgreementPageDialog::RefreshTexts() {
  LayoutAnime::LayAniPackage* package = Package();
  const GameAnalyticsTable* table = GetTable();
  if (package == nullptr || table == nullptr) return;
  const char* name = GetLayoutName();
  package->GetNodeText(name, "heading_text")->SetText(table->GetHeadingText(), true);
  package->GetNodeText(name, "yes_text")->SetText(table->GetYesText(), true);
  package->GetNodeText(name, "no_text")->SetText(table->GetNoText(), true);
}

void AgreementPageDialog::OnInput(float dt, Design::ButtonInput* input) {
  AgreementPageDialogBase::OnInput(dt, input);
  if (input->consumed) return;
  const Input::ButtonState& buttons = *input->buttons;
  if ((buttons.triggered & Design::kDecideButton) != 0) {
    OnAccept();
    input->consumed = true;
    return;
  }
  if ((buttons.triggered & Design::kCancelButton) != 0) {
    OnDecline();
    input->consumed = true;
    return;
  }
  if ((buttons.triggered & kLanguageButton) != 0 && HasLanguageChoice()) {
    OpenLanguagePicker();
    input->consumed = true;
    return;
  }
  int32_t index = GetCurrentPage() - 1;
  if (StepByMasks(buttons, Input::kUp, Input::kDown, GetPageCount(), false, &index)) {
    StepPage(index + 1 - GetCurrentPage());
    PlaySound(kCursorSound);
    input->consumed = true;
  } else if ((buttons.triggered & (Input::kUp | Input::kDown)) != 0 && HasPageCounter()) {
    PlaySound(kRefusedSound);
  }
}

void AgreementPageDialog::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  AgreementPageDialogBase::ApplyToRoot(layout);
  if (reloadPending_) {
    reloadPending_ = false;
    ReloadPages();
  }
  ApplyPageNodes();
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  const char* name = GetLayoutName();
  package->GetNodeBase(name, "heading")->SetVisible(GetKind() == kKindAnalytics, false);
  package->GetNodeBase(name, "change_language")->SetVisible(HasLanguageChoice(), false);
}

bool AgreementPageDialog::Open() {
  openLanguage_ = Language::GetLanguage();
  if (openLanguage_ != GetPageLanguage()) reloadPending_ = true;
  return AgreementPageDialogBase::Open();
}

void AgreementPageDialog::OnClosed(System::EventArgs args) {
  AgreementPageDialogBase::OnClosed(args);
  Language::SetLanguage(openLanguage_);
}

void AgreementPageDialog::OnAccept() { SelectResult(kResultAccept); }

void AgreementPageDialog::OnDecline() { SelectResult(kResultDecline); }

void AgreementPageDialog::OpenLanguagePicker() {
  picker_->SetPriority(GetPriority() + kPickerPriorityStep);
  picker_->Open();
  PlaySound(Design::kDecideSound);
}

void EulaDialog::OnAccept() {
  GetSystemParameter().SetLicenseAgreed(true);
  AgreementPageDialog::OnAccept();
}

void EulaDialog::OnDecline() {
  GetSystemParameter().SetLicenseAgreed(false);
  AgreementPageDialog::OnDecline();
}

void PpDialog::OnAccept() {
  GetSystemParameter().SetPrivacyPolicyAgreed(true);
  AgreementPageDialog::OnAccept();
}

void PpDialog::OnDecline() {
  GetSystemParameter().SetPrivacyPolicyAgreed(false);
  AgreementPageDialog::OnDecline();
}

void AnalyticsDialog::OnAccept() {
  if (answerState_ == kIdle) answerState_ = kAccepted;
}

void AnalyticsDialog::OnDecline() {
  if (answerState_ == kIdle) answerState_ = kDeclined;
}

bool AnalyticsDialog::Open() {
  if (!AgreementPageDialog::Open()) return false;
  answerState_ = kIdle;
  return true;
}

void AnalyticsDialog::OnInput(float dt, Design::ButtonInput* input) {
  if (answerState_ != kIdle) input->consumed = true;
  AgreementPageDialog::OnInput(dt, input);
  SystemParameter& settings = GetSystemParameter();
  switch (answerState_) {
    case kAccepted:
    case kDeclined:
      settings.SetAnalyticsAnswered(true);
      settings.SetAnalyticsConsent(answerState_ == kAccepted);
      Kpi::SyncAgreement();
      answerState_ = answerState_ == kAccepted ? kAcceptRecorded : kDeclineRecorded;
      break;
    case kAcceptRecorded:
      AgreementPageDialog::OnAccept();
      answerState_ = kDone;
      break;
    case kDeclineRecorded:
      AgreementPageDialog::OnDecline();
      answerState_ = kDone;
      break;
    default:
      break;
  }
}

}  // namespace Agreement
