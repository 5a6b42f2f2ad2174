#include "middleware/mware/reel/mwmvaudio_codec.h"

#include <algorithm>
#include <cstring>

#include "middleware/mware/aura/mwapx_dec.h"
#include "middleware/mware/aura/mwcodec.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/reel/mwumf.h"

namespace {

constexpr int32_t kMaxChannels = MW_APX_MAX_CHANNELS;
constexpr int32_t kBatch = 256;         // APX samples per channel decoded at a time
constexpr int32_t kPluginBlock = 1024;  // samples per channel of one plug-in decode call

// One chunk taken from the input's line 1 with its head and payload.
struct Taken {
  SjChunk chunk{};
  UmfChunkHeader head{};
  const uint8_t* payload = nullptr;
  int64_t length = 0;
};

// Takes the first input chunk; false when there is none. A chunk whose
// payload does not lie within it is given back at once (and false).
bool TakeInput(MwSj* input, Taken* t) {
  mwSj_GetChunk(input, 1, MW_SJ_ALL, &t->chunk);
  if (t->chunk.data == nullptr || t->chunk.size == 0) return false;
  if (mwUmf_GetChunkHeader(t->chunk.data, t->chunk.size, &t->head) == 0 ||
      (t->payload = mwUmf_GetPayload(t->chunk.data, t->chunk.size, &t->length)) == nullptr) {
    mwSj_PutChunk(input, 0, &t->chunk);
    return false;
  }
  return true;
}

void Release(MwSj* input, Taken* t) { mwSj_PutChunk(input, 0, &t->chunk); }

bool InputEnded(const MovieAudioIo* io) {
  return io->input_end == 1 && mwSj_GetDataSize(io->input, 1) == 0;
}

// Takes the next data chunk for a decoder in `*status`: false, holding
// nothing, when the decoder neither wants a header nor decodes, when the
// input has ended (the status then becomes ended), or when the next chunk
// carries no data (it is given back).
bool TakeDataChunk(const MovieAudioIo* io, int32_t* status, Taken* t) {
  if (*status != MW_MV_AUDIO_HEADER_WANTED && *status != MW_MV_AUDIO_DECODING) return false;
  if (InputEnded(io)) {
    *status = MW_MV_AUDIO_ENDED;
    return false;
  }
  if (!TakeInput(io->input, t)) return false;
  if (t->head.payload_type != MW_UMF_PAYLOAD_DATA) {
    Release(io->input, t);
    return false;
  }
  return true;
}

// Takes `need` bytes of free space from every output; on any shortfall all
// of it is given back and the input chunk returns to its line.
bool TakeOutputs(MovieAudioIo* io, int32_t channels, uint32_t need, Taken* input, SjChunk* out) {
  bool ok = true;
  for (int32_t c = 0; c < channels && ok; ++c) ok = mwSj_GetDataSize(io->outputs[c], 0) >= need;
  int32_t taken = 0;
  for (; ok && taken < channels; ++taken) {
    mwSj_GetChunk(io->outputs[taken], 0, need, &out[taken]);
    if (out[taken].size < need) {
      mwSj_UngetChunk(io->outputs[taken], 0, &out[taken]);
      ok = false;
    }
  }
  if (!ok) {
    for (int32_t c = taken - 1; c >= 0; --c) mwSj_UngetChunk(io->outputs[c], 0, &out[c]);
    mwSj_UngetChunk(io->input, 1, &input->chunk);
  }
  return ok;
}

void WriteSamples(uint8_t* to, const float* from, int32_t n, int32_t bytes_per_sample) {
  if (bytes_per_sample == 4) {
    std::memcpy(to, from, static_cast<size_t>(n) * 4);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int16_t v = static_cast<int16_t>(std::clamp(from[i] * 32768.0f, -32768.0f, 32767.0f));
    std::memcpy(to + static_cast<size_t>(i) * 2, &v, 2);
  }
}

// ---- MwAapx ---------------------------------------------------------------

struct Aapx {
  MovieAudioIo* io;
  ApxHeaderInfo info;
  ApxDecoder decoder;
  int32_t status;
  int32_t bytes_per_sample;
  int64_t written;
  int32_t float_output;
  int32_t channels;  // outputs
  MwHeapInterface* heap;
};

// Prepares the decoder for info; false (error status) for a stream the
// outputs cannot take.
bool AapxSetUp(Aapx* a) {
  if (a->info.channels == 0 || a->info.channels > kMaxChannels || a->info.channels != a->channels) {
    a->status = MW_MV_AUDIO_ERROR;
    return false;
  }
  mwApxDec_Clear(&a->decoder);
  mwApxDec_SetNumChannels(&a->decoder, a->info.channels);
  mwApxDec_SetKey(&a->decoder, 0, 0, 0);
  mwApxDec_SetCoefficients(
      &a->decoder, a->info.cutoff,
      static_cast<int32_t>(std::min<uint32_t>(a->info.sampling_rate, INT32_MAX)));
  for (int32_t c = 0; c < a->info.channels; ++c)
    mwApxDec_SetHistory(&a->decoder, c, a->info.history1[c], a->info.history2[c]);
  a->written = 0;
  a->status = MW_MV_AUDIO_DECODING;
  return true;
}

int32_t AapxWorkSize(const MovieAudioCodecConfig*) {
  return static_cast<int32_t>(sizeof(Aapx) + mwHeap_CalculateBlockOverhead(alignof(Aapx)));
}

void* AapxCreate(MwHeapInterface* heap, const MovieAudioCodecConfig* config) {
  if (heap == nullptr || config == nullptr || config->io == nullptr || config->channels <= 0 ||
      config->channels > kMaxChannels)
    return nullptr;
  Aapx* a = static_cast<Aapx*>(
      mwHeap_AllocateFront(heap, static_cast<int64_t>(sizeof(Aapx)), "MwAapx", alignof(Aapx)));
  if (a == nullptr) return nullptr;
  std::memset(a, 0, sizeof *a);
  a->io = config->io;
  a->float_output = config->float_output;
  a->bytes_per_sample = config->float_output != 0 ? 4 : 2;
  a->channels = config->channels;
  a->heap = heap;
  return a;
}

void AapxDestroy(void* instance) {
  if (instance != nullptr) mwHeap_Free(static_cast<Aapx*>(instance)->heap, instance);
}

int32_t AapxGetStatus(void* instance) { return static_cast<Aapx*>(instance)->status; }
void AapxStart(void* instance) { static_cast<Aapx*>(instance)->status = MW_MV_AUDIO_HEADER_WANTED; }
void AapxStop(void* instance) { static_cast<Aapx*>(instance)->status = MW_MV_AUDIO_STOPPED; }
void AapxRestart(void*) {}

void AapxData(Aapx* a, Taken* t) {
  MovieAudioIo* io = a->io;
  if (t->length >= 2 && t->payload[0] == 0x80 && t->payload[1] == 0x01) {
    Release(io->input, t);  // a new header follows
    a->status = MW_MV_AUDIO_HEADER_WANTED;
    return;
  }
  const int32_t channels = a->info.channels;
  const int64_t steps = t->length / (MW_APX_BLOCK_BYTES * channels);
  const int64_t need64 = steps * MW_APX_SAMPLES_PER_BLOCK * a->bytes_per_sample;
  if (steps == 0 || need64 > UINT32_MAX) {
    Release(io->input, t);
    return;
  }
  const uint32_t need = static_cast<uint32_t>(need64);
  SjChunk out[kMaxChannels];
  if (!TakeOutputs(io, channels, need, t, out)) return;
  if (io->chunk_callback != nullptr) io->chunk_callback(&t->chunk, io->user);
  // Float output through the float path, 16-bit output through the 16-bit
  // one (which clamps).
  float decoded[kMaxChannels][kBatch];
  int16_t decoded16[kMaxChannels][kBatch];
  float* ptrs[kMaxChannels];
  int16_t* ptrs16[kMaxChannels];
  for (int32_t c = 0; c < kMaxChannels; ++c) {
    ptrs[c] = decoded[c];
    ptrs16[c] = decoded16[c];
  }
  int64_t done = 0, used_total = 0;
  for (;;) {
    int64_t used = 0;
    const uint8_t* data = t->payload + used_total;
    const int64_t left = t->length - used_total;
    const int32_t n = a->float_output != 0 ? mwApxDec_DecodeFloat(&a->decoder, kBatch, data, left,
                                                                  &used, channels, ptrs, kBatch)
                                           : mwApxDec_DecodeInt16(&a->decoder, kBatch, data, left,
                                                                  &used, channels, ptrs16, kBatch);
    if (n == 0) break;
    for (int32_t c = 0; c < channels; ++c) {
      const void* from = a->float_output != 0 ? static_cast<const void*>(decoded[c])
                                              : static_cast<const void*>(decoded16[c]);
      std::memcpy(out[c].data + done * a->bytes_per_sample, from,
                  static_cast<size_t>(n) * static_cast<size_t>(a->bytes_per_sample));
    }
    done += n;
    used_total += used;
    if (n < kBatch) break;
  }
  const int64_t samples = std::clamp<int64_t>(
      std::min<int64_t>(done, static_cast<int64_t>(a->info.total_samples) - a->written), 0, done);
  a->written += samples;
  for (int32_t c = 0; c < channels; ++c)
    mwSj_CommitWrite(io->outputs[c], &out[c], static_cast<uint32_t>(samples * a->bytes_per_sample));
  Release(io->input, t);
}

void AapxExecute(void* instance) {
  Aapx* a = static_cast<Aapx*>(instance);
  MovieAudioIo* io = a->io;
  Taken t;
  if (!TakeDataChunk(io, &a->status, &t)) return;
  if (a->status == MW_MV_AUDIO_HEADER_WANTED) {
    mwApx_DecodeHeaderAnyLength(t.payload, t.length, &a->info);
    AapxSetUp(a);
    Release(io->input, &t);
    return;
  }
  AapxData(a, &t);
}

int32_t AapxSetFormatSlot(void* instance, const MovieAudioStreamRecord* record) {
  return mwAapx_SetFormat(instance, record);
}

const MovieAudioCodecInterface kAapx = {nullptr,     nullptr,       AapxWorkSize,     AapxCreate,
                                        AapxDestroy, AapxGetStatus, AapxExecute,      AapxStart,
                                        AapxStop,    AapxRestart,   AapxSetFormatSlot};

// ---- MwAplugin -------------------------------------------------------------

struct Aplugin {
  MovieAudioIo* io;
  MwCodecConfig config;
  MwCodecInfo info;
  const MwCodecInterface* codec;
  MwCodec* instance;
  void* work;
  MwHeapInterface* heap;
  int32_t status;
  int32_t bytes_per_sample;
  int64_t written;
  float decoded[kMaxChannels][kPluginBlock];  // one decode call's output
};

int32_t PluginWorkSize(const MovieAudioCodecConfig* config, int32_t* plug) {
  const MwCodecInterface* codec = nullptr;
  mwHqaCodec_GetInterface(&codec);
  const MwCodecConfig c{config->float_output != 0 ? 0x20002 : 0x20001, config->channels,
                        config->sampling_rate};
  return mwCodec_CalculateWorkSize(codec, &c, plug);
}

int32_t ApluginWorkSize(const MovieAudioCodecConfig* config) {
  int32_t plug = 0;
  if (config == nullptr || config->kind != 1 || PluginWorkSize(config, &plug) != 0) return -1;
  return plug + static_cast<int32_t>(sizeof(Aplugin) + mwHeap_CalculateBlockOverhead(8) * 2);
}

void ApluginDestroy(void* instance) {
  Aplugin* p = static_cast<Aplugin*>(instance);
  if (p == nullptr) return;
  if (p->instance != nullptr) mwCodec_Destroy(p->instance);
  if (p->work != nullptr) mwHeap_Free(p->heap, p->work);
  mwHeap_Free(p->heap, p);
}

void* ApluginCreate(MwHeapInterface* heap, const MovieAudioCodecConfig* config) {
  if (heap == nullptr || config == nullptr || config->kind != 1 || config->io == nullptr ||
      config->channels <= 0 || config->channels > kMaxChannels)
    return nullptr;
  int32_t plug = 0;
  if (PluginWorkSize(config, &plug) != 0) return nullptr;
  Aplugin* p = static_cast<Aplugin*>(mwHeap_AllocateFront(
      heap, static_cast<int64_t>(sizeof(Aplugin)), "MwAplugin", alignof(Aplugin)));
  if (p == nullptr) return nullptr;
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  p->io = config->io;
  p->heap = heap;
  p->config = MwCodecConfig{config->float_output != 0 ? 0x20002 : 0x20001, config->channels,
                            config->sampling_rate};
  p->bytes_per_sample = config->float_output != 0 ? 4 : 2;
  mwHqaCodec_GetInterface(&p->codec);
  p->work = mwHeap_AllocateFront(heap, plug, "MwCodecWork", 8);
  if (p->work == nullptr ||
      mwCodec_Create(p->codec, &p->config, p->work, plug, &p->instance) != 0) {
    ApluginDestroy(p);
    return nullptr;
  }
  return p;
}

int32_t ApluginGetStatus(void* instance) { return static_cast<Aplugin*>(instance)->status; }
void ApluginStart(void* instance) {
  static_cast<Aplugin*>(instance)->status = MW_MV_AUDIO_HEADER_WANTED;
}
void ApluginStop(void* instance) { static_cast<Aplugin*>(instance)->status = MW_MV_AUDIO_STOPPED; }
// After a section end the next stream begins with its own header. The
// input having ended does not mean the stream has: the chunks of a movie
// that follows in the same input may still wait on the line, and the first
// of them is that movie's header.
void ApluginRestart(void* instance) {
  Aplugin* p = static_cast<Aplugin*>(instance);
  if (p->io->input_end == 0 || mwSj_GetDataSize(p->io->input, 1) > 0)
    p->status = MW_MV_AUDIO_HEADER_WANTED;
}

// The payload is an HQA stream header (not a block).
bool IsHqaHeader(const Aplugin* p, const uint8_t* data, int64_t length) {
  MwCodecInfo info{};
  int32_t needed = 0;
  return data != nullptr && length > 0 && length <= INT32_MAX &&
         mwCodec_AnalyzeHeader(p->codec, data, static_cast<int32_t>(length), 0, 0, &info,
                               &needed) == 0;
}

// Analyses and decodes a header; status 2 on success, 4 on failure (with
// one report: the stream cannot be decoded).
bool FeedHeader(Aplugin* p, const uint8_t* data, int64_t length) {
  mwCodec_Reset(p->instance);
  p->written = 0;
  int32_t needed = 0, consumed = 0, produced = 0;
  float none[1];
  float* buffers[kMaxChannels] = {none, none, none, none, none, none, none, none};
  const bool analysed = data != nullptr && length > 0 && length <= INT32_MAX &&
                        mwCodec_AnalyzeHeader(p->codec, data, static_cast<int32_t>(length), 0, 0,
                                              &p->info, &needed) == 0;
  if (!analysed) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009100101:Failed to decode HQA header.");
  } else if (p->info.channels != p->config.channels) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2026121542M:HQA stream's channel count differs from its audio track's.");
  }
  // The plug-in reports its own failure.
  const bool ok = analysed && p->info.channels == p->config.channels &&
                  mwCodec_Decode(p->instance, data, static_cast<int32_t>(length), nullptr, 0,
                                 buffers, 128, &consumed, &produced) == 0 &&
                  consumed > 0;
  p->status = ok ? MW_MV_AUDIO_DECODING : MW_MV_AUDIO_ERROR;
  return ok;
}

void ApluginData(Aplugin* p, Taken* t) {
  MovieAudioIo* io = p->io;
  if (IsHqaHeader(p, t->payload, t->length)) {
    // A new stream begins without a section end before it: it is decoded
    // from its own header (the plug-in would pass over the header and take
    // the stream's first block for one).
    FeedHeader(p, t->payload, t->length);
    Release(io->input, t);
    return;
  }
  const int32_t channels = p->config.channels;
  const uint32_t need = static_cast<uint32_t>(kPluginBlock * p->bytes_per_sample);
  SjChunk out[kMaxChannels];
  if (!TakeOutputs(io, channels, need, t, out)) return;
  float* ptrs[kMaxChannels];
  for (int32_t c = 0; c < kMaxChannels; ++c) ptrs[c] = p->decoded[c];
  int32_t consumed = 0, produced = 0;
  if (t->length > INT32_MAX ||
      mwCodec_Decode(p->instance, t->payload, static_cast<int32_t>(t->length), nullptr, 0, ptrs,
                     kPluginBlock, &consumed, &produced) != 0) {
    // The plug-in has reported why; every later chunk would fail the same
    // way, so the stream ends here in error.
    produced = 0;
    p->status = MW_MV_AUDIO_ERROR;
  }
  for (int32_t c = 0; c < channels; ++c) {
    WriteSamples(out[c].data, p->decoded[c], produced, p->bytes_per_sample);
    mwSj_CommitWrite(io->outputs[c], &out[c],
                     static_cast<uint32_t>(produced * p->bytes_per_sample));
  }
  p->written += produced;
  // One data chunk carries one decode call's input: it goes back whatever
  // the plug-in took of it.
  Release(io->input, t);
}

void ApluginExecute(void* instance) {
  Aplugin* p = static_cast<Aplugin*>(instance);
  MovieAudioIo* io = p->io;
  Taken t;
  if (!TakeDataChunk(io, &p->status, &t)) return;
  if (p->status == MW_MV_AUDIO_HEADER_WANTED) {
    FeedHeader(p, t.payload, t.length);
    Release(io->input, &t);
    return;
  }
  ApluginData(p, &t);
}

int32_t ApluginSetHeaderSlot(void* instance, const MovieAudioStreamRecord* record) {
  return mwAplugin_SetHeader(instance, record);
}

const MovieAudioCodecInterface kAplugin = {
    nullptr,        nullptr,          ApluginWorkSize,     ApluginCreate,
    ApluginDestroy, ApluginGetStatus, ApluginExecute,      ApluginStart,
    ApluginStop,    ApluginRestart,   ApluginSetHeaderSlot};

}  // namespace

const MovieAudioCodecInterface* mwAapx_GetInterface() { return &kAapx; }
const MovieAudioCodecInterface* mwAplugin_GetInterface() { return &kAplugin; }

int32_t mwAapx_SetFormat(void* instance, const MovieAudioStreamRecord* record) {
  Aapx* a = static_cast<Aapx*>(instance);
  if (a == nullptr || record == nullptr || a->status != MW_MV_AUDIO_HEADER_WANTED ||
      record->channels <= 0 || record->channels > kMaxChannels || record->sampling_rate <= 0 ||
      record->total_samples < 0)
    return 0;
  std::memset(&a->info, 0, sizeof a->info);
  a->info.version = 4;
  a->info.encoding_type = 3;
  a->info.bits_per_sample = 4;
  a->info.block_size = MW_APX_BLOCK_BYTES;
  a->info.samples_per_block = MW_APX_SAMPLES_PER_BLOCK;
  a->info.cutoff = 500;
  a->info.channels = static_cast<uint8_t>(record->channels);
  a->info.sampling_rate = static_cast<uint32_t>(record->sampling_rate);
  a->info.total_samples = static_cast<uint32_t>(record->total_samples);
  return AapxSetUp(a) ? 1 : 0;
}

int32_t mwAplugin_SetHeader(void* instance, const MovieAudioStreamRecord* record) {
  Aplugin* p = static_cast<Aplugin*>(instance);
  if (p == nullptr || record == nullptr) return 0;
  return FeedHeader(p, record->header, record->header_length) ? 1 : 0;
}
