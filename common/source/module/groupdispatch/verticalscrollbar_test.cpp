#include "common/source/module/groupdispatch/verticalscrollbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/testsupport/scrollbarclick.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace GroupDispatch {
namespace {

// Twenty rows, five in view: tops 0..15.
class Rows final : public IVerticalScrollBar {
 public:
  int GetTopIndex() const override { return top_; }
  void ScrollUp() override { SetTopIndex(top_ - 1); }
  void ScrollDown() override { SetTopIndex(top_ + 1); }
  void SetTopIndex(int index) override { top_ = std::clamp(index, 0, 15); }

 private:
  int top_ = 5;
};

Input::MouseState Wheel(float delta) {
  Input::MouseState pointer{};
  Input::ClearMouseState(pointer);
  pointer.wheelDelta = delta;
  return pointer;
}

TEST(GroupDispatchScrollList, TheWheelAndTheBarScrollTheListAndTheBarFollows) {
  // The shared bar's layout, for its arrows and frame.
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  manager.ResetTextureCache();
  const std::string zip = LayoutSample::BuildScrollBarPackage();
  manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                            LayoutSample::kScrollBarLayoutName);
  for (int frame = 0; frame < 100 && !manager.IsPackageReady("scrollBar"); ++frame)
    manager.UpdateNoInput(0.0f);
  ASSERT_TRUE(manager.IsPackageReady("scrollBar"));
  struct Release {
    ~Release() { LayoutAnime::GetGlobalManager().Release(); }
  } release;
  CommonLayout::CommonScrollBar bar(0, 0.0f, 0.0f, 20, 5, 200.0f, 12.0f, 1.0f);
  Rows rows;
  const Input::MouseState still = Wheel(0.0f);
  EXPECT_FALSE(ScrollListByInput(&still, &bar, nullptr));
  EXPECT_FALSE(ScrollListByInput(&still, &bar, &rows)) << "nothing asked";
  EXPECT_FALSE(ScrollListByInput(&still, nullptr, &rows));

  const Input::MouseState away = Wheel(1.0f);
  EXPECT_TRUE(ScrollListByInput(&away, &bar, &rows));
  EXPECT_EQ(rows.GetTopIndex(), 4);
  EXPECT_EQ(bar.GetTop(), 4);
  const Input::MouseState towards = Wheel(-2.0f);
  EXPECT_TRUE(ScrollListByInput(&towards, nullptr, &rows));
  EXPECT_EQ(rows.GetTopIndex(), 5);

  // The bar's arrows (a request the bar drops once the pointer stops
  // repeating) and its frame.
  ScrollBarSupport::Click(&bar, "DownButton");
  EXPECT_TRUE(ScrollListByInput(&still, &bar, &rows));
  EXPECT_EQ(rows.GetTopIndex(), 6);
  EXPECT_EQ(bar.GetTop(), 6);
  ScrollBarSupport::Click(&bar, "FrameButton");
  EXPECT_TRUE(ScrollListByInput(&still, &bar, &rows));
  EXPECT_EQ(rows.GetTopIndex(), 5);
  EXPECT_FALSE(ScrollListByInput(&still, &bar, &rows)) << "the request was used up";
}

}  // namespace
}  // namespace GroupDispatch
