#pragma once
// Work areas: lay objects out front to back inside one caller buffer.
//
// Every middleware component that builds its objects in caller memory
// carves them from a work area sized by the component's work-size
// calculation. A carving that would run past the buffer's end is refused
// (null, with one report) instead of writing beyond it.
#include "middleware/mware/base/mw_types.h"

struct MwWorkArea {
  uint8_t* start;
  uint8_t* current;  // next free byte
  size_t size;       // bytes from start
};

// start = current = buffer; size recorded.
void mwWorkArea_Init(void* buffer, size_t size, MwWorkArea* area);

// The current position rounded up to a multiple of alignment (any positive
// value; 0 counts as 1, so 13 gives 16 at alignment 8 and 24 at 12); the
// current position moves to that pointer + size. Null (after
// "E2025020101:Failed to allocate memory.") when the block does not fit
// the recorded size; the area is then unchanged.
void* mwWorkArea_Alloc(MwWorkArea* area, size_t size, size_t alignment);

// Bytes carved so far, alignment gaps included.
size_t mwWorkArea_GetUsedSize(const MwWorkArea* area);

// Bytes a caller reserves for a block of size bytes carved at alignment
// from a buffer of unknown alignment: size + alignment - 1.
constexpr size_t mwWorkArea_CalculateBlockSize(size_t size, size_t alignment) {
  return size + (alignment > 1 ? alignment - 1 : 0);
}
