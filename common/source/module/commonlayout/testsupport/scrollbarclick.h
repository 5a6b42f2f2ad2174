#pragma once
// A click on one of a scroll bar's buttons for the tests of the screens
// that own a bar (see LayoutTest::ClickButton).

#include <gtest/gtest.h>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/testsupport/buttonclick.h"

namespace ScrollBarSupport {

// `button`: "UpButton", "DownButton", "FrameButton", "LowerBarButton" or
// "BarButton" of the bar's layout. The bar must have been updated once
// (which installs its callbacks).
inline void Click(CommonLayout::CommonScrollBar* bar, const char* button) {
  LayoutAnime::LayAniPackage* package = bar->GetPackage();
  ASSERT_NE(package, nullptr);
  LayoutTest::ClickButton(package, package->GetName(), button);
}

}  // namespace ScrollBarSupport
