#pragma once
// CHeap: a small stack allocator inside a caller's buffer.
//
// The heap is a chain of block records inside the buffer: the first record
// (the heap handle) sits at the buffer's start rounded up to 8; each
// allocation is the data of the record before a new record placed right
// after the allocated bytes (rounded up to 8); the last record's data
// pointer is the start of the free space. Only the most recent allocation
// can be freed. Not locked: users serialise access.
#include "middleware/mware/base/mw_types.h"

struct MwCheap {
  MwCheap* prev;
  MwCheap* next;
  uint8_t* data;  // the block's data; in the last record, the start of free space
  uint8_t* base;  // start of the heap's memory
  uint8_t* last;  // last byte of the heap's memory
};

// How CHeapCreateWithReport reports a buffer too small for the handle.
enum : int32_t {
  MWFS_CHEAP_REPORT_ERROR = 0,
  MWFS_CHEAP_REPORT_WARNING = 1,
  MWFS_CHEAP_REPORT_NONE = 2,
};

// Makes a heap in memory: null memory reports W2008072100; a buffer too small
// for the handle E2008072101; both give null.
MwCheap* CHeapCreate(void* memory, size_t size);
// The same, with the "not enough memory" report as an error, a warning
// (W2008072101) or none, for callers that probe.
MwCheap* CHeapCreateWithReport(void* memory, size_t size, int32_t report);
// A block of size bytes whose start is a multiple of alignment (0 counts as
// 1), or null when it does not fit (no report). Null heap: E2008072110.
void* CHeapAlloc(MwCheap* heap, size_t size, size_t alignment);
// Frees the most recent allocation: 0, or -1 with E2009010911 (null heap),
// E2008072120 (not a block) or E2008072121 (not the most recent).
int32_t CHeapFree(MwCheap* heap, void* pointer);
// pointer when it lies in the heap's memory, else null.
void* CHeapContains(MwCheap* heap, void* pointer);
