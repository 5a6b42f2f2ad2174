#pragma once
// Old-generation stream joints of the MPV video side: the ring buffer SJRBF
// and the read-only memory view SJMEM. The model is the one of mw_sj.h
// (chunks on line 0, free space, and line 1, data) with signed 32-bit sizes,
// a twelve-slot operation table, parameter checks on every operation and an
// error callback per object.
//
// Reports: a null or destroyed handle is reported to the error module
// ("<id> : NULL pointer is passed." / "<id> : Specified handle is invalid.")
// and the operation does nothing (results 0). A bad line, a chunk that is
// not the tail of the last take, a chunk outside the ring's buffer or more
// than the ring can hold calls the object's error callback with
// SJ_ERR_PARAMETER and leaves the joint unchanged (a chunk passed in on a
// bad line is emptied). The default callbacks report to the error module:
// "SJRBF Fatal Error", "SJRBF Internal Error", "SJRBF Parameter Error",
// "SJRBF Error" and "SJMEM Error".
//
// Library: SJRBF_Initialize and SJMEM_Initialize (use-counted) share one
// library lock, an MWCRS section that exists while either is started.
// Creation and Destroy always take it; the other operations take it only
// for objects whose lock flag is set (SJRBF_SetLockFlag), so an object
// without it is used by one thread at a time. Taking or releasing the lock
// while it does not exist is reported to the old-generation error hook
// ("E2006022403 : ..." / "E2006022404 : ...") and the operation runs all the
// same.
#include "middleware/mware/base/mw_crs.h"

// A chunk: data pointer and size; a null pointer or a size of 0 or less is
// the empty chunk and is ignored by every operation.
struct SjOldChunk {
  uint8_t* data;
  int32_t size;
};

// "As much as there is".
inline constexpr int32_t SJ_SIZE_ALL = 0x7FFFFFFF;

// Error callback codes; the operations raise only SJ_ERR_PARAMETER.
enum : int32_t {
  SJ_ERR_FATAL = -1,
  SJ_ERR_INTERNAL = -2,
  SJ_ERR_PARAMETER = -3,
};
using SjErrorCallback = void (*)(void* user, int32_t code);

struct SjObj;
// The operation table. The three leading slots are always null.
struct SjInterface {
  void* reserved[3];
  void (*destroy)(SjObj* sj);
  const uint8_t* (*get_uuid)(SjObj* sj);  // the 16-byte type identifier
  void (*reset)(SjObj* sj);
  void (*get_chunk)(SjObj* sj, int32_t line, int32_t wanted, SjOldChunk* out);
  void (*unget_chunk)(SjObj* sj, int32_t line, SjOldChunk* chunk);
  void (*put_chunk)(SjObj* sj, int32_t line, SjOldChunk* chunk);
  int32_t (*get_data_size)(SjObj* sj, int32_t line);
  // out = what GetChunk would give for wanted; 1 when that is all of it.
  int32_t (*can_get_chunk)(SjObj* sj, int32_t line, int32_t wanted, int32_t* out);
  void (*set_error_callback)(SjObj* sj, SjErrorCallback callback, void* user);
};
// Every joint begins with its table. Destroy keeps the table, so that a
// stale handle is reported instead of being followed.
struct SjObj {
  const SjInterface* operations;
};

// Calls through a joint's table.
inline void SJ_Destroy(SjObj* sj) { sj->operations->destroy(sj); }
inline const uint8_t* SJ_GetUuid(SjObj* sj) { return sj->operations->get_uuid(sj); }
inline void SJ_Reset(SjObj* sj) { sj->operations->reset(sj); }
inline void SJ_GetChunk(SjObj* sj, int32_t line, int32_t wanted, SjOldChunk* out) {
  sj->operations->get_chunk(sj, line, wanted, out);
}
inline void SJ_UngetChunk(SjObj* sj, int32_t line, SjOldChunk* chunk) {
  sj->operations->unget_chunk(sj, line, chunk);
}
inline void SJ_PutChunk(SjObj* sj, int32_t line, SjOldChunk* chunk) {
  sj->operations->put_chunk(sj, line, chunk);
}
inline int32_t SJ_GetDataSize(SjObj* sj, int32_t line) {
  return sj->operations->get_data_size(sj, line);
}
inline int32_t SJ_CanGetChunk(SjObj* sj, int32_t line, int32_t wanted, int32_t* out) {
  return sj->operations->can_get_chunk(sj, line, wanted, out);
}
inline void SJ_SetErrorCallback(SjObj* sj, SjErrorCallback callback, void* user) {
  sj->operations->set_error_callback(sj, callback, user);
}

// ---- SJRBF: ring buffer in caller memory ----
//
// Line 0 is free space, line 1 data. A chunk taken near the end may run up
// to extra size bytes past the buffer size; PutChunk mirrors the bytes so
// that both ends agree. The buffer holds buffer size + extra size bytes.
struct SjRbfObj {
  SjObj sj;
  int32_t in_use;  // 1 while the handle is valid
  const uint8_t* uuid;
  int32_t data_amount;  // bytes on line 1
  int32_t free_amount;  // bytes on line 0
  int32_t free_position;
  int32_t data_position;
  uint8_t* buffer;
  int32_t buffer_size;
  int32_t extra_size;
  int32_t counters[4];  // taken from 0, put on 0, taken from 1, put on 1
  int32_t lock_flag;    // 1: operations take the library lock
  SjErrorCallback error_callback;
  void* error_user;
  uintptr_t reserved[2];
};

// Bytes of the work area of one SJRBF (the object sits at its first 8-byte
// boundary).
inline constexpr size_t SJRBF_WORK_SIZE = sizeof(SjRbfObj) + 7;

void SJRBF_Initialize();
void SJRBF_Finalize();
// A ring without buffer in work (cleared whole), or null after
// "E2005120201 : NULL pointer is passed." / "E2005120202 : Work area size
// is too short." (below SJRBF_WORK_SIZE). Lock flag 0; the default error
// callback has the object as its user word.
SjObj* SJRBF_Create(void* work, int32_t size);
// Gives the ring its buffer (buffer_size + extra_size bytes) and resets it.
// Refused with a report: a null buffer ("E2005120203 : NULL pointer is
// passed."), a null or destroyed handle ("E2005120204 : NULL pointer is
// passed.", "E2005120205 : Specified handle is invalid."), negative sizes,
// an extra size above the buffer size (the mirror copies must stay inside
// the buffer) or a total beyond 32 bits ("E2005120206 : Illegal buffer
// size."). A buffer size of 0 is kept, and GetChunk and UngetChunk then
// report "E2004090219 : Illegal buffer size." /
// "E2004090220 : Illegal buffer size.".
void SJRBF_SetBuffer(SjObj* sj, uint8_t* buffer, int32_t buffer_size, int32_t extra_size);
void SJRBF_SetLockFlag(SjObj* sj, int32_t flag);
const SjInterface* SJRBF_GetInterface();
extern const uint8_t SJRBF_UUID[16];

// ---- SJMEM: read-only view of a fixed block ----
//
// Line 1 holds what is left of the block; line 0 is always empty (a view
// has no free space) and puts on lines 0 and 1 do nothing.
struct SjMemObj {
  SjObj sj;
  int32_t in_use;
  const uint8_t* uuid;
  int32_t lock_flag;  // not 0: operations take the library lock
  int32_t remaining;
  int32_t read_offset;
  uint8_t* buffer;
  int32_t total_size;
  SjErrorCallback error_callback;
  void* error_user;
};

inline constexpr int32_t SJMEM_POOL_SIZE = 128;

// The first start and the last end clear the pool of SJMEM objects.
void SJMEM_Initialize();
void SJMEM_Finalize();
// A view of size bytes at block from the pool, or null when all
// SJMEM_POOL_SIZE objects are in use (no report) or after
// "E2005120211 : Illegal parameter is passed." (a negative size, or a null
// block with bytes).
SjObj* SJMEM_Create(uint8_t* block, int32_t size);
const SjInterface* SJMEM_GetInterface();
extern const uint8_t SJMEM_UUID[16];

extern const char* const SJ_VERSION_BANNER;
