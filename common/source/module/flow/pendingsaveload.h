#pragma once
// The loaded main-data image waiting for the scene switch to apply it.
// A load job's worker thread sets it after a successful, checked load; the
// root task takes it on the main thread once the load task has finished.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/source/system/save/savestream.h"

namespace SaveLoad {

struct PendingSaveLoadRequest {
  SaveBuffer image;  // unscrambled main data
  size_t size = 0;
};

// Replaces any request not yet taken.
void SetPendingSaveLoadRequest(SaveBuffer image, size_t size);
bool HasPendingSaveLoadRequest();
// Takes the request; an empty one (null image) when none waits.
PendingSaveLoadRequest TakePendingSaveLoadRequest();

}  // namespace SaveLoad
