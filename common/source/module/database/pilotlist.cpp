#include "common/source/module/database/pilotlist.h"

#include "common/source/module/database/machinespec.h"

namespace Database {

SpecId GetPilotListUnit(const SpecId& spec) {
  return spec.IsNone() ? SpecId{} : FindPilotMachineBase(spec);
}

std::vector<SpecId> GetPilotList(const SpecId& spec) {
  if (spec.IsNone() || GetPilotListUnit(spec).IsNone()) return {};
  return GetPilotsOfForm(spec);
}

}  // namespace Database
