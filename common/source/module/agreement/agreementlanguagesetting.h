#pragma once
// The small language picker of the consent dialogs: lists the six game
// languages; choosing one switches the game language when the picker has
// closed and tells the owning dialog through the language-changed event
// (only when the language really changed). Cancel, the close button or
// choosing the current language change nothing.

#include <cstdint>
#include <vector>

#include "common/source/system/event/eventhandler.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace Agreement {

class AgreementLanguageSetting : public Design::Form {
 public:
  static constexpr const char* kPackagePath =
      "data/layout/agreement/agreement_language_setting.zip";
  static constexpr const char* kLayoutName = "agreement_language_setting";

  AgreementLanguageSetting();
  ~AgreementLanguageSetting() override;

  // Binds the nodes; the language texts start empty.
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  // Cancel closes (result 2); up and down move the cursor (a fresh press
  // wraps); decide chooses the cursor's language.
  void OnInput(float dt, Design::ButtonInput* input) override;
  // Root values, then the selected language's name.
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;
  // The selected language becomes the current one, the cursor goes to the
  // first entry, then the form opens.
  bool Open() override;
  // Hides, switches to the selected language and fires the event when it
  // differs from the language before.
  void OnClosed(System::EventArgs args) override;

  // The cursor's language is selected and the picker closes (result 1).
  void Choose();

  int32_t GetCursor() const { return cursor_; }
  Language::Type GetSelectedLanguage() const { return selected_; }
  const std::vector<Language::Type>& GetLanguages() const { return languages_; }
  System::EventHandlerList& GetLanguageChangedEvent() { return languageChanged_; }

  // The string id of a language's name; 0 for a value without one.
  static int32_t LanguageNameId(int32_t language);

 private:
  int32_t cursor_ = 0;
  Language::Type selected_;
  std::vector<Language::Type> languages_;
  System::EventHandlerList languageChanged_;
};

}  // namespace Agreement
