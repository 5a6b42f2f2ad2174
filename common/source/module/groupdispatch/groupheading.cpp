#include "common/source/module/groupdispatch/groupheading.h"

namespace GroupDispatch {

int32_t GetGroupHeadingId(std::optional<int32_t> group) {
  constexpr int32_t kHeadings[] = {103660, 103670, 103680, 103690};
  constexpr int32_t kNoGroup = 100200;
  if (!group.has_value() || *group < 0 || *group > 3) return kNoGroup;
  return kHeadings[*group];
}

}  // namespace GroupDispatch
