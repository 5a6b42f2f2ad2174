#include "middleware/mware/base/mw_workarea.h"

#include "middleware/mware/base/mw_error.h"

void mwWorkArea_Init(void* buffer, size_t size, MwWorkArea* area) {
  area->start = static_cast<uint8_t*>(buffer);
  area->current = static_cast<uint8_t*>(buffer);
  area->size = size;
}

void* mwWorkArea_Alloc(MwWorkArea* area, size_t size, size_t alignment) {
  if (alignment == 0) alignment = 1;
  const uintptr_t start = reinterpret_cast<uintptr_t>(area->start);
  const uintptr_t current = reinterpret_cast<uintptr_t>(area->current);
  // Any positive alignment, not only powers of two.
  const uintptr_t remainder = current % alignment;
  const uintptr_t aligned = remainder == 0 ? current : current + (alignment - remainder);
  const uintptr_t used = aligned - start;
  if (aligned < current || used > area->size || size > area->size - used) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2025020101", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  area->current = area->start + used + size;
  return area->start + used;
}

size_t mwWorkArea_GetUsedSize(const MwWorkArea* area) {
  return static_cast<size_t>(area->current - area->start);
}
