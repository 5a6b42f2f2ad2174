#include "middleware/mware/base/mw_mpvsys.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<int32_t> g_mmx{-1};
std::atomic<int32_t> g_sse{-1};
std::atomic<int32_t> g_sse2{-1};
std::atomic<int32_t> g_probes{0};

enum class Set { kMmx, kSse, kSse2 };

// The processor's feature flags answer what an instruction probe would.
int32_t ProbeSet(Set set) {
  g_probes.fetch_add(1);
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  switch (set) {
    case Set::kMmx:
      return __builtin_cpu_supports("mmx") ? 1 : 0;
    case Set::kSse:
      return __builtin_cpu_supports("sse") ? 1 : 0;
    case Set::kSse2:
      return __builtin_cpu_supports("sse2") ? 1 : 0;
  }
  return 0;
#else
  (void)set;
  return 0;
#endif
}

int32_t Probe(std::atomic<int32_t>& word, Set set) {
  const int32_t known = word.load();
  if (known != -1) return known;
  int32_t expected = -1;
  const int32_t found = ProbeSet(set);
  // Of two first calls at once, one stores; both answer the same flags.
  word.compare_exchange_strong(expected, found);
  return word.load();
}

void IgnoreText(void*, const char*) {}

struct ErrorTextHook {
  std::mutex mutex;
  MwMpvErrorTextFunc function = IgnoreText;
  void* user = nullptr;
  int32_t enable = 0;
};

ErrorTextHook& Hook() {
  static ErrorTextHook hook;
  return hook;
}

}  // namespace

int32_t mwMpv_HasMmx() { return Probe(g_mmx, Set::kMmx); }
int32_t mwMpv_HasSse() { return Probe(g_sse, Set::kSse); }
int32_t mwMpv_HasSse2() { return Probe(g_sse2, Set::kSse2); }
int32_t mwMpv_GetProbeCount() { return g_probes.load(); }

void mwMpv_CallErrorTextFunc(const char* message) {
  ErrorTextHook& hook = Hook();
  // Calls are serialised, so a function being replaced is not running.
  std::lock_guard<std::mutex> lock(hook.mutex);
  if (hook.enable == -1) return;
  hook.function(hook.user, message != nullptr ? message : "");
}

void mwMpv_SetErrorTextFunc(MwMpvErrorTextFunc function, void* user, int32_t enable) {
  ErrorTextHook& hook = Hook();
  std::lock_guard<std::mutex> lock(hook.mutex);
  hook.function = function != nullptr ? function : IgnoreText;
  hook.user = user;
  hook.enable = enable;
}
