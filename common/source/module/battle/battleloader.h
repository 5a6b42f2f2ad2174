#pragma once
// The battle scene's launcher task and the two words the tactical map and
// the battle exchange around it (main thread only).
//
// The map adds a Btl::Loader as a child of its root task, with the battle
// data of its battle control or a battle preset record of a scripted
// battle animation, after writing the battle origin. The hand-over word
// then runs 1..5: the loader sets 1 (the map is to release its
// resources), the map answers 2; at the end the loader sets 3 (reload),
// the map answers 4, the loader sets 5 and ends.
//
// The battle itself (set-up block, slate of scenes, HUD, scene loading)
// is not part of the program yet: until it is, the loader only runs the
// hand-over, so the map's side of it can be exercised end to end.

#include <cstdint>

#include "common/source/system/task/basetaskhandler.h"

namespace Btl {

// The map's battle context, owned by its battle control (opaque here).
struct BattleData;
// The battle set-up record a scripted battle animation plays (opaque here).
struct BattlePreset;

// Who started the battle: the map's battle control or a scripted battle
// animation.
enum BattleOrigin : int32_t {
  kOriginNone = 0,
  kOriginBattleControl = 1,
  kOriginBattleAnimation = 4,
};
int32_t GetBattleOrigin();
void SetBattleOrigin(int32_t origin);

// The shared hand-over word (0 before any battle).
enum HandOverState : int32_t {
  kHandOverIdle = 0,
  kHandOverRelease = 1,   // loader: the map releases its resources
  kHandOverReleased = 2,  // map: released
  kHandOverReload = 3,    // loader: the map reloads
  kHandOverReloaded = 4,  // map: reloaded
  kHandOverDone = 5,      // loader: the battle is over, the loader ends
};
int32_t GetHandOverState();
void SetHandOverState(int32_t state);

class Loader final : public BaseTaskHandler {
 public:
  // The map's tasks answer within a few frames; a map that never answers
  // does not keep the battle waiting for ever.
  static constexpr int32_t kAnswerFrames = 600;

  explicit Loader(const BattleData* data) : data_(data) {}
  explicit Loader(const BattlePreset* preset) : preset_(preset) {}

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override {}
  void End() override {}

  const BattleData* GetBattleData() const { return data_; }
  const BattlePreset* GetPreset() const { return preset_; }

 private:
  const BattleData* data_ = nullptr;
  const BattlePreset* preset_ = nullptr;
  int32_t waitedFrames_ = 0;
};

}  // namespace Btl
