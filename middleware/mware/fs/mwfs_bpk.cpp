// The BPK analyzer: header, tables of contents, the mount state machine,
// lookups, and the analyzer's side of the binder's BPK seam.
#include "middleware/mware/fs/mwfs_bpk.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_runtime.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs.h"

const char* const MWBPK_ANALYZER_VERSION_BANNER =
    "\nMW BPK Analyzer/PCx86 Ver.0.99.54 Build:Feb 26 2019 16:48:46\n";

namespace {

// ---- Messages ----

constexpr const char* kMsgNotBpk =
    "E2011022805:BPK Analyzer::Cannot possibly analyze the BPK File. Not a BPK format.";
constexpr const char* kMsgUserHeapTooSmall =
    "E2009010903:BPK Analyzer::Cannot possibly analyze the BPK File. The heap user registrated is "
    "too small.";
constexpr const char* kMsgHeaderWorkTooSmall =
    "E2007070503:BPK Analyzer::Cannot possibly analyze the BPK File. To inquire about the minimum "
    "size, use "
    "MwFsBinder_GetWorkSizeBindBpk function.";
constexpr const char* kMsgBroken =
    "E2011022806:BPK Analyzer::Cannot possibly analyze the BPK File. This BPK is broken.";
constexpr const char* kMsgPoorWork =
    "E2007070502:BPK Analyzer::The work size is too poor. To inquire about the minimum size, use "
    "MwFsBinder_GetWorkSizeBindBpk function.";
constexpr const char* kMsgCrc = "E2013092525:BPK Analyzer::CRC Error in %s";
constexpr const char* kMsgUserNeedMore =
    "E2009010913:BPK Analyzer::Need more memory. The heap user registrated is too small.%s";
constexpr const char* kMsgNeedMore =
    "E2008020104F:BPK Analyzer::Need %d byte more memory. Increase the work area size for Bind "
    "BPK.%s";
constexpr const char* kMsgCannotAllocate =
    "E20090831000:BPK Analyzer::Memory can not allocated. Required memory size is %d byte.%s";
constexpr const char* kMsgIllegalRequest =
    "E2015120611FS:Illegal Status for bpkCore_ReqLoadToc(status:%d)";
constexpr const char* kMsgIllegalReading =
    "E2015120610FS:Illegal Status for bpkCore_ReadingToc(status:%d)";
constexpr const char* kMsgStillMounting = "E2007030220:Previous mount process is still working.";
constexpr const char* kMsgAllocFailed = "E2010011911:Cannot alloc memory.";
constexpr const char* kMsgFreeFailed = "E2010011912:Cannot free memory.";
constexpr const char* kMsgIllegalTocType =
    "E2015120612FS:Illegal toc type for mwBpkAnalyzer_CheckTocCrc32(type:%d)";
constexpr const char* kMsgNoToc = "E2007032001:TocInfo::rtv is null.";
constexpr const char* kMsgRowBeyond =
    "E2007032002:Specified num is more than the number of files(TocInfo::files).";
// Masked tables: the unmasking is not known, so such a BPK cannot be read.
constexpr const char* kMsgMasked = "E2024121320:BPK Analyzer::A masked table can not be read.%s";
// A table or file that lies outside the BPK file.
constexpr const char* kMsgOutside =
    "E2024121321:BPK Analyzer::The table points outside the BPK file.%s";

constexpr const char* kAllocTags[3] = {"ALLOC_TOC", "ALLOC_ITOC", "ALLOC_GTOC"};
constexpr const char* kGetTags[3] = {"GET_TOC", "GET_ITOC", "GET_GTOC"};
constexpr uint32_t kSeeds[3] = {0xDEADBEEFu, 0xBEEFDEADu, 0x00BEEF00u};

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

int32_t g_crc_check = 0;
struct UserAllocator {
  MwAllocFunc allocate;
  MwFreeFunc free;
  void* user;
};
UserAllocator g_user{};

uintptr_t Value(int64_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }
uintptr_t Value(const char* s) { return reinterpret_cast<uintptr_t>(s); }

int64_t RoundUp(int64_t v, int64_t unit) { return unit <= 1 ? v : (v + unit - 1) / unit * unit; }

// ---- Allocators ----

// A @UTF allocator over a MwBpkAllocator that remembers whether an
// allocation failed (so that a table that could not be held is told apart
// from one that is broken).
struct Tracked {
  const MwBpkAllocator* inner;
  bool failed;
};

void* TrackedAllocate(void* user, size_t size, size_t alignment, const char*) {
  Tracked* t = static_cast<Tracked*>(user);
  void* p = t->inner->allocate(t->inner->user, size, alignment);
  if (p == nullptr) t->failed = true;
  return p;
}

void TrackedFree(void* user, void* block) {
  Tracked* t = static_cast<Tracked*>(user);
  t->inner->free(t->inner->user, block);
}

// A @UTF allocator that forwards to a MwBpkAllocator (for tables kept open).
void* ForwardAllocate(void* user, size_t size, size_t alignment, const char*) {
  const MwBpkAllocator* a = static_cast<const MwBpkAllocator*>(user);
  return a->allocate(a->user, size, alignment);
}

void ForwardFree(void* user, void* block) {
  const MwBpkAllocator* a = static_cast<const MwBpkAllocator*>(user);
  a->free(a->user, block);
}

MwUtfAllocator Forwarding(const MwBpkAllocator* a) {
  return MwUtfAllocator{ForwardAllocate, ForwardFree, const_cast<MwBpkAllocator*>(a)};
}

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

int64_t BaseNeed(int64_t a, int64_t b) {
  const int64_t setup = 7 + kRecord + 1;
  return setup + BlockCost(RoundUp(MWBPK_HEADER_AREA_SIZE, b), a) + TableCost(kHeaderColumns) +
         TableCost(kCrcColumns);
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

void Alignments(int32_t* read_alignment, int32_t* size_alignment) {
  MwFsDeviceInfo info{};
  mwFs_GetDeviceInfo(0, &info);
  *read_alignment = info.words[6] > 0 ? info.words[6] : 1;
  *size_alignment = info.words[3] > 0 ? info.words[3] : 1;
}

// ---- Header ----

int32_t DefaultMode(const MwBpkHeader& h) {
  const bool toc = h.toc_size != 0;
  const bool itoc = h.itoc_size != 0;
  const bool gtoc = h.gtoc_size != 0;
  if (!toc) return itoc ? 0 : -1;
  if (itoc) return gtoc ? 4 : 2;
  return gtoc ? 3 : 1;
}

void CopyString(char* out, size_t size, const char* s) {
  mwRt_Strncpy(out, size, s != nullptr ? s : "");
}

uint64_t ChunkOffset(const MwBpkHeader& h, int32_t kind) {
  return kind == MWBPK_TABLE_TOC    ? h.toc_offset
         : kind == MWBPK_TABLE_ITOC ? h.itoc_offset
                                    : h.gtoc_offset;
}

uint64_t ChunkSize(const MwBpkHeader& h, int32_t kind) {
  return kind == MWBPK_TABLE_TOC    ? h.toc_size
         : kind == MWBPK_TABLE_ITOC ? h.itoc_size
                                    : h.gtoc_size;
}

uint32_t& ExpectedCrc(MwBpkHeader& h, int32_t kind) {
  return kind == MWBPK_TABLE_TOC ? h.toc_crc : kind == MWBPK_TABLE_ITOC ? h.itoc_crc : h.gtoc_crc;
}

bool Masked(const uint8_t* chunk) { return chunk[4] == 0; }

// ---- Path comparison ----

unsigned Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (c == '\\') return '/';
  return c;
}

const char* SkipLeadingSeparator(const char* path) {
  return path[0] == '/' || path[0] == '\\' ? path + 1 : path;
}

// Compares "directory/name" (or "name" with no directory) with path; the
// sign of the first difference, 0 for a match.
int32_t ComparePath(const char* directory, const char* name, const char* path) {
  const char* parts[3] = {directory, "/", name};
  const int first = directory != nullptr && directory[0] != '\0' ? 0 : 2;
  const char* p = path;
  for (int i = first; i < 3; ++i) {
    for (const char* k = parts[i] != nullptr ? parts[i] : ""; *k != '\0'; ++k, ++p) {
      const int32_t d = static_cast<int32_t>(Fold(static_cast<unsigned char>(*k))) -
                        static_cast<int32_t>(Fold(static_cast<unsigned char>(*p)));
      if (d != 0) return d;
    }
  }
  return -static_cast<int32_t>(Fold(static_cast<unsigned char>(*p)));
}

// ---- TOC and ITOC reads ----

void ClearInfo(MwBpkFileInfo* out) {
  if (out == nullptr) return;
  memset(out, 0, sizeof *out);
  out->id = -1;
}

bool Mounted(const MwBpkAnalyzer* a) {
  return a != nullptr && mwAtomic_Load(&a->state) == MWBPK_STATE_MOUNTED;
}

bool TocRow(const MwBpkAnalyzer* a, int32_t row, MwBpkFileInfo* out) {
  const MwBpkToc& toc = a->toc;
  if (toc.table == nullptr || row < 0 || row >= toc.files) return false;
  const MwUtfTable* t = toc.table;
  MwBpkFileInfo info{};
  const char* directory = mwUtf_GetString(t, row, 0);
  const char* name = mwUtf_GetString(t, row, 1);
  info.directory = directory != nullptr ? directory : "";
  info.name = name != nullptr ? name : "";
  info.stored_size = mwUtf_GetUint32(t, row, 2);
  const uint32_t extracted = mwUtf_GetUint32(t, row, 3);
  info.extracted_size = extracted != 0 ? extracted : info.stored_size;
  info.offset =
      toc.base + MWBPK_HEADER_AREA_SIZE + static_cast<int64_t>(mwUtf_GetUint64(t, row, 4));
  info.id = static_cast<int32_t>(mwUtf_GetUint32(t, row, 5));
  info.user_string = mwUtf_GetString(t, row, 6);
  info.checksum = toc.columns >= 8 && info.stored_size != 0 && mwBpkAnalyzer_GetCrcCheck() == 1
                      ? mwUtf_GetUint32(t, row, 7)
                      : 0;
  *out = info;
  return true;
}

// The number of rows of an ID-sorted table with an ID below id (16-bit IDs).
int32_t LowerBound(const MwUtfTable* t, uint32_t id) {
  int32_t low = 0;
  int32_t high = mwUtf_GetRowCount(t);
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (mwUtf_GetUint16(t, mid, 0) < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

uint64_t RoundedSum(const MwUtfTable* t, int32_t rows, bool wide, int64_t align) {
  uint64_t sum = 0;
  for (int32_t r = 0; r < rows; ++r) {
    const uint64_t stored = wide ? mwUtf_GetUint32(t, r, 1) : mwUtf_GetUint16(t, r, 1);
    sum += static_cast<uint64_t>(RoundUp(static_cast<int64_t>(stored), align));
  }
  return sum;
}

// ID lookup in the ID-only tables: the location and the file checksum.
bool ItocFind(const MwBpkItoc* itoc, int32_t id, MwBpkLocation* out, uint32_t* out_checksum) {
  if (itoc == nullptr || itoc->eid != 0 || itoc->data_l == nullptr || itoc->data_h == nullptr ||
      id < 0 || id > 0xFFFF) {
    return false;
  }
  const uint32_t key = static_cast<uint32_t>(id);
  const int32_t in_l = LowerBound(itoc->data_l, key);
  const int32_t in_h = LowerBound(itoc->data_h, key);
  const bool found_l =
      in_l < mwUtf_GetRowCount(itoc->data_l) && mwUtf_GetUint16(itoc->data_l, in_l, 0) == key;
  const bool found_h = !found_l && in_h < mwUtf_GetRowCount(itoc->data_h) &&
                       mwUtf_GetUint16(itoc->data_h, in_h, 0) == key;
  if (!found_l && !found_h) return false;
  const MwUtfTable* t = found_l ? itoc->data_l : itoc->data_h;
  const int32_t row = found_l ? in_l : in_h;
  const uint64_t before = RoundedSum(itoc->data_l, in_l, false, itoc->align) +
                          RoundedSum(itoc->data_h, in_h, true, itoc->align);
  const int64_t stored = found_l ? mwUtf_GetUint16(t, row, 1) : mwUtf_GetUint32(t, row, 1);
  const int64_t extracted = found_l ? mwUtf_GetUint16(t, row, 2) : mwUtf_GetUint32(t, row, 2);
  out->stored_size = stored;
  out->extracted_size = extracted != 0 ? extracted : stored;
  out->offset = itoc->content + static_cast<int64_t>(before);
  *out_checksum = mwUtf_GetColumnCount(t) >= 4 && stored != 0 && mwBpkAnalyzer_GetCrcCheck() == 1
                      ? mwUtf_GetUint32(t, row, 3)
                      : 0;
  return true;
}

bool ItocInfo(const MwBpkAnalyzer* a, int32_t id, MwBpkFileInfo* out) {
  MwBpkLocation loc{};
  uint32_t checksum = 0;
  if (!ItocFind(&a->itoc, id, &loc, &checksum)) return false;
  MwBpkFileInfo info{};
  info.stored_size = loc.stored_size;
  info.extracted_size = loc.extracted_size;
  info.offset = loc.offset;
  info.id = id;
  info.checksum = checksum;
  *out = info;
  return true;
}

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

// ---- Binder seam ----

constexpr int64_t ObjectBytes() {
  return static_cast<int64_t>(mwAlignUp(sizeof(MwBpkAnalyzer), 16));
}

MwBpkAnalyzer* Of(void* area) { return static_cast<MwBpkAnalyzer*>(area); }

int32_t OpsWorkSize(int32_t flag) {
  int32_t a = 1;
  int32_t b = 1;
  Alignments(&a, &b);
  const bool allocator = g_user.allocate != nullptr && g_user.free != nullptr;
  const int64_t size = ObjectBytes() + (allocator && flag == 0 ? 0 : BaseNeed(a, b));
  return static_cast<int32_t>(size);
}

int32_t OpsStart(void* area, int64_t area_size, const char* full_path,
                 const MwFsBinderFileInfo* location) {
  if (area == nullptr || area_size < ObjectBytes()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgPoorWork);
    return 0;
  }
  MwBpkAnalyzer* a = Of(area);
  mwBpkAnalyzer_Create(a, static_cast<uint8_t*>(area) + ObjectBytes(), area_size - ObjectBytes());
  return mwBpkAnalyzer_StartMount(a, full_path, location);
}

int32_t OpsStep(void* area) {
  MwBpkAnalyzer* a = Of(area);
  while (mwBpkAnalyzer_Step(a) != 0) {
  }
  return mwBpkAnalyzer_GetState(a);
}

void OpsStop(void* area) { mwBpkAnalyzer_Destroy(Of(area)); }

void Describe(const MwBpkAnalyzer* a, const MwBpkFileInfo& info, MwFsBinderFileDescription* out) {
  memset(out, 0, sizeof *out);
  out->info.file_handle = a->file;
  out->info.path = a->path;
  out->info.offset = info.offset;
  out->info.stored_size = info.stored_size;
  out->info.extracted_size = info.extracted_size;
  out->checksum = info.checksum;
  out->codec = a->header.codec;
}

int32_t OpsFindByPath(void* area, const char* path, MwFsBinderFileDescription* out) {
  MwBpkFileInfo info;
  if (!mwBpkAnalyzer_FindByPath(Of(area), path, &info)) return 0;
  Describe(Of(area), info, out);
  return 1;
}

int32_t OpsFindById(void* area, int32_t file_id, MwFsBinderFileDescription* out) {
  MwBpkFileInfo info;
  if (!mwBpkAnalyzer_FindById(Of(area), file_id, &info)) return 0;
  Describe(Of(area), info, out);
  return 1;
}

int32_t OpsFindByContentNumber(void* area, int32_t number, MwFsBinderFileDescription* out) {
  MwBpkFileInfo info;
  if (!mwBpkAnalyzer_FindByItocPosition(Of(area), number, &info)) return 0;
  Describe(Of(area), info, out);
  return 1;
}

int32_t OpsGetContentsInfo(void* area, int32_t first, int32_t count, void* out_records) {
  const MwBpkAnalyzer* a = Of(area);
  if (!Mounted(a) || out_records == nullptr || first < 0 || count < 0) return MW_RESULT_NG;
  MwBpkContentsRecord* records = static_cast<MwBpkContentsRecord*>(out_records);
  for (int32_t i = 0; i < count; ++i) {
    const int64_t index = int64_t{first} + i;
    MwBpkFileInfo info;
    ClearInfo(&info);
    bool found = false;
    if (index <= INT32_MAX) {
      if (a->toc.table != nullptr) {
        found = TocRow(a, static_cast<int32_t>(index), &info);
      } else if (index <= 0xFFFF) {
        found = mwBpkAnalyzer_FindByItocPosition(a, static_cast<int32_t>(index), &info) != 0;
      }
    }
    if (!found) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgRowBeyond);
      return MW_RESULT_NG;
    }
    MwBpkContentsRecord& r = records[i];
    r.offset = info.offset;
    r.stored_size = static_cast<int32_t>(info.stored_size);
    r.extracted_size = static_cast<int32_t>(info.extracted_size);
    r.id = info.id;
    r.checksum = info.checksum;
    r.index = static_cast<int32_t>(index);
    r.reserved = 0;
  }
  return MW_RESULT_OK;
}

int32_t OpsGetCodec(void* area) { return Mounted(Of(area)) ? Of(area)->header.codec : 0; }

int32_t OpsGetIoError(void* area, int32_t* out_value) {
  *out_value = mwBpkAnalyzer_GetIoError(Of(area));
  return MW_RESULT_OK;
}

void OpsSetHeap(MwAllocFunc allocate, MwFreeFunc free, void* user) {
  mwBpkAnalyzer_RegisterUserAllocator(allocate, free, user);
}

}  // namespace

const MwFsBpkAnalyzerOps MWBPK_BINDER_OPS = {
    OpsWorkSize,
    OpsStart,
    OpsStep,
    OpsStop,
    OpsFindByPath,
    OpsFindById,
    OpsFindByContentNumber,
    OpsGetContentsInfo,
    OpsGetCodec,
    OpsGetIoError,
    mwBpkAnalyzer_SetCrcCheck,
    OpsSetHeap,
};

// ---- Reader functions ------------------------------------------------------------

void mwBpkAnalyzer_Initialize(int32_t* out) {
  mwBase_RecordVersion(MWBPK_ANALYZER_VERSION_BANNER);
  if (out != nullptr) *out = 0;
}

void mwBpkAnalyzer_ClearHeader(MwBpkHeader* header) {
  if (header == nullptr) return;
  uint8_t* from = reinterpret_cast<uint8_t*>(&header->content_offset);
  memset(from, 0, sizeof *header - offsetof(MwBpkHeader, content_offset));
}

void mwBpkAnalyzer_MakeHeapAllocator(MwCheap* heap, MwBpkAllocator* out) {
  if (out == nullptr) return;
  *out = MwBpkAllocator{HeapAllocate, HeapFree, heap};
}

int32_t mwBpkAnalyzer_ReadHeader(int32_t* out_files, MwBpkHeader* header, const void* bytes,
                                 int64_t length, const MwBpkAllocator* allocator,
                                 int32_t* out_reason) {
  auto refuse = [&](int32_t reason) {
    if (out_reason != nullptr) *out_reason = reason;
    return 0;
  };
  if (out_reason != nullptr) *out_reason = MWBPK_HEADER_OK;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  if (b == nullptr || length < 4 || memcmp(b, "BPK ", 4) != 0) return refuse(MWBPK_HEADER_NOT_BPK);
  if (header == nullptr || length < MWBPK_CHUNK_HEADER_SIZE) return refuse(MWBPK_HEADER_BROKEN);
  // The low 32 bits of the 64-bit table size are used; the chunk must fit
  // in the header area and in the bytes given.
  const int64_t size = mwRt_ReadUint32LE(b + 8);
  if (MWBPK_CHUNK_HEADER_SIZE + size > MWBPK_HEADER_AREA_SIZE ||
      MWBPK_CHUNK_HEADER_SIZE + size > length) {
    return refuse(MWBPK_HEADER_BROKEN);
  }
  if (Masked(b)) return refuse(MWBPK_HEADER_MASKED);
  if (allocator == nullptr || allocator->allocate == nullptr || allocator->free == nullptr) {
    return refuse(MWBPK_HEADER_NO_MEMORY);
  }
  Tracked tracked{allocator, false};
  const MwUtfAllocator utf{TrackedAllocate, TrackedFree, &tracked};
  MwUtfTable* t = mwUtf_Create(&utf, b + MWBPK_CHUNK_HEADER_SIZE, static_cast<size_t>(size));
  if (t == nullptr) return refuse(tracked.failed ? MWBPK_HEADER_NO_MEMORY : MWBPK_HEADER_BROKEN);

  MwBpkHeader h{};
  auto has = [&](const char* name) { return mwUtf_GetColumnIndex(t, name) >= 0; };
  auto u64 = [&](const char* name) { return mwUtf_GetUint64ByName(t, 0, name); };
  auto u32 = [&](const char* name) { return mwUtf_GetUint32ByName(t, 0, name); };
  auto u16 = [&](const char* name) { return mwUtf_GetUint16ByName(t, 0, name); };
  h.update_date_time = u64("UpdateDateTime");
  h.content_offset = u64("ContentOffset");
  h.content_size = u64("ContentSize");
  h.toc_offset = u64("TocOffset");
  h.toc_size = u64("TocSize");
  h.etoc_offset = u64("EtocOffset");
  h.etoc_size = u64("EtocSize");
  h.itoc_offset = u64("ItocOffset");
  h.itoc_size = u64("ItocSize");
  h.gtoc_offset = u64("GtocOffset");
  h.gtoc_size = u64("GtocSize");
  h.updates = u32("Updates");
  h.version = u16("Version");
  h.revision = u16("Revision");
  h.align = u16("Align");
  h.sorted = u16("Sorted");
  h.eid = u16("EID");
  CopyString(h.comment, sizeof h.comment, mwUtf_GetStringByName(t, 0, "Comment"));
  CopyString(h.tvers, sizeof h.tvers, mwUtf_GetStringByName(t, 0, "Tvers"));
  h.bpk_mode = has("BpkMode") ? static_cast<int32_t>(u32("BpkMode")) : DefaultMode(h);
  h.enable_file_name = has("EnableFileName")
                           ? u16("EnableFileName")
                           : static_cast<uint16_t>(h.bpk_mode == 0 || h.bpk_mode == 4 ? 0 : 1);
  h.toc_crc = u32("TocCrc");
  h.itoc_crc = u32("ItocCrc");
  h.gtoc_crc = u32("GtocCrc");
  h.codec = static_cast<int32_t>(u32("Codec"));
  h.dpk_itoc = u32("DpkItoc");
  h.files = u32("Files");
  const bool any_crc = h.toc_crc != 0 || h.itoc_crc != 0 || h.gtoc_crc != 0;
  h.enable_toc_crc =
      has("EnableTocCrc") ? u16("EnableTocCrc") : static_cast<uint16_t>(any_crc ? 1 : 0);
  h.enable_file_crc = has("EnableFileCrc") ? u16("EnableFileCrc") : h.enable_toc_crc;
  h.crc_mode = static_cast<int32_t>(u32("CrcMode"));

  const uint8_t* crc_data = nullptr;
  int32_t crc_size = -1;
  if (mwUtf_GetDataByName(t, 0, "CrcTable", &crc_data, &crc_size) != 0 && crc_size > 0) {
    int32_t slot = -1;
    MwUtfTable* crc = mwUtf_OpenNestedTable(t, 0, mwUtf_GetColumnIndex(t, "CrcTable"), &slot);
    if (crc == nullptr) {
      mwUtf_Destroy(t);
      return refuse(tracked.failed ? MWBPK_HEADER_NO_MEMORY : MWBPK_HEADER_BROKEN);
    }
    if (h.crc_mode == 0) {
      h.toc_crc = mwUtf_GetUint32ByName(crc, 0, "CRC");
      h.itoc_crc = mwUtf_GetUint32ByName(crc, 1, "CRC");
      h.gtoc_crc = mwUtf_GetUint32ByName(crc, 2, "CRC");
    }
    mwUtf_CloseNestedTable(t, slot);
  }
  mwUtf_Destroy(t);
  *header = h;
  if (out_files != nullptr) *out_files = static_cast<int32_t>(h.files);
  return 1;
}

uint32_t mwBpkAnalyzer_CalculateTableCrc(int32_t kind, const void* table, int64_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(table);
  uint32_t h = kSeeds[kind >= 0 && kind <= 2 ? kind : 0];
  for (int64_t i = 0; i < length; ++i) h = p[i] + h * 769u;
  return h == 0 ? ~1u : ~h;
}

int32_t mwBpkAnalyzer_CheckTocCrc32(const MwBpkHeader* header, int32_t kind, const void* chunk,
                                    int64_t length) {
  if (kind < MWBPK_TABLE_TOC || kind > MWBPK_TABLE_GTOC) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, kMsgIllegalTocType, Value(kind));
    return MW_RESULT_OK;
  }
  if (mwBpkAnalyzer_GetCrcCheck() == 0 || header == nullptr) return MW_RESULT_OK;
  const uint64_t size = ChunkSize(*header, kind);
  if (size == 0) return MW_RESULT_OK;
  MwBpkHeader copy = *header;
  const uint32_t expected = ExpectedCrc(copy, kind);
  const uint8_t* c = static_cast<const uint8_t*>(chunk);
  if (expected == 0 || c == nullptr || size < MWBPK_CHUNK_HEADER_SIZE || length < 0 ||
      static_cast<uint64_t>(length) < size || Masked(c)) {
    return MW_RESULT_NG;
  }
  return mwBpkAnalyzer_CalculateTableCrc(kind, c + MWBPK_CHUNK_HEADER_SIZE,
                                         static_cast<int64_t>(size) - MWBPK_CHUNK_HEADER_SIZE) ==
                 expected
             ? MW_RESULT_OK
             : MW_RESULT_NG;
}

void mwBpkAnalyzer_SetCrcCheck(int32_t value) { mwAtomic_Store(&g_crc_check, value); }

int32_t mwBpkAnalyzer_GetCrcCheck() { return mwAtomic_Load(&g_crc_check); }

int32_t mwBpkAnalyzer_OpenItoc(MwBpkItoc* record, const MwBpkHeader* header, const void* chunk,
                               int64_t length, const MwBpkAllocator* allocator, int64_t base) {
  if (record == nullptr) return 0;
  *record = MwBpkItoc{};
  record->slot_l = -1;
  record->slot_h = -1;
  const uint8_t* c = static_cast<const uint8_t*>(chunk);
  if (header == nullptr || c == nullptr || allocator == nullptr) return 0;
  const uint64_t size = header->itoc_size;
  if (size < MWBPK_CHUNK_HEADER_SIZE || size > static_cast<uint64_t>(INT32_MAX) || length < 0 ||
      static_cast<uint64_t>(length) < size || Masked(c)) {
    return 0;
  }
  const MwUtfAllocator utf = Forwarding(allocator);
  MwUtfTable* t = mwUtf_Create(&utf, c + MWBPK_CHUNK_HEADER_SIZE,
                               static_cast<size_t>(size) - MWBPK_CHUNK_HEADER_SIZE);
  if (t == nullptr) return 0;
  record->eid = header->eid != 0 ? 1 : 0;
  record->align = header->align != 0 ? header->align : 1;
  record->content = base + static_cast<int64_t>(header->content_offset);
  if (record->eid != 0) {
    if (mwUtf_GetColumnCount(t) < 2) {
      mwUtf_Destroy(t);
      return 0;
    }
    record->table = t;
    return 1;
  }
  auto open = [&](const char* name, int32_t* slot) -> MwUtfTable* {
    const int32_t column = mwUtf_GetColumnIndex(t, name);
    const uint8_t* data = nullptr;
    int32_t data_size = -1;
    if (column < 0 || mwUtf_GetData(t, 0, column, &data, &data_size) == 0 || data_size <= 0)
      return nullptr;
    MwUtfTable* nested = mwUtf_OpenNestedTable(t, 0, column, slot);
    if (nested != nullptr && mwUtf_GetColumnCount(nested) < 3) {
      mwUtf_CloseNestedTable(t, *slot);
      *slot = -1;
      return nullptr;
    }
    return nested;
  };
  record->data_l = open("DataL", &record->slot_l);
  record->data_h = record->data_l != nullptr ? open("DataH", &record->slot_h) : nullptr;
  if (record->data_h == nullptr) {
    // Without DataH, DataL is closed again and the parse fails.
    if (record->data_l != nullptr) mwUtf_CloseNestedTable(t, record->slot_l);
    mwUtf_Destroy(t);
    *record = MwBpkItoc{};
    record->slot_l = -1;
    record->slot_h = -1;
    return 0;
  }
  record->table = t;
  return 1;
}

void mwBpkAnalyzer_CloseItoc(MwBpkItoc* record) {
  if (record == nullptr) return;
  if (record->table != nullptr) {
    if (record->slot_h >= 0) mwUtf_CloseNestedTable(record->table, record->slot_h);
    if (record->slot_l >= 0) mwUtf_CloseNestedTable(record->table, record->slot_l);
    mwUtf_Destroy(record->table);
  }
  *record = MwBpkItoc{};
  record->slot_l = -1;
  record->slot_h = -1;
}

int32_t mwBpkAnalyzer_LookupItocById(const MwBpkItoc* itoc, MwBpkLocation* out, int32_t id) {
  if (out == nullptr) return 0;
  uint32_t checksum = 0;
  if (ItocFind(itoc, id, out, &checksum)) return 1;
  *out = MwBpkLocation{};
  return 0;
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

int32_t mwBpkAnalyzer_HasToc(const MwBpkAnalyzer* a) {
  return Mounted(a) && a->header.toc_size != 0 ? 1 : 0;
}

int32_t mwBpkAnalyzer_HasItoc(const MwBpkAnalyzer* a) {
  return Mounted(a) && a->header.itoc_size != 0 ? 1 : 0;
}

int32_t mwBpkAnalyzer_GetIoError(const MwBpkAnalyzer* a) { return a != nullptr ? a->io_error : -1; }

int32_t mwBpkAnalyzer_FindByPath(const MwBpkAnalyzer* a, const char* path, MwBpkFileInfo* out) {
  ClearInfo(out);
  if (!Mounted(a) || path == nullptr || out == nullptr || a->toc.table == nullptr) return 0;
  const char* p = SkipLeadingSeparator(path);
  const MwUtfTable* t = a->toc.table;
  auto compare = [&](int32_t row) {
    return ComparePath(mwUtf_GetString(t, row, 0), mwUtf_GetString(t, row, 1), p);
  };
  int32_t row = -1;
  if (a->toc.sorted) {
    int32_t low = 0;
    int32_t high = a->toc.files;
    while (low < high) {
      const int32_t mid = low + (high - low) / 2;
      const int32_t c = compare(mid);
      if (c == 0) {
        row = mid;
        break;
      }
      if (c < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
  } else {
    for (int32_t r = 0; r < a->toc.files && row < 0; ++r) {
      if (compare(r) == 0) row = r;
    }
  }
  return row >= 0 && TocRow(a, row, out) ? 1 : 0;
}

int32_t mwBpkAnalyzer_FindByTocRow(const MwBpkAnalyzer* a, int32_t row, MwBpkFileInfo* out) {
  ClearInfo(out);
  if (!Mounted(a) || out == nullptr) return 0;
  if (a->toc.table == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgNoToc);
    return 0;
  }
  if (row < 0 || row >= a->toc.files) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgRowBeyond);
    return 0;
  }
  return TocRow(a, row, out) ? 1 : 0;
}

int32_t mwBpkAnalyzer_FindById(const MwBpkAnalyzer* a, int32_t id, MwBpkFileInfo* out) {
  ClearInfo(out);
  if (!Mounted(a) || out == nullptr || a->itoc.table == nullptr) return 0;
  if (a->itoc.eid != 0) {
    // The ID map: rows sorted by ID, each naming a TOC row.
    if (a->toc.table == nullptr) return 0;
    const MwUtfTable* map = a->itoc.table;
    const uint32_t key = static_cast<uint32_t>(id);
    int32_t low = 0;
    int32_t high = mwUtf_GetRowCount(map);
    while (low < high) {
      const int32_t mid = low + (high - low) / 2;
      if (mwUtf_GetUint32(map, mid, 0) < key) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (low >= mwUtf_GetRowCount(map) || mwUtf_GetUint32(map, low, 0) != key) return 0;
    const uint32_t row = mwUtf_GetUint32(map, low, 1);
    // A map row naming no TOC row is not followed.
    return row <= static_cast<uint32_t>(INT32_MAX) && TocRow(a, static_cast<int32_t>(row), out) ? 1
                                                                                                : 0;
  }
  return ItocInfo(a, id, out) ? 1 : 0;
}

int32_t mwBpkAnalyzer_FindByItocPosition(const MwBpkAnalyzer* a, int32_t position,
                                         MwBpkFileInfo* out) {
  ClearInfo(out);
  if (!Mounted(a) || out == nullptr) return 0;
  if (a->toc.table != nullptr) return mwBpkAnalyzer_FindByTocRow(a, position, out);
  if (position < 0 || position > 0xFFFF) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015052127", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  const MwBpkItoc& itoc = a->itoc;
  if (itoc.data_l == nullptr || itoc.data_h == nullptr) return 0;
  const int32_t rows_l = mwUtf_GetRowCount(itoc.data_l);
  int32_t id = -1;
  if (position < rows_l) {
    id = mwUtf_GetUint16(itoc.data_l, position, 0);
  } else if (position - rows_l < mwUtf_GetRowCount(itoc.data_h)) {
    id = mwUtf_GetUint16(itoc.data_h, position - rows_l, 0);
  }
  return id >= 0 && ItocInfo(a, id, out) ? 1 : 0;
}

int32_t mwBpkAnalyzer_FindGroupMember(const MwBpkAnalyzer* a, const char* group_path, int32_t index,
                                      MwBpkFileInfo* out) {
  ClearInfo(out);
  if (!Mounted(a) || out == nullptr || group_path == nullptr || a->gtoc.groups == nullptr) return 0;
  const MwUtfTable* groups = a->gtoc.groups;
  const int32_t count = mwUtf_GetRowCount(groups);
  if (count <= 0) return 0;
  int32_t group = 0;  // the root
  const char* p = SkipLeadingSeparator(group_path);
  while (*p != '\0') {
    size_t length = 0;
    while (p[length] != '\0' && p[length] != '/' && p[length] != '\\') ++length;
    if (length == 0) return 0;  // an empty component
    int32_t child = static_cast<int32_t>(mwUtf_GetUint32(groups, group, 2));
    // Walk the children; a chain longer than the table is a loop.
    for (int32_t steps = 0; child >= 0 && child < count && steps < count; ++steps) {
      const char* name = mwUtf_GetString(groups, child, 0);
      bool same = name != nullptr && strlen(name) == length;
      for (size_t i = 0; same && i < length; ++i) {
        same = Fold(static_cast<unsigned char>(name[i])) == Fold(static_cast<unsigned char>(p[i]));
      }
      if (same) break;
      child = static_cast<int32_t>(mwUtf_GetUint32(groups, child, 1));
    }
    if (child < 0 || child >= count) return 0;
    group = child;
    p += length;
    if (*p != '\0') ++p;
  }
  const uint32_t first = mwUtf_GetUint32(groups, group, 3);
  const uint32_t members = mwUtf_GetUint32(groups, group, 4);
  if (index < 0 || static_cast<uint32_t>(index) >= members) return 0;
  const uint64_t member = uint64_t{first} + static_cast<uint32_t>(index);
  if (member >= static_cast<uint64_t>(mwUtf_GetRowCount(a->gtoc.members))) return 0;
  const uint32_t row = mwUtf_GetUint32(a->gtoc.members, static_cast<int32_t>(member), 1);
  return row <= static_cast<uint32_t>(INT32_MAX) && TocRow(a, static_cast<int32_t>(row), out) ? 1
                                                                                              : 0;
}
