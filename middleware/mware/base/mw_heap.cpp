#include "middleware/mware/base/mw_heap.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "middleware/mware/base/mw_error.h"

const char* const MW_HEAP_VERSION_BANNER =
    "\nMW Heap/PCx86 Ver.1.21.03 Build:Feb 26 2019 16:48:13\n";

namespace {

constexpr size_t kHeapHead = MW_HEAP_BLOCK_HEAD_SIZE;

// The library lock always exists, so that operations made before the
// library starts are reported and still serialised.
std::mutex& HeapLock() {
  static std::mutex lock;
  return lock;
}
std::atomic<int32_t> g_heap_users{0};

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
uint8_t* Payload(MwHeapBlock* b) { return Bytes(b) + kHeapHead + b->gap_before; }
size_t Span(const MwHeapBlock* b) { return kHeapHead + b->gap_before + b->size + b->gap_after; }
uint8_t* End(MwHeapBlock* b) { return Bytes(b) + Span(b); }

// The gap that puts the payload of a head at h on a multiple of alignment.
uint16_t GapFor(const MwHeapBlock* h, size_t alignment) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(h) + kHeapHead;
  return static_cast<uint16_t>((alignment - start % alignment) % alignment);
}

bool ValidAlignment(size_t alignment) {
  return alignment <= MW_HEAP_MAX_ALIGNMENT && (alignment & (alignment - 1)) == 0;
}

size_t EffectiveAlignment(size_t alignment) { return alignment < 8 ? 8 : alignment; }

MwHeap* AsHeap(MwHeapInterface* allocator) { return reinterpret_cast<MwHeap*>(allocator); }

void CountUse(MwHeap* heap, const MwHeapBlock* b) {
  heap->used_size += Span(b);
  if (heap->used_size > heap->peak_size) heap->peak_size = heap->used_size;
}

// Makes a free region head at h reaching to end.
void MakeRegion(MwHeapBlock* h, uint8_t* end) {
  h->in_use = 0;
  h->kind = 0;
  h->gap_before = GapFor(h, 8);
  h->gap_after = 0;
  h->tag = nullptr;
  h->size = static_cast<size_t>(end - Bytes(h)) - kHeapHead - h->gap_before;
}

void Unlink(MwHeap* heap, MwHeapBlock* b) {
  if (b->next != nullptr) {
    b->next->previous = b->previous;
  } else {
    heap->last = b->previous;
  }
  if (b->previous != nullptr) b->previous->next = b->next;
}

// a swallows c, the block directly after it.
void Absorb(MwHeap* heap, MwHeapBlock* a, MwHeapBlock* c) {
  uint8_t* end = End(c);
  if (c->kind == 0) a->kind = 0;
  Unlink(heap, c);
  a->gap_after = 0;
  a->size = static_cast<size_t>(end - Bytes(a)) - kHeapHead - a->gap_before;
  if (a->kind == 0) a->tag = nullptr;
}

void* AllocateFront(MwHeap* heap, int64_t size, const char* tag, size_t alignment) {
  if (size < 0 || !ValidAlignment(alignment)) return nullptr;
  const size_t align = EffectiveAlignment(alignment);
  const size_t want = static_cast<size_t>(size);
  MwHeapBlock* b = heap->first;
  for (; b != nullptr; b = b->next) {
    if (b->in_use) continue;
    if (b->kind == 0) break;
    if (b->size == want && b->gap_before == GapFor(b, align)) {
      // A freed front block of exactly this size is reused in place.
      b->in_use = 1;
      b->kind = MW_HEAP_KIND_FRONT;
      b->tag = tag;
      CountUse(heap, b);
      return Payload(b);
    }
  }
  if (b == nullptr) return nullptr;
  // Split the free region: the block takes its head, a new region follows.
  uint8_t* region_end = End(b);
  const uint16_t gap = GapFor(b, align);
  uint8_t* payload = Bytes(b) + kHeapHead + gap;
  if (payload > region_end || want > static_cast<size_t>(region_end - payload)) return nullptr;
  uint8_t* next_head = static_cast<uint8_t*>(mwAlignPtr(payload + want, 8));
  if (next_head > region_end || static_cast<size_t>(region_end - next_head) < kHeapHead) {
    return nullptr;
  }
  auto* region = reinterpret_cast<MwHeapBlock*>(next_head);
  region->previous = b;
  region->next = b->next;
  MakeRegion(region, region_end);
  if (b->next != nullptr) {
    b->next->previous = region;
  } else {
    heap->last = region;
  }
  b->next = region;
  b->in_use = 1;
  b->kind = MW_HEAP_KIND_FRONT;
  b->gap_before = gap;
  b->gap_after = static_cast<uint16_t>(next_head - (payload + want));
  b->size = want;
  b->tag = tag;
  CountUse(heap, b);
  return payload;
}

void* AllocateBack(MwHeap* heap, int64_t size, const char* tag, size_t alignment) {
  if (size < 0 || !ValidAlignment(alignment)) return nullptr;
  const size_t align = EffectiveAlignment(alignment);
  const size_t want = static_cast<size_t>(size);
  for (MwHeapBlock* b = heap->last; b != nullptr; b = b->previous) {
    if (b->in_use || b->kind == MW_HEAP_KIND_FRONT) continue;
    uint8_t* end = End(b);
    if (want > static_cast<size_t>(end - Bytes(b)) - kHeapHead) continue;
    // As far back as the alignment allows.
    const uintptr_t last_start = reinterpret_cast<uintptr_t>(end) - want;
    uint8_t* payload = reinterpret_cast<uint8_t*>(last_start & ~(uintptr_t{align} - 1));
    if (payload < Bytes(b) + kHeapHead) continue;
    auto* head = reinterpret_cast<MwHeapBlock*>((reinterpret_cast<uintptr_t>(payload) - kHeapHead) &
                                                ~uintptr_t{7});
    if (Bytes(head) < Payload(b)) {
      // The new head would fall inside the found block's own head and gap.
      if (b->kind == 0) return nullptr;  // the free region always keeps its head
      b->in_use = 1;
      b->gap_before = static_cast<uint16_t>(payload - Bytes(b) - kHeapHead);
      b->gap_after = static_cast<uint16_t>(end - payload - want);
      b->size = want;
      b->tag = tag;
      CountUse(heap, b);
      return payload;
    }
    head->previous = b;
    head->next = b->next;
    head->in_use = 1;
    head->kind = MW_HEAP_KIND_BACK;
    head->gap_before = static_cast<uint16_t>(payload - Bytes(head) - kHeapHead);
    head->gap_after = static_cast<uint16_t>(end - payload - want);
    head->size = want;
    head->tag = tag;
    if (b->next != nullptr) {
      b->next->previous = head;
    } else {
      heap->last = head;
    }
    b->next = head;
    b->gap_after = 0;
    b->size = static_cast<size_t>(Bytes(head) - Payload(b));
    CountUse(heap, head);
    return payload;
  }
  return nullptr;
}

void* AllocateDynamic(MwHeap*, int64_t, const char*, size_t) {
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009030950:Dynamic memory allocation is not supported yet.");
  return nullptr;
}

int64_t FreeBlock(MwHeap* heap, void* memory) {
  if (memory == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08062600H:Pointer was NULL.");
    return 0;
  }
  uint8_t* p = Bytes(memory);
  MwHeapBlock* b = nullptr;
  // An empty back block at the very end has its payload at the heap's end,
  // so the end itself is still inside.
  if (p >= Bytes(heap) && p <= Bytes(heap) + heap->total_size) {
    // Only the payload of a block in use is accepted: a foreign pointer or a
    // second free changes nothing.
    for (MwHeapBlock* it = heap->first; it != nullptr; it = it->next) {
      if (Payload(it) == p) {
        b = it;
        break;
      }
      if (Payload(it) > p) break;
    }
  }
  if (b == nullptr || !b->in_use || b->kind == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08021402H:Bad pointer was appointed.");
    return 0;
  }
  const int64_t freed = static_cast<int64_t>(b->size);
  heap->used_size -= Span(b);
  b->in_use = 0;
  b->tag = nullptr;
  if (b->kind == MW_HEAP_KIND_BACK) {
    MwHeapBlock* next = b->next;
    if (next != nullptr && !next->in_use && next->kind != MW_HEAP_KIND_FRONT) {
      Absorb(heap, b, next);
    }
    MwHeapBlock* previous = b->previous;
    if (previous != nullptr && !previous->in_use && previous->kind != MW_HEAP_KIND_FRONT) {
      Absorb(heap, previous, b);
    }
    return freed;
  }
  // A front block: when only free front blocks lie between it and the free
  // region, it joins the region together with them and with the free front
  // blocks directly before it.
  MwHeapBlock* after = b->next;
  while (after != nullptr && !after->in_use && after->kind == MW_HEAP_KIND_FRONT) {
    after = after->next;
  }
  if (after == nullptr || (!after->in_use && after->kind == 0)) {
    MwHeapBlock* start = b;
    while (start->previous != nullptr && !start->previous->in_use &&
           start->previous->kind == MW_HEAP_KIND_FRONT) {
      start = start->previous;
    }
    uint8_t* end = after != nullptr ? End(after) : Bytes(heap) + heap->total_size;
    MwHeapBlock* following = after != nullptr ? after->next : nullptr;
    start->next = following;
    if (following != nullptr) {
      following->previous = start;
    } else {
      heap->last = start;
    }
    MakeRegion(start, end);
  }
  return freed;
}

// Table slots: the locked ones take the library lock around the unlocked.
void* FrontUnlocked(MwHeapInterface* a, int64_t s, const char* t, size_t al) {
  return AllocateFront(AsHeap(a), s, t, al);
}
void* BackUnlocked(MwHeapInterface* a, int64_t s, const char* t, size_t al) {
  return AllocateBack(AsHeap(a), s, t, al);
}
void* DynamicUnlocked(MwHeapInterface* a, int64_t s, const char* t, size_t al) {
  return AllocateDynamic(AsHeap(a), s, t, al);
}
int64_t FreeUnlocked(MwHeapInterface* a, void* m) { return FreeBlock(AsHeap(a), m); }

struct ScopedHeapLock {
  ScopedHeapLock() { mwHeap_Lock(); }
  ~ScopedHeapLock() { mwHeap_Unlock(); }
};

void* FrontLocked(MwHeapInterface* a, int64_t s, const char* t, size_t al) {
  ScopedHeapLock lock;
  return FrontUnlocked(a, s, t, al);
}
void* BackLocked(MwHeapInterface* a, int64_t s, const char* t, size_t al) {
  ScopedHeapLock lock;
  return BackUnlocked(a, s, t, al);
}
void* DynamicLocked(MwHeapInterface* a, int64_t s, const char* t, size_t al) {
  ScopedHeapLock lock;
  return DynamicUnlocked(a, s, t, al);
}
int64_t FreeLocked(MwHeapInterface* a, void* m) {
  ScopedHeapLock lock;
  return FreeUnlocked(a, m);
}

const MwHeapOperations kHeapOperations = {FrontLocked,     BackLocked,    DynamicLocked,
                                          FreeLocked,      FrontUnlocked, BackUnlocked,
                                          DynamicUnlocked, FreeUnlocked};

void ResetBlocks(MwHeap* heap) {
  auto* first = static_cast<MwHeapBlock*>(mwAlignPtr(Bytes(heap) + sizeof(MwHeap), 8));
  first->previous = nullptr;
  first->next = nullptr;
  MakeRegion(first, Bytes(heap) + heap->total_size);
  heap->first = first;
  heap->last = first;
  heap->used_size = static_cast<size_t>(Bytes(first) - Bytes(heap));
  if (heap->used_size > heap->peak_size) heap->peak_size = heap->used_size;
}

}  // namespace

void mwHeap_Initialize() {
  if (g_heap_users.fetch_add(1) == 0) mwBase_RecordVersion(MW_HEAP_VERSION_BANNER);
}

void mwHeap_Finalize() {
  int32_t users = g_heap_users.load();
  while (users > 0 && !g_heap_users.compare_exchange_weak(users, users - 1)) {
  }
}

void mwHeap_Lock() {
  if (g_heap_users.load() <= 0)
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08052300H:MW Heap is not initialized.");
  HeapLock().lock();
}

void mwHeap_Unlock() {
  if (g_heap_users.load() <= 0)
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08052301H:MW Heap is not initialized.");
  HeapLock().unlock();
}

MwHeap* mwHeap_Create(void* memory, size_t size) {
  if (memory == nullptr) return nullptr;
  auto* heap = static_cast<MwHeap*>(mwAlignPtr(memory, 8));
  const size_t skipped = static_cast<size_t>(Bytes(heap) - Bytes(memory));
  if (size < skipped || size - skipped < mwHeap_CalculateHeapOverhead() - 7) return nullptr;
  memset(heap, 0, sizeof(MwHeap));
  heap->interface.operations = &kHeapOperations;
  heap->total_size = size - skipped;
  ResetBlocks(heap);
  return heap;
}

void mwHeap_ReleaseAll(MwHeap* heap) {
  if (heap == nullptr) return;
  ResetBlocks(heap);
}

size_t mwHeap_GetUsedSize(const MwHeap* heap) { return heap->used_size; }
size_t mwHeap_GetPeakSize(const MwHeap* heap) { return heap->peak_size; }

void* mwHeap_AllocateFront(MwHeapInterface* allocator, int64_t size, const char* tag,
                           size_t alignment) {
  if (allocator == nullptr || allocator->operations == nullptr ||
      allocator->operations->allocate_front == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E05063002H");
    return nullptr;
  }
  return allocator->operations->allocate_front(allocator, size, tag, alignment);
}

void* mwHeap_AllocateBack(MwHeapInterface* allocator, int64_t size, const char* tag,
                          size_t alignment) {
  if (allocator == nullptr || allocator->operations == nullptr ||
      allocator->operations->allocate_back == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E05063003H");
    return nullptr;
  }
  return allocator->operations->allocate_back(allocator, size, tag, alignment);
}

void* mwHeap_AllocateByKind(MwHeapInterface* allocator, int64_t size, const char* tag,
                            size_t alignment, int32_t kind) {
  switch (kind) {
    case MW_HEAP_KIND_FRONT:
      return mwHeap_AllocateFront(allocator, size, tag, alignment);
    case MW_HEAP_KIND_BACK:
      return mwHeap_AllocateBack(allocator, size, tag, alignment);
    default:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E08032601H:Invalid allocation type.");
      return nullptr;
  }
}

int64_t mwHeap_Free(MwHeapInterface* allocator, void* memory) {
  if (allocator == nullptr || allocator->operations == nullptr ||
      allocator->operations->free == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E05063005H");
    return 0;
  }
  return allocator->operations->free(allocator, memory);
}

size_t mwHeap_CalculateBlockOverhead(size_t alignment) {
  return kHeapHead + 8 + EffectiveAlignment(alignment);
}

size_t mwHeap_CalculateHeapOverhead() { return 7 + mwAlignUp(sizeof(MwHeap), 8) + kHeapHead; }

void* mwHeap_AllocateOwned(int64_t size, MwHeapInterface* allocator, const char* tag,
                           size_t alignment) {
  constexpr int64_t kOwner = static_cast<int64_t>(sizeof(MwHeapInterface*));
  if (size < 0 || size > INT64_MAX - kOwner) return nullptr;
  void* block = mwHeap_AllocateFront(allocator, size + kOwner, tag, alignment);
  if (block == nullptr) return nullptr;
  memset(block, 0, static_cast<size_t>(size + kOwner));
  memcpy(Bytes(block) + size, &allocator, sizeof allocator);
  return block;
}

void mwHeap_FreeOwned(void* block, int64_t size) {
  if (block == nullptr || size < 0) return;
  MwHeapInterface* allocator = nullptr;
  memcpy(&allocator, Bytes(block) + size, sizeof allocator);
  mwHeap_Free(allocator, block);
}

void mwHeap_FreeWith(void* block, MwHeapInterface* allocator) {
  if (block != nullptr) mwHeap_Free(allocator, block);
}

size_t mwHeap_CalculateOwnedOverhead(size_t alignment) {
  return mwHeap_CalculateBlockOverhead(alignment) + sizeof(MwHeapInterface*);
}
