#include "common/source/module/agreement/agreementlanguagesetting.h"

#include "common/source/module/agreement/pagestepping.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace Agreement {
namespace {

using Input::kFirstPointer;
// Button state of the focused row.
constexpr int16_t kFocusedState = 2;

}  // namespace

AgreementLanguageSetting::AgreementLanguageSetting()
    : Form(kPackagePath, kLayoutName),
      selected_(Language::GetLanguage()),
      languages_(Language::GetSelectableLanguages()) {}

AgreementLanguageSetting::~AgreementLanguageSetting() = default;

int32_t AgreementLanguageSetting::LanguageNameId(int32_t language) {
  // Simplified Chinese's name comes after the others' in the tables.
  static constexpr int32_t kIds[Language::kLanguageCount] = {100032, 100033, 100034,
                                                             100038, 100035, 100036};
  return language >= 0 && language < Language::kLanguageCount ? kIds[language] : 0;
}

void AgreementLanguageSetting::OnReady(LayoutAnime::LayAniObject* layout) {
  Form::OnReady(layout);
  LayoutAnime::LayAniPackage* package = GetReadyPackage();
  if (package == nullptr) return;
  const char* name = GetLayoutName();
  package->GetNodeText(name, "setting_language_text")->SetStringId(0, true);
  package->GetNodeText(name, "language_text")->SetStringId(0, true);
  LayoutAnime::LayoutNodeLoop* list = package->GetNodeLoop(name, "language_list");
  list->SetLoopCount(static_cast<int>(languages_.size()), true);
  list->SetItemCallback([this, package, name](LayoutAnime::LayoutNodeFolder* node) {
    const int row = node->AsLoop()->GetCurrentIndex();
    const bool inside = row >= 0 && row < static_cast<int>(languages_.size());
    package->GetNodeBase(name, "language_text_container")->SetVisible(inside, false);
    package->GetNodeText(name, "language_text")
        ->SetStringId(inside ? LanguageNameId(languages_[static_cast<size_t>(row)]) : 0, false);
    LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(name, "language_button");
    button->SetButtonState(row == cursor_ ? kFocusedState : 0);
    button->SetButtonEnabled(true);
    package->GetNodeBase(name, "cursor_anime")->SetVisible(row == cursor_, false);
  });
  LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(name, "language_button");
  button->SetCursorEnterCallback([this, package, name](LayoutAnime::LayoutNodeButton*) {
    if (IsOpened()) cursor_ = package->GetNodeLoop(name, "language_list")->GetCurrentIndex();
  });
  button->SetClickCallback([this, package, name](LayoutAnime::LayoutNodeButton*, unsigned mask) {
    if (mask != kFirstPointer || IsInputConsumed() || !IsOpened()) return;
    SetPointerHandled();
    cursor_ = package->GetNodeLoop(name, "language_list")->GetCurrentIndex();
    Choose();
  });
  package->GetNodeButton(name, "close_button")
      ->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned mask) {
        if (mask != kFirstPointer || IsInputConsumed() || !IsOpened()) return;
        SetPointerHandled();
        Close();
      });
}

void AgreementLanguageSetting::OnInput(float dt, Design::ButtonInput* input) {
  Form::OnInput(dt, input);
  if (input->consumed) return;
  if (StepByMasks(*input->buttons, Input::kUp, Input::kDown,
                  static_cast<int32_t>(languages_.size()), true, &cursor_)) {
    Sound::Specific::GetSe().Play(kCursorSound, nullptr);
    input->consumed = true;
    return;
  }
  if ((input->buttons->triggered & Design::kDecideButton) != 0) {
    Choose();
    input->consumed = true;
  }
}

void AgreementLanguageSetting::Choose() {
  if (cursor_ >= 0 && cursor_ < static_cast<int32_t>(languages_.size())) {
    selected_ = languages_[static_cast<size_t>(cursor_)];
  }
  SelectResult(Design::kResultDecide);
}

void AgreementLanguageSetting::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  Form::ApplyToRoot(layout);
  if (LayoutAnime::LayAniPackage* package = GetReadyPackage()) {
    package->GetNodeText(GetLayoutName(), "setting_language_text")
        ->SetStringId(LanguageNameId(selected_), false);
  }
}

bool AgreementLanguageSetting::Open() {
  selected_ = Language::GetLanguage();
  cursor_ = 0;
  return Form::Open();
}

void AgreementLanguageSetting::OnClosed(System::EventArgs args) {
  Form::OnClosed(args);
  const Language::Type before = Language::GetLanguage();
  Language::SetLanguage(selected_);
  if (before != selected_) languageChanged_.Invoke(this, args);
}

}  // namespace Agreement
