#pragma once
// The node kinds write their drawers' fields each frame from the scene's
// timelines; a drawer is marked dirty only when a value really changes, so
// an unchanged frame rebuilds nothing.

#include "engine/drawer/drawerbase.h"

namespace Scene {

template <typename T>
void Store(T& field, const T& value, dav::DrawerBase& drawer) {
  if (field == value) return;
  field = value;
  drawer.MarkDirty();
}

}  // namespace Scene
