#pragma once
// The registry of extended 3-D sources and source lists. A sound may be
// positioned by a list of sources instead of one; a source belongs to at
// most one list, and a list is a ring linked through its sources. The
// registry keeps every source and list of the program under one lock, so
// that finalisation can take down whatever is left.
//
// The engine itself creates no source or list; callers create them in
// their own memory and hand them to players, which count their uses.
//
// Threads: every operation takes the registry lock.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"

struct MwAuraExExtSource;
struct MwAuraExExtSourceList;
using MwAuraExExtSourceHn = MwAuraExExtSource*;
using MwAuraExExtSourceListHn = MwAuraExExtSourceList*;

// Module set-up, reference counted; the last finalisation destroys every
// list, then every source. Registered as MW_AURAEX_MODULE_SOURCES_3D.
void mwAuraEx3dSource_InitializeModule();
void mwAuraEx3dSource_FinalizeModule();
const MwAuraExModuleOperations* mwAuraEx3dSource_GetModuleOperations();

// Work bytes of a source or list record.
int32_t mwAuraEx3dSource_CalculateWorkSize();
int32_t mwAuraEx3dSourceList_CalculateWorkSize();
// A source or list in the caller's work (aligned to 8 inside it), or null
// (bad work, or the module is not initialised: reported).
MwAuraExExtSourceHn mwAuraEx3dSource_Create(void* work, int32_t size);
MwAuraExExtSourceListHn mwAuraEx3dSourceList_Create(void* work, int32_t size);
// Appends a source to a list's ring (a source in another list is moved).
// 1, or 0 for null arguments (reported).
int32_t mwAuraEx3dSourceList_Add(MwAuraExExtSourceListHn list, MwAuraExExtSourceHn source);
// Takes a source out of a list: 1, or 0 with "E2017022200" (null),
// "E2017022321:This ex_3d_source_list (0x%08x) is empty.", "E2017022700:This
// ex_3d_source (0x%08x) does not exist in any lists." or "E2017022322:This
// ex_3d_source (0x%08x) does not exist in ex_3d_source_list (0x%08x).".
int32_t mwAuraEx3dSourceList_Remove(MwAuraExExtSourceListHn list, MwAuraExExtSourceHn source);
// Destroys a source (out of its list and the registry): refused with
// "E2017031600:Cannot destroy this ex_3d_source (0x%08x) because it's setted
// to some MwAuraExPlayerHn now." while a player uses it; null "E2010112500".
int32_t mwAuraEx3dSource_Destroy(MwAuraExExtSourceHn source);
// Destroys a list (its sources stay, in no list); null "E2010112512".
int32_t mwAuraEx3dSourceList_Destroy(MwAuraExExtSourceListHn list);
// Players count their uses of a source (delta +1 or -1).
void mwAuraEx3dSource_AddPlayerUse(MwAuraExExtSourceHn source, int32_t delta);
// Sources of a list in ring order (at most max); the count.
int32_t mwAuraEx3dSourceList_GetSources(MwAuraExExtSourceListHn list, MwAuraExExtSourceHn* out,
                                        int32_t max);
// Updated marks: set when a source or list changes, cleared every frame.
void mwAuraEx3dSource_MarkUpdated(MwAuraExExtSourceHn source);
int32_t mwAuraEx3dSource_IsUpdated(MwAuraExExtSourceHn source);
int32_t mwAuraEx3dSourceList_IsUpdated(MwAuraExExtSourceListHn list);
void mwAuraEx3dSource_ResetUpdateFlags();
// The same as the server stage MW_AURAEX_STAGE_CLEAR_3D_MARKS.
void mwAuraEx3dSource_ClearMarksStage(const MwAuraExStageArgs* args);
// Registered sources and lists.
int32_t mwAuraEx3dSource_GetCount();
int32_t mwAuraEx3dSourceList_GetCount();
