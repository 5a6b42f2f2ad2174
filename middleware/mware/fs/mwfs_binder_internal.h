#pragma once
// The parts of the binder that its source files share: the node record, the
// module's state and the steps one part calls in another. Not for code
// outside the binder.
#include <cstddef>
#include <cstdint>

#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_bpk.h"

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

namespace mwfs_binder_internal {

// Node kinds.
enum : int32_t {
  kKindFree = 0,
  kKindBinder = 2,
  kKindBpk = 4,
  kKindFiles = 5,
};

constexpr size_t kAreaAlignment = 32;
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

inline size_t RoundUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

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

extern BinderModule g_bm;
// The BPK analyzer serves BPK bindings from the start; tests may unplug it.
extern const MwFsBpkAnalyzerOps* g_bpk;

// ---- Module and nodes (mwfs_binder.cpp) ----

void* HeapAllocate(int64_t size);
void HeapFree(void* block);
int32_t NotInitialized();

// The node behind a pointer, when it is a node of the pool in use.
MwFsBinderObj* NodeInUse(const void* pointer);
inline int32_t Status(const MwFsBinderObj* node) { return mwAtomic_Load(&node->status); }
inline void SetStatus(MwFsBinderObj* node, int32_t status) {
  mwAtomic_Store(&node->status, status);
}
MwFsBinderObj* FindId(uint32_t id);
MwFsBinderObj* NodeOfId(uint32_t id);

// Takes a free node, gives it an id and hangs it under parent. Under the
// tree lock.
MwFsBinderObj* TakeNode(MwFsBinderObj* parent, int32_t kind, int32_t type, int32_t status);
// A node for a new binding under binder.
MwFsBinderObj* AllocateBinding(MwFsBinderHn binder, int32_t kind, int32_t type);
// Returns a node to the end of the free chain. Under the tree lock.
void ReleaseNode(MwFsBinderObj* node);

// ---- File bindings (mwfs_binder_files.cpp) ----

FileBinding* FilesOf(MwFsBinderObj* node);
// One analysis step of a file binding.
void FilesStep(MwFsBinderObj* node);
// Unbind step: true while the binding still has work running.
bool FilesUnbindStep(MwFsBinderObj* node);
void FileBindingRelease(MwFsBinderObj* node);
bool FilesFind(MwFsBinderObj* node, const char* path, int32_t hash, MwFsBinderFileDescription* out);

// ---- BPK bindings (mwfs_binder_bpk.cpp) ----

void BpkBindingRelease(MwFsBinderObj* node);
void BpkStep(MwFsBinderObj* node);
bool BpkFind(MwFsBinderObj* node, const char* path, int32_t file_id,
             MwFsBinderFileDescription* out);

// ---- Search (mwfs_binder_lookup.cpp) ----

// The search behind every lookup: by path (or by the ID a path carries), or
// by file ID when path is null.
int32_t Search(MwFsBinderHn binder, const char* path, int32_t file_id,
               MwFsBinderFileDescription* out, int32_t* out_found);

// ---- Unbinding (mwfs_binder_unbind.cpp) ----

// Unbinds node: it and everything that depends on it go to the pending
// list; those of this request are released. The number of nodes freed.
int32_t UnbindNode(MwFsBinderObj* x, uint32_t requester);
// Releases every pending node; the number freed.
int32_t ReleasePending();
// The unbind step of a node and everything under it; true while any is busy.
bool UnbindStepTree(MwFsBinderObj* node);
void SetUnbinding(MwFsBinderObj* node);
// Common checks of the two unbind calls.
MwFsBinderObj* UnbindTarget(uint32_t bind_id, const char* unknown, const char* handle_message);

}  // namespace mwfs_binder_internal
