#pragma once
// The audio manager's records, for its tests and the core player.
#include "middleware/mware/reel/mwadec.h"
#include "middleware/mware/reel/mwmvply_amng.h"

struct MwMvPlyAdec {
  uint32_t signature;  // MW_MV_PLY_AUDIO_SIGNATURE
  int32_t track;       // the UMF channel number of the track's chunks
  MwAdec* adec;
  int32_t channels;
  int32_t sampling_rate;
  int32_t output_samples;  // PCM ring length in samples per channel
  uint32_t chunk_samples;  // the most samples one chunk may write (the rings' extra area)
  int32_t apx;             // the track is APX (else HQA)
  MwSj* input;             // the manager's input joint
  MwSj* outputs[MW_ADEC_MAX_CHANNELS];
  uint32_t output_sizes[MW_ADEC_MAX_CHANNELS];
  int32_t supply_ended;
  int32_t data_seen;
  MwHeapInterface* heap;
};

struct MwMvPlyAmng {
  MwMvPlyAdec* decoders[MW_MV_PLY_AUDIO_OUTPUTS];
  int32_t num_decoders;
  MwSj* input;
  int32_t routing_limit;
  MwMvPlyAmngHeaderFunc header_callback;
  void* header_user;
  int32_t bytes_per_sample;  // of the PCM rings, fixed at creation
};
