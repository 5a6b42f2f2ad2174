#include "common/source/system/platform/crashhandler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/source/system/platform/crashhandler_internal.h"
#include "engine/platform/stacktrace.h"
#include "native/log.h"
#include "native/process.h"

namespace Platform {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);

// Unwinding and symbol lookup need far more room than the usual
// SIGSTKSZ, more still under the sanitizers.
constexpr size_t kAltStackSize = 1024 * 1024;
constexpr size_t kGuardSize = 4096;

// A handler stuck in a lock the crashed code held would keep a dead
// process around; this watchdog lets SIGALRM end it.
constexpr unsigned kWatchdogSeconds = 30;

// The log path is resolved at install time (resolving allocates and may
// print), into one of two buffers so a crash on another thread never
// reads a half-written path.
char g_logPaths[2][PATH_MAX];
std::atomic<int> g_logPathIndex{0};

std::atomic<int> g_crashLogFd{-1};
std::atomic<pid_t> g_handlerThread{0};

struct sigaction g_previous[kSignalCount];
bool g_previousSaved[kSignalCount] = {};

// Per-thread alternate signal stack, so a stack overflow can still be
// logged. The mapping is released at thread exit only while it is still
// the thread's active alternate stack.
struct AltStack {
  void* base = nullptr;
  size_t size = 0;
  ~AltStack() {
    if (base == nullptr) return;
    stack_t cur{};
    if (sigaltstack(nullptr, &cur) == 0 && !(cur.ss_flags & SS_DISABLE) &&
        cur.ss_sp == static_cast<char*>(base) + kGuardSize) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
      munmap(base, size);
    }
  }
};
thread_local AltStack t_altStack;

void InstallAltStack() {
  stack_t cur{};
  if (sigaltstack(nullptr, &cur) != 0) return;
  if (!(cur.ss_flags & SS_DISABLE) && cur.ss_size >= kAltStackSize) return;
  if (cur.ss_flags & SS_ONSTACK) return;
  if (t_altStack.base == nullptr) {
    const size_t size = kAltStackSize + kGuardSize;
    void* mem =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED) return;
    mprotect(mem, kGuardSize, PROT_NONE);  // overflow of the handler faults cleanly
    t_altStack.base = mem;
    t_altStack.size = size;
  }
  stack_t ss{};
  ss.ss_sp = static_cast<char*>(t_altStack.base) + kGuardSize;
  ss.ss_size = kAltStackSize;
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);
}

int SignalIndex(int sig) {
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (kCrashSignals[i] == sig) return static_cast<int>(i);
  }
  return -1;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// Appends "0" for zero, else "0x" and lower-case hex digits.
char* AppendPrefixedHex(char* p, uint32_t value) {
  if (value == 0) {
    *p++ = '0';
    return p;
  }
  *p++ = '0';
  *p++ = 'x';
  char digits[8];
  int n = 0;
  while (value != 0) {
    digits[n++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  }
  while (n > 0) *p++ = digits[--n];
  return p;
}

char* AppendText(char* p, const char* text) {
  while (*text != '\0') *p++ = *text++;
  return p;
}

char* AppendTwoDigits(char* p, int value) {
  value = ((value % 100) + 100) % 100;
  *p++ = static_cast<char>('0' + value / 10);
  *p++ = static_cast<char>('0' + value % 10);
  return p;
}

char* AppendPointer(char* p, uintptr_t value) {
  dav::FormatPointer(value, p);
  return p + dav::kPointerFormLength;
}

void WriteCrashRecord(int sig, siginfo_t* info, void* ucontext) {
  const int stale = g_crashLogFd.exchange(-1);
  if (stale >= 0) close(stale);

  const char* path = g_logPaths[g_logPathIndex.load(std::memory_order_acquire)];
  const int fd = path[0] != '\0' ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  if (fd < 0) {
    char msg[PATH_MAX + 96];
    std::snprintf(msg, sizeof(msg),
                  "Error: PlatformCoredumpHandler: std::ofstream>> Failed to open file [%s]\n",
                  path);
    WriteText(STDOUT_FILENO, msg);
    return;
  }
  g_crashLogFd.store(fd);

  const dav::CrashContext context = dav::CrashContextFromUcontext(ucontext);
  std::tm local{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &local);
  char line[256];
  const CrashCode code = MapSignalToCrashCode(sig, info != nullptr ? info->si_code : 0);
  const size_t len = FormatCrashRecordHeader(line, sizeof(line), local, context.pc, code,
                                             reinterpret_cast<uintptr_t>(info));
  WriteAll(fd, line, len);

  dav::InitializeSymbols();
  const std::vector<uintptr_t> frames = dav::CaptureStackTrace(context);
  const std::vector<std::string> names = dav::SymbolizeStackTrace(frames);
  for (const std::string& name : names) {
    std::string frameLine = name;
    frameLine += "\r\n";
    WriteAll(fd, frameLine.data(), frameLine.size());
  }
  WriteAll(fd, "\r\n", 2);

  const int done = g_crashLogFd.exchange(-1);
  if (done >= 0) close(done);
}

// Hands the signal on, like an exception filter that asks the system to
// continue its search: the action that was in place before ours runs next.
void ContinueSearch(int sig, siginfo_t* info) {
  const int idx = SignalIndex(sig);
  struct sigaction next {};
  if (idx >= 0 && g_previousSaved[idx]) {
    next = g_previous[idx];
  } else {
    next.sa_handler = SIG_DFL;
    sigemptyset(&next.sa_mask);
  }
  // Ignoring a fault would re-run the faulting instruction for ever.
  if (!(next.sa_flags & SA_SIGINFO) && next.sa_handler == SIG_IGN) next.sa_handler = SIG_DFL;
  sigaction(sig, &next, nullptr);

  const bool isDefault = !(next.sa_flags & SA_SIGINFO) && next.sa_handler == SIG_DFL;
  const bool sentBySoftware = info == nullptr || info->si_code <= 0;
  // A hardware fault recurs by itself when the handler returns, and then
  // reaches a chained handler with its true details. A software-sent
  // signal must be raised again; so is every signal when the next action
  // is the default, so that termination does not depend on the fault
  // recurring. The raised signal stays pending until the handler returns.
  if (isDefault || sentBySoftware) raise(sig);
}

void CoredumpHandler(int sig, siginfo_t* info, void* ucontext) {
  const int savedErrno = errno;
  const pid_t self = gettid();
  pid_t expected = 0;
  bool writeRecord = true;
  if (!g_handlerThread.compare_exchange_strong(expected, self)) {
    if (expected == self) {
      // A crash inside our own handler (abort() unblocks SIGABRT): the
      // record in progress is as much as can be written.
      writeRecord = false;
    } else {
      // Another thread is writing its record; wait for it a little so the
      // records do not interleave.
      for (int i = 0; i < 1000; ++i) {
        expected = 0;
        if (g_handlerThread.compare_exchange_strong(expected, self)) break;
        timespec ts{0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
      }
    }
  }
  if (writeRecord) {
    alarm(kWatchdogSeconds);
    WriteCrashRecord(sig, info, ucontext);
    alarm(0);
    expected = self;
    g_handlerThread.compare_exchange_strong(expected, 0);
  }
  ContinueSearch(sig, info);
  errno = savedErrno;
}

}  // namespace

CrashCode MapSignalToCrashCode(int signal, int siCode) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return {0xC0000005u, 0, 2};
    case SIGFPE:
      switch (siCode) {
        case FPE_INTOVF:
          return {0xC0000095u, 0, 0};
        case FPE_FLTDIV:
          return {0xC000008Eu, 0, 0};
        case FPE_FLTOVF:
          return {0xC0000091u, 0, 0};
        case FPE_FLTUND:
          return {0xC0000093u, 0, 0};
        case FPE_FLTRES:
          return {0xC000008Fu, 0, 0};
        case FPE_FLTINV:
          return {0xC0000090u, 0, 0};
        case FPE_FLTSUB:
          return {0xC000008Cu, 0, 0};
        default:
          return {0xC0000094u, 0, 0};
      }
    case SIGILL:
      return {0xC000001Du, 0, 0};
    case SIGABRT:
      return {0x40000015u, 1, 0};
    default:
      return {0, 0, 0};
  }
}

size_t FormatCrashRecordHeader(char* out, size_t size, const std::tm& localTime, uintptr_t address,
                               const CrashCode& code, uintptr_t info) {
  // Longest line: fixed text, two pointers and three 10-character values.
  char line[160];
  char* p = line;
  p = AppendText(p, "<<log:");
  p = AppendTwoDigits(p, localTime.tm_year);
  p = AppendTwoDigits(p, localTime.tm_mon + 1);
  p = AppendTwoDigits(p, localTime.tm_mday);
  *p++ = '_';
  p = AppendTwoDigits(p, localTime.tm_hour);
  p = AppendTwoDigits(p, localTime.tm_min);
  p = AppendTwoDigits(p, localTime.tm_sec);
  p = AppendText(p, ">> addr:0x");
  p = AppendPointer(p, address);
  p = AppendText(p, " code:");
  p = AppendPrefixedHex(p, code.code);
  p = AppendText(p, " flag:0x");
  p = AppendPrefixedHex(p, code.flags);
  p = AppendText(p, " info:0x");
  p = AppendPointer(p, info);
  p = AppendText(p, " params:0x");
  p = AppendPrefixedHex(p, code.params);
  p = AppendText(p, "\r\n");
  const size_t len = static_cast<size_t>(p - line);
  if (size < len) return 0;
  std::memcpy(out, line, len);
  if (size > len) out[len] = '\0';
  return len;
}

namespace detail {

void HoldCrashLogOpenForTest(int fd) {
  const int stale = g_crashLogFd.exchange(fd);
  if (stale >= 0) close(stale);
}

std::string PrepareExceptionOutFolder(const std::string& folder) {
  if (folder.empty()) return {};
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      native::Log("Error: Platform::GetExceptionOutPath:ディレクトリ作成に失敗しました [%s]\n",
                  folder.c_str());
      return {};
    }
    if (stat(folder.c_str(), &st) != 0) {
      native::Log("Error: Platform::GetExceptionOutPath:ディレクトリ作成に失敗しました [%s]\n",
                  folder.c_str());
      return {};
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    native::Log("Error: Platform::GetExceptionOutPath:ディレクトリ作成に失敗しました(2) [%s]\n",
                folder.c_str());
    return {};
  }
  return folder;
}

}  // namespace detail

std::string GetExceptionOutPath() {
  return detail::PrepareExceptionOutFolder(native::ExecutableDirectory());
}

std::string GetErrorLogPath() {
  std::string folder = GetExceptionOutPath();
  if (folder.empty()) return {};
  return folder + "errorlog.txt";
}

void InstallCrashStackForThread() { InstallAltStack(); }

void CloseCrashLog() {
  const int fd = g_crashLogFd.exchange(-1);
  if (fd >= 0) close(fd);
}

void InstallCrashHandler() {
  const std::string path = GetErrorLogPath();
  const int next = 1 - g_logPathIndex.load(std::memory_order_relaxed);
  if (path.size() < sizeof(g_logPaths[next])) {
    std::memcpy(g_logPaths[next], path.c_str(), path.size() + 1);
  } else {
    g_logPaths[next][0] = '\0';
  }
  g_logPathIndex.store(next, std::memory_order_release);

  // Time-zone data is loaded now rather than inside the handler. The
  // module list for the symbol names is not: preparing it costs tens of
  // milliseconds before the first frame, and the handler prepares it at the
  // first crash, no less safely than the stack capture there, which
  // gathers the same list for the unwinder anyway.
  tzset();
  InstallAltStack();

  struct sigaction action {};
  action.sa_sigaction = CoredumpHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // A further crash signal while the record is written terminates the
  // process at once.
  for (int sig : kCrashSignals) sigaddset(&action.sa_mask, sig);

  for (size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    if (sigaction(kCrashSignals[i], nullptr, &current) != 0) continue;
    const bool ours = (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == CoredumpHandler;
    if (ours) continue;
    g_previous[i] = current;
    g_previousSaved[i] = true;
    sigaction(kCrashSignals[i], &action, nullptr);
  }
}

}  // namespace Platform
