#pragma once
// Headphone virtual surround core: folds a 5.1 or 7.1 layout down to two
// headphone channels, in blocks of 128 samples.
//
// Every spatialised speaker channel is convolved with a left-ear and a
// right-ear head-related response (at most 129 taps) in the frequency
// domain: the 256-point transform of the previous block followed by the
// current one, times the ear spectrum, gives in its second half the linear
// convolution of the current block. The bass and the centre reach both ears
// as one common signal, one block late: the mono fold-down of the previous
// block through a 200 Hz low-pass, plus (when the centre is not
// spatialised) the centre itself:
//   out = 2 (spatialised sum) + 0.70710677 (low-passed fold-down + g)
// where g is the previous block of the centre with option A, else nothing.
//
// Channel order: 0 front left, 1 front right, 2 centre, 3 low frequency,
// 4 surround (7.1: side) left, 5 surround (side) right, 6 back left,
// 7 back right. Options: A (centre_direct) feeds the centre to both ears
// unspatialised; B (keep_lfe) mixes the low-frequency channel into the
// fold-down (without it that channel contributes nothing).
//
// The core lives in the caller's work (mwDspHpSurround_CalculateWorkSize
// bytes) and allocates nothing.
#include "middleware/mware/base/mw_types.h"

inline constexpr int32_t MW_DSP_HPSURROUND_BLOCK = 128;
inline constexpr int32_t MW_DSP_HPSURROUND_MAX_CHANNELS = 8;

struct MwDspHpSurroundConfig {
  int32_t channels;       // 1 .. 8; the 7.1 set of responses above 6
  float rate;             // of the fold-down's low-pass
  int32_t centre_direct;  // option A
  int32_t keep_lfe;       // option B
};

struct MwDspHpSurround;

// Bytes of work for a channel count (the fold-down always keeps at least
// six channels' history), or -1 outside 1 .. 8.
int32_t mwDspHpSurround_CalculateWorkSize(int32_t channels);
// The core at the work start rounded up to 16, reset; null for a missing or
// bad configuration (channels outside 1 .. 8, a rate that is not positive
// or leaves no room below Nyquist for the 200 Hz low-pass) or missing or
// short work.
MwDspHpSurround* mwDspHpSurround_Create(const MwDspHpSurroundConfig* config, void* work,
                                        int32_t work_size);
// Clears the channel histories and the low-pass state.
void mwDspHpSurround_Reset(MwDspHpSurround* core);
// Renders one block: blocks[c] holds MW_DSP_HPSURROUND_BLOCK samples of
// channel c for c below count (count is limited to the core's channels;
// channels at or above it are silent, and so is a null block). outputs[0]
// and outputs[1] receive the left and right ear (written, not added).
// Returns MW_DSP_HPSURROUND_BLOCK, or 0 (nothing written) without a core or
// buffers.
int32_t mwDspHpSurround_Process(MwDspHpSurround* core, const float* const* blocks, int32_t count,
                                float* const* outputs);
// The channel count whose response set is installed (6 or 8; 0 for null).
int32_t mwDspHpSurround_GetChannels(const MwDspHpSurround* core);
// The installed ear spectrum of a channel (ear 0 left, 1 right): 256 real
// and 256 imaginary parts in plain order, in the forward convention of
// mwDspFft_Transform. 0, or -1 (nothing set) for the low-frequency channel,
// a channel outside the set or a bad ear.
int32_t mwDspHpSurround_GetEarSpectrum(const MwDspHpSurround* core, int32_t channel, int32_t ear,
                                       const float** re, const float** im);
