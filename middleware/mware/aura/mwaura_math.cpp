#include "middleware/mware/aura/mwaura_math.h"

#include <cmath>

#include "middleware/mware/dsp/mwdsp_envelope.h"

float mwMath_Sin(float x) {
  const float a = x * x;
  return x * (1.0f - a / 6.0f * (1.0f - a / 20.0f * (1.0f - a / 42.0f * (1.0f - a / 72.0f))));
}

float mwMath_Cos(float x) {
  const float a = x * x;
  return 1.0f - a / 2.0f * (1.0f - a / 12.0f * (1.0f - a / 30.0f * (1.0f - a / 56.0f)));
}

float mwMath_Sqrt(float x) { return std::sqrt(x); }

// The fade curves are the curve families of the DSP envelope (the same
// codes for progress and strength out of range and for an unknown type).
float mwMath_FadeCurve(int32_t type, float x) {
  return mwDspCurve_Apply(static_cast<uint32_t>(type), x);
}

float mwMath_FadeCurveEx(int32_t type, float x, float s) {
  return mwDspCurve_ApplyWithStrength(static_cast<uint32_t>(type), x, s);
}
