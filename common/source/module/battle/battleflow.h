#pragma once
// The battle's scene flow: the scenes a battle plays, the loader threads
// that load them one scene ahead of the one on screen, and the phase
// machine the battle task runs (first load, play, result, abort, exit,
// end). Main thread only, except the loader threads, which the phases
// start and wait for through the loader-busy flag.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/battle/battlepreset.h"
#include "common/source/module/battle/scene/scenerecord.h"

namespace Input {
struct ButtonState;
struct MouseState;
}  // namespace Input

namespace Btl {

// One scene file to play with the record its player is built on.
struct BattleScene {
  std::string path;
  Scene::SceneRecord record;
};

// The action scene every unit of the sample data has; the scenes of a
// battle are its units' scenes of this name until the battle's own scene
// choice exists.
inline constexpr const char* kUnitSceneName = "t_sample";

// The scenes of a set-up block: for side 0 and then side 1, the first
// unit's action scene (the mirrored variant for side 1 where the data has
// one), left out when the file is not in the data folder.
std::vector<BattleScene> ScenesFromPreset(const BattlePreset& preset);

// Longest wait of a loader thread for a loaded scene to report ready; a
// scene that is not ready by then counts as failed.
inline constexpr int kSceneReadyTimeoutMs = 10000;

// The skip input: bit 8 of the newly pressed buttons, or a released mouse
// button 0 or 1.
bool IsSkipPressed(const Input::ButtonState* buttons, const Input::MouseState* mouse);

// The flow of the running battle (one at a time).
void BeginBattleFlow(std::vector<BattleScene> scenes);
// One frame; true once the flow has ended. Reads the skip input.
bool UpdateBattleFlow(float dt, const Input::ButtonState* buttons, const Input::MouseState* mouse);
void DrawBattleFlow();
// Runs abort, exit and end to completion, one idle frame per step (the
// battle task is removed early, or the flow has ended already).
void FinishBattleFlow();

}  // namespace Btl
