#include "common/source/module/tmap/view/range/rangerenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/testsupport/tengrid.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/system/script/testsupport/datafolder.h"

namespace TMap {
namespace {

struct CellRun {
  int32_t x, y, count;
  bool operator==(const CellRun&) const = default;
};

// The runs a list splits into, as the base hands them to its members.
class RunRecorder final : public RangeRenderer {
 public:
  void AddRun(int32_t x, int32_t y, int32_t count) override { runs.push_back({x, y, count}); }
  std::vector<CellRun> runs;
};

TEST(RangeRendererTest, CellListsSplitIntoRunsInTheirGivenOrder) {
  struct Case {
    const char* name;
    std::vector<CellPos> cells;
    std::vector<CellRun> runs;
  };
  for (const Case& c : std::vector<Case>{
           {"empty", {}, {}},
           {"rows and gaps",
            {{2, 5}, {3, 5}, {4, 5}, {7, 5}, {8, 6}},
            {{2, 5, 3}, {7, 5, 1}, {8, 6, 1}}},
           {"unsorted", {{4, 5}, {2, 5}, {3, 5}}, {{4, 5, 1}, {2, 5, 2}}},
           {"duplicate", {{2, 5}, {3, 5}, {3, 5}}, {{2, 5, 2}, {3, 5, 1}}},
           {"same x on the next row", {{1, 1}, {2, 2}}, {{1, 1, 1}, {2, 2, 1}}},
           {"negative cells", {{-2, -1}, {-1, -1}, {0, -1}}, {{-2, -1, 3}}},
       }) {
    SCOPED_TRACE(c.name);
    RunRecorder recorder;
    recorder.SetCells(c.cells);
    EXPECT_EQ(recorder.runs, c.runs);
  }
}

TEST(RangeRendererTest, SortCellsGivesRowOrderAndKeepsEqualCells) {
  struct Case {
    std::vector<CellPos> cells;
    std::vector<CellPos> sorted;
  };
  for (const Case& c : std::vector<Case>{
           {{}, {}},
           {{{9, 9}}, {{9, 9}}},
           {{{3, 1}, {0, 2}, {1, 1}}, {{1, 1}, {3, 1}, {0, 2}}},
           {{{5, 0}, {2, 3}, {5, 0}, {255, 2}}, {{5, 0}, {5, 0}, {255, 2}, {2, 3}}},
       }) {
    std::vector<CellPos> cells = c.cells;
    SortCells(cells);
    EXPECT_EQ(cells, c.sorted);
  }
}

TEST(RangeRendererTest, TheBaseStartsAsATypeSeventySevenTaskWithoutInput) {
  RunRecorder base;
  EXPECT_EQ(base.GetTypeId(), RangeRenderer::kTypeId);
  EXPECT_FALSE(base.IsInputEnabled());
  EXPECT_EQ(base.priority, 50700);
  EXPECT_FLOAT_EQ(base.alpha, 1.0f);
  EXPECT_FALSE(base.IsHidden());
  base.SetAlpha(0.25f);
  EXPECT_FLOAT_EQ(base.alpha, 0.25f);
}

class CommandRangeRendererTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadTenUnitGrid(&folder_));
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    ResetMapConstants();
  }
  static std::vector<CellPos> Block(int16_t x0, int16_t y0, int16_t size) {
    std::vector<CellPos> cells;
    for (int16_t y = y0; y < y0 + size; ++y) {
      for (int16_t x = x0; x < x0 + size; ++x) cells.push_back({x, y});
    }
    return cells;
  }

  ScriptTest::DataFolder folder_;
  const std::array<float, 5> colour_{1.0f, 0.5f, 0.25f, 0.2f, 0.8f};
};

TEST_F(CommandRangeRendererTest, RunsFollowRowsAndOutlinesTraceTheBorderHolesIncluded) {
  struct Case {
    const char* name;
    std::vector<CellPos> cells;
    size_t runs, horizontal, vertical;
    size_t darkRuns;  // the overlay splits the list as given
  };
  std::vector<CellPos> ring = Block(4, 4, 3);
  ring.erase(ring.begin() + 4);  // the centre (5, 5)
  std::vector<CellPos> shuffled = Block(0, 0, 3);
  std::swap(shuffled.front(), shuffled.back());
  for (const Case& c : std::vector<Case>{
           {"3 x 3 block", Block(0, 0, 3), 3, 6, 6, 3},
           {"the block listed out of order", shuffled, 3, 6, 6, 5},
           {"ring around a hole", ring, 4, 8, 8, 4},
           {"one cell", {{7, 2}}, 1, 2, 2, 1},
           {"empty", {}, 0, 0, 0, 0},
       }) {
    SCOPED_TRACE(c.name);
    CommandRangeRenderer r(c.cells, colour_.data(), nullptr, 1.0f);
    EXPECT_EQ(r.GetRunCount(), c.runs);
    EXPECT_EQ(r.GetHorizontalOutlineCount(), c.horizontal);
    EXPECT_EQ(r.GetVerticalOutlineCount(), c.vertical);
    EXPECT_EQ(r.GetRippleCount(), 0u) << "no owner, no rings";
    EXPECT_EQ(r.GetDark().GetRunCount(), c.darkRuns);
    EXPECT_EQ(r.GetTypeId(), RangeRenderer::kTypeId);
    EXPECT_EQ(r.options,
              CommandRangeRenderer::kOptionOutlines | CommandRangeRenderer::kOptionPulse);
  }
}

// The fill fades in over 0.1 s through the root's timings, then swings
// between the low and high alpha once a second; without the pulse option
// it stays at the high alpha. Restart fades it in again.
TEST_F(CommandRangeRendererTest, TheFillFadesInThenPulsesOncePerSecond) {
  auto* pulsing = new CommandRangeRenderer(Block(0, 0, 2), colour_.data(), nullptr, 0.5f);
  auto* steady = new CommandRangeRenderer(Block(0, 0, 2), colour_.data(), nullptr, 1.0f);
  steady->options &= static_cast<uint8_t>(~CommandRangeRenderer::kOptionPulse);
  steady->SetAlpha(0.5f);
  registry_.AddTask(pulsing, Task::kPriorityLast);
  registry_.AddTask(steady, Task::kPriorityLast);
  RunRegistryFrame(0.0f, 0);
  EXPECT_FLOAT_EQ(pulsing->GetFillAlpha(), 0.0f) << "invisible right after construction";
  RunRegistryFrame(0.05f, 0);
  RunRegistryFrame(0.05f, 0);
  RunRegistryFrame(0.05f, 0);
  EXPECT_FLOAT_EQ(steady->GetFade(), 1.0f) << "full strength after 0.1 s";
  EXPECT_NEAR(steady->GetFillAlpha(), 0.8f * 0.5f, 1e-5f) << "high alpha x alpha";
  // The pulse rises from 0 to 1 over half a second and falls back.
  for (int i = 0; i < 7; ++i) RunRegistryFrame(0.05f, 0);  // 0.5 s in
  EXPECT_NEAR(pulsing->GetPulse(), 1.0f, 0.11f);
  EXPECT_NEAR(pulsing->GetFillAlpha(), 0.8f * 0.5f, 0.05f) << "the scaled high alpha";
  for (int i = 0; i < 10; ++i) RunRegistryFrame(0.05f, 0);  // 1.0 s in
  EXPECT_NEAR(pulsing->GetPulse(), 0.0f, 0.11f);
  EXPECT_NEAR(pulsing->GetFillAlpha(), 0.2f * 0.5f, 0.05f) << "the scaled low alpha";
  EXPECT_NEAR(steady->GetFillAlpha(), 0.4f, 1e-5f) << "no pulse: steady";

  steady->Restart();
  RunRegistryFrame(0.0f, 0);
  EXPECT_FLOAT_EQ(steady->GetFillAlpha(), 0.0f);
  RunRegistryFrame(0.05f, 0);
  RunRegistryFrame(0.06f, 0);
  RunRegistryFrame(0.0f, 0);
  EXPECT_NEAR(steady->GetFillAlpha(), 0.4f, 1e-5f);
}

// A renderer its owner deletes without ending leaves no timing behind.
TEST_F(CommandRangeRendererTest, DeletingARendererCancelsItsTimings) {
  {
    CommandRangeRenderer owned(Block(0, 0, 2), colour_.data(), nullptr, 1.0f);
    CommandAllRangeRenderer all(colour_.data(), 1.0f);
    RunRegistryFrame(0.05f, 0);
    EXPECT_TRUE(registry_.IsTimingActive(CommandRangeRenderer::kTimingPulse, &owned));
    EXPECT_TRUE(registry_.IsTimingActive(CommandAllRangeRenderer::kTimingPulse, &all));
  }
  RunRegistryFrame(0.05f, 0);
  RunRegistryFrame(0.05f, 0);
  EXPECT_EQ(registry_.GetTimingManager().GetActiveCount(), 0u);
}

// Without a current map the whole-map range frames cell (0, 0) alone.
TEST_F(CommandRangeRendererTest, TheWholeMapRangeWithoutAMapCoversCellZero) {
  CommandAllRangeRenderer all(colour_.data(), 1.0f);
  EXPECT_EQ(all.GetTypeId(), RangeRenderer::kTypeId);
  all.Update(TaskParam{});
  // No camera: the view is the empty rectangle at the origin, grown by two
  // cells and clipped to cell (0, 0).
  EXPECT_EQ(all.GetVisibleRect(), (std::array<float, 4>{0.0f, 0.0f, 10.0f, 10.0f}));
  all.Draw(TaskParam{});  // no 3-D layer: nothing drawn, nothing fails
}

}  // namespace
}  // namespace TMap
