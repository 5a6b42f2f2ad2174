#include "common/source/system/platform/crashhandler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/source/system/platform/crashhandler_internal.h"
#include "engine/platform/stacktrace.h"
#include "native/process.h"
#include "native/testsupport/logcapture.h"

// Functions that really crash, each in its own way. The sanitizers'
// checks are off in them so the fault reaches the signal handler instead
// of a sanitizer report.
namespace crash_test {

int* volatile g_nullTarget = nullptr;
volatile int g_zero = 0;
std::string g_busFile;

__attribute__((noinline, no_sanitize("undefined"))) void CrashByNullWrite() { *g_nullTarget = 1; }

__attribute__((noinline, no_sanitize("undefined"))) void CrashByIntegerDivide() {
  volatile int result = 7 / g_zero;
  (void)result;
}

__attribute__((noinline)) void CrashByIllegalInstruction() { __builtin_trap(); }

__attribute__((noinline)) void CrashByAbort() { std::abort(); }

// Reads a mapped page that lies wholly beyond the end of its file.
__attribute__((noinline)) void CrashByBusError() {
  int fd = open(g_busFile.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) _exit(90);
  auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
  if (page == MAP_FAILED) _exit(91);
  volatile char c = page[0];
  (void)c;
}

volatile bool g_keepRecursing = true;

// A frame small enough that the worker's stack holds more of them than a
// crash record keeps, even with a sanitizer's red zones around the array.
__attribute__((noinline)) int RecurseForever(int depth) {
  volatile char frame[64];
  frame[0] = static_cast<char>(depth);
  if (!g_keepRecursing) return frame[0];
  return RecurseForever(depth + 1) + frame[0];
}

// Overflows the small stack of a worker thread, which has an alternate
// signal stack of its own.
void CrashByStackOverflowOnWorker() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto body = [](void*) -> void* {
    Platform::InstallCrashStackForThread();
    RecurseForever(0);
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, nullptr) != 0) _exit(92);
  pthread_join(thread, nullptr);
}

}  // namespace crash_test

namespace Platform {
namespace {

// Runs `crash` in a child that installed the handler; returns the wait
// status. The child starts from the default signal actions, so the test
// does not depend on handlers of the sanitizer runtime, and writes no core
// file. The child's stdout goes to `stdoutFile` when given.
int RunCrashingChild(void (*crash)(), const std::string& stdoutFile = {}) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, SIG_DFL);
    if (!stdoutFile.empty()) {
      int out = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
    }
    InstallCrashHandler();
    InstallCrashHandler();  // every pass start installs it again
    crash();
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%y%m%d_%H%M%S", &local);
  return buf;
}

// The crash log beside the test program. Whatever was there before the
// test is put back afterwards. Test processes run in parallel share the
// file, so each test holds a lock on the program file meanwhile.
class CrashLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    lockFd_ = open(native::ExecutablePath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lockFd_, 0);
    ASSERT_EQ(flock(lockFd_, LOCK_EX), 0);
    path_ = native::ExecutableDirectory() + "errorlog.txt";
    ASSERT_NE(path_, "errorlog.txt");
    if (std::filesystem::exists(path_)) previous_ = ReadFile(path_);
    std::filesystem::remove(path_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    if (previous_) {
      std::ofstream(path_, std::ios::binary) << *previous_;
    }
    if (lockFd_ >= 0) close(lockFd_);  // drops the lock
  }
  int lockFd_ = -1;
  std::string path_;
  std::optional<std::string> previous_;
};

struct CrashCase {
  const char* name;
  void (*crash)();
  int signal;
  const char* code;    // text after " code:"
  const char* flags;   // text after " flag:0x"
  const char* params;  // text after " params:0x"
  const char* function;
  bool faultsInFunction;  // the crashing function itself is the innermost frame
  bool onMainThread;      // the caller chain reaches the test
};

TEST_F(CrashLogFile, EveryCrashAppendsOneRecordWithStack) {
  const std::string tmp = ::testing::TempDir() + "crash_bus_" + std::to_string(getpid());
  crash_test::g_busFile = tmp;
  const CrashCase cases[] = {
      {"null write", crash_test::CrashByNullWrite, SIGSEGV, "0xc0000005", "0", "0x2",
       "crash_test::CrashByNullWrite()", true, true},
      {"integer divide", crash_test::CrashByIntegerDivide, SIGFPE, "0xc0000094", "0", "0",
       "crash_test::CrashByIntegerDivide()", true, true},
      {"illegal instruction", crash_test::CrashByIllegalInstruction, SIGILL, "0xc000001d", "0", "0",
       "crash_test::CrashByIllegalInstruction()", true, true},
      {"bus error", crash_test::CrashByBusError, SIGBUS, "0xc0000005", "0", "0x2",
       "crash_test::CrashByBusError()", true, true},
      {"abort", crash_test::CrashByAbort, SIGABRT, "0x40000015", "0x1", "0",
       "crash_test::CrashByAbort()", false, true},
      {"stack overflow on a worker", crash_test::CrashByStackOverflowOnWorker, SIGSEGV,
       "0xc0000005", "0", "0x2", "crash_test::RecurseForever(int)", false, false},
      {"second null write", crash_test::CrashByNullWrite, SIGSEGV, "0xc0000005", "0", "0x2",
       "crash_test::CrashByNullWrite()", true, true},
  };
  const std::string before = TimeStamp();
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = RunCrashingChild(c.crash);
    // After the record the signal reaches the default action.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
  }
  std::remove(tmp.c_str());
  const std::string after = TimeStamp();

  const std::string log = ReadFile(path_);
  // Every line ends with CR LF.
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\n') {
      ASSERT_TRUE(i > 0 && log[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");

  std::vector<std::vector<std::string>> records(1);
  for (size_t pos = 0; pos < log.size();) {
    const size_t end = log.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = log.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) {
      records.emplace_back();
    } else {
      records.back().push_back(line);
    }
  }
  records.pop_back();  // after the final empty line
  ASSERT_EQ(records.size(), std::size(cases));

  const std::regex header(
      "<<log:(\\d{6}_\\d{6})>> addr:0x([0-9A-F]{16}) code:(\\S+) flag:0x(\\S+) "
      "info:0x([0-9A-F]{16}) params:0x(\\S+)");
  for (size_t i = 0; i < records.size(); ++i) {
    const CrashCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::vector<std::string>& rec = records[i];
    ASSERT_GE(rec.size(), 2u) << "no stack lines";
    std::smatch m;
    ASSERT_TRUE(std::regex_match(rec[0], m, header)) << rec[0];
    EXPECT_GE(m[1].str(), before);
    EXPECT_LE(m[1].str(), after);
    EXPECT_EQ(m[3].str(), c.code);
    EXPECT_EQ(m[4].str(), c.flags);
    EXPECT_EQ(m[6].str(), c.params);
    const uintptr_t addr = std::stoull(m[2].str(), nullptr, 16);
    EXPECT_NE(std::stoull(m[5].str(), nullptr, 16), 0u);
    if (c.faultsInFunction) {
      // The address is the faulting instruction, inside the function, and
      // the trace starts there: the handler's frames are not in it.
      const auto entry = reinterpret_cast<uintptr_t>(c.crash);
      EXPECT_GE(addr, entry);
      EXPECT_LT(addr, entry + 4096);
      EXPECT_EQ(rec[1], c.function);
    }
    bool named = false;
    for (size_t k = 1; k < rec.size(); ++k) named = named || rec[k] == c.function;
    EXPECT_TRUE(named) << c.function
                       << " missing from the stack: " << ::testing::PrintToString(rec);
    if (c.onMainThread) {
      // The caller chain reaches this test.
      bool reachesTest = false;
      for (size_t k = 1; k < rec.size(); ++k) {
        reachesTest = reachesTest || rec[k].find("RunCrashingChild") != std::string::npos;
      }
      EXPECT_TRUE(reachesTest);
    } else {
      // The endless recursion: the trace starts in it and stops at the
      // frame limit.
      EXPECT_EQ(rec[1], c.function);
      EXPECT_EQ(rec.size() - 1, dav::kMaxStackFrames);
    }
  }
}

TEST_F(CrashLogFile, UnopenableLogIsReportedAndTheCrashGoesOn) {
  // A folder where the log file should be makes the open fail.
  ASSERT_TRUE(std::filesystem::create_directory(path_));
  const std::string out = ::testing::TempDir() + "crash_stdout_" + std::to_string(getpid());
  const int status = RunCrashingChild(crash_test::CrashByNullWrite, out);
  std::filesystem::remove(path_);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;
  EXPECT_EQ(ReadFile(out), "Error: PlatformCoredumpHandler: std::ofstream>> Failed to open file [" +
                               path_ + "]\n");
  std::remove(out.c_str());
}

TEST(CrashRecordHeader, FormatsFieldsLiterally) {
  std::tm t{};
  t.tm_year = 125;  // 2025
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 4;
  t.tm_sec = 5;
  char buf[256];
  struct Case {
    CrashCode code;
    const char* expected;
  } cases[] = {
      {{0xC0000005u, 0, 2},
       "<<log:250307_090405>> addr:0x00000000004010AB code:0xc0000005 flag:0x0 "
       "info:0x00007FFC1234ABCD params:0x0x2\r\n"},
      {{0x40000015u, 1, 0},
       "<<log:250307_090405>> addr:0x00000000004010AB code:0x40000015 flag:0x0x1 "
       "info:0x00007FFC1234ABCD params:0x0\r\n"},
      {{0, 0, 15},
       "<<log:250307_090405>> addr:0x00000000004010AB code:0 flag:0x0 "
       "info:0x00007FFC1234ABCD params:0x0xf\r\n"},
  };
  for (const Case& c : cases) {
    const size_t len =
        FormatCrashRecordHeader(buf, sizeof(buf), t, 0x4010AB, c.code, 0x7FFC1234ABCD);
    EXPECT_EQ(std::string(buf, len), c.expected);
  }
  // Too small a buffer gives nothing rather than a cut line.
  EXPECT_EQ(FormatCrashRecordHeader(buf, 20, t, 1, {0xC0000005u, 0, 2}, 1), 0u);
}

TEST(CrashRecordHeader, MapsSignalsToExceptionCodes) {
  struct Case {
    int signal, siCode;
    uint32_t code, flags, params;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0xC0000005u, 0, 2}, {SIGBUS, BUS_ADRERR, 0xC0000005u, 0, 2},
      {SIGFPE, FPE_INTDIV, 0xC0000094u, 0, 0},   {SIGFPE, FPE_FLTDIV, 0xC000008Eu, 0, 0},
      {SIGFPE, SI_USER, 0xC0000094u, 0, 0},      {SIGILL, ILL_ILLOPC, 0xC000001Du, 0, 0},
      {SIGABRT, SI_TKILL, 0x40000015u, 1, 0},
  };
  for (const Case& c : cases) {
    const CrashCode got = MapSignalToCrashCode(c.signal, c.siCode);
    EXPECT_EQ(got.code, c.code) << c.signal << "/" << c.siCode;
    EXPECT_EQ(got.flags, c.flags);
    EXPECT_EQ(got.params, c.params);
  }
}

TEST(ExceptionOutPath, IsTheProgramFolderAndCreatesOnlyWhatIsMissing) {
  EXPECT_EQ(GetExceptionOutPath(), native::ExecutableDirectory());
  EXPECT_EQ(GetErrorLogPath(), native::ExecutableDirectory() + "errorlog.txt");

  const std::string base = ::testing::TempDir() + "crash_folder_" + std::to_string(getpid()) + "/";
  std::filesystem::remove_all(base);
  std::filesystem::create_directory(base);

  // Missing last component: created.
  EXPECT_EQ(detail::PrepareExceptionOutFolder(base + "made/"), base + "made/");
  EXPECT_TRUE(std::filesystem::is_directory(base + "made"));

  // Missing parent as well: only one level is created, so this fails.
  native::testing::LogCapture logged;
  EXPECT_EQ(detail::PrepareExceptionOutFolder(base + "a/b/"), "");
  EXPECT_EQ(logged.Text(), "Error: Platform::GetExceptionOutPath:ディレクトリ作成に失敗しました [" +
                               base + "a/b/]\n");

  // A file in the folder's place.
  std::ofstream(base + "file") << "x";
  logged.Clear();
  EXPECT_EQ(detail::PrepareExceptionOutFolder(base + "file"), "");
  EXPECT_EQ(logged.Text(),
            "Error: Platform::GetExceptionOutPath:ディレクトリ作成に失敗しました(2) [" + base +
                "file]\n");
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace Platform
