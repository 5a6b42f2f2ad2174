#include <gtest/gtest.h>

#include "common/source/system/random/crandom.h"
#include "common/source/system/random/sharedrandom.h"

namespace {

// The published MT19937 outputs: seed 5489 begins 3499211612, 581869302,
// 3890346734, 3586334585, 545404204 and gives 4123659995 as its 10000th
// value; seed 1 begins 1791095845.
TEST(SharedRandom, GivesTheStandardMt19937Sequence) {
  MersenneTwister engine;
  const uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
  for (uint32_t value : first) EXPECT_EQ(MersenneTwister::Next(engine), value);
  for (int i = 5; i < 9999; ++i) MersenneTwister::Next(engine);
  EXPECT_EQ(MersenneTwister::Next(engine), 4123659995u);

  // Reseeding restarts a sequence, whatever was drawn before.
  MersenneTwister::Seed(engine, 1u);
  EXPECT_EQ(MersenneTwister::Next(engine), 1791095845u);
  MersenneTwister::Seed(engine, 5489u);
  EXPECT_EQ(MersenneTwister::Next(engine), 3499211612u);
}

TEST(SharedRandom, OneEngineForTheWholeProgram) {
  MersenneTwister& shared = GetSharedRandom();
  EXPECT_EQ(&shared, &GetSharedRandom());
  MersenneTwister::Seed(shared, 1u);
  EXPECT_EQ(MersenneTwister::Next(GetSharedRandom()), 1791095845u);
  MersenneTwister::Seed(shared, MersenneTwister::kDefaultSeed);
}

TEST(SharedRandom, ClockSeedKeepsBits20To51OfTheMicroseconds) {
  // 2^20 microseconds = 1048576000 ns gives 1.
  EXPECT_EQ(MakeClockSeed(1048576000ull), 1u);
  EXPECT_EQ(MakeClockSeed(1048575999ull), 0u);
  // Bits above 51 of the microsecond count fall away.
  const uint64_t micros = (0x3ull << 52) | (0x12345678ull << 20) | 0xFFFFFull;
  EXPECT_EQ(MakeClockSeed(micros * 1000ull + 999ull), 0x12345678u);
}

// The Microsoft C runtime's rand() after srand(1): 41, 18467, 6334, ...
TEST(CRandom, FollowsTheMicrosoftRandSequence) {
  CRandom::Seed(1u);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) EXPECT_EQ(CRandom::Next(), value);
  CRandom::Seed(1u);
  EXPECT_EQ(CRandom::Next(), 41);
  for (int i = 0; i < 100000; ++i) {
    const int v = CRandom::Next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, CRandom::kMax);
  }
}

}  // namespace
