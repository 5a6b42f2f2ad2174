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
