#pragma once
// APX: 4-bit adaptive differential audio with a fixed second-order
// predictor. A stream is a big-endian header, then one step of 32 samples
// after another, each step one 18-byte block per channel (a 16-bit scale,
// then 32 signed nibbles, high nibble first). A block whose scale has its
// top bit set ends the data.
//
// Header (offsets from the first byte):
//   0 signature 0x8000, 2 header size - 4, 4 encoding type, 5 block size
//   (18), 6 bits per sample (4), 7 channels, 8 sampling rate, 12 total
//   samples per channel, 16 cutoff frequency (Hz), 18 version (3 or 4),
//   19 flags; version 3: loop block at 20; version 4: per channel (at least
//   two) the starting history (previous, before previous; 16-bit each) from
//   24, then the loop block; an optional "AINF" chunk after the loop block.
// Loop block (24 bytes): alignment (16), count (16; the rest is read only
// when it is 1), type (32), start sample, start byte, end sample, end byte.
//
// Every read is bounded by the bytes given and by the header size the
// stream declares; what cannot be read stays 0. Streams of 0 or more than 8
// channels are refused (the decoder keeps 8 histories).
#include "middleware/mware/base/mw_types.h"

inline constexpr int32_t MW_APX_MAX_CHANNELS = 8;
inline constexpr int32_t MW_APX_BLOCK_BYTES = 18;
inline constexpr int32_t MW_APX_SAMPLES_PER_BLOCK = 32;

struct ApxHeaderInfo {
  uint8_t version;
  uint8_t flags;
  uint8_t encoding_type;
  uint8_t bits_per_sample;
  uint8_t block_size;
  uint8_t channels;
  uint32_t sampling_rate;
  uint32_t total_samples;
  uint32_t samples_per_block;
  uint16_t cutoff;
  int16_t history1[MW_APX_MAX_CHANNELS];  // previous sample
  int16_t history2[MW_APX_MAX_CHANNELS];  // the one before it
  int32_t loop_alignment;
  uint16_t loop_count;
  uint16_t loop_type;
  uint32_t loop_start_sample;
  uint32_t loop_start_byte;
  uint32_t loop_end_sample;
  uint32_t loop_end_byte;
  uint32_t ainf_size;
  uint8_t ainf_identifier[16];
  int16_t ainf_volume;  // the value at +24: volume in units of 0.1 dB (0 = unity)
  uint16_t ainf_value1;
  uint16_t ainf_value2;
};

// Header size, or 0 when the signature or basic fields are bad, the channel
// count is 0 or above 8, or length is below the header size.
int32_t mwApx_DecodeHeader(const void* data, int64_t length, ApxHeaderInfo* info);
// The same without the last length test (fields beyond length stay 0).
int32_t mwApx_DecodeHeaderAnyLength(const void* data, int64_t length, ApxHeaderInfo* info);

// The parse steps: 0, -1 when too short, -2 for a wrong signature or marker.
int32_t mwApx_ReadVersion(const uint8_t* data, int64_t length, ApxHeaderInfo* info);
int32_t mwApx_ParseBasicHeader(const uint8_t* data, int64_t length, ApxHeaderInfo* info);
int32_t mwApx_ReadCutoff(const uint8_t* data, int64_t length, ApxHeaderInfo* info);
int32_t mwApx_ReadHistories(const uint8_t* data, int64_t length, ApxHeaderInfo* info);
int32_t mwApx_ReadLoop(const uint8_t* data, int64_t length, ApxHeaderInfo* info);
int32_t mwApx_ReadAinf(const uint8_t* data, int64_t length, ApxHeaderInfo* info);

// The decoder state of one stream.
struct ApxDecoder {
  float history_f1[MW_APX_MAX_CHANNELS];
  float history_f2[MW_APX_MAX_CHANNELS];
  int16_t channels;
  int16_t key_value;
  int16_t key_multiplier;
  int16_t key_increment;
  int16_t coefficient1;  // scale 4096
  int16_t coefficient2;
  int16_t history1[MW_APX_MAX_CHANNELS];
  int16_t history2[MW_APX_MAX_CHANNELS];
};

void mwApxDec_Clear(ApxDecoder* decoder);
// 0, or -2 for 0 or more than 8 channels (the decoder keeps its count).
int32_t mwApxDec_SetNumChannels(ApxDecoder* decoder, int32_t channels);
void mwApxDec_SetKey(ApxDecoder* decoder, int16_t value, int16_t multiplier, int16_t increment);
void mwApxDec_GetKey(const ApxDecoder* decoder, int16_t* value, int16_t* multiplier,
                     int16_t* increment);
// The key after one channel block: (multiplier x value + increment) & 0x7FFF.
int16_t mwApxDec_NextKey(int16_t value, int16_t multiplier, int16_t increment);
// The key after n channel blocks (computed in O(log n) steps).
int16_t mwApxDec_AdvanceKey(int16_t value, int16_t multiplier, int16_t increment, int64_t n);
// Predictor from the cutoff frequency and sampling rate (both above 0; else
// both coefficients 0).
void mwApxDec_SetCoefficients(ApxDecoder* decoder, int32_t cutoff, int32_t rate);
// Integer history and the float one as value / 32767.
void mwApxDec_SetHistory(ApxDecoder* decoder, int32_t channel, int16_t previous,
                         int16_t before_previous);
void mwApxDec_SetFloatHistory(ApxDecoder* decoder, int32_t channel, float previous,
                              float before_previous);

// Decodes whole 32-sample steps: min(length / (18 x channels), capacity / 32,
// (wanted + 31) / 32) of them, stopping at an end block. Returns the samples
// per channel decoded and sets consumed; outputs[c] receives channel c.
// channels must equal the decoder's (else 0, and the float form reports
// "E05122202A").
int32_t mwApxDec_DecodeInt16(ApxDecoder* decoder, int32_t wanted, const uint8_t* data,
                             int64_t length, int64_t* consumed, int32_t channels,
                             int16_t* const* outputs, int32_t capacity);
int32_t mwApxDec_DecodeFloat(ApxDecoder* decoder, int32_t wanted, const uint8_t* data,
                             int64_t length, int64_t* consumed, int32_t channels,
                             float* const* outputs, int32_t capacity);

// The version text recorded by every header parse.
const char* mwApx_GetVersionString();
