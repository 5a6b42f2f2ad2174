#pragma once
// The consent dialogs: the page viewer with accept and decline buttons, a
// heading (analytics only) and the embedded language picker, so that the
// player can read the pages in another language before answering. A
// language chosen inside a dialog lasts only while it is open: closing
// switches back to the language it was opened with.
//
//   EulaDialog       the licence agreement; records accepted or not
//   PpDialog         the privacy policy; records accepted or not
//   AnalyticsDialog  the analytics question; records the answer and the
//                    consent and synchronises the telemetry service in
//                    one frame, then starts closing in the next
//
// Accept closes with result 5 ("sa00010.hqa"), decline with result 6
// ("sa00040.hqa").

#include <cstdint>
#include <memory>

#include "common/source/module/agreement/agreementlanguagesetting.h"
#include "common/source/module/agreement/agreementpagedialogbase.h"

namespace Agreement {

class AgreementPageDialog : public AgreementPageDialogBase {
 public:
  static constexpr const char* kPackagePath = "data/layout/agreement/agreement_page_dialog.zip";
  static constexpr const char* kLayoutName = "agreement_page_dialog";
  // The picker opens this far above the dialog.
  static constexpr int32_t kPickerPriorityStep = 1000;

  explicit AgreementPageDialog(int32_t kind);
  ~AgreementPageDialog() override;

  bool IsReady() const override;
  bool UpdateLoading(float dt) override;
  // While the language picker is shown only the picker runs.
  bool Update(const TaskUpdateParam& param) override;
  // The dialog, then the picker above it.
  void Draw() override;
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  void OnInput(float dt, Design::ButtonInput* input) override;
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;
  // Remembers the current language; pages of another language are read
  // again.
  bool Open() override;
  // Switches back to the language of the opening.
  void OnClosed(System::EventArgs args) override;
  void RefreshTexts() override;

  virtual void OnAccept();
  virtual void OnDecline();

  void OpenLanguagePicker();
  AgreementLanguageSetting& GetLanguagePicker() { return *picker_; }
  bool HasLanguageChoice() const { return picker_->GetLanguages().size() > 1; }

 private:
  std::unique_ptr<AgreementLanguageSetting> picker_;
  Language::Type openLanguage_;
  bool reloadPending_ = false;
};

class EulaDialog final : public AgreementPageDialog {
 public:
  EulaDialog() : AgreementPageDialog(kKindLicence) {}
  void OnAccept() override;
  void OnDecline() override;
};

class PpDialog final : public AgreementPageDialog {
 public:
  PpDialog() : AgreementPageDialog(kKindPrivacyPolicy) {}
  void OnAccept() override;
  void OnDecline() override;
};

class AnalyticsDialog final : public AgreementPageDialog {
 public:
  enum AnswerState : int32_t {
    kIdle = 0,
    kAccepted = 1,
    kAcceptRecorded = 2,
    kDeclined = 3,
    kDeclineRecorded = 4,
    kDone = 5,
  };

  AnalyticsDialog() : AgreementPageDialog(kKindAnalytics) {}
  // Input is ignored from the answer on; the answer's steps run here.
  void OnInput(float dt, Design::ButtonInput* input) override;
  bool Open() override;
  void OnAccept() override;
  void OnDecline() override;

  int32_t GetAnswerState() const { return answerState_; }

 private:
  int32_t answerState_ = kIdle;
};

}  // namespace Agreement
