#include "common/source/module/telemetry/kpititleplay.h"

#include <optional>
#include <string>

#include "common/source/module/telemetry/kpicatalogue.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/system/network/platformidentity.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"

namespace Kpi {

void SendTitlePlay(int32_t value) {
  DispatchKpi(ChooseDispatchMode(), kTitlePlayEventKey,
              [value]() -> std::optional<KpiNoColumnData> { return BuildTitlePlay(value != 0); });
}

}  // namespace Kpi

namespace Kpi {

void SendGameLanguage() {
  const std::string tag = GetGameLanguageTag();
  DispatchKpi(ChooseDispatchMode(), kGameLanguageEventKey,
              [&tag]() -> std::optional<KpiNoColumnData> { return BuildGameLanguage(tag); });
}

void SendHardLanguage() {
  const std::optional<int> index = Network::GetPlatformLanguageIndex();
  if (!index) return;
  const std::optional<std::string> tag = GetLanguageCode(*index);
  if (!tag) return;
  DispatchKpi(ChooseDispatchMode(), kHardLanguageEventKey,
              [&tag]() -> std::optional<KpiNoColumnData> { return BuildHardLanguage(*tag); });
}

void SendCapitalAmount(int64_t amount) {
  DispatchKpi(ChooseDispatchMode(), kCapitalEventKey,
              [amount]() -> std::optional<KpiNoColumnData> { return BuildCapital(amount); });
}

}  // namespace Kpi
