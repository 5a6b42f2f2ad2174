#include "common/source/module/database/playtime.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PlayTimeTest, AddsMicrosecondsAndSaturates) {
  struct Case {
    uint64_t start;
    float seconds;
    uint64_t expected;
  } cases[] = {
      {0, 0.1f, 100000},  // float 0.1 is 0.100000001 s: truncated to whole microseconds
      {5, 0.0f, 5},
      {5, -1.0f, 5},
      {5, NAN, 5},
      {Database::kPlayTimeMax - 10, 1.0f, Database::kPlayTimeMax},
      {Database::kPlayTimeMax, 1e30f, Database::kPlayTimeMax},
  };
  for (const Case& c : cases) {
    Database::SetPlayTime(c.start);
    Database::AddPlayTime(c.seconds);
    EXPECT_EQ(Database::GetPlayTime(), c.expected) << c.start << " + " << c.seconds;
  }
}
