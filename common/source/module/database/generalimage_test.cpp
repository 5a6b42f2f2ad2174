#include "common/source/module/database/generalimage.h"

#include <gtest/gtest.h>

#include "common/source/module/database/testsupport/rulesfixture.h"

namespace {

using GeneralImageTest = RulesTest::RulesFixture;

// Units of size class 5 or 6 and the specs named at run time show their
// picture; warships and smaller units their icon.
TEST_F(GeneralImageTest, LargeUnitsAndNamedSpecsAreShownByTheirPicture) {
  struct Case {
    Database::SpecId id;
    bool named;
    bool shown;
  };
  const Case cases[] = {{RulesTest::kBig, false, true},   {RulesTest::kUnit, false, false},
                        {RulesTest::kShip, false, false}, {RulesTest::kUnit, true, true},
                        {RulesTest::kShip, true, true},   {RulesTest::kNone, true, false}};
  for (const Case& c : cases) {
    Database::SetGeneralImageSpecs(c.named ? std::vector<Database::SpecId>{c.id}
                                           : std::vector<Database::SpecId>{});
    EXPECT_EQ(Database::IsShownByGeneralImage(Database::FindMachineSpec(c.id)), c.shown)
        << c.id.GetKind() << " named " << c.named;
  }
  // At most four names are kept.
  Database::SetGeneralImageSpecs(
      {RulesTest::kShip, RulesTest::kShip, RulesTest::kShip, RulesTest::kShip, RulesTest::kUnit});
  EXPECT_EQ(Database::GetGeneralImageSpecs().size(), Database::kMaxGeneralImageSpecs);
  EXPECT_FALSE(Database::IsShownByGeneralImage(Database::FindMachineSpec(RulesTest::kUnit)));
  Database::SetGeneralImageSpecs({});
}

}  // namespace
