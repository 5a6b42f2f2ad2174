#pragma once
// Movie sound output through the AuraEx layer. A movie player pulls PCM for
// each of its audio outputs from its decoder through a PCM callback; the
// output plays it through one playback of an AuraEx player over a raw-PCM
// voice pool of its own: at a start it fills a first block and hands it to
// the player as its data, starts the player, and from then on fills the
// next block whenever the playing voice asks for data (the player's
// data-request callback), alternating between two buffers. All outputs of
// one movie player share one AuraEx player (the shared resource).
//
// Threads. Output calls come from the movie's thread; the data requests
// come from the audio server thread, inside the low-level pass. The
// resource lock guards the output list and the buffers and is never held
// while an AuraEx function is called (those take the AuraEx lock, which the
// server's data requests must never wait for).
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex_player.h"

struct MwReelSoundResource;
struct MwReelSoundOutput;

// (user, channels, one float array per channel, samples wanted per channel)
// -> samples written per channel. Called on the audio server thread (and on
// the thread that starts the output), under the resource lock: it may only
// read its own decoded data, never call the audio engine.
using MwReelSoundPcmCallback = int32_t (*)(void* user, int32_t channels, float* const* data,
                                           int32_t samples);

// Resets the pool identifier counter (at movie library start).
void mwReelSound_InitializeLayer();

// The shared AuraEx player of a movie player (configuration 0, 1, 0, 8, 1,
// 1; raw PCM; the data-request callback). Null with flag 0 or on failure.
// Memory comes from the audio engine's allocator.
MwReelSoundResource* mwReelSound_CreateSharedResource(int32_t flag);
void mwReelSound_DestroySharedResource(MwReelSoundResource* resource);
MwAuraExPlayerHn mwReelSound_GetPlayer(const MwReelSoundResource* resource);

// A new output linked into the resource (null without a resource whose
// player exists).
MwReelSoundOutput* mwReelSound_CreateOutput(MwReelSoundResource* resource);
// Stops a playback that has not ended, unlinks and deletes the output.
void mwReelSoundOutput_Destroy(MwReelSoundOutput* output);

// Sizes for (channels, rate) and keeps them; bytes, or -1.
int32_t mwReelSoundOutput_CalculateWorkSize(MwReelSoundOutput* output, int32_t channels,
                                            int32_t rate);
// Makes the voice pool (identifier 0x10000000 + a counter) and the buffers:
// 1 or 0.
int32_t mwReelSoundOutput_Create(MwReelSoundOutput* output, int32_t channels, int32_t rate);
void mwReelSoundOutput_Release(MwReelSoundOutput* output);
void mwReelSoundOutput_SetFloatCallback(MwReelSoundOutput* output, MwReelSoundPcmCallback callback,
                                        void* user);

void mwReelSoundOutput_Start(MwReelSoundOutput* output);
void mwReelSoundOutput_Stop(MwReelSoundOutput* output);
// 0 not playing, 1 playing, 2 error (stays 2).
int32_t mwReelSoundOutput_GetStatus(MwReelSoundOutput* output);
void mwReelSoundOutput_Pause(MwReelSoundOutput* output, int32_t on);
// (time, unit): the audio-synced playback time in ms with unit 1000.
void mwReelSoundOutput_GetTime(MwReelSoundOutput* output, int64_t* time, int64_t* unit);

void mwReelSoundOutput_SetVolume(MwReelSoundOutput* output, float volume);
float mwReelSoundOutput_GetVolume(MwReelSoundOutput* output);
void mwReelSoundOutput_SetSpeed(MwReelSoundOutput* output, int32_t numerator, int32_t denominator);
void mwReelSoundOutput_SetPan(MwReelSoundOutput* output, int32_t channel, float pan);
float mwReelSoundOutput_GetPan(MwReelSoundOutput* output, int32_t channel);
void mwReelSoundOutput_SetAmbisonics(MwReelSoundOutput* output, int32_t on);
void mwReelSoundOutput_ResetSendLevels(MwReelSoundOutput* output);
void mwReelSoundOutput_SetSendLevel(MwReelSoundOutput* output, int32_t channel, int32_t speaker,
                                    float level);
void mwReelSoundOutput_SetBusSendLevel(MwReelSoundOutput* output, int32_t bus, float level);
// The bus of an SCF bus name on the output's MXR rack ("E2017060522" when
// the name is unknown).
void mwReelSoundOutput_SetBusSendLevelByName(MwReelSoundOutput* output, const char* name,
                                             float level);
// The category the playbacks started from now on count in ("E2018061350"
// when the registered SCF does not name it); ClearCategory ends that.
void mwReelSoundOutput_SetCategoryByName(MwReelSoundOutput* output, const char* name);
void mwReelSoundOutput_ClearCategory(MwReelSoundOutput* output);
void mwReelSoundOutput_SetSoundRendererType(MwReelSoundOutput* output, int32_t type);
void mwReelSoundOutput_SetMxrRackId(MwReelSoundOutput* output, int32_t rack);
MwAuraExPlaybackId mwReelSoundOutput_GetPlaybackId(const MwReelSoundOutput* output);
int32_t mwReelSoundOutput_GetPoolIdentifier(const MwReelSoundOutput* output);
// The raw-PCM player of the output's pool (null before Create).
MwAuraPlayer* mwReelSoundOutput_GetPoolPlayer(const MwReelSoundOutput* output);
