// File bindings of the binder: single files and lists of files, each file
// opened once on its I/O device to learn its size.
#include "middleware/mware/fs/mwfs_binder.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs_binder_internal.h"
#include "middleware/mware/fs/mwfs_path.h"

using namespace mwfs_binder_internal;

namespace {

constexpr int32_t kMaxNameLength = 519;
constexpr int32_t kNameRoom = kMaxNameLength + 1;

bool IsSeparator(char c) { return c == '\n' || c == ',' || c == '\t'; }

// Walks the names of a list: calls visit(name, length) for each, at most
// limit names when limit > 0; stops early when visit returns false.
template <typename Visit>
int32_t ForEachName(const char* list, int32_t limit, Visit visit) {
  int32_t count = 0;
  const char* p = list;
  while (*p != '\0' && (limit <= 0 || count < limit)) {
    const char* start = p;
    int32_t length = 0;
    while (start[length] != '\0' && !IsSeparator(start[length])) ++length;
    p = start + length;
    if (*p != '\0') {
      ++p;
      while (*p == ' ') ++p;
    }
    if (length == 0) continue;
    if (length > kMaxNameLength) length = kMaxNameLength;
    ++count;
    if (!visit(start, length)) break;
  }
  return count;
}

int32_t FilesWorkSize(int32_t names) {
  return static_cast<int32_t>(RoundUp(sizeof(FileBinding), kAreaAlignment) + kAreaAlignment +
                              static_cast<size_t>(names) * (sizeof(FileEntry) + kNameRoom));
}

// Counts the ends of the check loads of every file binding, so a status
// poller sleeps only until the check it waits for is over.
struct CheckEnds {
  std::mutex mutex;
  std::condition_variable condition;
  uint32_t count = 0;
};

// Never destroyed: a device thread may end a check while exit() runs the
// static destructors.
CheckEnds& GetCheckEnds() {
  static CheckEnds* ends = new CheckEnds;
  return *ends;
}

// The load-end callback of a check loader, on the device thread, after the
// loader's status is published.
void OnCheckEnd(uintptr_t /*user*/, MwFsLoaderHn /*loader*/) {
  CheckEnds& ends = GetCheckEnds();
  {
    std::lock_guard<std::mutex> lock(ends.mutex);
    ++ends.count;
  }
  ends.condition.notify_all();
}

void StartCheck(FileBinding* files, int32_t index) {
  files->checking = index;
  // A zero-size load with keep-open opens the file (or fails quietly when
  // it does not exist).
  mwFsLoader_Load(files->loader, nullptr, files->entries[index].name, 0, 0, nullptr, 0);
}

void DestroyCheckLoader(FileBinding* files) {
  if (files->loader == nullptr) return;
  mwFsLoader_Destroy(files->loader);
  files->loader = nullptr;
  files->checking = -1;
}

}  // namespace

namespace mwfs_binder_internal {

FileBinding* FilesOf(MwFsBinderObj* node) {
  return node != nullptr && node->kind == kKindFiles ? static_cast<FileBinding*>(node->area)
                                                     : nullptr;
}

// One analysis step of a file binding.
void FilesStep(MwFsBinderObj* node) {
  FileBinding* files = FilesOf(node);
  if (files == nullptr) return;
  if (files->checking >= 0 && files->loader != nullptr) {
    int32_t status = MWFS_LOADER_STATUS_ERROR;
    mwFsLoader_GetStatus(files->loader, &status);
    if (status == MWFS_LOADER_STATUS_LOADING) return;
    FileEntry& entry = files->entries[files->checking];
    int64_t size = -1;
    if (status == MWFS_LOADER_STATUS_COMPLETE &&
        mwFsLoader_GetFileSize(files->loader, &size) == MW_RESULT_OK && size >= 0) {
      entry.info.stored_size = size - entry.info.offset > 0 ? size - entry.info.offset : 0;
      entry.info.extracted_size = entry.info.stored_size;
      entry.state = kEntryFound;
    } else {
      entry.state = kEntryMissing;
    }
    // The size is known: the file is not held open for the binding's life
    // (bindings would otherwise use up the open-file records).
    mwFsLoader_SetCloseFileAfterLoad(files->loader, 1);
    mwFsLoader_LoadRegisteredFile(files->loader, 0, 0, nullptr, 0);
    mwFsLoader_SetCloseFileAfterLoad(files->loader, 0);
    int32_t next = -1;
    for (int32_t i = files->checking + 1; i < files->count; ++i) {
      if (files->entries[i].state == kEntryToCheck) {
        next = i;
        break;
      }
    }
    files->checking = -1;
    if (next >= 0) {
      StartCheck(files, next);
      return;
    }
  }
  DestroyCheckLoader(files);
  SetStatus(node, MWFS_BIND_STATUS_COMPLETE);
}

// Unbind step: true while the binding still has work running.
bool FilesUnbindStep(MwFsBinderObj* node) {
  FileBinding* files = FilesOf(node);
  if (files == nullptr || files->loader == nullptr) return false;
  int32_t status = MWFS_LOADER_STATUS_STOP;
  mwFsLoader_GetStatus(files->loader, &status);
  if (status != MWFS_LOADER_STATUS_LOADING) return false;
  mwFsLoader_Stop(files->loader);
  return true;
}

void FileBindingRelease(MwFsBinderObj* node) {
  FileBinding* files = FilesOf(node);
  if (files == nullptr) return;
  // Destroying the loader waits for a check in flight and closes its file.
  DestroyCheckLoader(files);
}

bool FilesFind(MwFsBinderObj* node, const char* path, int32_t hash,
               MwFsBinderFileDescription* out) {
  FileBinding* files = FilesOf(node);
  if (files == nullptr) return false;
  for (int32_t i = 0; i < files->count; ++i) {
    const FileEntry& entry = files->entries[i];
    if (entry.state != kEntryFound || entry.hash != hash || mwFsPath_Compare(entry.name, path) != 0)
      continue;
    memset(out, 0, sizeof *out);
    out->info = entry.info;
    return true;
  }
  return false;
}

}  // namespace mwfs_binder_internal

int32_t mwFsBinder_GetWorkSizeForBindFiles(MwFsBinderHn source, const char* list,
                                           int32_t* out_size) {
  (void)source;
  if (list == nullptr || out_size == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008082901", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_size = FilesWorkSize(ForEachName(list, 0, [](const char*, int32_t) { return true; }));
  return MW_RESULT_OK;
}

int32_t mwFsBinder_BindFiles(MwFsBinderHn binder, MwFsBinderHn source, const char* list,
                             int32_t limit, void* work, int32_t work_size, uint32_t* out_id) {
  if (out_id != nullptr) *out_id = 0;
  if (!g_bm.initialized) return NotInitialized();
  if (list == nullptr || out_id == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071630", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  const int32_t names = ForEachName(list, limit, [](const char*, int32_t) { return true; });
  const int32_t needed = FilesWorkSize(names);
  void* block = nullptr;
  if (work != nullptr) {
    if (work_size < needed) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071631", MW_RESULT_NO_MEMORY);
      return MW_RESULT_NO_MEMORY;
    }
  } else {
    if (work_size == 0) {
      if (!mwAllocator_IsSet(&g_bm.heap)) {
        mwErr_Notify(MW_ERR_LEVEL_ERROR,
                     "E2009072320:The work is NULL, and user-heap API is unset.");
      } else if ((block = HeapAllocate(needed)) == nullptr) {
        mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009072321:Cannot allocate memory.");
      }
    }
    if (block == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071631", MW_RESULT_NO_MEMORY);
      return MW_RESULT_NO_MEMORY;
    }
    work = block;
    work_size = needed;
  }
  memset(work, 0, static_cast<size_t>(work_size));
  // Lookups wait until the new binding is filled in.
  MwCsLock tree_lock(g_bm.tree_cs);
  MwFsBinderObj* node =
      AllocateBinding(binder, kKindFiles, limit == 1 ? MWFS_BIND_TYPE_FILE : MWFS_BIND_TYPE_FILES);
  if (node == nullptr) {
    HeapFree(block);
    return MW_RESULT_NG;
  }
  uint8_t* const end = static_cast<uint8_t*>(work) + work_size;
  FileBinding* files = static_cast<FileBinding*>(mwAlignPtr(work, kAreaAlignment));
  files->checking = -1;
  files->end = end;
  files->entries = reinterpret_cast<FileEntry*>(reinterpret_cast<uint8_t*>(files) +
                                                RoundUp(sizeof(FileBinding), kAreaAlignment));
  node->heap_work = block;
  node->area = files;
  node->area_size = end - reinterpret_cast<uint8_t*>(files);
  mwFsPath_Copy(node->path, static_cast<size_t>(g_bm.path_length), "");
  uint8_t* names_low = end;  // names are stored from the end downwards
  bool loader_failed = false;
  ForEachName(list, limit, [&](const char* name, int32_t length) {
    FileEntry* entry = &files->entries[files->count];
    uint8_t* const entry_end = reinterpret_cast<uint8_t*>(entry + 1);
    if (names_low < entry_end || names_low - entry_end < length + 1) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING,
                   "W2008082001:BindFiles:: The work buffer size is too small.");
      return false;
    }
    names_low -= length + 1;
    char* stored = reinterpret_cast<char*>(names_low);
    memcpy(stored, name, static_cast<size_t>(length));
    stored[length] = '\0';
    if (files->count == 0) {
      char* const path = node->path;
      if (!mwFsPath_Copy(path, static_cast<size_t>(g_bm.path_length), stored)) path[0] = '\0';
    }
    entry->name = stored;
    entry->hash = mwFsPath_Hash(stored);
    entry->state = kEntryToCheck;
    ++files->count;
    MwFsBinderFileDescription found{};
    int32_t hit = 0;
    if (source != nullptr) Search(source, stored, -1, &found, &hit);
    if (hit != 0) {
      entry->info = found.info;
      entry->state = kEntryFound;
      return true;
    }
    entry->info.file_handle = mwFsBinder_GetOpenByPathMarker();
    entry->info.path = stored;
    entry->info.offset = 0;
    entry->info.stored_size = -1;
    entry->info.extracted_size = -1;
    entry->info.bind_id = node->bind_id;
    if (files->loader == nullptr && !loader_failed) {
      if (mwFsLoader_CreateForBinder(&files->loader) != MW_RESULT_OK) {
        // The names stored so far stay; this one is never found.
        files->loader = nullptr;
        loader_failed = true;
        return false;
      }
      mwFsLoader_SetCheckExistence(files->loader, 1);
      mwFsLoader_SetLoadEndCallback(files->loader, OnCheckEnd, 0);
      mwFsLoader_SetCloseFileAfterLoad(files->loader, 0);
    }
    if (files->checking < 0 && files->loader != nullptr) files->checking = files->count - 1;
    return true;
  });
  *out_id = node->bind_id;
  if (files->checking >= 0) {
    StartCheck(files, files->checking);
  } else {
    DestroyCheckLoader(files);
    SetStatus(node, MWFS_BIND_STATUS_COMPLETE);
  }
  return MW_RESULT_OK;
}

uint32_t mwFsBinder_GetCheckEndCount() {
  CheckEnds& ends = GetCheckEnds();
  std::lock_guard<std::mutex> lock(ends.mutex);
  return ends.count;
}

int32_t mwFsBinder_WaitCheckEnd(uint32_t seen, uint32_t milliseconds) {
  CheckEnds& ends = GetCheckEnds();
  std::unique_lock<std::mutex> lock(ends.mutex);
  return ends.condition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [&] { return ends.count != seen; })
             ? 1
             : 0;
}

int32_t mwFsBinder_BindFile(MwFsBinderHn binder, MwFsBinderHn source, const char* path, void* work,
                            int32_t work_size, uint32_t* out_id) {
  return mwFsBinder_BindFiles(binder, source, path, 1, work, work_size, out_id);
}
