#include "common/source/module/commonlayout/commonscrollbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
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

TEST_F(ScrollBarTest, TheWheelStepsARowWithinTheListWhileEnabled) {
  CommonScrollBar bar(0, 0.0f, 0.0f, 20, 5, 80.0f, 0.0f, 1.0f);
  // Wheel up at the top stays at 0; wheel down steps one row.
  Pointer().wheelDelta = 1.0f;
  EXPECT_EQ(bar.CheckInput().resultTop, 0);
  Pointer().wheelDelta = -1.0f;
  EXPECT_EQ(bar.CheckInput().resultTop, 1);
  bar.Update(15, 0.0f);
  EXPECT_EQ(bar.CheckInput().resultTop, 15) << "the last page";
  bar.enabled = false;
  bar.Update(3, 0.0f);
  EXPECT_EQ(bar.CheckInput().resultTop, 3) << "disabled: the wheel is ignored";
  bar.enabled = true;
  // All rows fit: the result is always 0.
  bar.SetRange(4, 5, 80.0f, 0.0f, 1.0f);
  EXPECT_EQ(bar.CheckInput().resultTop, 0);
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

// The bar on the screen, clicked and dragged with the pointer through the
// layout's buttons, as a list screen runs it: the layout manager takes the
// frame's pointer, the bar follows the list's top row, the list takes the
// bar's answer, and the bar's layout is drawn (where its buttons see the
// pointer).
class ScrollBarClickTest : public LayoutTest::ScreenTest {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;
  // 20 rows, 5 shown, 200 long at (100, 10): the track is 156 long, the
  // thumb 39, the thumb's travel 113, a row of drag 161 / 15.
  static constexpr float kX = 100.0f;
  static constexpr float kY = 10.0f;

  void SetUp() override {
    LayoutTest::ScreenTest::SetUp();
    if (IsSkipped()) return;
    Input::ClearMouseState(Pointer());
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    const std::string zip = LayoutSample::BuildScrollBarPackage();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              LayoutSample::kScrollBarLayoutName);
    for (int frame = 0; frame < 100 && !manager.IsPackageReady("scrollBar"); ++frame) {
      manager.UpdateNoInput(0.0f);
    }
    ASSERT_TRUE(manager.IsPackageReady("scrollBar"));
    bar_ = std::make_unique<CommonScrollBar>(10, kX, kY, 20, 5, 200.0f, 0.0f, 1.0f);
  }
  void ReleaseDeviceObjects() override {
    bar_.reset();
    LayoutAnime::GetGlobalManager().Release();
    Input::ClearMouseState(Pointer());
  }

  // One frame with the pointer at (x, y) and these buttons.
  void Step(float x, float y, uint32_t pressed = 0, uint32_t held = 0, uint32_t released = 0) {
    Input::MouseState mouse{};
    mouse.x = x;
    mouse.y = y;
    mouse.triggered = pressed;
    mouse.held = held | pressed;
    mouse.released = released;
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse);
    if (bar_ != nullptr) {
      bar_->Update(top_, kFrame);
      top_ = bar_->CheckInput().resultTop;
    }
    Frame([this] {
      if (bar_ != nullptr) {
        bar_->Draw();
      } else {
        LayoutAnime::GetGlobalManager().FindPackage("scrollBar")->Draw();
      }
    });
  }
  // Moves there, presses, releases, and lets the bar answer.
  void Click(float x, float y) {
    Step(x, y);
    Step(x, y, 1);
    Step(x, y, 0, 0, 1);
    Step(x, y);
  }
  // The middle of the thumb and the places above and below it on the track.
  float ThumbY() const { return kY + 24.0f + bar_->GetThumbOffset() + 39.0f / 2.0f; }
  float AboveThumbY() const { return kY + 22.0f + bar_->GetThumbOffset() / 2.0f; }
  float BelowThumbY() const { return kY + 24.0f + bar_->GetThumbOffset() + 39.0f + 2.0f; }

  std::unique_ptr<CommonScrollBar> bar_;
  int32_t top_ = 0;
};

TEST_F(ScrollBarClickTest, ArrowsTrackAndThumbScrollTheList) {
  const float x = kX + 8.0f;
  const float up = kY + 11.0f;
  const float down = kY + 178.0f + 11.0f;
  Step(x, up);
  Click(x, down);
  EXPECT_EQ(top_, 1) << "a click on the lower arrow: one row";
  Click(x, down);
  Click(x, up);
  EXPECT_EQ(top_, 1);

  // A held arrow steps every frame it stays held.
  Step(x, down, 1);
  Step(x, down, 0, 1);
  Step(x, down, 0, 1);
  Step(x, down, 0, 0, 1);
  Step(x, down);
  EXPECT_EQ(top_, 4);

  // The track below and above the thumb: a page (5 rows) each.
  Click(x, BelowThumbY());
  EXPECT_EQ(top_, 9);
  Click(x, AboveThumbY());
  EXPECT_EQ(top_, 4);

  // The thumb follows the pointer by its travel; past the end it stops at
  // the last page, and releasing keeps the list where it is.
  const float row = (200.0f - 39.0f) / 15.0f;
  const float grab = ThumbY();
  Step(x, grab);
  Step(x, grab, 1);
  Step(x, grab + 3.0f * row, 0, 1);
  EXPECT_EQ(top_, 7);
  Step(x, grab + 2.0f * row, 0, 1);
  EXPECT_EQ(top_, 6);
  Step(x, grab + 40.0f * row, 0, 1);
  EXPECT_EQ(top_, 15);
  Step(x, grab + 40.0f * row, 0, 0, 1);
  Step(x, up);
  EXPECT_EQ(top_, 15);
  EXPECT_FALSE(bar_->GetState().flags & CommonScrollBar::kDragging);
  Click(x, down);
  EXPECT_EQ(top_, 15) << "nothing below the last page";

  // Disabled, the bar takes no clicks.
  bar_->enabled = false;
  Click(x, up);
  EXPECT_EQ(top_, 15);
  bar_->enabled = true;
  Click(x, up);
  EXPECT_EQ(top_, 14);
}

// A bar assigned over or gone leaves the shared layout to the next bar:
// the clicks reach the bar that was updated last, and never one that is
// gone.
TEST_F(ScrollBarClickTest, TheSharedLayoutServesTheBarThatRunsIt) {
  const float x = kX + 8.0f;
  const float down = kY + 178.0f + 11.0f;
  Step(x, down);
  *bar_ = CommonScrollBar(10, kX, kY, 30, 5, 200.0f, 0.0f, 1.0f);
  Click(x, down);
  EXPECT_EQ(top_, 1);
  EXPECT_EQ(bar_->GetTotal(), 30);

  CommonScrollBar other(10, kX, kY, 20, 5, 200.0f, 0.0f, 1.0f);
  other.Update(0, 0.0f);
  bar_->Update(top_, 0.0f);  // the list's own bar takes the layout back
  Click(x, down);
  EXPECT_EQ(top_, 2);
  EXPECT_EQ(other.CheckInput().resultTop, 0) << "the other bar got nothing";

  bar_.reset();
  Click(x, down);  // the layout is drawn and clicked without its bar
}

}  // namespace
