#include "middleware/mware/aura/auraex/mwauraex_swb.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_streamer.h"
#include "middleware/mware/aura/lowlevel/mwaura_swbtoc.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mwaura_internal.h"
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"
#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_lzp.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_bpk.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_loader.h"

namespace {

// Polls of a release between reports of the players that still use the
// bank (10 ms each: about 30 s).
constexpr int64_t kSwbReleaseReportPolls = 3000;

// Polls (10 ms apart) a closing bank waits for its file's binding to end
// its analysis before it unbinds: far more than a file check takes.
constexpr int32_t kSwbUnbindPolls = 500;

// A packed archive's header area, read whole before the archive is bound.
constexpr int32_t kSwbBpkHeaderBytes = MWBPK_HEADER_AREA_SIZE;

// File bank loader states; the status callers see is kSwbStatusOfState.
enum : int32_t {
  kSwbStateStop = 0,
  kSwbStateLoading = 1,
  kSwbStateBinding = 2,
  kSwbStateComplete = 3,
  kSwbStateError = 4,
};
constexpr int32_t kSwbStatusOfState[5] = {0, 1, 1, 2, 3};

// BPK-bound bank states.
enum : int32_t {
  kSwbBpkReadingHeader = 1,
  kSwbBpkBound = 2,
  kSwbBpkError = 4,
};

}  // namespace

// The operations of a bank, in the order every bank kind lists them; a
// missing one is null.
struct MwAuraSwbOps {
  int32_t (*kind)(MwAuraSwbHn bank);
  int32_t (*played_by_id)(MwAuraSwbHn bank);
  int32_t (*release)(MwAuraSwbHn bank);
  int32_t (*load_toc)(MwAuraSwbHn bank);
  int32_t (*num_contents)(MwAuraSwbHn bank);
  MwFsBinderHn (*binder)(MwAuraSwbHn bank, uint32_t* bind_id);
  int32_t (*file_info)(MwAuraSwbHn bank, int32_t id, int64_t* offset, int64_t* size);
  int32_t (*memory_info)(MwAuraSwbHn bank, int32_t id, const void** data, int64_t* size);
  int32_t (*id_by_index)(MwAuraSwbHn bank, int32_t index);
  int32_t (*io_error)(MwAuraSwbHn bank);
  int32_t (*alignment)(MwAuraSwbHn bank);
};

struct MwAuraSwbObj {
  const MwAuraSwbOps* ops = nullptr;
  bool record_allocated = false;
  // The rest of the caller's work after the record (buffers of a bank that
  // may not grow).
  uint8_t* work_rest = nullptr;
  int64_t work_rest_size = 0;

  // File bank. While its table loads, its file is bound into a binder of the
  // bank's own (found through the caller's binder) and read through it.
  MwFsBinderHn binder = nullptr;
  MwFsBinderHn file_binder = nullptr;
  uint32_t file_bind_id = 0;
  int32_t first_read = 0;
  char path[MW_AURA_SWB_PATH_MAX] = {};
  bool may_grow = false;
  MwFsLoaderHn loader = nullptr;
  uint8_t* raw = nullptr;  // the allocation behind buffer, when owned
  uint8_t* buffer = nullptr;
  int64_t read_size = 0;
  int32_t state = kSwbStateStop;
  int32_t io_error = 0;
  MwAuraSwbToc toc{};

  // BPK-bound file bank.
  int32_t bpk_state = 0;
  MwFsBinderHn bpk_binder = nullptr;  // the bank's own binder, holding the archive alone
  uint32_t bpk_id = 0;
  uint8_t* bind_work = nullptr;
  bool owns_bind_work = false;
  int32_t bpk_count = 0;

  // Memory-image bank.
  const uint8_t* image = nullptr;
  int64_t image_size = 0;
  bool owns_image = false;
  bool over_count = false;
  uint32_t claimed_count = 0;

  // BPK image bank: the compressed entries, decoded when the bank was made
  // (sorted by id), and the one block that holds them.
  struct Decoded {
    int32_t id;
    int64_t size;
    const uint8_t* data;
  };
  Decoded* decoded = nullptr;
  int32_t decoded_count = 0;
  uint8_t* decoded_block = nullptr;
};

namespace {

MwAllocator* SwbHeap() { return mwAura_UserAllocator(); }

void* SwbAllocate(int64_t size) { return mwAllocator_Allocate(SwbHeap(), size); }

void SwbFree(void* block) {
  if (block != nullptr) mwAllocator_Free(SwbHeap(), block);
}

void SwbFreeRecord(MwAuraSwbHn bank) {
  const bool allocated = bank->record_allocated;
  bank->~MwAuraSwbObj();
  if (allocated) SwbFree(bank);
}

// ---- File bank -------------------------------------------------------------------

void SwbDropBuffer(MwAuraSwbHn b) {
  if (b->raw != nullptr) SwbFree(b->raw);
  b->raw = nullptr;
  b->buffer = nullptr;
}

// Ends the file's binding: a binding still analysing is given a bounded
// time to finish first (its binder then goes whatever the analysis says).
void SwbUnbindFile(MwAuraSwbHn b) {
  if (b->file_bind_id != 0) {
    int32_t status = MWFS_BIND_STATUS_ERROR;
    for (int32_t polls = 0; polls < kSwbUnbindPolls; ++polls) {
      mwFsBinder_GetStatus(b->file_bind_id, &status);
      if (status != MWFS_BIND_STATUS_ANALYZING && status != MWFS_BIND_STATUS_UNBINDING) break;
      mwThread_Sleep(10);
    }
    mwFsBinder_Unbind(b->file_bind_id);
  }
  b->file_bind_id = 0;
  if (b->file_binder != nullptr) mwFsBinder_Destroy(b->file_binder);
  b->file_binder = nullptr;
}

void SwbCloseLoader(MwAuraSwbHn b) {
  if (b->loader != nullptr) mwFsLoader_Destroy(b->loader);
  b->loader = nullptr;
  SwbUnbindFile(b);
}

// Starts reading the first `bytes` bytes of the file into the buffer
// (allocated when the bank may grow, else the work after the record).
bool SwbStartRead(MwAuraSwbHn b, int64_t bytes) {
  if (b->may_grow) {
    SwbDropBuffer(b);
    b->raw = static_cast<uint8_t*>(SwbAllocate((bytes + 3) / 4 * 4 + 4));
    if (b->raw == nullptr) return false;
    b->buffer =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(b->raw) + 3) & ~uintptr_t{3});
  } else {
    if (bytes > b->work_rest_size) return false;
    b->buffer = b->work_rest;
  }
  std::memset(b->buffer, 0, static_cast<size_t>(bytes));
  b->read_size = bytes;
  if (b->loader == nullptr) {
    if (mwFsLoader_Create(&b->loader) != MW_RESULT_OK) return false;
    // The file stays open between the header read and the table read, and
    // its size bounds the table's offsets.
    mwFsLoader_SetCloseFileAfterLoad(b->loader, 0);
  }
  MwFsBinderHn through = b->file_binder != nullptr ? b->file_binder : b->binder;
  return mwFsLoader_Load(b->loader, through, b->path, 0, bytes, b->buffer, bytes) == MW_RESULT_OK;
}

int32_t SwbBecomeBpk(MwAuraSwbHn b);

void SwbFileStepLoading(MwAuraSwbHn b) {
  int32_t status = MWFS_LOADER_STATUS_ERROR;
  mwFsLoader_GetStatus(b->loader, &status);
  if (status == MWFS_LOADER_STATUS_LOADING) return;
  if (status != MWFS_LOADER_STATUS_COMPLETE) {
    if (status == MWFS_LOADER_STATUS_ERROR) mwFsLoader_GetIoError(b->loader, &b->io_error);
    SwbCloseLoader(b);
    b->state = kSwbStateError;
    return;
  }
  int64_t loaded = 0;
  mwFsLoader_GetLoadedSize64(b->loader, &loaded);
  if (loaded > b->read_size) loaded = b->read_size;
  if (mwAuraSwbToc_CheckHeader(b->buffer, loaded) != 0) {
    const int64_t table_size = mwAuraSwbToc_GetTableSize(b->buffer);
    if (table_size < 0) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041901:Illegal SWB file.");
      SwbCloseLoader(b);
      b->state = kSwbStateError;
      return;
    }
    if (loaded >= table_size) {
      int64_t file_size = -1;
      mwFsLoader_GetFileSize(b->loader, &file_size);
      SwbCloseLoader(b);
      if (mwAuraSwbToc_Open(&b->toc, b->buffer, loaded, file_size) == 0) {
        mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041901:Illegal SWB file.");
        b->state = kSwbStateError;
        return;
      }
      b->state = kSwbStateComplete;
      return;
    }
    // The read was short of the table: only a bank that may grow reads it
    // whole (the size is bounded by the count limit above).
    if (!b->may_grow || loaded < b->read_size) {
      if (!b->may_grow)
        mwErr_Notify(MW_ERR_LEVEL_ERROR,
                     "E2026121583:The SWB table of contents exceeds the header buffer.");
      else
        mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041901:Illegal SWB file.");
      SwbCloseLoader(b);
      b->state = kSwbStateError;
      return;
    }
    if (!SwbStartRead(b, table_size)) {
      SwbCloseLoader(b);
      b->state = kSwbStateError;
    }
    return;
  }
  if (loaded >= 4 && std::memcmp(b->buffer, "BPK ", 4) == 0) {
    SwbCloseLoader(b);
    SwbDropBuffer(b);
    SwbBecomeBpk(b);
    return;
  }
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041901:Illegal SWB file.");
  SwbCloseLoader(b);
  b->state = kSwbStateError;
}

int32_t SwbFileKind(MwAuraSwbHn) { return MW_AURA_SWB_KIND_FILE; }
int32_t SwbZero(MwAuraSwbHn) { return 0; }
int32_t SwbOne(MwAuraSwbHn) { return 1; }

int32_t SwbFileRelease(MwAuraSwbHn b) {
  SwbCloseLoader(b);
  SwbDropBuffer(b);
  SwbFreeRecord(b);
  return 0;
}

// The binding of the file (state 2): once it is complete, the first read
// starts through it. A binding that failed or went away ends the load.
void SwbFileStepBinding(MwAuraSwbHn b) {
  int32_t status = MWFS_BIND_STATUS_ERROR;
  mwFsBinder_GetStatus(b->file_bind_id, &status);
  if (status == MWFS_BIND_STATUS_ANALYZING) return;
  if (status == MWFS_BIND_STATUS_COMPLETE) {
    b->state = kSwbStateLoading;
    if (!SwbStartRead(b, b->first_read)) {
      SwbCloseLoader(b);
      b->state = kSwbStateError;
    }
    return;
  }
  int32_t io_error = -1;
  if (mwFsBinder_GetIoError(b->file_bind_id, &io_error) == MW_RESULT_OK) b->io_error = io_error;
  if (b->io_error == 0) b->io_error = -1;
  SwbCloseLoader(b);
  b->state = kSwbStateError;
}

int32_t SwbFileLoadToc(MwAuraSwbHn b) {
  if (b->state == kSwbStateStop) b->state = kSwbStateError;
  if (b->state == kSwbStateBinding) SwbFileStepBinding(b);
  if (b->state == kSwbStateLoading) SwbFileStepLoading(b);
  // The step may have turned the bank into a BPK-bound one.
  if (b->bpk_state != 0) return b->ops->load_toc(b);
  return kSwbStatusOfState[b->state];
}

int32_t SwbFileNumContents(MwAuraSwbHn b) { return b->toc.count; }

int32_t SwbFileInfo(MwAuraSwbHn b, int32_t id, int64_t* offset, int64_t* size) {
  const int32_t index = mwAuraSwbToc_IndexOfId(&b->toc, id);
  if (index < 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041810:Specified ID is out of range.");
    return 0;
  }
  return mwAuraSwbToc_GetContent(&b->toc, index, offset, size);
}

int32_t SwbFileIdByIndex(MwAuraSwbHn b, int32_t index) {
  const int32_t id = mwAuraSwbToc_IdByIndex(&b->toc, index);
  if (index < 0 || index >= b->toc.count) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015051503:Specified index is out of range.");
    return -1;
  }
  return id;
}

int32_t SwbFileIoError(MwAuraSwbHn b) { return b->io_error; }
int32_t SwbTocAlignment(MwAuraSwbHn b) { return b->toc.alignment; }

const MwAuraSwbOps kSwbFileOps = {
    SwbFileKind, SwbZero, SwbFileRelease,   SwbFileLoadToc, SwbFileNumContents, nullptr,
    SwbFileInfo, nullptr, SwbFileIdByIndex, SwbFileIoError, SwbTocAlignment};

// ---- BPK-bound file bank ---------------------------------------------------------

void SwbBpkUnbind(MwAuraSwbHn b) {
  if (b->bpk_id != 0) mwFsBinder_Unbind(b->bpk_id);
  b->bpk_id = 0;
  if (b->bpk_binder != nullptr) mwFsBinder_Destroy(b->bpk_binder);
  b->bpk_binder = nullptr;
  if (b->owns_bind_work) SwbFree(b->bind_work);
  b->bind_work = nullptr;
  b->owns_bind_work = false;
}

void SwbBpkFail(MwAuraSwbHn b) {
  SwbCloseLoader(b);
  SwbDropBuffer(b);
  SwbBpkUnbind(b);
  b->bpk_state = kSwbBpkError;
}

void SwbBpkParseHeader(MwAuraSwbHn b) {
  MwBpkHeader header{};
  const int32_t count = mwAuraBpkHeader_Read(&header, b->buffer);
  if (count <= 0 || count > MW_AURA_SWB_MAX_CONTENTS) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2011042101:Illegal SWB file.(path:%s)",
                       reinterpret_cast<uintptr_t>(b->path));
    SwbBpkFail(b);
    return;
  }
  int32_t work_size = -1;
  if (mwBpkAnalyzer_CalculateBindWorkSize(b->buffer, kSwbBpkHeaderBytes, &work_size) != 0 ||
      work_size <= 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2011042101:Illegal SWB file.(path:%s)",
                       reinterpret_cast<uintptr_t>(b->path));
    SwbBpkFail(b);
    return;
  }
  b->bpk_count = count;
  SwbDropBuffer(b);
  if (b->may_grow) {
    b->bind_work = static_cast<uint8_t*>(SwbAllocate(work_size));
    b->owns_bind_work = b->bind_work != nullptr;
  } else if (work_size <= b->work_rest_size) {
    b->bind_work = b->work_rest;
  } else {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2026121584:Insufficient work size for the SWB's packed archive.");
  }
  if (b->bind_work == nullptr) {
    SwbBpkFail(b);
    return;
  }
  if (mwFsBinder_Create(&b->bpk_binder) != MW_RESULT_OK ||
      mwFsBinder_BindBpk(b->bpk_binder, b->binder, b->path, b->bind_work, work_size, &b->bpk_id) !=
          MW_RESULT_OK) {
    SwbBpkFail(b);
    return;
  }
  int32_t status = MWFS_BIND_STATUS_ERROR;
  mwFsBinder_GetStatus(b->bpk_id, &status);
  if (status == MWFS_BIND_STATUS_ANALYZING || status == MWFS_BIND_STATUS_COMPLETE) {
    b->bpk_state = kSwbBpkBound;
    return;
  }
  SwbBpkFail(b);
}

int32_t SwbBpkLoadToc(MwAuraSwbHn b) {
  if (b->bpk_state == kSwbBpkReadingHeader) {
    int32_t status = MWFS_LOADER_STATUS_ERROR;
    mwFsLoader_GetStatus(b->loader, &status);
    if (status == MWFS_LOADER_STATUS_LOADING) return MW_AURA_SWB_STATUS_LOADING;
    if (status != MWFS_LOADER_STATUS_COMPLETE) {
      if (status == MWFS_LOADER_STATUS_ERROR) mwFsLoader_GetIoError(b->loader, &b->io_error);
      SwbBpkFail(b);
      return MW_AURA_SWB_STATUS_ERROR;
    }
    SwbCloseLoader(b);
    SwbBpkParseHeader(b);
  }
  if (b->bpk_state != kSwbBpkBound) return MW_AURA_SWB_STATUS_ERROR;
  if (b->bpk_id == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009102002:Invalid SWB handle.");
    return MW_AURA_SWB_STATUS_ERROR;
  }
  int32_t status = MWFS_BIND_STATUS_ERROR;
  mwFsBinder_GetStatus(b->bpk_id, &status);
  if (status >= 0 && status <= 2) return status;
  return MW_AURA_SWB_STATUS_ERROR;
}

int32_t SwbBpkNumContents(MwAuraSwbHn b) {
  if (SwbBpkLoadToc(b) != MW_AURA_SWB_STATUS_COMPLETE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010100706:Load Toc before calling function.");
    return 0;
  }
  return b->bpk_count;
}

MwFsBinderHn SwbBpkBinder(MwAuraSwbHn b, uint32_t* bind_id) {
  if (bind_id != nullptr) *bind_id = b->bpk_id;
  return b->bpk_binder;
}

int32_t SwbBpkFileInfo(MwAuraSwbHn b, int32_t id, int64_t* offset, int64_t* size) {
  MwFsBinderFileInfo info{};
  int32_t found = 0;
  if (b->bpk_binder != nullptr && id >= 0) mwFsBinder_FindById(b->bpk_binder, id, &info, &found);
  if (found == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010012701:Specified ID is out of range.");
    return 0;
  }
  // A content is played as a byte range of the archive's file, streamed as
  // it is read: a compressed entry would play its compressed bytes.
  if (info.extracted_size != info.stored_size) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2026121596:Compressed content of a packed archive can not be streamed. "
                       "(id:%d)",
                       static_cast<uintptr_t>(id));
    return 0;
  }
  *offset = info.offset;
  *size = info.stored_size;
  return 1;
}

// The messages of an id-by-index lookup in a bank's bound archive.
struct SwbBpkIndexMessages {
  const char* illegal;
  const char* out_of_range;
  const char* no_id_table;
};

// The id of entry `index` of the archive bound for the bank; -1 after the
// matching message.
int32_t SwbBpkIdOfIndex(MwAuraSwbHn b, int32_t index, const SwbBpkIndexMessages& m) {
  if (b->bpk_binder == nullptr || b->bpk_id == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, m.illegal);
    return -1;
  }
  MwBpkContentsRecord record{};
  if (index < 0 || index >= b->bpk_count ||
      mwFsBinder_GetContentsFileInfoByIndex(b->bpk_id, index, 1, &record) != MW_RESULT_OK) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, m.out_of_range);
    return -1;
  }
  if (record.id < 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, m.no_id_table);
    return -1;
  }
  return record.id;
}

int32_t SwbBpkIdByIndex(MwAuraSwbHn b, int32_t index) {
  static constexpr SwbBpkIndexMessages kMessages = {
      "E2015051901:Specified SWB handle is illegal.",
      "E2015051507:Specified index is out of range.",
      "E2015051508:Specified bpk has not ID table.",
  };
  return SwbBpkIdOfIndex(b, index, kMessages);
}

int32_t SwbBpkRelease(MwAuraSwbHn b) {
  SwbCloseLoader(b);
  SwbDropBuffer(b);
  SwbBpkUnbind(b);
  SwbFreeRecord(b);
  return 0;
}

const MwAuraSwbOps kSwbBpkOps = {SwbFileKind,       SwbOne,       SwbBpkRelease,  SwbBpkLoadToc,
                                 SwbBpkNumContents, SwbBpkBinder, SwbBpkFileInfo, nullptr,
                                 SwbBpkIdByIndex,   SwbZero,      SwbZero};

// Turns a file bank whose file is a packed archive into a BPK-bound bank
// and starts reading the archive's header area.
int32_t SwbBecomeBpk(MwAuraSwbHn b) {
  b->toc = MwAuraSwbToc{};
  b->ops = &kSwbBpkOps;
  b->bpk_state = kSwbBpkError;
  if (!SwbStartRead(b, kSwbBpkHeaderBytes)) {
    SwbBpkFail(b);
    return MW_AURA_SWB_STATUS_ERROR;
  }
  b->bpk_state = kSwbBpkReadingHeader;
  return MW_AURA_SWB_STATUS_LOADING;
}

// ---- Memory-image bank -------------------------------------------------------------

int32_t SwbMemoryKind(MwAuraSwbHn) { return MW_AURA_SWB_KIND_MEMORY; }

int32_t SwbMemoryRelease(MwAuraSwbHn b) {
  if (b->owns_image) SwbFree(const_cast<uint8_t*>(b->image));
  b->image = nullptr;
  SwbFreeRecord(b);
  return 0;
}

int32_t SwbComplete(MwAuraSwbHn) { return MW_AURA_SWB_STATUS_COMPLETE; }

int32_t SwbMemoryNumContents(MwAuraSwbHn b) {
  if (b->over_count) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2011121201:Num contents is over specified.(%d in)",
                       b->claimed_count);
    return 0;
  }
  return b->toc.count;
}

int32_t SwbMemoryInfo(MwAuraSwbHn b, int32_t id, const void** data, int64_t* size) {
  const int32_t index = mwAuraSwbToc_IndexOfId(&b->toc, id);
  int64_t offset = -1;
  if (b->image == nullptr || index < 0 ||
      mwAuraSwbToc_GetContent(&b->toc, index, &offset, size) == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121582:Specified ID is out of range.");
    return 0;
  }
  *data = b->image + offset;
  return 1;
}

int32_t SwbMemoryIdByIndex(MwAuraSwbHn b, int32_t index) {
  if (index < 0 || index >= b->toc.count) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015052123:Specified index is out of range.");
    return -1;
  }
  return mwAuraSwbToc_IdByIndex(&b->toc, index);
}

const MwAuraSwbOps kSwbMemoryOps = {SwbMemoryKind,        SwbZero, SwbMemoryRelease, SwbComplete,
                                    SwbMemoryNumContents, nullptr, nullptr,          SwbMemoryInfo,
                                    SwbMemoryIdByIndex,   nullptr, SwbTocAlignment};

// ---- BPK image bank ------------------------------------------------------------------
// A packed archive held in memory: bound as a memory file, its entries are
// addresses inside the image.

void SwbDropDecoded(MwAuraSwbHn b) {
  SwbFree(b->decoded_block);
  SwbFree(b->decoded);
  b->decoded_block = nullptr;
  b->decoded = nullptr;
  b->decoded_count = 0;
}

int32_t SwbBpkImageRelease(MwAuraSwbHn b) {
  SwbDropDecoded(b);
  SwbBpkUnbind(b);
  if (b->image != nullptr) mwFsMem_UnregisterBlock(b->image);
  if (b->owns_image) SwbFree(const_cast<uint8_t*>(b->image));
  b->image = nullptr;
  SwbFreeRecord(b);
  return 0;
}

int32_t SwbBpkImageCount(MwAuraSwbHn b) { return b->bpk_count; }

int32_t SwbBpkImageInfo(MwAuraSwbHn b, int32_t id, const void** data, int64_t* size) {
  MwFsBinderFileInfo info{};
  int32_t found = 0;
  if (b->bpk_binder != nullptr && id >= 0 && id <= 0xFFFF)
    mwFsBinder_FindById(b->bpk_binder, id, &info, &found);
  if (found == 0 || info.offset < 0 || info.stored_size < 0 ||
      info.offset + info.stored_size > b->image_size) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121582:Specified ID is out of range.");
    return 0;
  }
  if (info.extracted_size != info.stored_size) {
    // Compressed: its decoded bytes, made with the bank.
    const MwAuraSwbObj::Decoded* first = b->decoded;
    const MwAuraSwbObj::Decoded* last = b->decoded + b->decoded_count;
    const MwAuraSwbObj::Decoded* at = std::lower_bound(
        first, last, id, [](const MwAuraSwbObj::Decoded& d, int32_t v) { return d.id < v; });
    if (at == last || at->id != id) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121582:Specified ID is out of range.");
      return 0;
    }
    *data = at->data;
    *size = at->size;
    return 1;
  }
  *data = b->image + info.offset;
  *size = info.stored_size;
  return 1;
}

// The largest total of decoded entries a bank holds: contents are played
// with 32-bit sizes.
constexpr int64_t kSwbMostDecodedBytes = INT32_MAX;

// Decodes every compressed entry of a bound archive image (MWLZPACK, the
// archives' compression) into one block; false after the entry's report.
// The entries' claims are checked against the image and against what their
// data says before anything is allocated.
bool SwbDecodeCompressed(MwAuraSwbHn b) {
  auto refuse = [](int32_t id) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2026121597:Compressed content of a packed archive can not be decoded. "
                       "(id:%d)",
                       static_cast<uintptr_t>(static_cast<uint32_t>(id)));
    return false;
  };
  int32_t compressed = 0;
  int64_t total = 0;
  for (int32_t i = 0; i < b->bpk_count; ++i) {
    MwBpkContentsRecord r{};
    if (mwFsBinder_GetContentsFileInfoByIndex(b->bpk_id, i, 1, &r) != MW_RESULT_OK) return false;
    if (r.extracted_size == r.stored_size) continue;
    if (r.offset < 0 || r.stored_size < 0 || r.offset + r.stored_size > b->image_size || r.id < 0 ||
        mwLzp_IsSignature(b->image + r.offset, r.stored_size) == 0 ||
        mwLzp_GetDecodedSize(b->image + r.offset, r.stored_size) != r.extracted_size)
      return refuse(r.id);
    total += r.extracted_size;
    if (total > kSwbMostDecodedBytes) return refuse(r.id);
    ++compressed;
  }
  if (compressed == 0) return true;
  b->decoded = static_cast<MwAuraSwbObj::Decoded*>(
      SwbAllocate(static_cast<int64_t>(sizeof(MwAuraSwbObj::Decoded)) * compressed));
  b->decoded_block = static_cast<uint8_t*>(SwbAllocate(total));
  if (b->decoded == nullptr || b->decoded_block == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121598", MW_RESULT_NO_MEMORY);
    return false;
  }
  uint8_t save[MW_LZP_PREFIX_SIZE];
  uint8_t* at = b->decoded_block;
  for (int32_t i = 0; i < b->bpk_count; ++i) {
    MwBpkContentsRecord r{};
    mwFsBinder_GetContentsFileInfoByIndex(b->bpk_id, i, 1, &r);
    if (r.extracted_size == r.stored_size) continue;
    if (mwLzp_Decode(save, b->image + r.offset, r.stored_size, at, r.extracted_size) !=
        r.extracted_size)
      return refuse(r.id);
    b->decoded[b->decoded_count++] = MwAuraSwbObj::Decoded{r.id, r.extracted_size, at};
    at += r.extracted_size;
  }
  std::sort(
      b->decoded, b->decoded + b->decoded_count,
      [](const MwAuraSwbObj::Decoded& x, const MwAuraSwbObj::Decoded& y) { return x.id < y.id; });
  return true;
}

const MwAuraSwbOps kSwbBpkImageOps = {
    SwbMemoryKind, SwbOne,          SwbBpkImageRelease, SwbComplete, SwbBpkImageCount, nullptr,
    nullptr,       SwbBpkImageInfo, SwbBpkIdByIndex,    nullptr,     SwbZero};

int32_t SwbKind(MwAuraSwbHn bank) {
  return bank == nullptr || bank->ops == nullptr ? MW_AURA_SWB_KIND_NONE : bank->ops->kind(bank);
}

}  // namespace

// ---- Creation --------------------------------------------------------------------------

int32_t mwAuraSwb_CalculateWorkSizeForFile(int32_t header_read, int32_t bind_work) {
  if (header_read <= 0) header_read = MW_AURA_SWB_DEFAULT_HEADER_READ;
  const int64_t first = header_read > kSwbBpkHeaderBytes ? header_read : kSwbBpkHeaderBytes;
  const int64_t rest = bind_work > first ? bind_work : first;
  return static_cast<int32_t>(sizeof(MwAuraSwbObj) + 8 + rest);
}

MwAuraSwbHn mwAuraSwb_CreateFileBank(void* work, int32_t work_size, MwFsBinderObj* binder,
                                     const char* path, int32_t may_grow, int32_t header_read) {
  if (path == nullptr || path[0] == '\0' || std::strlen(path) >= MW_AURA_SWB_PATH_MAX ||
      header_read < 0 || (work == nullptr && work_size != 0) || work_size < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121585", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  if (header_read == 0) header_read = MW_AURA_SWB_DEFAULT_HEADER_READ;
  if (header_read < MW_AURA_SWB_HEADER_SIZE) header_read = MW_AURA_SWB_HEADER_SIZE;
  MwAuraSwbHn b = nullptr;
  if (work == nullptr) {
    void* memory = SwbAllocate(static_cast<int64_t>(sizeof(MwAuraSwbObj)));
    if (memory == nullptr) return nullptr;
    b = new (memory) MwAuraSwbObj;
    b->record_allocated = true;
    b->may_grow = true;
  } else {
    const uintptr_t start = (reinterpret_cast<uintptr_t>(work) + 7) & ~uintptr_t{7};
    const int64_t used = static_cast<int64_t>(start - reinterpret_cast<uintptr_t>(work)) +
                         static_cast<int64_t>(sizeof(MwAuraSwbObj));
    if (used > work_size || (may_grow == 0 && work_size - used < header_read)) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121586", MW_RESULT_NO_MEMORY);
      return nullptr;
    }
    b = new (reinterpret_cast<void*>(start)) MwAuraSwbObj;
    b->may_grow = may_grow != 0;
    b->work_rest = reinterpret_cast<uint8_t*>(start + sizeof(MwAuraSwbObj));
    // Buffers are read as 32-bit words: start them on a 4-byte boundary.
    b->work_rest =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(b->work_rest) + 3) & ~uintptr_t{3});
    b->work_rest_size =
        work_size - static_cast<int64_t>(b->work_rest - static_cast<uint8_t*>(work));
  }
  b->ops = &kSwbFileOps;
  b->binder = binder;
  std::memcpy(b->path, path, std::strlen(path) + 1);
  b->first_read = header_read;
  // The file is bound first; the table's read starts once the binding is
  // complete (mwAuraSwb_LoadToc).
  b->state = kSwbStateBinding;
  if (mwFsBinder_Create(&b->file_binder) != MW_RESULT_OK ||
      mwFsBinder_BindFile(b->file_binder, binder, path, nullptr, 0, &b->file_bind_id) !=
          MW_RESULT_OK) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2026121595:Failed to bind the SWB file.(path:%s)",
                       reinterpret_cast<uintptr_t>(b->path));
    SwbCloseLoader(b);
    SwbFreeRecord(b);
    return nullptr;
  }
  return b;
}

MwAuraSwbHn mwAuraSwb_CreateMemoryBank(const void* image, int64_t size, int32_t owns_image) {
  if (image == nullptr || size < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121587", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  MwAuraSwbToc toc{};
  bool over = false;
  if (mwAuraSwbToc_Open(&toc, image, size, size) == 0) {
    over = mwAuraSwbToc_CheckHeader(image, size) != 0 &&
           mwAuraSwbToc_GetHeaderCount(image) > MW_AURA_SWB_MAX_CONTENTS;
    if (!over) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041901:Illegal SWB file.");
      return nullptr;
    }
  }
  void* memory = SwbAllocate(static_cast<int64_t>(sizeof(MwAuraSwbObj)));
  if (memory == nullptr) return nullptr;
  MwAuraSwbHn b = new (memory) MwAuraSwbObj;
  b->record_allocated = true;
  b->ops = &kSwbMemoryOps;
  b->image = static_cast<const uint8_t*>(image);
  b->image_size = size;
  b->owns_image = owns_image != 0;
  b->toc = toc;
  b->over_count = over;
  if (over) b->claimed_count = mwAuraSwbToc_GetHeaderCount(image);
  return b;
}

MwAuraSwbHn mwAuraSwb_CreateBpkImageBank(const void* image, int64_t size, int32_t owns_image) {
  if (image == nullptr || size < kSwbBpkHeaderBytes) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121593", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  MwBpkHeader header{};
  const int32_t count = mwAuraBpkHeader_Read(&header, image);
  if (count <= 0 || count > MW_AURA_SWB_MAX_CONTENTS) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041901:Illegal SWB file.");
    return nullptr;
  }
  void* memory = SwbAllocate(static_cast<int64_t>(sizeof(MwAuraSwbObj)));
  if (memory == nullptr) return nullptr;
  MwAuraSwbHn b = new (memory) MwAuraSwbObj;
  b->record_allocated = true;
  b->ops = &kSwbBpkImageOps;
  b->bpk_count = count;
  if (mwFsMem_RegisterBlock(image, static_cast<size_t>(size)) != MW_RESULT_OK ||
      mwFsMem_MakePath(b->path, sizeof b->path, image, static_cast<uint64_t>(size)) < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121594", MW_RESULT_NG);
    SwbFreeRecord(b);
    return nullptr;
  }
  b->image = static_cast<const uint8_t*>(image);
  b->image_size = size;
  // The archive is bound at once: the bank's table is complete when it is
  // made. The binding reads from memory; its wait is bounded all the same.
  int32_t status = MWFS_BIND_STATUS_ERROR;
  if (mwFsBinder_Create(&b->bpk_binder) == MW_RESULT_OK &&
      mwFsBinder_BindBpk(b->bpk_binder, nullptr, b->path, nullptr, 0, &b->bpk_id) == MW_RESULT_OK) {
    for (int32_t polls = 0; polls < 10000; ++polls) {
      mwFsBinder_GetStatus(b->bpk_id, &status);
      if (status != MWFS_BIND_STATUS_ANALYZING) break;
      mwThread_Sleep(1);
    }
  }
  if (status != MWFS_BIND_STATUS_COMPLETE || !SwbDecodeCompressed(b)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041901:Illegal SWB file.");
    b->owns_image = false;  // a refused image stays the caller's
    SwbBpkImageRelease(b);
    return nullptr;
  }
  b->owns_image = owns_image != 0;
  return b;
}

// ---- Banks ------------------------------------------------------------------------------

int32_t mwAuraSwb_GetKind(MwAuraSwbHn bank) { return SwbKind(bank); }

int32_t mwAuraSwb_LoadToc(MwAuraSwbHn bank) {
  if (bank == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121588", MW_RESULT_INVALID_PARAMETER);
    return MW_AURA_SWB_STATUS_ERROR;
  }
  return bank->ops->load_toc(bank);
}

int32_t mwAuraSwb_GetNumContents(MwAuraSwbHn bank) {
  if (bank == nullptr || mwAuraSwb_LoadToc(bank) != MW_AURA_SWB_STATUS_COMPLETE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041814:Load Toc before calling function.");
    return 0;
  }
  return bank->ops->num_contents(bank);
}

int32_t mwAuraSwb_GetAlignment(MwAuraSwbHn bank) {
  if (bank == nullptr || mwAuraSwb_LoadToc(bank) != MW_AURA_SWB_STATUS_COMPLETE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017080314:Load Toc before calling function.");
    return 0;
  }
  return bank->ops->alignment(bank);
}

int32_t mwAuraSwb_GetWaveFileInfo(MwAuraSwbHn bank, int32_t id, int64_t* offset, int64_t* size) {
  int64_t local_offset = 0;
  int64_t local_size = 0;
  if (offset == nullptr) offset = &local_offset;
  if (size == nullptr) size = &local_size;
  *offset = -1;
  *size = 0;
  if (bank == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011041807", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (SwbKind(bank) != MW_AURA_SWB_KIND_FILE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041808:SWB type mismatch.");
    return 0;
  }
  if (bank->ops->load_toc(bank) != MW_AURA_SWB_STATUS_COMPLETE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041814:Load Toc before calling function.");
    return 0;
  }
  if (bank->ops->file_info(bank, id, offset, size) == 0) {
    *offset = -1;
    *size = 0;
    return 0;
  }
  return 1;
}

int32_t mwAuraSwb_GetWaveData(MwAuraSwbHn bank, int32_t id, const void** data, int64_t* size) {
  const void* local_data = nullptr;
  int64_t local_size = 0;
  if (data == nullptr) data = &local_data;
  if (size == nullptr) size = &local_size;
  *data = nullptr;
  *size = 0;
  if (bank == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121580", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (SwbKind(bank) != MW_AURA_SWB_KIND_MEMORY) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121581:SWB type mismatch.");
    return 0;
  }
  if (bank->ops->memory_info(bank, id, data, size) == 0) {
    *data = nullptr;
    *size = 0;
    return 0;
  }
  return 1;
}

int32_t mwAuraSwb_GetIdByIndex(MwAuraSwbHn bank, int32_t index) {
  if (bank == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015051501", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (SwbKind(bank) != MW_AURA_SWB_KIND_FILE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015051502:SWB type mismatch.");
    return 0;
  }
  if (bank->ops->load_toc(bank) != MW_AURA_SWB_STATUS_COMPLETE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011041814:Load Toc before calling function.");
    return -1;
  }
  return bank->ops->id_by_index(bank, index);
}

int32_t mwAuraSwb_GetIdByIndexInBpk(MwAuraSwbHn bank, int32_t index) {
  if (bank == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015051509", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (SwbKind(bank) != MW_AURA_SWB_KIND_MEMORY) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015051510:SWB type mismatch.");
    return 0;
  }
  // A memory bank's archive is the one bound for it (a plain memory image
  // has none).
  static constexpr SwbBpkIndexMessages kMessages = {
      "E2015051902:Specified SWB handle is illegal.",
      "E2015051511:Specified index is out of range.",
      "E2015051512:Specified bpk has not ID table.",
  };
  return SwbBpkIdOfIndex(bank, index, kMessages);
}

MwFsBinderObj* mwAuraSwb_GetBinder(MwAuraSwbHn bank, uint32_t* bind_id) {
  if (bind_id != nullptr) *bind_id = 0;
  if (SwbKind(bank) != MW_AURA_SWB_KIND_FILE || bank->ops->binder == nullptr) return nullptr;
  return bank->ops->binder(bank, bind_id);
}

int32_t mwAuraSwb_IsPlayedById(MwAuraSwbHn bank) {
  if (SwbKind(bank) != MW_AURA_SWB_KIND_FILE) return -1;
  return bank->ops->played_by_id(bank);
}

int32_t mwAuraSwb_GetIoError(MwAuraSwbHn bank) {
  if (bank == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2013040804", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  if (SwbKind(bank) != MW_AURA_SWB_KIND_FILE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2013040805:SWB type mismatch.");
    return -1;
  }
  return bank->ops->io_error(bank);
}

const char* mwAuraSwb_GetFile(MwAuraSwbHn bank, MwFsBinderObj** binder) {
  if (binder != nullptr) *binder = nullptr;
  if (SwbKind(bank) != MW_AURA_SWB_KIND_FILE) return nullptr;
  if (binder != nullptr) *binder = bank->binder;
  return bank->path;
}

namespace {

struct SwbUsage {
  MwAuraSwbHn bank;
  bool in_use;
  bool stop;  // report and stop each player that uses the bank
};

void SwbCheckPlayer(void* user, void* player) {
  SwbUsage* u = static_cast<SwbUsage*>(user);
  MwAuraPlayer* p = static_cast<MwAuraPlayer*>(player);
  if (mwAuraPlayer_IsPlayingFromWaveBank(p, u->bank) == 0) return;
  u->in_use = true;
  if (!u->stop) return;
  mwErr_NotifyFormat2(
      MW_ERR_LEVEL_ERROR, "E2011080599: Can not stop voice. (aura_player = 0x%08X, status = %d)",
      reinterpret_cast<uintptr_t>(p), static_cast<uintptr_t>(mwAuraPlayer_GetStateStatus(p)));
  mwAuraPlayer_Stop(p);
}

bool SwbInUse(MwAuraSwbHn bank, bool stop) {
  SwbUsage usage{bank, false, stop};
  mwAura_ForEachPlayer(SwbCheckPlayer, &usage);
  return usage.in_use;
}

}  // namespace

int32_t mwAuraSwb_IsReadyToRelease(MwAuraSwbHn bank) {
  if (bank == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010092401", MW_RESULT_INVALID_PARAMETER);
    return 1;
  }
  return SwbInUse(bank, false) ? 0 : 1;
}

int32_t mwAuraSwb_Release(MwAuraSwbHn bank) {
  if (bank == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011051801", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  for (int64_t polls = 1; SwbInUse(bank, polls % kSwbReleaseReportPolls == 0); ++polls) {
    mwAura_ExecuteMain();
    mwThread_Sleep(10);
  }
  return bank->ops->release(bank);
}

namespace {

int32_t SwbSoundIsMemory(MwAuraSwbHn bank) {
  switch (SwbKind(bank)) {
    case MW_AURA_SWB_KIND_MEMORY:
      return 1;
    case MW_AURA_SWB_KIND_FILE:
      return 0;
    default:
      return -1;
  }
}

const void* SwbSoundWaveformData(MwAuraSwbHn bank, int32_t id, int32_t* size) {
  if (size != nullptr) *size = 0;
  const void* data = nullptr;
  int64_t bytes = 0;
  if (mwAuraSwb_GetWaveData(bank, id, &data, &bytes) == 0 || bytes > INT32_MAX) return nullptr;
  if (size != nullptr) *size = static_cast<int32_t>(bytes);
  return data;
}

const MwAuraSoundSwbOperations kSwbSoundOperations = {SwbSoundIsMemory, SwbSoundWaveformData};

}  // namespace

const MwAuraSoundSwbOperations* mwAuraSwb_GetSoundOperations() { return &kSwbSoundOperations; }
