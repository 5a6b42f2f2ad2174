#pragma once
// MW Heap: a block allocator inside caller memory, for objects that must not
// allocate from the system once set up (the movie engine's players, stream
// joints and decoders).
//
// A heap is one run of blocks, each a head followed by its payload: front
// blocks from the start, back blocks from the end and, between them, one
// free region that always remains. Blocks carry a tag text for
// diagnostics and are never moved.
//
// Users reach any allocator through its operation table (the first field of
// the object): mwHeap_AllocateFront, mwHeap_AllocateBack, mwHeap_Free and
// mwHeap_AllocateByKind. The locked slots serialise on the heap library
// lock (mwHeap_Initialize); the unlocked ones leave that to the caller.
#include "middleware/mware/base/mw_types.h"

struct MwHeapInterface;

// The eight slots: allocate from the front, from the back, dynamically,
// free; then the same four without the library lock.
struct MwHeapOperations {
  void* (*allocate_front)(MwHeapInterface* allocator, int64_t size, const char* tag,
                          size_t alignment);
  void* (*allocate_back)(MwHeapInterface* allocator, int64_t size, const char* tag,
                         size_t alignment);
  void* (*allocate_dynamic)(MwHeapInterface* allocator, int64_t size, const char* tag,
                            size_t alignment);
  int64_t (*free)(MwHeapInterface* allocator, void* memory);  // freed payload size
  void* (*allocate_front_unlocked)(MwHeapInterface* allocator, int64_t size, const char* tag,
                                   size_t alignment);
  void* (*allocate_back_unlocked)(MwHeapInterface* allocator, int64_t size, const char* tag,
                                  size_t alignment);
  void* (*allocate_dynamic_unlocked)(MwHeapInterface* allocator, int64_t size, const char* tag,
                                     size_t alignment);
  int64_t (*free_unlocked)(MwHeapInterface* allocator, void* memory);
};

// Any allocator the movie engine accepts begins with its operation table.
struct MwHeapInterface {
  const MwHeapOperations* operations;
};

// Allocation kinds of mwHeap_AllocateByKind.
enum : int32_t {
  MW_HEAP_KIND_FRONT = 1,
  MW_HEAP_KIND_BACK = 2,
};

// Head of one block: the payload follows at the head plus
// MW_HEAP_BLOCK_HEAD_SIZE plus gap_before; gap_after bytes lie between the
// payload's end and the next head (or the heap's end).
struct MwHeapBlock {
  MwHeapBlock* previous;
  MwHeapBlock* next;
  size_t size;  // payload bytes
  uint8_t in_use;
  uint8_t kind;  // 0 the free region, 1 front, 2 back
  uint16_t gap_before;
  uint16_t gap_after;
  const char* tag;
};

struct MwHeap {
  MwHeapInterface interface;
  size_t total_size;  // bytes from the heap's start
  size_t peak_size;
  size_t used_size;  // heap head and every block in use (head, gaps and payload)
  MwHeapBlock* first;
  MwHeapBlock* last;
};

inline constexpr size_t MW_HEAP_BLOCK_HEAD_SIZE = mwAlignUp(sizeof(MwHeapBlock), 8);
// Largest payload alignment (the gap before a payload is 16-bit).
inline constexpr size_t MW_HEAP_MAX_ALIGNMENT = 4096;

// Library start and end (use-counted). The first start records the version
// text. Locked operations made while the library is not started report
// "E08052300H:MW Heap is not initialized." (lock) or
// "E08052301H:MW Heap is not initialized." (unlock) and still run
// serialised.
void mwHeap_Initialize();
void mwHeap_Finalize();
void mwHeap_Lock();
void mwHeap_Unlock();

// A heap over memory (size bytes), or null when the memory cannot hold the
// heap head and its free region. The head sits at the first 8-byte boundary.
MwHeap* mwHeap_Create(void* memory, size_t size);
// Frees every block: the heap is one free region again (the peak stays).
void mwHeap_ReleaseAll(MwHeap* heap);
size_t mwHeap_GetUsedSize(const MwHeap* heap);
size_t mwHeap_GetPeakSize(const MwHeap* heap);

// Allocation through an allocator's table. Alignment: a power of two up to
// MW_HEAP_MAX_ALIGNMENT, at least 8 is used (0 means 8). Null when the size
// is negative, the alignment invalid or the heap full. An allocator that
// lacks the slot reports "E05063002H" (front) or "E05063003H" (back).
void* mwHeap_AllocateFront(MwHeapInterface* allocator, int64_t size, const char* tag,
                           size_t alignment);
void* mwHeap_AllocateBack(MwHeapInterface* allocator, int64_t size, const char* tag,
                          size_t alignment);
// Kind 1 front, 2 back; others "E08032601H:Invalid allocation type.".
void* mwHeap_AllocateByKind(MwHeapInterface* allocator, int64_t size, const char* tag,
                            size_t alignment, int32_t kind);
// Frees a payload; the result is its size, 0 after a report: null
// ("E08062600H:Pointer was NULL."), or a pointer that is not the payload of a
// block in use of this heap ("E08021402H:Bad pointer was appointed."), so
// double frees and foreign pointers change nothing. A lacking slot:
// "E05063005H".
int64_t mwHeap_Free(MwHeapInterface* allocator, void* memory);

// Bytes a work-size calculation reserves per block of the given alignment:
// head, gap before and gap after at worst.
size_t mwHeap_CalculateBlockOverhead(size_t alignment);
// Bytes a heap needs beyond its blocks: its head, the alignment of its
// start and the head of the free region that always remains.
size_t mwHeap_CalculateHeapOverhead();

// Owned blocks: size bytes plus the allocator behind them, taken from the
// front and cleared, so that the block is freed knowing only its pointer and
// size.
void* mwHeap_AllocateOwned(int64_t size, MwHeapInterface* allocator, const char* tag,
                           size_t alignment);
void mwHeap_FreeOwned(void* block, int64_t size);
void mwHeap_FreeWith(void* block, MwHeapInterface* allocator);
size_t mwHeap_CalculateOwnedOverhead(size_t alignment);

extern const char* const MW_HEAP_VERSION_BANNER;
