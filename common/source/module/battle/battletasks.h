#pragma once
// The three tasks the battle loader runs as its children. The battle
// scene itself (scene files, scene player, HUD screens, background wipes)
// is not part of the program yet; until it is, these tasks keep the
// loader's contract so that the hand-over with the map runs whole and
// always ends:
//   MapWipe  has no wipe to show: reports the screen covered and ends;
//   BaseTask shows nothing; once the map has released its resources
//            (hand-over state 2) it reports that no scene can be played
//            and ends, as a battle whose first scene fails to load does;
//   Ui       stays until the map has been rebuilt, then ends.

#include <atomic>
#include <cstdint>

#include "common/source/system/task/basetaskhandler.h"

namespace Btl {

// State of the battle-asset loader thread: 0 not running, 1 started, 3 map
// wipes preloaded, 4 HUD preloaded, 5 finished. Written by that thread in
// increasing order, read by the loader.
int32_t GetAssetLoaderState();
void SetAssetLoaderState(int32_t state);
// Load state of the map wipe's own background: 0 none, 1 loading, 2 done,
// 3 failed.
int32_t GetMapWipeLoadState();
void SetMapWipeLoadState(int32_t state);

class MapWipe final : public BaseTaskHandler {
 public:
  void Start() override {}
  void Update(const TaskUpdateParam& param) override;
  void Draw() override {}
  void End() override {}
};

class BaseTask final : public BaseTaskHandler {
 public:
  void Start() override {}
  void Update(const TaskUpdateParam& param) override;
  void Draw() override {}
  void End() override {}
};

class Ui final : public BaseTaskHandler {
 public:
  void Start() override {}
  void Update(const TaskUpdateParam& param) override;
  void Draw() override {}
  void End() override {}
};

}  // namespace Btl
