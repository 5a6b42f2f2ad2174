#include "middleware/mware/mpv/mwmpv_idct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct IdctBasisTable {
  double values[8][8];
  IdctBasisTable() {
    for (int x = 0; x < 8; ++x)
      for (int u = 0; u < 8; ++u)
        values[x][u] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * M_PI / 16.0);
  }
};
const IdctBasisTable& IdctBasis() {
  static const IdctBasisTable table;
  return table;
}

// Double-precision separable inverse DCT of natural-order coefficients.
void ReferenceIdct(const double in[64], double out[64]) {
  const auto& basis = IdctBasis().values;
  double tmp[64];
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int v = 0; v < 8; ++v) s += basis[x][v] * in[u * 8 + v];
      tmp[u * 8 + x] = s;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int u = 0; u < 8; ++u) s += basis[y][u] * tmp[u * 8 + x];
      out[y * 8 + x] = s;
    }
}

void ReferenceFdct(const double in[64], double out[64]) {
  const auto& basis = IdctBasis().values;
  double tmp[64];
  for (int y = 0; y < 8; ++y)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int x = 0; x < 8; ++x) s += basis[x][v] * in[y * 8 + x];
      tmp[y * 8 + v] = s;
    }
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int y = 0; y < 8; ++y) s += basis[y][u] * tmp[y * 8 + v];
      out[u * 8 + v] = s;
    }
}

// Natural-order coefficients scaled and placed the way the block decoders
// store them.
void ToFloatLayout(const double natural[64], float out[64]) {
  const double* factors = mwMpv_IdctFactors();
  for (int n = 0; n < 64; ++n)
    out[mwMpv_FloatPosition(n)] = static_cast<float>(natural[n] * factors[n]);
}

TEST(MpvIdct, FactorTableAndLayout) {
  float factors[64];
  mwMpv_BuildIdctTables(factors);
  EXPECT_EQ(factors[0], 0.125f);
  EXPECT_EQ(factors[mwMpv_FloatPosition(8 * 1 + 2)],
            static_cast<float>(0.4903926402016152 * 0.46193976625564337));
  bool seen[64] = {};
  for (int n = 0; n < 64; ++n) seen[mwMpv_FloatPosition(n)] = true;
  for (bool s : seen) EXPECT_TRUE(s) << "the layout is a permutation";
  EXPECT_EQ(mwMpv_FloatPosition(8 * 5 + 3), 32 + 12 + 1);
}

// The accuracy test of the standard for inverse DCTs: random blocks in
// three ranges, both signs, 10000 blocks each, against the rounded
// double-precision transform.
TEST(MpvIdct, MeetsTheStandardAccuracyBounds) {
  struct Range {
    int low, high, sign;
  };
  const Range ranges[] = {{256, 255, 1},  {5, 5, 1},  {300, 300, 1},
                          {256, 255, -1}, {5, 5, -1}, {300, 300, -1}};
  for (const Range& range : ranges) {
    SCOPED_TRACE(testing::Message() << range.low << " " << range.high << " " << range.sign);
    uint32_t seed = 1;
    auto next = [&seed](int low, int high) {
      seed = seed * 1103515245u + 12345u;
      const double x = static_cast<double>(seed & 0x7ffffffeu) / 2147483647.0;
      return static_cast<int>(x * (low + high + 1)) - low;
    };
    double error_sum[64] = {}, error_square[64] = {};
    int peak = 0;
    const int blocks = 10000;
    for (int b = 0; b < blocks; ++b) {
      double pixels[64], coefficients[64], expected[64];
      for (double& p : pixels) p = range.sign * next(range.low, range.high);
      ReferenceFdct(pixels, coefficients);
      for (double& c : coefficients) c = std::clamp(std::nearbyint(c), -2048.0, 2047.0);
      ReferenceIdct(coefficients, expected);
      alignas(16) float input[64];
      alignas(16) float scratch[64];
      int16_t got[64];
      ToFloatLayout(coefficients, input);
      mwMpv_IdctBlock(input, got, scratch);
      for (int i = 0; i < 64; ++i) {
        const double want = std::clamp(std::nearbyint(expected[i]), -256.0, 255.0);
        const double have = std::clamp(static_cast<double>(got[i]), -256.0, 255.0);
        const double e = have - want;
        peak = std::max(peak, static_cast<int>(std::fabs(e)));
        error_sum[i] += e;
        error_square[i] += e * e;
      }
    }
    double total_mean = 0, total_square = 0;
    for (int i = 0; i < 64; ++i) {
      EXPECT_LE(std::fabs(error_sum[i]) / blocks, 0.015) << "mean error at " << i;
      EXPECT_LE(error_square[i] / blocks, 0.06) << "mean square error at " << i;
      total_mean += error_sum[i];
      total_square += error_square[i];
    }
    EXPECT_LE(peak, 1);
    EXPECT_LE(std::fabs(total_mean) / (64.0 * blocks), 0.0015);
    EXPECT_LE(total_square / (64.0 * blocks), 0.02);
  }
}

TEST(MpvIdct, VectorAndScalarFormsGiveTheSameBits) {
  uint32_t seed = 7;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>(seed >> 8);
  };
  alignas(16) float input[64];
  alignas(16) float scratch[64];
  int16_t vector_out[64], scalar_out[64];
  for (int b = 0; b < 2000; ++b) {
    // Mostly realistic blocks, some far beyond the 16-bit range.
    const float scale = b % 10 == 0 ? 5000.0f : 3.0f;
    for (float& c : input)
      c = next() % 4 == 0 ? static_cast<float>(next() % 20001 - 10000) / 10000.0f * scale * 100.0f
                          : 0.0f;
    input[0] = static_cast<float>(next() % 4096) / 8.0f - 256.0f;
    mwMpv_IdctBlock(input, vector_out, scratch);
    mwMpv_IdctBlockScalar(input, scalar_out, scratch);
    ASSERT_EQ(std::memcmp(vector_out, scalar_out, sizeof(vector_out)), 0) << b;
  }
}

TEST(MpvIdct, ZeroAndSingleCoefficientBlocks) {
  alignas(16) float input[64] = {};
  alignas(16) float scratch[64];
  int16_t out[64];
  mwMpv_IdctBlock(input, out, scratch);
  for (int16_t v : out) EXPECT_EQ(v, 0);
  // Every single coefficient, against the double-precision transform.
  for (int n = 0; n < 64; ++n) {
    double natural[64] = {};
    natural[n] = 100.0;
    double expected[64];
    ReferenceIdct(natural, expected);
    ToFloatLayout(natural, input);
    mwMpv_IdctBlock(input, out, scratch);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(out[i], expected[i], 1.0) << n << " " << i;
  }
}

TEST(MpvIdct, RoundingAndSaturation) {
  alignas(16) float input[64] = {};
  alignas(16) float scratch[64];
  int16_t out[64];
  input[0] = 2.5f;
  mwMpv_IdctBlock(input, out, scratch);
  for (int16_t v : out) EXPECT_EQ(v, 2) << "ties go to even";
  input[0] = 40000.0f;
  mwMpv_IdctBlock(input, out, scratch);
  for (int16_t v : out) EXPECT_EQ(v, 32767);
  input[0] = -40000.0f;
  mwMpv_IdctBlock(input, out, scratch);
  for (int16_t v : out) EXPECT_EQ(v, -32768);
  input[0] = 3e9f;  // beyond 32 bits too
  mwMpv_IdctBlock(input, out, scratch);
  for (int16_t v : out) EXPECT_EQ(v, 32767);
  mwMpv_IdctBlockScalar(input, out, scratch);
  for (int16_t v : out) EXPECT_EQ(v, 32767);
  input[0] = 2.5f;
  mwMpv_IdctBlockScalar(input, out, scratch);
  for (int16_t v : out) EXPECT_EQ(v, 2);
}

struct IdctMacroblockRig {
  MpvBlockContext context{};
  int16_t residual[6][64];
  IdctMacroblockRig() {
    for (int b = 0; b < 6; ++b) {
      context.residual[b] = residual[b];
      for (int16_t& v : residual[b]) v = 1234;
    }
  }
};

TEST(MpvIdct, MacroblockDcShortcutAndPattern) {
  IdctMacroblockRig rig;
  const float dcs[6] = {100.0f, -2.5f, 2.5f, 0.0f, 7.25f, -0.5f};
  for (int b = 0; b < 6; ++b) rig.context.coefficients[b][0] = dcs[b];
  rig.context.has_ac[3] = 1;  // full transform of a DC-only block
  rig.context.coefficients[3][0] = 2.5f;
  mwMpv_IdctMacroblockAll(&rig.context);
  const int16_t expected[6] = {100, -3, 3, 2, 7, -1};
  for (int b = 0; b < 6; ++b)
    for (int16_t v : rig.residual[b]) EXPECT_EQ(v, expected[b]) << b;

  IdctMacroblockRig coded;
  coded.context.pattern = 0x0C000000u;  // Cb and Cr only
  coded.context.coefficients[4][0] = 9.0f;
  coded.context.coefficients[5][0] = -9.0f;
  mwMpv_IdctMacroblockCoded(&coded.context);
  for (int b = 0; b < 4; ++b)
    for (int16_t v : coded.residual[b]) EXPECT_EQ(v, 1234) << "luminance untouched";
  EXPECT_EQ(coded.residual[4][63], 9);
  EXPECT_EQ(coded.residual[5][0], -9);
}

TEST(MpvIdct, ReducedVariantsWriteOneSample) {
  IdctMacroblockRig rig;
  const float dcs[6] = {-0.5f, 0.4f, 2.5f, -2.5f, 0.0f, 70000.0f};
  for (int b = 0; b < 6; ++b) rig.context.coefficients[b][0] = dcs[b];
  mwMpv_IdctReducedAll(&rig.context);
  const int16_t expected[6] = {-1, 0, 3, -3, 0, static_cast<int16_t>(70000 & 0xFFFF)};
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(rig.residual[b][0], expected[b]) << b;
    EXPECT_EQ(rig.residual[b][1], 1234);
  }
  IdctMacroblockRig coded;
  coded.context.pattern = 0x80000000u;
  coded.context.coefficients[0][0] = 5.0f;
  coded.context.coefficients[1][0] = 5.0f;
  mwMpv_IdctReducedCoded(&coded.context);
  EXPECT_EQ(coded.residual[0][0], 5);
  EXPECT_EQ(coded.residual[1][0], 1234);
}

}  // namespace
