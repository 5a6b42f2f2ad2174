#pragma once
// HQA format tables and the transform, shared by the decoder, its tests and
// the sample-data encoder (tools/hqaenc), so that both sides of a round trip
// read one definition of the format.
#include "middleware/mware/base/mw_types.h"

struct MwHqaTables {
  float window[128];          // w[n]^2 + w[127-n]^2 = 1
  float amplitude[64];        // scale factor s: sqrt(128) * 2^((s-63) * 53/128)
  float step[16];             // dequantiser step per resolution
  float high_ratio[127];      // index d + 63: 2^(d * 53/128), 0 for d = +-63
  float intensity_ratio[16];  // 2 - i/7, 0 for 15
  uint16_t crc[256];
  // DCT-IV through a 64-point complex FFT.
  float pre_re[64], pre_im[64], post_re[64], post_im[64], twiddle_re[32], twiddle_im[32];
  uint8_t bit_reverse[64];
};

// Built once on first use (thread-safe), constant afterwards.
const MwHqaTables& mwHqa_Tables();

// Largest code width per resolution.
extern const uint8_t kMwHqaMaxCodeBits[16];
// Prefix codes of resolutions 1..7: peek max-code-bits bits as c, then value
// and true length. Row 0 (resolution 0) is all zeros.
extern const int8_t kMwHqaCodeValue[8][16];
extern const uint8_t kMwHqaCodeLength[8][16];
// Resolution for v = 0..56.
extern const uint8_t kMwHqaResolutionTable[57];

// CRC-16/UMTS continued over data.
uint16_t mwHqa_Crc16(uint16_t crc, const uint8_t* data, size_t length);

// Orthonormal DCT-IV of 128 values in place:
// out[n] = 1/8 * sum_k in[k] cos(pi/128 (n + 1/2)(k + 1/2)). It is its own
// inverse.
void mwHqa_Dct4(float* values);

// The overlap state of one channel's synthesis.
struct MwHqaSynthesisState {
  float overlap[128];
  float scratch[128];
  float output[128];  // where skipped samples are synthesised to
};

// One subframe's synthesis: the inverse transform of the 128 lines of
// spectrum (overwritten), windowed and overlapped with the state; out
// receives 128 samples. The decoder runs it per channel, the HQA-MX mixer
// per output channel of its summed spectra.
void mwHqa_Synthesise(float* spectrum, MwHqaSynthesisState* state, float* out);

// Resolution of a coded band from its scale factor, the block's noise level
// and evaluation boundary.
int32_t mwHqa_Resolution(int32_t noise_level, int32_t boundary, int32_t band, int32_t scale);
