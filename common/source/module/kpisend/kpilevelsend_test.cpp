#include "common/source/module/kpisend/kpilevelsend.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/testsupport/rulesfixture.h"

namespace Kpi {
namespace {

using RulesTest::kPilot;
using RulesTest::kShip;
using RulesTest::kUnit;

// The rules data set, with room for characters on the character list.
class KpiLevelSendTest : public RulesTest::RulesFixture {
 protected:
  void SetUp() override {
    RulesFixture::SetUp();
    folder_.Write(Briefing::kSystemConstantsPath,
                  std::string(RulesTest::kConstants) + " Chara_ListMax = 800");
    ASSERT_TRUE(BriefingConstants());
  }
};

// Listed machines and characters count in their level's band; levels 0
// and 100 count nowhere, and machines of other pools or off the lists
// not at all.
TEST_F(KpiLevelSendTest, ListedForcesCountInTheBandOfTheirLevel) {
  struct Listed {
    int kind;  // 0 unit, 1 warship, 2 character
    int16_t level;
  };
  const Listed listed[] = {{0, 1},   {0, 2},  {0, 10}, {0, 11}, {0, 99}, {0, 0},
                           {0, 100}, {1, 98}, {1, 91}, {2, 50}, {2, 51}, {2, 1}};
  for (const Listed& l : listed) {
    if (l.kind == 2) {
      Military::Character* c = NewCharacter(kPilot);
      c->level = l.level;
      ASSERT_GE(Briefing::BBCharaList::AddList(c->getIndex(), -1, false), 0);
    } else {
      Military::Machine* m = NewMachine(l.kind == 0 ? kUnit : kShip);
      m->level = l.level;
      const int32_t slot = l.kind == 0 ? Briefing::BBUnitList::AddList(m->getIndex(), -1, false)
                                       : Briefing::BBWarshipList::AddList(m->getIndex(), -1, false);
      ASSERT_GE(slot, 0);
    }
  }
  NewMachine(kUnit)->level = 5;     // not listed
  NewMachine(kUnit, 1)->level = 5;  // another pool

  LevelBandCounts units{}, warships{}, characters{};
  units.fill(7);  // whatever they held before
  CountLevelBands(&units, &warships, &characters);
  EXPECT_EQ(units, (LevelBandCounts{1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(warships, (LevelBandCounts{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}));
  EXPECT_EQ(characters, (LevelBandCounts{1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace Kpi
