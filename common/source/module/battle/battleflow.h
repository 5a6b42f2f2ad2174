#pragma once
// The battle's scene flow: the scenes a battle plays, the loader threads
// that load them one scene ahead of the one on screen, and the phase
// machine the battle task runs (first load, play, result, abort, exit,
// end). Main thread only, except the loader threads, which the phases
// start and wait for through the loader-busy flag.

#include <cstdint>

#include "common/source/module/battle/scenerequest.h"

namespace Input {
struct ButtonState;
struct MouseState;
}  // namespace Input

namespace Btl {

// Longest wait of a loader thread for a loaded scene to report ready; a
// scene that is not ready by then counts as failed.
inline constexpr int kSceneReadyTimeoutMs = 10000;

// The skip input: bit 8 of the newly pressed buttons, or a released mouse
// button 0 or 1.
bool IsSkipPressed(const Input::ButtonState* buttons, const Input::MouseState* mouse);

// The flow of the running battle (one at a time) over the slate's scene
// files in play order. The slate outlives the flow; the flow advances each
// record's `currentFile` as it loads the record's files. A scene file that
// cannot be loaded is skipped with one line; a battle none of whose scenes
// loads ends without playing.
void BeginBattleFlow(Slate* slate);
// One frame; true once the flow has ended. Reads the skip input.
bool UpdateBattleFlow(float dt, const Input::ButtonState* buttons, const Input::MouseState* mouse);
void DrawBattleFlow();
// The running battle's counter wipe: -1 idle (or no wipe), 0 closing,
// 1 covering the screen, 2 opening.
int32_t GetCounterWipeState();
// What the running battle's scenes reported for its display: the hits per
// unit index of the scene on screen (scenes of kind 3, 4, 7 and 10 count
// them; the result stops the counting), the last UI trigger kind and
// whether the result was reported. The battle's start clears it.
struct SceneReport {
  static constexpr int kUnits = 10;
  int32_t hits[kUnits] = {};
  int32_t lastShot = 0;
  int32_t uiTrigger = 0;
  bool resultShown = false;
};
const SceneReport& GetSceneReport();
// What the scene players report, recorded (the HUD hears it too): a hit
// (shot number, then unit index), the result (once per battle; the result
// and abort phases report it too) and a UI trigger of a kind (none for
// kind 0, a group battle or HUD mode 2).
void RecordSceneHit(int shotNo, int unitIndex);
int RecordSceneResult();
void RecordSceneUiTrigger(int kind);

// Runs abort, exit and end to completion, one idle frame per step (the
// battle task is removed early, or the flow has ended already).
void FinishBattleFlow();

}  // namespace Btl
