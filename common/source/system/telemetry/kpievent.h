#pragma once
// One telemetry event: a small table with named, typed columns and one or
// more rows of texts. Every value travels as text whatever its column's
// type. On the wire an event is [interface id, [[name, type], ...],
// [[text, ...], ...]].

#include <cstdint>
#include <string>
#include <vector>

namespace Kpi {

enum KpiColumnType : int32_t {
  kColumnNumeric = 1,
  kColumnText = 2,
};

struct KpiColumn {
  std::string name;
  int32_t type = kColumnText;

  bool operator==(const KpiColumn&) const = default;
};

struct KpiNoColumnData {
  int32_t interfaceId = 0;
  std::vector<KpiColumn> columns;
  // Each row holds one text per column, in column order.
  std::vector<std::vector<std::string>> rows;

  bool operator==(const KpiNoColumnData&) const = default;
};

using KpiEventList = std::vector<KpiNoColumnData>;

// Name of the column that an offline batch's events carry in front.
inline constexpr const char* kDateColumnName = "date";

// Puts a text column "date" in front of the event's columns and the time
// text in front of each row.
void StampEvent(KpiNoColumnData& event, const std::string& timeText);

}  // namespace Kpi
