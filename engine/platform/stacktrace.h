#pragma once
// Stack traces for the crash log: the frames of a faulting thread, taken
// from the processor state that the kernel hands to a signal handler, and
// their function names.
//
// Unwinding and symbol lookup use elfutils (libdwfl): call-frame
// information of every loaded module, with the frame-pointer chain as the
// fallback where a module has none. Stack memory is read through the
// kernel, so a broken frame chain ends the trace instead of faulting
// again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dav {

// Processor state of a crash. On Linux this is the signal's ucontext_t
// (the third argument of an SA_SIGINFO handler); pc, frame pointer and
// stack pointer are copied out of it. With a null ucontext only the three
// copied registers seed the unwinder, which is enough for code that keeps
// a frame pointer or has call-frame information.
struct CrashContext {
  uintptr_t pc = 0;
  uintptr_t framePointer = 0;
  uintptr_t stackPointer = 0;
  const void* ucontext = nullptr;
};

// Fills a CrashContext from a ucontext_t (from a signal handler or from
// getcontext). A null pointer gives an empty context.
CrashContext CrashContextFromUcontext(const void* ucontext);

// Prepares the process-wide symbol session (the list of loaded modules).
// Does the work once per process; a failure prints
// "SymInitialize returned error : %d\n" with the elfutils error number and
// leaves the session unset, so a later call tries again. Returns whether
// the session is ready.
bool InitializeSymbols();

// Upper bound on captured frames, so a runaway recursion or a corrupt
// stack cannot produce an endless trace.
constexpr size_t kMaxStackFrames = 512;

// Code addresses of the stack described by `context`, innermost first: the
// faulting pc, then for every caller its return address minus one (an
// address inside the call instruction, so the right function is named even
// after a call that never returns). Addresses are full 64-bit values. The signal handler's own
// frames are not part of it, since unwinding starts at the context's pc. Works without
// InitializeSymbols.
std::vector<uintptr_t> CaptureStackTrace(const CrashContext& context);

// One string per address, in order: the demangled name of the function
// that holds the address (no offset, module or line), or the address in
// pointer form when no symbol covers it. Before InitializeSymbols has
// succeeded every entry is the pointer form.
std::vector<std::string> SymbolizeStackTrace(const std::vector<uintptr_t>& addresses);

// Pointer form of an address: upper-case hexadecimal, zero-padded to the
// width of a pointer (16 digits on 64-bit), without prefix.
constexpr size_t kPointerFormLength = sizeof(uintptr_t) * 2;
// Writes the pointer form and a terminating NUL into `out`, which must hold
// kPointerFormLength + 1 characters. Safe inside a signal handler.
void FormatPointer(uintptr_t value, char* out);
std::string FormatPointer(uintptr_t value);

}  // namespace dav
