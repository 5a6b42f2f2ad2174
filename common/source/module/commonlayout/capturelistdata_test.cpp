#include "common/source/module/commonlayout/capturelistdata.h"

#include <gtest/gtest.h>

#include "common/source/module/commonlayout/testsupport/capturelistfixture.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/script/testsupport/datafolder.h"

namespace CommonLayout {
namespace {

using GameStateTest::kCarrier;
using GameStateTest::kUnit;

constexpr Database::SpecId kPart{0, 1000};

using CaptureListDataTest = CaptureListSupport::CampaignFixture;

TEST_F(CaptureListDataTest, TheCampaignSourceOffersItsUsableEntriesOnly) {
  CaptureListAccessor list;
  EXPECT_EQ(list.GetSize(), 5);
  EXPECT_EQ(list.GetMaxSize(), 200);
  EXPECT_EQ(list.AddList(kPart), 0);
  EXPECT_EQ(list.AddList(kUnit), 1);
  EXPECT_EQ(list.AddList(kCarrier), 2);
  EXPECT_TRUE(list.IsNew(1));
  EXPECT_TRUE(list.IsOptionPart(0));
  EXPECT_FALSE(list.IsOptionPart(1));
  EXPECT_TRUE(list.Exists(2));
  EXPECT_FALSE(list.Exists(3));
  EXPECT_EQ(list.GetId(1), kUnit);
  EXPECT_EQ(list.GetEntry(1).id, kUnit);
  EXPECT_TRUE(list.GetEntry(1).isNew);

  struct Count {
    int kind;
    int count;
  };
  for (const Count& c : {Count{ICaptureListData::kAll, 3}, Count{ICaptureListData::kUnits, 1},
                         Count{ICaptureListData::kOptionParts, 1},
                         Count{ICaptureListData::kCarriers, 1}, Count{99, 3}})
    EXPECT_EQ(list.Count(c.kind), c.count) << c.kind;

  // Indexes outside the usable entries answer the empty entry and change
  // nothing.
  for (int bad : {-1, 5, 200}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(list.GetId(bad).IsNone());
    EXPECT_FALSE(list.GetEntry(bad).isNew);
    EXPECT_FALSE(list.SetSpecId(bad, kUnit, true));
    EXPECT_FALSE(list.Remove(bad));
    EXPECT_FALSE(list.IsNew(bad));
    list.SetNew(bad, true);
  }
  EXPECT_EQ(list.Count(ICaptureListData::kAll), 3);

  list.SetNew(1, false);
  EXPECT_FALSE(list.IsNew(1));
  EXPECT_TRUE(list.Remove(0));
  EXPECT_FALSE(list.Exists(0));
  EXPECT_EQ(list.AddList(kPart), 0);  // the first free entry again

  // Without keys the machines come before the option parts.
  list.Sort({}, true);
  EXPECT_FALSE(list.IsOptionPart(0));
  EXPECT_FALSE(list.IsOptionPart(1));
  EXPECT_TRUE(list.IsOptionPart(2));
  EXPECT_EQ(list.Count(ICaptureListData::kAll), 3);
}

}  // namespace
}  // namespace CommonLayout
