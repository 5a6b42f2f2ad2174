#pragma once
// A click on a named button of a layout, for the tests of the screens that
// bind its callbacks: the pointer goes down and up again in the middle of
// the button, and the button handles it as it does when the layout draws
// it under the pointer (its hit test, and its enter, press, hold, click and
// release callbacks). The pointer record is restored afterwards.
//
// A button inside a loop is drawn once per repetition, each at its own
// place: only a draw of its package tells the repetitions apart, so those
// buttons are clicked by drawing.

#include <gtest/gtest.h>

#include <cstdint>

#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace LayoutTest {

// Clicks `button` of `layout` in `package` with the pointer buttons `mask`.
inline void ClickButton(LayoutAnime::LayAniPackage* package, const char* layout, const char* button,
                        uint32_t mask = 1) {
  ASSERT_NE(package, nullptr);
  auto* node = package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(layout, button);
  ASSERT_NE(node, nullptr) << button;
  LayoutAnime::PointerInputState& pointer = LayoutAnime::GetPointerInputState();
  const LayoutAnime::PointerInputState saved = pointer;
  // A hit rectangle of no extent still takes its start.
  LayoutAnime::Rect r = node->GetLocalHitRect();
  r.right = r.right > r.left ? r.right : r.left + 1.0f;
  r.bottom = r.bottom > r.top ? r.bottom : r.top + 1.0f;
  Input::MouseState mouse{};
  mouse.x = (r.left + r.right) * 0.5f;
  mouse.y = (r.top + r.bottom) * 0.5f;
  pointer.previous[0] = mouse.x;
  pointer.previous[1] = mouse.y;
  mouse.triggered = mouse.held = mask;
  pointer.current = mouse;
  node->UpdatePointer(r);
  mouse.triggered = mouse.held = 0;
  mouse.released = mask;
  pointer.current = mouse;
  node->UpdatePointer(r);
  pointer = saved;
}

}  // namespace LayoutTest
