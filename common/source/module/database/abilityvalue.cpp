#include "common/source/module/database/abilityvalue.h"

#include <algorithm>
#include <cstdlib>

namespace Database {

int32_t FlatAmount(int32_t v) {
  if (v > kPercentLimit) return v - kPercentLimit;
  if (v < -kPercentLimit) return v + kPercentLimit;
  return 0;
}

int32_t ScaleByPercent(int32_t v, int32_t base, int32_t minimum) {
  if (std::abs(v) > kPercentLimit) return FlatAmount(v);
  if (base == 0) return 0;
  const int64_t product = static_cast<int64_t>(v) * base;
  const int64_t magnitude = (std::llabs(product) + 50) / 100;  // half away from zero
  const int64_t result = product < 0 ? -magnitude : magnitude;
  if (result == 0) {
    if (v > 0) return minimum;
    if (v < 0) return -minimum;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

int16_t ScaleByPercent16(int32_t v, int32_t base, int32_t minimum) {
  const int32_t result =
      ScaleByPercent(v, static_cast<int16_t>(base), static_cast<int16_t>(minimum));
  return static_cast<int16_t>(std::clamp(result, -32768, 32767));
}

}  // namespace Database
