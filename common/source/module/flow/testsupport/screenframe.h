#pragma once
// One frame of a screen task as the game's main loop runs it, for the
// screen tests: the layout manager takes the pointer's state first (its
// buttons fire their callbacks there), then the task updates with the pad
// bits of the frame and draws.

#include <cstdint>

#include "common/source/system/input/input.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace testsupport {

// `pressed`: pad bits newly pressed this frame (also held and repeating);
// `pointer`: pointer buttons newly pressed this frame.
inline void RunScreenFrame(BaseTaskHandler& task, float deltaTime, uint32_t pressed = 0,
                           uint32_t pointer = 0) {
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  mouse.triggered = pointer;
  LayoutAnime::GetGlobalManager().Update(deltaTime, mouse);
  Input::ButtonState buttons{};
  buttons.triggered = pressed;
  buttons.repeat = pressed;
  buttons.held = pressed;
  TaskUpdateParam param;
  param.buttons = &buttons;
  param.mouse = &mouse;
  param.deltaTime = deltaTime;
  task.Update(param);
  task.Draw();
}

}  // namespace testsupport
