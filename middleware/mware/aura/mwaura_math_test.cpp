#include "middleware/mware/aura/mwaura_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

TEST(AuraMathTest, SeriesSineAndCosineOnAQuarterTurn) {
  for (int32_t i = 0; i <= 32; ++i) {
    const double x = 1.5707963267948966 * i / 32.0;
    EXPECT_NEAR(mwMath_Sin(static_cast<float>(x)), std::sin(x), 5e-5) << x;  // series truncation
    EXPECT_NEAR(mwMath_Cos(static_cast<float>(x)), std::cos(x), 5e-5) << x;
  }
  EXPECT_FLOAT_EQ(mwMath_Sqrt(0.25f), 0.5f);
}

TEST(AuraMathTest, FadeCurves) {
  struct {
    int32_t type;
    float x;
    float plain;
  } const cases[] = {{0, 0.3f, 0.3f},      {1, 0.5f, 0.25f},   {2, 0.5f, 0.75f},  {3, 0.5f, 0.5f},
                     {3, 0.25f, 0.15625f}, {4, 0.25f, 0.375f}, {4, 0.75f, 0.625f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(mwMath_FadeCurve(c.type, c.x), c.plain) << c.type << " " << c.x;
  }
  // With strength: at 1 types 1-3 are the plain curves, at 0 they are linear.
  for (int32_t type = 1; type <= 3; ++type) {
    for (float x : {0.0f, 0.2f, 0.5f, 0.7f, 1.0f}) {
      EXPECT_NEAR(mwMath_FadeCurveEx(type, x, 1.0f), mwMath_FadeCurve(type, x), 1e-6f) << type;
      EXPECT_NEAR(mwMath_FadeCurveEx(type, x, 0.0f), x, 1e-6f) << type;
    }
  }
  // Strength 2 steepens type 1 to x^4 and type 2 to 1 - (1 - x)^4.
  EXPECT_NEAR(mwMath_FadeCurveEx(1, 0.5f, 2.0f), 0.0625f, 1e-6f);
  EXPECT_NEAR(mwMath_FadeCurveEx(2, 0.5f, 2.0f), 0.9375f, 1e-6f);
  // Every curve runs from 0 to 1.
  for (int32_t type = 0; type <= 4; ++type) {
    for (float s : {0.0f, 0.5f, 1.5f, 2.0f}) {
      EXPECT_NEAR(mwMath_FadeCurveEx(type, 0.0f, s), 0.0f, 1e-6f) << type << " " << s;
      EXPECT_NEAR(mwMath_FadeCurveEx(type, 1.0f, s), 1.0f, 1e-6f) << type << " " << s;
    }
  }
}

TEST(AuraMathTest, OutOfRangeArgumentsAreReportedAndClamped) {
  mwtest::ErrorCapture errors;
  EXPECT_FLOAT_EQ(mwMath_FadeCurve(1, -1.0f), 0.0f);
  EXPECT_FLOAT_EQ(mwMath_FadeCurve(1, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(mwMath_FadeCurve(9, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(mwMath_FadeCurveEx(1, -1.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(mwMath_FadeCurveEx(1, 2.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(mwMath_FadeCurveEx(1, 0.5f, -1.0f), 0.5f);    // strength 0: linear
  EXPECT_FLOAT_EQ(mwMath_FadeCurveEx(1, 0.5f, 3.0f), 0.0625f);  // strength 2
  EXPECT_FLOAT_EQ(mwMath_FadeCurveEx(7, 0.4f, 1.0f), 0.4f);
  for (const char* id : {"E2015122167", "E2015122168", "E2015122166", "E2014010967", "E2014010968",
                         "E2014010977", "E2014010978", "E2014010966"}) {
    EXPECT_EQ(errors.Count(id), 1) << id << errors.Dump();
  }
}

}  // namespace
