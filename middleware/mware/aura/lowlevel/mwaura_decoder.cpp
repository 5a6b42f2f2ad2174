#include "middleware/mware/aura/lowlevel/mwaura_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_list.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_workarea.h"

struct MwAuraDecoder {
  MwCodec* codec;
  uint8_t channels;          // the stream's, set with the codec
  uint8_t max_channels;      // what the blocks were laid out for
  uint8_t buffering_factor;  // of the PCM size rule
  uint8_t rate_multiplier;   // 1
  MwAuraBlock blocks[MW_AURA_DECODER_BLOCKS];
  float* pcm;
  int32_t pcm_samples;        // per channel
  int32_t samples_per_block;  // per channel
  int32_t block_limit;        // per-channel samples of one block's area
  MwAuraBlockQueue* input;
  MwAuraBlockQueue* output;
  uint8_t quota[4];
  int32_t delivered;
  uint8_t input_ended;
  uint8_t finished;
  uint8_t error;
  uint8_t active;
  int64_t skip;
  int64_t total_skipped;
  int64_t total_consumed;
  int64_t total_produced;
  int64_t server_steps;  // decode server steps that ran the decoder; never reset
  MwAuraDecoderFilter step_filter;
  void* step_user;
  MwAuraDecoderFilter chunk_filter;
  void* chunk_user;
};

namespace {

constexpr int32_t kDecoderCodecVersion = 0x00020002;
constexpr int32_t kDecoderCodecRate = 48000;
constexpr int32_t kDecoderDeliverMargin = 128;  // samples

// The decode server: created with the first decoder, gone with the last.
struct DecoderServer {
  int32_t users = 0;
  uint8_t* storage = nullptr;
  MwAuraPtrList* list = nullptr;
};
DecoderServer g_decoder_server;

uintptr_t DecoderAlignUp8(uintptr_t p) { return (p + 7) & ~static_cast<uintptr_t>(7); }

bool DecoderServerAcquire() {
  if (g_decoder_server.users == 0) {
    int32_t capacity = mwAura_GetMaxPlayers();
    if (capacity <= 0) capacity = MW_AURA_DEFAULT_VIRTUAL_VOICES;
    const int32_t bytes = mwAuraPtrList_CalculateWorkSize(capacity);
    if (bytes < 0) return false;
    uint8_t* storage = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
    if (storage == nullptr) return false;
    MwWorkArea area;
    mwWorkArea_Init(storage, bytes, &area);
    g_decoder_server.list = mwAuraPtrList_Create(capacity, &area);
    if (g_decoder_server.list == nullptr) {
      delete[] storage;
      return false;
    }
    g_decoder_server.storage = storage;
  }
  ++g_decoder_server.users;
  // The library clears its stages when it finalises; every new decoder puts
  // the decode step back.
  mwAura_SetServerStage(MW_AURA_STAGE_DECODERS, mwAuraDecoder_ExecuteServer);
  return true;
}

void DecoderServerRelease() {
  if (g_decoder_server.users <= 0) return;
  if (--g_decoder_server.users > 0) return;
  mwAura_SetServerStage(MW_AURA_STAGE_DECODERS, nullptr);
  mwAuraPtrList_Destroy(g_decoder_server.list, nullptr, nullptr);
  g_decoder_server.list = nullptr;
  delete[] g_decoder_server.storage;
  g_decoder_server.storage = nullptr;
}

int64_t DecoderPcmBytes(const MwAuraDecoderConfig* config) {
  if (config->buffering_factor <= 0) return 0;
  return int64_t{config->max_channels} *
         mwAuraDecoder_CalculatePcmSamples(config->server_frequency, config->max_channels,
                                           config->max_sampling_rate, config->buffering_factor) *
         static_cast<int64_t>(sizeof(float));
}

bool DecoderConfigValid(const MwAuraDecoderConfig* config) {
  return config != nullptr && config->max_channels >= 1 &&
         config->max_channels <= MW_CODEC_MAX_CHANNELS &&
         (config->buffering_factor <= 0 ||
          mwAuraDecoder_CalculatePcmSamples(config->server_frequency, config->max_channels,
                                            config->max_sampling_rate,
                                            config->buffering_factor) > 0);
}

// Gives taken input blocks back: a used one to its owner (collecting its
// flags), a partly used one to the head of the ready queue. Returns the
// flags of the blocks handed back.
uint32_t DecoderReturnInputs(MwAuraDecoder* d, MwAuraBlock* const* taken, int32_t count,
                             bool drop_rest) {
  uint32_t flags = 0;
  // Back to front, so that put-back blocks keep their order at the head.
  for (int32_t i = count - 1; i >= 0; --i) {
    MwAuraBlock* b = taken[i];
    if (b->remaining > 0 && !drop_rest) {
      mwAuraBlockQueue_PutBack(d->input, b);
    } else {
      flags |= b->flags;
      // A source block without a home is simply let go.
      (void)mwAuraBlock_HandBack(b);
    }
  }
  return flags;
}

void DecoderReturnOutput(MwAuraDecoder* d, MwAuraBlock* block) {
  mwAuraBlockQueue_PutBack(d->output, block);
}

}  // namespace

int32_t mwAuraDecoder_CalculatePcmSamples(int32_t server_frequency, int32_t channels,
                                          int32_t sampling_rate, int32_t buffering_factor) {
  if (server_frequency <= 0 || channels <= 0 || sampling_rate <= 0 || buffering_factor <= 0)
    return 0;
  const int64_t all = 8LL * buffering_factor * sampling_rate * channels / server_frequency;
  const int64_t n = all / channels / 4;
  const int64_t rounded = (n + 511) / 512 * 512;
  return static_cast<int32_t>(std::min<int64_t>(rounded, int64_t{1} << 30));
}

int32_t mwAuraDecoder_CalculateWorkSize(const MwAuraDecoderConfig* config) {
  if (!DecoderConfigValid(config)) return -1;
  if (config->buffering_factor <= 0) return static_cast<int32_t>(sizeof(MwAuraDecoder)) + 8;
  // A PCM area past what a work size can express is a configuration no
  // player can have.
  const int64_t size = static_cast<int64_t>(sizeof(MwAuraDecoder)) + 8 + DecoderPcmBytes(config);
  return size <= 0x7FFFFFFF ? static_cast<int32_t>(size) : -1;
}

MwAuraDecoder* mwAuraDecoder_Create(const MwAuraDecoderConfig* config, void* work, int32_t size) {
  const int32_t need = mwAuraDecoder_CalculateWorkSize(config);
  if (need < 0 || work == nullptr || size < need) return nullptr;
  std::memset(work, 0, static_cast<size_t>(size));
  auto* d = reinterpret_cast<MwAuraDecoder*>(DecoderAlignUp8(reinterpret_cast<uintptr_t>(work)));
  d->max_channels = static_cast<uint8_t>(config->max_channels);
  d->channels = d->max_channels;
  d->buffering_factor = static_cast<uint8_t>(std::clamp(config->buffering_factor, 0, 255));
  d->rate_multiplier = 1;
  for (uint8_t& q : d->quota) q = 4;
  if (config->buffering_factor > 0) {
    d->pcm = reinterpret_cast<float*>(d + 1);
    d->pcm_samples =
        mwAuraDecoder_CalculatePcmSamples(config->server_frequency, config->max_channels,
                                          config->max_sampling_rate, config->buffering_factor);
    d->block_limit = d->pcm_samples / MW_AURA_DECODER_BLOCKS;
    d->samples_per_block = d->block_limit;
    for (int32_t b = 0; b < MW_AURA_DECODER_BLOCKS; ++b) {
      MwAuraBlock* block = &d->blocks[b];
      mwAuraBlock_Init(block, d->max_channels);
      for (int32_t c = 0; c < d->max_channels; ++c)
        mwAuraBlock_SetPointer(block, c,
                               d->pcm + static_cast<int64_t>(c) * d->pcm_samples +
                                   static_cast<int64_t>(b) * d->block_limit);
      mwAuraBlock_Reset(block, d->block_limit * static_cast<int32_t>(sizeof(float)));
    }
  }
  MwAuraLockGuard lock;
  if (!DecoderServerAcquire()) return nullptr;
  if (mwAuraPtrList_Append(g_decoder_server.list, d) != MW_RESULT_OK) {
    DecoderServerRelease();
    return nullptr;
  }
  return d;
}

void mwAuraDecoder_Destroy(MwAuraDecoder* decoder) {
  if (decoder == nullptr) return;
  MwAuraLockGuard lock;
  if (g_decoder_server.list == nullptr ||
      mwAuraPtrList_Remove(g_decoder_server.list, decoder) != MW_RESULT_OK)
    return;
  DecoderServerRelease();
}

int32_t mwAuraDecoder_IsServerRunning() {
  MwAuraLockGuard lock;
  return g_decoder_server.list != nullptr ? 1 : 0;
}

int32_t mwAuraDecoder_GetServerCapacity() {
  MwAuraLockGuard lock;
  return g_decoder_server.list != nullptr ? mwAuraPtrList_GetCapacity(g_decoder_server.list) : 0;
}

void mwAuraDecoder_ExecuteServer() {
  MwAuraLockGuard lock;
  MwAuraPtrList* list = g_decoder_server.list;
  if (list == nullptr) return;
  for (int32_t i = 0; i < mwAuraPtrList_GetCount(list); ++i) {
    auto* d = static_cast<MwAuraDecoder*>(mwAuraPtrList_GetItem(list, i));
    if (d->input == nullptr || !d->active || d->error) continue;
    ++d->server_steps;
    const int32_t passes =
        d->delivered >= MW_AURA_DECODER_BLOCKS ? MW_AURA_DECODER_BLOCKS : d->quota[d->delivered];
    for (int32_t p = 0; p < passes; ++p)
      if (mwAuraDecoder_ExecuteStep(d) <= 0) break;
  }
}

int32_t mwAuraDecoder_SetSourceFormat(MwAuraDecoder* decoder, int32_t server_frequency,
                                      int32_t channels, int32_t sampling_rate, float ratio) {
  if (decoder == nullptr || server_frequency <= 0 || channels <= 0 || sampling_rate <= 0 ||
      !(ratio > 0.0f))
    return 0;
  const double scaled_rate = static_cast<double>(sampling_rate) * ratio + 0.5;
  if (scaled_rate >= 2147483647.0) return 0;
  const int32_t scaled = static_cast<int32_t>(scaled_rate);
  const int64_t bytes = static_cast<int64_t>(channels) *
                        mwAuraDecoder_CalculatePcmSamples(server_frequency, channels,
                                                          decoder->rate_multiplier * scaled,
                                                          decoder->buffering_factor) *
                        static_cast<int64_t>(sizeof(float));
  int64_t needed = bytes / channels / 16;
  if (needed <= 0) return 0;
  if (needed > decoder->block_limit) {
    // A limit of 128 or less leaves no margin to scale by; ask for the rate
    // as if the margin were one sample.
    const int64_t margin = std::max<int64_t>(decoder->block_limit - kDecoderDeliverMargin, 1);
    const int64_t rate = static_cast<int64_t>(scaled) * (needed + kDecoderDeliverMargin) / margin;
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                       "W2010091302:The parameter of audio data exceeds the player's capability. "
                       "(Increase max_sampling_rate of AuraPlayer or VoicePool up to %dHz.)",
                       static_cast<uintptr_t>(std::min<int64_t>(rate, 2147483647)));
    needed = decoder->block_limit;
  }
  decoder->samples_per_block = static_cast<int32_t>(needed);
  return decoder->samples_per_block;
}

void mwAuraDecoder_SetQuota(MwAuraDecoder* decoder, int32_t n) {
  if (decoder == nullptr) return;
  const int32_t a = n < 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(int64_t{n} + 1, 4));
  const int32_t each = 4 / a;
  const int32_t more = 4 - a * each;
  for (int32_t i = 0; i < 4; ++i) decoder->quota[i] = static_cast<uint8_t>(each + (i < more));
}

void mwAuraDecoder_GetQuota(const MwAuraDecoder* decoder, uint8_t quota[4]) {
  if (decoder == nullptr || quota == nullptr) return;
  std::memcpy(quota, decoder->quota, 4);
}

int32_t mwAuraDecoder_SetCodec(MwAuraDecoder* decoder, MwCodec* codec, int32_t channels) {
  if (decoder == nullptr || channels < 1 || channels > decoder->max_channels) return -1;
  decoder->codec = codec;
  decoder->channels = static_cast<uint8_t>(channels);
  return 0;
}

void mwAuraDecoder_SetInputQueue(MwAuraDecoder* decoder, MwAuraBlockQueue* queue) {
  if (decoder != nullptr) decoder->input = queue;
}

void mwAuraDecoder_SetOutputQueue(MwAuraDecoder* decoder, MwAuraBlockQueue* queue) {
  if (decoder == nullptr || decoder->pcm == nullptr) return;
  decoder->output = queue;
  if (queue == nullptr) return;
  for (MwAuraBlock& block : decoder->blocks) {
    mwAuraBlock_SetHome(&block, queue, MW_AURA_DECODER_QUEUE_FREE);
    if (block.queued_in == nullptr)
      mwAuraBlockQueue_Append(queue, MW_AURA_DECODER_QUEUE_FREE, &block);
  }
}

void mwAuraDecoder_SetStepFilter(MwAuraDecoder* decoder, MwAuraDecoderFilter filter, void* user) {
  if (decoder == nullptr) return;
  decoder->step_filter = filter;
  decoder->step_user = user;
}

void mwAuraDecoder_SetChunkFilter(MwAuraDecoder* decoder, MwAuraDecoderFilter filter, void* user) {
  if (decoder == nullptr) return;
  decoder->chunk_filter = filter;
  decoder->chunk_user = user;
}

void mwAuraDecoder_SetActive(MwAuraDecoder* decoder, int32_t active) {
  if (decoder == nullptr) return;
  MwAuraLockGuard lock;
  decoder->active = active != 0;
  if (!decoder->active) {
    decoder->error = 0;
    if (decoder->codec != nullptr) mwCodec_Reset(decoder->codec);
  }
}

void mwAuraDecoder_SetSkipSamples(MwAuraDecoder* decoder, int64_t samples) {
  if (decoder != nullptr) decoder->skip = std::max<int64_t>(samples, 0);
}

void mwAuraDecoder_Reset(MwAuraDecoder* decoder) {
  if (decoder == nullptr) return;
  MwAuraLockGuard lock;
  if (decoder->output != nullptr) {
    for (int32_t q : {MW_AURA_DECODER_QUEUE_READY, MW_AURA_DECODER_QUEUE_PARTIAL}) {
      while (MwAuraBlock* b = mwAuraBlockQueue_Take(decoder->output, q)) {
        b->flags = 0;
        mwAuraBlock_Reset(b, decoder->block_limit * static_cast<int32_t>(sizeof(float)));
        mwAuraBlockQueue_Append(decoder->output, MW_AURA_DECODER_QUEUE_FREE, b);
      }
    }
  }
  if (decoder->codec != nullptr) mwCodec_Reset(decoder->codec);
  decoder->delivered = 0;
  decoder->input_ended = 0;
  decoder->finished = 0;
  decoder->error = 0;
  decoder->skip = 0;
  decoder->total_skipped = 0;
  decoder->total_consumed = 0;
  decoder->total_produced = 0;
}

int32_t mwAuraDecoder_ExecuteStep(MwAuraDecoder* d) {
  if (d == nullptr || d->finished || d->pcm == nullptr || d->output == nullptr ||
      d->codec == nullptr)
    return 0;
  // 2. The partly filled block, else a fresh free one.
  MwAuraBlock* out = mwAuraBlockQueue_Take(d->output, MW_AURA_DECODER_QUEUE_PARTIAL);
  if (out == nullptr) {
    out = mwAuraBlockQueue_Take(d->output, MW_AURA_DECODER_QUEUE_FREE);
    if (out == nullptr) return 0;
    out->flags = 0;
    mwAuraBlock_Reset(out, d->samples_per_block * static_cast<int32_t>(sizeof(float)));
  }
  // 3. Up to two ready input blocks, so data spanning both decodes at once.
  MwAuraBlock* in[2] = {nullptr, nullptr};
  int32_t taken = 0;
  if (d->input != nullptr)
    while (taken < 2 &&
           (in[taken] = mwAuraBlockQueue_Take(d->input, MW_AURA_DECODER_QUEUE_READY)) != nullptr)
      ++taken;
  // 4. The pass limit.
  const int32_t channels = d->channels;
  const int32_t limit =
      std::min(d->samples_per_block, out->remaining / static_cast<int32_t>(sizeof(float)));
  float* start[MW_AURA_BLOCK_MAX_POINTERS] = {};
  for (int32_t c = 0; c < channels; ++c) start[c] = reinterpret_cast<float*>(out->data[c]);
  // 5. The decode call loop.
  int32_t produced = 0;  // kept samples of this pass
  int64_t consumed = 0, skipped = 0;
  int32_t first = 0;  // index of the input block in use
  while (produced < limit) {
    while (first < taken && in[first]->remaining == 0) ++first;
    MwAuraBlock* a = first < taken ? in[first] : nullptr;
    MwAuraBlock* b = first + 1 < taken ? in[first + 1] : nullptr;
    float* ptrs[MW_AURA_BLOCK_MAX_POINTERS] = {};
    for (int32_t c = 0; c < channels; ++c) ptrs[c] = reinterpret_cast<float*>(out->data[c]);
    int32_t used = 0, made = 0;
    const int32_t r =
        mwCodec_Decode(d->codec, a != nullptr ? a->data[0] : nullptr,
                       a != nullptr ? a->remaining : 0, b != nullptr ? b->data[0] : nullptr,
                       b != nullptr ? b->remaining : 0, ptrs, limit - produced, &used, &made);
    if (r != 0 && r != 1) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2009051801:Decoding error occurred. (%d)",
                         static_cast<uintptr_t>(static_cast<intptr_t>(r)));
      d->error = 1;
      DecoderReturnInputs(d, in, taken, false);
      DecoderReturnOutput(d, out);
      return -1;
    }
    // A codec that claims more than it was given is held to what it had.
    const int32_t available = (a != nullptr ? a->remaining : 0) + (b != nullptr ? b->remaining : 0);
    used = std::clamp(used, 0, available);
    made = std::clamp(made, 0, limit - produced);
    if (used == 0 && made == 0) break;
    consumed += used;
    if (a != nullptr) {
      const int32_t from_a = std::min(used, a->remaining);
      mwAuraBlock_Consume(a, from_a);
      if (b != nullptr) mwAuraBlock_Consume(b, used - from_a);
      if (a->remaining == 0) ++first;
    }
    if (made > 0) {
      if (d->chunk_filter != nullptr) d->chunk_filter(d->chunk_user, 1, channels, made, ptrs);
      const int32_t drop = static_cast<int32_t>(std::min<int64_t>(d->skip, made));
      if (drop > 0) {
        for (int32_t c = 0; c < channels; ++c)
          std::memmove(ptrs[c], ptrs[c] + drop, sizeof(float) * static_cast<size_t>(made - drop));
        d->skip -= drop;
        skipped += drop;
      }
      mwAuraBlock_Consume(out, (made - drop) * static_cast<int32_t>(sizeof(float)));
      produced += made - drop;
    }
  }
  // 6. Totals, the step filter, used input back to its owner.
  d->total_consumed += consumed;
  d->total_produced += produced;
  d->total_skipped += skipped;
  if (produced > 0 && d->step_filter != nullptr)
    d->step_filter(d->step_user, 1, channels, produced, start);
  // Input that has ended but that the codec can use no more of (a cut
  // frame, trailing bytes) is dropped, or the decoder would wait forever.
  const bool stuck = consumed == 0 && produced == 0 && skipped == 0 && taken > 0 &&
                     (in[taken - 1]->flags & MW_AURA_BLOCK_FLAG_END) != 0;
  if (DecoderReturnInputs(d, in, taken, stuck) & MW_AURA_BLOCK_FLAG_END) d->input_ended = 1;
  const bool progressed = consumed > 0 || produced > 0 || skipped > 0;
  // 7. The end of the stream.
  if (d->input_ended && !progressed && !stuck) {
    d->finished = 1;
    out->flags |= MW_AURA_BLOCK_FLAG_END;
  }
  // 8. Deliver, or keep the block for the next pass.
  const bool deliver = limit - produced < kDecoderDeliverMargin || d->finished ||
                       (d->delivered >= MW_AURA_DECODER_BLOCKS && produced > 0);
  if (deliver) {
    mwAuraBlock_Reset(out, mwAuraBlock_GetConsumed(out));
    mwAuraBlockQueue_Append(d->output, MW_AURA_DECODER_QUEUE_READY, out);
    ++d->delivered;
    return 1;
  }
  if (out->remaining == out->capacity && !progressed) {
    DecoderReturnOutput(d, out);  // untouched: back where it came from
  } else {
    mwAuraBlockQueue_Append(d->output, MW_AURA_DECODER_QUEUE_PARTIAL, out);
  }
  return progressed || stuck ? 1 : 0;
}

int32_t mwAuraDecoder_IsOutputFull(const MwAuraDecoder* decoder) {
  return decoder != nullptr && decoder->output != nullptr &&
                 mwAuraBlockQueue_GetCount(decoder->output, MW_AURA_DECODER_QUEUE_FREE) == 0
             ? 1
             : 0;
}
int32_t mwAuraDecoder_IsFinished(const MwAuraDecoder* decoder) {
  return decoder != nullptr ? decoder->finished : 0;
}
int32_t mwAuraDecoder_HasError(const MwAuraDecoder* decoder) {
  return decoder != nullptr ? decoder->error : 0;
}
int32_t mwAuraDecoder_IsInputEnded(const MwAuraDecoder* decoder) {
  return decoder != nullptr ? decoder->input_ended : 0;
}
int32_t mwAuraDecoder_GetSamplesPerBlock(const MwAuraDecoder* decoder) {
  return decoder != nullptr ? decoder->samples_per_block : 0;
}
int32_t mwAuraDecoder_GetDeliveredBlocks(const MwAuraDecoder* decoder) {
  return decoder != nullptr ? decoder->delivered : 0;
}
int64_t mwAuraDecoder_GetTotalSamples(const MwAuraDecoder* decoder) {
  return decoder != nullptr ? decoder->total_produced : 0;
}
int64_t mwAuraDecoder_GetTotalConsumed(const MwAuraDecoder* decoder) {
  return decoder != nullptr ? decoder->total_consumed : 0;
}
int64_t mwAuraDecoder_GetServerSteps(const MwAuraDecoder* decoder) {
  MwAuraLockGuard lock;
  return decoder != nullptr ? decoder->server_steps : 0;
}
int64_t mwAuraDecoder_GetTotalSkipped(const MwAuraDecoder* decoder) {
  return decoder != nullptr ? decoder->total_skipped : 0;
}

// ---- Codec slots -------------------------------------------------------------

namespace {

MwCodecConfig DecoderCodecConfig(int32_t value) {
  return MwCodecConfig{kDecoderCodecVersion, value, kDecoderCodecRate};
}

void DecoderInvalidParameter() { mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009011412", -2); }

}  // namespace

int32_t mwAuraCodec_CalculateWorkSize(const MwCodecInterface* codec, int32_t value) {
  const MwCodecConfig config = DecoderCodecConfig(value);
  int32_t size = 0;
  if (codec == nullptr || mwCodec_CalculateWorkSize(codec, &config, &size) != 0 || size < 0 ||
      size > 0x7FFFFFFF - 8) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009031612:Failed to calculate work size.");
    return -1;
  }
  return size + 8;
}

int32_t mwAuraCodecSlots_Attach(MwAuraCodecSlots* slots, int32_t player_active,
                                const MwCodecInterface* codec, int32_t value, void* work,
                                int32_t size) {
  if (slots == nullptr || codec == nullptr) {
    DecoderInvalidParameter();
    return 0;
  }
  if (player_active) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009011421:Attaching function has been called though the playback is still "
                 "active.");
    return 0;
  }
  MwAuraCodecSlot* free_slot = nullptr;
  for (MwAuraCodecSlot& s : slots->slot)
    if (s.codec == nullptr) {
      free_slot = &s;
      break;
    }
  if (free_slot == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009011403:Too many codecs. Can not register decoders any more.");
    return 0;
  }
  const MwCodecConfig config = DecoderCodecConfig(value);
  MwCodec* instance = nullptr;
  if (mwCodec_Create(codec, &config, work, size, &instance) != 0 || instance == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009011406:Failed to create decoder.");
    return 0;
  }
  free_slot->codec = codec;
  free_slot->instance = instance;
  return 1;
}

int32_t mwAuraCodecSlots_Detach(MwAuraCodecSlots* slots, int32_t player_active,
                                const MwCodecInterface* codec) {
  if (slots == nullptr || codec == nullptr) {
    DecoderInvalidParameter();
    return 0;
  }
  if (player_active) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009011425:Detaching function has been called though the playback is still "
                 "active.");
    return 0;
  }
  for (MwAuraCodecSlot& s : slots->slot)
    if (s.codec == codec) {
      mwCodec_Destroy(s.instance);
      s = MwAuraCodecSlot{};
      return 1;
    }
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009011407:Can not find specified codec.");
  return 0;
}

int32_t mwAuraCodecSlots_DetachAll(MwAuraCodecSlots* slots, int32_t player_active) {
  if (slots == nullptr) {
    DecoderInvalidParameter();
    return 0;
  }
  if (player_active) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009011425:Detaching function has been called though the playback is still "
                 "active.");
    return 0;
  }
  for (MwAuraCodecSlot& s : slots->slot) {
    if (s.instance != nullptr) mwCodec_Destroy(s.instance);
    s = MwAuraCodecSlot{};
  }
  return 1;
}

MwCodec* mwAuraCodecSlots_Instance(const MwAuraCodecSlots* slots, int32_t i) {
  if (slots == nullptr || i < 0 || i >= MW_AURA_PLAYER_CODEC_SLOTS) return nullptr;
  return slots->slot[i].instance;
}
