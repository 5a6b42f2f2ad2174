#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <cfloat>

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

TEST(SharedRandom, BoundedDrawsStayInRangeAndRejectTheUnevenTail) {
  // Width 3: the raw outputs from 4294967295 down to the largest multiple
  // of 3 (4294967295 itself is one) are redrawn; 3499211612 % 3 = 2.
  MersenneTwister engine;
  EXPECT_EQ(MersenneTwister::NextInt(engine, 10, 12), 12);
  // Every value of a small range comes up, none outside it.
  int seen[7] = {};
  for (int i = 0; i < 2000; ++i) {
    const int32_t v = MersenneTwister::NextInt(engine, -3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    ++seen[v + 3];
  }
  for (int count : seen) EXPECT_GT(count, 200);
  // The whole 32-bit range takes raw outputs as they are; a reversed
  // range gives its lower end.
  MersenneTwister::Seed(engine, 5489u);
  EXPECT_EQ(MersenneTwister::NextInt(engine, INT32_MIN, INT32_MAX),
            static_cast<int32_t>(INT32_MIN + 3499211612ll));
  EXPECT_EQ(MersenneTwister::NextInt(engine, 5, 4), 5);
  for (int i = 0; i < 1000; ++i) {
    const float f = MersenneTwister::NextFloat(engine, 1.0f, 100.0f);
    ASSERT_GE(f, 1.0f);
    ASSERT_LT(f, 100.0f);
  }
  EXPECT_EQ(MersenneTwister::NextFloat(engine, 2.0f, 2.0f), 2.0f);
}

// Real draws take one raw output each: output / 2^32, exactly; integer
// draws of 0..99 the output's bucket of 0xFFFFFFFF / 100 = 42949672
// values.
TEST(SharedRandom, UnitDrawsAreOneOutputOverTwoToThe32) {
  MersenneTwister engine;
  EXPECT_EQ(MersenneTwister::NextUnit(engine), 3499211612.0 / 4294967296.0);
  EXPECT_EQ(MersenneTwister::NextInt(engine, 0, 99), 13);  // 581869302 / 42949672
  EXPECT_EQ(MersenneTwister::NextUnit(engine), 3890346734.0 / 4294967296.0);
  for (int i = 0; i < 2000; ++i) {
    const double u = MersenneTwister::NextUnit(engine);
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

// Indices for the shuffle: the output modulo m, redrawn only in the
// uneven tail; float draws between bounds in either order, equal bounds
// giving the bound without a draw, spans wider than a float halved.
TEST(SharedRandom, IndexAndFloatDrawsOfTheBattleDirector) {
  MersenneTwister engine;
  const struct {
    uint32_t m;
    uint32_t expected;
  } indices[] = {{1, 0}, {2, 3499211612u % 2}, {3, 3499211612u % 3}, {100, 3499211612u % 100}};
  for (const auto& c : indices) {
    SCOPED_TRACE(c.m);
    MersenneTwister::Seed(engine, 5489u);
    EXPECT_EQ(MersenneTwister::NextIndex(engine, c.m), c.expected);
  }
  // 0xFFFFFFFF % 2^31 + 1 ... : m = 0x80000001 rejects outputs of 2^31+1
  // and above (3499211612 is one) and takes the next, 581869302.
  MersenneTwister::Seed(engine, 5489u);
  EXPECT_EQ(MersenneTwister::NextIndex(engine, 0x80000001u), 581869302u);

  MersenneTwister& shared = GetSharedRandom();
  MersenneTwister::Seed(shared, 5489u);
  EXPECT_EQ(RandomFloatBetween(7.0f, 7.0f), 7.0f);
  EXPECT_EQ(MersenneTwister::Next(shared), 3499211612u) << "equal bounds draw nothing";
  for (int i = 0; i < 500; ++i) {
    const float f = RandomFloatBetween(5.0f, 2.0f);
    ASSERT_GE(f, 2.0f);
    ASSERT_LT(f, 5.0f);
  }
  const float huge = 3.0e38f;
  for (int i = 0; i < 200; ++i) {
    const float f = RandomFloatBetween(huge, -huge);
    ASSERT_TRUE(std::isfinite(f));
    ASSERT_GE(f, -huge);
    ASSERT_LT(f, huge);
  }
  MersenneTwister::Seed(shared, MersenneTwister::kDefaultSeed);
}

TEST(SharedRandom, TheShuffleSwapsForwardWithOneDrawPerElement) {
  MersenneTwister& shared = GetSharedRandom();
  // Four elements: k = 1, 2, 3 draw indices in [0, k] from the seed's
  // outputs, which the test repeats.
  MersenneTwister::Seed(shared, 5489u);
  std::vector<int> expected = {0, 1, 2, 3};
  MersenneTwister copy;
  for (size_t k = 1; k < expected.size(); ++k) {
    std::swap(expected[k],
              expected[MersenneTwister::NextIndex(copy, static_cast<uint32_t>(k + 1))]);
  }
  std::vector<int> list = {0, 1, 2, 3};
  ShuffleShared(list);
  EXPECT_EQ(list, expected);
  // One element: nothing is drawn.
  MersenneTwister::Seed(shared, 5489u);
  std::vector<int> one = {9};
  ShuffleShared(one);
  EXPECT_EQ(MersenneTwister::Next(shared), 3499211612u);
  MersenneTwister::Seed(shared, MersenneTwister::kDefaultSeed);
}

// Replays and saved battles depend on the exact draws, which must be
// those of the Boost.Random engine and distributions the program was
// designed on, whatever the platform. Ranges that take the even path, the
// uneven tail (100, 3, 2^31 + 1 values), the whole 32-bit range; float
// spans where most draws round onto the upper bound (2^24 .. 2^24 + 2) and
// must be redrawn, negative bounds and spans too wide for a float.
TEST(SharedRandom, DrawsMatchTheBoostDistributionsOnTheSameSeed) {
  const struct {
    int32_t lo, hi;
  } ints[] = {{0, 99},         {1, 100},           {10, 12},        {-32768, 32767},
              {0, 0x40000000}, {-5, INT32_MAX},    {INT32_MIN, -1}, {INT32_MIN, INT32_MAX},
              {0, 1},          {-1000000, 1000000}};
  for (const auto& c : ints) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
    for (uint32_t seed : {5489u, 20261217u}) {
      MersenneTwister engine(seed);
      boost::random::mt19937 reference(seed);
      boost::random::uniform_int_distribution<int32_t> dist(c.lo, c.hi);
      for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(MersenneTwister::NextInt(engine, c.lo, c.hi), dist(reference)) << "draw " << i;
      }
    }
  }
  const struct {
    float lo, hi;
  } floats[] = {
      {0.0f, 1.0f},        {1.0f, 100.0f},      {-7.5f, -2.25f}, {16777216.0f, 16777218.0f},
      {-1.0e30f, 1.0e30f}, {-FLT_MAX, FLT_MAX}, {0.0f, FLT_MAX}};
  for (const auto& c : floats) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
    MersenneTwister engine(77u);
    boost::random::mt19937 reference(77u);
    boost::random::uniform_real_distribution<float> dist(c.lo, c.hi);
    for (int i = 0; i < 3000; ++i) {
      const float f = MersenneTwister::NextFloatWide(engine, c.lo, c.hi);
      ASSERT_EQ(f, dist(reference)) << "draw " << i;
      ASSERT_LT(f, c.hi);
    }
    EXPECT_EQ(MersenneTwister::Next(engine), reference()) << "same number of raw outputs";
  }
  // Bounds no draw can fall between give the bound without drawing; an
  // infinite bound ends instead of halving for ever.
  MersenneTwister engine;
  EXPECT_EQ(MersenneTwister::NextFloat(engine, 3.0f, 3.0f), 3.0f);
  EXPECT_EQ(MersenneTwister::NextFloatWide(engine, -INFINITY, 1.0f), -INFINITY);
  EXPECT_EQ(MersenneTwister::NextFloat(engine, 0.0f, INFINITY), 0.0f);
  EXPECT_EQ(MersenneTwister::Next(engine), 3499211612u);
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
// Two threads drawing from the shared engine at once take the seeded
// sequence between them: every output once, none lost or repeated.
TEST(SharedRandom, DrawsFromTwoThreadsShareOneSequence) {
  const MersenneTwister saved = GetSharedRandom();
  MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
  constexpr int kDraws = 20000;
  std::vector<uint32_t> drawn[2];
  {
    std::vector<std::thread> threads;
    for (std::vector<uint32_t>& out : drawn) {
      threads.emplace_back([&out] {
        for (int i = 0; i < kDraws; ++i) out.push_back(MersenneTwister::Next(GetSharedRandom()));
      });
    }
    for (std::thread& t : threads) t.join();
  }
  std::vector<uint32_t> all = drawn[0];
  all.insert(all.end(), drawn[1].begin(), drawn[1].end());
  MersenneTwister reference;
  std::vector<uint32_t> expected;
  for (int i = 0; i < 2 * kDraws; ++i) expected.push_back(MersenneTwister::Next(reference));
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
  GetSharedRandom() = saved;
}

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
