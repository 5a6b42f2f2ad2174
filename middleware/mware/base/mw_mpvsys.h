#pragma once
// Support of the MPV video decoder library: processor probes and the
// old-generation error-text hook.
#include "middleware/mware/base/mw_types.h"

// 1 when the processor executes the instruction set, else 0. Probed once
// per process, at the first call; later calls answer the stored result.
int32_t mwMpv_HasMmx();
int32_t mwMpv_HasSse();
int32_t mwMpv_HasSse2();
// Number of probes made so far (each set is probed at most once).
int32_t mwMpv_GetProbeCount();

// The old-generation error hook: the critical sections (MWCRS), the worker
// threads (DLG) and the old stream joints hand their message texts to it.
// The program leaves the default, which ignores them.
using MwMpvErrorTextFunc = void (*)(void* user, const char* message);

// Hands message to the installed function unless the hook is disabled.
void mwMpv_CallErrorTextFunc(const char* message);
// Installs function (null: the default that ignores every text) with its
// user word; enable -1 disables the call. Calls may come from any thread.
void mwMpv_SetErrorTextFunc(MwMpvErrorTextFunc function, void* user, int32_t enable);
