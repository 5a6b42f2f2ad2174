#include "middleware/mware/base/mw_sjold.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_mpvsys.h"

const char* const SJ_VERSION_BANNER = "\nSJ/PCx86 Ver.6.51 Build:Feb 22 2019 16:14:59\n";

const uint8_t SJRBF_UUID[16] = {0x81, 0x9E, 0x9A, 0x3B, 0xBB, 0x0D, 0xD2, 0x11,
                                0xA6, 0xBF, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
const uint8_t SJMEM_UUID[16] = {0x41, 0xEE, 0x9E, 0xDD, 0x79, 0x16, 0xD2, 0x11,
                                0x93, 0x6C, 0x00, 0x60, 0x08, 0x94, 0x48, 0xBC};

namespace {

// ---- library state ----

struct OldSjLibrary {
  std::mutex mutex;  // guards the use counts and the lock's life
  int32_t rbf_users = 0;
  int32_t mem_users = 0;
  int32_t lock_users = 0;
  std::atomic<MwCrs*> lock{nullptr};
  alignas(8) uint8_t lock_work[MWCRS_WORK_SIZE] = {};
  SjMemObj pool[SJMEM_POOL_SIZE] = {};
};

OldSjLibrary& Library() {
  static OldSjLibrary library;
  return library;
}

// Called with the library mutex held.
void AcquireLibraryLock(OldSjLibrary& l) {
  if (l.lock_users++ > 0) return;
  MwCrs* section = MWCRS_Create(l.lock_work, sizeof l.lock_work);
  if (section == nullptr) {
    mwMpv_CallErrorTextFunc("E2006101804 : Failed to create critical section.");
    --l.lock_users;  // the next start tries again
    return;
  }
  l.lock.store(section);
}

void ReleaseLibraryLock(OldSjLibrary& l) {
  if (l.lock_users <= 0 || --l.lock_users > 0) return;
  MwCrs* section = l.lock.exchange(nullptr);
  if (section != nullptr) MWCRS_Destroy(section);
}

// Holds the library lock for a scope when asked to; leaves the section it
// entered, whatever happens to the library meanwhile.
class OldSjLockScope {
 public:
  explicit OldSjLockScope(bool take) : taken_(take) {
    if (!taken_) return;
    section_ = Library().lock.load();
    if (section_ == nullptr) {
      mwMpv_CallErrorTextFunc(
          "E2006022403 : The function has been executed before initialization (or after "
          "finalization).");
      return;
    }
    MWCRS_Enter(section_);
  }
  ~OldSjLockScope() {
    if (!taken_) return;
    if (section_ == nullptr) {
      mwMpv_CallErrorTextFunc(
          "E2006022404 : The function has been executed before initialization (or after "
          "finalization).");
      return;
    }
    MWCRS_Leave(section_);
  }
  OldSjLockScope(const OldSjLockScope&) = delete;
  OldSjLockScope& operator=(const OldSjLockScope&) = delete;

 private:
  bool taken_;
  MwCrs* section_ = nullptr;
};

// ---- reports ----

void ReportId(const char* id, const char* text) {
  char message[64];
  snprintf(message, sizeof message, "%s : %s", id, text);
  mwErr_Notify(MW_ERR_LEVEL_ERROR, message);
}

// Ids of one operation: null handle, invalid handle (the pairs of the
// reports table, SJRBF then SJMEM).
struct OpIds {
  const char* null_id;
  const char* invalid_id;
};

template <typename Obj>
Obj* CheckHandle(SjObj* sj, OpIds ids) {
  if (sj == nullptr) {
    ReportId(ids.null_id, "NULL pointer is passed.");
    return nullptr;
  }
  Obj* obj = reinterpret_cast<Obj*>(sj);
  if (obj->in_use == 0) {
    ReportId(ids.invalid_id, "Specified handle is invalid.");
    return nullptr;
  }
  return obj;
}

template <typename Obj>
void RaiseParameterError(Obj* obj) {
  if (obj->error_callback != nullptr) obj->error_callback(obj->error_user, SJ_ERR_PARAMETER);
}

// The operations both kinds of joint carry out alike, for a kind `Obj`, its
// lock rule and the ids it reports a bad handle with.
template <typename Obj, const OpIds& kIds>
void SjDestroyOp(SjObj* sj) {
  OldSjLockScope scope(true);
  Obj* obj = CheckHandle<Obj>(sj, kIds);
  if (obj == nullptr) return;
  // The table stays, so a stale handle is reported instead of calling
  // through a cleared one.
  const SjInterface* operations = obj->sj.operations;
  memset(static_cast<void*>(obj), 0, sizeof *obj);
  obj->sj.operations = operations;
}

template <typename Obj, bool (*Locks)(SjObj*), const OpIds& kIds>
const uint8_t* SjGetUuidOp(SjObj* sj) {
  OldSjLockScope scope(Locks(sj));
  Obj* obj = CheckHandle<Obj>(sj, kIds);
  return obj != nullptr ? obj->uuid : nullptr;
}

template <typename Obj, bool (*Locks)(SjObj*), void (*ResetState)(Obj*), const OpIds& kIds>
void SjResetOp(SjObj* sj) {
  OldSjLockScope scope(Locks(sj));
  Obj* obj = CheckHandle<Obj>(sj, kIds);
  if (obj != nullptr) ResetState(obj);
}

template <typename Obj, bool (*Locks)(SjObj*), const OpIds& kIds>
void SjSetErrorCallbackOp(SjObj* sj, SjErrorCallback callback, void* user) {
  OldSjLockScope scope(Locks(sj));
  Obj* obj = CheckHandle<Obj>(sj, kIds);
  if (obj == nullptr) return;
  obj->error_callback = callback;
  obj->error_user = user;
}

bool EmptyChunk(const SjOldChunk* c) { return c->data == nullptr || c->size <= 0; }
void EmptyOut(SjOldChunk* c) {
  if (c != nullptr) *c = SjOldChunk{nullptr, 0};
}
int32_t Min32(int64_t a, int64_t b) { return static_cast<int32_t>(a < b ? a : b); }

void RbfDefaultCallback(void*, int32_t code) {
  switch (code) {
    case SJ_ERR_FATAL:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "SJRBF Fatal Error");
      break;
    case SJ_ERR_INTERNAL:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "SJRBF Internal Error");
      break;
    case SJ_ERR_PARAMETER:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "SJRBF Parameter Error");
      break;
    default:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "SJRBF Error");
      break;
  }
}

void MemDefaultCallback(void*, int32_t) { mwErr_Notify(MW_ERR_LEVEL_ERROR, "SJMEM Error"); }

// ---- SJRBF ----

constexpr OpIds kRbfDestroy{"E2004090201", "E2004090202"};
constexpr OpIds kRbfGetUuid{"E2004090203", "E2004090204"};
constexpr OpIds kRbfSetErrorCallback{"E2004090205", "E2004090206"};
constexpr OpIds kRbfReset{"E2004090207", "E2004090208"};
constexpr OpIds kRbfGetDataSize{"E2004090209", "E2004090210"};
constexpr OpIds kRbfGetChunk{"E2004090211", "E2004090212"};
constexpr OpIds kRbfPutChunk{"E2004090213", "E2004090214"};
constexpr OpIds kRbfUngetChunk{"E2004090215", "E2004090216"};
constexpr OpIds kRbfCanGetChunk{"E2004090217", "E2004090218"};

bool RbfLocks(SjObj* sj) {
  return sj != nullptr && reinterpret_cast<SjRbfObj*>(sj)->lock_flag == 1;
}

int32_t& RbfAmount(SjRbfObj* r, int32_t line) {
  return line == 0 ? r->free_amount : r->data_amount;
}
int32_t& RbfPosition(SjRbfObj* r, int32_t line) {
  return line == 0 ? r->free_position : r->data_position;
}
// Bytes from position to the end of buffer and extra area.
int64_t RbfToEnd(const SjRbfObj* r, int32_t position) {
  return int64_t{r->buffer_size} + r->extra_size - position;
}

// Offset of a chunk lying inside the ring's memory, -1 otherwise. A chunk
// may start in the extra area: the tail of a chunk taken across the end,
// given back by a reader that used its first bytes.
int64_t RbfOffsetOf(const SjRbfObj* r, const SjOldChunk* c) {
  if (r->buffer == nullptr || c->data < r->buffer) return -1;
  const uint64_t offset = static_cast<uint64_t>(c->data - r->buffer);
  const uint64_t limit =
      uint64_t{static_cast<uint32_t>(r->buffer_size)} + static_cast<uint32_t>(r->extra_size);
  if (offset >= limit || offset + static_cast<uint64_t>(c->size) > limit) return -1;
  return static_cast<int64_t>(offset);
}

void RbfResetState(SjRbfObj* r) {
  r->data_amount = 0;
  r->free_amount = r->buffer_size;
  r->free_position = 0;
  r->data_position = 0;
  memset(r->counters, 0, sizeof r->counters);
}

void RbfGetChunk(SjObj* sj, int32_t line, int32_t wanted, SjOldChunk* out) {
  OldSjLockScope scope(RbfLocks(sj));
  SjRbfObj* r = CheckHandle<SjRbfObj>(sj, kRbfGetChunk);
  if (r == nullptr) {
    EmptyOut(out);
    return;
  }
  if (r->buffer_size == 0) {
    ReportId("E2004090219", "Illegal buffer size.");
    EmptyOut(out);
    return;
  }
  if (out == nullptr || (line != 0 && line != 1)) {
    EmptyOut(out);
    RaiseParameterError(r);
    return;
  }
  int32_t& amount = RbfAmount(r, line);
  int32_t& position = RbfPosition(r, line);
  int32_t size = Min32(amount, RbfToEnd(r, position));
  if (wanted < size) size = wanted < 0 ? 0 : wanted;
  *out = SjOldChunk{r->buffer + position, size};
  position = static_cast<int32_t>((int64_t{position} + size) % r->buffer_size);
  amount -= size;
  r->counters[line == 0 ? 0 : 2] += size;
}

void RbfUngetChunk(SjObj* sj, int32_t line, SjOldChunk* chunk) {
  OldSjLockScope scope(RbfLocks(sj));
  SjRbfObj* r = CheckHandle<SjRbfObj>(sj, kRbfUngetChunk);
  if (r == nullptr) return;
  if (r->buffer_size == 0) {
    ReportId("E2004090220", "Illegal buffer size.");
    return;
  }
  if (chunk == nullptr || (line != 0 && line != 1)) {
    EmptyOut(chunk);
    RaiseParameterError(r);
    return;
  }
  if (EmptyChunk(chunk)) return;
  int32_t& amount = RbfAmount(r, line);
  int32_t& position = RbfPosition(r, line);
  const int64_t offset = RbfOffsetOf(r, chunk);
  const int64_t candidate =
      (int64_t{position} + r->buffer_size - chunk->size % r->buffer_size) % r->buffer_size;
  // Only the tail of what was taken last from this line goes back, and
  // never more than the ring holds.
  if (offset < 0 || chunk->size > r->buffer_size || offset % r->buffer_size != candidate ||
      int64_t{r->data_amount} + r->free_amount + chunk->size > r->buffer_size) {
    RaiseParameterError(r);
    return;
  }
  position = static_cast<int32_t>(candidate);
  amount += chunk->size;
  r->counters[line == 0 ? 0 : 2] -= chunk->size;
}

void RbfPutChunk(SjObj* sj, int32_t line, SjOldChunk* chunk) {
  OldSjLockScope scope(RbfLocks(sj));
  SjRbfObj* r = CheckHandle<SjRbfObj>(sj, kRbfPutChunk);
  if (r == nullptr) return;
  if (chunk == nullptr || (line != 0 && line != 1)) {
    EmptyOut(chunk);
    RaiseParameterError(r);
    return;
  }
  if (EmptyChunk(chunk)) return;
  const int64_t offset = RbfOffsetOf(r, chunk);
  // Foreign memory, or more on the lines than the buffer holds.
  if (offset < 0 || int64_t{r->data_amount} + r->free_amount + chunk->size > r->buffer_size) {
    RaiseParameterError(r);
    return;
  }
  if (line == 0) {
    r->free_amount += chunk->size;
    r->counters[1] += chunk->size;
    return;
  }
  // The area past the end repeats the start, and data written past the end
  // reaches the start.
  if (offset < r->extra_size) {
    const int32_t n = Min32(chunk->size, r->extra_size - offset);
    memmove(r->buffer + r->buffer_size + offset, chunk->data, static_cast<size_t>(n));
  }
  const int64_t end = offset + chunk->size;
  if (end > r->buffer_size) {
    const int32_t n = Min32(chunk->size, end - r->buffer_size);
    memmove(r->buffer, chunk->data + (chunk->size - n), static_cast<size_t>(n));
  }
  r->data_amount += chunk->size;
  r->counters[3] += chunk->size;
}

int32_t RbfGetDataSize(SjObj* sj, int32_t line) {
  OldSjLockScope scope(RbfLocks(sj));
  SjRbfObj* r = CheckHandle<SjRbfObj>(sj, kRbfGetDataSize);
  if (r == nullptr) return 0;
  if (line != 0 && line != 1) {
    RaiseParameterError(r);
    return 0;
  }
  return RbfAmount(r, line);
}

int32_t RbfCanGetChunk(SjObj* sj, int32_t line, int32_t wanted, int32_t* out) {
  OldSjLockScope scope(RbfLocks(sj));
  int32_t ignored = 0;
  if (out == nullptr) out = &ignored;
  *out = 0;
  SjRbfObj* r = CheckHandle<SjRbfObj>(sj, kRbfCanGetChunk);
  if (r == nullptr) return 0;
  if (wanted < 0) wanted = 0;
  if (line != 0 && line != 1) {
    RaiseParameterError(r);
    return wanted == 0 ? 1 : 0;
  }
  const int32_t position = RbfPosition(r, line);
  int32_t size = Min32(RbfAmount(r, line), RbfToEnd(r, position));
  if (wanted < size) size = wanted;
  *out = size;
  return size == wanted ? 1 : 0;
}

const SjInterface kRbfInterface = {{nullptr, nullptr, nullptr},
                                   SjDestroyOp<SjRbfObj, kRbfDestroy>,
                                   SjGetUuidOp<SjRbfObj, RbfLocks, kRbfGetUuid>,
                                   SjResetOp<SjRbfObj, RbfLocks, RbfResetState, kRbfReset>,
                                   RbfGetChunk,
                                   RbfUngetChunk,
                                   RbfPutChunk,
                                   RbfGetDataSize,
                                   RbfCanGetChunk,
                                   SjSetErrorCallbackOp<SjRbfObj, RbfLocks, kRbfSetErrorCallback>};

// ---- SJMEM ----

constexpr OpIds kMemDestroy{"E2004090231", "E2004090232"};
constexpr OpIds kMemGetUuid{"E2004090233", "E2004090234"};
constexpr OpIds kMemSetErrorCallback{"E2004090235", "E2004090236"};
constexpr OpIds kMemReset{"E2004090237", "E2004090238"};
constexpr OpIds kMemGetDataSize{"E2004090239", "E2004090240"};
constexpr OpIds kMemGetChunk{"E2004090241", "E2004090242"};
constexpr OpIds kMemPutChunk{"E2004090243", "E2004090244"};
constexpr OpIds kMemUngetChunk{"E2004090245", "E2004090246"};
constexpr OpIds kMemCanGetChunk{"E2004090247", "E2004090248"};

bool MemLocks(SjObj* sj) {
  return sj != nullptr && reinterpret_cast<SjMemObj*>(sj)->lock_flag != 0;
}

void MemResetState(SjMemObj* m) {
  m->remaining = m->total_size;
  m->read_offset = 0;
}

void MemGetChunk(SjObj* sj, int32_t line, int32_t wanted, SjOldChunk* out) {
  OldSjLockScope scope(MemLocks(sj));
  SjMemObj* m = CheckHandle<SjMemObj>(sj, kMemGetChunk);
  EmptyOut(out);
  if (m == nullptr) return;
  if (out == nullptr || (line != 0 && line != 1)) {
    RaiseParameterError(m);
    return;
  }
  if (line == 0) return;  // a view has no free space
  const int32_t size = wanted < 0 ? 0 : Min32(m->remaining, wanted);
  *out = SjOldChunk{m->buffer + m->read_offset, size};
  m->read_offset += size;
  m->remaining -= size;
}

void MemUngetChunk(SjObj* sj, int32_t line, SjOldChunk* chunk) {
  OldSjLockScope scope(MemLocks(sj));
  SjMemObj* m = CheckHandle<SjMemObj>(sj, kMemUngetChunk);
  if (m == nullptr) return;
  if (chunk == nullptr || (line != 0 && line != 1)) {
    EmptyOut(chunk);
    RaiseParameterError(m);
    return;
  }
  if (line == 0) {
    RaiseParameterError(m);
    return;
  }
  if (EmptyChunk(chunk)) return;
  const int64_t back = int64_t{m->read_offset} - chunk->size;
  m->read_offset = back < 0 ? 0 : static_cast<int32_t>(back);
  m->remaining = Min32(m->total_size, int64_t{m->remaining} + chunk->size);
  // The offsets stay changed; a chunk that was not the last read is told.
  const int64_t chunk_offset = static_cast<int64_t>(reinterpret_cast<uintptr_t>(chunk->data) -
                                                    reinterpret_cast<uintptr_t>(m->buffer));
  if (chunk_offset != m->read_offset) RaiseParameterError(m);
}

void MemPutChunk(SjObj* sj, int32_t line, SjOldChunk* chunk) {
  OldSjLockScope scope(MemLocks(sj));
  SjMemObj* m = CheckHandle<SjMemObj>(sj, kMemPutChunk);
  if (m == nullptr) return;
  if (chunk == nullptr || (line != 0 && line != 1)) {
    EmptyOut(chunk);
    RaiseParameterError(m);
  }
}

int32_t MemGetDataSize(SjObj* sj, int32_t line) {
  OldSjLockScope scope(MemLocks(sj));
  SjMemObj* m = CheckHandle<SjMemObj>(sj, kMemGetDataSize);
  if (m == nullptr) return 0;
  if (line == 1) return m->remaining;
  if (line != 0) RaiseParameterError(m);
  return 0;
}

int32_t MemCanGetChunk(SjObj* sj, int32_t line, int32_t wanted, int32_t* out) {
  OldSjLockScope scope(MemLocks(sj));
  int32_t ignored = 0;
  if (out == nullptr) out = &ignored;
  *out = 0;
  SjMemObj* m = CheckHandle<SjMemObj>(sj, kMemCanGetChunk);
  if (m == nullptr) return 0;
  if (wanted < 0) wanted = 0;
  if (line == 1) {
    *out = Min32(m->remaining, wanted);
    return *out == wanted ? 1 : 0;
  }
  if (line != 0) RaiseParameterError(m);
  return wanted == 0 ? 1 : 0;
}

const SjInterface kMemInterface = {{nullptr, nullptr, nullptr},
                                   SjDestroyOp<SjMemObj, kMemDestroy>,
                                   SjGetUuidOp<SjMemObj, MemLocks, kMemGetUuid>,
                                   SjResetOp<SjMemObj, MemLocks, MemResetState, kMemReset>,
                                   MemGetChunk,
                                   MemUngetChunk,
                                   MemPutChunk,
                                   MemGetDataSize,
                                   MemCanGetChunk,
                                   SjSetErrorCallbackOp<SjMemObj, MemLocks, kMemSetErrorCallback>};

}  // namespace

// ---- library ----

void SJRBF_Initialize() {
  OldSjLibrary& l = Library();
  std::lock_guard<std::mutex> guard(l.mutex);
  if (l.rbf_users++ == 0) mwBase_RecordVersion(SJ_VERSION_BANNER);
  AcquireLibraryLock(l);
}

void SJRBF_Finalize() {
  OldSjLibrary& l = Library();
  std::lock_guard<std::mutex> guard(l.mutex);
  if (l.rbf_users <= 0) return;
  --l.rbf_users;
  ReleaseLibraryLock(l);
}

void SJMEM_Initialize() {
  OldSjLibrary& l = Library();
  std::lock_guard<std::mutex> guard(l.mutex);
  if (l.mem_users++ == 0) {
    mwBase_RecordVersion(SJ_VERSION_BANNER);
    memset(l.pool, 0, sizeof l.pool);
  }
  AcquireLibraryLock(l);
}

void SJMEM_Finalize() {
  OldSjLibrary& l = Library();
  std::lock_guard<std::mutex> guard(l.mutex);
  if (l.mem_users <= 0) return;
  if (--l.mem_users == 0) memset(l.pool, 0, sizeof l.pool);
  ReleaseLibraryLock(l);
}

// ---- SJRBF ----

SjObj* SJRBF_Create(void* work, int32_t size) {
  OldSjLockScope scope(true);
  if (work == nullptr) {
    ReportId("E2005120201", "NULL pointer is passed.");
    return nullptr;
  }
  if (size < 0 || static_cast<size_t>(size) < SJRBF_WORK_SIZE) {
    ReportId("E2005120202", "Work area size is too short.");
    return nullptr;
  }
  memset(work, 0, static_cast<size_t>(size));
  auto* r = static_cast<SjRbfObj*>(mwAlignPtr(work, 8));
  r->sj.operations = &kRbfInterface;
  r->in_use = 1;
  r->uuid = SJRBF_UUID;
  r->error_callback = RbfDefaultCallback;
  r->error_user = r;
  RbfResetState(r);
  return &r->sj;
}

void SJRBF_SetBuffer(SjObj* sj, uint8_t* buffer, int32_t buffer_size, int32_t extra_size) {
  OldSjLockScope scope(RbfLocks(sj));
  if (buffer == nullptr) {
    ReportId("E2005120203", "NULL pointer is passed.");
    return;
  }
  SjRbfObj* r = CheckHandle<SjRbfObj>(sj, OpIds{"E2005120204", "E2005120205"});
  if (r == nullptr) return;
  if (buffer_size < 0 || extra_size < 0 || extra_size > buffer_size ||
      int64_t{buffer_size} + extra_size > 0x7FFFFFFF) {
    ReportId("E2005120206", "Illegal buffer size.");
    return;
  }
  r->buffer = buffer;
  r->buffer_size = buffer_size;
  r->extra_size = extra_size;
  RbfResetState(r);
}

void SJRBF_SetLockFlag(SjObj* sj, int32_t flag) {
  if (sj == nullptr) return;
  reinterpret_cast<SjRbfObj*>(sj)->lock_flag = flag;
}

const SjInterface* SJRBF_GetInterface() { return &kRbfInterface; }

// ---- SJMEM ----

SjObj* SJMEM_Create(uint8_t* block, int32_t size) {
  if (size < 0 || (block == nullptr && size != 0)) {
    ReportId("E2005120211", "Illegal parameter is passed.");
    return nullptr;
  }
  OldSjLockScope scope(true);
  for (SjMemObj& m : Library().pool) {
    if (m.in_use != 0) continue;
    memset(&m, 0, sizeof m);
    m.sj.operations = &kMemInterface;
    m.in_use = 1;
    m.uuid = SJMEM_UUID;
    m.buffer = block;
    m.total_size = size;
    m.error_callback = MemDefaultCallback;
    m.error_user = &m;
    MemResetState(&m);
    return &m.sj;
  }
  return nullptr;
}

const SjInterface* SJMEM_GetInterface() { return &kMemInterface; }
