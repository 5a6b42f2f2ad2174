#pragma once
// The pieces of the crash log that are checked on their own: the signal's
// exception code, the record's first line and the log folder's creation.
// Not for code outside the crash handler.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace Platform {

// Exception code, flags and parameter count written for a signal.
struct CrashCode {
  uint32_t code = 0;
  uint32_t flags = 0;
  uint32_t params = 0;
};
CrashCode MapSignalToCrashCode(int signal, int siCode);

// Formats the first record line, CR LF included, into `out` (a NUL is
// appended when it fits). Returns the line length, or 0 when `size` is too
// small. Safe inside a signal handler.
size_t FormatCrashRecordHeader(char* out, size_t size, const std::tm& localTime, uintptr_t address,
                               const CrashCode& code, uintptr_t info);

namespace detail {
// Makes sure `folder` (with a trailing '/') exists as a directory,
// creating its last component when missing. Returns `folder`, or "" after
// printing the matching error line.
std::string PrepareExceptionOutFolder(const std::string& folder);
// Hands the handler a descriptor as the crash log it holds open, as a
// record cut short leaves it (a fault inside the handler itself); an open
// one is closed first. CloseCrashLog closes it.
void HoldCrashLogOpenForTest(int fd);
}  // namespace detail

}  // namespace Platform
