#include "engine/platform/clock.h"

#include "native/clock.h"

namespace dav {

uint64_t GetTimeMilliseconds() {
  return static_cast<uint64_t>(static_cast<uint32_t>(native::MonotonicMilliseconds()));
}

uint64_t GetTimeFrequency() { return 1000; }

}  // namespace dav
