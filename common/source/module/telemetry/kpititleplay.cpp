#include "common/source/module/telemetry/kpititleplay.h"

namespace Kpi {
namespace {
TitlePlaySender g_sender = nullptr;
}  // namespace

void SetTitlePlaySender(TitlePlaySender sender) { g_sender = sender; }

void SendTitlePlay(int32_t value) {
  if (g_sender) g_sender(value);
}

}  // namespace Kpi
