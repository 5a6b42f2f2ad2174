#pragma once
// Old-generation critical sections (MWCRS) of the MPV decoder and the old
// stream joints: recursive locks in caller memory, built on the MW critical
// section. Their messages go to the old-generation error hook
// (mwMpv_CallErrorTextFunc), not to the error module.
#include "middleware/mware/base/mw_cs.h"

using MwCrs = MwCs;

inline constexpr size_t MWCRS_WORK_SIZE = MW_CS_WORK_SIZE;

// A section in work (at least MWCRS_WORK_SIZE bytes), or null after
// "MWCRS_Create : Illegal parameter is passed." (null work),
// "MWCRS_Create : Work area size is too short." or
// "MWCRS_Create : InitializeCriticalSection failed.".
MwCrs* MWCRS_Create(void* work, size_t size);
// 0; -1 after "MWCRS_Destroy : NULL pointer is passed.".
int32_t MWCRS_Destroy(MwCrs* section);
// 0, or -1 after "MWCRS_Enter : NULL pointer is passed." /
// "MWCRS_Leave : NULL pointer is passed." or a failed system call
// ("MWCRS_Enter : EnterCriticalSection failed.",
// "MWCRS_Leave : LeaveCriticalSection failed.").
int32_t MWCRS_Enter(MwCrs* section);
int32_t MWCRS_Leave(MwCrs* section);

extern const char* const MWCRS_VERSION_BANNER;
