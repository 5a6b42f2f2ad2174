#include "middleware/mware/base/mw_heapobject.h"

MwHeapObject::~MwHeapObject() = default;

void* MwHeapObject::operator new(size_t size, MwHeapInterface* heap, const char* tag) noexcept {
  if (heap == nullptr || size > static_cast<size_t>(INT64_MAX)) return nullptr;
  return mwHeap_AllocateOwned(static_cast<int64_t>(size), heap, tag, MW_HEAP_OBJECT_ALIGNMENT);
}

void MwHeapObject::operator delete(void* object, size_t size) noexcept {
  mwHeap_FreeOwned(object, static_cast<int64_t>(size));
}

void MwHeapObject::operator delete(void* object, MwHeapInterface* heap, const char*) noexcept {
  mwHeap_FreeWith(object, heap);
}

size_t mwHeapObject_CalculateWorkSize(size_t size) {
  return size + mwHeap_CalculateOwnedOverhead(MW_HEAP_OBJECT_ALIGNMENT);
}
