#pragma once
// The list of registered cue sheets: each names the wave banks its cues
// play from (one held in memory, any number streamed) and answers cue
// lookups through its tables. The cue-sheet reader registers a sheet once
// it has loaded it; the list releases sheets one by one, all at once (at
// AuraEx finalisation) or from the server step after an asynchronous
// release request.
//
// Threads. The list has its own lock, taken for the list's own changes
// and lookups only; releases run outside it (a release waits until no
// low-level player plays from the sheet's banks, running the low-level
// server meanwhile), so they may be called from the thread that drives the
// server.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_swb.h"

struct MwAuraExScbObj;
using MwAuraExScbHn = MwAuraExScbObj*;

inline constexpr int32_t MW_AURAEX_SCB_NAME_MAX = 64;

// What the cue-sheet reader hands over for a loaded sheet.
struct MwAuraExScbDescription {
  const char* name;  // copied; at most 63 characters
  MwAuraSwbHn memory_bank;
  const MwAuraSwbHn* stream_banks;  // copied
  int32_t num_stream_banks;
  // The first stream bank belongs to someone else: it is forgotten, not
  // released, with the sheet.
  int32_t first_stream_bank_borrowed;
  void* tables;
  // Cue index by id or name in the tables, -1 when absent (null: none).
  int32_t (*cue_index_by_id)(void* tables, int32_t id);
  int32_t (*cue_index_by_name)(void* tables, const char* name);
  // Frees the tables when the sheet is released (null: nothing to free).
  void (*release_tables)(void* tables);
};

// Registers a sheet at the tail of the list. Null (reported) before the
// module is initialised (-6), or for a null description, a name that is
// null, empty or too long, or a negative bank count (-2).
MwAuraExScbHn mwAuraExScb_Register(const MwAuraExScbDescription* description);
int32_t mwAuraExScb_GetCount();
// The first registered sheet of that name (exact comparison), or null.
MwAuraExScbHn mwAuraExScb_FindByName(const char* name);
const char* mwAuraExScb_GetName(MwAuraExScbHn sheet);

// Cue index by id in sheet, or with a null sheet in the first registered
// sheet that holds it. A negative id: "E2010053107" (-2); no sheet holding
// it: "E2010053106" (-2). -1 when not found.
int32_t mwAuraExScb_GetCueIndexById(MwAuraExScbHn sheet, int32_t id);
// The same by name: a null name "E2010053103", no sheet "E2010053102".
int32_t mwAuraExScb_GetCueIndexByName(MwAuraExScbHn sheet, const char* name);
// The sheet's memory wave bank (null sheet: "E2011011110" (-2)) and its
// stream bank i (null outside the list).
MwAuraSwbHn mwAuraExScb_GetMemoryWaveBank(MwAuraExScbHn sheet);
MwAuraSwbHn mwAuraExScb_GetStreamWaveBank(MwAuraExScbHn sheet, int32_t i);

// The tables a sheet was registered with, when its cue lookup by id is
// `by_id` (which tells the caller their type); else null.
void* mwAuraExScb_GetTables(MwAuraExScbHn sheet, int32_t (*by_id)(void* tables, int32_t id));
// 1 while the sheet is in the list.
int32_t mwAuraExScb_IsRegistered(MwAuraExScbHn sheet);

// Unlinks and releases a sheet (players whose source is one of its cues
// lose their source first): its wave banks (each once no player uses
// it; the memory bank first, a borrowed first stream bank only
// forgotten), its tables and its record. Null: "E2010053120" (-2) and -2; a
// sheet that is not in the list: "E2026121589" (-2) and -2.
int32_t mwAuraExScb_Release(MwAuraExScbHn sheet);
// Releases every sheet, head first.
void mwAuraExScb_ReleaseAll();
// Marks a sheet for release by the server step, which then calls
// on_released(user) outside the list lock. -2 for a sheet not in the list.
using MwAuraExScbReleasedFunc = void (*)(void* user);
int32_t mwAuraExScb_RequestAsyncRelease(MwAuraExScbHn sheet, MwAuraExScbReleasedFunc on_released,
                                        void* user);
// The server stage: releases the first marked sheet none of whose banks a
// player still uses.
void mwAuraExScb_ExecuteAsyncRelease();
void mwAuraExScb_ServerStage(const MwAuraExStageArgs* args);

// The module (MW_AURAEX_MODULE_CUE_SHEETS): the list opens at
// initialisation; finalisation releases every sheet still registered.
const MwAuraExModuleOperations* mwAuraExScb_GetModuleOperations();
