#include "middleware/mware/aura/mxr/mwmxr_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/lowlevel/mwaura_pcm.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/dsp/mwdsp_ambisonic.h"
#include "middleware/mware/dsp/mwdsp_envelope.h"
#include "middleware/mware/dsp/mwdsp_vector.h"
#include "middleware/mware/dsp/mwmxr_filter.h"

namespace {

constexpr int32_t kMaxPackets = 16;
constexpr int32_t kFreeQueue = 0;
constexpr int32_t kWaitingQueue = 1;
constexpr int32_t kCarrySamples = 16;  // converted samples a step may hold over

uintptr_t RendererValue(int32_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }

// ---- Racks -------------------------------------------------------------------

struct MxrPacket {
  MwAuraBlock block;
  float samples[MW_MXR_MAX_CHANNELS][MW_MXR_BLOCK_SAMPLES];
};

struct alignas(16) MxrRack {
  MwMxrHn mixer;
  const MwAuraVoiceOutputInterface* output;
  void* output_voice;
  int32_t output_kind;
  int32_t type_word;
  int32_t channels;
  int32_t rate;
  int32_t samples_per_call;
  int64_t handed_samples;
  MwAuraBlockQueue queues;  // 0 free packets, 1 packets the output voice refused
  int32_t num_packets;
  MxrPacket* packets;
  bool output_voice_made;
};

struct MxrRackLayout {
  int32_t rack;
  int32_t mixer;
  int32_t packets;
  int32_t output_voice;
  int32_t total;
  int32_t num_packets;
};

int32_t PacketCount(const MxrRackConfig& c) {
  if (c.type_word != 2) return 1;
  const int32_t frequency = static_cast<int32_t>(c.server_frequency);
  if (frequency <= 0) return 1;
  const int32_t n = (c.output_sampling_rate * 12 / (frequency * 2) + 1023) / 1024;
  return std::clamp(n, 1, kMaxPackets);
}

MwAuraVoiceConfig OutputVoiceConfig(const MxrRackConfig& c) {
  MwAuraVoiceConfig v{};
  v.server_frequency = static_cast<int32_t>(c.server_frequency);
  v.max_channels = c.output_channels;
  v.max_sampling_rate = c.output_sampling_rate;
  v.kind = 0;
  v.output_word = c.output_id;
  return v;
}

// Byte offsets of a rack's parts in its work (from a 16-aligned start); a
// negative total for a configuration no rack can take.
MxrRackLayout LayoutRack(const MxrRackConfig& c) {
  MxrRackLayout l{};
  l.total = -1;
  const MwMxrConfig mixer{static_cast<uint32_t>(std::max(c.output_channels, 0)),
                          c.output_sampling_rate, c.num_buses, 0};
  const int32_t mixer_size = mwMxr_CalculateWorkSize(&mixer);
  if (mixer_size < 0) return l;
  const MwAuraVoiceOutputInterface* output = mwAuraVoiceOutput_Get(c.type_word & 3);
  if (output == nullptr) return l;
  const MwAuraVoiceConfig voice = OutputVoiceConfig(c);
  const int32_t voice_size = output->calculate_voice_work_size(&voice);
  if (voice_size < 0) return l;
  l.num_packets = PacketCount(c);
  l.rack = 0;
  l.mixer = static_cast<int32_t>(mwAlignUp(sizeof(MxrRack), 16));
  l.packets = l.mixer + static_cast<int32_t>(mwAlignUp(static_cast<size_t>(mixer_size), 16));
  l.output_voice = l.packets + l.num_packets * static_cast<int32_t>(sizeof(MxrPacket));
  l.total = 15 + l.output_voice + voice_size;
  return l;
}

int32_t RackWorkSize(const MxrRackConfig& c) {
  const MxrRackLayout l = LayoutRack(c);
  if (l.total < 0) mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2016060402", -2);
  return l.total;
}

void DestroyRack(MxrRack* rack) {
  if (rack == nullptr) return;
  if (rack->output_voice_made) {
    rack->output->stop(rack->output_voice);
    rack->output->destroy_voice(rack->output_voice);
  }
  if (rack->mixer != nullptr) mwMxr_Destroy(rack->mixer);
  memset(static_cast<void*>(rack), 0, sizeof(MxrRack));
}

MxrRack* CreateRack(const MxrRackConfig& c, void* work, int32_t work_size) {
  const MxrRackLayout l = LayoutRack(c);
  if (l.total < 0 || work == nullptr || work_size < l.total) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012061840", -2);
    return nullptr;
  }
  auto* base = static_cast<uint8_t*>(mwAlignPtr(work, 16));
  auto* rack = reinterpret_cast<MxrRack*>(base);
  memset(static_cast<void*>(rack), 0, sizeof(MxrRack));
  rack->output_kind = c.type_word & 3;
  rack->type_word = c.type_word;
  rack->channels = c.output_channels;
  rack->rate = c.output_sampling_rate;
  rack->output = mwAuraVoiceOutput_Get(rack->output_kind);
  const MwAuraVoiceConfig voice = OutputVoiceConfig(c);
  const int32_t voice_size = l.total - 15 - l.output_voice;
  rack->output_voice = rack->output != nullptr
                           ? rack->output->create_voice(&voice, base + l.output_voice, voice_size)
                           : nullptr;
  if (rack->output_voice == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011042801:Failed to create output voice of MXR.");
    DestroyRack(rack);
    return nullptr;
  }
  rack->output_voice_made = true;
  const MwMxrConfig mixer{static_cast<uint32_t>(c.output_channels), c.output_sampling_rate,
                          c.num_buses, 0};
  rack->mixer = mwMxr_Create(&mixer, base + l.mixer, l.packets - l.mixer);
  if (rack->mixer == nullptr) {
    DestroyRack(rack);
    return nullptr;
  }
  if (rack->output->set_format(rack->output_voice, c.output_channels, c.output_sampling_rate,
                               nullptr) == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2013101600:Failed to setup output voice of MXR.");
    DestroyRack(rack);
    return nullptr;
  }
  rack->output->set_frequency(rack->output_voice, static_cast<float>(c.output_sampling_rate));
  // The master's channels go one to one to the output voice's channels.
  float identity[MW_AURA_VOICE_MAX_CHANNELS][MW_AURA_VOICE_SPEAKERS] = {};
  const float* rows[MW_AURA_VOICE_MAX_CHANNELS];
  for (int32_t i = 0; i < MW_AURA_VOICE_MAX_CHANNELS; ++i) {
    identity[i][i] = 1.0f;
    rows[i] = identity[i];
  }
  rack->output->set_level_matrix(rack->output_voice, c.output_channels, c.output_channels, rows);
  mwAuraBlockQueue_Init(&rack->queues);
  rack->num_packets = l.num_packets;
  rack->packets = reinterpret_cast<MxrPacket*>(base + l.packets);
  for (int32_t i = 0; i < rack->num_packets; ++i) {
    MxrPacket& p = rack->packets[i];
    memset(static_cast<void*>(&p), 0, sizeof(MxrPacket));
    mwAuraBlock_Init(&p.block, c.output_channels);
    for (int32_t k = 0; k < p.block.num_pointers; ++k)
      mwAuraBlock_SetPointer(&p.block, k, p.samples[k]);
    mwAuraBlock_SetHome(&p.block, &rack->queues, kFreeQueue);
    mwAuraBlockQueue_Append(&rack->queues, kFreeQueue, &p.block);
  }
  // One packet of silence primes the output voice.
  MwAuraBlock* first = mwAuraBlockQueue_Take(&rack->queues, kFreeQueue);
  mwAuraBlock_Reset(first, MW_MXR_BLOCK_SAMPLES * static_cast<int32_t>(sizeof(float)));
  MwAuraBlock* refused = rack->output->put_first_block(rack->output_voice, first);
  if (refused != nullptr) mwAuraBlockQueue_Append(&rack->queues, kFreeQueue, refused);
  const int32_t frequency = std::max(1, static_cast<int32_t>(c.server_frequency));
  rack->samples_per_call = ((c.output_sampling_rate / frequency * 105 / 100) + 31) & ~31;
  return rack;
}

// One packet of at most n samples into the output voice; the samples handed
// out (0 when no packet is free or the output voice refuses it).
int32_t RenderPacket(MxrRack* rack, int32_t n) {
  MwAuraBlock* block = mwAuraBlockQueue_Take(&rack->queues, kWaitingQueue);
  if (block == nullptr) {
    block = mwAuraBlockQueue_Take(&rack->queues, kFreeQueue);
    if (block == nullptr) return 0;
    MxrPacket* packet = reinterpret_cast<MxrPacket*>(block);
    float* out[MW_MXR_MAX_CHANNELS];
    for (int32_t c = 0; c < MW_MXR_MAX_CHANNELS; ++c) out[c] = packet->samples[c];
    const int32_t made = mwMxr_Execute(rack->mixer, rack->channels, n, out);
    for (int32_t c = 0; c < rack->channels; ++c) mwDsp_ZeroFloats(out[c] + made, n - made);
    mwAuraBlock_Reset(block, n * static_cast<int32_t>(sizeof(float)));
  }
  const int32_t samples = block->remaining / static_cast<int32_t>(sizeof(float));
  MwAuraBlock* refused = rack->output->put_block(rack->output_voice, block);
  if (refused != nullptr) {
    mwAuraBlockQueue_Append(&rack->queues, kWaitingQueue, refused);
    return 0;
  }
  rack->handed_samples += samples;
  return samples;
}

void ExecuteRack(MxrRack* rack) {
  rack->output->update(rack->output_voice);
  int32_t rendered = 0;
  while (rendered < rack->samples_per_call) {
    const int32_t missing = rack->samples_per_call - rendered;
    const int32_t request = std::min((missing + 31) & ~31, MW_MXR_BLOCK_SAMPLES);
    const int32_t made = RenderPacket(rack, request);
    if (made == 0) break;
    rendered += made;
  }
  if (rack->output->is_active(rack->output_voice) == 0) rack->output->start(rack->output_voice);
}

// ---- Renderer state -----------------------------------------------------------

struct MxrRenderer {
  bool initialized = false;
  int32_t num_racks = 0;
  int32_t reserved = 0;
  int32_t ambisonic = 0;
  int32_t ambisonic_rack = -1;
  MxrRack** racks = nullptr;
  int32_t* rack_ids = nullptr;
  bool fallback_warned = false;  // once per run
};

MxrRenderer g_mxr_renderer;

// ---- Ambisonic decoder ----------------------------------------------------------
//
// Prepared when the configuration asks for it, so that an ambisonic rack
// could decode into its speakers; no rack is made ambisonic, so the decoder
// is only set up and torn down with the renderer.

constexpr MwAmbisonicsConfig kAmbisonicConfig = {1, 256};

int32_t AmbisonicWorkSize(const MxrRendererConfig* c) {
  if (c->ambisonic == 0) return 0;
  return mwAmbisonics_CalculateWorkSize(&kAmbisonicConfig);
}

// work: the bytes after rack 0's work, AmbisonicWorkSize(c) of them.
void InitializeAmbisonic(const MxrRendererConfig* c, uint8_t* work) {
  if (c->ambisonic == 0) return;
  mwAmbisonics_Initialize(&kAmbisonicConfig, work);
}

void FinalizeAmbisonic() { mwAmbisonics_Finalize(); }

MxrRack* RackOf(int32_t id) {
  if (!g_mxr_renderer.initialized || id < 0 || id >= g_mxr_renderer.num_racks) return nullptr;
  return g_mxr_renderer.racks[id];
}

int32_t RendererWorkSize(const void* config) {
  const auto* c = static_cast<const MxrRendererConfig*>(config);
  if (c == nullptr || c->num_racks <= 0 || c->num_racks > MXR_MAX_RACKS) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2016052600", -2);
    return -1;
  }
  if (c->rack0.output_channels <= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2016052601:mwAura MXR initialize config:output_channels is invalid.");
    return -1;
  }
  if (c->rack0.output_sampling_rate <= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2016052602:mwAura MXR initialize config:output_sampling_rate is invalid.");
    return -1;
  }
  const int32_t rack = RackWorkSize(c->rack0);
  if (rack < 0) return -1;
  const int32_t tables = static_cast<int32_t>(
      mwAlignUp(static_cast<size_t>(c->num_racks) * (sizeof(MxrRack*) + sizeof(int32_t)), 16));
  return 15 + tables + rack + AmbisonicWorkSize(c);
}

int32_t RendererInitialize(const void* config, void* work, int32_t work_size) {
  const auto* c = static_cast<const MxrRendererConfig*>(config);
  const int32_t need = RendererWorkSize(config);
  if (need < 0 || work == nullptr || work_size < need || g_mxr_renderer.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E16061401NC:Failed to create MXR.");
    return 0;
  }
  auto* base = static_cast<uint8_t*>(mwAlignPtr(work, 16));
  MxrRenderer& r = g_mxr_renderer;
  r.num_racks = c->num_racks;
  r.reserved = c->reserved;
  r.ambisonic = c->ambisonic;
  r.ambisonic_rack = -1;
  r.racks = reinterpret_cast<MxrRack**>(base);
  r.rack_ids = reinterpret_cast<int32_t*>(base + sizeof(MxrRack*) * c->num_racks);
  memset(r.racks, 0, sizeof(MxrRack*) * c->num_racks);
  memset(r.rack_ids, 0, sizeof(int32_t) * c->num_racks);
  const int32_t tables = static_cast<int32_t>(
      mwAlignUp(static_cast<size_t>(c->num_racks) * (sizeof(MxrRack*) + sizeof(int32_t)), 16));
  uint8_t* rack_work = base + tables;
  const int32_t rack_size =
      work_size - static_cast<int32_t>(rack_work - static_cast<uint8_t*>(work));
  r.racks[0] = CreateRack(c->rack0, rack_work, rack_size);
  if (r.racks[0] == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E16061401NC:Failed to create MXR.");
    r = MxrRenderer{r.initialized, 0, 0, 0, -1, nullptr, nullptr, r.fallback_warned};
    return 0;
  }
  r.initialized = true;
  InitializeAmbisonic(c, rack_work + RackWorkSize(c->rack0));
  return 1;
}

void RendererFinalize() {
  MxrRenderer& r = g_mxr_renderer;
  if (!r.initialized) return;
  for (int32_t i = 0; i < r.num_racks; ++i) DestroyRack(r.racks[i]);
  FinalizeAmbisonic();
  r = MxrRenderer{false, 0, 0, 0, -1, nullptr, nullptr, r.fallback_warned};
}

void RendererBegin() {}

void RendererExecute() {
  MxrRenderer& r = g_mxr_renderer;
  if (!r.initialized) return;
  for (int32_t i = r.num_racks - 1; i >= 0; --i)
    if (r.racks[i] != nullptr) ExecuteRack(r.racks[i]);
}

// ---- MXR voices -----------------------------------------------------------------

struct MxrVoice;
struct MxrVoiceLink : MwMxrVoiceLink {
  MxrVoice* voice;
};

struct alignas(16) MxrVoice {
  MxrVoiceLink link;
  MwMxrBusSend sends;
  int32_t source_channels;
  int32_t max_channels;
  int32_t output_channels;
  int32_t source_rate;
  int32_t output_rate;
  int64_t delivered;  // source samples since start (pre-delay zeros count)
  uint32_t flags;
  MwAuraBlockQueue packets;  // queue 0: blocks to play
  float pre_delay_ms;
  int64_t pre_delay_done;  // output samples of pre-delay produced
  MwAuraResampler* resampler;
  MwDspEnvelope envelope;
  MwMxrFilterEffect* filter_a;
  MwMxrFilterEffect* filter_b;
  MxrInsertEffect insert;  // instance null: none
  int64_t tail_samples;    // source samples of silence still owed after the data
  float latency_ms;
  int32_t rack_id;
  int32_t stream;
  MxrSpatializer* spatializer;
  int32_t spatial_mode;
  int32_t spatial_active;
  float spatial[8];  // parameters 20 .. 27
  MxrVoiceFilterCallback user_filter;
  void* user_filter_data;
  int32_t carry;  // converted samples held over from the last step
  float carry_samples[MW_MXR_MAX_CHANNELS][kCarrySamples];
  alignas(16) uint8_t filter_a_work[MW_MXR_FILTER_WORK_SIZE];
  alignas(16) uint8_t filter_b_work[MW_MXR_FILTER_WORK_SIZE];
};

MxrVoice* AsVoice(void* v) { return static_cast<MxrVoice*>(v); }

int32_t VoiceChannels(const MwAuraVoiceConfig* c) {
  return std::clamp(c->max_channels, 1, MW_MXR_MAX_CHANNELS);
}

int32_t VoiceWorkSize(const MwAuraVoiceConfig* config) {
  if (config == nullptr || config->max_sampling_rate <= 0) return -1;
  return 15 + static_cast<int32_t>(mwAlignUp(sizeof(MxrVoice), 16)) +
         mwAuraResampler_CalculateWorkSize(VoiceChannels(config));
}

void ResetFilterParameters(MxrVoice* v) {
  const float rate = static_cast<float>(v->source_rate > 0 ? v->source_rate : 48000);
  // Filter A: a low-pass (cut-off, Q, gain) open at the source rate; filter
  // B: a band (low edge, high edge) from 0 to the source rate.
  v->filter_a->parameters[0] = 0.0f;
  v->filter_a->parameters[1] = rate;
  v->filter_a->parameters[2] = 1.0f;
  v->filter_a->parameters[3] = 1.0f;
  v->filter_b->parameters[1] = 0.0f;
  v->filter_b->parameters[2] = rate;
}

void RetuneVoice(MxrVoice* v) {
  if (v->source_rate > 0 && v->output_rate > 0)
    mwAuraResampler_SetRatio(v->resampler, v->source_rate, v->output_rate);
  const float rate = static_cast<float>(v->output_rate > 0 ? v->output_rate : v->source_rate);
  if (rate > 0) {
    mwMxrFilterEffect_SetRate(v->filter_a, rate);
    mwMxrFilterEffect_SetRate(v->filter_b, rate);
    mwDspEnvelope_SetRate(&v->envelope, rate);
  }
}

void ReturnPackets(MxrVoice* v) {
  while (MwAuraBlock* b = mwAuraBlockQueue_Take(&v->packets, 0)) mwAuraBlock_HandBack(b);
}

// Blocks still queued will never play: they go back to their owner at once.
void StopNow(MxrVoice* v) {
  v->flags &= ~(MXR_VOICE_PLAYING | MXR_VOICE_STOP_REQUESTED | MXR_VOICE_END_OF_DATA);
  v->delivered = 0;
  v->carry = 0;
  ReturnPackets(v);
}

// Reads converted samples from the queued blocks into out[c][at ..] until n
// samples are there or the data runs out; returns the new fill.
int32_t ReadSource(MxrVoice* v, float* const* out, int32_t at, int32_t n) {
  const int32_t channels = v->source_channels;
  if (v->carry > 0) {
    const int32_t take = std::min(v->carry, n - at);
    for (int32_t c = 0; c < channels; ++c) {
      memcpy(out[c] + at, v->carry_samples[c], take * sizeof(float));
      memmove(v->carry_samples[c], v->carry_samples[c] + take, (v->carry - take) * sizeof(float));
    }
    v->carry -= take;
    at += take;
  }
  while (at < n) {
    MwAuraBlock* b = mwAuraBlockQueue_Peek(&v->packets, 0);
    if (b == nullptr) break;
    const int32_t available = b->remaining / static_cast<int32_t>(sizeof(float));
    if (available <= 0) {
      mwAuraBlock_HandBack(mwAuraBlockQueue_Take(&v->packets, 0));
      continue;
    }
    const int32_t need = n - at;
    // Inputs for about `need` outputs: never more outputs than the carry can
    // take beyond the request.
    int32_t m = std::min<int32_t>(
        available,
        static_cast<int32_t>((static_cast<int64_t>(need) * v->resampler->step + 4095) / 4096));
    m = std::max(m, 1);
    while (m > 1 && mwAuraResampler_GetOutputCount(v->resampler, m) > need + kCarrySamples) --m;
    const float* in[MW_MXR_MAX_CHANNELS];
    float* dst[MW_MXR_MAX_CHANNELS];
    for (int32_t c = 0; c < channels; ++c) {
      in[c] = reinterpret_cast<const float*>(b->data[std::min(c, b->num_pointers - 1)]);
      dst[c] = out[c] + at;
    }
    const int32_t made =
        mwAuraResampler_Process(v->resampler, in, m, dst, MW_MXR_STEP_BUFFER_SAMPLES - at);
    mwAuraBlock_Consume(b, m * static_cast<int32_t>(sizeof(float)));
    v->delivered += m;
    at += made;
    if (b->remaining <= 0) mwAuraBlock_HandBack(mwAuraBlockQueue_Take(&v->packets, 0));
  }
  if (at > n) {
    v->carry = at - n;
    for (int32_t c = 0; c < channels; ++c)
      memcpy(v->carry_samples[c], out[c] + n, v->carry * sizeof(float));
    at = n;
  }
  return at;
}

// ---- Insert effect, user filter and spatialiser of a voice ----------------------

constexpr float kDegreesToRadians = 0.017453289f;
// Samples an insert effect may ask for: the step buffers hold 512, and the
// reading may run kCarrySamples over its request.
constexpr int32_t kMaxInsertRequest = MW_MXR_STEP_BUFFER_SAMPLES - 2 * kCarrySamples;

bool InsertSet(const MxrVoice* v) {
  return v->insert.instance != nullptr && v->insert.operations != nullptr;
}
bool InsertActive(const MxrVoice* v) {
  return InsertSet(v) && (v->flags & MXR_VOICE_INSERT_ON) != 0;
}

// Samples to read, at the rack's rate, for n output samples.
int32_t InsertRequest(const MxrVoice* v, int32_t n) {
  if (!InsertActive(v) || v->insert.operations->samples_needed == nullptr) return n;
  return std::clamp(v->insert.operations->samples_needed(v->insert.instance, n), 0,
                    kMaxInsertRequest);
}

// The effect turns the request read into the block of n samples of
// *channels channels the rest of the voice works on.
void RunInsert(MxrVoice* v, float* const* out, int32_t* channels, int32_t request, int32_t n) {
  if (!InsertActive(v) || v->insert.operations->process == nullptr) return;
  int32_t made_channels = *channels;
  int32_t made = request;
  v->insert.operations->process(v->insert.instance, &made_channels, &made, out);
  made_channels = std::clamp(made_channels, 1, MW_MXR_MAX_CHANNELS);
  made = std::clamp(made, 0, n);
  for (int32_t c = 0; c < made_channels; ++c) mwDsp_ZeroFloats(out[c] + made, n - made);
  *channels = made_channels;
}

// The callback sees the volume the block starts at and the one it ramps to.
void RunUserFilter(MxrVoice* v, float* const* out, int32_t channels, int32_t n, float target) {
  if (v->user_filter == nullptr) return;
  v->user_filter(v->user_filter_data, channels, n, out, v->sends.volume, target);
}

bool SpatializerActive(const MxrVoice* v) {
  return v->spatializer != nullptr && v->spatial_active != 0;
}
const MxrSpatializerInterface* SpatializerOperations(const MxrVoice* v) {
  return v->spatializer != nullptr ? v->spatializer->operations : nullptr;
}

// Ambisonic rotation of a first-order block, then the spatialiser, which
// leaves two channels.
void RunSpatial(MxrVoice* v, float* const* out, int32_t* channels, int32_t n) {
  if (v->spatial_mode == MXR_SPATIAL_MODE_AMBISONIC && *channels == MW_AMBISONIC_CHANNELS)
    mwAmbisonics_RotateDegrees(1, v->spatial[MXR_SPATIAL_ROTATION_YAW - 20],
                               v->spatial[MXR_SPATIAL_ROTATION_PITCH - 20],
                               v->spatial[MXR_SPATIAL_ROTATION_ROLL - 20], n, out, out);
  const MxrSpatializerInterface* ops = SpatializerOperations(v);
  if (SpatializerActive(v) && ops != nullptr && ops->process != nullptr) {
    ops->process(v->spatializer, *channels, n, out);
    *channels = 2;
  }
}

float SpatialGain(const MxrVoice* v) {
  if (!SpatializerActive(v)) return 1.0f;
  const float b = v->spatial[MXR_SPATIAL_GAIN_B - 20];
  if (v->spatial_mode == MXR_SPATIAL_MODE_AMBISONIC) return b;
  if (v->spatial_mode == MXR_SPATIAL_MODE_OBJECT) return b * v->spatial[MXR_SPATIAL_GAIN_A - 20];
  return 1.0f;
}

void UpdateSpatialPosition(MxrVoice* v) {
  const MxrSpatializerInterface* ops = SpatializerOperations(v);
  if (v->spatial_mode != MXR_SPATIAL_MODE_OBJECT || !SpatializerActive(v) || ops == nullptr ||
      ops->set_position == nullptr)
    return;
  const float azimuth = v->spatial[MXR_SPATIAL_AZIMUTH - 20] * kDegreesToRadians;
  const float elevation = v->spatial[MXR_SPATIAL_ELEVATION - 20] * kDegreesToRadians;
  const float distance = v->spatial[MXR_SPATIAL_DISTANCE - 20];
  ops->set_position(v->spatializer, std::sin(azimuth) * std::cos(elevation) * distance,
                    std::sin(elevation) * distance,
                    std::cos(azimuth) * std::cos(elevation) * distance);
}

// At attach: the spatialiser is active only at the rack's rate, the insert
// effect learns the block's format, and the ambisonic rotation mode ends.
void AttachSpatialAndInsert(MxrVoice* v, MwMxrHn mixer) {
  const int32_t rate = mwMxr_GetSamplingRate(mixer);
  if (v->spatializer != nullptr) {
    v->spatial_active = v->spatializer->sampling_rate == rate ? 1 : 0;
    if (v->spatial_active == 0)
      mwErr_NotifyFormat2(MW_ERR_LEVEL_WARNING,
                          "W2017020800:Mismatch between MXR output sampling rate and spatializer "
                          "output sampling rate. (MXR output sampling rate is %d, but spatializer "
                          "output sampling rate is %d)",
                          RendererValue(rate), RendererValue(v->spatializer->sampling_rate));
  }
  if (InsertSet(v) && v->insert.operations->set_format != nullptr)
    v->insert.operations->set_format(v->insert.instance, v->source_channels, rate);
  if (v->spatial_mode != MXR_SPATIAL_MODE_OBJECT) v->spatial_mode = MXR_SPATIAL_MODE_NONE;
}

int32_t RenderVoice(MwMxrVoiceLink* link, const MwMxrStep* step) {
  MxrVoice* v = static_cast<MxrVoiceLink*>(link)->voice;
  const auto keep = [v] {
    return (v->flags & (MXR_VOICE_PLAYING | MXR_VOICE_JUST_ATTACHED)) != 0 ? 1 : 0;
  };
  if ((v->flags & MXR_VOICE_PLAYING) == 0 || (v->flags & MXR_VOICE_PAUSED) != 0) return keep();
  const int32_t n = step->samples;
  const int32_t request = InsertRequest(v, n);
  int32_t channels = v->source_channels;
  float* const* out = step->step_buffers;
  int32_t filled = 0;
  // Pre-delay: zeros first, counted as delivered.
  if (v->pre_delay_ms > 0.0f && v->source_rate > 0) {
    const int64_t total =
        static_cast<int64_t>(static_cast<double>(v->output_rate) * v->pre_delay_ms * 0.001);
    const int64_t zeros =
        std::min<int64_t>(request, std::max<int64_t>(0, total - v->pre_delay_done));
    for (int32_t c = 0; c < channels; ++c) mwDsp_ZeroFloats(out[c], static_cast<int32_t>(zeros));
    v->pre_delay_done += zeros;
    v->delivered += zeros * v->source_rate / std::max(1, v->output_rate);
    filled = static_cast<int32_t>(zeros);
  }
  const int32_t before = filled;
  filled = ReadSource(v, out, filled, request);
  const bool read_any = filled > before;
  if (request == 0) {
    // The insert effect needs no input this step.
  } else if ((v->flags & MXR_VOICE_END_OF_DATA) == 0) {
    if (filled < request) {
      v->flags |= MXR_VOICE_SHORT_BLOCK;
    } else if ((v->flags & MXR_VOICE_SHORT_BLOCK) != 0) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2015080610:Voice buffer underrun.");
      v->flags &= ~MXR_VOICE_SHORT_BLOCK;
    }
  } else if (!read_any && filled == 0) {
    if (v->tail_samples <= 0) {
      StopNow(v);
      return keep();
    }
    // Silence for the output's latency, so that the voice reports stopped
    // only when its last samples have been heard.
    const int64_t tail_out = v->tail_samples * v->output_rate / std::max(1, v->source_rate) + 1;
    const int64_t zeros = std::min<int64_t>(request, tail_out);
    v->tail_samples -= std::max<int64_t>(1, zeros * v->source_rate / std::max(1, v->output_rate));
    if (v->tail_samples < 0) v->tail_samples = 0;
  }
  for (int32_t c = 0; c < channels; ++c) mwDsp_ZeroFloats(out[c] + filled, request - filled);
  RunInsert(v, out, &channels, request, n);
  float level = 1.0f;
  if ((v->flags & MXR_VOICE_ENVELOPE_ON) != 0) {
    mwDspEnvelope_Advance(&v->envelope, n);
    level = mwDspEnvelope_GetValue(&v->envelope);
  }
  int32_t produced_channels = 0;
  int32_t samples = n;
  if ((v->flags & MXR_VOICE_FILTER_A_ON) != 0)
    mwMxrFilterEffect_Process(v->filter_a, channels, n, out, &produced_channels, &samples, out);
  samples = n;
  if ((v->flags & MXR_VOICE_FILTER_B_ON) != 0)
    mwMxrFilterEffect_Process(v->filter_b, channels, n, out, &produced_channels, &samples, out);
  // The gain this block ramps to; a pending pause request already counts,
  // so that the user filter is told the volume the block will really get.
  float gain = (v->flags & MXR_VOICE_ENVELOPE_ON) != 0      ? level
               : (v->flags & MXR_VOICE_STOP_REQUESTED) != 0 ? 0.0f
                                                            : 1.0f;
  if ((v->flags & (MXR_VOICE_PAUSED | MXR_VOICE_PAUSE_REQUESTED)) != 0) gain = 0.0f;
  gain *= SpatialGain(v);
  RunUserFilter(v, out, channels, n, gain);
  RunSpatial(v, out, &channels, n);
  if ((v->flags & MXR_VOICE_PAUSE_REQUESTED) != 0) {
    v->flags &= ~MXR_VOICE_PAUSE_REQUESTED;
    v->flags |= MXR_VOICE_PAUSED;
  }
  mwMxrBusSend_SetVolume(&v->sends, gain);
  mwMxrBusSend_Process(&v->sends, step->buses, step->num_buses, channels, n, out);
  return keep();
}

void* VoiceCreate(const MwAuraVoiceConfig* config, void* work, int32_t work_size) {
  if (!g_mxr_renderer.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E10033103NC:The MXR is not Initialized.");
    return nullptr;
  }
  const int32_t need = VoiceWorkSize(config);
  if (need < 0 || work == nullptr || work_size < need) return nullptr;
  auto* base = static_cast<uint8_t*>(mwAlignPtr(work, 16));
  auto* v = reinterpret_cast<MxrVoice*>(base);
  memset(static_cast<void*>(v), 0, sizeof(MxrVoice));
  v->link.voice = v;
  v->link.render = RenderVoice;
  v->max_channels = VoiceChannels(config);
  v->source_channels = v->max_channels;
  v->source_rate = config->max_sampling_rate;
  v->stream = config->output_word != 0 ? 1 : 0;
  v->rack_id = -1;
  mwMxrBusSend_Init(&v->sends);
  mwMxrBusSend_Set(&v->sends, 0, MW_MXR_SEND_CUSTOM, 1.0f);
  mwMxrBusSend_Commit(&v->sends);
  mwAuraBlockQueue_Init(&v->packets);
  uint8_t* rest = base + mwAlignUp(sizeof(MxrVoice), 16);
  v->resampler = mwAuraResampler_Create(
      v->max_channels, rest, work_size - static_cast<int32_t>(rest - static_cast<uint8_t*>(work)));
  const MwMxrEffectConfig effect{0, v->source_rate};
  v->filter_a = mwMxrBiquadEffect_Create(&effect, v->filter_a_work, sizeof v->filter_a_work);
  v->filter_b = mwMxrBandPassEffect_Create(&effect, v->filter_b_work, sizeof v->filter_b_work);
  mwDspEnvelope_Init(&effect, &v->envelope);
  if (v->resampler == nullptr || v->filter_a == nullptr || v->filter_b == nullptr) return nullptr;
  for (int32_t i = 0; i < 8; ++i) v->spatial[i] = i >= 6 ? 1.0f : 0.0f;
  ResetFilterParameters(v);
  mwMxrBiquadEffect_Update(v->filter_a);
  mwMxrBandPassEffect_Update(v->filter_b);
  return v;
}

void DetachVoice(MxrVoice* v) {
  if (v->link.mixer == nullptr) return;
  if ((v->flags & MXR_VOICE_PLAYING) != 0 && v->stream != 0)
    mwErr_NotifyFormat2(MW_ERR_LEVEL_WARNING,
                        "W2016111500:MXR voice was destroyed during playback. mxr_voice = 0x%08x, "
                        "state_flag = 0x%08x",
                        reinterpret_cast<uintptr_t>(v) & 0xFFFFFFFFu, v->flags);
  mwMxr_DetachVoice(&v->link);
}

void VoiceDestroy(void* voice) {
  MxrVoice* v = AsVoice(voice);
  if (v == nullptr) return;
  DetachVoice(v);
  ReturnPackets(v);
  mwMxrFilterEffect_Destroy(v->filter_a);
  mwMxrFilterEffect_Destroy(v->filter_b);
  const MxrSpatializerInterface* spatial = SpatializerOperations(v);
  if (spatial != nullptr && spatial->release != nullptr) spatial->release(v->spatializer);
  memset(static_cast<void*>(v), 0, sizeof(MxrVoice));
}

// Operation 8: the data format, and the rack the voice plays on (format:
// a 32-bit rack id, or null for rack 0).
int32_t VoiceSetFormat(void* voice, int32_t channels, int32_t rate, const void* format) {
  MxrVoice* v = AsVoice(voice);
  MxrRenderer& r = g_mxr_renderer;
  int32_t id = format != nullptr ? *static_cast<const int32_t*>(format) : 0;
  if (RackOf(id) == nullptr) {
    if (RackOf(0) == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E12061802NC:Invalid Rack ID has been set.");
      return 0;
    }
    if (!r.fallback_warned) {
      r.fallback_warned = true;
      mwErr_NotifyFormat2(MW_ERR_LEVEL_WARNING,
                          "W2014052601:Specified rack ID (= %d) was not found. Output rack is "
                          "changed to the rack %d.",
                          RendererValue(id), 0);
    }
    id = 0;
  }
  MwMxrHn mixer = RackOf(id)->mixer;
  ReturnPackets(v);
  v->output_channels = mwMxr_GetNumOutputChannels(mixer);
  v->source_channels = std::clamp(channels, 1, v->max_channels);
  // The converter runs over the data's channels, not the voice's maximum:
  // ReadSource hands it one input per data channel (mono data on a stereo
  // voice, what the game plays, has one). Its work holds histories for the
  // maximum, so any count up to it fits.
  v->resampler->channels = v->source_channels;
  v->output_rate = mwMxr_GetSamplingRate(mixer);
  if (rate > 0) v->source_rate = rate;
  v->delivered = 0;
  v->tail_samples = 0;
  v->pre_delay_done = 0;
  v->carry = 0;
  mwAuraResampler_Reset(v->resampler);
  mwMxrFilterEffect_Reset(v->filter_a);
  mwMxrFilterEffect_Reset(v->filter_b);
  RetuneVoice(v);
  v->flags = MXR_VOICE_JUST_ATTACHED | (v->flags & (MXR_VOICE_ENVELOPE_ON | MXR_VOICE_FILTER_A_ON |
                                                    MXR_VOICE_FILTER_B_ON | MXR_VOICE_INSERT_ON));
  AttachSpatialAndInsert(v, mixer);
  v->rack_id = id;
  mwMxr_AttachVoice(mixer, &v->link);
  return 1;
}

void VoiceStart(void* voice) {
  MxrVoice* v = AsVoice(voice);
  MxrRack* rack = RackOf(v->rack_id);
  if (rack == nullptr) return;
  const int32_t buffered = rack->output->buffered_samples != nullptr
                               ? rack->output->buffered_samples(rack->output_voice)
                               : 0;
  v->latency_ms = buffered > 0 && rack->rate > 0
                      ? static_cast<float>(buffered) * 1000.0f / static_cast<float>(rack->rate)
                      : 0.0f;
  if ((v->flags & MXR_VOICE_PLAYING) == 0) {
    v->flags = (v->flags & ~MXR_VOICE_JUST_ATTACHED) | MXR_VOICE_PLAYING;
    v->delivered = 0;
    v->pre_delay_done = 0;
    v->tail_samples = v->latency_ms > 0.0f && v->source_rate > 0
                          ? static_cast<int64_t>(v->latency_ms * v->source_rate * 0.001f)
                          : 0;
  }
  // A voice that stopped has left its mixer's list: it goes back on.
  if (v->link.mixer == nullptr) mwMxr_AttachVoice(rack->mixer, &v->link);
  float start = 1.0f;
  if ((v->flags & MXR_VOICE_ENVELOPE_ON) != 0) {
    mwDspEnvelope_Start(&v->envelope);
    start = mwDspEnvelope_GetValue(&v->envelope);
  }
  mwMxrBusSend_SetVolume(&v->sends, start);
  mwMxrBusSend_Commit(&v->sends);
}

void VoiceStop(void* voice) {
  MxrVoice* v = AsVoice(voice);
  v->flags &= ~MXR_VOICE_JUST_ATTACHED;
  if ((v->flags & MXR_VOICE_PLAYING) != 0 && (v->flags & MXR_VOICE_PAUSED) != 0) {
    StopNow(v);
    return;
  }
  v->flags |= MXR_VOICE_STOP_REQUESTED;
  if ((v->flags & MXR_VOICE_ENVELOPE_ON) != 0) mwDspEnvelope_Release(&v->envelope);
}

void VoiceEndOfData(void* voice) { AsVoice(voice)->flags |= MXR_VOICE_END_OF_DATA; }

int32_t VoiceUpdate(void* voice) {
  MxrVoice* v = AsVoice(voice);
  if ((v->flags & MXR_VOICE_STOP_REQUESTED) != 0) {
    const bool envelope_off = (v->flags & MXR_VOICE_ENVELOPE_ON) == 0;
    const bool paused = (v->flags & MXR_VOICE_PAUSED) != 0;
    const bool released = mwDspEnvelope_GetState(&v->envelope) > MW_DSP_ENVELOPE_RELEASE;
    // The voice layer updates a voice before it passes on a stop request,
    // so a block whose gain ramps to 0 is always mixed in between.
    if (paused || envelope_off || released) StopNow(v);
  }
  UpdateSpatialPosition(v);
  return 1;
}

MwAuraBlock* VoicePut(void* voice, MwAuraBlock* block) {
  if (block == nullptr) return nullptr;
  if (mwAuraBlockQueue_Append(&AsVoice(voice)->packets, 0, block) != MW_RESULT_OK) return block;
  return nullptr;
}

void VoicePause(void* voice, int32_t on) {
  MxrVoice* v = AsVoice(voice);
  if (on != 0)
    v->flags |= MXR_VOICE_PAUSE_REQUESTED;
  else
    v->flags &= ~(MXR_VOICE_PAUSE_REQUESTED | MXR_VOICE_PAUSED);
}

int32_t VoiceIsActive(void* voice) { return (AsVoice(voice)->flags & MXR_VOICE_PLAYING) != 0; }

void VoicePlayed(void* voice, int64_t* samples, int32_t* rate) {
  const MxrVoice* v = AsVoice(voice);
  *samples = std::max<int64_t>(0, v->delivered - v->tail_samples);
  *rate = v->source_rate;
}

void VoiceFrequency(void* voice, float frequency) {
  MxrVoice* v = AsVoice(voice);
  if (frequency <= 0.0f) return;
  v->source_rate = static_cast<int32_t>(frequency);
  if (v->output_rate > 0) mwAuraResampler_SetRatio(v->resampler, v->source_rate, v->output_rate);
}

void VoiceMatrix(void* voice, int32_t in, int32_t out, const float* const* gains) {
  MxrVoice* v = AsVoice(voice);
  // A spatialiser places the source itself: its channels pass one to one.
  if (SpatializerActive(v) || v->spatial_mode == MXR_SPATIAL_MODE_AMBISONIC) gains = nullptr;
  float table[MW_MXR_MAX_CHANNELS * MW_MXR_MAX_CHANNELS];
  for (int32_t i = 0; i < MW_MXR_MAX_CHANNELS; ++i)
    for (int32_t j = 0; j < MW_MXR_MAX_CHANNELS; ++j)
      table[i * MW_MXR_MAX_CHANNELS + j] =
          gains != nullptr && i < in && j < out && gains[i] != nullptr ? gains[i][j]
          : i == j && (gains == nullptr || i >= in)                    ? 1.0f
                                                                       : 0.0f;
  mwMxrBusSend_SetMatrix(&v->sends, MW_MXR_MAX_CHANNELS, MW_MXR_MAX_CHANNELS, table);
}

void VoiceNothing(void*) {}

void VoiceEnable(void* voice, int32_t kind, int32_t on) {
  MxrVoice* v = AsVoice(voice);
  uint32_t bit = 0;
  if (kind == MXR_FEATURE_FILTER_A) bit = MXR_VOICE_FILTER_A_ON;
  if (kind == MXR_FEATURE_FILTER_B) bit = MXR_VOICE_FILTER_B_ON;
  if (kind == MXR_FEATURE_ENVELOPE) bit = MXR_VOICE_ENVELOPE_ON;
  if (kind == MXR_FEATURE_INSERT) bit = MXR_VOICE_INSERT_ON;
  if (on != 0)
    v->flags |= bit;
  else
    v->flags &= ~bit;
}

void VoiceParameter(void* voice, int32_t kind, int32_t index, float value) {
  MxrVoice* v = AsVoice(voice);
  switch (kind) {
    case MXR_FEATURE_FILTER_A:  // cut-off, Q, gain
      if (index >= 0 && index < 3) v->filter_a->parameters[index + 1] = value;
      break;
    case MXR_FEATURE_FILTER_B:  // low edge, high edge
      if (index >= 0 && index < 2) v->filter_b->parameters[index + 1] = value;
      break;
    case MXR_FEATURE_ENVELOPE:
      mwDspEnvelope_SetParameter(&v->envelope, index, value);
      break;
    case MXR_FEATURE_PRE_DELAY:
      if (index == 0) {
        v->pre_delay_ms = std::max(0.0f, value);
        mwDspEnvelope_SetParameter(&v->envelope, MW_DSP_ENVELOPE_DELAY_TIME, v->pre_delay_ms);
      }
      break;
    case MXR_FEATURE_INSERT:
      if (InsertSet(v) && v->insert.operations->set_parameter != nullptr)
        v->insert.operations->set_parameter(v->insert.instance, index, value);
      break;
    case MXR_FEATURE_SPATIAL:
      if (index >= 20 && index <= 27) v->spatial[index - 20] = value;
      break;
    default:
      break;
  }
}

void VoiceResetFeatures(void* voice) {
  MxrVoice* v = AsVoice(voice);
  ResetFilterParameters(v);
  mwMxrBiquadEffect_Update(v->filter_a);
  mwMxrBandPassEffect_Update(v->filter_b);
  mwDspEnvelope_SetDefaults(&v->envelope);
  if (InsertSet(v) && v->insert.operations->reset != nullptr)
    v->insert.operations->reset(v->insert.instance);
  v->flags &= ~(MXR_VOICE_ENVELOPE_ON | MXR_VOICE_FILTER_A_ON | MXR_VOICE_FILTER_B_ON |
                MXR_VOICE_INSERT_ON);
  v->pre_delay_ms = 0.0f;
}

void VoiceApply(void* voice, int32_t kind) {
  MxrVoice* v = AsVoice(voice);
  if (kind == MXR_FEATURE_FILTER_A) mwMxrBiquadEffect_Update(v->filter_a);
  if (kind == MXR_FEATURE_FILTER_B) mwMxrBandPassEffect_Update(v->filter_b);
  if (kind == MXR_FEATURE_INSERT && InsertSet(v) &&
      v->insert.operations->apply_parameters != nullptr)
    v->insert.operations->apply_parameters(v->insert.instance);
}

int32_t VoiceSetSend(void* voice, int32_t bus, int32_t type, float level) {
  return mwMxrBusSend_Set(&AsVoice(voice)->sends, bus, static_cast<uint8_t>(type), level);
}
void VoiceClearSends(void* voice) { mwMxrBusSend_ClearDestinations(&AsVoice(voice)->sends); }
int32_t VoiceCountSends(void* voice) { return mwMxrBusSend_Count(&AsVoice(voice)->sends); }
void* VoiceOutputVoice(void*) {
  MxrRack* rack = RackOf(0);
  return rack != nullptr ? rack->output_voice : nullptr;
}
// Operation 31: effect is a MxrInsertEffect (copied), or null for none.
void VoiceSetInsert(void* voice, void* effect) {
  AsVoice(voice)->insert =
      effect != nullptr ? *static_cast<const MxrInsertEffect*>(effect) : MxrInsertEffect{};
}

int32_t VoiceLayout(void* voice) {
  int32_t channels = 0;
  if (voice != nullptr) {
    channels = AsVoice(voice)->output_channels;
  } else if (RackOf(0) != nullptr) {
    channels = RackOf(0)->channels;
  }
  switch (channels) {
    case 1:
      return 0;
    case 4:
      return 2;
    case 6:
      return 4;
    case 8:
      return 5;
    default:
      return 1;
  }
}

int32_t VoiceBuffered(void*) { return 0; }
// Operation 36: object is a MxrSpatializer, or null for none.
void VoiceSetSpatializer(void* voice, void* object) {
  MxrVoice* v = AsVoice(voice);
  v->spatializer = static_cast<MxrSpatializer*>(object);
  if (v->spatializer == nullptr) {
    v->spatial_mode = MXR_SPATIAL_MODE_NONE;
    v->spatial_active = 0;
    return;
  }
  switch (v->spatializer->kind) {
    case MXR_SPATIALIZER_KIND_AMBISONIC:
      v->spatial_mode = MXR_SPATIAL_MODE_AMBISONIC;
      v->spatial_active = 1;
      break;
    case MXR_SPATIALIZER_KIND_OBJECT:
      v->spatial_mode = MXR_SPATIAL_MODE_OBJECT;
      break;
    default:
      v->spatial_mode = MXR_SPATIAL_MODE_NONE;
      break;
  }
}
void* VoiceGetSpatializer(void* voice) { return AsVoice(voice)->spatializer; }

const MwAuraVoiceOutputInterface kMxrInterface = {
    RendererWorkSize, RendererInitialize,  RendererFinalize,    RendererBegin,   RendererExecute,
    VoiceWorkSize,    VoiceCreate,         VoiceDestroy,        VoiceSetFormat,  VoiceStart,
    VoiceStop,        VoiceEndOfData,      VoiceUpdate,         VoicePut,        VoicePut,
    VoicePause,       VoiceIsActive,       VoicePlayed,         VoiceFrequency,  VoiceMatrix,
    VoiceNothing,     VoiceNothing,        VoiceEnable,         VoiceParameter,  VoiceResetFeatures,
    VoiceApply,       VoiceSetSend,        VoiceClearSends,     VoiceCountSends, VoiceNothing,
    VoiceOutputVoice, VoiceSetInsert,      VoiceNothing,        VoiceNothing,    VoiceLayout,
    VoiceBuffered,    VoiceSetSpatializer, VoiceGetSpatializer,
};

}  // namespace

const MwAuraVoiceOutputInterface* mwAuraMxr_GetInterface() { return &kMxrInterface; }

int32_t mwAuraMxr_CalculateWorkSize(const MxrRendererConfig* config) {
  return RendererWorkSize(config);
}

int32_t mwAuraMxr_Initialize(const MxrRendererConfig* config, void* work, int32_t work_size) {
  mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_MXR, &kMxrInterface);
  const int32_t ok =
      mwAuraVoiceOutput_Initialize(MW_AURA_VOICE_OUTPUT_MXR, config, work, work_size);
  if (ok == 0) mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_MXR, nullptr);
  return ok;
}

void mwAuraMxr_Finalize() {
  if (mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR) != &kMxrInterface) return;
  mwAuraVoiceOutput_Finalize(MW_AURA_VOICE_OUTPUT_MXR);
  mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_MXR, nullptr);
}

MwMxrHn mxrRack_GetMixer(int32_t rack_id) {
  if (!g_mxr_renderer.initialized) return nullptr;
  MxrRack* rack = RackOf(rack_id);
  if (rack == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012062215:Invalid Rack ID has been set.");
    return nullptr;
  }
  return rack->mixer;
}

void* mxrRack_GetOutputVoice(int32_t rack_id) {
  MxrRack* rack = RackOf(rack_id);
  return rack != nullptr ? rack->output_voice : nullptr;
}

int64_t mxrRack_GetHandedSamples(int32_t rack_id) {
  MxrRack* rack = RackOf(rack_id);
  return rack != nullptr ? rack->handed_samples : 0;
}

uint32_t mxrVoice_GetFlags(const void* voice) {
  return voice != nullptr ? static_cast<const MxrVoice*>(voice)->flags : 0;
}

int32_t mxrVoice_GetSpatialMode(const void* voice) {
  return voice != nullptr ? static_cast<const MxrVoice*>(voice)->spatial_mode : 0;
}

int32_t mxrVoice_IsSpatializerActive(const void* voice) {
  return voice != nullptr ? static_cast<const MxrVoice*>(voice)->spatial_active : 0;
}

void mxrVoice_SetFilterCallback(void* voice, MxrVoiceFilterCallback callback, void* user) {
  if (voice == nullptr) return;
  MxrVoice* v = static_cast<MxrVoice*>(voice);
  v->user_filter = callback;
  v->user_filter_data = callback != nullptr ? user : nullptr;
}

int32_t mxrRenderer_GetAmbisonicRackId() { return g_mxr_renderer.ambisonic_rack; }
