#pragma once
// The frame records and the two pumps that keep the program alive while
// main-thread code waits inside a frame.

#include "common/source/system/input/inputstate.h"

namespace Game {

// One frame of 59.94 Hz in seconds (bits 0x3C88AB7C); input time is
// counted in these units.
inline constexpr float kFrameUnit = 0.016683333f;
// Main-thread jobs start only while the frame is younger than this.
inline constexpr float kJobBudgetSeconds = 0.013f;

// The frame's button and pointer records, rewritten by every input update.
Input::ButtonState& FrameButtons();
Input::MouseState& FrameMouse();

}  // namespace Game

// One idle frame, called in a loop by every synchronous wait on the main
// thread: input, middleware, window messages, sound, platform callbacks
// and main-thread jobs go on; sleeps at most to the end of the frame that
// the last GameUpdate started. Never updates or draws tasks. The input it
// reads is kept for the next frame (Input::UpdateIdle): the frame records
// stay those of the waiting frame.
void WaitFrame();

// The lighter pump used while cancellations wait for work in flight: no
// input, no sleep, one main-thread job at most.
void PumpServices();
