#pragma once
// How the process ends. The program installs this once, at its entry, with
// its ordered shutdown; from then on every way out either runs that
// shutdown or, when it cannot finish, ends the process promptly:
//
//  - SIGTERM, SIGINT and SIGHUP request the quit: QuitRequested() turns
//    true and the frame loop leaves and shuts down in order. A second such
//    signal ends the process at once (_exit with 128 + the signal). A
//    thread of this layer waits for them: from InstallProcessExit on they
//    are blocked on the calling thread and so on every thread it starts
//    later (a child process started from such a thread inherits that mask
//    and should set its own). Threads started before block them with
//    BlockQuitSignals(); a handler stands in for those that do not.
//  - An X protocol error (for instance the server destroyed the game
//    window) is printed and requests the quit, in place of Xlib's default
//    handler that calls exit() from inside the failing request. A lost
//    display connection is printed and requests the quit too; Xlib is told
//    not to exit (WatchDisplay), so later requests on that connection fail
//    quietly and the frame loop reaches the ordered shutdown.
//  - exit() on the main thread before the program finished its shutdown
//    runs the shutdown right there, before any other exit handler or
//    static destructor, so no service thread is left waiting on an object
//    that exit() destroys.
//  - exit() on a thread of the thread layers (native::StartThread, the
//    middleware's threads: they hold an ExitWatchScope) requests the quit
//    and waits for the main thread to finish the shutdown; then exit() goes
//    on with its status. On a thread that some library made itself the
//    exit handlers and static destructors have already run when this
//    layer hears of it, so the process ends there at once (_exit with
//    exit()'s status).
//  - Once a quit is requested or the shutdown begins, a watchdog ends the
//    process with _exit(kOverdueStatus) when it is still alive after the
//    deadline.
//
// Without InstallProcessExit nothing here changes the process (test
// programs that run many games in one process never install it).

#include <functional>

struct SDL_Window;

namespace native {

// How long the ordered shutdown may take once the quit is requested.
inline constexpr int kDefaultExitDeadlineMs = 3000;
// Exit status when the watchdog has to end the process.
inline constexpr int kOverdueStatus = 124;

struct ProcessExitSettings {
  int deadlineMs = kDefaultExitDeadlineMs;
};

// Main thread, once the process is ready to run the program. `shutdown`
// takes every service down in order from wherever the program stands; it
// may be called from inside exit() and must do nothing when the program's
// own shutdown has already run. Calling it again replaces the shutdown and
// starts a new run (tests run several programs in one process).
void InstallProcessExit(std::function<void()> shutdown, const ProcessExitSettings& settings = {});

// The program has finished its shutdown; exit() goes on normally from now.
// When another thread is inside exit() waiting for this, the call does not
// return: that thread ends the process.
void FinishProcessExit();

// The calling thread leaves the quit signals to the thread that waits for
// them. For threads started before InstallProcessExit; any thread.
void BlockQuitSignals();

// True once a signal, an X error, a lost display or exit() on another
// thread asked the program to quit. Read by the frame loop every pump.
bool QuitRequested();
// Requests the quit and starts the deadline. Any thread.
void RequestQuit();
// The ordered shutdown begins (the quit came from the program itself, for
// instance a closed window): starts the deadline. Nothing when not
// installed.
void BeginProcessShutdown();

// True once the connection to the display was lost. The window layer then
// leaves its windows to the dead connection: SDL would wait for ever for
// the server's answer to an unmap.
bool DisplayLost();

// True once the display failed: the connection was lost, or the server
// reported an error (a window destroyed from outside, as a window manager
// or `xdotool windowclose` does, fails every later request on it). The
// game quits then, and draws nothing more: the software driver, drawing
// into a window that is gone, would not come back.
bool DisplayFailed();

// DisplayFailed() after reading what the display connection of `window`
// (a live window) holds, without a round trip: a connection the server has
// dropped since the last read is found lost here, before a frame's first
// driver call meets it. The software driver asks the window's size over
// that connection and, when the answer fails, goes on with an undefined
// size: it then clears gigabytes for the window, which took a loaded
// machine past the shutdown deadline. Main thread (the connection's
// reader).
bool CheckDisplayFailed(SDL_Window* window);

// Tells Xlib not to exit the process when the connection `x11Display`
// (an Xlib Display*) is lost, and makes this layer's X error handler the
// one that runs again (a library may have put its own in front of it);
// called for every display the window layer uses, once its windows exist.
// Nothing when not installed.
void WatchDisplay(void* x11Display);

// Held by a worker thread for the life of its body: an exit() called on
// that thread then waits for the ordered shutdown before any exit handler
// or static destructor runs (the same as on the main thread).
class ExitWatchScope {
 public:
  ExitWatchScope();
  ~ExitWatchScope();
  ExitWatchScope(const ExitWatchScope&) = delete;
  ExitWatchScope& operator=(const ExitWatchScope&) = delete;
};

}  // namespace native
