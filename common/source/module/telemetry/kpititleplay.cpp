#include "common/source/module/telemetry/kpititleplay.h"

#include <algorithm>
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

void SendDlcProfile(int32_t completeRate, int32_t units, int32_t warships, int32_t characters) {
  const int32_t values[] = {std::max(completeRate, 0), std::max(units, 0), std::max(warships, 0),
                            std::max(characters, 0)};
  DispatchKpi(ChooseDispatchMode(), kDlcProfileEventKey,
              [&values]() -> std::optional<KpiNoColumnData> {
                return BuildDlcProfile(values[0], values[1], values[2], values[3]);
              });
}

void SendItemHoldingsCount(int32_t count) {
  DispatchKpi(ChooseDispatchMode(), kItemHoldingsEventKey,
              [count]() -> std::optional<KpiNoColumnData> { return BuildItemHoldings(count); });
}

}  // namespace Kpi
