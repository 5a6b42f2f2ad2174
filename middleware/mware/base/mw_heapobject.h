#pragma once
// Base of the movie engine's heap-placed objects (the engine's "allocator"
// base; the name MwAllocator belongs to the allocator records of
// mw_allocator.h). An object deriving from MwHeapObject is made with
//   new (heap, "MwMvPly") Derived(...)
// from a MW Heap as an owned block (mwHeap_AllocateOwned at an alignment of
// 8), which records the heap behind the object; deleting it through any
// base pointer finds that heap again from the object's pointer and its
// most-derived size, so the deleter needs no heap. A failed allocation
// gives null and runs no constructor. Only plain new is refused: objects
// of this kind never come from the system.
//
// Work sizes: a heap that will hold an object of size bytes reserves
// mwHeapObject_CalculateWorkSize(size).
#include <new>

#include "middleware/mware/base/mw_heap.h"

class MwHeapObject {
 public:
  MwHeapObject() = default;
  MwHeapObject(const MwHeapObject&) = delete;
  MwHeapObject& operator=(const MwHeapObject&) = delete;
  virtual ~MwHeapObject();

  static void* operator new(size_t size, MwHeapInterface* heap, const char* tag) noexcept;
  // Called by a delete expression with the most-derived object's size.
  static void operator delete(void* object, size_t size) noexcept;
  // Pairs the placement form (not reached: constructors here do not throw).
  static void operator delete(void* object, MwHeapInterface* heap, const char* tag) noexcept;

  static void* operator new(size_t) = delete;
  static void* operator new[](size_t) = delete;
  static void operator delete[](void*) = delete;
};

inline constexpr size_t MW_HEAP_OBJECT_ALIGNMENT = 8;

// Heap bytes to reserve for one object of size bytes.
size_t mwHeapObject_CalculateWorkSize(size_t size);
