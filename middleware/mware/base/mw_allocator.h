#pragma once
// Allocator records: route the middleware's allocations to the program's
// allocator and count the live blocks.
#include "middleware/mware/base/mw_types.h"

using MwAllocFunc = void* (*)(void* user, size_t size);
using MwFreeFunc = void (*)(void* user, void* block);

struct MwAllocator {
  MwAllocFunc allocate;
  void* allocate_user;
  MwFreeFunc free;
  void* free_user;
  int32_t live;  // live allocations (atomic)
};

// A block of size bytes or null. Negative size: E2010052660; no allocate
// function: E2009081901.
void* mwAllocator_Allocate(MwAllocator* allocator, int64_t size);
// Frees a block (no free function: E2009081902).
void mwAllocator_Free(MwAllocator* allocator, void* block);
// Install functions; refused (E2009072402 / E2009072404, -1) while blocks
// are live. Null removes.
int32_t mwAllocator_SetAllocate(MwAllocator* allocator, MwAllocFunc function, void* user);
int32_t mwAllocator_SetFree(MwAllocator* allocator, MwFreeFunc function, void* user);
// 1 when both functions are present.
int32_t mwAllocator_IsSet(const MwAllocator* allocator);
// Clears the record (functions, users and count).
void mwAllocator_Clear(MwAllocator* allocator);
int32_t mwAllocator_GetLiveCount(const MwAllocator* allocator);
