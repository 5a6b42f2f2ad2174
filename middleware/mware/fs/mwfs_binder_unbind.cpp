// Unbinding: a binding and everything that depends on it go to the pending
// list; the ones of a request are released, the others when the list is
// cleaned. Asynchronous unbinds stop the analysis first.
#include "middleware/mware/fs/mwfs_binder.h"

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs_binder_internal.h"

using namespace mwfs_binder_internal;

namespace {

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

}  // namespace

namespace mwfs_binder_internal {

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

}  // namespace mwfs_binder_internal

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
