#pragma once
// HQA-MX mixer core: the engine's cheap path for many short HQA sounds at
// once. Its voices are spectrum-only HQA decoders (mwhqa_dec.h); every block
// the mixer adds the 128 spectral lines of each voice's channels into one
// spectrum per output channel through the voice's send levels and runs one
// inverse transform per output channel, however many voices play. All
// voices of a mixer therefore share one sampling rate and the grid of 128
// samples.
//
// The mixer lives in caller memory and does no allocation and no locking:
// the engine's server thread is its only caller while voices play, and the
// engine serialises attach, detach and parameter changes with its library
// lock. Operations return the HQA decoder's codes: 0, 1 null argument, 2
// argument out of range, 5 library not initialised, 7 work area too small or
// no free slot.
#include "middleware/mware/aura/mwhqa_dec.h"

inline constexpr int32_t MW_HQA_MIXER_MAX_OUTPUTS = 16;

struct MwHqaMixer;

// Reference-counted library start and end. The first start builds the HQA
// transform tables and starts the HQA decoder library; the last end ends it.
// Finalize without a start gives 5.
int32_t mwHqaMixer_Initialize();
int32_t mwHqaMixer_Finalize();

// Bytes of work a mixer needs for V voices, I input channels per voice and
// O output channels: ((O x (V x I + 522)) + V x 8) x 4 + 164. -1 unless
// V >= 0, I > 0, O is 1..16 and the size fits in 31 bits.
int32_t mwHqaMixer_CalculateWorkSize(int32_t max_voices, int32_t max_input_channels,
                                     int32_t output_channels);

// Builds a mixer in work (cleared whole) and resets it. 5 before the
// library starts; 1 for null work or out pointer; 2 for counts
// mwHqaMixer_CalculateWorkSize refuses; 7 for a work size below it.
int32_t mwHqaMixer_Create(int32_t max_voices, int32_t max_input_channels, int32_t output_channels,
                          void* work, int32_t work_size, MwHqaMixer** mixer);
// Forgets the slots and the synthesis states (the memory is the caller's).
int32_t mwHqaMixer_Destroy(MwHqaMixer* mixer);
// Clears every synthesis state and the block counter.
int32_t mwHqaMixer_Reset(MwHqaMixer* mixer);

// Attaches a decoder in the lowest free slot: send levels all 0, gain 1,
// lines 0..127, not paused. *index is -1 until it succeeds; 7 when every
// slot is taken. The decoder stays the caller's and must be detached before
// it is destroyed.
int32_t mwHqaMixer_AttachVoice(MwHqaMixer* mixer, MwHqaDecoder* decoder, int32_t* index);
int32_t mwHqaMixer_DetachVoice(MwHqaMixer* mixer, int32_t index);
// A paused voice is skipped: its decoder is not advanced.
int32_t mwHqaMixer_SetPause(MwHqaMixer* mixer, int32_t index, int32_t paused);
// The spectral lines the voice contributes: line_count lines from
// first_line, cut to the decoder's bands (negative values count as 0). The
// engine converts hertz with 128 / (rate / 2) lines per hertz.
int32_t mwHqaMixer_SetBand(MwHqaMixer* mixer, int32_t index, int32_t first_line,
                           int32_t line_count);
// The level from the voice's input channel to an output channel. Levels
// are stored as given; the mix treats gain x level of 1 or more as unity
// and of 2^-24 or less as silence.
int32_t mwHqaMixer_SetSendLevel(MwHqaMixer* mixer, int32_t index, int32_t input_channel,
                                int32_t output_channel, float level);
// The voice's gain, multiplying every send level (1 on attach).
int32_t mwHqaMixer_SetGain(MwHqaMixer* mixer, int32_t index, float gain);

// One mixed block: each unpaused voice is advanced by one subframe and
// added in; then one synthesis per output channel writes 128 samples into
// outputs[channel]. Slots are visited in ascending order on even blocks and
// descending on odd ones. *samples is 128, or 0 when no voice contributed
// (then the synthesis states are cleared, so the next sound starts without
// a tail). 1 for a null mixer, outputs or output buffer, or a negative
// capacity; 2 when the capacities are below the output channels or 128.
int32_t mwHqaMixer_Decode(MwHqaMixer* mixer, float* const* outputs, int32_t channel_capacity,
                          int32_t sample_capacity, int32_t* samples);

int32_t mwHqaMixer_GetNumOutputChannels(const MwHqaMixer* mixer);
int32_t mwHqaMixer_GetMaxVoices(const MwHqaMixer* mixer);
// The decoder attached to a slot, or null.
MwHqaDecoder* mwHqaMixer_GetVoice(const MwHqaMixer* mixer, int32_t index);
// Blocks mixed since the last reset.
int32_t mwHqaMixer_GetBlockCount(const MwHqaMixer* mixer);

extern const char* const MW_HQA_MIXER_VERSION_BANNER;
