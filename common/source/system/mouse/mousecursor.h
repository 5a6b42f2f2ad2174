#pragma once
// The game's own mouse cursor, which replaces the system arrow: loaded once
// at start-up from "data/mouse/cursor.cur" and set on the game window,
// released at shutdown while the window still exists. The input layer
// shows and hides it through Platform::SetCursorVisible when the active
// device changes between pad and mouse.
//
// A missing or unreadable cursor file gives a cursor without a native
// handle; setting it changes nothing, so the system arrow stays.
//
// Threads: main thread only.

#include <cstddef>
#include <memory>
#include <vector>

namespace dav {
class Cursor;
}

class MouseCursor {
 public:
  static constexpr const char* kPath = "data/mouse/cursor.cur";

  // The process-wide owner, constructed before start-up.
  static MouseCursor& Get();

  MouseCursor();
  // Release.
  ~MouseCursor();
  MouseCursor(const MouseCursor&) = delete;
  MouseCursor& operator=(const MouseCursor&) = delete;

  // Creates a cursor from kPath (relative to the working folder), adds it
  // to the list and sets the list's first cursor on the window.
  void Load();
  // Hides the cursor, deletes every cursor of the list and empties it.
  void Release();

  size_t GetCount() const { return cursors_.size(); }
  // The cursor at a list index, null outside the list.
  dav::Cursor* GetCursor(size_t index) const;

 private:
  std::vector<std::unique_ptr<dav::Cursor>> cursors_;
};
