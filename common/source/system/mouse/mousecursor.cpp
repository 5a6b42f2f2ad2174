#include "common/source/system/mouse/mousecursor.h"

#include "common/source/system/platform/platform_window.h"
#include "engine/platform/cursor.h"

namespace {

MouseCursor g_mouseCursor;

}  // namespace

MouseCursor& MouseCursor::Get() { return g_mouseCursor; }

MouseCursor::MouseCursor() = default;

MouseCursor::~MouseCursor() { Release(); }

void MouseCursor::Load() {
  cursors_.push_back(std::make_unique<dav::Cursor>(kPath));
  Platform::SetCursor(cursors_.front().get());
}

void MouseCursor::Release() {
  Platform::SetCursorVisible(false);
  cursors_.clear();
}

dav::Cursor* MouseCursor::GetCursor(size_t index) const {
  return index < cursors_.size() ? cursors_[index].get() : nullptr;
}
