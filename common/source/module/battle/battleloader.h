#pragma once
// The battle scene's launcher task and the values the tactical map and
// the battle exchange around it (main thread only).
//
// The map adds a Btl::Loader as a child of its root task after setting
// the launch mode; the task's user parameter is what the mode hands over
// (a BattleData of the map's resolved exchange, a whole set-up block, or
// a PresetRecord read from a ".bvp" file). The loader fills its set-up
// block, then adds its three children - the map wipe ("Btl::MapWipe"),
// the HUD ("Btl::Ui") and the battle ("Btl::BaseTask") - and runs the
// hand-over with the map through one shared state: the loader sets 1 (the
// map is to release its resources), the map answers 2; once the battle
// task has ended the loader sets 3 (rebuild), the map answers 4; once the
// HUD has gone the loader sets 5 and ends.
//
// A launch the loader cannot show (tables not loaded, no exchange, a
// block without showable units or without any scene that fits it) ends
// on the first update with state 5; the map is never asked to release
// anything.

#include <cstdint>
#include <functional>

#include "common/source/module/battle/battlepreset.h"
#include "common/source/system/task/basetaskhandler.h"

namespace Btl {

// Who launched the battle and what the loader's user parameter is.
enum LaunchModeValue : int32_t {
  kLaunchNone = 0,
  kLaunchFromMap = 1,     // BattleData of the map's resolved exchange
  kLaunchBlock = 3,       // a whole 7,324-byte set-up block
  kLaunchPresetFile = 4,  // PresetRecord (a scripted battle animation)
};
int32_t GetLaunchMode();
void SetLaunchMode(int32_t mode);

// The shared hand-over state (0 before any battle).
enum HandOverState : int32_t {
  kHandOverIdle = 0,
  kHandOverRelease = 1,   // loader: the map releases its resources
  kHandOverReleased = 2,  // map: released
  kHandOverReload = 3,    // loader: the map rebuilds
  kHandOverReloaded = 4,  // map: rebuilt
  kHandOverDone = 5,      // loader: the battle is over, the loader ends
};
int32_t GetHandOverState();
void SetHandOverState(int32_t state);

// Set by the map wipe once it covers the screen (or has nothing to show).
bool IsMapWipeCovered();
void SetMapWipeCovered(bool covered);
// Set by the loader once the map has rebuilt; the HUD leaves on it.
bool IsMapRestored();
void SetMapRestored(bool restored);
// Set once the battle's closing presentation has finished (the HUD has
// gone); the map fades back in on it.
bool IsClosingFinished();
void SetClosingFinished(bool finished);
// The running battle's HUD mode (the set-up block's; the loader sets it).
uint8_t GetCurrentHudMode();
void SetCurrentHudMode(uint8_t mode);

// What the loader asks of the running map: option values of the player's
// options and the current stage number. The map installs them while it
// runs; without them options read 0 and the stage 0.
struct LoaderHooks {
  std::function<uint8_t(int index)> readOption;
  std::function<int32_t()> stageNo;
};
void SetLoaderHooks(LoaderHooks hooks);

// True when the exchange cannot be shown as a battle scene: no context, or
// a participant whose member has a machine lacks a pilot or has a machine
// without a battle information record.
bool CheckBattleUnits(const BattleData* data);

class Loader final : public BaseTaskHandler {
 public:
  static constexpr const char* kMapWipeName = "Btl::MapWipe";
  static constexpr const char* kUiName = "Btl::Ui";
  static constexpr const char* kBaseTaskName = "Btl::BaseTask";
  // The option that shows battles in the simple mode.
  static constexpr int kOptionSimpleBattle = 6;
  // The map's tasks answer the hand-over within a few frames; a map that
  // never answers does not keep the battle waiting for ever.
  static constexpr int32_t kAnswerFrames = 600;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override { DrawChildren(); }
  void End() override;

  int32_t GetStep() const { return step_; }
  const BattlePreset& GetPreset() const { return preset_; }

 private:
  // Fills the set-up block by the launch mode; false when there is none.
  bool FillPreset();
  void Step();
  bool AwaitState(int32_t state);

  BattlePreset preset_;
  int32_t step_ = 999;
  bool savedSpecular_ = false;
  bool soundPushed_ = false;
  int32_t waitedFrames_ = 0;
};

}  // namespace Btl
