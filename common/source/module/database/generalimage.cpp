#include "common/source/module/database/generalimage.h"

#include <algorithm>

namespace Database {
namespace {

std::vector<SpecId>& Named() {
  static std::vector<SpecId> specs;
  return specs;
}

}  // namespace

bool IsShownByGeneralImage(const MachineSpec& spec) {
  if (!spec) return false;
  const std::vector<SpecId>& named = Named();
  if (std::find(named.begin(), named.end(), spec.GetId()) != named.end()) return true;
  const uint8_t size = spec.GetSizeClass();
  return spec.GetId().GetKind() == 'U' && (size == 5 || size == 6);
}

void SetGeneralImageSpecs(const std::vector<SpecId>& specs) {
  Named().assign(specs.begin(), specs.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min(specs.size(), kMaxGeneralImageSpecs)));
}

const std::vector<SpecId>& GetGeneralImageSpecs() { return Named(); }

}  // namespace Database
