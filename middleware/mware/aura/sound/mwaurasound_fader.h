#pragma once
// Faders: cross-fades between what a player played before and what it
// starts now, and fade-outs on stop.
//
// Two layers:
// - MwAuraFader, a generic cross-fade engine that knows nothing about
//   players. It drives a fade-out target and a fade-in target through
//   callbacks (set volume, stop, stopped test, ready test, start) and is
//   stepped once per server frame, with every other engine, by
//   mwAuraFader_ExecuteAll. Times are milliseconds of the AuraEx clock; one
//   frame advances a fade by at most 67 ms, so a stall does not jump it.
// - MwAuraExFader, the player fader: an engine bound to an AuraEx player and
//   to the two playbacks it crosses. Each new start of the player fades the
//   previous playback out while the new one fades in (the new one is held
//   paused until its fade-in begins); a stop fades the current playback out
//   and stops it after the fade-out time plus the end delay. Volumes reach
//   the playbacks as their fade volume (parameter 144) through a fade curve.
//   Player faders come from a pool of max_faders (MwAuraExConfig), or from
//   memory the application gives (mwAuraExFader_Create).
//
// Threads: everything runs under the AuraEx lock (server thread, or an API
// thread holding the lock).
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/sound/mwauraex_playback.h"

struct MwAuraExPlayer;
using MwAuraExPlayerHn = MwAuraExPlayer*;

// ---- Engine ------------------------------------------------------------------

enum : int32_t {
  MW_AURA_FADER_STATE_IDLE = 0,
  MW_AURA_FADER_STATE_START_REQUESTED = 1,
  MW_AURA_FADER_STATE_FADING = 2,
  MW_AURA_FADER_STATE_DONE = 3,
  MW_AURA_FADER_STATE_ERROR = 4,
};

// What an engine drives. A null target leaves that side out; a null
// callback is skipped (a missing test counts as passed).
struct MwAuraFaderInterface {
  void* fade_out_target;
  float fade_out_start_volume;  // the fade-out runs from here down to 0
  void (*fade_out_set_volume)(void* target, float volume);
  void (*fade_out_stop)(void* target);
  int32_t (*fade_out_is_stopped)(void* target);  // 1 once the stop has taken effect
  void* fade_in_target;
  float fade_in_target_volume;  // the fade-in runs from 0 up to here
  void (*fade_in_set_volume)(void* target, float volume);
  int32_t (*fade_in_is_ready)(void* target);  // 1 when the fade may begin
  void (*fade_in_start)(void* target);        // the fade-in volume left 0
};

struct MwAuraFader;

// Bytes for one engine record (caller memory for mwAuraFader_Create).
int32_t mwAuraFader_CalculateWorkSize();
// Makes an engine in memory of size bytes (null and 0: allocated through
// the user allocator and freed by Destroy) and registers it in the engine
// list. Null on failure: -2 for a bad argument, "E2010052203:Failed to
// register fader." when it cannot be registered.
MwAuraFader* mwAuraFader_Create(void* memory, int32_t size);
void mwAuraFader_Destroy(MwAuraFader* fader);
// Null interface clears it.
void mwAuraFader_SetInterface(MwAuraFader* fader, const MwAuraFaderInterface* interface);
// ms >= 0 delays the fade-in by ms (the fade-out starts at once); a
// negative value delays the fade-out by its magnitude instead.
void mwAuraFader_SetFadeInStartOffset(MwAuraFader* fader, int32_t ms);
void mwAuraFader_SetFadeInTime(MwAuraFader* fader, int32_t ms);       // >= 0
void mwAuraFader_SetFadeOutTime(MwAuraFader* fader, int32_t ms);      // < 1: cut at once
void mwAuraFader_SetFadeOutEndDelay(MwAuraFader* fader, int32_t ms);  // >= 0
// Takes the times as they are now and requests the start (state 1); the
// fade begins on the frame the fade-in target is ready. Without an
// interface: "E2010052633:Needs to set the interface." and state 4.
void mwAuraFader_Start(MwAuraFader* fader);
// Back to idle from any state; the volumes stay where they are.
void mwAuraFader_Stop(MwAuraFader* fader);
int32_t mwAuraFader_GetState(const MwAuraFader* fader);  // null: 4
// A paused fade keeps its elapsed time and volumes.
void mwAuraFader_SetPause(MwAuraFader* fader, int32_t pause);
// The current fade-in volume (linear, before any curve); 0 for null.
float mwAuraFader_GetVolume(const MwAuraFader* fader);
// Milliseconds the current fade has run (0 before it began).
int32_t mwAuraFader_GetElapsed(const MwAuraFader* fader);
// One frame of every engine at the AuraEx clock (only when engines exist).
void mwAuraFader_ExecuteAll();
int32_t mwAuraFader_GetNumFaders();
// Reference counted; the first initialisation starts the frame clock.
void mwAuraFader_Initialize();
void mwAuraFader_Finalize();
// The server stage (MW_AURAEX_STAGE_FADERS): mwAuraFader_ExecuteAll.
void mwAuraFader_ServerStage(const MwAuraExStageArgs* args);

// ---- Player faders -------------------------------------------------------------

struct MwAuraExFader;

inline constexpr int32_t MW_AURAEX_FADER_REASON_CUT = 53;     // a crossed playback is cut
inline constexpr int32_t MW_AURAEX_FADER_REASON_DETACH = 62;  // the player lost its fader

// Bytes of pool work for count faders (8 bytes of alignment slack included).
int64_t mwAuraExFader_CalculatePoolWorkSize(int32_t count);
// 1 on success; "E2013121614:Failed to create fader" (0) when a fader of
// the pool cannot be made (what was made is taken down again).
int32_t mwAuraExFader_CreatePool(int32_t count, void* work, int64_t size);
// Reports "E2013121605:Library gets finalized though Fader is still used."
// when faders are still allocated, and clears the pool anyway.
void mwAuraExFader_FinalizePool();
// A pool fader with the defaults, or null with "W2013121605:Can not
// allocate fader. (Increase max_faders of MwAuraExConfig.)".
MwAuraExFader* mwAuraExFader_Allocate();
void mwAuraExFader_Free(MwAuraExFader* fader);
int32_t mwAuraExFader_GetNumFree();
// The core module of the pool (max_faders faders; also initialises the
// engine module), for mwAuraEx_SetModule(MW_AURAEX_MODULE_FADERS, ...).
const MwAuraExModuleOperations* mwAuraExFader_GetModuleOperations();

// Bytes for one application fader.
int32_t mwAuraExFader_CalculateWorkSize();
// A fader in memory of at least mwAuraExFader_CalculateWorkSize bytes
// (null and 0: allocated through the user allocator); smaller memory is the
// parameter error "E2010092703". Defaults: curve 0, start offset 0,
// fade-out 500 ms, fade-in 0 ms, end delay 500 ms.
MwAuraExFader* mwAuraExFader_Create(void* memory, int32_t size);
void mwAuraExFader_Destroy(MwAuraExFader* fader);
// Installs the fader's start and stop hooks on the player: each start
// cross-fades, each stop fades out. The player must have no fader yet
// ("E2010092803"). From here on the player owns an application fader:
// Detach, or the player's destruction, destroys it.
void mwAuraExFader_Attach(MwAuraExFader* fader, MwAuraExPlayerHn player);
// Stops the player's playbacks (reason 62), clears its hooks and destroys
// the fader. Only a fader the application attached can be detached.
void mwAuraExFader_Detach(MwAuraExPlayerHn player);
// Settings of the player's fader ("E2010092805:Attach the fader before
// calling this function." without one).
void mwAuraExFader_SetFadeOutTime(MwAuraExPlayerHn player, int32_t ms);
void mwAuraExFader_SetFadeInTime(MwAuraExPlayerHn player, int32_t ms);
void mwAuraExFader_SetFadeInStartOffset(MwAuraExPlayerHn player, int32_t ms);
void mwAuraExFader_SetFadeOutEndDelay(MwAuraExPlayerHn player, int32_t ms);
// Curve of the fade volume: 0 linear, 1 x^2, 2 (2-x)x, 3 (3-2x)x^2, 4 S;
// another value is refused ("E2010092809", -2).
void mwAuraExFader_SetCurve(MwAuraExPlayerHn player, int32_t curve);
// The start hook: the previous fade-in playback fades out, id fades in
// (a fade still running is cut first: its fade-out playback stops at once).
void mwAuraExFader_CrossFadeTo(MwAuraExFader* fader, MwAuraExPlaybackId id);
// The stop hook: the current playback fades out (or stops at once when it
// has not become audible yet).
void mwAuraExFader_FadeOut(MwAuraExFader* fader);
int32_t mwAuraExFader_IsFading(const MwAuraExFader* fader);       // state 1 or 2
int32_t mwAuraExFader_IsNotStarting(const MwAuraExFader* fader);  // state not 1
void mwAuraExFader_SetPause(MwAuraExFader* fader, int32_t pause);
MwAuraFader* mwAuraExFader_GetEngine(const MwAuraExFader* fader);
MwAuraExPlaybackId mwAuraExFader_GetFadeInPlayback(const MwAuraExFader* fader);
MwAuraExPlaybackId mwAuraExFader_GetFadeOutPlayback(const MwAuraExFader* fader);
// The info's fader, taken from the pool on first use (null when the pool
// is empty); it lives while an info refers to it.
MwAuraExFader* mwAuraExFader_GetOrAllocate(MwAuraExPlaybackInfo* info);

// Sets the playback hooks of this layer (fade_out, release_fader) in a hook
// table before it is installed with mwAuraExPlaybackInfo_SetHooks.
void mwAuraExFader_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks);
