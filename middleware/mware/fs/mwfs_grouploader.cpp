// Group loaders: handles, their link entries and the module's two pools.
#include "middleware/mware/fs/mwfs_grouploader.h"

#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_hnmgr.h"

const char* const MWFS_GROUP_LOADER_VERSION_BANNER =
    "\nMwFsGroupLoader/PCx86 Ver.1.00.75 Build:Feb 26 2019 16:48:46\n";

struct MwFsGroupLink {
  MwFsLoaderHn loader;
  MwFsGroupLoaderObj* group;
};
static_assert(sizeof(MwFsGroupLink) <= MWFS_GROUP_LINK_SIZE, "a link fits its pool element");

struct MwFsGroupLoaderObj {
  MwFsBinderHn binder;
  int32_t links_used;
  MwFsGroupLink* links[MWFS_GROUP_LINKS_PER_LOADER];
};
static_assert(sizeof(MwFsGroupLoaderObj) <= MWFS_GROUP_LOADER_HANDLE_SIZE,
              "a group loader fits its pool element");

namespace {

struct GroupModule {
  bool initialized = false;
  int32_t count = 0;
  int32_t link_count = 0;
  MwHnMgr* groups = nullptr;
  MwHnMgr* links = nullptr;
};

GroupModule g_module;

MwFsGroupLoaderObj* Lookup(MwFsGroupLoaderHn handle) {
  if (handle == nullptr || !g_module.initialized || g_module.groups == nullptr) return nullptr;
  const int32_t index = mwHnMgr_GetIndex(g_module.groups, handle);
  return index >= 0 && mwHnMgr_GetByIndex(g_module.groups, index) == handle ? handle : nullptr;
}

void ReleaseLink(MwFsGroupLink* link) {
  if (link->loader != nullptr) {
    // Destroying a loader stops its load and waits for it.
    mwFsLoader_Destroy(link->loader);
    link->loader = nullptr;
  }
  link->group = nullptr;
  mwHnMgr_Free(g_module.links, link);
}

void ReleaseGroup(MwFsGroupLoaderObj* g) {
  for (int32_t i = 0; i < g->links_used; ++i) ReleaseLink(g->links[i]);
  memset(static_cast<void*>(g), 0, sizeof *g);
  mwHnMgr_Free(g_module.groups, g);
}

void ReleaseGroupEach(void*, void* element) {
  ReleaseGroup(static_cast<MwFsGroupLoaderObj*>(element));
}
void ReleaseLinkEach(void*, void* element) { ReleaseLink(static_cast<MwFsGroupLink*>(element)); }

int32_t ModuleWorkSize(const MwFsLibraryParams* p, int64_t* out) {
  *out = mwFsGroupLoader_CalculateWorkSize(p->config.num_group_loaders, p->num_group_links);
  if (*out < 0) {
    *out = 0;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072811", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  return MW_RESULT_OK;
}

int32_t ModuleInitialize(const MwFsLibraryParams* p, void* work, int64_t size) {
  return mwFsGroupLoader_Initialize(p->config.num_group_loaders, p->num_group_links, work, size);
}

int32_t ModuleFinalize() { return mwFsGroupLoader_Finalize(); }

}  // namespace

const MwFsModule MWFS_GROUP_LOADER_MODULE = {"MwFsGroupLoader", ModuleWorkSize,
                                             ModuleInitialize,  mwFsGroupLoader_DestroyAll,
                                             nullptr,           ModuleFinalize};

// ---- Module ----------------------------------------------------------------------------

int64_t mwFsGroupLoader_CalculateWorkSize(int32_t count, int32_t link_count) {
  const int64_t groups = mwFs_PoolWorkSize(MWFS_GROUP_LOADER_HANDLE_SIZE, count);
  const int64_t links = mwFs_PoolWorkSize(MWFS_GROUP_LINK_SIZE, link_count);
  return groups < 0 || links < 0 ? -1 : groups + links;
}

int32_t mwFsGroupLoader_Initialize(int32_t count, int32_t link_count, void* work,
                                   int64_t work_size) {
  mwBase_RecordVersion(MWFS_GROUP_LOADER_VERSION_BANNER);
  if (g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008121502:MwFsGroupLoader is initialized twice.");
    return MW_RESULT_NG;
  }
  g_module = GroupModule{};
  g_module.initialized = true;
  if (count == 0) return MW_RESULT_OK;
  if (count < 0 || link_count <= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008082624:MwFsGroupLoader can not create(invalied max_h, max_loader).");
    return MW_RESULT_NG;
  }
  const int64_t groups_size = mwFs_PoolWorkSize(MWFS_GROUP_LOADER_HANDLE_SIZE, count);
  const int64_t links_size = mwFs_PoolWorkSize(MWFS_GROUP_LINK_SIZE, link_count);
  if (work == nullptr || groups_size < 0 || links_size < 0 ||
      work_size < groups_size + links_size) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2008082625:Not enough memory for create MwFsGroupLoader.");
    return MW_RESULT_NG;
  }
  memset(work, 0, static_cast<size_t>(groups_size + links_size));
  uint8_t* cursor = static_cast<uint8_t*>(work);
  g_module.groups = mwHnMgr_Create(MWFS_GROUP_LOADER_HANDLE_SIZE, count, cursor,
                                   static_cast<int32_t>(groups_size));
  g_module.links = mwHnMgr_Create(MWFS_GROUP_LINK_SIZE, link_count, cursor + groups_size,
                                  static_cast<int32_t>(links_size));
  if (g_module.groups == nullptr || g_module.links == nullptr) {
    if (g_module.groups != nullptr) mwHnMgr_Destroy(g_module.groups);
    if (g_module.links != nullptr) mwHnMgr_Destroy(g_module.links);
    g_module.groups = nullptr;
    g_module.links = nullptr;
    return MW_RESULT_NG;
  }
  g_module.count = count;
  g_module.link_count = link_count;
  return MW_RESULT_OK;
}

int32_t mwFsGroupLoader_Finalize() {
  if (!g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008121503:MwFsGroupLoader is finalized before initialization.");
    return MW_RESULT_NG;
  }
  if (g_module.groups != nullptr) mwHnMgr_Destroy(g_module.groups);
  if (g_module.links != nullptr) mwHnMgr_Destroy(g_module.links);
  g_module = GroupModule{};
  return MW_RESULT_OK;
}

void mwFsGroupLoader_DestroyAll() {
  if (!g_module.initialized) return;
  if (g_module.groups != nullptr) mwHnMgr_ForEach(g_module.groups, nullptr, ReleaseGroupEach);
  // Links whose group is gone still hold their loaders.
  if (g_module.links != nullptr) mwHnMgr_ForEach(g_module.links, nullptr, ReleaseLinkEach);
}

int32_t mwFsGroupLoader_IsInitialized() { return g_module.initialized ? 1 : 0; }

int32_t mwFsGroupLoader_GetUsedCount() {
  return g_module.groups != nullptr ? mwHnMgr_GetUsedCount(g_module.groups) : 0;
}

int32_t mwFsGroupLoader_GetUsedLinkCount() {
  return g_module.links != nullptr ? mwHnMgr_GetUsedCount(g_module.links) : 0;
}

// ---- Handles ----------------------------------------------------------------------------

int32_t mwFsGroupLoader_Create(MwFsBinderHn binder, MwFsGroupLoaderHn* out) {
  if (out != nullptr) *out = nullptr;
  if (!g_module.initialized || !mwFs_IsInitialized()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121440:MwFsGroupLoader is not initialized.");
    return MW_RESULT_NOT_INITIALIZED;
  }
  if (out == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2024121441", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  int32_t size = -1;
  MwFsGroupLoaderObj* g =
      g_module.groups != nullptr
          ? static_cast<MwFsGroupLoaderObj*>(mwHnMgr_Allocate(g_module.groups, &size))
          : nullptr;
  if (g == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2024121442:Can not allocate group loader handle. (Increase num_group_loaders of "
                 "MwFsConfig.)");
    return MW_RESULT_NG;
  }
  g->binder = binder;
  *out = g;
  return MW_RESULT_OK;
}

int32_t mwFsGroupLoader_Destroy(MwFsGroupLoaderHn group) {
  if (!g_module.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008121001:MwFsGroupLoader System is already finialized. Check the groupLoader "
                 "destroy timing.");
    return MW_RESULT_NG;
  }
  MwFsGroupLoaderObj* g = Lookup(group);
  if (g == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072311", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  ReleaseGroup(g);
  return MW_RESULT_OK;
}

int32_t mwFsGroupLoader_CreateLoader(MwFsGroupLoaderHn group, MwFsLoaderHn* out) {
  if (out != nullptr) *out = nullptr;
  MwFsGroupLoaderObj* g = Lookup(group);
  if (g == nullptr || out == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008072311", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  int32_t size = -1;
  MwFsGroupLink* link = g->links_used < MWFS_GROUP_LINKS_PER_LOADER
                            ? static_cast<MwFsGroupLink*>(mwHnMgr_Allocate(g_module.links, &size))
                            : nullptr;
  MwFsLoaderHn loader = nullptr;
  if (link == nullptr || mwFsLoader_CreateForBinder(&loader) != MW_RESULT_OK) {
    if (link != nullptr) mwHnMgr_Free(g_module.links, link);
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024121443:No more loader for the group loader.");
    return MW_RESULT_NG;
  }
  link->loader = loader;
  link->group = g;
  g->links[g->links_used++] = link;
  *out = loader;
  return MW_RESULT_OK;
}

MwFsBinderHn mwFsGroupLoader_GetBinder(MwFsGroupLoaderHn group) {
  MwFsGroupLoaderObj* g = Lookup(group);
  return g != nullptr ? g->binder : nullptr;
}

int32_t mwFsGroupLoader_GetLoaderCount(MwFsGroupLoaderHn group) {
  MwFsGroupLoaderObj* g = Lookup(group);
  return g != nullptr ? g->links_used : 0;
}
