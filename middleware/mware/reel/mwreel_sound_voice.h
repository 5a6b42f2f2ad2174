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
// Bytes of an output for (channels, rate) at the default settings; -1 for a
// refused voice.
int32_t mwReelSoundVoice_CalculateWorkSize(int32_t channels, int32_t rate);

// An output without a voice yet (memory from the audio engine's allocator;
// null when it has none): settings made now are kept and applied when the
// voice is built.
MwReelSoundVoice* mwReelSoundVoice_New();
// Builds the voice for channels (1 to 8) at rate with the settings made so
// far; it starts with three blocks of silence queued: 1, or 0 after a
// report ("E2012031601M" for more than 8 channels, "E2016012822" for the
// MXR renderer without the MXR, "E2012012701M" when the voice cannot be
// made) with no voice left.
int32_t mwReelSoundVoice_Build(MwReelSoundVoice* output, int32_t channels, int32_t rate);
// Stops and frees the voice and its buffers; the settings stay.
void mwReelSoundVoice_Release(MwReelSoundVoice* output);
// Release, then frees the output; null does nothing.
void mwReelSoundVoice_Destroy(MwReelSoundVoice* output);
// New, renderer type, Build in one call (null on failure).
MwReelSoundVoice* mwReelSoundVoice_Create(int32_t channels, int32_t rate, int32_t renderer_type);

void mwReelSoundVoice_SetFloatCallback(MwReelSoundVoice* output, MwReelSoundPcmCallback callback,
                                       void* user);
void mwReelSoundVoice_Start(MwReelSoundVoice* output);
void mwReelSoundVoice_Stop(MwReelSoundVoice* output);
void mwReelSoundVoice_Pause(MwReelSoundVoice* output, int32_t on);
// 0 not playing (no voice, stopped, or the sound has played out), 1
// playing, 2 error; always 2 with "E2017062790" once ambisonics was asked
// for (this output cannot play it).
int32_t mwReelSoundVoice_GetStatus(MwReelSoundVoice* output);
// (time, unit): (0, 1000) before any sample was fed; else the smoothed
// playback time, scaled by the speed.
void mwReelSoundVoice_GetTime(MwReelSoundVoice* output, int64_t* time, int64_t* unit);
// Samples the PCM callback has delivered since the start.
int64_t mwReelSoundVoice_GetSamplesFed(MwReelSoundVoice* output);

// Settings: applied at once when the voice exists, kept for the next build
// in any case.
// Volume 0..1 (clamped); GetVolume reads the voice's, else the stored one.
void mwReelSoundVoice_SetVolume(MwReelSoundVoice* output, float volume);
float mwReelSoundVoice_GetVolume(MwReelSoundVoice* output);
// Playback speed numerator / denominator (both above 0): the voice's
// frequency ratio, and the factor of the reported time.
void mwReelSoundVoice_SetSpeed(MwReelSoundVoice* output, int32_t numerator, int32_t denominator);
// Pan -1..1 (clamped) of channel 0 or 1 (others are ignored); GetPan gives
// the stored pan (0 for other channels).
void mwReelSoundVoice_SetPan(MwReelSoundVoice* output, int32_t channel, float pan);
float mwReelSoundVoice_GetPan(MwReelSoundVoice* output, int32_t channel);
// Send levels of an input channel (0..7) to a speaker (0..7). The first one
// set replaces the default speaker layout (every other send becomes 0);
// a reset goes back to the default layout.
void mwReelSoundVoice_ResetSendLevels(MwReelSoundVoice* output);
void mwReelSoundVoice_SetSendLevel(MwReelSoundVoice* output, int32_t channel, int32_t speaker,
                                   float level);
// Bus sends: at most eight buses per output, bus 0 at 1.0 after a reset.
// By number: "E2018121403" for a bus outside 0..7. By name (through the
// registered SCF and the output's MXR rack): "E2016011222" for an unknown
// name, "E2018121404" when eight other buses are in use.
void mwReelSoundVoice_SetBusSendLevel(MwReelSoundVoice* output, int32_t bus, float level);
void mwReelSoundVoice_SetBusSendLevelByName(MwReelSoundVoice* output, const char* name,
                                            float level);
void mwReelSoundVoice_ResetBusSendLevels(MwReelSoundVoice* output);
// Renderer type (value & 7; 2 is the MXR) and the second renderer bit
// ((value >> 3) & 1), used by the next build.
void mwReelSoundVoice_SetSoundRendererType(MwReelSoundVoice* output, int32_t value);
// The MXR rack the next build plays on (renderer type 2).
void mwReelSoundVoice_SetMxrRackId(MwReelSoundVoice* output, int32_t rack);
void mwReelSoundVoice_SetAmbisonics(MwReelSoundVoice* output, int32_t on);

// One bus-send entry of the output's table (index 0..7): in use, bus
// number and level; false for an index outside the table.
struct MwReelSoundVoiceBusSend {
  int32_t in_use;
  int32_t bus;
  float level;
};
bool mwReelSoundVoice_GetBusSend(MwReelSoundVoice* output, int32_t index,
                                 MwReelSoundVoiceBusSend* send);
