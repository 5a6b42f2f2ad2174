#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

#include "native/testsupport/logcapture.h"

namespace BriefingTask {
namespace {

TEST(IpoCurves, EachKindEasesItsWay) {
  const struct {
    int32_t kind;
    float atHalf;
    float atQuarter;
  } cases[] = {
      {0, 0.5f, 0.25f},          {1, 0.25f, 0.0625f}, {2, 0.125f, 0.015625f},
      {3, 0.0625f, 0.00390625f}, {4, 0.75f, 0.4375f}, {5, 0.875f, 0.578125f},
      {6, 0.9375f, 0.68359375f}, {7, 0.5f, 1.0f},     {8, 0.0f, 0.5f},
      {9, 0.5f, 0.15625f},       {12, 0.5f, 0.25f},   {-1, 0.5f, 0.25f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(EvaluateCurve(c.kind, 0.5f), c.atHalf, 1e-6f) << c.kind;
    EXPECT_NEAR(EvaluateCurve(c.kind, 0.25f), c.atQuarter, 1e-6f) << c.kind;
  }
}

// The values a group shows after its start and after each update.
std::vector<float> Played(BriefingIPOGroupManager& ipo, int32_t id, int index, int updates,
                          float dt) {
  std::vector<float> values{ipo.CalcIPO(id, index, 0.0f, 1.0f)};
  for (int i = 0; i < updates; ++i) {
    ipo.Update(dt);
    values.push_back(ipo.CalcIPO(id, index, 0.0f, 1.0f));
  }
  return values;
}

TEST(IpoGroups, FadesRunForwardsAndBackwardsAndEndWithTheirLastUpdate) {
  BriefingIPOGroupManager ipo;
  ASSERT_TRUE(ipo.CreateGroup(0, 0.0f));
  ASSERT_TRUE(ipo.AddInterpolation(0, kCurveLinear, 0.0f, 1.0f, false));
  ipo.StartIPO(0, 0.0f, false);
  EXPECT_EQ(Played(ipo, 0, 0, 4, 0.25f), (std::vector<float>{0, 0, 0.25f, 0.5f, 0.75f}));
  EXPECT_FALSE(ipo.IsEnd(0));
  ipo.Update(0.25f);
  EXPECT_EQ(ipo.CalcIPO(0, 0, 0.0f, 1.0f), 1.0f);
  EXPECT_TRUE(ipo.IsEnd(0)) << "ended with the fifth update";
  EXPECT_TRUE(ipo.IsEnd(-1));

  ipo.StartIPO(-1, 0.0f, true);
  EXPECT_TRUE(ipo.FindGroup(0)->IsReverse());
  EXPECT_EQ(Played(ipo, 0, 0, 5, 0.25f), (std::vector<float>{1, 1, 0.75f, 0.5f, 0.25f, 0}));
  // Mapped onto a range; started past its duration it shows its end.
  ipo.StartIPO(0, 2.0f, false);
  EXPECT_EQ(ipo.CalcIPO(0, 0, 100.0f, 300.0f), 300.0f);
  EXPECT_EQ(ipo.GetElapsedTime(0, 0), 2.0f);

  // A paused group keeps its clock.
  ipo.StartIPO(0, 0.0f, false);
  ipo.FindGroup(0)->SetPause(true);
  ipo.Update(0.5f);
  ipo.Update(0.5f);
  EXPECT_EQ(ipo.FindGroup(0)->GetTime(), 0.0f);
}

TEST(IpoGroups, StaggeredMembersStartOneAfterAnother) {
  BriefingIPOGroupManager ipo;
  ASSERT_TRUE(ipo.CreateGroup(3, 0.25f));
  for (int i = 0; i < 3; ++i) ipo.AddInterpolation(3, kCurveLinear, 0.0f, 0.5f, false);
  ipo.StartIPO(3, 0.375f, false);
  ipo.Update(0.0f);
  EXPECT_EQ(ipo.CalcIPO(3, 0, 0.0f, 1.0f), 0.75f);
  EXPECT_EQ(ipo.CalcIPO(3, 1, 0.0f, 1.0f), 0.25f);
  EXPECT_EQ(ipo.CalcIPO(3, 2, 0.0f, 1.0f), 0.0f);
  // Ended once the clock has reached 2 x 0.25 + 0.5.
  int updates = 0;
  while (!ipo.IsEnd(3) && updates < 100) {
    ipo.Update(0.125f);
    ++updates;
  }
  EXPECT_EQ(ipo.FindGroup(3)->GetTime(), 1.125f);
}

TEST(IpoGroups, ALoopingWavePulsesAndRestarts) {
  BriefingIPOGroupManager ipo;
  ASSERT_TRUE(ipo.CreateGroup(1, 0.0f));
  ipo.AddInterpolation(1, kCurveCosine, 0.0f, 1.0f, true);
  ipo.StartIPO(1, 0.0f, false);
  const std::vector<float> values = Played(ipo, 1, 0, 7, 0.25f);
  const float expected[] = {1, 1, 0.5f, 0, 0.5f, 1, 1, 0.5f};
  ASSERT_EQ(values.size(), std::size(expected));
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-6f) << i;
}

TEST(IpoGroups, MissingGroupsAndMembersAreReportedAndChangeNothing) {
  BriefingIPOGroupManager ipo;
  EXPECT_FALSE(ipo.IsEnd(-1)) << "no group at all";
  EXPECT_FALSE(ipo.IsEnd(7));
  EXPECT_EQ(ipo.CalcIPO(7, 0, 5.0f, 9.0f), 5.0f);
  EXPECT_EQ(ipo.GetElapsedTime(-1, 0), 0.0f);
  native::testing::LogCapture log;
  ASSERT_TRUE(ipo.CreateGroup(2, 0.0f));
  EXPECT_FALSE(ipo.CreateGroup(2, 0.0f));
  EXPECT_TRUE(log.Contains("**** error:既存のIPOIDが指定されました。(id = 2)["));
  EXPECT_TRUE(log.Contains("briefinginterpolation"));
  auto other = std::make_unique<BriefingIPOGroup>(2);
  EXPECT_FALSE(ipo.AddGroup(other.get(), false));
  EXPECT_TRUE(log.Contains("**** error:既存のIPOIDが指定されました。["));
  log.Clear();
  EXPECT_FALSE(ipo.AddInterpolation(9, kCurveLinear, 0.0f, 1.0f, false));
  EXPECT_TRUE(log.Contains("**** error:IPOIDが見つかりません。["));
  log.Clear();
  ipo.ResetInterpolation(9, -1, kCurveLinear, 0.0f, 1.0f, false);
  EXPECT_TRUE(log.Contains("**** error:IPOIDが見つかりません。["));
  EXPECT_EQ(ipo.CalcIPO(2, 0, 5.0f, 9.0f), 0.0f);
  EXPECT_TRUE(log.Contains("**error: BriefingIPOGroup::CalcIPO: Index値が不正です\n"));
  EXPECT_TRUE(ipo.IsEnd(2)) << "a group without members";
}

TEST(IpoGroups, FinishAndResetPutMembersAtTheirEndAndBackAtTheStart) {
  BriefingIPOGroupManager ipo;
  ipo.CreateGroup(0, 0.0f);
  ipo.AddInterpolation(0, kCurveLinear, 0.0f, 1.0f, false);
  ipo.AddInterpolation(0, kCurveLinear, 0.0f, 1.0f, false);
  ipo.StartIPO(0, 0.0f, false);
  ipo.Update(0.5f);
  ipo.FinishIPO(0, 1);
  EXPECT_EQ(ipo.GetElapsedTime(0, 1), FLT_MAX);
  ipo.Update(0.25f);
  EXPECT_EQ(ipo.CalcIPO(0, 1, 0.0f, 1.0f), 1.0f) << "instant from now on";
  EXPECT_EQ(ipo.CalcIPO(0, 0, 0.0f, 1.0f), 0.5f);
  ipo.FinishIPO(0, 5);  // no such member
  ipo.ResetInterpolation(0, 7, kCurveQuadIn, 0.0f, 2.0f, false);
  EXPECT_EQ(ipo.FindGroup(0)->GetTime(), 0.75f) << "a missing member leaves the clock";
  ipo.ResetInterpolation(0, -1, kCurveQuadIn, 0.0f, 2.0f, false);
  EXPECT_EQ(ipo.FindGroup(0)->GetTime(), 0.0f);
  ipo.Update(1.0f);
  ipo.Update(1.0f);
  EXPECT_EQ(ipo.CalcIPO(0, 1, 0.0f, 1.0f), 0.25f);
  EXPECT_FALSE(ipo.IsEnd(0));
}

TEST(IpoGroups, GroupsAddedWithoutOwnershipOutliveTheManager) {
  auto kept = std::make_unique<BriefingIPOGroup>(4, 0.0f);
  kept->AddInterpolation(kCurveLinear, 0.0f, 1.0f, false);
  {
    BriefingIPOGroupManager ipo;
    ASSERT_TRUE(ipo.AddGroup(kept.get(), false));
    ASSERT_TRUE(ipo.AddGroup(new BriefingIPOGroup(5), true));
    ipo.StartIPO(-1, 0.5f, false);
  }
  EXPECT_EQ(kept->CalcIPO(0, 0.0f, 1.0f), 0.5f);
}

}  // namespace
}  // namespace BriefingTask
