#pragma once
// The pilot lists of the machine specs: a unit that follows its pilot
// (bit 3 of the spec's flag byte) takes a form of its own under each of
// its dedicated pilots, as the pilot form table ('PMCL') lists them by
// (key unit, pilot, form). The pilot list of a form is read from that
// table backwards: its key unit and the pilots that turn the key unit
// into it. The table is checked whole when it is loaded, so these read
// only inside it.

#include <vector>

#include "common/source/module/database/specid.h"

namespace Database {

// The key unit of the spec's pilot list; the all-zero id when none.
SpecId GetPilotListUnit(const SpecId& spec);
// The list's character spec ids in table order; empty when none.
std::vector<SpecId> GetPilotList(const SpecId& spec);

}  // namespace Database
