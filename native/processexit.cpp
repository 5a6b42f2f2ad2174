#include "native/processexit.h"

// clang-format off
#include <SDL_syswm.h>
#include <X11/Xlib.h>
// clang-format on
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "native/log.h"

namespace native {
namespace {

// The signals that ask the program to quit.
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Exit status of a second quit signal: the shell's convention for a
// process ended by a signal.
constexpr int kSignalStatusBase = 128;
// A thread that called exit() waits for the main thread's shutdown for
// this share of the deadline, so that exit() can still finish with its own
// status before the watchdog ends the process.
constexpr int kExitWaitPercent = 75;

// Everything here is reached from signal handlers, from exit handlers and
// from other threads while exit() runs, so it lives in plain globals that
// no exit handler destroys: atomics, a semaphore, and a state object that
// is never deleted.
std::atomic<bool> g_installed{false};
std::atomic<bool> g_quitRequested{false};
std::atomic<bool> g_signalled{false};
std::atomic<bool> g_deadlineArmed{false};
std::atomic<bool> g_finished{false};
std::atomic<bool> g_exitOnOtherThread{false};
std::atomic<bool> g_shutdownRunning{false};
std::atomic<bool> g_xErrorReported{false};
std::atomic<bool> g_displayLost{false};
std::atomic<int> g_deadlineMs{kDefaultExitDeadlineMs};
sem_t g_watchdogWake;
pthread_t g_mainThread;

struct State {
  std::mutex mutex;
  std::condition_variable finished;
  std::function<void()> shutdown;
};

State& GetState() {
  static State* state = new State;  // outlives every exit handler
  return *state;
}

void WriteRaw(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// Starts the deadline once. Async-signal-safe.
void ArmDeadline() {
  if (!g_installed.load() || g_deadlineArmed.exchange(true)) return;
  sem_post(&g_watchdogWake);
}

void* WatchdogMain(void*) {
  while (sem_wait(&g_watchdogWake) != 0) {
  }
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const int ms = g_deadlineMs.load();
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  // No lock and no stdio: whatever is stuck may hold them.
  WriteRaw("## native: the shutdown did not finish in time; the process ends now\n");
  _exit(kOverdueStatus);
}

// A quit signal was taken: the first requests the quit, a second ends the
// process at once. Async-signal-safe.
void TakeQuitSignal(int signal) {
  if (g_signalled.exchange(true)) _exit(kSignalStatusBase + signal);
  g_quitRequested.store(true);
  ArmDeadline();
}

sigset_t QuitSignalSet() {
  sigset_t quit;
  sigemptyset(&quit);
  for (int signal : kQuitSignals) sigaddset(&quit, signal);
  return quit;
}

// Takes the quit signals synchronously, for the whole process: every
// thread started after InstallProcessExit inherits them blocked, so the
// kernel keeps them pending until this wait takes them. No handler runs on
// a thread that happened to be interrupted; ThreadSanitizer's runtime
// loses a signal that interrupts a thread while it sets up its own signal
// state (at that thread's first blocking call), which a handler-taken
// quit signal met about once in thirty under load.
void* QuitSignalMain(void*) {
  const sigset_t quit = QuitSignalSet();
  for (;;) {
    const int signal = sigwaitinfo(&quit, nullptr);
    if (signal > 0) TakeQuitSignal(signal);
  }
  return nullptr;
}

// For a thread that was running before InstallProcessExit and did not
// block the quit signals (one of them may take a signal before the waiting
// thread does).
void OnQuitSignal(int signal) { TakeQuitSignal(signal); }

int OnXError(Display* /*display*/, XErrorEvent* error) {
  // Later errors are mostly echoes of the first (every request on a
  // destroyed window fails): one line is enough.
  if (!g_xErrorReported.exchange(true)) {
    Log("## native: X error %d (request %d.%d, resource 0x%lx); the game quits\n",
        error->error_code, error->request_code, error->minor_code, error->resourceid);
  }
  RequestQuit();
  return 0;
}

int OnXIOError(Display* /*display*/) {
  if (!g_displayLost.exchange(true))
    Log("## native: the connection to the display was lost; the game quits\n");
  RequestQuit();
  // Xlib now calls the display's exit handler: ours returns (WatchDisplay);
  // a display nobody told us of gets Xlib's default, exit(1), which the
  // main thread's exit hook turns into the ordered shutdown.
  return 0;
}

void ReturnFromIOError(Display* /*display*/, void* /*user*/) {}

// Runs the installed shutdown unless it runs already (exit() called from
// inside it) and marks the program finished.
void RunShutdownHere() {
  if (g_shutdownRunning.exchange(true)) return;
  std::function<void()> shutdown;
  {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    shutdown = GetState().shutdown;
  }
  if (shutdown) shutdown();
  FinishProcessExit();
}

// exit() has begun on the calling thread and the program has not finished
// its shutdown.
void OnExitBegins() {
  if (!g_installed.load() || g_finished.load()) return;
  if (pthread_equal(pthread_self(), g_mainThread)) {
    ArmDeadline();
    RunShutdownHere();
    return;
  }
  // The main thread is still running the program: let it leave its frame
  // loop and shut down, then exit() goes on here.
  g_exitOnOtherThread.store(true);
  RequestQuit();
  State& s = GetState();
  const auto wait = std::chrono::milliseconds(g_deadlineMs.load() * kExitWaitPercent / 100);
  std::unique_lock<std::mutex> lock(s.mutex);
  s.finished.wait_for(lock, wait, [] { return g_finished.load(); });
}

// The exit handler proper. On the main thread and on watched threads the
// sentinel has done the work already. On a thread of no thread layer
// (a library's own) it runs late: the static objects made after
// InstallProcessExit are destroyed by now, so the program cannot run on
// safely; the process ends here with exit()'s status.
void OnProcessExit(int status, void* /*user*/) {
  if (!g_installed.load() || g_finished.load()) return;
  if (pthread_equal(pthread_self(), g_mainThread)) return OnExitBegins();
  std::fflush(nullptr);
  _exit(status);
}

// Destroyed first when exit() runs on a thread that holds it (thread-local
// destructors run before the exit handlers and static destructors).
struct ExitSentinel {
  int depth = 0;
  ~ExitSentinel() {
    if (depth > 0) OnExitBegins();
  }
};
thread_local ExitSentinel t_sentinel;

bool StartServiceThread(void* (*body)(void*), const char* name) {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, body, nullptr) != 0) {
    Log("## native: the %s thread did not start\n", name);
    return false;
  }
  pthread_setname_np(thread, name);
  pthread_detach(thread);
  return true;
}

void InstallOnce() {
  static const bool done = [] {
    sem_init(&g_watchdogWake, 0, 0);
    // The handler first, for threads that were running already; then the
    // quit signals stay blocked on this thread and on every thread started
    // from here on, and the signal thread waits for them. The two service
    // threads take no other signal: parked for good in their waits, they
    // would hold back one that a sanitizer's runtime defers to the thread's
    // next library call.
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kQuitSignals) sigaction(signal, &action, nullptr);
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    StartServiceThread(WatchdogMain, "exit watchdog");
    const bool waiting = StartServiceThread(QuitSignalMain, "quit signals");
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Without the thread that waits for them the signals stay deliverable
    // here, to the handler.
    if (waiting) BlockQuitSignals();
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    on_exit(OnProcessExit, nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace

void InstallProcessExit(std::function<void()> shutdown, const ProcessExitSettings& settings) {
  {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    GetState().shutdown = std::move(shutdown);
  }
  g_deadlineMs.store(settings.deadlineMs > 0 ? settings.deadlineMs : kDefaultExitDeadlineMs);
  g_mainThread = pthread_self();
  g_finished.store(false);
  g_shutdownRunning.store(false);
  g_quitRequested.store(false);
  g_signalled.store(false);
  g_xErrorReported.store(false);
  g_displayLost.store(false);
  InstallOnce();
  // The main thread holds its sentinel for good: it ends only through exit().
  t_sentinel.depth = 1;
  g_installed.store(true);
}

void FinishProcessExit() {
  {
    std::lock_guard<std::mutex> lock(GetState().mutex);
    g_finished.store(true);
  }
  GetState().finished.notify_all();
  if (g_exitOnOtherThread.load() && pthread_equal(pthread_self(), g_mainThread)) {
    // The thread inside exit() ends the process; returning from main here
    // would run a second exit() beside it.
    for (;;) pause();
  }
}

void BlockQuitSignals() {
  const sigset_t quit = QuitSignalSet();
  pthread_sigmask(SIG_BLOCK, &quit, nullptr);
}

bool QuitRequested() { return g_quitRequested.load(); }

void RequestQuit() {
  g_quitRequested.store(true);
  ArmDeadline();
}

void BeginProcessShutdown() { ArmDeadline(); }

bool DisplayLost() { return g_displayLost.load(); }

bool DisplayFailed() { return g_displayLost.load() || g_xErrorReported.load(); }

bool CheckDisplayFailed(SDL_Window* window) {
  if (DisplayFailed()) return true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // A read finds the end of a dropped connection and runs the I/O error
  // handler, which marks the display lost.
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    XPending(info.info.x11.display);
  return DisplayFailed();
}

void WatchDisplay(void* x11Display) {
  if (!g_installed.load() || x11Display == nullptr) return;
  XSetIOErrorExitHandler(static_cast<Display*>(x11Display), ReturnFromIOError, nullptr);
  // The window system's library installs an error handler of its own when
  // its video starts (after InstallProcessExit): on an error it restores
  // the display modes it changed by more requests to the server from inside
  // the failing request, which never returns. Ours takes the place back;
  // the ordered shutdown restores the modes instead.
  XSetErrorHandler(OnXError);
}

ExitWatchScope::ExitWatchScope() { ++t_sentinel.depth; }
ExitWatchScope::~ExitWatchScope() { --t_sentinel.depth; }

}  // namespace native
