#pragma once
// Movie audio codecs: turn a track's UMF chunks into PCM, one output joint
// per channel. Two codecs share one table: MwAapx decodes APX itself,
// MwAplugin drives an audio engine codec plug-in (HQA). Both take one chunk
// at a time from line 1 of the track's input joint and give it back on line
// 0 when done; each output joint (a ring buffer) gives free space on line 0
// and takes the decoded samples on line 1.
//
// A step that finds too little free space in any output leaves the input
// chunk where it was and does nothing else. A damaged chunk (a payload that
// does not lie within the chunk) is given back without output; a header the
// codec cannot play (no channels, more than 8, or more than the outputs)
// puts it in the error status.
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_sj.h"

enum : int32_t {
  MW_MV_AUDIO_STOPPED = 0,
  MW_MV_AUDIO_HEADER_WANTED = 1,
  MW_MV_AUDIO_DECODING = 2,
  MW_MV_AUDIO_ENDED = 3,  // input ended and consumed
  MW_MV_AUDIO_ERROR = 4,
};

// Shared between a codec instance and its owner (the audio decoder front
// end, mwadec.h, embeds it and hands the codec a pointer to it).
struct MovieAudioIo {
  MwHeapInterface* heap;  // the owner's heap
  MwSj* input;            // chunk list of UMF chunks (of one track, or shared by several)
  MwSj** outputs;         // one ring buffer per channel
  int32_t input_end;      // 1 once no more input will come
  // Called by MwAapx with each data chunk before it is decoded.
  void (*chunk_callback)(const SjChunk* chunk, void* user);
  void* user;
};

// Codec kind 1 is the HQA plug-in (the only one MwAplugin takes).
struct MovieAudioCodecConfig {
  int32_t kind;
  int32_t sampling_rate;
  int32_t channels;
  int32_t float_output;  // 1: 32-bit float samples, 0: 16-bit
  MovieAudioIo* io;
};

// What the owner knows of a stream from the movie's header tables.
struct MovieAudioStreamRecord {
  int32_t sampling_rate;
  int32_t channels;
  int32_t total_samples;
  int32_t reserved;
  const uint8_t* header;  // the codec's header bytes (MwAplugin)
  int32_t header_length;
};

struct MovieAudioCodecInterface {
  void* reserved0;
  void* reserved1;
  int32_t (*calculate_work_size)(const MovieAudioCodecConfig* config);
  void* (*create)(MwHeapInterface* heap, const MovieAudioCodecConfig* config);
  void (*destroy)(void* instance);
  int32_t (*get_status)(void* instance);
  void (*execute)(void* instance);
  void (*start)(void* instance);
  void (*stop)(void* instance);
  void (*restart)(void* instance);
  int32_t (*set_format)(void* instance, const MovieAudioStreamRecord* record);
};

const MovieAudioCodecInterface* mwAapx_GetInterface();
const MovieAudioCodecInterface* mwAplugin_GetInterface();

// MwAapx: without a header chunk the owner may give the format (status 1
// only): a version-4 stream of the given channels, rate and total, cutoff
// 500 Hz, silent histories. 1 on success, 0 when refused.
int32_t mwAapx_SetFormat(void* instance, const MovieAudioStreamRecord* record);
// MwAplugin: feeds the record's header bytes to the plug-in; 1 on success.
int32_t mwAplugin_SetHeader(void* instance, const MovieAudioStreamRecord* record);
