#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>

#include "middleware/mware/base/mw_random.h"
#include "middleware/mware/base/mw_workarea.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

TEST(MwRandomTest, CreatedGeneratorGivesThePublishedXorshiftSequence) {
  alignas(8) uint8_t work[MW_RANDOM_WORK_SIZE + 3];
  // An odd start: the state is carved at the next 8-byte boundary.
  MwRandom* random = mwRandom_Create(work + 3, MW_RANDOM_WORK_SIZE);
  ASSERT_NE(random, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(random) % 8, 0u);
  EXPECT_EQ(mwRandom_Next(random), 3701687786u);
  EXPECT_EQ(mwRandom_Next(random), 458299110u);
  EXPECT_EQ(mwRandom_Next(random), 2500872618u);
}

TEST(MwRandomTest, SeedSetsTheFourWordsFromTheSeed) {
  alignas(8) uint8_t work[MW_RANDOM_WORK_SIZE];
  MwRandom* random = mwRandom_Create(work, sizeof work);
  ASSERT_NE(random, nullptr);
  mwRandom_Seed(random, 0);
  EXPECT_EQ(random->x, 0u);
  EXPECT_EQ(random->y, 1u);
  EXPECT_EQ(random->z, 1812433255u);
  EXPECT_EQ(random->w, 1900727105u);
  // The same seed restarts the same sequence; another seed gives another.
  mwRandom_Seed(random, 77);
  const uint32_t first = mwRandom_Next(random);
  const uint32_t second = mwRandom_Next(random);
  mwRandom_Seed(random, 77);
  EXPECT_EQ(mwRandom_Next(random), first);
  EXPECT_EQ(mwRandom_Next(random), second);
  mwRandom_Seed(random, 78);
  EXPECT_NE(mwRandom_Next(random), first);
}

TEST(MwRandomTest, RangeCoversItsBoundsAndNothingElse) {
  alignas(8) uint8_t work[MW_RANDOM_WORK_SIZE];
  MwRandom* random = mwRandom_Create(work, sizeof work);
  ASSERT_NE(random, nullptr);
  std::set<int32_t> seen;
  for (int i = 0; i < 200; ++i) seen.insert(mwRandom_NextInRange(random, -1, 1));
  EXPECT_EQ(seen, (std::set<int32_t>{-1, 0, 1}));
  // b below a: only a.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(mwRandom_NextInRange(random, 9, 3), 9);
  // The whole 32-bit range neither overflows nor collapses.
  std::set<int32_t> wide;
  for (int i = 0; i < 50; ++i) wide.insert(mwRandom_NextInRange(random, INT_MIN, INT_MAX));
  EXPECT_GT(wide.size(), 45u);
}

TEST(MwRandomTest, CreateRefusesMissingOrShortWork) {
  mwtest::ErrorCapture capture;
  alignas(8) uint8_t work[MW_RANDOM_WORK_SIZE];
  EXPECT_EQ(mwRandom_Create(nullptr, sizeof work), nullptr);
  EXPECT_TRUE(capture.Has("E2025020102:Invalid parameter.")) << capture.Dump();
  capture.Clear();
  EXPECT_EQ(mwRandom_Create(work + 1, sizeof(MwRandom)), nullptr);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"E2025020101:Failed to allocate memory."});
}

// A start whose address is a multiple of 24, so that offsets give the
// carver's absolute alignment.
uint8_t* StartAtMultipleOf24(uint8_t* buffer) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(buffer);
  return buffer + (24 - address % 24) % 24;
}

TEST(MwWorkAreaTest, AllocRoundsTheCurrentAddressUpToAnyAlignment) {
  struct Case {
    size_t alignment;
    ptrdiff_t expected;  // offset from the start, current being at 13
  };
  const Case cases[] = {{8, 16}, {12, 24}, {1, 13}, {0, 13}, {3, 15}, {24, 24}};
  uint8_t buffer[200];
  uint8_t* start = StartAtMultipleOf24(buffer);
  for (const Case& c : cases) {
    MwWorkArea area;
    mwWorkArea_Init(start, 100, &area);
    ASSERT_EQ(mwWorkArea_Alloc(&area, 13, 1), start);
    uint8_t* block = static_cast<uint8_t*>(mwWorkArea_Alloc(&area, 5, c.alignment));
    EXPECT_EQ(block - start, c.expected) << "alignment " << c.alignment;
    EXPECT_EQ(mwWorkArea_GetUsedSize(&area), static_cast<size_t>(c.expected + 5));
  }
}

TEST(MwWorkAreaTest, AllocRefusesBlocksPastTheEndAndKeepsTheArea) {
  mwtest::ErrorCapture capture;
  uint8_t buffer[200];
  uint8_t* start = StartAtMultipleOf24(buffer);
  MwWorkArea area;
  mwWorkArea_Init(start, 40, &area);
  ASSERT_EQ(mwWorkArea_Alloc(&area, 13, 1), start);
  // 24 + 17 = 41 > 40 (the gap counts); exactly 16 fits.
  EXPECT_EQ(mwWorkArea_Alloc(&area, 17, 24), nullptr);
  EXPECT_EQ(mwWorkArea_GetUsedSize(&area), 13u);
  EXPECT_EQ(mwWorkArea_Alloc(&area, SIZE_MAX, 1), nullptr);
  EXPECT_EQ(capture.Count("E2025020101"), 2) << capture.Dump();
  EXPECT_EQ(mwWorkArea_Alloc(&area, 16, 24), start + 24);
  EXPECT_EQ(mwWorkArea_GetUsedSize(&area), 40u);
  EXPECT_EQ(mwWorkArea_Alloc(&area, 0, 1), start + 40);
  EXPECT_EQ(mwWorkArea_Alloc(&area, 1, 1), nullptr);
}

}  // namespace
