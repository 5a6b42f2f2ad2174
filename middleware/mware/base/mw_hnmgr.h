#pragma once
// Handle manager: a fixed pool of fixed-size elements inside a caller's work
// buffer ("MW Handle Manager").
//
// Layout in the work (its start aligned up to 8): the header (MwHnMgr), the
// pool's critical section area, the elements, then one in-use flag byte per
// element (rounded up to 8 bytes).
#include "middleware/mware/base/mw_cs.h"

struct MwHnMgr {
  uint32_t element_size;  // requested size rounded up to 8
  uint32_t count;         // number of elements
  uint32_t used;          // elements in use
  uint32_t peak;          // highest number ever in use
  uint8_t* elements;
  uint8_t* flags;  // one byte per element, 1 = in use
  MwCs* cs;        // null for an unlocked pool
};

// Bytes of a pool beyond its elements and flags: alignment slack, header and
// critical section area.
inline constexpr size_t MW_HNMGR_WORK_OVERHEAD =
    8 + mwAlignUp(sizeof(MwHnMgr), 8) + MW_CS_WORK_SIZE;

// Work size for count elements of element_size bytes:
// 8 * (ceil(element_size / 8) * count + ceil(count / 8)) + MW_HNMGR_WORK_OVERHEAD.
// Callers that size a larger work buffer out of several pools use this
// function (never a literal overhead).
int32_t mwHnMgr_CalculateWorkSize(int32_t element_size, int32_t count);
// Lays the pool out in work (cleared first); null (reported) when the
// arguments are negative or the work is smaller than the work size.
MwHnMgr* mwHnMgr_Create(int32_t element_size, int32_t count, void* work, int32_t work_size);
// Reports E2008071801 when elements are still in use, then destroys the lock.
void mwHnMgr_Destroy(MwHnMgr* pool);
// The first free element (lowest index), cleared to zero, with *out_size =
// element size; null and *out_size = -1 when the pool is full.
void* mwHnMgr_Allocate(MwHnMgr* pool, int32_t* out_size);
// Returns an element. Freed twice: E2008081920 (-1). A pointer that is not
// an element of this pool is reported (-2) and ignored.
int32_t mwHnMgr_Free(MwHnMgr* pool, void* element);
// The element at index when in use, else null; index out of range:
// E2008091141 with -2.
void* mwHnMgr_GetByIndex(MwHnMgr* pool, int32_t index);
// Index of an element of the pool, -1 for a pointer that is not one.
int32_t mwHnMgr_GetIndex(const MwHnMgr* pool, const void* element);
// Calls function(value, element) for every element in use, in index order.
void mwHnMgr_ForEach(MwHnMgr* pool, void* value, void (*function)(void* value, void* element));
int32_t mwHnMgr_GetCount(const MwHnMgr* pool);
int32_t mwHnMgr_GetUsedCount(const MwHnMgr* pool);
int32_t mwHnMgr_GetPeakCount(const MwHnMgr* pool);
