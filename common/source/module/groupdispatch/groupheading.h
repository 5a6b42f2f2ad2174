#pragma once
// The message id of a group's heading: 103660, 103670, 103680 and 103690
// for groups 0..3, 100200 for no group or any other index.

#include <cstdint>
#include <optional>

namespace GroupDispatch {

int32_t GetGroupHeadingId(std::optional<int32_t> group);

}  // namespace GroupDispatch
