#pragma once
// The folder picker of the music import: a small window drawn with the
// debug UI that lists the sub-folders of one folder (hidden ones left
// out) and lets the player walk the tree and pick a folder.
//
//   Up / Down (keys or pad)            move the highlight
//   Enter, pad Confirm, double click   open the highlighted folder
//                                      (".." is the parent)
//   Backspace                          the parent folder
//   Ctrl+Enter, pad Start, "Select"    pick the highlighted folder, or the
//                                      current one when none (or "..") is
//                                      highlighted
//   Escape, pad Cancel, "Cancel"       give up
//
// FolderPicker runs inside frames the caller drives (a task calls Update
// once per frame while the debug-UI back end is held); PickFolder runs its
// own frames until the player has answered. Main thread only.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

struct TaskUpdateParam;

namespace Platform {

class FolderPicker {
 public:
  enum Result : int { kRunning = 0, kPicked = 1, kCancelled = 2 };
  // The walk is bounded by what a picked folder may be: a sub-folder
  // whose path would be longer than kMostPathBytes (the longest music
  // folder the library stores), or that its path does not reach (through
  // more links than the system follows), is not listed, so that a deep
  // tree or a link to a folder above it, entered again and again, ends on
  // a folder that can be picked; a folder lists at most kMostEntries
  // sub-folders (the first read).
  static constexpr size_t kMostPathBytes = 1022;
  static constexpr size_t kMostEntries = 4096;

  // Starts in initialFolder when it is a folder, else in the home folder
  // (the root folder without one). Paths are UTF-8 and absolute.
  explicit FolderPicker(const std::string& initialFolder);

  // Handles the frame's input and draws the window into the open debug-UI
  // frame (nothing is drawn without one). Once answered, the result stays.
  Result Update(const TaskUpdateParam* param);

  Result GetResult() const { return result_; }
  // The picked folder (empty unless kPicked).
  const std::string& GetPickedFolder() const { return picked_; }
  // The folder being shown and its entries (".." first when it has a
  // parent), with the highlighted index (-1: none).
  const std::string& GetFolder() const { return folder_; }
  const std::vector<std::string>& GetEntries() const { return entries_; }
  int GetHighlight() const { return highlight_; }
  // Where entry i was drawn in the last frame (design coordinates: left,
  // top, right, bottom); false when it was not drawn.
  bool GetEntryRect(int index, float rect[4]) const;

  // Shows a folder (absolute); false, changing nothing, when it is not a
  // folder or its path is longer than kMostPathBytes.
  bool Enter(const std::string& folder);

 private:
  void Open(int index);
  void Pick();

  std::string folder_;
  std::vector<std::string> entries_;
  bool hasParent_ = false;
  int highlight_ = -1;
  bool scrollToHighlight_ = false;
  std::vector<std::array<float, 4>> rects_;
  Result result_ = kRunning;
  std::string picked_;
};

// Before PickFolder: pointer confinement to the window goes off for the
// picker (remembered, restored when PickFolder returns).
void PrepareFolderPicker();
// Shows the picker starting at initialFolder and runs frames until the
// player picks a folder or gives up (or the program is asked to quit).
// Returns the chosen folder, or an empty string.
std::string PickFolder(const std::string& initialFolder);

}  // namespace Platform
