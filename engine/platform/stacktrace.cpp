#include "engine/platform/stacktrace.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <link.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "native/log.h"

namespace dav {
namespace {

// Separate debug files are looked up locally by build id only: the crash
// handler must never wait for a network symbol server.
char* g_debugInfoPath = nullptr;
const Dwfl_Callbacks kProcCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_build_id_find_debuginfo,
    nullptr,
    &g_debugInfoPath,
};

// Reports every module mapped into this process. The loader's own list of
// loaded objects is used, not the memory map: a GL driver maps anonymous
// shared memory that stops the map walk part-way. Returns false (with the
// elfutils error number in *error) when no module could be reported.
bool ReportOwnModules(Dwfl* dwfl, bool add, int* error) {
  if (add) {
    dwfl_report_begin_add(dwfl);
  } else {
    dwfl_report_begin(dwfl);
  }
  struct Walk {
    Dwfl* dwfl;
    int reported;
  } walk{dwfl, 0};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* w = static_cast<Walk*>(data);
        const char* name = info->dlpi_name;
        char exe[4096];
        if (name == nullptr || name[0] == '\0') {
          // The program itself (the first entry): its file through /proc.
          const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
          if (n <= 0) return 0;
          exe[n] = '\0';
          name = exe;
        }
        if (name[0] != '/') return 0;  // the vDSO and other file-less objects
        // When adding to a session, modules it already holds stay as they are.
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
          if (dwfl_addrmodule(w->dwfl, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr) != nullptr) {
            ++w->reported;
            return 0;
          }
          break;
        }
        if (dwfl_report_elf(w->dwfl, name, name, -1, info->dlpi_addr, false) != nullptr)
          ++w->reported;
        return 0;
      },
      &walk);
  if (dwfl_report_end(dwfl, nullptr, nullptr) != 0 || walk.reported == 0) {
    if (error != nullptr) *error = dwfl_errno();
    return false;
  }
  return true;
}

Dwfl* OpenOwnProcess(int* error) {
  Dwfl* dwfl = dwfl_begin(&kProcCallbacks);
  if (dwfl == nullptr) {
    if (error != nullptr) *error = dwfl_errno();
    return nullptr;
  }
  if (!ReportOwnModules(dwfl, false, error)) {
    dwfl_end(dwfl);
    return nullptr;
  }
  return dwfl;
}

// The process-wide symbol session. libdwfl is not thread-safe, so users
// take `busy`; it is a flag rather than a mutex because the crash handler
// may run while the same thread was inside a lookup, and must then fall
// back to a private session instead of deadlocking.
struct SymbolSession {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  std::atomic<bool> ready{false};
  Dwfl* dwfl = nullptr;
};
SymbolSession g_session;

// Tries to take the session for up to about a second.
bool LockSession() {
  for (int i = 0; i < 1000; ++i) {
    if (!g_session.busy.test_and_set(std::memory_order_acquire)) return true;
    timespec ts{0, 1000000};
    nanosleep(&ts, nullptr);
  }
  return false;
}
void UnlockSession() { g_session.busy.clear(std::memory_order_release); }

// ---------------------------------------------------------------------------
// Unwinding: libdwfl's unwinder over our own thread, seeded with the crash
// context's registers.

struct UnwindState {
  const CrashContext* context = nullptr;
  pid_t tid = 0;
  bool threadReported = false;
  std::vector<uintptr_t>* frames = nullptr;
};

// Reads one word of our own memory through the kernel, which reports an
// unmapped address as an error instead of raising another fault.
bool ReadOwnMemory(Dwfl*, Dwarf_Addr addr, Dwarf_Word* result, void*) {
  Dwarf_Word value = 0;
  iovec local{&value, sizeof(value)};
  iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(addr)), sizeof(value)};
  if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(sizeof(value))) {
    return false;
  }
  *result = value;
  return true;
}

pid_t NextThread(Dwfl*, void* dwflArg, void** threadArg) {
  auto* state = static_cast<UnwindState*>(dwflArg);
  if (state->threadReported) return 0;
  state->threadReported = true;
  *threadArg = state;
  return state->tid;
}

bool SetInitialRegisters(Dwfl_Thread* thread, void* threadArg) {
  const CrashContext& ctx = *static_cast<UnwindState*>(threadArg)->context;
#if defined(__x86_64__)
  if (ctx.ucontext != nullptr) {
    const auto* uc = static_cast<const ucontext_t*>(ctx.ucontext);
    const greg_t* g = uc->uc_mcontext.gregs;
    // DWARF register numbers 0..16: rax rdx rcx rbx rsi rdi rbp rsp r8..r15 rip.
    const Dwarf_Word regs[17] = {
        static_cast<Dwarf_Word>(g[REG_RAX]), static_cast<Dwarf_Word>(g[REG_RDX]),
        static_cast<Dwarf_Word>(g[REG_RCX]), static_cast<Dwarf_Word>(g[REG_RBX]),
        static_cast<Dwarf_Word>(g[REG_RSI]), static_cast<Dwarf_Word>(g[REG_RDI]),
        static_cast<Dwarf_Word>(g[REG_RBP]), static_cast<Dwarf_Word>(g[REG_RSP]),
        static_cast<Dwarf_Word>(g[REG_R8]),  static_cast<Dwarf_Word>(g[REG_R9]),
        static_cast<Dwarf_Word>(g[REG_R10]), static_cast<Dwarf_Word>(g[REG_R11]),
        static_cast<Dwarf_Word>(g[REG_R12]), static_cast<Dwarf_Word>(g[REG_R13]),
        static_cast<Dwarf_Word>(g[REG_R14]), static_cast<Dwarf_Word>(g[REG_R15]),
        static_cast<Dwarf_Word>(g[REG_RIP]),
    };
    return dwfl_thread_state_registers(thread, 0, 17, regs);
  }
  const Dwarf_Word fpsp[2] = {ctx.framePointer, ctx.stackPointer};  // rbp (6), rsp (7)
  if (!dwfl_thread_state_registers(thread, 6, 2, fpsp)) return false;
  const Dwarf_Word pc = ctx.pc;
  return dwfl_thread_state_registers(thread, 16, 1, &pc);
#elif defined(__aarch64__)
  if (ctx.ucontext != nullptr) {
    const auto* uc = static_cast<const ucontext_t*>(ctx.ucontext);
    Dwarf_Word regs[32];
    for (int i = 0; i < 31; ++i) regs[i] = uc->uc_mcontext.regs[i];
    regs[31] = uc->uc_mcontext.sp;
    if (!dwfl_thread_state_registers(thread, 0, 32, regs)) return false;
  } else {
    const Dwarf_Word fp = ctx.framePointer;  // x29
    const Dwarf_Word sp = ctx.stackPointer;  // sp (31)
    if (!dwfl_thread_state_registers(thread, 29, 1, &fp)) return false;
    if (!dwfl_thread_state_registers(thread, 31, 1, &sp)) return false;
  }
  dwfl_thread_state_register_pc(thread, ctx.pc);
  return true;
#else
  (void)thread;
  (void)ctx;
  return false;
#endif
}

const Dwfl_Thread_Callbacks kThreadCallbacks = {
    NextThread, nullptr, ReadOwnMemory, SetInitialRegisters, nullptr, nullptr,
};

int CollectFrame(Dwfl_Frame* frame, void* arg) {
  auto* frames = static_cast<std::vector<uintptr_t>*>(arg);
  Dwarf_Addr pc = 0;
  bool activation = false;
  if (!dwfl_frame_pc(frame, &pc, &activation)) return DWARF_CB_ABORT;
  // A caller's pc is a return address, which after a call that never
  // returns already belongs to the next function; one byte back lies
  // inside the call instruction.
  if (!activation && pc != 0) --pc;
  frames->push_back(static_cast<uintptr_t>(pc));
  return frames->size() < kMaxStackFrames ? DWARF_CB_OK : DWARF_CB_ABORT;
}

// Name of the function holding `address` in `dwfl`, demangled; false when
// no symbol covers it.
bool LookUpName(Dwfl* dwfl, uintptr_t address, std::string* out) {
  Dwfl_Module* mod = dwfl_addrmodule(dwfl, address);
  if (mod == nullptr) return false;
  GElf_Off offset = 0;
  GElf_Sym sym;
  const char* name = dwfl_module_addrinfo(mod, address, &offset, &sym, nullptr, nullptr, nullptr);
  if (name == nullptr || name[0] == '\0') return false;
  // Symbol-table names may carry a version ("__libc_start_main@@GLIBC_2.34");
  // only the function name is wanted.
  std::string raw(name);
  const size_t at = raw.find('@');
  if (at != std::string::npos && at > 0) raw.resize(at);
  int status = -1;
  char* demangled = abi::__cxa_demangle(raw.c_str(), nullptr, nullptr, &status);
  if (status == 0 && demangled != nullptr) {
    *out = demangled;
  } else {
    *out = std::move(raw);
  }
  std::free(demangled);
  return true;
}

}  // namespace

CrashContext CrashContextFromUcontext(const void* ucontext) {
  CrashContext ctx;
  if (ucontext == nullptr) return ctx;
  const auto* uc = static_cast<const ucontext_t*>(ucontext);
  ctx.ucontext = ucontext;
#if defined(__x86_64__)
  ctx.pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  ctx.framePointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
  ctx.stackPointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  ctx.pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
  ctx.framePointer = static_cast<uintptr_t>(uc->uc_mcontext.regs[29]);
  ctx.stackPointer = static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
#endif
  return ctx;
}

bool InitializeSymbols() {
  if (g_session.ready.load(std::memory_order_acquire)) return true;
  if (!LockSession()) return false;
  bool ready = g_session.ready.load(std::memory_order_relaxed);
  if (!ready) {
    int error = 0;
    g_session.dwfl = OpenOwnProcess(&error);
    if (g_session.dwfl == nullptr) {
      native::Log("SymInitialize returned error : %d\n", error);
    } else {
      ready = true;
      g_session.ready.store(true, std::memory_order_release);
    }
  }
  UnlockSession();
  return ready;
}

std::vector<uintptr_t> CaptureStackTrace(const CrashContext& context) {
  std::vector<uintptr_t> frames;
  frames.reserve(64);
  // A session of its own: the unwinder state is bound to one thread and
  // one context, and a fresh module list also covers libraries loaded
  // since start-up.
  Dwfl* dwfl = OpenOwnProcess(nullptr);
  if (dwfl != nullptr) {
    UnwindState state;
    state.context = &context;
    state.tid = gettid();
    state.frames = &frames;
    if (dwfl_attach_state(dwfl, nullptr, getpid(), &kThreadCallbacks, &state)) {
      // The end of the stack is reported as an error on some targets; the
      // frames collected so far are the trace either way.
      dwfl_getthread_frames(dwfl, state.tid, CollectFrame, &frames);
    }
    dwfl_end(dwfl);
  }
  // Without any module information the faulting pc is still worth keeping.
  if (frames.empty() && context.pc != 0) frames.push_back(context.pc);
  return frames;
}

std::vector<std::string> SymbolizeStackTrace(const std::vector<uintptr_t>& addresses) {
  std::vector<std::string> names;
  names.reserve(addresses.size());
  if (!g_session.ready.load(std::memory_order_acquire)) {
    for (uintptr_t a : addresses) names.push_back(FormatPointer(a));
    return names;
  }
  // Normally the shared session; if another lookup holds it (a crash in
  // the middle of one), a private session gives the same answers.
  Dwfl* dwfl = nullptr;
  const bool shared = LockSession();
  if (shared) {
    dwfl = g_session.dwfl;
  } else {
    dwfl = OpenOwnProcess(nullptr);
  }
  bool refreshed = !shared;
  for (uintptr_t a : addresses) {
    std::string name;
    bool found = dwfl != nullptr && LookUpName(dwfl, a, &name);
    if (!found && !refreshed && dwfl != nullptr && dwfl_addrmodule(dwfl, a) == nullptr) {
      // Possibly a library loaded after the session was made.
      refreshed = true;
      ReportOwnModules(dwfl, true, nullptr);
      found = LookUpName(dwfl, a, &name);
    }
    names.push_back(found ? std::move(name) : FormatPointer(a));
  }
  if (shared) {
    UnlockSession();
  } else if (dwfl != nullptr) {
    dwfl_end(dwfl);
  }
  return names;
}

void FormatPointer(uintptr_t value, char* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < kPointerFormLength; ++i) {
    out[kPointerFormLength - 1 - i] = kDigits[value & 0xF];
    value >>= 4;
  }
  out[kPointerFormLength] = '\0';
}

std::string FormatPointer(uintptr_t value) {
  char buf[kPointerFormLength + 1];
  FormatPointer(value, buf);
  return std::string(buf, kPointerFormLength);
}

}  // namespace dav
