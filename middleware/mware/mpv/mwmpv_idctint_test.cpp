#include "middleware/mware/mpv/mwmpv_idctint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/base/mw_mpvsys.h"

namespace {

// The forms of the transform this processor runs, by name.
struct IdctIntForm {
  const char* name;
  MpvIntegerIdctFunc fn;
};
std::vector<IdctIntForm> IdctIntForms() {
  std::vector<IdctIntForm> forms{{"portable", mwMpv_IdctPortable}};
  if (mwMpv_IdctSse2Routine() != nullptr && mwMpv_HasSse2() != 0)
    forms.push_back({"sse2", mwMpv_IdctSse2Routine()});
  if (mwMpv_IdctMmxRoutine() != nullptr && mwMpv_HasSse() != 0)
    forms.push_back({"mmx", mwMpv_IdctMmxRoutine()});
  return forms;
}

// Double-precision inverse DCT of natural-order coefficients.
void IdctIntReference(const double in[64], double out[64]) {
  double basis[8][8];
  for (int x = 0; x < 8; ++x)
    for (int u = 0; u < 8; ++u)
      basis[x][u] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * M_PI / 16.0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) s += basis[y][u] * basis[x][v] * in[u * 8 + v];
      out[y * 8 + x] = s;
    }
}

TEST(MpvIdctInt, DcShortcutAndFullTransformOfADcBlock) {
  struct Case {
    int16_t dc;
    int32_t has_ac;
    int16_t rows[8];  // every column of a row holds the same value
  };
  const Case cases[] = {
      {100, 0, {13, 13, 13, 13, 13, 13, 13, 13}},
      {-100, 0, {-13, -13, -13, -13, -13, -13, -13, -13}},
      {-4, 0, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {-3, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {100, 1, {13, 13, 12, 12, 12, 13, 12, 12}},
      {0, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const IdctIntForm& form : IdctIntForms()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << form.name << " dc " << c.dc << " has_ac " << c.has_ac);
      alignas(16) int16_t in[64] = {};
      alignas(16) int16_t out[64];
      in[0] = c.dc;
      form.fn(in, out, c.has_ac);
      for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(out[8 * r + x], c.rows[r]) << r << "," << x;
      EXPECT_EQ(in[0], c.dc) << "the input stays";
    }
  }
}

// Random blocks of decoded pictures' ranges against the exact transform:
// the fixed-point form stays within one of the rounded result almost
// everywhere and is unbiased.
TEST(MpvIdctInt, FollowsTheExactTransform) {
  uint32_t seed = 11;
  auto next = [&seed](int low, int high) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(high - low + 1)) + low;
  };
  double error_sum = 0.0;
  int64_t off_by_more = 0;
  int peak = 0;
  const int blocks = 4000;
  for (int b = 0; b < blocks; ++b) {
    alignas(16) int16_t in[64] = {};
    double natural[64] = {};
    const int count = next(1, 12);
    for (int k = 0; k < count; ++k) {
      const int at = k == 0 ? 0 : next(0, 63);
      in[at] = static_cast<int16_t>(next(-600, 600));
    }
    for (int i = 0; i < 64; ++i) natural[i] = in[i];
    double expected[64];
    IdctIntReference(natural, expected);
    alignas(16) int16_t out[64];
    mwMpv_IntegerTransform()(in, out, 1);
    for (int i = 0; i < 64; ++i) {
      const double e = out[i] - std::nearbyint(expected[i]);
      error_sum += e;
      peak = std::max(peak, static_cast<int>(std::fabs(e)));
      if (std::fabs(e) > 1.0) ++off_by_more;
    }
  }
  EXPECT_LE(peak, 2);
  EXPECT_LE(off_by_more, blocks * 64 / 1000);
  EXPECT_LE(std::fabs(error_sum) / (64.0 * blocks), 0.02);
}

// Every input, extremes included, gives the same bits in every form; near
// the 16-bit limits the steps saturate instead of wrapping.
TEST(MpvIdctInt, FormsAgreeAndSaturate) {
  uint32_t seed = 5;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const std::vector<IdctIntForm> forms = IdctIntForms();
  for (int b = 0; b < 20000; ++b) {
    alignas(16) int16_t in[64];
    for (int16_t& c : in) {
      const uint32_t kind = next() % 8;
      if (b % 4 == 0)
        c = static_cast<int16_t>(next());  // anything
      else if (kind < 5)
        c = 0;
      else if (kind < 7)
        c = static_cast<int16_t>(static_cast<int32_t>(next() % 2001) - 1000);
      else
        c = next() % 2 != 0 ? int16_t{32767} : int16_t{-32768};
    }
    alignas(16) int16_t want[64];
    mwMpv_IdctPortable(in, want, 1);
    for (const IdctIntForm& form : forms) {
      alignas(16) int16_t got[64];
      form.fn(in, got, 1);
      ASSERT_EQ(std::memcmp(got, want, sizeof(got)), 0) << form.name << " block " << b;
    }
  }
  for (const IdctIntForm& form : forms) {
    alignas(16) int16_t in[64] = {};
    alignas(16) int16_t out[64];
    in[0] = 32767;
    form.fn(in, out, 1);
    for (int16_t v : out) EXPECT_EQ(v, 1023) << form.name << ": saturated, not wrapped";
    in[0] = -32768;
    form.fn(in, out, 1);
    for (int16_t v : out) EXPECT_EQ(v, -1024) << form.name;
  }
}

}  // namespace
