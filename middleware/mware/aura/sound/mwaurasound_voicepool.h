#pragma once
// Voice pools: fixed sets of real voices (low-level players) that can play
// one family of data (a set of formats, up to a channel count and sampling
// rate, with or without a streamer, on one sound renderer). Every pool has
// a caller-chosen identifier; a sound asks only the pools with its own.
// All pools of the process are kept in one registry sorted so that the
// least capable adequate pool is asked first. The sound layer asks for a
// voice when a virtual voice starts or retries: the registry hands out a
// free voice, the victim of a full voice limit group, or the
// lowest-priority voice, and tells the previous owner through its release
// callback whenever a voice changes hands.
//
// Threads: everything runs under the AuraEx lock, taken by the callers.
#include <cstdint>

#include "middleware/mware/aura/lowlevel/mwaura_player.h"

struct MwAuraPlayer;
struct MwAuraSoundVoicePool;
struct MwAuraSoundVoiceEntry;
using MwAuraSoundVoicePoolHn = MwAuraSoundVoicePool*;

// Capability word (and the voice word of a sound): sampling rate
// bits 0-19, sound renderer bits 20-23, channels bits 24-29, streaming bit 30.
uint32_t mwAuraSoundSpec_Pack(int32_t sampling_rate, int32_t renderer, int32_t channels,
                              int32_t streaming);
inline int32_t mwAuraSoundSpec_Rate(uint32_t spec) { return static_cast<int32_t>(spec & 0xFFFFF); }
inline int32_t mwAuraSoundSpec_Renderer(uint32_t spec) {
  return static_cast<int32_t>((spec >> 20) & 0xF);
}
inline int32_t mwAuraSoundSpec_Channels(uint32_t spec) {
  return static_cast<int32_t>((spec >> 24) & 0x3F);
}
inline int32_t mwAuraSoundSpec_Streaming(uint32_t spec) {
  return static_cast<int32_t>((spec >> 30) & 1);
}

// Format bits of the engine.
enum : int32_t {
  MW_AURA_FORMAT_BIT_APX = 1,
  MW_AURA_FORMAT_BIT_HQA = 4,
  MW_AURA_FORMAT_BIT_HQA_MX = 8,
  MW_AURA_FORMAT_BIT_PCM = 16,
  MW_AURA_FORMAT_BIT_WAVE = 32,
  MW_AURA_FORMAT_BIT_RAW_PCM = 64,
  MW_AURA_FORMAT_BIT_AIFF = 128,
  MW_AURA_FORMAT_BIT_SOUND_GENERATOR = 1024,
  MW_AURA_FORMAT_BIT_RAW_PCM_FLOAT = 2048,
  MW_AURA_FORMAT_BIT_HW_CODEC1 = 0x10000,
  MW_AURA_FORMAT_BIT_HW_CODEC2 = 0x20000,
};
// "APX", "HQA", ... "Unknown" (at most 16 characters).
const char* mwAuraSoundVoicePool_FormatName(int32_t format_bit);

// ---- Registry ---------------------------------------------------------------

// Reference counted by the sound layer's initialisations: the first empties
// the registry, the last finalisation empties it again.
void mwAuraSoundVoicePool_InitializeRegistry();
void mwAuraSoundVoicePool_FinalizeRegistry();
int32_t mwAuraSoundVoicePool_IsRegistryInitialized();

// ---- Pools --------------------------------------------------------------------

struct MwAuraSoundVoicePoolConfig {
  int32_t num_voices;  // at most 32767 are kept
};
// Work bytes, or -1: a null config "E2011020201" (-2), a count <= 0
// "E2010072201" (-2).
int32_t mwAuraSoundVoicePool_CalculateWorkSize(const MwAuraSoundVoicePoolConfig* config);
// A pool in work with every entry free, or null: "E2012020811" (-6) before
// the registry is initialised, "E2012111401" (-2) for a count <= 0,
// "E2011020202" (-3) for a work area below the work size.
MwAuraSoundVoicePoolHn mwAuraSoundVoicePool_Create(const MwAuraSoundVoicePoolConfig* config,
                                                   void* work, int32_t size);
// Stores the voice in the next entry; the creator adds exactly num_voices.
// 0 when the pool is full.
int32_t mwAuraSoundVoicePool_AddVoice(MwAuraSoundVoicePoolHn pool, MwAuraPlayer* voice);
void mwAuraSoundVoicePool_SetIdentity(MwAuraSoundVoicePoolHn pool, int32_t identifier,
                                      int32_t format_mask, uint32_t capability);
// Links the pool in at its sorted place (not twice); takes the AuraEx lock.
void mwAuraSoundVoicePool_Register(MwAuraSoundVoicePoolHn pool);
void mwAuraSoundVoicePool_Unregister(MwAuraSoundVoicePoolHn pool);
// Destroys every voice of the pool ("E2012020812" (-6) before the registry
// is initialised).
void mwAuraSoundVoicePool_FreeVoices(MwAuraSoundVoicePoolHn pool);
// Releases every owned entry with reason 12 and resets every voice
// ("E2016010601" (-6) before the registry is initialised).
void mwAuraSoundVoicePool_StopAll(MwAuraSoundVoicePoolHn pool);
// 1 when every voice is stopped (a pool without voices is idle).
int32_t mwAuraSoundVoicePool_IsIdle(MwAuraSoundVoicePoolHn pool);
MwAuraSoundVoicePoolHn mwAuraSoundVoicePool_GetFirst();
MwAuraSoundVoicePoolHn mwAuraSoundVoicePool_GetNext(MwAuraSoundVoicePoolHn pool);
// Voice i of a pool, or null out of range.
MwAuraPlayer* mwAuraSoundVoicePool_GetVoice(MwAuraSoundVoicePoolHn pool, int32_t i);
int32_t mwAuraSoundVoicePool_GetNumVoices(MwAuraSoundVoicePoolHn pool);
int32_t mwAuraSoundVoicePool_GetNumOwned(MwAuraSoundVoicePoolHn pool);

// ---- Acquiring and releasing ------------------------------------------------------

// Called with (owner, entry) when the entry is taken from its owner or
// released.
using MwAuraSoundVoiceReleaseFunc = void (*)(void* owner, MwAuraSoundVoiceEntry* entry);

struct MwAuraSoundVoiceRequest {
  int32_t identifier;
  int32_t group_full;   // the requester's voice limit group is at its limit
  int32_t group_index;  // -1: none
  const void* group_table;
  int32_t priority;
  uint32_t serial;     // allocation serial of the requester (its age)
  int32_t limit_type;  // 1: only strictly lower priorities can be taken
  int32_t format_bit;
  uint32_t spec;
  MwAuraSoundVoiceReleaseFunc release;
  void* owner;
};
// A free voice, the group's victim or a stolen voice, or null (see the
// search order in the implementation's contract: group victim when the
// group is full; free voice; the victim itself when its pool matches;
// steal). Previous owners are released (reasons 13..16).
MwAuraSoundVoiceEntry* mwAuraSoundVoicePool_Acquire(const MwAuraSoundVoiceRequest* request);
// Stops the voice, tells the owner, clears the entry and resets the voice.
void mwAuraSoundVoicePool_Release(MwAuraSoundVoiceEntry* entry, int32_t reason);

// Entry accessors.
MwAuraPlayer* mwAuraSoundVoiceEntry_GetVoice(const MwAuraSoundVoiceEntry* entry);
MwAuraSoundVoicePoolHn mwAuraSoundVoiceEntry_GetPool(const MwAuraSoundVoiceEntry* entry);
void* mwAuraSoundVoiceEntry_GetOwner(const MwAuraSoundVoiceEntry* entry);
int32_t mwAuraSoundVoiceEntry_GetPriority(const MwAuraSoundVoiceEntry* entry);
void mwAuraSoundVoiceEntry_SetPriority(MwAuraSoundVoiceEntry* entry, int32_t priority);

// ---- Raw-PCM pools ------------------------------------------------------------------
// A pool of raw-PCM players in one work area, given its identity (format
// bit 64) and registered: what the movie engine plays movie sound through.
// The work area holds the pool first, then one player after the other.

struct MwAuraSoundRawPcmPoolConfig {
  int32_t identifier;  // sounds select the pool by it
  int32_t num_voices;
  // Each player's configuration: sample format word (0: 16-bit integers,
  // other: 32-bit floats), channels, sampling rate, sound renderer type and
  // a last word handed to the player unchanged.
  MwAuraRawPcmPlayerConfig player;
};
// Identifier 0, 8 voices, players 0, 2, 48000, 2, 0.
void mwAuraSoundVoicePool_SetDefaultRawPcmConfig(MwAuraSoundRawPcmPoolConfig* config);
// Pool work plus every player's work (null: the default configuration); -1
// for a configuration the pool or the players refuse.
int32_t mwAuraSoundVoicePool_CalculateRawPcmWorkSize(const MwAuraSoundRawPcmPoolConfig* config);
// Builds an unregistered pool in work (null configuration: the default),
// or null: "E2010031222" (-3) for a
// work area below the work size; the pool's and the players' own refusals
// otherwise (whatever was made is destroyed again, nothing is reported
// here).
MwAuraSoundVoicePoolHn mwAuraSoundVoicePool_CreateRawPcm(const MwAuraSoundRawPcmPoolConfig* config,
                                                         void* work, int32_t size);
// The public entry: builds the pool (null configuration: the default) and
// registers it under the AuraEx lock. With no work and a size of 0 the work
// comes from the engine's allocator and goes back when the pool is
// destroyed. Null after "E2013062840" (-3) for a missing or short work area
// (or a failed allocation), or when building fails.
MwAuraSoundVoicePoolHn mwAuraSoundVoicePool_AllocateRawPcm(
    const MwAuraSoundRawPcmPoolConfig* config, void* work, int32_t size);
// Unregisters the pool, releases its owners, destroys its players and frees
// work the pool allocated itself.
void mwAuraSoundVoicePool_DestroyRawPcm(MwAuraSoundVoicePoolHn pool);
