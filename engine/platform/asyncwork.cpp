#include "engine/platform/asyncwork.h"

#include <atomic>
#include <thread>

namespace dav {
namespace {

std::atomic<int32_t> g_running{0};
std::atomic<bool> g_held{false};
std::atomic<std::thread::id> g_holder{};

}  // namespace

void BeginAsyncWork() { g_running.fetch_add(1, std::memory_order_acq_rel); }

void EndAsyncWork() { g_running.fetch_sub(1, std::memory_order_acq_rel); }

int32_t GetAsyncWorkCount() { return g_running.load(std::memory_order_acquire); }

void SetLoadsHeldOnThisThread(bool held) {
  g_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
  g_held.store(held, std::memory_order_release);
}

bool AreLoadsHeld() {
  return g_held.load(std::memory_order_acquire) &&
         g_holder.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

}  // namespace dav
