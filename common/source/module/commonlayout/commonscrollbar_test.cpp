#include "common/source/module/commonlayout/commonscrollbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using CommonLayout::CommonScrollBar;

// The frame's pointer record as the layout manager publishes it.
Input::MouseState& Pointer() { return LayoutAnime::GetPointerInputState().current; }

class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override { Input::ClearMouseState(Pointer()); }
  void TearDown() override { Input::ClearMouseState(Pointer()); }
};

TEST_F(ScrollBarTest, ThumbLengthFollowsTheShareOfVisibleRows) {
  struct Case {
    int total, visible;
    float length, minThumb, thumb, keptLength;
  } cases[] = {
      {10, 5, 80.0f, 0.0f, 18.0f, 80.0f},   // 36 / 10 * 5
      {10, 5, 80.0f, 20.0f, 20.0f, 80.0f},  // raised to the minimum
      {5, 5, 80.0f, 0.0f, 36.0f, 80.0f},    // all fits: full track
      {3, 8, 80.0f, 0.0f, 36.0f, 80.0f},    // fewer rows than room
      {0, 5, 80.0f, 0.0f, 36.0f, 80.0f},    // empty list
      {10, 0, 80.0f, 0.0f, 36.0f, 80.0f},   // no rows shown
      {12, 6, 328.0f, 12.0f, 142.0f, 328.0f},
      {10, 5, -1.0f, 0.0f, 18.0f, 80.0f},  // negative length keeps the current one
  };
  for (const Case& c : cases) {
    CommonScrollBar bar;
    bar.SetRange(c.total, c.visible, c.length, c.minThumb, 1.0f);
    EXPECT_FLOAT_EQ(bar.GetThumbLength(), c.thumb) << c.total << "/" << c.visible;
    EXPECT_FLOAT_EQ(bar.GetLength(), c.keptLength);
    EXPECT_EQ(bar.GetState().pageSize, c.visible);
    EXPECT_TRUE(bar.dirty);
    // No division by zero anywhere: the offset is finite at any top.
    bar.Update(3, 0.0f);
    EXPECT_TRUE(std::isfinite(bar.GetThumbOffset()));
    EXPECT_GE(bar.CheckInput().resultTop, 0);
  }
}

TEST_F(ScrollBarTest, RowPageAndWheelRequestsMoveTheTopWithinTheList) {
  CommonScrollBar bar(0, 0.0f, 0.0f, 20, 5, 80.0f, 0.0f, 1.0f);
  // Wheel up at the top stays at 0; wheel down steps one row.
  Pointer().wheelDelta = 1.0f;
  EXPECT_EQ(bar.CheckInput().resultTop, 0);
  Pointer().wheelDelta = -1.0f;
  EXPECT_EQ(bar.CheckInput().resultTop, 1);
  Pointer().wheelDelta = 0.0f;

  // A request of a button other than exactly the first is ignored.
  bar.Update(12, 0.0f);
  bar.OnLowerFrameHold(2);
  bar.OnLowerFrameHold(3);
  EXPECT_EQ(bar.CheckInput().resultTop, 12);
  // Page down near the end stops at total - visible.
  bar.OnLowerFrameHold(1);
  EXPECT_EQ(bar.CheckInput().resultTop, 15);
  // The request was used up (no repeat pulse): the next check stays.
  EXPECT_EQ(bar.CheckInput().resultTop, 12);

  // One request is applied per check, rows before pages; a held button
  // keeps its request while the pointer's repeat pulses it.
  bar.OnUpHold(1);
  bar.OnFrameHold(1);
  Pointer().repeat = 1;
  EXPECT_EQ(bar.CheckInput().resultTop, 11);
  EXPECT_EQ(bar.CheckInput().resultTop, 11);
  Pointer().repeat = 0;
  EXPECT_EQ(bar.CheckInput().resultTop, 11);  // the row request ends here
  EXPECT_EQ(bar.CheckInput().resultTop, 7);   // then the page request
  EXPECT_EQ(bar.CheckInput().resultTop, 12);

  // Disabled: requests and the wheel are ignored.
  bar.enabled = false;
  bar.OnDownHold(1);
  Pointer().wheelDelta = -1.0f;
  EXPECT_EQ(bar.CheckInput().resultTop, 12);
  bar.enabled = true;
  Pointer().wheelDelta = 0.0f;
  EXPECT_EQ(bar.CheckInput().resultTop, 12);

  // All rows fit: the result is always 0.
  bar.SetRange(4, 5, 80.0f, 0.0f, 1.0f);
  bar.OnDownHold(1);
  EXPECT_EQ(bar.CheckInput().resultTop, 0);
}

TEST_F(ScrollBarTest, DraggingTheThumbByItsTravelCoversTheList) {
  CommonScrollBar bar(0, 0.0f, 0.0f, 10, 5, 80.0f, 0.0f, 1.0f);  // thumb 18, travel 62
  Pointer().x = 10.0f;
  Pointer().y = 100.0f;
  bar.OnBarPress(1);
  EXPECT_TRUE(bar.GetState().flags & CommonScrollBar::kDragging);
  Pointer().y = 100.0f + 62.0f;
  EXPECT_EQ(bar.CheckInput().resultTop, 5);
  Pointer().y = 100.0f + 62.0f / 5.0f * 2.0f;
  EXPECT_EQ(bar.CheckInput().resultTop, 2);
  Pointer().y = -500.0f;  // far above: clamped
  EXPECT_EQ(bar.CheckInput().resultTop, 0);
  // A second press during the drag does not restart it.
  bar.Update(3, 0.0f);
  bar.OnBarPress(1);
  Pointer().y = 100.0f + 62.0f;
  EXPECT_EQ(bar.CheckInput().resultTop, 5);
  // Releasing the first button ends the drag where the list is.
  Pointer().released = 1;
  EXPECT_EQ(bar.CheckInput().resultTop, 3);
  EXPECT_FALSE(bar.GetState().flags & CommonScrollBar::kDragging);
  Pointer().released = 0;
  EXPECT_EQ(bar.CheckInput().resultTop, 3);

  // A list with nothing to scroll keeps the top where the drag began.
  CommonScrollBar fits(0, 0.0f, 0.0f, 3, 5, 80.0f, 0.0f, 1.0f);
  fits.OnBarPress(1);
  Pointer().y = 400.0f;
  EXPECT_EQ(fits.CheckInput().resultTop, 0);
}

class ScrollBarLayoutTest : public ScrollBarTest {
 protected:
  void SetUp() override {
    ScrollBarTest::SetUp();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    const std::string zip = LayoutSample::BuildScrollBarPackage();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              LayoutSample::kScrollBarLayoutName);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady("scrollBar"); ++frame) {
      manager.UpdateNoInput(0.0f);
    }
    package_ = manager.FindPackage("scrollBar");
    ASSERT_NE(package_, nullptr);
    ASSERT_TRUE(package_->IsReady());
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    ScrollBarTest::TearDown();
  }
  LayoutAnime::LayoutNodeBase* Node(const char* name) {
    return package_->GetNodeBase("scrollBar", name);
  }
  float Alpha(const char* name) { return Node(name)->GetColor().a; }

  LayoutAnime::LayAniPackage* package_ = nullptr;
};

TEST_F(ScrollBarLayoutTest, TheSharedBarIsLaidOutAlongItsLengthAtTheTopRow) {
  CommonScrollBar bar(4800, 900.0f, 120.0f, 20, 5, 200.0f, 0.0f, 1.5f);
  // Track 156; thumb 156 / 20 * 5 = 39; travel for the thumb 156 - 4 - 39.
  bar.Update(0, 0.0f);
  EXPECT_FALSE(bar.dirty);
  EXPECT_EQ(Node("Root")->GetPriority(), 4800);
  EXPECT_FLOAT_EQ(Node("Root")->GetPosition().x, 900.0f);
  EXPECT_FLOAT_EQ(Node("Root")->GetPosition().y, 120.0f);
  EXPECT_FLOAT_EQ(Node("Root")->GetScale().x, 1.5f);
  EXPECT_FLOAT_EQ(Node("Down")->GetPosition().y, 178.0f);
  EXPECT_FLOAT_EQ(package_->GetNodeFillRect("scrollBar", "BarRect")->GetSize().height, 39.0f);
  EXPECT_FLOAT_EQ(Node("Bar")->GetPosition().y, 24.0f);
  EXPECT_FLOAT_EQ(Node("LowerBarButton")->GetPosition().y, 39.0f);

  EXPECT_FLOAT_EQ(package_->GetNodeSprite("scrollBar", "BaseTex")->GetSize().height, 200.0f);
  EXPECT_FLOAT_EQ(package_->GetNodeSprite("scrollBar", "FrameTex")->GetSize().height, 156.0f);
  auto hit = [this](const char* name) {
    return package_->GetNodeButton("scrollBar", name)->GetLocalHitRect();
  };
  EXPECT_FLOAT_EQ(hit("BarButton").bottom - hit("BarButton").top, 39.0f);
  EXPECT_FLOAT_EQ(hit("BarButton").right - hit("BarButton").left, 12.0f);
  // The frame above the thumb is empty at the top; the frame below it
  // reaches the end of the track.
  EXPECT_FLOAT_EQ(hit("FrameButton").bottom - hit("FrameButton").top, 0.0f);
  EXPECT_FLOAT_EQ(hit("LowerBarButton").bottom - hit("LowerBarButton").top, 117.0f);

  bar.Update(15, 0.0f);  // the last page: the thumb at the end of its travel
  EXPECT_FLOAT_EQ(bar.GetThumbOffset(), 113.0f);
  EXPECT_FLOAT_EQ(Node("Bar")->GetPosition().y, 137.0f);
  EXPECT_FLOAT_EQ(hit("FrameButton").bottom - hit("FrameButton").top, 113.0f);
  EXPECT_FLOAT_EQ(hit("LowerBarButton").bottom - hit("LowerBarButton").top, 4.0f);

  // The arrows pulse (0.4 .. 1.0 over 1.5 s) only towards more rows.
  EXPECT_FLOAT_EQ(Alpha("Down"), 1.0f);
  bar.Update(15, 0.375f);  // a quarter period: the pulse's top
  EXPECT_NEAR(Alpha("Up"), 1.0f, 1e-3f);
  bar.Update(15, 0.75f);  // three quarters: its bottom
  EXPECT_NEAR(Alpha("Up"), 0.4f, 1e-3f);
  EXPECT_FLOAT_EQ(Alpha("Down"), 1.0f);
  bar.Update(0, 0.0f);
  EXPECT_FLOAT_EQ(Alpha("Up"), 1.0f);
  EXPECT_NEAR(Alpha("Down"), 0.4f, 1e-3f);

  // The owner's alpha applies every frame; a moved bar is laid out again
  // only when marked dirty.
  bar.alpha = 0.25f;
  bar.x = 10.0f;
  bar.Update(0, 0.0f);
  EXPECT_FLOAT_EQ(Alpha("Root"), 0.25f);
  EXPECT_FLOAT_EQ(Node("Root")->GetPosition().x, 900.0f);
  bar.dirty = true;
  bar.Update(0, 0.0f);
  EXPECT_FLOAT_EQ(Node("Root")->GetPosition().x, 10.0f);

  // Everything fits: hidden, unless the owner wants it shown anyway.
  bar.SetRange(5, 5, -1.0f, 0.0f, 1.0f);
  bar.Update(0, 0.0f);
  EXPECT_FLOAT_EQ(Alpha("Root"), 0.0f);
  bar.hideWhenAllFits = false;
  bar.Update(0, 0.0f);
  EXPECT_FLOAT_EQ(Alpha("Root"), 0.25f);
}

}  // namespace
