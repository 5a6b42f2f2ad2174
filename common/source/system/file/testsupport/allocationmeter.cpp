#include "common/source/system/file/testsupport/allocationmeter.h"

#include <atomic>
#include <cstdint>

// The sanitizer runtime's allocation interface, declared weak so that
// builds without a sanitizer link and see null.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*))
    __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* pointer) __attribute__((weak));
}

namespace TestAlloc {
namespace {

std::atomic<bool> g_running{false};
std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_peak{0};

// The hooks run inside the allocator: atomics only, no allocation.
void OnMalloc(const volatile void*, size_t size) {
  if (!g_running.load(std::memory_order_relaxed) || size < kLargeBlock) return;
  const int64_t held = g_held.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = g_peak.load();
  while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
  }
}

void OnFree(const volatile void* pointer) {
  if (!g_running.load(std::memory_order_relaxed)) return;
  const size_t size = __sanitizer_get_allocated_size(pointer);
  if (size >= kLargeBlock) g_held.fetch_sub(static_cast<int64_t>(size));
}

// The runtime keeps a handful of hook slots for the life of the process:
// install once.
bool InstallHooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                __sanitizer_get_allocated_size != nullptr &&
                                __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
}

}  // namespace

PeakMeter::PeakMeter() {
  g_held = 0;
  g_peak = 0;
  g_running = InstallHooks();
}

PeakMeter::~PeakMeter() { g_running = false; }

bool PeakMeter::Available() { return InstallHooks(); }

size_t PeakMeter::Peak() const {
  const int64_t peak = g_peak.load();
  return peak > 0 ? static_cast<size_t>(peak) : 0;
}

}  // namespace TestAlloc
