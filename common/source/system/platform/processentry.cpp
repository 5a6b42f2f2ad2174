#include "common/source/system/platform/processentry.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "native/instance.h"
#include "native/log.h"
#include "native/processexit.h"

namespace Platform {
namespace {

void SetUpConsole() {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  // Only the character type: numbers keep the "C" formatting that the
  // diagnostics and data files rely on.
  if (std::setlocale(LC_CTYPE, "") == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C");
  }
}

}  // namespace

int RunProcess(const std::function<void()>& gameMain, const std::function<void()>& raiseWindow,
               const InstanceGuardSettings& settings, const std::function<void()>& gameShutdown,
               const native::ProcessExitSettings& exit) {
  SetUpConsole();
  native::SingleInstanceGuard guard(settings.name, settings.folder);
  switch (guard.Acquire()) {
    case native::SingleInstanceGuard::State::kHeldElsewhere:
      native::SendRaiseRequest(settings.name, settings.folder);
      return 0;
    case native::SingleInstanceGuard::State::kOwned:
      if (!guard.StartRaiseListener(raiseWindow)) {
        native::Log("## Platform::RunProcess - raise requests unavailable [%s]\n",
                    guard.socketPath().c_str());
      }
      break;
    default:
      native::Log("## Platform::RunProcess - single-instance guard unavailable [%s]\n",
                  guard.lockPath().c_str());
      break;
  }
  native::InstallProcessExit(
      [&guard, &gameShutdown] {
        if (gameShutdown) gameShutdown();
        guard.Release();
      },
      exit);
  gameMain();
  guard.Release();
  native::FinishProcessExit();
  return 0;
}

}  // namespace Platform
