#pragma once
// A mouse cursor loaded from a cursor file (.cur).

namespace native {
class NativeCursor;
}

namespace dav {

class CursorImpl {
 public:
  virtual ~CursorImpl();
  // Null when the file could not be loaded.
  native::NativeCursor* GetHandle() const { return handle_; }

 protected:
  CursorImpl() = default;
  native::NativeCursor* handle_ = nullptr;
};

class Cursor : public CursorImpl {
 public:
  // Loads the file; on failure the handle stays null.
  explicit Cursor(const char* path);
  ~Cursor() override;
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
};

}  // namespace dav
