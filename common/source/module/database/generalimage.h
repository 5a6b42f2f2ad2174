#pragma once
// Which machines the screens show by their general picture (the unit's
// status picture) instead of their icon: the machines that take two or
// four team slots, and up to four further specs named at run time.

#include <cstddef>
#include <vector>

#include "common/source/module/database/machinespec.h"

namespace Database {

inline constexpr size_t kMaxGeneralImageSpecs = 4;

// A unit spec of size class 5 or 6, or one of the named specs; false for
// an empty view.
bool IsShownByGeneralImage(const MachineSpec& spec);
// The further specs; only the first kMaxGeneralImageSpecs are kept.
void SetGeneralImageSpecs(const std::vector<SpecId>& specs);
const std::vector<SpecId>& GetGeneralImageSpecs();

}  // namespace Database
