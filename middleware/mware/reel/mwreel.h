#pragma once
// Movie library: configuration, work, the list of Reel players
// (mwreel_player.h) and the per-frame steps of all of them.
//
// Initialising starts what every player stands on: the heap library, the
// decode list, the MPV decoder over work for max_decoder_handles handles
// (in the library's work), the video decoder modules, the movie library
// of the easy movie player (with the core movie player library), the movie
// sound layer, the middleware server and the streaming bandwidth manager
// when nobody has started them yet (they are then the library's own and
// end with it); in thread model 0 it then starts the decode thread
// "MwReelDecodeThread", which gives every player in the decode list one
// decoding step per pass (mwreel_decode.h). Finalising stops and destroys
// players still alive, then ends the rest in the reverse order.
//
// Every call comes from the main thread.

#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_types.h"

// Six words: decoder handles; thread model (0: a decode thread decodes for
// all players; other values: none, the caller runs the decode passes);
// version; and the decode delegation every new player gets: a count (at
// most 7 are used), a table of one word per delegate, and one value for
// each.
struct MwReelLibConfig {
  int32_t max_decoder_handles;
  int32_t thread_model;
  uint32_t version;
  int32_t delegate_count;
  const int32_t* delegate_table;
  int32_t delegate_value;
};
// Earlier name of the configuration.
using MwReelConfig = MwReelLibConfig;
inline constexpr uint32_t MW_REEL_VERSION = 0x02180000;
inline constexpr int32_t MW_REEL_MAX_DECODER_HANDLES = 64;

// Allocator pair used when no work is given (null clears it).
int32_t mwReel_SetUserAllocator(MwAllocFunc allocate, MwFreeFunc free, void* user);
// Null configuration: 4 handles, thread model 0, no delegation. 0 after a
// report for a version other than MW_REEL_VERSION ("E2013031301M") or
// fewer than 1 handle ("E2011030901M").
int32_t mwReel_CalculateLibWorkSize(const MwReelLibConfig* config);
// Null work and size 0: the library allocates its work. A second start
// ("E2010052501M"), a version mismatch and bad work are reported and
// change nothing.
int32_t mwReel_Initialize(const MwReelLibConfig* config, void* work, int32_t work_size);
// "E2010052504M" without a start.
int32_t mwReel_Finalize();
int32_t mwReel_IsInitialized();
// 1 while the library's decode thread runs.
int32_t mwReel_HasDecodeThread();

// Blocks of the library's allocator at an alignment (below 4 taken as 4).
void* mwReel_Allocate(int32_t size, int32_t alignment);
void mwReel_Free(void* block);

// Time synchronisation of every player, then one step of every player;
// once per middleware server step, in that order.
void mwReelPlayer_SyncAll();
void mwReelPlayer_ExecuteAll();
