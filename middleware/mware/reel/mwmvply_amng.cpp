#include "middleware/mware/reel/mwmvply_amng.h"

#include <algorithm>
#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/reel/mwmv_header.h"
#include "middleware/mware/reel/mwmvply_amng_internal.h"
#include "middleware/mware/reel/mwumf.h"

namespace {

constexpr int32_t kAmngRoutingLimit = 2;
constexpr int32_t kAmngNodesPerTrack = 64;
constexpr uint32_t kAmngExtraSamples = 2112;
// The largest PCM ring (samples per channel) a track may ask for.
constexpr uint32_t kAmngMaxOutputSamples = 1u << 22;

int32_t AmngInputNodes(const MwMvMovieInfo* info) {
  const uint32_t n =
      info != nullptr ? std::min<uint32_t>(info->num_audio, MW_MV_MAX_AUDIO_TRACKS) : 0u;
  return kAmngNodesPerTrack * static_cast<int32_t>(n == 0 ? 1 : n);
}

int32_t AmngBytesPerSample(const MwMvPlyAudioHost* host) {
  return host != nullptr && host->float_output != 0 ? 4 : 2;
}

void AmngFail(MwMvPlyAudioHost* host, const char* text) {
  mwErr_Notify(MW_ERR_LEVEL_ERROR, text);
  if (host != nullptr) host->error = 1;
}

// PCM ring of one channel: B x L bytes, with an extra area for the codec's
// writes that run past the end. A codec writes one chunk's PCM in one run:
// the ring must hold a whole chunk's samples, and the extra area must take
// them wherever the write position stands, or the codec would wait for
// room that never comes. The most samples one chunk can carry follow from
// the track's largest chunk (an APX block is 18 bytes a channel for 32
// samples; the HQA plug-in writes at most 1,024 samples a chunk).
struct AmngRingSize {
  uint32_t buffer;
  uint32_t extra;
};
bool AmngRing(int32_t bytes_per_sample, const MwMvAudioInfo& track, AmngRingSize* size) {
  if (track.output_buffer_samples == 0 || track.num_channels == 0) return false;
  const uint64_t chunk =
      track.codec == MW_MV_HQA_CODEC
          ? 1024u
          : (uint64_t{track.max_chunk_size} / (18u * track.num_channels) + 1u) * 32u;
  const uint64_t samples = std::max<uint64_t>(track.output_buffer_samples, chunk);
  if (samples > kAmngMaxOutputSamples) return false;
  const uint64_t extra = std::min<uint64_t>(samples, std::max<uint64_t>(kAmngExtraSamples, chunk));
  const uint32_t b = static_cast<uint32_t>(bytes_per_sample);
  size->buffer = b * static_cast<uint32_t>(samples);
  size->extra = b * static_cast<uint32_t>(extra);
  return true;
}

bool AmngEmpty(const SjChunk& c) { return c.data == nullptr || c.size == 0; }

MwMvPlyAdec* AmngDecoder(const MwMvPlyAmng* m, int32_t k) {
  if (m == nullptr || k < 0 || k >= MW_MV_PLY_AUDIO_OUTPUTS) return nullptr;
  return m->decoders[k];
}

const MwMvAudioInfo* AmngTrack(const MwMvPlyAudioHost* host, int32_t t) {
  if (host == nullptr || host->info == nullptr || t < 0 || t >= MW_MV_MAX_AUDIO_TRACKS)
    return nullptr;
  return &host->info->audio[t];
}

// Releases a chunk that cannot be routed. A chunk whose head promises more
// bytes than it has was split at the end of the input ring: the piece that
// follows it on the line is its rest and goes too.
void AmngDropDamaged(MwSj* input, SjChunk* chunk) {
  uint32_t signature = 0, size = 0;
  mwUmf_ReadSignatureAndSize(chunk->data, chunk->size, &signature, &size);
  const uint64_t whole = uint64_t{size} + 8;
  mwSj_PutChunk(input, 0, chunk);
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121520M:Damaged audio chunk is skipped.");
  if (whole <= chunk->size) return;
  SjChunk rest;
  mwSj_GetChunk(input, 1, MW_SJ_ALL, &rest);
  if (AmngEmpty(rest)) return;
  if (rest.size == whole - chunk->size)
    mwSj_PutChunk(input, 0, &rest);
  else
    mwSj_UngetChunk(input, 1, &rest);
}

// Routes one data chunk (already given back to the front of line 1): 1
// when the step ends, 2 when it goes on.
int32_t AmngRoute(MwMvPlyAmng* m, SjChunk* chunk, uint8_t channel, int64_t payload,
                  int32_t* counters) {
  for (int32_t k = 0; k < MW_MV_PLY_AUDIO_OUTPUTS; ++k) {
    MwMvPlyAdec* d = m->decoders[k];
    if (d == nullptr || d->track != channel) continue;
    d->data_seen = 1;
    // An APX chunk larger than the track's header promised would never find
    // room in the rings.
    const bool too_large =
        d->apx != 0 && payload / (18 * d->channels) * 32 > static_cast<int64_t>(d->chunk_samples);
    if (too_large)
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121521M:Audio chunk larger than the output buffer.");
    // A decoder in error takes nothing more: its chunks are released so
    // that they do not hold up the other tracks and the input.
    if (too_large || mwAdec_GetStatus(d->adec) == MW_MV_AUDIO_ERROR) {
      mwSj_PutChunk(m->input, 0, chunk);
    } else {
      mwSj_UngetChunk(m->input, 1, chunk);
      mwAdec_Execute(d->adec);
    }
    ++counters[k];
    bool all = true, any = false;
    for (int32_t i = 0; i < MW_MV_PLY_AUDIO_OUTPUTS; ++i) {
      if (counters[i] >= m->routing_limit + 1) any = true;
      if (counters[i] < m->routing_limit) all = false;
    }
    return any || all ? 1 : 2;
  }
  mwSj_PutChunk(m->input, 0, chunk);
  return 2;
}

// The seek target in seconds is later than the chunk: the chunk is not
// needed.
bool AmngBeforeSeek(const MwMvPlyAudioHost* host, const UmfChunkHeader& head) {
  const uint32_t rate = host->info != nullptr ? host->info->video.framerate : 0;
  if (rate == 0 || head.ticks_per_second == 0) return false;
  const float target = static_cast<float>(host->seek_frame) * 1000.0f / static_cast<float>(rate);
  return target > static_cast<float>(head.time) / static_cast<float>(head.ticks_per_second);
}

bool AmngRingHolds(MwSj* sj) { return mwSj_GetDataSize(sj, 1) > 0; }

// How many samples output k can hand out for n channels; -1 after a report.
int32_t AmngAvailable(MwMvPlyAmng* m, int32_t k, MwMvPlyAudioHost* host, int32_t n,
                      const char* too_many) {
  MwMvPlyAdec* d = AmngDecoder(m, k);
  if (d == nullptr || n <= 0) return 0;
  if (n > d->channels) {
    // The count goes with the report as its value.
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, too_many, static_cast<uintptr_t>(n));
    if (host != nullptr) host->error = 1;
    return -1;
  }
  if (host == nullptr || host->stop_requested != 0 ||
      (host->status != MW_MV_PLY_STATUS_READY && host->status != MW_MV_PLY_STATUS_PLAYING))
    return 0;
  uint32_t least = UINT32_MAX;
  for (int32_t c = 0; c < n; ++c) least = std::min(least, mwSj_GetDataSize(d->outputs[c], 1));
  return static_cast<int32_t>(least / static_cast<uint32_t>(m->bytes_per_sample));
}

// Copies `samples` samples of PCM from the ring (in the ring's format) into
// the caller's buffer (in the caller's format).
void AmngCopy(uint8_t* to, int32_t to_bytes, const uint8_t* from, int32_t from_bytes,
              uint32_t samples) {
  if (to_bytes == from_bytes) {
    std::memcpy(to, from, static_cast<size_t>(samples) * static_cast<size_t>(to_bytes));
    return;
  }
  for (uint32_t i = 0; i < samples; ++i) {
    if (to_bytes == 2) {
      float v;
      std::memcpy(&v, from + size_t{i} * 4, 4);
      const int16_t s = static_cast<int16_t>(std::clamp(v * 32768.0f, -32768.0f, 32767.0f));
      std::memcpy(to + size_t{i} * 2, &s, 2);
    } else {
      int16_t s;
      std::memcpy(&s, from + size_t{i} * 2, 2);
      const float v = static_cast<float>(s) / 32768.0f;
      std::memcpy(to + size_t{i} * 4, &v, 4);
    }
  }
}

int32_t AmngTake(MwMvPlyAmng* m, int32_t k, MwMvPlyAudioHost* host, int32_t n, void* const* buffers,
                 int32_t to_bytes, int32_t wanted, MwMvPlyAudioResult* result,
                 const char* too_many) {
  if (n <= 0 || buffers == nullptr) return 0;
  const int32_t available = AmngAvailable(m, k, host, n, too_many);
  const int32_t a = std::min(wanted, available);
  if (a <= 0) return 0;
  MwMvPlyAdec* d = m->decoders[k];
  const uint32_t from_bytes = static_cast<uint32_t>(m->bytes_per_sample);
  for (int32_t c = 0; c < n; ++c) {
    auto* to = static_cast<uint8_t*>(buffers[c]);
    uint32_t left = static_cast<uint32_t>(a);
    // A wrap of the ring takes two chunks; the loop is bounded by the
    // samples the ring was found to hold.
    for (int32_t pieces = 0; left > 0 && pieces < 4; ++pieces) {
      SjChunk chunk;
      mwSj_GetChunk(d->outputs[c], 1, left * from_bytes, &chunk);
      if (AmngEmpty(chunk)) break;
      const uint32_t samples = chunk.size / from_bytes;
      AmngCopy(to, to_bytes, chunk.data, static_cast<int32_t>(from_bytes), samples);
      to += size_t{samples} * static_cast<uint32_t>(to_bytes);
      left -= samples;
      mwSj_PutChunk(d->outputs[c], 0, &chunk);
    }
  }
  if (result != nullptr) *result = MwMvPlyAudioResult{n, a, d->sampling_rate};
  return a;
}

}  // namespace

int32_t mwMvPlyAudioHost_RegisterOutput(MwMvPlyAudioHost* host, MwSj* sj, uint32_t signature,
                                        int32_t channel) {
  if (host == nullptr || host->dmx == nullptr) return 0;
  if (host->num_dmx_outputs >= MW_MV_PLY_DMX_OUTPUTS) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E05063025M:Can't entry output sj to demux more than limit.");
    return 0;
  }
  mwUmfDmx_SetOutputSj(host->dmx, host->num_dmx_outputs++, sj, signature, channel);
  return 1;
}

int32_t mwMvPlyAmng_CalculateWorkSize(const MwMvMovieInfo* info) {
  const size_t input =
      mwSjUni_CalculateWorkSize(0, AmngInputNodes(info), &MW_SJ_DEFAULT_ALLOC_CONFIG);
  return static_cast<int32_t>(input + sizeof(MwMvPlyAmng) +
                              mwHeap_CalculateBlockOverhead(alignof(MwMvPlyAmng)));
}

int32_t mwMvPlyAmng_CalculateTrackWorkSize(const MwMvPlyAudioHost* host,
                                           const MwMvAudioInfo* track) {
  if (track == nullptr || track->num_channels == 0 || track->num_channels > MW_ADEC_MAX_CHANNELS)
    return 0;
  const int32_t b = AmngBytesPerSample(host);
  AmngRingSize ring{};
  if (!AmngRing(b, *track, &ring)) return 0;
  const int32_t channels = static_cast<int32_t>(track->num_channels);
  const MovieAudioCodecConfig params{track->codec == MW_MV_HQA_CODEC ? MW_ADEC_KIND_HQA : 0,
                                     static_cast<int32_t>(track->sampling_rate), channels,
                                     host != nullptr ? host->float_output : 0, nullptr};
  const int64_t total =
      int64_t{mwAdec_CalculateWorkSize(&params)} + static_cast<int64_t>(sizeof(MwMvPlyAdec)) +
      static_cast<int64_t>(mwHeap_CalculateBlockOverhead(alignof(MwMvPlyAdec))) +
      int64_t{channels} * static_cast<int64_t>(mwSjRbf_CalculateWorkSize(
                              ring.buffer, ring.extra, 4, &MW_SJ_DEFAULT_ALLOC_CONFIG));
  return total > INT32_MAX ? 0 : static_cast<int32_t>(total);
}

MwMvPlyAmng* mwMvPlyAmng_Create(MwMvPlyAudioHost* host, MwHeapInterface* heap,
                                const MwMvMovieInfo* info) {
  auto* m = heap == nullptr ? nullptr
                            : static_cast<MwMvPlyAmng*>(mwHeap_AllocateFront(
                                  heap, static_cast<int64_t>(sizeof(MwMvPlyAmng)),
                                  "MwMvPly: MwMvPlyAmngObj", alignof(MwMvPlyAmng)));
  if (m == nullptr) {
    AmngFail(host, "E07090701M:Can't allocate MwMvPlyAmng handle");
    return nullptr;
  }
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->routing_limit = kAmngRoutingLimit;
  m->bytes_per_sample = AmngBytesPerSample(host);
  m->input = mwSjUni_Create(heap, 0, AmngInputNodes(info));
  if (m->input == nullptr) {
    AmngFail(host, "E05063016M:Can't create SJ for input audio.");
    mwMvPlyAmng_Destroy(m, heap);
    return nullptr;
  }
  return m;
}

void mwMvPlyAmng_Destroy(MwMvPlyAmng* manager, MwHeapInterface* heap) {
  if (manager == nullptr) return;
  for (int32_t k = 0; k < MW_MV_PLY_AUDIO_OUTPUTS; ++k) mwMvPlyAmng_DetachTrack(manager, k);
  mwSj_Destroy(manager->input);
  mwHeap_Free(heap, manager);
}

int32_t mwMvPlyAmng_AttachTrack(MwMvPlyAmng* manager, MwMvPlyAudioHost* host, MwHeapInterface* heap,
                                int32_t track, int32_t output) {
  const MwMvAudioInfo* info = AmngTrack(host, track);
  if (manager == nullptr || heap == nullptr || output < 0 || output >= MW_MV_PLY_AUDIO_OUTPUTS ||
      info == nullptr || info->num_channels == 0)
    return 0;
  mwMvPlyAmng_DetachTrack(manager, output);
  if (info->num_channels > MW_ADEC_MAX_CHANNELS) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E05063014M:Can't create Audio decoder.");
    return 0;
  }
  auto* d = static_cast<MwMvPlyAdec*>(
      mwHeap_AllocateFront(heap, static_cast<int64_t>(sizeof(MwMvPlyAdec)),
                           "MwMvPly: MwMvPlyAdecObj", alignof(MwMvPlyAdec)));
  if (d == nullptr) {
    AmngFail(host, "E07090702M:Can't allocate MwMvPlyAdec handle.");
    return 0;
  }
  std::memset(static_cast<void*>(d), 0, sizeof *d);
  manager->decoders[output] = d;
  ++manager->num_decoders;
  d->signature = MW_MV_PLY_AUDIO_SIGNATURE;
  d->track = track;
  d->heap = heap;
  d->channels = static_cast<int32_t>(info->num_channels);
  d->sampling_rate = static_cast<int32_t>(std::min<uint32_t>(info->sampling_rate, INT32_MAX));
  const MovieAudioCodecConfig params{info->codec == MW_MV_HQA_CODEC ? MW_ADEC_KIND_HQA : 0,
                                     d->sampling_rate, d->channels,
                                     manager->bytes_per_sample == 4 ? 1 : 0, nullptr};
  d->adec = mwAdec_Create(heap, &params);
  if (d->adec == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E05063014M:Can't create Audio decoder.");
    mwMvPlyAmng_DetachTrack(manager, output);
    return 0;
  }
  d->input = manager->input;
  AmngRingSize ring{};
  const bool sized = AmngRing(manager->bytes_per_sample, *info, &ring);
  d->output_samples =
      static_cast<int32_t>(ring.buffer / static_cast<uint32_t>(manager->bytes_per_sample));
  d->chunk_samples = ring.extra / static_cast<uint32_t>(manager->bytes_per_sample);
  d->apx = info->codec != MW_MV_HQA_CODEC ? 1 : 0;
  for (int32_t c = 0; c < d->channels; ++c) {
    d->outputs[c] =
        sized ? mwSjRbf_Create(heap, ring.buffer, ring.extra, 4, "MwMvPly: AoutBuf") : nullptr;
    if (d->outputs[c] == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E05063018M:Can't create SJ for output audio.");
      mwMvPlyAmng_DetachTrack(manager, output);
      return 0;
    }
    d->output_sizes[c] = ring.buffer;
  }
  mwAdec_SetInputSj(d->adec, d->input);
  for (int32_t c = 0; c < d->channels; ++c) mwAdec_SetOutputSj(d->adec, c, d->outputs[c]);
  return 1;
}

void mwMvPlyAmng_DetachTrack(MwMvPlyAmng* manager, int32_t output) {
  MwMvPlyAdec* d = AmngDecoder(manager, output);
  if (d == nullptr) return;
  mwAdec_Destroy(d->adec);
  for (MwSj*& o : d->outputs) {
    mwSj_Destroy(o);
    o = nullptr;
  }
  mwHeap_Free(d->heap, d);
  manager->decoders[output] = nullptr;
  --manager->num_decoders;
}

void mwMvPlyAmng_Start(MwMvPlyAmng* manager, MwMvPlyAudioHost* host) {
  if (manager == nullptr) return;
  mwMvPlyAudioHost_RegisterOutput(host, manager->input, MW_MV_PLY_AUDIO_SIGNATURE, -1);
  for (MwMvPlyAdec* d : manager->decoders) {
    if (d == nullptr) continue;
    d->supply_ended = 0;
    if (d->input == nullptr)
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E05063023M:Don't have input SJ for Audio decoder.");
    mwAdec_Start(d->adec);
    if (host != nullptr && host->seek_frame > 0) {
      const MwMvAudioInfo* t = AmngTrack(host, d->track);
      MovieAudioStreamRecord record{
          d->sampling_rate,
          d->channels,
          static_cast<int32_t>(std::min<uint32_t>(t != nullptr ? t->total_samples : 0, INT32_MAX)),
          0,
          nullptr,
          0};
      if (d->track < MW_MV_PLY_HQA_HEADERS) {
        record.header = host->hqa_headers[d->track];
        record.header_length = host->hqa_header_sizes[d->track];
      }
      mwAdec_SetFormat(d->adec, &record);
    }
  }
}

void mwMvPlyAmng_Execute(MwMvPlyAmng* manager, MwMvPlyAudioHost* host) {
  if (manager == nullptr || host == nullptr) return;
  int32_t counters[MW_MV_PLY_AUDIO_OUTPUTS] = {};
  // Every pass either ends the step or takes a chunk off line 1 for good
  // (released) or for a decoder; a decoder that keeps its chunk ends the step
  // through its counter.
  for (;;) {
    SjChunk chunk;
    mwSj_GetChunk(manager->input, 1, MW_SJ_ALL, &chunk);
    if (AmngEmpty(chunk)) break;
    if (chunk.size < static_cast<uint32_t>(MW_UMF_HEAD_SIZE)) {
      mwSj_PutChunk(manager->input, 0, &chunk);
      continue;
    }
    UmfChunkHeader head;
    int64_t length = 0;
    if (mwUmf_GetChunkHeader(chunk.data, chunk.size, &head) == 0 ||
        mwUmf_GetPayload(chunk.data, chunk.size, &length) == nullptr) {
      AmngDropDamaged(manager->input, &chunk);
      continue;
    }
    if (head.payload_type == MW_UMF_PAYLOAD_HEADER) {
      if (manager->header_callback != nullptr &&
          manager->header_callback(manager->header_user, chunk.data, chunk.size) != 1) {
        mwSj_UngetChunk(manager->input, 1, &chunk);
        return;
      }
      mwSj_PutChunk(manager->input, 0, &chunk);
    } else if (head.payload_type == MW_UMF_PAYLOAD_DATA) {
      if (host->seek_frame > 0 && host->audio_at_seek == 0) {
        if (AmngBeforeSeek(host, head)) {
          mwSj_PutChunk(manager->input, 0, &chunk);
          continue;
        }
        host->audio_at_seek = 1;
      }
      if (AmngRoute(manager, &chunk, head.channel, length, counters) == 1) return;
    } else if (head.payload_type == MW_UMF_PAYLOAD_SECTION_END) {
      for (MwMvPlyAdec* d : manager->decoders) {
        if (d == nullptr || d->track != head.channel || d->data_seen == 0) continue;
        mwAdec_Restart(d->adec);
        d->data_seen = 0;
      }
      mwSj_PutChunk(manager->input, 0, &chunk);
    } else {
      mwSj_PutChunk(manager->input, 0, &chunk);
    }
  }
  for (MwMvPlyAdec* d : manager->decoders) {
    if (d != nullptr && d->supply_ended != 0 && mwAdec_GetStatus(d->adec) != MW_MV_AUDIO_ERROR)
      mwAdec_Execute(d->adec);
  }
}

void mwMvPlyAmng_Stop(MwMvPlyAmng* manager) {
  if (manager == nullptr) return;
  for (MwMvPlyAdec* d : manager->decoders)
    if (d != nullptr) mwAdec_Stop(d->adec);
}

void mwMvPlyAmng_TermSupply(MwMvPlyAmng* manager) {
  if (manager == nullptr) return;
  for (MwMvPlyAdec* d : manager->decoders) {
    if (d == nullptr) continue;
    d->supply_ended = 1;
    mwAdec_SetInputEnd(d->adec);
  }
}

void mwMvPlyAmng_Reset(MwMvPlyAmng* manager) {
  if (manager == nullptr) return;
  mwSj_Reset(manager->input);
  for (MwMvPlyAdec* d : manager->decoders) {
    if (d == nullptr) continue;
    for (MwSj* o : d->outputs) mwSj_Reset(o);
  }
}

void mwMvPlyAmng_SetHeaderCallback(MwMvPlyAmng* manager, MwMvPlyAmngHeaderFunc function,
                                   void* user) {
  if (manager == nullptr) return;
  manager->header_callback = function;
  manager->header_user = user;
}

void mwMvPlyAmng_SetDecoderCallback(MwMvPlyAmng* manager,
                                    void (*function)(const SjChunk* chunk, void* user), void* user,
                                    int32_t output) {
  MwMvPlyAdec* d = AmngDecoder(manager, output);
  if (d != nullptr) mwAdec_SetCallback(d->adec, function, user);
}

int32_t mwMvPlyAmng_HasData(const MwMvPlyAmng* manager, int32_t output) {
  MwMvPlyAdec* d = AmngDecoder(manager, output);
  if (d == nullptr) return 0;
  return d->data_seen != 0 || AmngRingHolds(d->outputs[0]) ? 1 : 0;
}

int32_t mwMvPlyAmng_IsTrackEnded(const MwMvPlyAmng* manager, int32_t output) {
  MwMvPlyAdec* d = AmngDecoder(manager, output);
  if (d == nullptr) return 1;
  return mwAdec_GetStatus(d->adec) == MW_MV_AUDIO_ENDED && !AmngRingHolds(d->outputs[0]) ? 1 : 0;
}

int32_t mwMvPlyAmng_IsAllEnded(const MwMvPlyAmng* manager) {
  if (manager == nullptr) return 1;
  for (int32_t k = 0; k < MW_MV_PLY_AUDIO_OUTPUTS; ++k) {
    if (manager->decoders[k] != nullptr && mwMvPlyAmng_IsTrackEnded(manager, k) == 0) return 0;
  }
  return 1;
}

int32_t mwMvPlyAmng_HasFailed(const MwMvPlyAmng* manager) {
  if (manager == nullptr) return 0;
  for (MwMvPlyAdec* d : manager->decoders)
    if (d != nullptr && mwAdec_GetStatus(d->adec) == MW_MV_AUDIO_ERROR) return 1;
  return 0;
}

int32_t mwMvPlyAmng_IsReady(const MwMvPlyAmng* manager, const MwMvPlyAudioHost* host) {
  if (manager == nullptr) return 1;
  const bool input_ended = host != nullptr && host->input_ended != 0;
  for (MwMvPlyAdec* d : manager->decoders) {
    if (d == nullptr) continue;
    const int32_t status = mwAdec_GetStatus(d->adec);
    if (status == MW_MV_AUDIO_STOPPED || status == MW_MV_AUDIO_HEADER_WANTED) return 0;
    // Eight 1/60-second periods, or a full ring when the ring is shorter.
    const uint32_t wanted = std::min(static_cast<uint32_t>(d->sampling_rate) / 60u *
                                         static_cast<uint32_t>(manager->bytes_per_sample) * 8u,
                                     d->output_sizes[0]);
    if (!input_ended && mwSj_GetDataSize(d->outputs[0], 1) < wanted) return 0;
  }
  return 1;
}

int32_t mwMvPlyAmng_GetNumSamples(MwMvPlyAmng* manager, int32_t output, MwMvPlyAudioHost* host,
                                  int32_t channels) {
  const int32_t n = AmngAvailable(manager, output, host, channels,
                                  "E05063038M:Requested audio channel number is too many");
  return n < 0 ? 0 : n;
}

int32_t mwMvPlyAmng_GetSamples16(MwMvPlyAmng* manager, int32_t output, MwMvPlyAudioHost* host,
                                 int32_t channels, int16_t* const* buffers, int32_t wanted,
                                 MwMvPlyAudioResult* result) {
  void* to[MW_ADEC_MAX_CHANNELS] = {};
  for (int32_t c = 0; buffers != nullptr && c < std::min(channels, MW_ADEC_MAX_CHANNELS); ++c)
    to[c] = buffers[c];
  return AmngTake(manager, output, host, channels, buffers != nullptr ? to : nullptr, 2, wanted,
                  result, "E05063028M:Requested audio channel number is too many.");
}

int32_t mwMvPlyAmng_GetSamplesFloat(MwMvPlyAmng* manager, int32_t output, MwMvPlyAudioHost* host,
                                    int32_t channels, float* const* buffers, int32_t wanted,
                                    MwMvPlyAudioResult* result) {
  void* to[MW_ADEC_MAX_CHANNELS] = {};
  for (int32_t c = 0; buffers != nullptr && c < std::min(channels, MW_ADEC_MAX_CHANNELS); ++c)
    to[c] = buffers[c];
  return AmngTake(manager, output, host, channels, buffers != nullptr ? to : nullptr, 4, wanted,
                  result, "E05063028M:Requested audio channel number is too many.");
}
