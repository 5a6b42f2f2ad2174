#pragma once
// Movie library: configuration, work buffer, and the per-frame steps of
// all movie players (time synchronisation, then one decoding step). Movie
// players register themselves with the library.
//
// Initialising starts what every player stands on: the heap library, the
// decode list, the MPV decoder over work for max_decoder_handles handles
// (in the library's work), the video decoder modules, the core movie
// player library and the movie sound layer; in thread model 0 it then
// starts the decode thread "MwReelDecodeThread", which gives every player
// in the decode list one decoding step per pass (mwreel_decode.h).
// Finalising ends them in the reverse order.

#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_types.h"

// Six words: decoder handles, thread model (0: a decode thread decodes for
// all players; other values: none, the caller runs the decode passes),
// version, reserved, reserved, and the decoding thread's processor (-1:
// any).
struct MwReelConfig {
  int32_t max_decoder_handles;
  int32_t thread_model;
  uint32_t version;
  int32_t reserved2;
  int32_t reserved3;
  int32_t processor;
};
inline constexpr uint32_t MW_REEL_VERSION = 0x02180000;
inline constexpr int32_t MW_REEL_MAX_DECODER_HANDLES = 64;

// Allocator pair used when no work buffer is given (null clears it).
int32_t mwReel_SetUserAllocator(MwAllocFunc allocate, MwFreeFunc free, void* user);
int32_t mwReel_CalculateLibWorkSize(const MwReelConfig* config);
int32_t mwReel_Initialize(const MwReelConfig* config, void* work, int32_t work_size);
int32_t mwReel_Finalize();
int32_t mwReel_IsInitialized();
// 1 while the library's decode thread runs.
int32_t mwReel_HasDecodeThread();

// A player's hooks for the per-frame steps.
struct MwReelPlayerHooks {
  void (*sync)(void* player);
  void (*execute)(void* player);
  void* player;
};
// Registers a player (returns a slot >= 0, or -1 when all decoder handles
// are in use) and removes it again.
int32_t mwReelPlayer_Register(const MwReelPlayerHooks* hooks);
int32_t mwReelPlayer_Unregister(int32_t slot);

// Time synchronisation of every registered player, then one decoding step
// of every registered player; once per middleware server step, in that
// order.
void mwReelPlayer_SyncAll();
void mwReelPlayer_ExecuteAll();
