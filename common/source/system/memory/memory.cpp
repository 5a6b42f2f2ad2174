#include "common/source/system/memory/memory.h"

#include <atomic>
#include <bit>
#include <cstdlib>

#include "engine/platform/criticalsection.h"
#include "native/log.h"

namespace Memory {

void* Alloc(size_t size, size_t alignment, uintptr_t, uintptr_t) {
  if (alignment > alignof(std::max_align_t) && std::has_single_bit(alignment)) {
    void* p = nullptr;
    // posix_memalign memory is released by free(), like malloc memory.
    return ::posix_memalign(&p, alignment, size == 0 ? 1 : size) == 0 ? p : nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

void Free(void* pointer) { std::free(pointer); }

namespace {

void* HeapAllocate(size_t bytes) { return std::malloc(bytes); }
void HeapRelease(void* pointer) { std::free(pointer); }

struct State {
  std::atomic<dav::CriticalSection*> lock{nullptr};
  Manager::PoolAllocator pools[2] = {{HeapAllocate, HeapRelease}, {HeapAllocate, HeapRelease}};
  Manager::Stats stats{};
  Manager::BlockHeader* first = nullptr;
  Manager::BlockHeader* last = nullptr;
};

State& GetState() {
  static State state;
  return state;
}

// Returned for requests of size 0.
alignas(Manager::kMinAlignment) unsigned char g_zeroBlock[Manager::kMinAlignment];

// Takes the manager's lock when it exists.
class Guard {
 public:
  Guard() : lock_(GetState().lock.load(std::memory_order_acquire)) {
    if (lock_ != nullptr) lock_->Enter();
  }
  ~Guard() {
    if (lock_ != nullptr) lock_->Leave();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  dav::CriticalSection* lock_;
};

size_t& PoolCount(Manager::Stats& s, uint32_t pool) {
  return pool == Manager::kSmallPool ? s.smallCount : s.largeCount;
}
size_t& PoolBytes(Manager::Stats& s, uint32_t pool) {
  return pool == Manager::kSmallPool ? s.smallBytes : s.largeBytes;
}

void ReportFailure(size_t size) {
  native::Log("## Memory::Manager::Malloc(%lu) - standard heap allocate failed.\n",
              static_cast<unsigned long>(size));
}

void* Allocate(size_t size, size_t alignment, size_t threshold) {
  if (size == 0) return g_zeroBlock;
  if (alignment < Manager::kMinAlignment) alignment = Manager::kMinAlignment;
  State& st = GetState();
  constexpr size_t kHeader = sizeof(Manager::BlockHeader);
  // A non-power-of-two alignment is raised to the next power of two; sizes
  // whose total would not fit in a size_t are refused like heap failures.
  const bool tooLarge =
      alignment > (SIZE_MAX >> 1) + 1 || size > SIZE_MAX - kHeader - std::bit_ceil(alignment);
  if (!tooLarge) alignment = std::bit_ceil(alignment);
  Guard guard;
  if (tooLarge) {
    ++st.stats.failures;
    ReportFailure(size);
    return nullptr;
  }
  const size_t total = size + alignment + kHeader;
  void* raw = nullptr;
  uint32_t pool = Manager::kSmallPool;
  if (size <= threshold) {
    raw = st.pools[Manager::kSmallPool].allocate(total);
    if (raw == nullptr) ++st.stats.smallMisses;
  }
  if (raw == nullptr) {
    pool = Manager::kLargePool;
    raw = st.pools[Manager::kLargePool].allocate(total);
    if (raw == nullptr) {
      ++st.stats.failures;
      ReportFailure(size);
      return nullptr;
    }
  }
  const uintptr_t user =
      (reinterpret_cast<uintptr_t>(raw) + kHeader + alignment - 1) & ~(alignment - 1);
  auto* header = reinterpret_cast<Manager::BlockHeader*>(user - kHeader);
  header->raw = raw;
  header->prev = st.last;
  header->next = nullptr;
  header->size = size;
  header->total = total;
  header->pool = pool;
  if (st.last != nullptr) {
    st.last->next = header;
  } else {
    st.first = header;
  }
  st.last = header;
  ++PoolCount(st.stats, pool);
  PoolBytes(st.stats, pool) += total;
  ++st.stats.liveBlocks;
  return reinterpret_cast<void*>(user);
}

// Unlinks and releases one block; the caller holds the lock.
void Release(Manager::BlockHeader* header) {
  State& st = GetState();
  if (header->prev != nullptr) {
    header->prev->next = header->next;
  } else {
    st.first = header->next;
  }
  if (header->next != nullptr) {
    header->next->prev = header->prev;
  } else {
    st.last = header->prev;
  }
  const uint32_t pool = header->pool;
  PoolBytes(st.stats, pool) -= header->total;
  --PoolCount(st.stats, pool);
  --st.stats.liveBlocks;
  st.pools[pool].release(header->raw);
}

}  // namespace

void Manager::Initialize() {
  State& st = GetState();
  if (st.lock.load(std::memory_order_acquire) == nullptr)
    st.lock.store(new dav::CriticalSection, std::memory_order_release);
}

void Manager::Finalize() {
  State& st = GetState();
  {
    Guard guard;
    for (BlockHeader* block = st.last; block != nullptr;) {
      BlockHeader* older = block->prev;
      Release(block);
      block = older;
    }
  }
  delete st.lock.exchange(nullptr, std::memory_order_acq_rel);
}

bool Manager::IsInitialized() { return GetState().lock.load(std::memory_order_acquire) != nullptr; }

void* Manager::Malloc(size_t size, size_t alignment, uintptr_t, uintptr_t) {
  return Allocate(size, alignment, kSmallThreshold);
}

void* Manager::MallocAligned(size_t size, size_t alignment, uintptr_t, uintptr_t) {
  return Allocate(size, alignment, kAlignedThreshold);
}

void Manager::Free(void* pointer) {
  if (pointer == nullptr || pointer == g_zeroBlock) return;
  Guard guard;
  Release(const_cast<BlockHeader*>(HeaderOf(pointer)));
}

const Manager::BlockHeader* Manager::HeaderOf(const void* pointer) {
  return reinterpret_cast<const BlockHeader*>(static_cast<const unsigned char*>(pointer) -
                                              sizeof(BlockHeader));
}

Manager::Stats Manager::GetStats() {
  Guard guard;
  return GetState().stats;
}

bool Manager::SetPools(PoolAllocator small, PoolAllocator large) {
  State& st = GetState();
  Guard guard;
  if (st.first != nullptr) return false;
  st.pools[kSmallPool] = small;
  st.pools[kLargePool] = large;
  return true;
}

Manager::PoolAllocator Manager::HeapPool() { return {HeapAllocate, HeapRelease}; }

}  // namespace Memory
