#pragma once
// The low-level Aura library: its initialisation against the file system and
// the server manager, the list every low-level player is registered in, and
// the server pass that steps the engine's modules once per server tick.
//
// The engine of mwaura.h (mwAura_Initialize with its 39-word record) brings
// this library up first, with the record's thread model, server frequency,
// version word and virtual-voice count as the number of players, and without
// a server function of its own (the engine drives the passes). A test may
// initialise this library alone.
//
// The library lock, mwAura_Lock / mwAura_Unlock (mwaura_engine.h), is
// recursive. Player creation and destruction and every server pass run under
// it; the pass hooks run outside it.
//
// Server pass (mwAura_ExecuteMain, mwaura_engine.h), in this order:
//   1. the before-pass hook, then the extra hook (outside the lock);
//   2. under the lock: a split pass left half done is finished first; then
//      the stages MW_AURA_STAGE_SBUF, MW_AURA_STAGE_STREAM_IO, the first
//      player pass over every registered player, MW_AURA_STAGE_DECODERS,
//      the second player pass, MW_AURA_STAGE_VOICES; then the initialised
//      voice-pool kinds' steps and the server callback (mwaura_engine.h);
//   3. the hooks set since the last pass become live;
//   4. after the lock is released, the after-pass hook.
// Initialisation also starts the streaming bandwidth managers
// (mwaura_stmsched.h, reference counted) and makes their execution the
// MW_AURA_STAGE_STREAM_IO stage unless a stage is installed there already; the first S-BUF manager
// (mwaura_sbuf.h) installs the MW_AURA_STAGE_SBUF stage while one exists.
// The split pass (First/SecondHalf) runs the same work in two calls: the
// first ends after the second player pass, the second runs the rest.
// mwAura_GetServerFrequency (mwaura_engine.h) gives the library's frequency.
// Nothing here starts a thread or reads a clock: the test (or the engine's
// server entry) decides when a pass runs.
#include "middleware/mware/aura/mwaura_engine.h"

struct MwFsConfig;

// ---- Configuration ---------------------------------------------------------

// "\nMW Aura/PCx86 Ver.2.19.00 Build:Feb 26 2019 16:49:04\n"
extern const char* const MW_AURA_LIB_VERSION_LINE;
inline constexpr uint32_t MW_AURA_LIB_VERSION = MW_AURA_VERSION_1;  // 0x02190000
inline constexpr float MW_AURA_LIB_MIN_SERVER_FREQUENCY = 14.0f;

// The library's configuration: six values (two of them pointers).
struct MwAuraLibConfig {
  // 0: the server manager's thread, paced by its timer; 3: the caller drives
  // the server manager, event paced; any other: the caller drives it.
  int32_t thread_model;
  float server_frequency;       // Hz, at least 14
  const MwFsConfig* fs_config;  // for the file system when this library starts it; null: defaults
  void* platform;               // handed through
  uint32_t version;             // must be MW_AURA_LIB_VERSION
  int32_t max_players;          // capacity of the player list (0 or more)
};

// The defaults used for a null configuration: thread model 0, 60 Hz, no
// file-system configuration, no platform, MW_AURA_LIB_VERSION and
// MW_AURA_DEFAULT_VIRTUAL_VOICES players (mwaura.h: the game's sound
// channels plus the movie voices).
void mwAuraLib_SetDefaultConfig(MwAuraLibConfig* config);

// Work for a configuration (null: the defaults): the player list, plus the
// file system's work when the file system is not initialised yet. -1 (with
// a report) for a configuration initialisation would refuse.
int32_t mwAuraLib_CalculateWorkSize(const MwAuraLibConfig* config);

// Brings the library up. With server_thread nonzero it registers its server
// pass with the server manager (priority slot 3), so the server manager runs
// the passes; with 0 the caller runs them (the engine does). With a null
// work the library takes its work from the user allocator (mwaura.h).
// Fails (MW_RESULT_NG unless noted, with one report, leaving nothing behind):
// - already initialised: "E2024121202:The audio engine is already initialized.";
// - the movie library is up (server manager slot 6 in use):
//   "E2012051831:Aura library needs to be initialized befor Reel library.";
// - version word other than MW_AURA_LIB_VERSION: "E2013031301:Mismatch
//   between MW Aura header version and linked library version. (Library
//   version is 0x%08X, but the specified version is 0x%08X.)";
// - server frequency below 14: "E2009051941:Server frequency needs to be more
//   than %d." with 14; a negative player count: "E2009051942" (-2);
// - work too small: "E2009072703:Insufficient buffer size." (file system)
//   or "E2009011903:Insufficient buffer size." (player list) (-3); no
//   memory: "E2016030722" or "E2009032302" with code -3 (-3).
// When the file system is already up and a file-system configuration is
// given, warns "W2009072701:Initialization param of MwFs is ignored." and
// keeps the running file system.
int32_t mwAuraLib_Initialize(const MwAuraLibConfig* config, int32_t server_thread, void* work,
                             int32_t work_size);
// Takes the library down: warns "E2012051832:Aura library needs to be
// finalized after Reel library." when the movie library is still up and goes
// on; unregisters the server pass; destroys every remaining player through
// the player destroyer (under the lock); lets go of the server manager; frees
// its work; finalises the file system when it started it. The pass hooks are
// cleared; the stages, player passes and player destroyer (module settings)
// stay. While finalisation destroys the players, passes do nothing, so the
// destroyer must not wait for a pass. MW_RESULT_NOT_INITIALIZED when not up.
int32_t mwAuraLib_Finalize();
int32_t mwAuraLib_IsInitialized();
// The version line once initialised, else null.
const char* mwAuraLib_GetVersionLine();

// ---- Allocator hooks (the engine's user allocator, mwaura.h) ---------------

// Installs the allocate or the free function alone (null removes it);
// refused (-1) while blocks are live. mwAura_SetUserAllocator (mwaura.h)
// installs both.
int32_t mwAura_SetUserAllocator(MwAllocFunc allocate, void* user);
int32_t mwAura_SetUserFree(MwFreeFunc free, void* user);

// ---- Server pass stages, hooks and state -----------------------------------

// The module steps of a pass; each module installs its own (null removes).
enum : int32_t {
  MW_AURA_STAGE_SBUF = 0,       // streaming buffer managers
  MW_AURA_STAGE_STREAM_IO = 1,  // streaming bandwidth managers
  MW_AURA_STAGE_DECODERS = 2,   // decoder step
  MW_AURA_STAGE_VOICES = 3,     // voice step
  MW_AURA_STAGE_COUNT = 4,
};
using MwAuraStageFunc = void (*)();
// MW_RESULT_OK, or MW_RESULT_INVALID_PARAMETER for a bad stage. Takes the
// library lock, so a change never lands inside a pass.
int32_t mwAura_SetServerStage(int32_t stage, MwAuraStageFunc step);

// The two player passes: called under the lock for each registered player,
// in registration order (first pass, then after the decoder step the second
// pass for players still preparing). A pass function may unregister (and
// destroy) the player it is given.
using MwAuraPlayerPassFunc = void (*)(void* player);
void mwAura_SetPlayerPasses(MwAuraPlayerPassFunc first, MwAuraPlayerPassFunc second);

// Pass hooks, called outside the lock. Each has a set copy and a live copy:
// what is set becomes live at the end of the next completed pass (so a hook
// set inside a pass never sees half of one). Null removes.
using MwAuraServerHookFunc = void (*)(void* user);
void mwAura_SetBeforePassHook(MwAuraServerHookFunc hook, void* user);
void mwAura_SetAfterPassHook(MwAuraServerHookFunc hook, void* user);
// The extra hook, run after the before-pass hook (the movie library's).
void mwAura_SetServerHook(MwAuraServerHookFunc hook, void* user);

// The first half of a split pass: the hooks, then the stages up to and
// including the second player pass; the state becomes
// MW_AURA_PASS_FIRST_HALF_DONE. A half pass left done is finished first.
int32_t mwAura_ExecuteServerFirstHalf();
// The second half: from MW_AURA_PASS_FIRST_HALF_DONE, the voice step, the
// kinds and callback, the hooks made live, idle, then the after-pass hook.
// In any other state it does nothing (MW_RESULT_OK).
int32_t mwAura_ExecuteServerSecondHalf();

enum : int32_t {
  MW_AURA_PASS_IDLE = 0,
  MW_AURA_PASS_FULL_RUNNING = 1,
  MW_AURA_PASS_FIRST_HALF_DONE = 2,
  MW_AURA_PASS_SECOND_HALF_RUNNING = 3,
};
int32_t mwAura_GetServerPassState();
// A pass started while one is running on the same thread (from a stage, a
// player pass or the callback, e.g. a player destruction that waits for
// its player by running passes) does nothing and gives MW_RESULT_BUSY.

// ---- Player list -------------------------------------------------------------

// Registers a new player (under the lock). MW_RESULT_OK; not initialised:
// "E2009051911" with code -6, MW_RESULT_NOT_INITIALIZED; list full:
// "E2014062604:..." then "E2009062501:Failed to register player. (Increase
// max_virtual_voices of MwAuraExConfig.)", MW_RESULT_NG. The same player
// twice: MW_RESULT_INVALID_PARAMETER.
int32_t mwAura_RegisterPlayer(void* player);
// Unregisters a player (under the lock). MW_RESULT_OK; not initialised:
// "E2012020801" with code -6, MW_RESULT_NOT_INITIALIZED; a player not in the
// list: MW_RESULT_INVALID_PARAMETER.
int32_t mwAura_UnregisterPlayer(void* player);
int32_t mwAura_GetPlayerCount();
int32_t mwAura_GetMaxPlayers();  // 0 while not initialised
int32_t mwAura_IsPlayerRegistered(const void* player);
// Calls function with user data for each registered player, under the lock
// (the function may unregister the player it is given).
using MwAuraPlayerFunc = void (*)(void* user, void* player);
void mwAura_ForEachPlayer(MwAuraPlayerFunc function, void* user);

// How finalisation destroys the players still registered: called under the
// lock for each, it must unregister the player (a player it leaves
// registered is dropped from the list after the call). Null: players left
// are only dropped from the list.
using MwAuraPlayerDestroyFunc = void (*)(void* player);
void mwAura_SetPlayerDestroyer(MwAuraPlayerDestroyFunc destroy);

// ---- Speaker flags -----------------------------------------------------------

// The speaker flag of a channel count (the channel order panning uses for
// that count); 0 for counts outside 0..7. Nothing sets an entry, so all
// read 0.
int32_t mwAura_GetSpeakerFlags(int32_t channels);
