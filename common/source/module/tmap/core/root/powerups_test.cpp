#include "common/source/module/tmap/core/root/powerups.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {
namespace {

using RulesTest::AbilityRecord;
using RulesTest::Description;

constexpr uint16_t Category(uint16_t c) { return static_cast<uint16_t>(c << 6); }

// Six ability records: category 1 at indices 0 and 4, category 2 at 1 and
// 2, category 3 only at 3 and not always active, category 4 at 5.
class PowerUpDrawTest : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    const std::vector<AbilityRecord> abilities = {
        {201, 1, Category(1), Description()}, {202, 1, Category(2), Description()},
        {203, 1, Category(2), Description()}, {204, 0, Category(3), Description()},
        {205, 1, Category(1), Description()}, {206, 1, Category(4), Description()},
    };
    tables[Database::kAbilitySpecList] = RulesTest::AbilityList({}, abilities, {}, {});
    return tables;
  }
};

// The draws come from the start-up's own Mersenne Twister, so a map's seed
// gives the same abilities on every platform; the shared engine the
// battles use does not move.
TEST_F(PowerUpDrawTest, TheSeedFixesTheDrawnIndicesAndAbilities) {
  ASSERT_EQ(Database::GetAbilitySpecCount(), 6);
  MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
  {
    MersenneTwister engine(5489u);
    std::vector<uint32_t> six;
    for (int i = 0; i < 12; ++i) six.push_back(DrawIndex(&engine, 6));
    EXPECT_EQ(six, (std::vector<uint32_t>{2, 0, 2, 5, 4, 1, 5, 5, 0, 1, 1, 5}));
    MersenneTwister hundred(5489u);
    std::vector<uint32_t> rolls;
    for (int i = 0; i < 6; ++i) rolls.push_back(DrawIndex(&hundred, 100));
    EXPECT_EQ(rolls, (std::vector<uint32_t>{12, 2, 34, 85, 4, 91}));
  }
  // Indices 2, 0, 2, ...: category 1 takes index 0 at the second draw,
  // category 2 then index 2 at the third.
  MersenneTwister engine(5489u);
  EXPECT_EQ(ChooseExtraAbility(1, &engine), 201);
  EXPECT_EQ(ChooseExtraAbility(2, &engine), 203);
  EXPECT_EQ(DrawIndex(&engine, 6), 5u) << "two and one draws made";
  // No always-active record of the category: all 2 x 6 draws are made and
  // none fits.
  MersenneTwister missing(5489u);
  MersenneTwister reference(5489u);
  EXPECT_EQ(ChooseExtraAbility(3, &missing), 0);
  for (int i = 0; i < 12; ++i) DrawIndex(&reference, 6);
  EXPECT_EQ(MersenneTwister::Next(missing), MersenneTwister::Next(reference));
  // An ability id or no key draws nothing.
  MersenneTwister idle(5489u);
  EXPECT_EQ(ChooseExtraAbility(12, &idle), 12);
  EXPECT_EQ(ChooseExtraAbility(0, &idle), 0);
  EXPECT_EQ(DrawIndex(&idle, 6), 2u);
  MersenneTwister untouched;
  EXPECT_EQ(MersenneTwister::Next(GetSharedRandom()), MersenneTwister::Next(untouched));
  MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
}

}  // namespace
}  // namespace TMap
