#pragma once
// The whole game runs on the main thread inside GameMain: start-up, passes
// of the frame loop over the task tree, and shutdown.

#include <functional>
#include <memory>

#include "common/source/system/input/inputstate.h"

class BaseTaskHandler;

// Start-up in its fixed order; a fatal step sets the quit flag and stops.
void GameInitialize();
// Shutdown in its fixed order; safe after a failed or partial start-up.
// Runs once per GameInitialize: a second call does nothing (the exit
// hook of the process calls it too, see native/processexit.h).
void GameFinalize();

// Start-up, passes while the quit flag is clear, shutdown.
void GameMain();

// Start of a pass: clears the frame records, adds a fresh root task named
// "RootTask" with priority 1, installs the crash handler, takes the frame
// start.
void GameBeginLoop();
// One frame's update; true leaves the pass (quit or soft reset).
bool GameUpdate();
// One frame's draw; one not `seen` is built and paced as usual, but not
// rendered to the window (a caller that needs no picture of it).
void GameDraw(bool seen = true);
// Teardown between passes: three idle frames, every task ended, sounds
// stopped, pending work cancelled, non-resident layouts dropped, banner.
void GameEndLoop();

// The start-up and shutdown steps and the steps of the pass teardown,
// numbered in their fixed orders; a trace (tests) is told of every step as
// it begins. Teardown steps: 1 three idle frames, 2 now-loading overlay
// reset, 3 crash log closed, 4 every task ended, 5 music stopped, 6 sound
// effects stopped, 7 voices stopped, 8 file requests cancelled, 9 queued
// decompressions cancelled, 10 non-resident layouts dropped, 11 banner.
enum class ServicePhase { kStart, kStop, kTeardown };
using ServiceTrace = std::function<void(ServicePhase, int step)>;
void SetServiceTrace(ServiceTrace trace);
// Tells the trace that a step begins.
void TraceServiceStep(ServicePhase phase, int step);

// Fatal and audio start-up errors are shown in a modal message box; a
// handler (tests) takes the caption and text instead.
using ErrorBoxHandler = std::function<void(const char* caption, const char* text)>;
void SetErrorBoxHandler(ErrorBoxHandler handler);

// Replaces what GameBeginLoop adds as the root task (tests run their own
// task in place of the scene switcher); an empty function restores it.
void SetRootTaskFactory(std::function<BaseTaskHandler*()> factory);

namespace SoftReset {

// Held mask that fires the reset: Start, Left1 and Right1 and no other.
inline constexpr uint32_t kCombination = 0x00000C02;
inline constexpr const char* kBanner =
    "================================  SOFT RESET  ================================\n";

// The soft-reset rule for one frame. Updates the latch and progress word
// 141; true when the pass must end.
bool Check(const Input::ButtonState& buttons, bool enabled, uint8_t& latch);

// The one-shot latch of the running program.
uint8_t& Latch();

}  // namespace SoftReset
