#pragma once
// The map's first-time explanations: any map task that wants to explain
// something asks whether that tutorial has been seen and, when not, asks
// for it. The requests wait in one global first-in first-out queue that the
// tutorial dialog (type 146) shows one after another; the queue outlives
// the dialog and the map, so an id left in it is shown by the next dialog
// that runs. Whether a tutorial was seen is its seen bit in the campaign's
// progress words (database/tutorialflags.h), saved with the game.
//
// The dialog itself stands on the common tutorial viewer, above this
// library: the map's set-up installs its maker (SetTutorialDialogFactory).
// Without a maker a request only queues. Main thread only.

#include <cstdint>
#include <deque>

namespace TMap {

class Task;

namespace TaskType {
inline constexpr uint16_t kTutorialList = 145;
inline constexpr uint16_t kTutorialDialog = 146;
inline constexpr uint16_t kTutorialFromScript = 147;
}  // namespace TaskType

// The pending tutorial ids, oldest first. It holds an id twice when it was
// asked for twice: the requests do not test what is queued.
std::deque<int32_t>& TutorialQueue();

// The seen bit of the tutorial; false for an id the tutorial table lacks.
bool IsTutorialShown(int32_t id);

// Appends the id to the queue and, when no tutorial dialog is live on the
// running map, adds one after the live tasks. It neither tests the seen bit
// nor what is queued: callers test IsTutorialShown first.
void RequestTutorial(int32_t id);

// A tutorial dialog for a caller that runs it among its own tasks: the id
// is queued at once (unless 0) and the dialog shows the queue when it
// runs. Null without a maker; the id then waits in the queue.
Task* MakeTutorialDialog(int32_t id);

// Makes a tutorial dialog that shows the queue (null: none is made).
using TutorialDialogFactory = Task* (*)();
void SetTutorialDialogFactory(TutorialDialogFactory factory);

}  // namespace TMap
