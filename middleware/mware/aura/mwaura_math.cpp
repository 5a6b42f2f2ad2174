#include "middleware/mware/aura/mwaura_math.h"

#include <cmath>

#include "middleware/mware/base/mw_error.h"

float mwMath_Sin(float x) {
  const float a = x * x;
  return x * (1.0f - a / 6.0f * (1.0f - a / 20.0f * (1.0f - a / 42.0f * (1.0f - a / 72.0f))));
}

float mwMath_Cos(float x) {
  const float a = x * x;
  return 1.0f - a / 2.0f * (1.0f - a / 12.0f * (1.0f - a / 30.0f * (1.0f - a / 56.0f)));
}

float mwMath_Sqrt(float x) { return std::sqrt(x); }

float mwMath_FadeCurve(int32_t type, float x) {
  if (x < 0.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015122167:Fade curve progress is below 0.");
    x = 0.0f;
  } else if (x > 1.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015122168:Fade curve progress is above 1.");
    x = 1.0f;
  }
  switch (type) {
    case 0:
      return x;
    case 1:
      return x * x;
    case 2:
      return (2.0f - x) * x;
    case 3:
      return (3.0f - 2.0f * x) * x * x;
    case 4: {
      const float d = x - 0.5f;
      return x <= 0.5f ? 0.5f - 2.0f * d * d : 0.5f + 2.0f * d * d;
    }
    default:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015122166:Invalid fade curve type.");
      return x;
  }
}

float mwMath_FadeCurveEx(int32_t type, float x, float s) {
  if (x < 0.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010967:Curve progress is below 0.");
    x = 0.0f;
  } else if (x > 1.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010968:Curve progress is above 1.");
    x = 1.0f;
  }
  if (s < 0.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010977:Curve strength is below 0.");
    s = 0.0f;
  } else if (s > 2.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010978:Curve strength is above 2.");
    s = 2.0f;
  }
  switch (type) {
    case 0:
      return x;
    case 1:
      if (s <= 1.0f) return (x * s + 1.0f - s) * x;
      return x * x * ((s - 1.0f) * x * x + 2.0f - s);
    case 2: {
      const float f = (2.0f - x) * x;
      if (s <= 1.0f) return ((1.0f - x) * s + 1.0f) * x;
      return ((1.0f - f) * s + f) * f;
    }
    case 3:
      if (s <= 1.0f) return ((3.0f - 2.0f * x) * x * s + 1.0f - s) * x;
      if (x <= 0.5f) return x * x * ((8.0f - 6.0f * s) * (0.5f - x) + 2.0f);
      return 1.0f - ((8.0f - 6.0f * s) * (x - 0.5f) + 2.0f) * (1.0f - x) * (1.0f - x);
    case 4: {
      if (s <= 1.0f) {
        if (x <= 0.5f) return (s + 1.0f - 2.0f * s * x) * x;
        return x * s * (2.0f * x - 3.0f) + s + x;
      }
      const float g = 4.0f * x * (x - 1.0f);
      if (x <= 0.5f) return 0.5f * g * (g - g * s - s);
      return 1.0f - 0.5f * g * (g - s - g * s);
    }
    default:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010966:Invalid curve type.");
      return x;
  }
}
