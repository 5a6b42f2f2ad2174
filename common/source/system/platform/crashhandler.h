#pragma once
// Crash log: on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// one record is appended to "errorlog.txt" beside the program file, then
// the signal goes on to the action that was in place before ours (normally
// the system default: core dump and termination).
//
// Record (every line ends with CR LF):
//   <<log:YYMMDD_HHMMSS>> addr:0x<pc> code:<code> flag:0x<flags> info:0x<siginfo> params:0x<count>
//   one line per stack frame, innermost first: function name or pointer form
//   an empty line
// <pc> and <siginfo> are in pointer form (16 upper-case hex digits on
// 64-bit); code, flags and count are written as 0x-prefixed lower-case hex,
// zero as the single digit 0 (so flags 1 read "flag:0x0x1"). The signal is
// mapped to an exception code:
//   SIGSEGV, SIGBUS    0xc0000005 access violation, 2 parameters
//   SIGFPE             by si_code: 0xc0000094 integer divide (also the default),
//                      0xc0000095 integer overflow, 0xc000008e float divide,
//                      0xc0000091 float overflow, 0xc0000093 underflow,
//                      0xc000008f inexact, 0xc0000090 invalid, 0xc000008c subscript
//   SIGILL             0xc000001d illegal instruction
//   SIGABRT            0x40000015 fatal application exit, flags 1 (not continuable)
//
// The handler only writes the record; it runs no game code on the crashing
// thread.

#include <string>

namespace Platform {

// Installs the handler for the five signals on an alternate signal stack
// of the calling thread and resolves the log path; the symbol session is
// prepared by the first crash record. Safe to call repeatedly (every frame-loop pass start does):
// the action that was in place before the first install stays the one the
// handler passes the signal on to.
void InstallCrashHandler();

// Gives the calling thread an alternate signal stack (InstallCrashHandler
// does this for its own thread), so that a stack overflow on it can still
// be logged. Meant for thread start-up; the stack is freed at thread exit.
void InstallCrashStackForThread();

// Folder of the program file with a trailing '/', created when missing;
// "" on failure (with a diagnostic line).
std::string GetExceptionOutPath();

// GetExceptionOutPath() + "errorlog.txt"; "" when the folder is "".
std::string GetErrorLogPath();

// Closes a crash-log file left open by the handler, if any.
void CloseCrashLog();

}  // namespace Platform
