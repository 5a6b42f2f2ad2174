#pragma once
// Movie sound output on one low-level Aura voice: the output of a movie
// player made without a shared sound resource. The voice plays float PCM
// blocks from a queue set of the output; on every audio server pass the
// output refills the blocks the voice has played (three in turn, each a
// third of two server passes' worth of samples) by asking its PCM callback
// for planar float samples. The output's time follows the samples the voice
// has played, smoothed between server passes by a stopwatch: it never falls
// behind the sound and never runs more than 32 ms ahead of it, so it can
// serve as the movie's clock.
//
// Threads. Output calls come from the movie's thread; the refills run on
// the audio server thread inside the server pass (under the audio engine's
// lock). Every output call that touches the voice takes the engine's lock
// first and then the output's own; the PCM callback runs under both, so it
// may only read its own decoded data, never call the audio engine.
#include <cstdint>

#include "middleware/mware/reel/mwreel_sound.h"

struct MwReelSoundVoice;

// Samples per channel in one block for a sampling rate at the engine's
// server frequency (60 passes per second when it reports none): one third
// of two passes' worth, rounded up to a multiple of 8 (48,000 Hz at 60:
// 536).
int32_t mwReelSoundVoice_CalculateBlockSamples(int32_t rate);
// Bytes of an output for (channels, rate); -1 for a refused voice.
int32_t mwReelSoundVoice_CalculateWorkSize(int32_t channels, int32_t rate);
// An output of channels (1 to 8) at rate on the renderer type's voice
// output (2: MXR), memory from the audio engine's allocator; it starts
// with three blocks of silence queued. Null after a report: "E2012031601M"
// for more than 8 channels, "E2016012822" for the MXR renderer without the
// MXR, "E2012012701M" when the voice cannot be made.
MwReelSoundVoice* mwReelSoundVoice_Create(int32_t channels, int32_t rate, int32_t renderer_type);
// Stops the voice and frees everything; null does nothing.
void mwReelSoundVoice_Destroy(MwReelSoundVoice* output);

void mwReelSoundVoice_SetFloatCallback(MwReelSoundVoice* output, MwReelSoundPcmCallback callback,
                                       void* user);
void mwReelSoundVoice_Start(MwReelSoundVoice* output);
void mwReelSoundVoice_Stop(MwReelSoundVoice* output);
void mwReelSoundVoice_Pause(MwReelSoundVoice* output, int32_t on);
// 0 not playing (stopped, or the sound has played out), 1 playing, 2 error.
int32_t mwReelSoundVoice_GetStatus(MwReelSoundVoice* output);
// (time, unit): (0, 1000) before any sample was fed; else the smoothed
// playback time, scaled by the speed.
void mwReelSoundVoice_GetTime(MwReelSoundVoice* output, int64_t* time, int64_t* unit);
// Volume 0..1 (clamped).
void mwReelSoundVoice_SetVolume(MwReelSoundVoice* output, float volume);
float mwReelSoundVoice_GetVolume(MwReelSoundVoice* output);
// Samples the PCM callback has delivered since the start.
int64_t mwReelSoundVoice_GetSamplesFed(MwReelSoundVoice* output);
