#include "common/source/system/telemetry/kpievent.h"

namespace Kpi {

void StampEvent(KpiNoColumnData& event, const std::string& timeText) {
  event.columns.insert(event.columns.begin(), KpiColumn{kDateColumnName, kColumnText});
  for (std::vector<std::string>& row : event.rows) row.insert(row.begin(), timeText);
}

}  // namespace Kpi
