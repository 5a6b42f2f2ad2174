#pragma once
// One frame of the captured-units panel, for the tests of the panel and of
// the screens built on it.

#include <cstdint>

#include "common/source/module/commonlayout/capturelist.h"
#include "common/source/system/input/input.h"
#include "common/source/system/task/basetaskhandler.h"

namespace CaptureListSupport {

// One frame of 1/30 s with `pad` newly pressed (and repeating) and the
// pointer buttons `pointer` newly pressed; the panel's answer.
inline bool Step(CommonLayout::CaptureList& panel, uint32_t pad = 0, uint32_t pointer = 0) {
  Input::ButtonState buttons{};
  buttons.triggered = buttons.repeat = pad;
  Input::MouseState mouse{};
  mouse.triggered = pointer;
  TaskUpdateParam param{&buttons, &mouse, 1.0f / 30.0f};
  return panel.Update(&param);
}

}  // namespace CaptureListSupport
