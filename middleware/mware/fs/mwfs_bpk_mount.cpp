// The mount state machine of the BPK analyzer: its heap and allocators, the
// work size, and the header and the tables read through a loader, checked
// and opened one step at a time.
#include "middleware/mware/fs/mwfs_bpk.h"

#include <climits>
#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_bpk_internal.h"

using namespace mwfs_bpk_internal;

namespace mwfs_bpk_internal {

UserAllocator g_user{};

}  // namespace mwfs_bpk_internal

namespace {

constexpr const char* kAllocTags[3] = {"ALLOC_TOC", "ALLOC_ITOC", "ALLOC_GTOC"};
constexpr const char* kGetTags[3] = {"GET_TOC", "GET_ITOC", "GET_GTOC"};

// Mount states.
enum : int32_t {
  kRequestHeader = 3,
  kReadingHeader = 4,
  kRequestToc = 16,
  kReadingToc = 17,
  kRequestItoc = 20,
  kReadingItoc = 21,
  kRequestGtoc = 22,
  kReadingGtoc = 23,
};

// Table parse results.
enum : int32_t {
  kParseOk = 0,
  kParseCrc,
  kParseMemory,
  kParseBroken,
  kParseMasked,
  kParseOutside,
};

// Column bounds assumed when sizing the heap in advance.
constexpr int32_t kHeaderColumns = 48;
constexpr int32_t kCrcColumns = 4;
constexpr int32_t kTocColumns = 12;
constexpr int32_t kItocColumns = 6;
constexpr int32_t kGtocColumns = 8;
constexpr int32_t kGtocSubColumns = 12;
constexpr int32_t kTocMinColumns = 6;  // directory, name, stored, extracted, offset, ID

constexpr int64_t kRecord = sizeof(MwCheap);

// ---- Allocators ----

void* HeapAllocate(void* user, size_t size, size_t alignment) {
  return CHeapAlloc(static_cast<MwCheap*>(user), size, alignment);
}

void HeapFree(void* user, void* block) { CHeapFree(static_cast<MwCheap*>(user), block); }

// The analyzer's allocator: its heap when the block fits, else the user
// allocator. User blocks are over-allocated for the alignment and keep the
// block the user allocator returned just before the aligned start.
void* AnalyzerAllocate(void* user, size_t size, size_t alignment) {
  MwBpkAnalyzer* a = static_cast<MwBpkAnalyzer*>(user);
  if (alignment == 0) alignment = 1;
  if (a->heap != nullptr) {
    if (void* p = CHeapAlloc(a->heap, size, alignment)) return p;
  }
  if (a->user_allocate != nullptr && a->user_free != nullptr) {
    const size_t extra = sizeof(void*) + alignment - 1;
    if (size <= SIZE_MAX - extra) {
      uint8_t* raw = static_cast<uint8_t*>(a->user_allocate(a->user_data, size + extra));
      if (raw != nullptr) {
        uint8_t* p = static_cast<uint8_t*>(mwAlignPtr(raw + sizeof(void*), alignment));
        memcpy(p - sizeof(void*), &raw, sizeof raw);
        return p;
      }
    }
  }
  a->allocation_failed = 1;
  mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgAllocFailed);
  return nullptr;
}

void AnalyzerFree(void* user, void* block) {
  if (block == nullptr) return;
  MwBpkAnalyzer* a = static_cast<MwBpkAnalyzer*>(user);
  if (a->heap != nullptr && CHeapContains(a->heap, block) != nullptr) {
    CHeapFree(a->heap, block);
    return;
  }
  if (a->user_free != nullptr) {
    void* raw = nullptr;
    memcpy(&raw, static_cast<uint8_t*>(block) - sizeof(void*), sizeof raw);
    a->user_free(a->user_data, raw);
    return;
  }
  mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgFreeFailed);
}

// ---- Work size ----

// Heap bytes of one block: the data, its alignment and the record after it.
int64_t BlockCost(int64_t size, int64_t alignment) { return size + (alignment - 1) + 7 + kRecord; }

// Heap bytes of a table with up to columns columns (two blocks at 16).
int64_t TableCost(int32_t columns) {
  return static_cast<int64_t>(mwUtf_GetAllocationSize(columns)) + 2 * BlockCost(0, 16);
}

int64_t TableNeed(int32_t kind, uint64_t size, int64_t a, int64_t b) {
  if (size == 0) return 0;
  const int64_t chunk =
      size > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(size);
  int64_t tables = 0;
  switch (kind) {
    case MWBPK_TABLE_TOC:
      tables = TableCost(kTocColumns);
      break;
    case MWBPK_TABLE_ITOC:
      tables = 3 * TableCost(kItocColumns);
      break;
    default:
      tables = TableCost(kGtocColumns) + 4 * TableCost(kGtocSubColumns);
      break;
  }
  return BlockCost(RoundUp(chunk, b), a) + tables;
}

}  // namespace

namespace mwfs_bpk_internal {

int64_t BaseNeed(int64_t a, int64_t b) {
  const int64_t setup = 7 + kRecord + 1;
  return setup + BlockCost(RoundUp(MWBPK_HEADER_AREA_SIZE, b), a) + TableCost(kHeaderColumns) +
         TableCost(kCrcColumns);
}

void Alignments(int32_t* read_alignment, int32_t* size_alignment) {
  MwFsDeviceInfo info{};
  mwFs_GetDeviceInfo(0, &info);
  *read_alignment = info.words[6] > 0 ? info.words[6] : 1;
  *size_alignment = info.words[3] > 0 ? info.words[3] : 1;
}

}  // namespace mwfs_bpk_internal

namespace {

// ---- Mount ----

void SetState(MwBpkAnalyzer* a, int32_t state) { mwAtomic_Store(&a->state, state); }

int32_t Fail(MwBpkAnalyzer* a) {
  SetState(a, MWBPK_STATE_FAILED);
  return 0;
}

// Reports a memory shortage for a table's buffer or parse (tag names which).
void ReportMemory(const MwBpkAnalyzer* a, const char* tag) {
  if (a->user_allocate != nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgUserNeedMore, Value(tag));
  } else if (a->heap_size < a->work_size) {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, kMsgNeedMore, Value(a->work_size - a->heap_size),
                        Value(tag));
  } else {
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, kMsgCannotAllocate, Value(a->work_size), Value(tag));
  }
}

// Starts a read of size bytes at offset within the BPK into buffer.
int32_t ReadAt(MwBpkAnalyzer* a, int64_t offset, int64_t size, void* buffer, int64_t buffer_size) {
  const int64_t at = a->base_offset + offset;
  if (a->given_file != nullptr) {
    return mwFsLoader_LoadWithHandle(a->loader, a->given_file, a->path, at, size, buffer,
                                     buffer_size);
  }
  return mwFsLoader_Load(a->loader, nullptr, a->path, at, size, buffer, buffer_size);
}

enum : int32_t { kReadPending, kReadDone, kReadFailed };

int32_t PollRead(MwBpkAnalyzer* a, int64_t* out_loaded) {
  int32_t status = MWFS_LOADER_STATUS_ERROR;
  mwFsLoader_GetStatus(a->loader, &status);
  if (status == MWFS_LOADER_STATUS_LOADING) return kReadPending;
  int32_t io_error = 0;
  mwFsLoader_GetIoError(a->loader, &io_error);
  a->io_error = io_error;
  if (status != MWFS_LOADER_STATUS_COMPLETE) return kReadFailed;
  mwFsLoader_GetLoadedSize64(a->loader, out_loaded);
  return kReadDone;
}

// Closes the nested tables of a table in the reverse order of opening, so
// that a stack heap gets its blocks back in order.
void CloseNested(MwUtfTable* table) {
  for (int32_t slot = MW_UTF_NESTED_SLOTS - 1; slot >= 0; --slot) {
    if (mwUtf_GetNestedTable(table, slot) != nullptr) mwUtf_CloseNestedTable(table, slot);
  }
}

void DestroyTable(MwUtfTable* table) {
  if (table == nullptr) return;
  CloseNested(table);
  mwUtf_Destroy(table);
}

void FreeBuffer(MwBpkAnalyzer* a, uint8_t** buffer) {
  if (*buffer == nullptr) return;
  AnalyzerFree(a, *buffer);
  *buffer = nullptr;
}

// Frees tables and buffers, the most recent first.
void FreeTables(MwBpkAnalyzer* a) {
  DestroyTable(a->gtoc.table);
  a->gtoc = MwBpkGtoc{};
  FreeBuffer(a, &a->buffers[MWBPK_TABLE_GTOC]);
  mwBpkAnalyzer_CloseItoc(&a->itoc);
  FreeBuffer(a, &a->buffers[MWBPK_TABLE_ITOC]);
  DestroyTable(a->toc.table);
  a->toc = MwBpkToc{};
  FreeBuffer(a, &a->buffers[MWBPK_TABLE_TOC]);
  FreeBuffer(a, &a->header_buffer);
  for (int64_t& s : a->buffer_sizes) s = 0;
}

int32_t RequestHeader(MwBpkAnalyzer* a) {
  const int64_t size = RoundUp(MWBPK_HEADER_AREA_SIZE, a->size_alignment);
  a->header_buffer = static_cast<uint8_t*>(
      AnalyzerAllocate(a, static_cast<size_t>(size), static_cast<size_t>(a->read_alignment)));
  if (a->header_buffer == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgPoorWork);
    return Fail(a);
  }
  memset(a->header_buffer, 0, static_cast<size_t>(size));
  if (ReadAt(a, 0, MWBPK_HEADER_AREA_SIZE, a->header_buffer, size) != MW_RESULT_OK) return Fail(a);
  SetState(a, kReadingHeader);
  return 1;
}

int32_t ReadingHeader(MwBpkAnalyzer* a) {
  int64_t loaded = 0;
  const int32_t read = PollRead(a, &loaded);
  if (read == kReadPending) return 0;
  if (read == kReadFailed) return Fail(a);
  // The BPK's extent: every table and file must lie inside it.
  int64_t file_size = -1;
  mwFsLoader_GetFileSize(a->loader, &file_size);
  a->size =
      file_size < 0 ? INT64_MAX : (file_size > a->base_offset ? file_size - a->base_offset : 0);
  if (a->location_size >= 0 && a->location_size < a->size) a->size = a->location_size;
  if (a->given_file != nullptr) {
    a->file = a->given_file;
  } else {
    mwFsLoader_GetFileHandle(a->loader, &a->file);
  }
  int32_t reason = MWBPK_HEADER_OK;
  int32_t files = 0;
  const int64_t length = loaded < MWBPK_HEADER_AREA_SIZE ? loaded : MWBPK_HEADER_AREA_SIZE;
  const int32_t ok = mwBpkAnalyzer_ReadHeader(&files, &a->header, a->header_buffer, length,
                                              &a->allocator, &reason);
  FreeBuffer(a, &a->header_buffer);
  if (!ok) {
    switch (reason) {
      case MWBPK_HEADER_NOT_BPK:
        mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgNotBpk);
        break;
      case MWBPK_HEADER_NO_MEMORY:
        mwErr_Notify(MW_ERR_LEVEL_ERROR,
                     a->user_allocate != nullptr ? kMsgUserHeapTooSmall : kMsgHeaderWorkTooSmall);
        break;
      case MWBPK_HEADER_MASKED:
        mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgMasked, Value("GET_HEADER"));
        break;
      default:
        mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgBroken);
        break;
    }
    return Fail(a);
  }
  a->work_size = mwBpkAnalyzer_CalculateWorkSize(&a->header, a->read_alignment, a->size_alignment);
  SetState(a, kRequestToc);
  return 1;
}

int32_t KindOfState(int32_t state) {
  switch (state) {
    case kRequestToc:
    case kReadingToc:
      return MWBPK_TABLE_TOC;
    case kRequestItoc:
    case kReadingItoc:
      return MWBPK_TABLE_ITOC;
    case kRequestGtoc:
    case kReadingGtoc:
      return MWBPK_TABLE_GTOC;
    default:
      return -1;
  }
}

// The state after a table of the kind (or after skipping it).
int32_t NextState(int32_t kind) {
  if (kind == MWBPK_TABLE_TOC) return kRequestItoc;
  if (kind == MWBPK_TABLE_ITOC) return kRequestGtoc;
  return MWBPK_STATE_MOUNTED;
}

int32_t Advance(MwBpkAnalyzer* a, int32_t kind) {
  const int32_t next = NextState(kind);
  SetState(a, next);
  return next == MWBPK_STATE_MOUNTED ? 0 : 1;
}

// The chunk lies inside the BPK and is large enough for its header.
bool ChunkFits(const MwBpkAnalyzer* a, uint64_t offset, uint64_t size) {
  const uint64_t extent = static_cast<uint64_t>(a->size);
  return size >= MWBPK_CHUNK_HEADER_SIZE && size <= static_cast<uint64_t>(INT32_MAX) &&
         offset <= extent && size <= extent - offset;
}

int32_t RequestTable(MwBpkAnalyzer* a) {
  const int32_t state = mwAtomic_Load(&a->state);
  const int32_t kind = KindOfState(state);
  if (kind < 0 || (state != kRequestToc && state != kRequestItoc && state != kRequestGtoc)) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgIllegalRequest, Value(state));
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, kMsgCannotAllocate, Value(a->work_size),
                        Value("ALLOC_?"));
    return Fail(a);
  }
  const uint64_t size = ChunkSize(a->header, kind);
  const uint64_t offset = ChunkOffset(a->header, kind);
  if (size == 0) return Advance(a, kind);
  if (!ChunkFits(a, offset, size)) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgOutside, Value(kAllocTags[kind]));
    return Fail(a);
  }
  const int64_t buffer_size = RoundUp(static_cast<int64_t>(size), a->size_alignment);
  a->buffers[kind] = static_cast<uint8_t*>(AnalyzerAllocate(
      a, static_cast<size_t>(buffer_size), static_cast<size_t>(a->read_alignment)));
  if (a->buffers[kind] == nullptr) {
    ReportMemory(a, kAllocTags[kind]);
    return Fail(a);
  }
  a->buffer_sizes[kind] = buffer_size;
  if (ReadAt(a, static_cast<int64_t>(offset), static_cast<int64_t>(size), a->buffers[kind],
             buffer_size) != MW_RESULT_OK) {
    return Fail(a);
  }
  SetState(a, state + 1);
  return 1;
}

MwUtfTable* OpenTable(MwBpkAnalyzer* a, const uint8_t* chunk, uint64_t size) {
  const MwUtfAllocator utf = Forwarding(&a->allocator);
  return mwUtf_Create(&utf, chunk + MWBPK_CHUNK_HEADER_SIZE,
                      static_cast<size_t>(size) - MWBPK_CHUNK_HEADER_SIZE);
}

// Why a table could not be opened: memory or a broken table.
int32_t OpenFailure(const MwBpkAnalyzer* a) {
  return a->allocation_failed ? kParseMemory : kParseBroken;
}

MwUtfTable* OpenNestedByName(MwUtfTable* table, const char* name) {
  const int32_t column = mwUtf_GetColumnIndex(table, name);
  const uint8_t* data = nullptr;
  int32_t size = -1;
  if (column < 0 || mwUtf_GetData(table, 0, column, &data, &size) == 0 || size <= 0) return nullptr;
  int32_t slot = -1;
  return mwUtf_OpenNestedTable(table, 0, column, &slot);
}

int32_t ParseToc(MwBpkAnalyzer* a, const uint8_t* chunk, uint64_t size) {
  MwUtfTable* t = OpenTable(a, chunk, size);
  if (t == nullptr) return OpenFailure(a);
  const int32_t rows = mwUtf_GetRowCount(t);
  const int32_t columns = mwUtf_GetColumnCount(t);
  if (columns < kTocMinColumns) {
    DestroyTable(t);
    return kParseBroken;
  }
  // Every file lies inside the BPK.
  const uint64_t extent = static_cast<uint64_t>(a->size);
  for (int32_t r = 0; r < rows; ++r) {
    const uint64_t offset = mwUtf_GetUint64(t, r, 4);
    const uint64_t stored = mwUtf_GetUint32(t, r, 2);
    if (extent < MWBPK_HEADER_AREA_SIZE || offset > extent - MWBPK_HEADER_AREA_SIZE ||
        stored > extent - MWBPK_HEADER_AREA_SIZE - offset) {
      DestroyTable(t);
      return kParseOutside;
    }
  }
  a->toc.table = t;
  a->toc.files = rows;
  a->toc.columns = columns;
  a->toc.sorted = a->header.sorted != 0 ? 1 : 0;
  a->toc.base = a->base_offset;
  return kParseOk;
}

int32_t ParseItoc(MwBpkAnalyzer* a, const uint8_t* chunk, uint64_t size) {
  if (!mwBpkAnalyzer_OpenItoc(&a->itoc, &a->header, chunk, static_cast<int64_t>(size),
                              &a->allocator, a->base_offset)) {
    return OpenFailure(a);
  }
  if (a->itoc.eid != 0) return kParseOk;  // map rows are checked against the TOC when used
  // The content of the ID-only files lies inside the BPK.
  const uint64_t extent = static_cast<uint64_t>(a->size);
  const uint64_t total =
      RoundedSum(a->itoc.data_l, mwUtf_GetRowCount(a->itoc.data_l), false, a->itoc.align) +
      RoundedSum(a->itoc.data_h, mwUtf_GetRowCount(a->itoc.data_h), true, a->itoc.align);
  if (a->header.content_offset > extent || total > extent - a->header.content_offset) {
    mwBpkAnalyzer_CloseItoc(&a->itoc);
    return kParseOutside;
  }
  return kParseOk;
}

int32_t ParseGtoc(MwBpkAnalyzer* a, const uint8_t* chunk, uint64_t size) {
  MwUtfTable* t = OpenTable(a, chunk, size);
  if (t == nullptr) return OpenFailure(a);
  MwBpkGtoc g{};
  g.table = t;
  g.groups = OpenNestedByName(t, "Gdata");
  g.members = g.groups != nullptr ? OpenNestedByName(t, "Fdata") : nullptr;
  g.attributes = g.members != nullptr ? OpenNestedByName(t, "AttrData") : nullptr;
  bool ok = g.attributes != nullptr && mwUtf_GetColumnCount(g.groups) >= 5 &&
            mwUtf_GetColumnCount(g.members) >= 2;
  const uint8_t* info = nullptr;
  int32_t info_size = -1;
  if (ok && mwUtf_GetDataByName(t, 0, "GinfData", &info, &info_size) != 0 && info_size > 0) {
    g.info = OpenNestedByName(t, "GinfData");
    ok = g.info != nullptr;
  }
  if (!ok) {
    // A failure closes every table opened so far.
    const int32_t reason = OpenFailure(a);
    DestroyTable(t);
    return reason;
  }
  a->gtoc = g;
  return kParseOk;
}

int32_t ParseTable(MwBpkAnalyzer* a, int32_t kind) {
  const uint8_t* chunk = a->buffers[kind];
  const uint64_t size = ChunkSize(a->header, kind);
  uint32_t& expected = ExpectedCrc(a->header, kind);
  int32_t result = kParseOk;
  a->allocation_failed = 0;
  if (Masked(chunk)) {
    result = kParseMasked;
  } else if (mwBpkAnalyzer_GetCrcCheck() != 0 && expected != 0 &&
             mwBpkAnalyzer_CalculateTableCrc(
                 kind, chunk + MWBPK_CHUNK_HEADER_SIZE,
                 static_cast<int64_t>(size) - MWBPK_CHUNK_HEADER_SIZE) != expected) {
    return kParseCrc;
  } else if (kind == MWBPK_TABLE_TOC) {
    result = ParseToc(a, chunk, size);
  } else if (kind == MWBPK_TABLE_ITOC) {
    result = ParseItoc(a, chunk, size);
  } else {
    result = ParseGtoc(a, chunk, size);
  }
  // A failure whose cause was not the checksum forgets the checksum, so that
  // reports tell the two apart.
  if (result != kParseOk) expected = 0;
  return result;
}

int32_t ReadingTable(MwBpkAnalyzer* a) {
  const int32_t state = mwAtomic_Load(&a->state);
  const int32_t kind = KindOfState(state);
  if (kind < 0 || (state != kReadingToc && state != kReadingItoc && state != kReadingGtoc)) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgIllegalReading, Value(state));
    mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, kMsgCannotAllocate, Value(a->work_size),
                        Value("GET_?"));
    return Fail(a);
  }
  int64_t loaded = 0;
  const int32_t read = PollRead(a, &loaded);
  if (read == kReadPending) return 0;
  if (read == kReadFailed) return Fail(a);
  if (static_cast<uint64_t>(loaded) != ChunkSize(a->header, kind)) {
    // The file ended before the chunk did.
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgOutside, Value(kGetTags[kind]));
    return Fail(a);
  }
  switch (ParseTable(a, kind)) {
    case kParseOk:
      return Advance(a, kind);
    case kParseCrc:
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgCrc, Value(kGetTags[kind]));
      break;
    case kParseMemory:
      ReportMemory(a, kGetTags[kind]);
      break;
    case kParseMasked:
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgMasked, Value(kGetTags[kind]));
      break;
    case kParseOutside:
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgOutside, Value(kGetTags[kind]));
      break;
    default:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgBroken);
      break;
  }
  return Fail(a);
}

int32_t StepLocked(MwBpkAnalyzer* a) {
  const int32_t state = mwAtomic_Load(&a->state);
  switch (state) {
    case kRequestHeader:
      return RequestHeader(a);
    case kReadingHeader:
      return ReadingHeader(a);
    case kRequestToc:
    case kRequestItoc:
    case kRequestGtoc:
      return RequestTable(a);
    case kReadingToc:
    case kReadingItoc:
    case kReadingGtoc:
      return ReadingTable(a);
    default:
      return 0;
  }
}

}  // namespace

void mwBpkAnalyzer_MakeHeapAllocator(MwCheap* heap, MwBpkAllocator* out) {
  if (out == nullptr) return;
  *out = MwBpkAllocator{HeapAllocate, HeapFree, heap};
}

// ---- Analyzer objects -----------------------------------------------------------

int64_t mwBpkAnalyzer_CalculateWorkSize(const MwBpkHeader* header, int32_t read_alignment,
                                        int32_t size_alignment) {
  const int64_t a = read_alignment > 0 ? read_alignment : 1;
  const int64_t b = size_alignment > 0 ? size_alignment : 1;
  int64_t size = BaseNeed(a, b);
  if (header != nullptr) {
    size += TableNeed(MWBPK_TABLE_TOC, header->toc_size, a, b);
    size += TableNeed(MWBPK_TABLE_ITOC, header->itoc_size, a, b);
    size += TableNeed(MWBPK_TABLE_GTOC, header->gtoc_size, a, b);
  }
  return size;
}

int32_t mwBpkAnalyzer_CalculateBindWorkSize(const void* header, int64_t length, int32_t* out_size) {
  if (out_size == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121322", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_size = 0;
  // The header table is read on a heap on the stack: a query allocates nothing.
  alignas(16) uint8_t scratch[16 * 1024];
  MwCheap* heap = CHeapCreate(scratch, sizeof scratch);
  MwBpkAllocator allocator;
  mwBpkAnalyzer_MakeHeapAllocator(heap, &allocator);
  MwBpkHeader h{};
  int32_t reason = MWBPK_HEADER_OK;
  if (!mwBpkAnalyzer_ReadHeader(nullptr, &h, header, length, &allocator, &reason)) {
    return reason == MWBPK_HEADER_NO_MEMORY ? MW_RESULT_NO_MEMORY : MW_RESULT_NG;
  }
  // The binder's size for the analyzer and its header stage, plus the tables
  // (in whole 8-byte units, as the binder rounds its part).
  int32_t base = 0;
  if (MwFsBinder_GetWorkSizeBindBpk(&base, 1) != MW_RESULT_OK) return MW_RESULT_NG;
  int32_t a = 1;
  int32_t b = 1;
  Alignments(&a, &b);
  const int64_t tables = mwBpkAnalyzer_CalculateWorkSize(&h, a, b) - BaseNeed(a, b);
  const int64_t total = base + static_cast<int64_t>(mwAlignUp(static_cast<size_t>(tables), 8));
  if (total > INT32_MAX) return MW_RESULT_NG;
  *out_size = static_cast<int32_t>(total);
  return MW_RESULT_OK;
}

void mwBpkAnalyzer_RegisterUserAllocator(MwAllocFunc allocate, MwFreeFunc free, void* user) {
  if (allocate != nullptr && free != nullptr) {
    g_user = UserAllocator{allocate, free, user};
  } else {
    g_user = UserAllocator{};
  }
}

void mwBpkAnalyzer_Create(MwBpkAnalyzer* analyzer, void* work, int64_t work_size) {
  if (analyzer == nullptr) return;
  mwBase_RecordVersion(MWBPK_ANALYZER_VERSION_BANNER);
  memset(static_cast<void*>(analyzer), 0, sizeof *analyzer);
  analyzer->heap =
      work != nullptr && work_size > 0
          ? CHeapCreateWithReport(work, static_cast<size_t>(work_size), MWFS_CHEAP_REPORT_NONE)
          : nullptr;
  analyzer->heap_size = analyzer->heap != nullptr ? work_size : 0;
  analyzer->allocator = MwBpkAllocator{AnalyzerAllocate, AnalyzerFree, analyzer};
  analyzer->user_allocate = g_user.allocate;
  analyzer->user_free = g_user.free;
  analyzer->user_data = g_user.user;
  Alignments(&analyzer->read_alignment, &analyzer->size_alignment);
  analyzer->size = -1;
  analyzer->location_size = -1;
  analyzer->itoc.slot_l = -1;
  analyzer->itoc.slot_h = -1;
  analyzer->work_size =
      mwBpkAnalyzer_CalculateWorkSize(nullptr, analyzer->read_alignment, analyzer->size_alignment);
}

void mwBpkAnalyzer_Destroy(MwBpkAnalyzer* analyzer) {
  if (analyzer == nullptr) return;
  mwBpkAnalyzer_Close(analyzer);
}

int32_t mwBpkAnalyzer_StartMount(MwBpkAnalyzer* a, const char* path,
                                 const MwFsBinderFileInfo* location) {
  if (a == nullptr || path == nullptr) return 0;
  const int32_t state = mwBpkAnalyzer_GetState(a);
  if (state == MWBPK_STATE_MOUNTED || state == MWBPK_STATE_FAILED) {
    mwBpkAnalyzer_Close(a);
  } else if (state != MWBPK_STATE_IDLE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgStillMounting);
    return 0;
  }
  if (a->loader != nullptr) mwBpkAnalyzer_Close(a);
  if (location != nullptr) {
    a->location_kind = 1;
    a->given_file =
        location->file_handle == mwFsBinder_GetOpenByPathMarker() ? nullptr : location->file_handle;
    a->base_offset = location->offset;
    a->location_size = location->stored_size;
  } else {
    a->location_kind = 0;
    a->given_file = nullptr;
    a->base_offset = 0;
    a->location_size = -1;
  }
  a->extra_offset = 0;
  a->path = path;
  a->file = nullptr;
  a->size = -1;
  a->io_error = 0;
  a->header = MwBpkHeader{};
  a->toc = MwBpkToc{};
  a->itoc = MwBpkItoc{};
  a->itoc.slot_l = -1;
  a->itoc.slot_h = -1;
  a->gtoc = MwBpkGtoc{};
  a->work_size = mwBpkAnalyzer_CalculateWorkSize(nullptr, a->read_alignment, a->size_alignment);
  if (mwFsLoader_CreateForBinder(&a->loader) != MW_RESULT_OK) {
    a->loader = nullptr;
    return 0;
  }
  mwFsLoader_SetCloseFileAfterLoad(a->loader, 0);
  SetState(a, kRequestHeader);
  mwBpkAnalyzer_Step(a);
  return 1;
}

int32_t mwBpkAnalyzer_Step(MwBpkAnalyzer* analyzer) {
  if (analyzer == nullptr || !mwAtomic_TryLock(&analyzer->lock)) return 0;
  const int32_t again = StepLocked(analyzer);
  mwAtomic_Unlock(&analyzer->lock);
  return again;
}

int32_t mwBpkAnalyzer_GetState(const MwBpkAnalyzer* analyzer) {
  return analyzer != nullptr ? mwAtomic_Load(&analyzer->state) : MWBPK_STATE_FAILED;
}

void mwBpkAnalyzer_Close(MwBpkAnalyzer* a) {
  if (a == nullptr) return;
  // A step running on another thread ends first.
  while (!mwAtomic_TryLock(&a->lock)) mwThread_Sleep(1);
  if (a->loader != nullptr) {
    // Waits for a read in flight and closes the file the loader opened.
    mwFsLoader_Destroy(a->loader);
    a->loader = nullptr;
  }
  FreeTables(a);
  a->file = nullptr;
  SetState(a, MWBPK_STATE_IDLE);
  mwAtomic_Unlock(&a->lock);
}
