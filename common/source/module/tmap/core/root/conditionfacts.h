#pragma once
// The running map as the stage conditions judge it: its units and the
// battle the battle control runs or has just run. Main thread only.

#include <string>
#include <vector>

#include "common/source/module/tmap/event/stageconditions.h"

namespace TMap {

// False without a running stage.
bool ReadConditionFacts(const std::vector<std::string>& areaNames, ConditionFacts* facts);

}  // namespace TMap
