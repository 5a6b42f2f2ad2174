#include "common/source/module/flow/flowids.h"

#include <string>

#include "common/source/module/database/machinespec.h"

namespace GameFlow {
namespace {

// Size classes that take two and four team slots.
constexpr uint8_t kDoubleSlotSize = 5;
constexpr uint8_t kFullTeamSize = 6;

}  // namespace

bool IsListedLargeUnit(const Database::SpecId& id) {
  for (const Database::SpecId& unit : kListedLargeUnits)
    if (Database::compareSpecId(id, unit) == 0) return true;
  return false;
}

bool IsMultiSlotUnit(const Database::SpecId& id) {
  if (IsListedLargeUnit(id)) return true;
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  if (!spec || spec.GetId().GetKind() != 'U') return false;
  const uint8_t size = spec.GetSizeClass();
  return size == kDoubleSlotSize || size == kFullTeamSize;
}

bool IsPostCompletionPartKey(uint16_t key) { return key == kPostCompletionPartKey; }
bool IsCharacterLinkedPartKey(uint16_t key) { return key == kCharacterLinkedPartKey; }

bool IsUnlistedSeries(uint32_t seriesWord) {
  return Database::formatSeriesCode(seriesWord) == kUnlistedSeries;
}

bool IsListedSeries(uint32_t seriesWord) {
  const std::string text = Database::formatSeriesCode(seriesWord);
  for (const char* series : kListedSeries)
    if (text == series) return true;
  return false;
}

bool IsListedCharacter(const Database::SpecId& id) {
  return Database::compareSpecId(id, kListedCharacter) == 0;
}

}  // namespace GameFlow
