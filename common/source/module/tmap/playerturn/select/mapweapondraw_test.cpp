// The random-target weapons' draw: a forward shuffle on an MT19937 engine
// of its own, so that a seed gives the same targets on every platform. The
// expected orders were worked out with an independent MT19937 (seeded as
// the standard's, whose 10000th output from seed 5489 is 4123659995).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/select/mapweaponoperation.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {
namespace {

class DrawRandomTargetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i) units_.push_back(std::make_unique<Unit>());
  }
  // The units named "a".."e" in order.
  std::vector<Unit*> Pool(const std::string& names) const {
    std::vector<Unit*> out;
    for (char c : names) out.push_back(units_[static_cast<size_t>(c - 'a')].get());
    return out;
  }

  std::vector<std::unique_ptr<Unit>> units_;
};

TEST_F(DrawRandomTargetsTest, ASeedGivesItsOwnTargetsAndNeverMoreThanThePoolHolds) {
  struct Case {
    uint32_t seed;
    const char* pool;
    size_t count;
    const char* drawn;
  } cases[] = {
      {12345u, "abcde", 5, "cdbea"},
      {12345u, "abcde", 3, "cdb"},
      {1u, "abcde", 2, "db"},
      {7u, "abcde", 9, "aebcd"},
      {7u, "abcde", 0, ""},
      {7u, "c", 4, "c"},
      {7u, "", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seed) + " " + c.pool + " " + std::to_string(c.count));
    EXPECT_EQ(DrawRandomTargets(Pool(c.pool), c.count, c.seed), Pool(c.drawn));
  }
}

TEST_F(DrawRandomTargetsTest, TheSharedEngineIsNotDrawnFrom) {
  const MersenneTwister saved = GetSharedRandom();
  MersenneTwister copy = saved;
  DrawRandomTargets(Pool("abcde"), 3, 99u);
  EXPECT_EQ(MersenneTwister::Next(GetSharedRandom()), MersenneTwister::Next(copy));
  GetSharedRandom() = saved;
}

}  // namespace
}  // namespace TMap
