#pragma once
// Critical sections: recursive locks living in caller memory.
#include <pthread.h>

#include "middleware/mware/base/mw_types.h"

// The record (made inside caller memory, its start aligned up to 8).
struct MwCs {
  pthread_mutex_t mutex;  // recursive
  uint32_t owner;         // thread id of the owner (mwThread_GetCurrentThreadId), 0 when free
  int32_t count;          // nesting count
};

// Bytes a caller gives for one critical section (72 at least, enough for the
// record plus the alignment of its start).
inline constexpr size_t MW_CS_WORK_SIZE = mwAlignUp(sizeof(MwCs) + 7, 8) > 72
                                              ? mwAlignUp(sizeof(MwCs) + 7, 8)
                                              : 72;

// Clears memory, aligns it and makes the record; null (with a report) on
// failure or when size is below what the aligned record needs.
MwCs* mwCs_Create(void* memory, size_t size);
// Destroys the record (reports E2010062902 when it is still entered) and
// clears it. Null is ignored.
void mwCs_Destroy(MwCs* cs);
// Enters (recursive for the owner). Null: E2008070304 with -2.
int32_t mwCs_Enter(MwCs* cs);
// Leaves. Null: E2008070305 with -2. A leave without an enter reports
// E2010062901 and does nothing; a leave by a thread that does not own the
// section reports E2006081805 and does nothing.
int32_t mwCs_Leave(MwCs* cs);

// Scoped enter/leave for C++ callers.
class MwCsLock {
 public:
  explicit MwCsLock(MwCs* cs) : cs_(cs) {
    if (cs_) mwCs_Enter(cs_);
  }
  ~MwCsLock() {
    if (cs_) mwCs_Leave(cs_);
  }
  MwCsLock(const MwCsLock&) = delete;
  MwCsLock& operator=(const MwCsLock&) = delete;

 private:
  MwCs* cs_;
};
