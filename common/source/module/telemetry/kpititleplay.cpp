#include "common/source/module/telemetry/kpititleplay.h"

#include "common/source/module/telemetry/kpicatalogue.h"
#include "common/source/module/telemetry/kpiservice.h"

namespace Kpi {

void SendTitlePlay(int32_t value) {
  DispatchKpi(ChooseDispatchMode(), kTitlePlayEventKey,
              [value]() -> std::optional<KpiNoColumnData> { return BuildTitlePlay(value != 0); });
}

}  // namespace Kpi
