#include "common/source/system/platform/platform_services.h"

#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/platform/platform_services_internal.h"
#include "common/source/system/platform/platform_window.h"
#include "engine/platform/clock.h"
#include "engine/platform/window.h"
#include "native/client/platformclient.h"

void SetWindowTitle(const std::string& utf8Title) {
  MainThreadQueue::Post([title = utf8Title] {
    if (dav::Window* window = Platform::GetWindow()) window->SetTitle(title.c_str());
  });
}

int LanguageIndexFromUiLanguage(const std::string& uiLanguage) {
  if (uiLanguage == "japanese") return 0;
  if (uiLanguage == "tchinese") return 1;
  if (uiLanguage == "schinese") return 3;
  if (uiLanguage == "koreana") return 4;
  return 5;
}

int GetSteamLanguage() {
  native::client::UtilsInterface* utils = native::client::Utils();
  return LanguageIndexFromUiLanguage(utils ? utils->GetSteamUILanguage() : std::string());
}

namespace Platform {

bool GetServerTime(int64_t* seconds) {
  // A replayed run's server time follows its fixed frame step: what waits
  // for a time (a dispatched group's return) ends at the same frame on
  // every run.
  if (dav::IsFixedStep()) {
    *seconds = dav::GetFixedStepCalendarSeconds();
    return true;
  }
  native::client::UtilsInterface* utils = native::client::Utils();
  *seconds = utils ? static_cast<int64_t>(utils->GetServerRealTime()) : 0;
  return true;
}

bool MakeUtcTime(const std::tm& time, int64_t* seconds) {
  std::tm copy = time;
  *seconds = static_cast<int64_t>(timegm(&copy));
  return true;
}

}  // namespace Platform
