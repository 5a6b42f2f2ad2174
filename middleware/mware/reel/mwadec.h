#pragma once
// Audio decoder front end: one movie audio codec instance (mwmvaudio_codec.h)
// behind a handle that owns the codec's shared I/O record. The handle takes
// its input joint and one output joint per channel from its owner (the
// movie audio manager, mwmvply_amng.h) and drives the codec through the
// codec's operation table; kind 1 is HQA through MwAplugin, any other kind
// APX through MwAapx.
//
// No lock: the owner serialises the calls; the joints lock themselves.
#include "middleware/mware/reel/mwmvaudio_codec.h"

struct MwAdec;

inline constexpr int32_t MW_ADEC_KIND_HQA = 1;
inline constexpr int32_t MW_ADEC_MAX_CHANNELS = 8;

// Records the front end's version text (the core player's library start
// calls it).
void mwAdec_Initialize();
// The codec's work size for the parameters plus the handle and its output
// array; 0 when the codec cannot be made for them (a channel count outside
// 1..8, or a codec that refuses the parameters).
int32_t mwAdec_CalculateWorkSize(const MovieAudioCodecConfig* params);
// A handle with its codec instance, or null (nothing left allocated) for a
// null heap or parameters, a channel count outside 1..8, a full heap or a
// codec that refuses the parameters. The parameters' io pointer is ignored:
// the codec is given the handle's own record.
MwAdec* mwAdec_Create(MwHeapInterface* heap, const MovieAudioCodecConfig* params);
void mwAdec_Destroy(MwAdec* handle);
void mwAdec_Execute(MwAdec* handle);
// Clears the input-ended flag, then starts the codec.
void mwAdec_Start(MwAdec* handle);
void mwAdec_Stop(MwAdec* handle);
// After a section end: the codec expects a new stream header.
void mwAdec_Restart(MwAdec* handle);
// Gives the codec the stream's format (and, for HQA, its header bytes) so
// that it can decode from the middle of a stream; 1 accepted, 0 refused.
int32_t mwAdec_SetFormat(MwAdec* handle, const MovieAudioStreamRecord* record);
void mwAdec_SetInputSj(MwAdec* handle, MwSj* input);
// Output joint of channel 0..channels-1 (other channels are ignored).
void mwAdec_SetOutputSj(MwAdec* handle, int32_t channel, MwSj* output);
// Called with each data chunk the codec is about to decode (APX).
void mwAdec_SetCallback(MwAdec* handle, void (*function)(const SjChunk* chunk, void* user),
                        void* user);
// No more input will come: once the input is used up the codec ends.
void mwAdec_SetInputEnd(MwAdec* handle);
// The codec's status (MW_MV_AUDIO_*); MW_MV_AUDIO_ERROR without a handle.
int32_t mwAdec_GetStatus(MwAdec* handle);
