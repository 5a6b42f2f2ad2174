#pragma once
// The analytics option page: the analytics pages of the consent dialogs
// with an on/off choice instead of accept and decline, opened from the
// title's system menu. Choosing the other setting stores it, synchronises
// the telemetry service and closes with result 5 (on) or 6 (off); the
// title then saves the system data. Choosing the current setting, cancel,
// the close button or the second pointer button close with result 0 and
// change nothing. The check marks show the stored consent; the cursor
// starts on "on" whatever it is.

#include <cstdint>

#include "common/source/module/agreement/agreementpagedialogbase.h"

namespace Agreement {

class AnalyticsOption final : public AgreementPageDialogBase {
 public:
  static constexpr const char* kPackagePath = "data/layout/agreement/analytics_option.zip";
  static constexpr const char* kLayoutName = "analytics_option";
  enum Cursor : int32_t { kCursorOn = 0, kCursorOff = 1 };

  AnalyticsOption();

  void OnReady(LayoutAnime::LayAniObject* layout) override;
  // Decide and cancel act even while the page is loading; page and cursor
  // steps wait for it.
  void OnInput(float dt, Design::ButtonInput* input) override;
  // The second pointer button closes the page.
  void OnPointer(Design::PointerInput* input) override;
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;
  void RefreshTexts() override;

  void ChooseOn();
  void ChooseOff();

  int32_t GetCursor() const { return cursor_; }

 private:
  int32_t cursor_ = kCursorOn;
};

}  // namespace Agreement
