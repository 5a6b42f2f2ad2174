#pragma once
// Codec plug-ins: every compressed audio format is decoded through one table
// of eleven operations, so the engine's voices and the movie player's audio
// side decode HQA, APX and raw PCM alike. A slot may be null; operations
// return 0 on success and a negative code on failure:
//   -2 bad or incomplete header, -3 bad arguments or too small a work area
//   (also a channel count of 0 or above 8), -4 unsupported raw PCM format,
//   -5 decoder creation failure.
//
// Decoding takes the input as two pieces that together form the data (a
// ring buffer may wrap) and writes float samples into one buffer per
// channel. The caller feeds the stream in order; for a looping stream it
// feeds again from the loop start byte once a decode call has returned at
// the loop end (the information record gives both byte offsets).
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/base/mw_types.h"

inline constexpr int32_t MW_CODEC_MAX_CHANNELS = 8;

// Configuration: version word, channels (work is sized from it), rate.
struct MwCodecConfig {
  int32_t version;
  int32_t channels;
  int32_t sampling_rate;
};

// What a header analysis finds.
struct MwCodecInfo {
  int32_t format;  // MW_AURA_FORMAT_*
  int32_t channels;
  int32_t sampling_rate;
  int32_t total_samples;
  int32_t header_size;
  int32_t bit_rate;   // bits per second
  int32_t loop_flag;  // -1 looped, 0 not
  int32_t loop_start_byte;
  int32_t loop_end_byte;
  int32_t loop_start_sample;
  int32_t loop_end_sample;
  int32_t one;  // always 1
  float volume;
  int32_t header_size2;
  int32_t block_size;  // bytes
  int32_t samples_per_block;
  int32_t seek_granularity;  // samples
};

// Key record: HQA substitution table, APX key triple, and a count that
// makes the record present when above 0.
struct MwCodecKey {
  uint8_t hqa_table[256];
  int16_t apx_start;
  int16_t apx_multiplier;
  int16_t apx_increment;
  int16_t count;
};

using MwCodecHandle = void*;

struct MwCodecInterface {
  int32_t (*get_version)(const char** text);
  int32_t (*analyze_header)(const void* data, int32_t size, int32_t a, int32_t b, MwCodecInfo* info,
                            int32_t* needed);
  int32_t (*calculate_work_size)(const MwCodecConfig* config, int32_t* size);
  int32_t (*create)(const MwCodecConfig* config, void* work, int32_t size, MwCodecHandle* handle);
  int32_t (*destroy)(MwCodecHandle handle);
  int32_t (*decode)(MwCodecHandle handle, const void* piece1, int32_t length1, const void* piece2,
                    int32_t length2, float* const* buffers, int32_t capacity, int32_t* consumed,
                    int32_t* produced);
  int32_t (*set_start_position)(MwCodecHandle handle, int64_t start_sample);
  int32_t (*reset)(MwCodecHandle handle);
  int32_t (*reserved)(MwCodecHandle handle);
  int32_t (*ignore_loop)(MwCodecHandle handle);
  int32_t (*set_key)(MwCodecHandle handle, const MwCodecKey* key);
};

// An instance in caller memory: the interface, the handle, then the
// plug-in's work.
struct MwCodec {
  const MwCodecInterface* codec;
  MwCodecHandle handle;
};

// Forwarding operations.
int32_t mwCodec_AnalyzeHeader(const MwCodecInterface* codec, const void* data, int32_t size,
                              int32_t a, int32_t b, MwCodecInfo* info, int32_t* needed);
// The plug-in's size rounded up to 8, plus 16 for the instance.
int32_t mwCodec_CalculateWorkSize(const MwCodecInterface* codec, const MwCodecConfig* config,
                                  int32_t* size);
int32_t mwCodec_Create(const MwCodecInterface* codec, const MwCodecConfig* config, void* work,
                       int32_t size, MwCodec** instance);
int32_t mwCodec_Destroy(MwCodec* instance);
int32_t mwCodec_Decode(MwCodec* instance, const void* piece1, int32_t length1, const void* piece2,
                       int32_t length2, float* const* buffers, int32_t capacity, int32_t* consumed,
                       int32_t* produced);
// Each -1 when the plug-in has no such slot.
int32_t mwCodec_SetIgnoreLoop(MwCodec* instance);
int32_t mwCodec_Reset(MwCodec* instance);
int32_t mwCodec_SetKey(MwCodec* instance, const MwCodecKey* key);
int32_t mwCodec_SetStartPosition(MwCodec* instance, int64_t start_sample);

// The plug-ins.
int32_t mwHqaCodec_GetInterface(const MwCodecInterface** codec);
int32_t mwApxCodec_GetInterface(const MwCodecInterface** codec);
// -3 for a null out pointer.
int32_t mwRawPcmCodec_GetInterface(const MwCodecInterface** codec);
// Format 0: 16-bit signed samples; any other: 32-bit floats (decoding only
// takes 0 and 1, others give -4). Channels 1..8.
int32_t mwRawPcmCodec_SetFormat(MwCodecHandle handle, int32_t format, int32_t channels,
                                int32_t rate);

// Registers the HQA and raw PCM plug-ins in the engine's decoder registry
// (the engine does it when it is initialised).
void mwCodec_RegisterEngineCodecs();
