#pragma once
// MwFsGroupLoader: a handle that owns a set of loaders working together.
//
// A group loader takes internal loaders (mwfs_loader.h) through link
// entries, at most MWFS_GROUP_LINKS_PER_LOADER per group loader, from a link
// pool shared by all group loaders; destroying the group loader stops and
// destroys its loaders and returns their links. Group loaders and links come
// from fixed pools in the library's work buffer (num_group_loaders of
// MwFsConfig, 8 links each).
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/fs/mwfs_loader.h"
#include "middleware/mware/fs/mwfs_module.h"

struct MwFsGroupLoaderObj;
using MwFsGroupLoaderHn = MwFsGroupLoaderObj*;

extern const char* const MWFS_GROUP_LOADER_VERSION_BANNER;

inline constexpr int32_t MWFS_GROUP_LOADER_HANDLE_SIZE = 656;
inline constexpr int32_t MWFS_GROUP_LINK_SIZE = 16;
inline constexpr int32_t MWFS_GROUP_LINKS_PER_LOADER = 8;

// ---- Module (called by the library, mwfs_module.h) --------------------------------

// pool(656, count) + pool(16, link_count), each 0 for a count of 0 or less.
int64_t mwFsGroupLoader_CalculateWorkSize(int32_t count, int32_t link_count);
// Records the banner. Twice: "E2008121502:MwFsGroupLoader is initialized
// twice." (-1). A count of 0 succeeds with no pools. Otherwise a count or
// link count of 0 or less: "E2008082624:MwFsGroupLoader can not create(invalied
// max_h, max_loader)." (-1); a work below the two pools: "E2008082625:Not
// enough memory for create MwFsGroupLoader." (-1). A failed initialisation
// stays marked initialised until finalised.
int32_t mwFsGroupLoader_Initialize(int32_t count, int32_t link_count, void* work,
                                   int64_t work_size);
// Before initialisation: "E2008121503:MwFsGroupLoader is finalized before
// initialization." (-1).
int32_t mwFsGroupLoader_Finalize();
// Destroys every group loader (with its loaders) and every loader still
// held by a link.
void mwFsGroupLoader_DestroyAll();
int32_t mwFsGroupLoader_IsInitialized();
// Group loaders and links in use.
int32_t mwFsGroupLoader_GetUsedCount();
int32_t mwFsGroupLoader_GetUsedLinkCount();
// The module entry of the library.
extern const MwFsModule MWFS_GROUP_LOADER_MODULE;

// ---- Handles ----------------------------------------------------------------------

// A group loader whose loaders look files up in binder (may be null). Not
// initialised: E2024121440 (-6); null out: E2024121441 (-2); pool empty:
// E2024121442 (-1).
int32_t mwFsGroupLoader_Create(MwFsBinderHn binder, MwFsGroupLoaderHn* out);
// Stops and destroys the group's loaders and frees it. After the module is
// gone: "E2008121001:MwFsGroupLoader System is already finialized. Check the
// groupLoader destroy timing." (-1); an unknown handle: E2008072311 (-2).
int32_t mwFsGroupLoader_Destroy(MwFsGroupLoaderHn group);
// A loader owned by the group (an internal loader on a link). Eight per
// group, or no link or loader left: E2024121443 (-1); unknown group:
// E2008072311 (-2).
int32_t mwFsGroupLoader_CreateLoader(MwFsGroupLoaderHn group, MwFsLoaderHn* out);
// The binder given at creation.
MwFsBinderHn mwFsGroupLoader_GetBinder(MwFsGroupLoaderHn group);
// Loaders the group owns.
int32_t mwFsGroupLoader_GetLoaderCount(MwFsGroupLoaderHn group);
