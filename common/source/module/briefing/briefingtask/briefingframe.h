#pragma once
// A menu screen's frame as the common panels read it. Kept apart from the
// framework header, which most of the game includes, so that only the
// screens that hand their frame on depend on it.

#include "common/source/module/briefing/briefingtask/briefingtaskmanager.h"
#include "common/source/system/task/basetaskhandler.h"

namespace BriefingTask {

// The screen's own input and frame time as a task update argument (blank
// input while the screen is not active; a blank frame for null). The
// pointers lead into `param`, which must outlive the result.
inline TaskUpdateParam FrameParam(const BriefingTaskParam* param) {
  TaskUpdateParam frame;
  if (param == nullptr) return frame;
  frame.buttons = &param->buttons;
  frame.mouse = &param->mouse;
  frame.deltaTime = param->deltaTime;
  return frame;
}

}  // namespace BriefingTask
