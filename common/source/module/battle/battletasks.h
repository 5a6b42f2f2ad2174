#pragma once
// The three tasks the battle loader runs as its children. The HUD screens
// are not part of the program yet; until they are, the HUD task keeps the
// loader's contract so that the hand-over with the map runs whole and
// always ends:
//   MapWipe  closes the map wipe over the map, holds it until the first
//            scene plays and opens it again (mapwipe.h); a battle whose
//            wipe has no package reports the screen covered and ends;
//   BaseTask plays the slate's scene files (battleflow.h): the first
//            one loads on a loader thread while the map releases its
//            resources, each one plays while the next loads, a file that
//            does not load is skipped, the skip input aborts; a battle
//            none of whose scenes loads ends once the map has released
//            (hand-over state 2); the counter and background-change
//            wipes (wipes.h) hide scene switches;
//   Ui       the HUD over the battle (hud/ui.h): it slides out once the
//            map has been rebuilt after the result, then ends.

#include <atomic>
#include <cstdint>

#include "common/source/module/battle/mapwipe.h"
#include "common/source/system/task/basetaskhandler.h"

namespace Btl {

// State of the battle-asset loader thread: 0 not running, 1 started, 3 map
// wipes preloaded, 4 HUD preloaded, 5 finished. Written by that thread in
// increasing order, read by the loader.
int32_t GetAssetLoaderState();
void SetAssetLoaderState(int32_t state);
// The map wipe (mapwipe.h): its user parameter, when given, is the wipe
// name; else the first scene's background names it.
class MapWipe final : public BaseTaskHandler {
 public:
  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;
};

class BaseTask final : public BaseTaskHandler {
 public:
  void Start() override {}
  // The first update begins the flow on the loader's set-up block.
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  // Runs abort and exit to completion when the task is removed early.
  void End() override;
};

class Ui final : public BaseTaskHandler {
 public:
  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;
};

}  // namespace Btl
