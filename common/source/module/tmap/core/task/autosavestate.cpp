#include "common/source/module/tmap/core/task/autosavestate.h"

namespace TMap {
namespace {

int gRunningAutoSaves = 0;

}  // namespace

bool IsAutoSaveRunning() { return gRunningAutoSaves > 0; }

AutoSaveRunningMark::AutoSaveRunningMark() { ++gRunningAutoSaves; }

void AutoSaveRunningMark::Release() {
  if (counted_) --gRunningAutoSaves;
  counted_ = false;
}

}  // namespace TMap
