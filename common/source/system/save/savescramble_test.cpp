#include "common/source/system/save/savescramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace SaveLoad {
namespace {

// The Microsoft C runtime's rand() after srand(seed), written out on its
// own here as the reference the scrambler must match.
std::vector<uint8_t> ReferenceStream(uint32_t seed, size_t count) {
  std::vector<uint8_t> out;
  uint32_t holdrand = seed;
  for (size_t i = 0; i < count; ++i) {
    holdrand = holdrand * 214013u + 2531011u;
    const int r = static_cast<int>((holdrand >> 16) & 0x7FFF);
    out.push_back(static_cast<uint8_t>(r % 255));
  }
  return out;
}

class SaveScrambleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetScrambleSeed(std::nullopt);
    unsetenv("TAVIS_SAVE_SCRAMBLE_SEED");
  }
};

TEST_F(SaveScrambleTest, ScramblingZerosGivesTheRuntimeRandSequenceForTheDefaultSeed) {
  EXPECT_EQ(GetScrambleSeed(), 74506u);
  const size_t n = 100000;
  std::vector<uint8_t> zeros(n, 0);
  ScrambleData(zeros.data(), n);
  EXPECT_EQ(zeros, ReferenceStream(74506, n));
  // No value reaches 255 (modulus 255, not 256).
  EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 255), 0);
}

TEST_F(SaveScrambleTest, ScramblingTwiceRestoresEveryByteAndTheGlobalRandIsUntouched) {
  std::srand(12345);
  const int expectedNext = [] {
    std::srand(12345);
    return std::rand();
  }();
  std::srand(12345);
  std::vector<uint8_t> data(2048000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  const std::vector<uint8_t> original = data;
  ScrambleData(data.data(), data.size());
  EXPECT_NE(data, original);
  ScrambleData(data.data(), data.size());
  EXPECT_EQ(data, original);
  EXPECT_EQ(std::rand(), expectedNext);
}

TEST_F(SaveScrambleTest, TheSeedIsASettingFromTheEnvironmentOrAnOverride) {
  struct Case {
    const char* env;
    uint32_t seed;
  } cases[] = {
      {"1", 1},   {"4294967295", 4294967295u}, {"4294967296", 74506}, {"12x", 74506}, {"-3", 74506},
      {"", 74506}};
  for (const Case& c : cases) {
    setenv("TAVIS_SAVE_SCRAMBLE_SEED", c.env, 1);
    EXPECT_EQ(GetScrambleSeed(), c.seed) << c.env;
  }
  setenv("TAVIS_SAVE_SCRAMBLE_SEED", "77", 1);
  SetScrambleSeed(9);
  EXPECT_EQ(GetScrambleSeed(), 9u);
  std::vector<uint8_t> a(64, 0);
  ScrambleData(a.data(), a.size());
  EXPECT_EQ(a, ReferenceStream(9, 64));
  SetScrambleSeed(std::nullopt);
  EXPECT_EQ(GetScrambleSeed(), 77u);
}

}  // namespace
}  // namespace SaveLoad
