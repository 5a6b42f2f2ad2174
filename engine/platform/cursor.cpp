#include "engine/platform/cursor.h"

#include "native/cursorfile.h"
#include "native/window.h"

namespace dav {

CursorImpl::~CursorImpl() { delete handle_; }

Cursor::Cursor(const char* path) {
  native::CursorImage image;
  if (path && native::LoadCursorFile(path, &image)) {
    handle_ = native::NativeCursor::Create(image.rgba.data(), image.width, image.height, image.hotX,
                                           image.hotY);
  }
}

Cursor::~Cursor() = default;

}  // namespace dav
