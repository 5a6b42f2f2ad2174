#pragma once
// The arithmetic every ability value goes through. An ability value is a
// signed 16-bit number: a magnitude of at most 1000 is a percentage, a
// larger one a flat amount of value - 1000 (value + 1000 when negative).
// So 1250 is a flat 250 more, -1100 a flat 100 less, 15 is 15 percent.

#include <cstdint>

namespace Database {

inline constexpr int kPercentLimit = 1000;

// The flat amount of a value: v - 1000 above 1000, v + 1000 below -1000,
// 0 otherwise.
int32_t FlatAmount(int32_t v);

// The flat amount when |v| > 1000; 0 when base is 0; otherwise v x base /
// 100 rounded half away from zero, where a result of 0 becomes minimum
// for v > 0 and -minimum for v < 0.
int32_t ScaleByPercent(int32_t v, int32_t base, int32_t minimum = 0);
// ScaleByPercent with base and minimum taken as 16-bit signed values and
// the result clamped to -32768..32767.
int16_t ScaleByPercent16(int32_t v, int32_t base, int32_t minimum = 0);
// The flat amount when |v| > 1000; otherwise v x base / 100 rounded half
// away from zero, with neither the zero-base rule nor a minimum.
int32_t ScaleByPercentPlain(int32_t v, int32_t base);
// base an unsigned 16-bit value: the flat amount when |v| > 1000, else
// v x base / 100 rounded half up (toward +infinity at .5); the result
// clamped to 0..65535.
uint16_t ScaleByPercentUnsigned16(int32_t v, uint16_t base);
// ScaleByPercentUnsigned16 with an unsigned byte base, clamped to 0..255.
uint8_t ScaleByPercentByte(int32_t v, uint8_t base);
// A real factor: the flat amount when |v| > 1000, else v / 100 x x.
float PercentFactor(int32_t v, float x);

}  // namespace Database
