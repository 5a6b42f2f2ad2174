#pragma once
// The frame records and the two pumps that keep the program alive while
// main-thread code waits inside a frame.

#include <cstddef>
#include <cstdint>
#include <functional>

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

namespace Game {

// A screen that runs frames of its own inside one frame of the game loop,
// taking input there (the folder picker's modal loop), begins each of them
// with BeginModalFrame. A replayed run sets the hook: it counts those
// frames as frames of its own, on its fixed step, and gives them the
// script's input. Without a hook it does nothing. A hook that is replaced
// should be kept and called by its replacement.
void SetModalFrameHook(std::function<void()> hook);
const std::function<void()>& GetModalFrameHook();
void BeginModalFrame();

}  // namespace Game

namespace Game {

// What was begun and has not ended: file reads (held, queued or in
// flight), decompressions, worker jobs counted by dav::BeginAsyncWork, and
// jobs queued for the main thread.
struct BegunWork {
  size_t reads = 0;
  size_t decompressions = 0;
  int32_t jobs = 0;
  size_t mainThreadJobs = 0;
  bool IsNone() const {
    return reads == 0 && decompressions == 0 && jobs == 0 && mainThreadJobs == 0;
  }
};

// What is under way now, without waiting or starting anything.
BegunWork CountBegunWork();

// Between two frames, on the main thread: waits until the loads and
// worker jobs begun so far have ended and the jobs they handed to the main
// thread have run. Loads held back to the frame's end start first, and
// main-thread jobs are run while waiting (a worker may wait for what it
// handed over), so that the next frame sees every result the work begun
// before it will give. Work that has not ended after `limitMs` ends the
// wait: false, with what is left in `left` (also set on success).
bool AwaitBegunWork(int64_t limitMs, BegunWork* left);

}  // namespace Game
