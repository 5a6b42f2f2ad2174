#pragma once
// A click on one of a scroll bar's buttons for the tests of the screens
// that own a bar: the pointer goes down and up again in the middle of the
// button, and the button handles it as it does when the layout draws it
// under the pointer (its hit test, its press, hold and click callbacks).
// The pointer record is restored afterwards.

#include <gtest/gtest.h>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace ScrollBarSupport {

// `button`: "UpButton", "DownButton", "FrameButton", "LowerBarButton" or
// "BarButton" of the bar's layout. The bar must have been updated once
// (which installs its callbacks).
inline void Click(CommonLayout::CommonScrollBar* bar, const char* button) {
  LayoutAnime::LayAniPackage* package = bar->GetPackage();
  ASSERT_NE(package, nullptr);
  auto* node = package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(package->GetName(), button);
  ASSERT_NE(node, nullptr) << button;
  LayoutAnime::PointerInputState& pointer = LayoutAnime::GetPointerInputState();
  const LayoutAnime::PointerInputState saved = pointer;
  // A hit rectangle of no extent along the bar still takes its start.
  LayoutAnime::Rect r = node->GetLocalHitRect();
  r.right = r.right > r.left ? r.right : r.left + 1.0f;
  r.bottom = r.bottom > r.top ? r.bottom : r.top + 1.0f;
  Input::MouseState mouse{};
  mouse.x = (r.left + r.right) * 0.5f;
  mouse.y = (r.top + r.bottom) * 0.5f;
  pointer.previous[0] = mouse.x;
  pointer.previous[1] = mouse.y;
  mouse.triggered = mouse.held = 1;
  pointer.current = mouse;
  node->UpdatePointer(r);
  mouse.triggered = mouse.held = 0;
  mouse.released = 1;
  pointer.current = mouse;
  node->UpdatePointer(r);
  pointer = saved;
}

}  // namespace ScrollBarSupport
