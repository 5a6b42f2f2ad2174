#pragma once
// One frame of a screen task as the game's main loop runs it, for the
// screen tests: the layout manager takes the pointer's state first (its
// buttons fire their callbacks there), then the task updates with the pad
// bits of the frame and draws.

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "common/source/system/input/input.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/framewait.h"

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

// One frame with the pointer at (x, y): `pressed` pointer buttons newly
// down (and held), `released` let go, no pad button. `draw` draws the
// frame (on a display where the test's buttons must be hit where they are
// drawn). `held`: buttons still held down from an earlier frame.
inline void RunPointerFrame(BaseTaskHandler& task, float deltaTime, float x, float y,
                            uint32_t pressed, uint32_t released, const std::function<void()>& draw,
                            uint32_t held = 0) {
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  mouse.x = x;
  mouse.y = y;
  mouse.triggered = pressed;
  mouse.held = pressed | held;
  mouse.released = released;
  LayoutAnime::GetGlobalManager().Update(deltaTime, mouse);
  Input::ButtonState buttons{};
  TaskUpdateParam param;
  param.buttons = &buttons;
  param.mouse = &mouse;
  param.deltaTime = deltaTime;
  task.Update(param);
  draw();
}

// Runs `frame` until `done` holds or the wait is over: `timeout` of wall
// time and a least number of frames (native::testsupport::FrameWait). Wall
// time alone is not the bound either way: a screen that waits on loading in
// the background sees thousands of quick frames on a loaded machine before
// the loader gets its turn, and one that waits on its own animations needs
// its frames however slow they are. Past the first `quickFrames` each frame
// gives the other threads a millisecond.
inline bool RunFramesUntil(const std::function<bool()>& done, const std::function<void()>& frame,
                           std::chrono::seconds timeout = std::chrono::seconds(30),
                           int quickFrames = 600) {
  native::testsupport::FrameWait wait(timeout);
  for (int i = 0; !done(); ++i) {
    if (wait.Expired()) return false;
    if (i >= quickFrames) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frame();
  }
  return true;
}

}  // namespace testsupport
