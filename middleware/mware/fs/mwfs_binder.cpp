// The binder: binder handles, file bindings, the bind-id list, lookups,
// analysis and unbinding.
#include "middleware/mware/fs/mwfs_binder.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_bpk.h"
#include "middleware/mware/fs/mwfs_module.h"
#include "middleware/mware/fs/mwfs_path.h"

const char* const MWFS_BINDER_VERSION_BANNER =
    "\nMwFsBinder/PCx86 Ver.1.02.71 Build:Feb 26 2019 16:48:46\n";

// Node kinds.
enum : int32_t {
  kKindFree = 0,
  kKindBinder = 2,
  kKindBpk = 4,
  kKindFiles = 5,
};

// A node of the binder tree: a binder handle or a binding. Nodes live in the
// module's pool; a node in use sits in the tree (binder handles under the
// root, bindings under the binder or binding they were bound into).
struct MwFsBinderObj {
  MwFsBinderObj* parent;
  MwFsBinderObj* prev;                   // previous sibling
  MwFsBinderObj* next;                   // next sibling
  MwFsBinderObj* child;                  // first child
  void (*release)(MwFsBinderObj* node);  // run once when the node goes away
  uint32_t bind_id;
  int32_t kind;
  int32_t type;
  int32_t status;  // atomic
  char* path;      // the bound path (cut to the path length)
  int32_t busy;    // taken around an analysis step
  int32_t pending;
  uint32_t requester;  // while pending: the unbind that will release it (0: none)
  void* heap_work;     // work taken from the binder heap, freed at release
  void* area;          // the binding's private area
  int64_t area_size;
  uint32_t source_id;  // a BPK read from another binding: that binding
  MwFsBinderObj* pending_next;
  MwFsBinderObj* free_next;
};

namespace {

constexpr int32_t kMinimumPathLength = 28;
constexpr size_t kAreaAlignment = 32;
constexpr int32_t kMaxNameLength = 519;
constexpr int32_t kNameRoom = kMaxNameLength + 1;
constexpr int32_t kIdCandidates = 1002;
constexpr int32_t kEntryToCheck = 1;
constexpr int32_t kEntryFound = 2;
constexpr int32_t kEntryMissing = 6;

struct IdPair {
  uint32_t id;
  MwFsBinderObj* node;
};

// Private area of a file binding; the entries follow it and the names are
// stored from the end of the work downwards.
struct FileEntry {
  int32_t state;
  int32_t hash;
  MwFsBinderFileInfo info;
  const char* name;
};
struct FileBinding {
  int32_t count;
  int32_t checking;  // index of the entry being checked, -1 none
  FileEntry* entries;
  MwFsLoaderHn loader;
  uint8_t* end;  // end of the work
};

size_t RoundUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

struct BinderModule {
  bool initialized = false;
  int32_t node_count = 0;
  int32_t path_length = 0;
  MwFsBinderObj root{};
  MwFsBinderObj* nodes = nullptr;
  IdPair* ids = nullptr;
  int32_t id_count = 0;
  uint32_t next_id = 1;
  int32_t binders = 0;
  int32_t binders_peak = 0;
  int32_t bindings = 0;
  int32_t bindings_peak = 0;
  int32_t binder_limit = 0;
  int32_t binding_limit = 0;
  MwFsBinderObj* free_head = nullptr;
  MwFsBinderObj* free_tail = nullptr;
  MwFsBinderObj* pending_head = nullptr;
  alignas(8) uint8_t cs_work[4][MW_CS_WORK_SIZE];
  MwCs* tree_cs = nullptr;
  MwCs* list_cs = nullptr;
  MwCs* create_cs = nullptr;
  MwCs* heap_cs = nullptr;
  MwAllocator heap{};
  int32_t crc_check = 0;
};

BinderModule g_bm;
// The BPK analyzer serves BPK bindings from the start; tests may unplug it.
const MwFsBpkAnalyzerOps* g_bpk = &MWBPK_BINDER_OPS;
// The "open by path" marker: an address no file record can have.
uint8_t g_open_by_path_marker;

void* SystemAllocate(void*, size_t size) { return malloc(size); }
void SystemFree(void*, void* block) { free(block); }

void* HeapAllocate(int64_t size) {
  MwCsLock lock(g_bm.heap_cs);
  return mwAllocator_Allocate(&g_bm.heap, size);
}

void HeapFree(void* block) {
  if (block == nullptr) return;
  MwCsLock lock(g_bm.heap_cs);
  mwAllocator_Free(&g_bm.heap, block);
}

// Wrappers that serialise the user's heap for the BPK analyzer.
void* LockedAllocate(void*, size_t size) { return HeapAllocate(static_cast<int64_t>(size)); }
void LockedFree(void*, void* block) { HeapFree(block); }

int32_t NotInitialized() {
  mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2008121610:The binder module is not initialized.");
  return MW_RESULT_NG;
}

// ---- Nodes and ids ----

// The node behind a pointer, when it is a node of the pool in use.
MwFsBinderObj* NodeInUse(const void* pointer) {
  if (!g_bm.initialized || pointer == nullptr || g_bm.node_count == 0) return nullptr;
  const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  const uintptr_t first = reinterpret_cast<uintptr_t>(g_bm.nodes);
  const uintptr_t end = first + sizeof(MwFsBinderObj) * static_cast<size_t>(g_bm.node_count);
  if (p < first || p >= end || (p - first) % sizeof(MwFsBinderObj) != 0) return nullptr;
  MwFsBinderObj* node = reinterpret_cast<MwFsBinderObj*>(p);
  return node->kind != kKindFree ? node : nullptr;
}

int32_t Status(const MwFsBinderObj* node) { return mwAtomic_Load(&node->status); }
void SetStatus(MwFsBinderObj* node, int32_t status) { mwAtomic_Store(&node->status, status); }

// Position of id in the sorted list (or where it would go). Under the tree lock.
int32_t IdPosition(uint32_t id) {
  int32_t low = 0;
  int32_t high = g_bm.id_count;
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (g_bm.ids[mid].id < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

MwFsBinderObj* FindId(uint32_t id) {
  if (id == 0) return nullptr;
  const int32_t at = IdPosition(id);
  return at < g_bm.id_count && g_bm.ids[at].id == id ? g_bm.ids[at].node : nullptr;
}

MwFsBinderObj* NodeOfId(uint32_t id) {
  if (!g_bm.initialized) return nullptr;
  MwCsLock lock(g_bm.tree_cs);
  return FindId(id);
}

// A fresh id (skipping ids in use) entered in the list; 0 when none.
uint32_t TakeId(MwFsBinderObj* node) {
  if (g_bm.id_count >= g_bm.node_count) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009042400:BinderIdList overflow.");
    return 0;
  }
  for (int32_t tries = 0; tries < kIdCandidates; ++tries) {
    const uint32_t id = g_bm.next_id;
    g_bm.next_id = g_bm.next_id == 0xFFFFFFFFu ? 1u : g_bm.next_id + 1u;
    if (FindId(id) != nullptr) continue;
    const int32_t at = IdPosition(id);
    memmove(&g_bm.ids[at + 1], &g_bm.ids[at],
            sizeof(IdPair) * static_cast<size_t>(g_bm.id_count - at));
    g_bm.ids[at] = IdPair{id, node};
    ++g_bm.id_count;
    return id;
  }
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009042400:BinderIdList overflow.");
  return 0;
}

void DropId(uint32_t id) {
  const int32_t at = IdPosition(id);
  if (at >= g_bm.id_count || g_bm.ids[at].id != id) return;
  if (g_bm.id_count - 1 < 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009011310:BinderIdList error.");
    return;
  }
  memmove(&g_bm.ids[at], &g_bm.ids[at + 1],
          sizeof(IdPair) * static_cast<size_t>(g_bm.id_count - at - 1));
  --g_bm.id_count;
}

void AppendChild(MwFsBinderObj* parent, MwFsBinderObj* node) {
  node->parent = parent;
  node->next = nullptr;
  node->child = nullptr;
  if (parent->child == nullptr) {
    node->prev = nullptr;
    parent->child = node;
    return;
  }
  MwFsBinderObj* last = parent->child;
  while (last->next != nullptr) last = last->next;
  last->next = node;
  node->prev = last;
}

void Detach(MwFsBinderObj* node) {
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else if (node->parent != nullptr && node->parent->child == node) {
    node->parent->child = node->next;
  }
  if (node->next != nullptr) node->next->prev = node->prev;
  node->parent = nullptr;
  node->prev = nullptr;
  node->next = nullptr;
}

// Takes a free node, gives it an id and hangs it under parent. Under the
// tree lock.
MwFsBinderObj* TakeNode(MwFsBinderObj* parent, int32_t kind, int32_t type, int32_t status) {
  MwCsLock lock(g_bm.create_cs);
  MwFsBinderObj* node = g_bm.free_head;
  if (node == nullptr) return nullptr;
  char* const path = node->path;
  const uint32_t id = TakeId(node);
  if (id == 0) return nullptr;
  g_bm.free_head = node->free_next;
  if (g_bm.free_head == nullptr) g_bm.free_tail = nullptr;
  memset(static_cast<void*>(node), 0, sizeof *node);
  node->path = path;
  node->path[0] = '\0';
  node->bind_id = id;
  node->kind = kind;
  node->type = type;
  SetStatus(node, status);
  AppendChild(parent, node);
  return node;
}

void FileBindingRelease(MwFsBinderObj* node);
void BpkBindingRelease(MwFsBinderObj* node);

// A node for a new binding under binder.
MwFsBinderObj* AllocateBinding(MwFsBinderHn binder, int32_t kind, int32_t type) {
  MwCsLock lock(g_bm.tree_cs);
  MwFsBinderObj* parent = NodeInUse(binder);
  if (parent == nullptr || parent->pending) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012120503:Binder handle is invalid.");
    return nullptr;
  }
  if (g_bm.bindings >= g_bm.binding_limit) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008121602:No more resources for binding. (Increase max_binds of MwFsConfig.)");
    return nullptr;
  }
  if (g_bm.free_head == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008082621:No more resources for binding. (Increase max_binds of MwFsConfig.)");
    return nullptr;
  }
  MwFsBinderObj* node = TakeNode(parent, kind, type, MWFS_BIND_STATUS_ANALYZING);
  if (node == nullptr) return nullptr;
  node->release = kind == kKindBpk ? BpkBindingRelease : FileBindingRelease;
  ++g_bm.bindings;
  if (g_bm.bindings > g_bm.bindings_peak) g_bm.bindings_peak = g_bm.bindings;
  return node;
}

// Returns a node to the end of the free chain. Under the tree lock.
void ReleaseNode(MwFsBinderObj* node) {
  // An analysis step in progress on another thread ends first.
  while (!mwAtomic_TryLock(&node->busy)) mwThread_Sleep(1);
  if (node->release != nullptr) {
    void (*release)(MwFsBinderObj*) = node->release;
    node->release = nullptr;
    release(node);
  }
  HeapFree(node->heap_work);
  // Children still waiting to go are cut loose; they are released on their own.
  for (MwFsBinderObj* c = node->child; c != nullptr;) {
    MwFsBinderObj* next = c->next;
    c->parent = nullptr;
    c->prev = nullptr;
    c->next = nullptr;
    c = next;
  }
  node->child = nullptr;
  Detach(node);
  DropId(node->bind_id);
  for (MwFsBinderObj** link = &g_bm.pending_head; *link != nullptr; link = &(*link)->pending_next) {
    if (*link == node) {
      *link = node->pending_next;
      break;
    }
  }
  char* const path = node->path;
  memset(static_cast<void*>(node), 0, sizeof *node);
  node->path = path;
  node->path[0] = '\0';
  MwCsLock lock(g_bm.create_cs);
  if (g_bm.free_tail != nullptr) {
    g_bm.free_tail->free_next = node;
  } else {
    g_bm.free_head = node;
  }
  g_bm.free_tail = node;
}

// ---- File bindings ----

FileBinding* FilesOf(MwFsBinderObj* node) {
  return node != nullptr && node->kind == kKindFiles ? static_cast<FileBinding*>(node->area)
                                                     : nullptr;
}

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

// ---- BPK bindings (served by the plugged-in analyzer) ----

void BpkBindingRelease(MwFsBinderObj* node) {
  if (g_bpk != nullptr && node->area != nullptr) g_bpk->stop(node->area);
}

void BpkStep(MwFsBinderObj* node) {
  if (g_bpk == nullptr) {
    SetStatus(node, MWFS_BIND_STATUS_ERROR);
    return;
  }
  const int32_t state = g_bpk->step(node->area);
  if (state == MWFS_BPK_MOUNTED) {
    SetStatus(node, MWFS_BIND_STATUS_COMPLETE);
  } else if (state == MWFS_BPK_FAILED) {
    SetStatus(node, MWFS_BIND_STATUS_ERROR);
  }
}

// "*" followed by nine digits: a content number.
bool ContentNumber(const char* path, int32_t* out) {
  if (path[0] != '*' || strlen(path) != 10) return false;
  int32_t n = 0;
  for (int i = 1; i < 10; ++i) {
    if (path[i] < '0' || path[i] > '9') return false;
    n = n * 10 + (path[i] - '0');
  }
  *out = n;
  return true;
}

bool BpkFind(MwFsBinderObj* node, const char* path, int32_t file_id,
             MwFsBinderFileDescription* out) {
  if (g_bpk == nullptr || node->kind != kKindBpk || Status(node) != MWFS_BIND_STATUS_COMPLETE)
    return false;
  MwFsBinderFileDescription d{};
  int32_t number = 0;
  int32_t hit = 0;
  if (path == nullptr) {
    hit = g_bpk->find_by_id(node->area, file_id, &d);
  } else if (ContentNumber(path, &number)) {
    hit = g_bpk->find_by_content_number(node->area, number, &d);
  } else {
    hit = g_bpk->find_by_path(node->area, path, &d);
  }
  if (hit == 0) return false;
  d.info.bind_id = node->bind_id;
  d.codec = g_bpk->get_codec(node->area);
  *out = d;
  return true;
}

// ---- Search ----

// "ID=" followed by 1 to 10 digits up to the end (no leading zero unless the
// number is 0, at most 2147483647) names a file ID.
bool PathId(const char* path, int32_t* out) {
  const char* at = nullptr;
  for (const char* p = strstr(path, "ID="); p != nullptr; p = strstr(p + 1, "ID=")) at = p;
  if (at == nullptr) return false;
  const char* digits = at + 3;
  const size_t n = strlen(digits);
  if (n == 0 || n > 10 || (n > 1 && digits[0] == '0')) return false;
  int64_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    value = value * 10 + (digits[i] - '0');
  }
  if (value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool Usable(const MwFsBinderObj* node) {
  return !node->pending && Status(node) != MWFS_BIND_STATUS_UNBINDING;
}

// Tries node, then everything bound into it, depth-first in binding order.
// Under the tree lock.
bool SearchTree(MwFsBinderObj* node, const char* path, int32_t hash, int32_t file_id,
                MwFsBinderFileDescription* out) {
  if (Usable(node)) {
    if (node->kind == kKindFiles && path != nullptr && FilesFind(node, path, hash, out))
      return true;
    if (node->kind == kKindBpk && BpkFind(node, path, file_id, out)) return true;
  }
  for (MwFsBinderObj* c = node->child; c != nullptr; c = c->next) {
    if (SearchTree(c, path, hash, file_id, out)) return true;
  }
  return false;
}

// The search behind every lookup: by path (or by the ID a path carries), or
// by file ID when path is null.
int32_t Search(MwFsBinderHn binder, const char* path, int32_t file_id,
               MwFsBinderFileDescription* out, int32_t* out_found) {
  *out_found = 0;
  memset(out, 0, sizeof *out);
  if (!g_bm.initialized) return NotInitialized();
  if (binder == nullptr) return MW_RESULT_OK;
  MwCsLock lock(g_bm.tree_cs);
  MwFsBinderObj* node = NodeInUse(binder);
  if (node == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012120503:Binder handle is invalid.");
    return MW_RESULT_INVALID_PARAMETER;
  }
  int32_t id = file_id;
  if (path != nullptr && PathId(path, &id)) path = nullptr;
  const int32_t hash = path != nullptr ? mwFsPath_Hash(path) : 0;
  if (SearchTree(node, path, hash, id, out)) *out_found = 1;
  return MW_RESULT_OK;
}

// ---- Unbinding ----

// Marks node and everything bound into it as going away. Under the locks.
void MarkPending(MwFsBinderObj* node, uint32_t requester) {
  if (node->pending) return;
  node->pending = 1;
  node->requester = requester;
  SetStatus(node, MWFS_BIND_STATUS_NONE);
  node->pending_next = g_bm.pending_head;
  g_bm.pending_head = node;
  for (MwFsBinderObj* c = node->child; c != nullptr; c = c->next) MarkPending(c, requester);
}

bool IdPending(uint32_t id) {
  const MwFsBinderObj* node = FindId(id);
  return node != nullptr && node->pending;
}

// Unbinds node: it and everything that depends on it go to the pending
// list; those of this request are released. The number of nodes freed.
int32_t UnbindNode(MwFsBinderObj* x, uint32_t requester) {
  MwCsLock list_lock(g_bm.list_cs);
  MwCsLock tree_lock(g_bm.tree_cs);
  if (!x->pending) MarkPending(x, requester);
  // Bindings that read from a binding going away go with it; files found in
  // such a binding are missing from now on.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t i = 0; i < g_bm.node_count; ++i) {
      MwFsBinderObj* node = &g_bm.nodes[i];
      if (node->kind == kKindFree || node->pending) continue;
      if (node->kind == kKindBpk && node->source_id != 0 && IdPending(node->source_id)) {
        MarkPending(node, 0);
        changed = true;
      } else if (FileBinding* files = FilesOf(node)) {
        for (int32_t e = 0; e < files->count; ++e) {
          FileEntry& entry = files->entries[e];
          if (entry.state == kEntryFound && entry.info.bind_id != node->bind_id &&
              IdPending(entry.info.bind_id)) {
            entry.state = kEntryMissing;
          }
        }
      }
    }
  }
  for (MwFsBinderObj* node = g_bm.pending_head; node != nullptr; node = node->pending_next) {
    if (node->release == nullptr) continue;
    while (!mwAtomic_TryLock(&node->busy)) mwThread_Sleep(1);
    void (*release)(MwFsBinderObj*) = node->release;
    node->release = nullptr;
    release(node);
    mwAtomic_Unlock(&node->busy);
  }
  int32_t freed = 0;
  for (bool again = true; again;) {
    again = false;
    for (MwFsBinderObj* node = g_bm.pending_head; node != nullptr; node = node->pending_next) {
      if (node == x || (requester != 0 && node->requester == requester)) {
        ReleaseNode(node);
        ++freed;
        again = true;
        break;
      }
    }
  }
  for (MwFsBinderObj* node = g_bm.pending_head; node != nullptr; node = node->pending_next)
    node->requester = 0;
  return freed;
}

// Releases every pending node; the number freed.
int32_t ReleasePending() {
  MwCsLock list_lock(g_bm.list_cs);
  MwCsLock tree_lock(g_bm.tree_cs);
  int32_t freed = 0;
  while (g_bm.pending_head != nullptr) {
    ReleaseNode(g_bm.pending_head);
    ++freed;
  }
  return freed;
}

// The unbind step of a node and everything under it; true while any is busy.
bool UnbindStepTree(MwFsBinderObj* node) {
  bool busy = false;
  if (node->kind == kKindFiles) busy = FilesUnbindStep(node) || busy;
  if (node->kind == kKindBpk && g_bpk != nullptr && node->release != nullptr) {
    node->release = nullptr;
    g_bpk->stop(node->area);
  }
  for (MwFsBinderObj* c = node->child; c != nullptr; c = c->next) busy = UnbindStepTree(c) || busy;
  return busy;
}

void SetUnbinding(MwFsBinderObj* node) {
  SetStatus(node, MWFS_BIND_STATUS_UNBINDING);
  for (MwFsBinderObj* c = node->child; c != nullptr; c = c->next) SetUnbinding(c);
}

// Common checks of the two unbind calls.
MwFsBinderObj* UnbindTarget(uint32_t bind_id, const char* unknown, const char* handle_message) {
  MwFsBinderObj* node = NodeOfId(bind_id);
  if (node == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, unknown);
    return nullptr;
  }
  if (node->kind == kKindBinder) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, handle_message);
    return nullptr;
  }
  return node;
}

// ---- Module entry of the library ----

int32_t ModuleWorkSize(const MwFsLibraryParams* p, int64_t* out) {
  const int64_t n = int64_t{p->config.max_binds} + p->config.num_binders;
  if (n > INT32_MAX) {
    *out = 0;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072811", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  const int32_t size = mwFsBinder_CalculateWorkSize(static_cast<int32_t>(n), p->path_length);
  if (size < 0) {
    *out = 0;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072811", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out = size;
  return MW_RESULT_OK;
}

int32_t ModuleInitialize(const MwFsLibraryParams* p, void* work, int64_t size) {
  const int32_t n = p->config.max_binds + p->config.num_binders;
  const int32_t nodes = mwFsBinder_Initialize(
      n, p->path_length, work, size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size));
  if (nodes != n || (n > 0 && !g_bm.initialized)) return MW_RESULT_NO_MEMORY;
  mwFsBinder_SetBinderLimit(p->config.num_binders);
  mwFsBinder_SetCrcCheck(p->config.enable_crc_check);
  return MW_RESULT_OK;
}

int32_t ModuleFinalize() {
  mwFsBinder_Finalize();
  return MW_RESULT_OK;
}

const MwFsModule kBinderModule = {
    "MwFsBinder", ModuleWorkSize, ModuleInitialize, mwFsBinder_DestroyAll, nullptr, ModuleFinalize,
};

[[maybe_unused]] const int32_t g_installed = mwFsBinder_InstallModule();

void DestroyCriticalSections() {
  for (MwCs** cs : {&g_bm.tree_cs, &g_bm.list_cs, &g_bm.create_cs, &g_bm.heap_cs}) {
    if (*cs != nullptr) mwCs_Destroy(*cs);
    *cs = nullptr;
  }
}

}  // namespace

// ---- Module --------------------------------------------------------------------

int32_t mwFsBinder_CalculateWorkSize(int32_t n, int32_t path_length) {
  if (n <= 0) return 0;
  const int64_t length = path_length > kMinimumPathLength ? path_length : kMinimumPathLength;
  const int64_t size =
      static_cast<int64_t>(RoundUp(sizeof(IdPair) * static_cast<size_t>(n), kAreaAlignment)) +
      static_cast<int64_t>(
          RoundUp(sizeof(MwFsBinderObj) * static_cast<size_t>(n), kAreaAlignment)) +
      n * static_cast<int64_t>(RoundUp(static_cast<size_t>(length), 8)) + 2 * kAreaAlignment;
  return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

int32_t mwFsBinder_Initialize(int32_t n, int32_t path_length, void* work, int32_t work_size) {
  mwBase_RecordVersion(MWFS_BINDER_VERSION_BANNER);
  if (g_bm.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2008071691:The binder module has already been initialized.");
    return g_bm.node_count;
  }
  if (n < 0) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2008071601:The numder of binder must be larger or equal zero.");
    return 0;
  }
  g_bm.tree_cs = mwCs_Create(g_bm.cs_work[0], sizeof g_bm.cs_work[0]);
  g_bm.list_cs = mwCs_Create(g_bm.cs_work[1], sizeof g_bm.cs_work[1]);
  g_bm.create_cs = mwCs_Create(g_bm.cs_work[2], sizeof g_bm.cs_work[2]);
  g_bm.heap_cs = mwCs_Create(g_bm.cs_work[3], sizeof g_bm.cs_work[3]);
  if (g_bm.tree_cs == nullptr || g_bm.list_cs == nullptr || g_bm.create_cs == nullptr ||
      g_bm.heap_cs == nullptr) {
    DestroyCriticalSections();
    return 0;
  }
  const int32_t need = mwFsBinder_CalculateWorkSize(n, path_length);
  if (need < 0 || work_size < need || (need > 0 && work == nullptr)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008071602:The designate work size is too small.");
    DestroyCriticalSections();
    return 0;
  }
  const int32_t length = path_length > kMinimumPathLength ? path_length : kMinimumPathLength;
  g_bm.node_count = n;
  g_bm.path_length = length;
  g_bm.root = MwFsBinderObj{};
  g_bm.root.kind = kKindBinder;
  g_bm.id_count = 0;
  g_bm.next_id = 1;
  g_bm.binders = g_bm.binders_peak = g_bm.bindings = g_bm.bindings_peak = 0;
  g_bm.binder_limit = n;
  g_bm.binding_limit = n;
  g_bm.pending_head = nullptr;
  g_bm.free_head = g_bm.free_tail = nullptr;
  g_bm.ids = nullptr;
  g_bm.nodes = nullptr;
  if (n > 0) {
    memset(work, 0, static_cast<size_t>(need));
    uint8_t* cursor = static_cast<uint8_t*>(mwAlignPtr(work, kAreaAlignment));
    g_bm.ids = reinterpret_cast<IdPair*>(cursor);
    cursor += RoundUp(sizeof(IdPair) * static_cast<size_t>(n), kAreaAlignment);
    cursor = static_cast<uint8_t*>(mwAlignPtr(cursor, kAreaAlignment));
    g_bm.nodes = reinterpret_cast<MwFsBinderObj*>(cursor);
    cursor += RoundUp(sizeof(MwFsBinderObj) * static_cast<size_t>(n), kAreaAlignment);
    const size_t path_bytes = RoundUp(static_cast<size_t>(length), 8);
    for (int32_t i = 0; i < n; ++i) {
      MwFsBinderObj* node = &g_bm.nodes[i];
      node->path = reinterpret_cast<char*>(cursor + path_bytes * static_cast<size_t>(i));
      node->free_next = i + 1 < n ? &g_bm.nodes[i + 1] : nullptr;
    }
    g_bm.free_head = &g_bm.nodes[0];
    g_bm.free_tail = &g_bm.nodes[n - 1];
  }
  // Bindings made without work take it from the system heap until the user
  // installs a heap of their own.
  mwAllocator_Clear(&g_bm.heap);
  mwAllocator_SetAllocate(&g_bm.heap, SystemAllocate, nullptr);
  mwAllocator_SetFree(&g_bm.heap, SystemFree, nullptr);
  g_bm.initialized = true;
  return n;
}

void mwFsBinder_SetBinderLimit(int32_t num_binders) {
  if (num_binders < 0) num_binders = 0;
  if (num_binders > g_bm.node_count) num_binders = g_bm.node_count;
  g_bm.binder_limit = num_binders;
  g_bm.binding_limit = g_bm.node_count - num_binders;
}

void mwFsBinder_SetCrcCheck(int32_t value) {
  g_bm.crc_check = value;
  if (g_bpk != nullptr && g_bpk->set_crc_check != nullptr) g_bpk->set_crc_check(value == 1 ? 1 : 0);
}

int32_t mwFsBinder_SetUserHeapFunc(MwAllocFunc allocate, MwFreeFunc free_function, void* user) {
  if (!g_bm.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009072410:MwFsBinder module is not initialized.\n");
    return MW_RESULT_NG;
  }
  MwCsLock lock(g_bm.heap_cs);
  // Refused while blocks of the current heap are still in use.
  int32_t result = mwAllocator_SetAllocate(&g_bm.heap, allocate, user);
  if (result == MW_RESULT_OK) result = mwAllocator_SetFree(&g_bm.heap, free_function, user);
  if (result != MW_RESULT_OK) return result;
  if (g_bpk != nullptr && g_bpk->set_heap != nullptr) {
    const bool set = allocate != nullptr && free_function != nullptr;
    g_bpk->set_heap(set ? LockedAllocate : nullptr, set ? LockedFree : nullptr, nullptr);
  }
  return MW_RESULT_OK;
}

void mwFsBinder_DestroyAll() {
  if (!g_bm.initialized) return;
  for (;;) {
    MwFsBinderObj* binder = nullptr;
    {
      MwCsLock lock(g_bm.tree_cs);
      binder = g_bm.root.child;
    }
    if (binder == nullptr) break;
    mwFsBinder_Destroy(binder);
  }
}

void mwFsBinder_Finalize() {
  if (!g_bm.initialized) return;
  mwFsBinder_DestroyAll();
  ReleasePending();
  {
    MwCsLock tree_lock(g_bm.tree_cs);
    for (int32_t i = 0; i < g_bm.node_count; ++i) {
      if (g_bm.nodes[i].kind != kKindFree) ReleaseNode(&g_bm.nodes[i]);
    }
  }
  mwAllocator_Clear(&g_bm.heap);
  // The analyzer's allocator wrapped the binder heap, which is gone now.
  if (g_bpk != nullptr && g_bpk->set_heap != nullptr) g_bpk->set_heap(nullptr, nullptr, nullptr);
  g_bm.root = MwFsBinderObj{};
  g_bm.ids = nullptr;
  g_bm.nodes = nullptr;
  g_bm.id_count = 0;
  g_bm.node_count = 0;
  g_bm.next_id = 1;
  g_bm.free_head = g_bm.free_tail = nullptr;
  g_bm.pending_head = nullptr;
  g_bm.binders = g_bm.bindings = 0;
  g_bm.initialized = false;
  DestroyCriticalSections();
}

int32_t mwFsBinder_IsInitialized() { return g_bm.initialized ? 1 : 0; }

int32_t mwFsBinder_InstallModule() {
  if (mwFs_GetModule(MWFS_MODULE_BINDERS) == &kBinderModule) return MW_RESULT_OK;
  return mwFs_SetModule(MWFS_MODULE_BINDERS, &kBinderModule);
}

// ---- Handles and bindings ----------------------------------------------------------

int32_t mwFsBinder_Create(MwFsBinderHn* out_binder) {
  if (out_binder != nullptr) *out_binder = nullptr;
  if (!g_bm.initialized) return NotInitialized();
  if (out_binder == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091110", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  MwCsLock lock(g_bm.tree_cs);
  if (g_bm.binders >= g_bm.binder_limit) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008121601:No more binder handle. (Increase num_binders of MwFsConfig.)");
    return MW_RESULT_NG;
  }
  MwFsBinderObj* node =
      TakeNode(&g_bm.root, kKindBinder, MWFS_BIND_TYPE_BINDER, MWFS_BIND_STATUS_COMPLETE);
  if (node == nullptr) {
    mwErr_Notify(
        MW_ERR_LEVEL_ERROR,
        "E2008082611:Can not allocate binder handle. (Increase num_binders of MwFsConfig.)");
    return MW_RESULT_NG;
  }
  ++g_bm.binders;
  if (g_bm.binders > g_bm.binders_peak) g_bm.binders_peak = g_bm.binders;
  *out_binder = node;
  return MW_RESULT_OK;
}

int32_t mwFsBinder_Destroy(MwFsBinderHn binder) {
  if (!g_bm.initialized) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012060502", MW_RESULT_NOT_INITIALIZED);
    return MW_RESULT_NOT_INITIALIZED;
  }
  if (binder == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071610", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  MwCsLock list_lock(g_bm.list_cs);
  MwCsLock tree_lock(g_bm.tree_cs);
  MwFsBinderObj* node = NodeInUse(binder);
  if (node == nullptr || node->kind != kKindBinder) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008122690:This MwFsBinderHn is not created by mwFsBinder_Create.");
    return MW_RESULT_NG;
  }
  const int32_t freed = UnbindNode(node, node->bind_id);
  g_bm.bindings -= freed - 1;
  --g_bm.binders;
  return MW_RESULT_OK;
}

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

int32_t mwFsBinder_BindFile(MwFsBinderHn binder, MwFsBinderHn source, const char* path, void* work,
                            int32_t work_size, uint32_t* out_id) {
  return mwFsBinder_BindFiles(binder, source, path, 1, work, work_size, out_id);
}

int32_t MwFsBinder_GetWorkSizeBindBpk(int32_t* out_size, int32_t flag) {
  if (out_size == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008082902", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_size = 0;
  if (g_bpk == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121310", MW_RESULT_NOT_IMPLEMENTED);
    return MW_RESULT_NOT_IMPLEMENTED;
  }
  const int32_t size = g_bpk->work_size(flag);
  *out_size = static_cast<int32_t>(
      RoundUp(static_cast<size_t>(size > MWFS_BPK_MIN_WORK_SIZE ? size : MWFS_BPK_MIN_WORK_SIZE),
              8) +
      kAreaAlignment);
  return MW_RESULT_OK;
}

int32_t mwFsBinder_BindBpk(MwFsBinderHn binder, MwFsBinderHn source, const char* path, void* work,
                           int32_t work_size, uint32_t* out_id) {
  if (out_id != nullptr) *out_id = 0;
  if (!g_bm.initialized) return NotInitialized();
  if (path == nullptr || out_id == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071620", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (g_bpk == nullptr) {
    // The BPK analyzer is not part of this build.
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121310", MW_RESULT_NOT_IMPLEMENTED);
    return MW_RESULT_NOT_IMPLEMENTED;
  }
  void* block = nullptr;
  if (work != nullptr) {
    if (work_size < MWFS_BPK_MIN_WORK_SIZE) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2008071621:The designate work size is too small.  To inquire about tha "
                   "minimum size, use "
                   "MwFsBinder_GetWorkSizeBindBpk function.");
      return MW_RESULT_INVALID_PARAMETER;
    }
  } else {
    int32_t size = 0;
    MwFsBinder_GetWorkSizeBindBpk(&size, 0);
    block = mwAllocator_IsSet(&g_bm.heap) ? HeapAllocate(size) : nullptr;
    if (block == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009072321:Cannot allocate memory.");
      return MW_RESULT_NO_MEMORY;
    }
    work = block;
    work_size = size;
  }
  memset(work, 0, static_cast<size_t>(work_size));
  MwCsLock tree_lock(g_bm.tree_cs);
  MwFsBinderObj* node = AllocateBinding(binder, kKindBpk, MWFS_BIND_TYPE_BPK);
  if (node == nullptr) {
    HeapFree(block);
    return MW_RESULT_NG;
  }
  node->heap_work = block;
  uint8_t* const area = static_cast<uint8_t*>(mwAlignPtr(work, kAreaAlignment));
  node->area = area;
  node->area_size = static_cast<uint8_t*>(work) + work_size - area;
  // Where the BPK is: inside a binding of the source binder, or a file.
  MwFsBinderFileDescription found{};
  int32_t hit = 0;
  if (source != nullptr) Search(source, path, -1, &found, &hit);
  const MwFsBinderFileInfo* location = nullptr;
  const char* full_path = path;
  if (hit != 0) {
    location = found.alternate.path != nullptr ? &found.alternate : &found.info;
    node->source_id = found.info.bind_id;
    if (location->path != nullptr) full_path = location->path;
  }
  bool started = mwFsPath_Copy(node->path, static_cast<size_t>(g_bm.path_length), full_path) != 0;
  if (!started) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008092451:Can not store path. (Increase max_path of MwFsConfig.)");
  } else {
    started = g_bpk->start(area, node->area_size, node->path, location) == 1;
  }
  if (!started) {
    node->release = nullptr;
    ReleaseNode(node);  // returns the heap block
    --g_bm.bindings;
    return MW_RESULT_NG;
  }
  *out_id = node->bind_id;
  return MW_RESULT_OK;
}

int32_t mwFsBinder_Unbind(uint32_t bind_id) {
  if (!g_bm.initialized) return NotInitialized();
  MwCsLock list_lock(g_bm.list_cs);
  MwCsLock tree_lock(g_bm.tree_cs);
  MwFsBinderObj* node =
      UnbindTarget(bind_id, "W2008071660:The BinderId is already unbinded or ivalid binderid.",
                   "E2008122691:It is created by mwFsBinder_Create.");
  if (node == nullptr) {
    return NodeOfId(bind_id) != nullptr ? MW_RESULT_NG : MW_RESULT_INVALID_PARAMETER;
  }
  g_bm.bindings -= UnbindNode(node, bind_id);
  return MW_RESULT_OK;
}

int32_t mwFsBinder_UnbindAsync(uint32_t bind_id) {
  if (!g_bm.initialized) return NotInitialized();
  MwCsLock list_lock(g_bm.list_cs);
  MwCsLock tree_lock(g_bm.tree_cs);
  MwFsBinderObj* node =
      UnbindTarget(bind_id, "W2008071661:The BinderId is already unbinded or ivalid binderid.",
                   "E2008122692:It is created by mwFsBinder_Create.");
  if (node == nullptr) {
    return NodeOfId(bind_id) != nullptr ? MW_RESULT_NG : MW_RESULT_INVALID_PARAMETER;
  }
  if (node->pending) return MW_RESULT_OK;
  SetUnbinding(node);
  if (mwAtomic_TryLock(&node->busy)) {
    UnbindStepTree(node);
    mwAtomic_Unlock(&node->busy);
  }
  return MW_RESULT_OK;
}

void mwFsBinder_CleanImplicitUnbindList() {
  if (!g_bm.initialized) return;
  MwCsLock list_lock(g_bm.list_cs);
  MwCsLock tree_lock(g_bm.tree_cs);
  for (MwFsBinderObj* node = g_bm.pending_head; node != nullptr; node = node->pending_next)
    node->requester = 0;
  g_bm.bindings -= ReleasePending();
}

int32_t mwFsBinder_GetStatus(uint32_t bind_id, int32_t* out_status) {
  if (out_status == nullptr || bind_id == 0) {
    if (out_status != nullptr) *out_status = MWFS_BIND_STATUS_ERROR;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012082901", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (!g_bm.initialized) {
    *out_status = MWFS_BIND_STATUS_REMOVED;
    return NotInitialized();
  }
  bool unbind = false;
  {
    // Steps run under the tree lock, so lookups never see a half-updated
    // binding; the busy word lets a second caller pass without stepping.
    MwCsLock lock(g_bm.tree_cs);
    MwFsBinderObj* node = FindId(bind_id);
    if (node == nullptr) {
      *out_status = MWFS_BIND_STATUS_REMOVED;
      return MW_RESULT_OK;
    }
    if (!node->pending && mwAtomic_TryLock(&node->busy)) {
      const int32_t status = Status(node);
      if (status == MWFS_BIND_STATUS_UNBINDING) {
        unbind = !UnbindStepTree(node);
      } else if (status == MWFS_BIND_STATUS_ANALYZING) {
        if (node->kind == kKindFiles) FilesStep(node);
        if (node->kind == kKindBpk) BpkStep(node);
      }
      mwAtomic_Unlock(&node->busy);
    }
    *out_status = Status(node);
  }
  if (unbind) {
    mwFsBinder_Unbind(bind_id);
    *out_status = MWFS_BIND_STATUS_REMOVED;
  }
  return MW_RESULT_OK;
}

int32_t mwFsBinder_GetHandle(uint32_t bind_id, MwFsBinderHn* out_binder) {
  if (out_binder != nullptr) *out_binder = nullptr;
  MwFsBinderObj* node = NodeOfId(bind_id);
  if (node == nullptr || out_binder == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071670", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_binder = node;
  return MW_RESULT_OK;
}

// ---- Lookups ------------------------------------------------------------------

int32_t mwFsBinder_FindFileDescription(MwFsBinderHn binder, const char* path,
                                       MwFsBinderFileDescription* out, int32_t* out_found) {
  if (out_found != nullptr) *out_found = 0;
  if (path == nullptr || out == nullptr || out_found == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009022410", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return Search(binder, path, -1, out, out_found);
}

int32_t mwFsBinder_FindFileDescriptionById(MwFsBinderHn binder, int32_t file_id,
                                           MwFsBinderFileDescription* out, int32_t* out_found) {
  if (out_found != nullptr) *out_found = 0;
  if (out == nullptr || out_found == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009022410", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (file_id < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2014012701", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_NG;
  }
  return Search(binder, nullptr, file_id, out, out_found);
}

int32_t mwFsBinder_Find(MwFsBinderHn binder, const char* path, MwFsBinderFileInfo* out_info,
                        int32_t* out_found) {
  MwFsBinderFileDescription d{};
  int32_t found = 0;
  const int32_t result = mwFsBinder_FindFileDescription(binder, path, &d, &found);
  if (d.info.file_handle == mwFsBinder_GetOpenByPathMarker()) d.info.file_handle = nullptr;
  if (out_info != nullptr) *out_info = d.info;
  if (out_found != nullptr) *out_found = found;
  return result;
}

int32_t mwFsBinder_FindById(MwFsBinderHn binder, int32_t file_id, MwFsBinderFileInfo* out_info,
                            int32_t* out_found) {
  MwFsBinderFileDescription d{};
  int32_t found = 0;
  const int32_t result = mwFsBinder_FindFileDescriptionById(binder, file_id, &d, &found);
  if (d.info.file_handle == mwFsBinder_GetOpenByPathMarker()) d.info.file_handle = nullptr;
  if (out_info != nullptr) *out_info = d.info;
  if (out_found != nullptr) *out_found = found;
  return result;
}

int32_t mwFsBinder_GetFileSize(MwFsBinderHn binder, const char* path, int64_t* out_size) {
  if (out_size != nullptr) *out_size = -1;
  if (out_size == nullptr || path == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008073181", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  MwFsBinderFileDescription d{};
  int32_t found = 0;
  if (binder != nullptr) Search(binder, path, -1, &d, &found);
  if (found != 0) {
    *out_size = d.info.extracted_size;
    return MW_RESULT_OK;
  }
  // Not bound: measure the file on disk (open and keep, ask, close).
  MwFsLoaderHn loader = nullptr;
  if (mwFsLoader_CreateForBinder(&loader) != MW_RESULT_OK) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012092001", MW_RESULT_NG);
    return MW_RESULT_NG;
  }
  mwFsLoader_SetCloseFileAfterLoad(loader, 0);
  int32_t result = MW_RESULT_NG;
  int32_t status = MWFS_LOADER_STATUS_ERROR;
  if (mwFsLoader_Load(loader, nullptr, path, 0, 0, nullptr, 0) != MW_RESULT_OK) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012092101", MW_RESULT_NG);
  } else if (mwFsLoader_WaitLoad(loader, &status) != MW_RESULT_OK ||
             status != MWFS_LOADER_STATUS_COMPLETE) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012092102", MW_RESULT_NG);
  } else {
    int64_t size = -1;
    if (mwFsLoader_GetFileSize(loader, &size) == MW_RESULT_OK) {
      *out_size = size;
      result = MW_RESULT_OK;
    }
    mwFsLoader_SetCloseFileAfterLoad(loader, 1);
    mwFsLoader_LoadRegisteredFile(loader, 0, 0, nullptr, 0);
  }
  mwFsLoader_Destroy(loader);
  return result;
}

int32_t mwFsBinder_GetContentsFileInfoByIndex(uint32_t bind_id, int32_t first, int32_t count,
                                              void* out_records) {
  MwFsBinderObj* node = NodeOfId(bind_id);
  if (node == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015051822", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (node->kind != kKindBpk || g_bpk == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015051802:No Bpk Binder.");
    return MW_RESULT_NG;
  }
  return g_bpk->get_contents_info(node->area, first, count, out_records);
}

int32_t mwFsBinder_GetBpkCodec(uint32_t bind_id) {
  MwFsBinderObj* node = NodeOfId(bind_id);
  if (node == nullptr || node->kind != kKindBpk || g_bpk == nullptr) return 0;
  return g_bpk->get_codec(node->area);
}

int32_t mwFsBinder_GetIoError(uint32_t bind_id, int32_t* out_value) {
  if (out_value == nullptr || bind_id == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012122701", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out_value = -1;
  MwFsBinderObj* node = NodeOfId(bind_id);
  if (node == nullptr || node->kind != kKindBpk || g_bpk == nullptr) return MW_RESULT_NG;
  return g_bpk->get_io_error(node->area, out_value);
}

MwFsIoHandle mwFsBinder_GetOpenByPathMarker() { return &g_open_by_path_marker; }

int32_t mwFsBinder_IsEmptyBinder(MwFsBinderHn binder) {
  if (!g_bm.initialized) return 0;
  MwCsLock lock(g_bm.tree_cs);
  const MwFsBinderObj* node = NodeInUse(binder);
  return node != nullptr && node->kind == kKindBinder && node->child == nullptr ? 1 : 0;
}

void mwFsBinder_GetUsage(MwFsBinderUsage* out) {
  if (out == nullptr) return;
  *out = MwFsBinderUsage{};
  if (!g_bm.initialized) return;
  MwCsLock lock(g_bm.tree_cs);
  out->binders = g_bm.binders;
  out->binders_peak = g_bm.binders_peak;
  out->bindings = g_bm.bindings;
  out->bindings_peak = g_bm.bindings_peak;
  for (const MwFsBinderObj* node = g_bm.pending_head; node != nullptr; node = node->pending_next)
    ++out->pending;
}

int32_t mwFsBinder_SetBpkAnalyzer(const MwFsBpkAnalyzerOps* ops) {
  if (g_bm.initialized) {
    MwCsLock lock(g_bm.tree_cs);
    for (int32_t i = 0; i < g_bm.node_count; ++i) {
      if (g_bm.nodes[i].kind == kKindBpk) {
        mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121311:BPK bindings still exist.");
        return MW_RESULT_NG;
      }
    }
  }
  g_bpk = ops;
  if (ops != nullptr && ops->set_crc_check != nullptr)
    ops->set_crc_check(g_bm.crc_check == 1 ? 1 : 0);
  return MW_RESULT_OK;
}
