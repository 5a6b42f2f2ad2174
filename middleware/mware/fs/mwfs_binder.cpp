// The binder: binder handles, the module's node pool and bind-id list, and
// the analysis steps run by mwFsBinder_GetStatus. File bindings, BPK
// bindings, lookups and unbinding have a file each (mwfs_binder_files.cpp,
// mwfs_binder_bpk.cpp, mwfs_binder_lookup.cpp, mwfs_binder_unbind.cpp).
#include "middleware/mware/fs/mwfs_binder.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/fs/mwfs_binder_internal.h"
#include "middleware/mware/fs/mwfs_module.h"

const char* const MWFS_BINDER_VERSION_BANNER =
    "\nMwFsBinder/PCx86 Ver.1.02.71 Build:Feb 26 2019 16:48:46\n";

namespace mwfs_binder_internal {

BinderModule g_bm;
// The BPK analyzer serves BPK bindings from the start; tests may unplug it.
const MwFsBpkAnalyzerOps* g_bpk = &MWBPK_BINDER_OPS;

void* HeapAllocate(int64_t size) {
  MwCsLock lock(g_bm.heap_cs);
  return mwAllocator_Allocate(&g_bm.heap, size);
}

void HeapFree(void* block) {
  if (block == nullptr) return;
  MwCsLock lock(g_bm.heap_cs);
  mwAllocator_Free(&g_bm.heap, block);
}

int32_t NotInitialized() {
  mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2008121610:The binder module is not initialized.");
  return MW_RESULT_NG;
}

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

}  // namespace mwfs_binder_internal

using namespace mwfs_binder_internal;

namespace {

constexpr int32_t kMinimumPathLength = 28;
constexpr int32_t kIdCandidates = 1002;

// The "open by path" marker: an address no file record can have.
uint8_t g_open_by_path_marker;

void* SystemAllocate(void*, size_t size) { return malloc(size); }

void SystemFree(void*, void* block) { free(block); }

// Wrappers that serialise the user's heap for the BPK analyzer.
void* LockedAllocate(void*, size_t size) { return HeapAllocate(static_cast<int64_t>(size)); }

void LockedFree(void*, void* block) { HeapFree(block); }

// ---- Nodes and ids ----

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

}  // namespace

namespace mwfs_binder_internal {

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

}  // namespace mwfs_binder_internal

namespace {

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

// ---- Handles -------------------------------------------------------------------------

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
