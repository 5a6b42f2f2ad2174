#include "middleware/mware/fs/mwfs_cheap.h"

#include "middleware/mware/base/mw_error.h"

namespace {

constexpr uintptr_t kRecord = sizeof(MwCheap);

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Rounds v up to a multiple of a (any a > 0); false on overflow.
bool RoundUp(uintptr_t v, uintptr_t a, uintptr_t* out) {
  const uintptr_t rem = v % a;
  if (rem == 0) {
    *out = v;
    return true;
  }
  const uintptr_t add = a - rem;
  if (v > UINTPTR_MAX - add) return false;
  *out = v + add;
  return true;
}

}  // namespace

MwCheap* CHeapCreateWithReport(void* memory, size_t size, int32_t report) {
  if (memory == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2008072100:CHeap::Pointer is NULL.");
    return nullptr;
  }
  const uintptr_t start = Addr(memory);
  uintptr_t handle = 0;
  // The handle record and 20-odd bytes beyond must lie below the last byte.
  const bool fits = size > 0 && RoundUp(start, 8, &handle) && handle - start < size &&
                    size - (handle - start) > kRecord;
  if (!fits) {
    if (report == MWFS_CHEAP_REPORT_ERROR) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008072101:CHeap::Not enough memory for Create.");
    } else if (report == MWFS_CHEAP_REPORT_WARNING) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2008072101:CHeap::Not enough memory for Create.");
    }
    return nullptr;
  }
  MwCheap* heap = reinterpret_cast<MwCheap*>(handle);
  heap->prev = nullptr;
  heap->next = nullptr;
  heap->data = reinterpret_cast<uint8_t*>(handle + kRecord);
  heap->base = static_cast<uint8_t*>(memory);
  heap->last = static_cast<uint8_t*>(memory) + size - 1;
  return heap;
}

MwCheap* CHeapCreate(void* memory, size_t size) {
  return CHeapCreateWithReport(memory, size, MWFS_CHEAP_REPORT_ERROR);
}

void* CHeapAlloc(MwCheap* heap, size_t size, size_t alignment) {
  if (heap == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008072110:CHeapAlloc::MwCheap object is NULL.");
    return nullptr;
  }
  if (alignment == 0) alignment = 1;
  MwCheap* tail = heap;
  while (tail->next != nullptr) tail = tail->next;
  const uintptr_t last = Addr(heap->last);
  uintptr_t start = 0;
  uintptr_t record = 0;
  if (!RoundUp(Addr(tail->data), alignment, &start)) return nullptr;
  if (start > last || size > last - start) return nullptr;
  if (!RoundUp(start + size, 8, &record)) return nullptr;
  // The new record must end before the last byte of the heap.
  if (record > last || last - record <= kRecord) return nullptr;
  MwCheap* block = reinterpret_cast<MwCheap*>(record);
  tail->data = reinterpret_cast<uint8_t*>(start);
  tail->next = block;
  block->prev = tail;
  block->next = nullptr;
  block->data = reinterpret_cast<uint8_t*>(record + kRecord);
  block->base = heap->base;
  block->last = heap->last;
  return reinterpret_cast<void*>(start);
}

int32_t CHeapFree(MwCheap* heap, void* pointer) {
  if (heap == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009010911:CHeapFree::MwCheap object is NULL.");
    return MW_RESULT_NG;
  }
  // An allocation is the data of a record that has a successor; the data of
  // the last record is free space.
  MwCheap* block = heap;
  while (block != nullptr && !(block->next != nullptr && block->data == pointer))
    block = block->next;
  if (block == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008072120:CHeap::Cannot found the appropriate memory block.");
    return MW_RESULT_NG;
  }
  if (block->next->next != nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008072121:Cheap::Must be last memory block.");
    return MW_RESULT_NG;
  }
  block->next = nullptr;
  block->data = reinterpret_cast<uint8_t*>(block) + kRecord;
  return MW_RESULT_OK;
}

void* CHeapContains(MwCheap* heap, void* pointer) {
  if (heap == nullptr || pointer == nullptr) return nullptr;
  const uintptr_t p = Addr(pointer);
  return p >= Addr(heap->base) && p <= Addr(heap->last) ? pointer : nullptr;
}
