#pragma once
// The game window on SDL2: one top-level window created with
// SDL_WINDOW_OPENGL, a message pump that turns SDL events into a small set
// of window messages for the window's procedure, raw-event listeners for
// the input devices, the cursor display counter and colour cursors, and
// the choice of an exclusive full-screen display mode.
//
// Everything here runs on the thread that created the window, except
// PostRaiseRequest, which any thread may call.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

namespace native {

// Window messages delivered to a window procedure.
enum WindowMessage : uint32_t {
  kMsgCreate = 1,      // at the end of creation; lParam = the creation parameter
  kMsgDestroy = 2,     // just before the window goes away (still positioned)
  kMsgSize = 3,        // client size changed; wParam = width, lParam = height
  kMsgActivate = 4,    // wParam = 1 keyboard focus gained, 0 lost
  kMsgClose = 5,       // close button, or a quit request from the system
  kMsgKeyDown = 6,     // wParam = scancode (native/scancode.h), lParam = 1 for a key repeat
  kMsgKeyUp = 7,       // wParam = scancode
  kMsgSysKeyDown = 8,  // like kMsgKeyDown, with Alt held or for F10
  kMsgSysKeyUp = 9,    // like kMsgKeyUp, with Alt held or for F10
  kMsgChar = 10,       // wParam = one UTF-16 code unit of entered text
  kMsgQuit = 11,       // the posted quit; ends PumpEvents, never dispatched
};

// Window style bits (what the window frame offers).
constexpr uint32_t kStyleCaption = 1u << 0;      // title bar and border
constexpr uint32_t kStyleSizeFrame = 1u << 1;    // the user may resize
constexpr uint32_t kStyleMaximizeBox = 1u << 2;  // a maximise button
constexpr uint32_t kStyleOverlapped = kStyleCaption | kStyleSizeFrame | kStyleMaximizeBox;

// Screen rectangle: right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

class NativeWindow;
using WindowProcedure = void (*)(NativeWindow* window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam);

class NativeWindow {
 public:
  // Creates a hidden window (shown by Show) whose client area has the given
  // size (values below 1 become 1), with the kStyleOverlapped frame, at the
  // top-left of the first display, and turns text input on. The procedure receives kMsgCreate with
  // `param` before Create returns. Starts SDL video on first use; it stays
  // up for the life of the process. Null on failure.
  static NativeWindow* Create(int clientWidth, int clientHeight, const char* title,
                              WindowProcedure procedure, void* param);
  // Delivers kMsgDestroy, then destroys the window and frees the object.
  static void Destroy(NativeWindow* window);

  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  SDL_Window* GetSdlWindow() const { return window_; }
  void SetUserData(void* data) { userData_ = data; }
  void* GetUserData() const { return userData_; }

  // Outer rectangle (frame included) in screen coordinates.
  Rect GetOuterRect() const;
  // Moves the outer top-left corner to (x, y).
  void SetOuterPosition(int x, int y);
  // Moves and sizes the outer rectangle.
  void SetOuterRect(const Rect& rect);
  void GetClientSize(int* width, int* height) const;
  // Resizes the client area; values below 1 are refused.
  void SetClientSize(int width, int height);

  void Show();
  bool IsVisible() const;
  void SetTitle(const char* utf8);
  // The title as UTF-8 ("" when none); valid until the next SetTitle.
  const char* GetTitle() const;

  // Style bits: caption and size frame follow the SDL window, the maximise
  // box is kept here (SDL2 offers no separate control of that button).
  uint32_t GetStyle() const;
  // Applies caption and size frame; ignored by SDL while full screen.
  void SetStyle(uint32_t style);

  bool IsMaximized() const;
  void Maximize();
  void Restore();

  // Confines the pointer to the window while it has focus.
  void SetMouseGrab(bool grab);
  // Whether confinement is requested (in effect while focused).
  bool GetMouseGrab() const;

  // Full-screen window on the window's display at the desktop mode.
  void EnterDesktopFullScreen();
  // Exclusive full screen with the display mode chosen by
  // ChooseExclusiveDisplayMode for the requested size; returns the pixel
  // aspect to use (1.0 when the display mode could not be changed).
  float EnterExclusiveFullScreen(uint32_t requestWidth, uint32_t requestHeight);
  void LeaveFullScreen();
  // 0 windowed, 1 full-screen window, 2 exclusive full screen.
  int GetFullScreenKind() const;

 private:
  NativeWindow() = default;
  ~NativeWindow() = default;
  void Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam);
  friend void DispatchEvent(const SDL_Event& event);

  SDL_Window* window_ = nullptr;
  WindowProcedure procedure_ = nullptr;
  void* userData_ = nullptr;
  bool maximizeBox_ = true;
  // The resizable frame as the program last set it. SDL's own flag follows
  // the window system's events and was seen, on a busy machine, to report
  // a resizable frame just after the program had turned it off.
  bool sizeFrame_ = true;
};

// Drains the events pending at the call: every event goes first to the
// registered listeners, then is turned into window messages for the
// window it belongs to. Returns false as soon as a posted quit is met
// (events behind it stay queued), or at the end when a quit was posted
// meanwhile (as when the window procedure destroys a window); each posted
// quit is reported once. True otherwise.
bool PumpEvents();
// Posts the quit message that ends the next PumpEvents with false (also
// when SDL's event queue is not running or is shut down meanwhile).
void PostQuitMessage();
// Forgets a posted quit that no pump has reported yet, leaving every other
// event queued: a program that destroys its own window after its last
// pump (its shutdown) does not leave the quit that the destroy posted to
// a program it starts again in the same process.
void DiscardPostedQuit();

// Raw SDL event listeners, called on the pumping thread for every event
// taken from the queue. Returns an id for RemoveEventListener.
int AddEventListener(std::function<void(const SDL_Event&)> listener);
void RemoveEventListener(int id);

// Asks the pumping thread to restore the window when minimised and raise
// it. Safe from any thread; false when the event queue is not running
// (no window was created yet).
bool PostRaiseRequest();

// Cursor display counter: the cursor is shown while the counter is 0 or
// more. Adds 1 (show) or subtracts 1 (hide) and returns the new value.
int ShowCursor(bool show);

// A colour cursor made from RGBA pixels (4 bytes per pixel, R G B A, rows
// top to bottom) and a hotspot inside the image.
class NativeCursor {
 public:
  // Null when SDL refuses the image.
  static NativeCursor* Create(const uint8_t* rgba, int width, int height, int hotX, int hotY);
  ~NativeCursor();
  NativeCursor(const NativeCursor&) = delete;
  NativeCursor& operator=(const NativeCursor&) = delete;
  SDL_Cursor* GetSdlCursor() const { return cursor_; }

 private:
  NativeCursor() = default;
  SDL_Cursor* cursor_ = nullptr;
};
// Makes the cursor the one shown over every window.
void SetCursor(NativeCursor* cursor);

// Text input events on or off (the stand-in for attaching an input
// method to the window).
void SetTextInputEnabled(bool enabled);
bool IsTextInputEnabled();
// Where the input method shows its candidates: a rectangle in client
// pixels of the window with the keyboard focus.
void SetTextInputArea(int x, int y, int width, int height);

// The text on the system clipboard (UTF-8); empty without SDL video or
// when the clipboard holds no text.
std::string GetClipboardText();
// Puts UTF-8 text on the system clipboard (ignored without SDL video).
void SetClipboardText(const char* utf8);

// A modal error box with an OK button, owned by `owner` when given (null:
// no owner); returns when the user has closed it.
void ShowErrorMessageBox(const char* caption, const char* text, NativeWindow* owner);

// Keeps the display and the screen saver from turning off.
void KeepDisplayAwake();

}  // namespace native
