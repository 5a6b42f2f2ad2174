#pragma once
// Heap allocation entries of the application.
//
// Memory::Alloc / Memory::Free: the plain allocation used by the file layer,
// the decompression threads, the battle file reader, the boot parameters,
// the script-chunk registry and the middleware allocator hooks. Memory from
// Alloc is ordinary C heap memory: it may be released with Memory::Free or
// std::free, never with delete.
//
// Memory::Manager: a tracked allocator with a small and a large pool, at
// least 16-byte alignment, per-pool counters and a list of live blocks,
// guarded by one critical section. Initialised at start-up and finalised at
// shutdown, which frees whatever is still live.

#include <cstddef>
#include <cstdint>

namespace Memory {

// size bytes from the C heap, aligned to alignment when it is a power of two
// above the heap's own alignment. The two tag words are ignored. Null when
// the heap is exhausted.
void* Alloc(size_t size, size_t alignment = 0, uintptr_t tag1 = 0, uintptr_t tag2 = 0);
// Releases memory from Alloc; nothing for null.
void Free(void* pointer);

class Manager {
 public:
  // Sits immediately below every user pointer.
  struct BlockHeader {
    void* raw;          // start of the pool allocation
    BlockHeader* prev;  // older live block
    BlockHeader* next;  // newer live block
    size_t size;        // requested size
    size_t total;       // bytes taken from the pool: size + alignment + sizeof(BlockHeader)
    uint32_t pool;      // kSmallPool or kLargePool
  };
  static constexpr uint32_t kLargePool = 0;
  static constexpr uint32_t kSmallPool = 1;
  static constexpr size_t kMinAlignment = 16;
  // Largest request tried in the small pool by Malloc; MallocAligned tries
  // the small pool for requests up to kAlignedThreshold.
  static constexpr size_t kSmallThreshold = 4096;
  static constexpr size_t kAlignedThreshold = 0x10000000;

  // A pool: allocate bytes (null when refused) and release what it gave.
  struct PoolAllocator {
    void* (*allocate)(size_t bytes);
    void (*release)(void* pointer);
  };

  struct Stats {
    size_t smallCount, smallBytes;  // live blocks from the small pool, their totals
    size_t largeCount, largeBytes;  // the same for the large pool
    size_t smallMisses;             // requests the small pool refused (whole process life)
    size_t failures;                // requests both pools refused (whole process life)
    size_t liveBlocks;              // length of the live list
  };

  // Creates the critical section. Before Initialize and after Finalize the
  // operations run unlocked.
  static void Initialize();
  // Frees every live block, newest first, and deletes the critical section.
  static void Finalize();
  // True between Initialize and Finalize (the operations take the lock).
  static bool IsInitialized();

  // size bytes aligned to max(alignment, 16) (rounded up to a power of
  // two); the tag words are ignored. Size 0 gives one fixed non-null
  // address without allocating. Null, with a message in the log, when both
  // pools refuse.
  static void* Malloc(size_t size, size_t alignment = 0, uintptr_t tag1 = 0, uintptr_t tag2 = 0);
  // As Malloc, but requests up to kAlignedThreshold try the small pool.
  static void* MallocAligned(size_t size, size_t alignment = 0, uintptr_t tag1 = 0,
                             uintptr_t tag2 = 0);
  // Releases a block from Malloc or MallocAligned; nothing for null or the
  // size-0 address.
  static void Free(void* pointer);

  // The header of a live block.
  static const BlockHeader* HeaderOf(const void* pointer);
  static Stats GetStats();

  // Replaces the pool allocators (both default to the C heap). Refused,
  // with false, while any block is live.
  static bool SetPools(PoolAllocator small, PoolAllocator large);
  // The C heap allocator the pools use by default.
  static PoolAllocator HeapPool();
};

}  // namespace Memory
