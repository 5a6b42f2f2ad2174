#pragma once
// The start of a two-speaker talk window, shared by the map's and the
// stage talk's: each half is a talk window (a task with the talk window
// base's states). While the window starts, a half that holds its page
// waits for the other, so both pages appear together.

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

// Updates each half that has not reached its page yet.
template <class Half>
void UpdateHalvesToPage(Half& upper, Half& lower, const TaskParam& param) {
  for (Half* half : {&upper, &lower}) {
    if (half->GetWindowState() < Half::kPageReady) half->Update(param);
  }
}

// Whether both halves hold their pages.
template <class Half>
bool HalvesHoldPages(const Half& upper, const Half& lower) {
  return upper.GetWindowState() >= Half::kPageReady && lower.GetWindowState() >= Half::kPageReady;
}

}  // namespace TMap
