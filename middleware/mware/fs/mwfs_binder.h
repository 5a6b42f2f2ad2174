#pragma once
// MwFsBinder: the name space of the file system.
//
// A caller creates a binder handle and binds into it single files, lists of
// files and BPK archives (mwfs_bpk.h); each
// binding gets a bind id. Loaders (mwfs_loader.h) then resolve a path through
// a binder to a location: file, offset, stored and extracted size. A binding
// is analysed after it is made (each listed file is opened once on the I/O
// device to learn its size; a BPK's tables of contents are read); the analysis advances each time
// its status is asked with mwFsBinder_GetStatus.
//
// Bind ids are 32-bit, never 0, and never repeat while in use. Paths compare
// with '\' equal to '/' and with letter case kept.
//
// All nodes, ids and paths live in the module's one work block (sized by the
// library at initialisation); a binding allocates nothing but its own work,
// taken from the caller or from the binder heap.
#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_loader.h"

extern const char* const MWFS_BINDER_VERSION_BANNER;

// Binding status (mwFsBinder_GetStatus).
enum : int32_t {
  MWFS_BIND_STATUS_NONE = 0,  // waiting in the pending-unbind list
  MWFS_BIND_STATUS_ANALYZING = 1,
  MWFS_BIND_STATUS_COMPLETE = 2,
  MWFS_BIND_STATUS_UNBINDING = 3,  // asynchronous unbind requested
  MWFS_BIND_STATUS_REMOVED = 4,    // the id does not exist (any more)
  MWFS_BIND_STATUS_ERROR = 6,      // a BPK that could not be mounted; also id 0
};

// Bind types reported with file information.
enum : int32_t {
  MWFS_BIND_TYPE_BPK = 2,
  MWFS_BIND_TYPE_FILE = 3,
  MWFS_BIND_TYPE_FILES = 4,
  MWFS_BIND_TYPE_BINDER = 6,
};

// Where a file is.
struct MwFsBinderFileInfo {
  MwFsIoHandle file_handle;  // null (open by path), or the open handle of a containing BPK
  const char* path;          // the file, or the BPK holding it
  int64_t offset;
  int64_t stored_size;
  int64_t extracted_size;
  uint32_t bind_id;  // the binding that holds the file
};

// What a loader learns from a lookup.
struct MwFsBinderFileDescription {
  MwFsBinderFileInfo info;       // file_handle may be the open-by-path marker
  uint32_t checksum;             // 0: none
  int32_t codec;                 // the BPK's codec, 0 for files outside BPKs
  int32_t alternate_first;       // try the alternate location first
  MwFsBinderFileInfo alternate;  // path null: none
};

// ---- Module (called by the library) ------------------------------------------

// n x (path_length + per-node bytes) + fixed bytes; 0 for n = 0.
int32_t mwFsBinder_CalculateWorkSize(int32_t n, int32_t path_length);
// Lays out n nodes with paths of path_length bytes; returns n (0 on failure).
// Twice: W2008071691 (returns the node count); n < 0: W2008071601; work too
// small: E2008071602.
int32_t mwFsBinder_Initialize(int32_t n, int32_t path_length, void* work, int32_t work_size);
// Binder-handle limit num_binders; binding limit n - num_binders.
void mwFsBinder_SetBinderLimit(int32_t num_binders);
// Passes the BPK table checksum setting to the BPK analyzer.
void mwFsBinder_SetCrcCheck(int32_t value);
// The binder heap, from which bindings made without work take it. After
// initialisation it is the system heap; null functions clear it (bindings
// without work then fail). Not initialised: E2009072410 (-1).
int32_t mwFsBinder_SetUserHeapFunc(MwAllocFunc allocate, MwFreeFunc free, void* user);
void mwFsBinder_DestroyAll();
void mwFsBinder_Finalize();
int32_t mwFsBinder_IsInitialized();
// Plugs the binder module into the library (done automatically at program
// start; safe to call again). Must run while the library is not initialised.
int32_t mwFsBinder_InstallModule();

// ---- Handles and bindings ----------------------------------------------------

int32_t mwFsBinder_Create(MwFsBinderHn* out_binder);
// Unbinds everything bound into the binder and frees it.
int32_t mwFsBinder_Destroy(MwFsBinderHn binder);
// Binds the names of list (separated by '\n', ',' or '\t'; spaces after a
// separator are skipped; at most limit names when limit > 0). Names found in
// source (may be null) take that location; the others are checked on disk.
// work may be null (work_size 0): the work then comes from the binder heap.
int32_t mwFsBinder_BindFiles(MwFsBinderHn binder, MwFsBinderHn source, const char* list,
                             int32_t limit, void* work, int32_t work_size, uint32_t* out_id);
int32_t mwFsBinder_BindFile(MwFsBinderHn binder, MwFsBinderHn source, const char* path, void* work,
                            int32_t work_size, uint32_t* out_id);
int32_t mwFsBinder_GetWorkSizeForBindFiles(MwFsBinderHn source, const char* list,
                                           int32_t* out_size);
// Binds the BPK archive at path (found through source when it lies inside
// another binding). The work (at least MWFS_BPK_MIN_WORK_SIZE bytes, or null
// to take it from the binder heap) holds the analyzer and, after it, the
// tables of contents; mwBpkAnalyzer_CalculateBindWorkSize (mwfs_bpk.h) gives
// the size a particular BPK needs. Tables that do not fit in the work come
// from the allocator of mwFsBinder_SetUserHeapFunc when one is set. The
// binding's status becomes 2 once the tables are read, 6 when the BPK cannot
// be mounted.
int32_t mwFsBinder_BindBpk(MwFsBinderHn binder, MwFsBinderHn source, const char* path, void* work,
                           int32_t work_size, uint32_t* out_id);
// The work of a BPK binding: with flag 0 and a user heap set, the analyzer
// alone (its tables then come from the heap); otherwise also what reading a
// BPK's header takes. The tables themselves depend on the BPK (see above).
int32_t MwFsBinder_GetWorkSizeBindBpk(int32_t* out_size, int32_t flag);
int32_t mwFsBinder_Unbind(uint32_t bind_id);
int32_t mwFsBinder_UnbindAsync(uint32_t bind_id);
void mwFsBinder_CleanImplicitUnbindList();
// Advances the binding's analysis by one step and writes its status.
int32_t mwFsBinder_GetStatus(uint32_t bind_id, int32_t* out_status);
// A caller that polls mwFsBinder_GetStatus while a binding is analysed can
// sleep until one of the file checks the analysis waits for has ended
// instead of for a fixed time: read the count of ended checks before
// asking the status, then wait for it to change. The wait returns 1 when
// the count differs from seen (at once when it already does), 0 when the
// time ran out first.
uint32_t mwFsBinder_GetCheckEndCount();
int32_t mwFsBinder_WaitCheckEnd(uint32_t seen, uint32_t milliseconds);
int32_t mwFsBinder_GetHandle(uint32_t bind_id, MwFsBinderHn* out_binder);

// ---- Lookups ------------------------------------------------------------------

// Searches binder (itself, then everything bound into it, depth-first in
// binding order). A path ending in "ID=<n>" searches file ID n. The path in
// the information points into the binding and is valid while it is bound.
int32_t mwFsBinder_Find(MwFsBinderHn binder, const char* path, MwFsBinderFileInfo* out_info,
                        int32_t* out_found);
int32_t mwFsBinder_FindById(MwFsBinderHn binder, int32_t file_id, MwFsBinderFileInfo* out_info,
                            int32_t* out_found);
int32_t mwFsBinder_FindFileDescription(MwFsBinderHn binder, const char* path,
                                       MwFsBinderFileDescription* out, int32_t* out_found);
int32_t mwFsBinder_FindFileDescriptionById(MwFsBinderHn binder, int32_t file_id,
                                           MwFsBinderFileDescription* out, int32_t* out_found);
// The extracted size of a bound file; otherwise the size measured on disk.
// -1 when neither is known.
int32_t mwFsBinder_GetFileSize(MwFsBinderHn binder, const char* path, int64_t* out_size);
int32_t mwFsBinder_GetContentsFileInfoByIndex(uint32_t bind_id, int32_t first, int32_t count,
                                              void* out_records);
int32_t mwFsBinder_GetBpkCodec(uint32_t bind_id);
int32_t mwFsBinder_GetIoError(uint32_t bind_id, int32_t* out_value);
// The file handle that marks "open by path" in file descriptions.
MwFsIoHandle mwFsBinder_GetOpenByPathMarker();
// 1 when binder is a binder handle with nothing bound into it (loaders do
// not warn about files missing from such a binder).
int32_t mwFsBinder_IsEmptyBinder(MwFsBinderHn binder);

// Counts of the module, for diagnostics.
struct MwFsBinderUsage {
  int32_t binders;
  int32_t binders_peak;
  int32_t bindings;
  int32_t bindings_peak;
  int32_t pending;  // nodes waiting in the pending-unbind list
};
void mwFsBinder_GetUsage(MwFsBinderUsage* out);

// ---- BPK archives ---------------------------------------------------------------
//
// BPK bindings are served by the BPK analyzer (mwfs_bpk.h), which is plugged
// in here from the start. Without an analyzer, mwFsBinder_BindBpk and
// MwFsBinder_GetWorkSizeBindBpk answer -5 (not implemented) and no BPK
// binding can exist.
//
// A BPK binding's private area (the rest of its work after the binder's
// record) belongs to the analyzer.
inline constexpr int32_t MWFS_BPK_MOUNTED = 26;
inline constexpr int32_t MWFS_BPK_FAILED = -1;
inline constexpr int32_t MWFS_BPK_MIN_WORK_SIZE = 1072;

struct MwFsBpkAnalyzerOps {
  // Work a BPK binding needs (flag as MwFsBinder_GetWorkSizeBindBpk).
  int32_t (*work_size)(int32_t flag);
  // Starts mounting the BPK at full_path (location: where it lies when it is
  // stored inside another binding, else null) in the private area; 1 started.
  int32_t (*start)(void* area, int64_t area_size, const char* full_path,
                   const MwFsBinderFileInfo* location);
  // One mount step; the analyzer state (MWFS_BPK_MOUNTED, MWFS_BPK_FAILED,
  // anything else: still mounting).
  int32_t (*step)(void* area);
  // Stops mounting, closes the BPK file and frees the tables.
  void (*stop)(void* area);
  // Lookups: 1 found (out filled with the file's location inside the BPK's
  // file, info.file_handle the BPK's open handle), 0 not.
  int32_t (*find_by_path)(void* area, const char* path, MwFsBinderFileDescription* out);
  int32_t (*find_by_id)(void* area, int32_t file_id, MwFsBinderFileDescription* out);
  int32_t (*find_by_content_number)(void* area, int32_t number, MwFsBinderFileDescription* out);
  // count rows of the table of contents from first, 32 bytes each; 0 or -1.
  int32_t (*get_contents_info)(void* area, int32_t first, int32_t count, void* out_records);
  int32_t (*get_codec)(void* area);
  int32_t (*get_io_error)(void* area, int32_t* out_value);
  void (*set_crc_check)(int32_t value);
  void (*set_heap)(MwAllocFunc allocate, MwFreeFunc free, void* user);
};
// Installs an analyzer (null removes it). Refused (-1) while BPK bindings exist.
int32_t mwFsBinder_SetBpkAnalyzer(const MwFsBpkAnalyzerOps* ops);
