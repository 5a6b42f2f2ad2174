#pragma once
// What the engine's modules share inside the library.
#include "middleware/mware/base/mw_allocator.h"

// The allocator installed with mwAura_SetUserAllocator.
MwAllocator* mwAura_UserAllocator();
// Called by mwAura_Initialize after the engine is up (registers the
// built-in codec plug-ins, starts the pass count) and by mwAura_Finalize
// before it goes down (finalises voice-pool kinds, drops the callback).
void mwAura_StartServices();
void mwAura_StopServices();
// The engine's part of every server pass, run by the low-level library's
// pass after its voice step: the initialised voice-pool kinds' steps, the
// server callback, the pass count.
void mwAura_RunEngineServices();
