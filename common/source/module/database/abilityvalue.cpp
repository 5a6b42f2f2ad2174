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

int32_t ScaleByPercentPlain(int32_t v, int32_t base) {
  if (std::abs(v) > kPercentLimit) return FlatAmount(v);
  const int64_t product = static_cast<int64_t>(v) * base;
  const int64_t magnitude = (std::llabs(product) + 50) / 100;
  return static_cast<int32_t>(
      std::clamp<int64_t>(product < 0 ? -magnitude : magnitude, INT32_MIN, INT32_MAX));
}

namespace {

// v x base / 100 rounded half up, in 64 bits.
int64_t RoundHalfUp(int32_t v, int64_t base) {
  const int64_t product = static_cast<int64_t>(v) * base;
  // Floor division of (product + 50) by 100.
  const int64_t shifted = product + 50;
  return shifted >= 0 ? shifted / 100 : -((-shifted + 99) / 100);
}

}  // namespace

uint16_t ScaleByPercentUnsigned16(int32_t v, uint16_t base) {
  const int64_t result = std::abs(v) > kPercentLimit ? FlatAmount(v) : RoundHalfUp(v, base);
  return static_cast<uint16_t>(std::clamp<int64_t>(result, 0, 65535));
}

uint8_t ScaleByPercentByte(int32_t v, uint8_t base) {
  return static_cast<uint8_t>(std::min<uint16_t>(ScaleByPercentUnsigned16(v, base), 255));
}

float PercentFactor(int32_t v, float x) {
  if (std::abs(v) > kPercentLimit) return static_cast<float>(FlatAmount(v));
  return static_cast<float>(v) / 100.0f * x;
}

}  // namespace Database
