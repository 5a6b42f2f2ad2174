#include "common/source/module/telemetry/kpiquest.h"

#include "common/source/module/telemetry/kpicatalogue.h"
#include "common/source/module/telemetry/kpiservice.h"

namespace Kpi {

void SendQuestReached(uint16_t questId) {
  DispatchKpi(ChooseDispatchMode(), kQuestAchievedEventKey,
              [questId]() -> std::optional<KpiNoColumnData> { return BuildQuestReached(questId); });
}

}  // namespace Kpi
