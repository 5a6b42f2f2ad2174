#pragma once
// Whether an auto-save of the map is under way. The auto-save task counts
// itself from its creation until its save is done (or it is removed);
// meanwhile the map's save screen and the menus that lead to it refuse to
// open. Main thread only.

namespace TMap {

// An auto-save counts as running.
bool IsAutoSaveRunning();

// One running auto-save, counted from construction until Release (or
// destruction, whichever comes first).
class AutoSaveRunningMark {
 public:
  AutoSaveRunningMark();
  ~AutoSaveRunningMark() { Release(); }
  AutoSaveRunningMark(const AutoSaveRunningMark&) = delete;
  AutoSaveRunningMark& operator=(const AutoSaveRunningMark&) = delete;
  void Release();

 private:
  bool counted_ = true;
};

}  // namespace TMap
