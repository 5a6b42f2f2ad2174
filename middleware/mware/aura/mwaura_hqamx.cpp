#include "middleware/mware/aura/mwaura_hqamx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/mwaura_hqamx_internal.h"
#include "middleware/mware/aura/mwaura_hqamx_voice.h"
#include "middleware/mware/base/mw_error.h"

namespace {

constexpr int32_t kHqaMxMaxChannels = 8;
constexpr int32_t kHqaMxMixBytes = MW_HQA_SAMPLES_PER_SUBFRAME * 4;  // one mixed block
constexpr int32_t kHqaMxKeepAlive = 9;
constexpr int32_t kHqaMxQueueFree = 0;
constexpr int32_t kHqaMxQueueReady = 1;
constexpr int32_t kHqaMxQueuePartial = 2;

// One mixer: its core, the HQA-MX voices in its slots, its packets and the
// output voice they go to.
struct HqaMxMixer {
  MwHqaMixer* core = nullptr;
  MwAuraHqaMxVoice** players = nullptr;  // one per core slot
  int32_t max_players = 0;
  int32_t output_channels = 0;
  int32_t output_rate = 0;
  MwAuraBlockQueue packets{};  // free, ready, partly filled
  MwAuraBlock* packet_records = nullptr;
  int32_t packet_count = 0;
  int32_t packet_bytes = 0;
  int32_t packets_per_call = 0;
  int32_t keep_alive = 0;
  int64_t total = 0;
  const MwAuraVoiceOutputInterface* output = nullptr;
  void* output_voice = nullptr;
  void* allocated = nullptr;  // the output voice's work when the share lacked it
};

struct HqaMxKind {
  bool initialized = false;
  MwAuraHqaMxConfig config{};
  int32_t num_mixers = 0;
  int32_t frames_per_step = 1;
  MwHqaMixer* mixers[MW_AURA_HQA_MX_MAX_MIXERS] = {};
  HqaMxMixer outputs[MW_AURA_HQA_MX_MAX_MIXERS] = {};
};

// Guarded by the engine's library lock.
HqaMxKind g_kind;

MwAuraHqaMxConfig ConfigOrDefault(const MwAuraHqaMxConfig* config) {
  MwAuraHqaMxConfig c;
  if (config != nullptr) {
    c = *config;
  } else {
    mwAuraHqaMx_SetDefaultConfig(&c);
  }
  return c;
}

int32_t MixerCount(const MwAuraHqaMxConfig& c) { return c.num_mixers == 0 ? 1 : c.num_mixers; }

int32_t HqaMxOutputSlot(const MwAuraHqaMxConfig& c) {
  return c.sound_renderer_type == 1 ? MW_AURA_VOICE_OUTPUT_DEFAULT : MW_AURA_VOICE_OUTPUT_MXR;
}

MwAuraVoiceConfig HqaMxOutputVoiceConfig(const MwAuraHqaMxConfig& c) {
  MwAuraVoiceConfig v{};
  v.server_frequency = std::max(static_cast<int32_t>(c.server_frequency), 1);
  v.max_channels = c.output_channels;
  v.max_sampling_rate = c.output_sampling_rate;
  v.kind = 0;
  v.output_word = c.sound_renderer_type;
  return v;
}

// The output voice's work (with its alignment) for an output interface;
// 0 without one.
int64_t HqaMxOutputVoiceWork(const MwAuraHqaMxConfig& c, const MwAuraVoiceOutputInterface* out) {
  if (out == nullptr || out->calculate_voice_work_size == nullptr) return 0;
  const MwAuraVoiceConfig v = HqaMxOutputVoiceConfig(c);
  const int32_t size = out->calculate_voice_work_size(&v);
  return size > 0 ? size + 8 : 0;
}

int32_t HqaMxPacketCount(const MwAuraHqaMxConfig& c) {
  return (c.sound_renderer_type & 7) == 2 ? 4 : 1;
}

// Core, player table, packets (records and buffers) and the work of the
// output voice on `out` of one mixer, each piece aligned to 8; -1 when a
// piece cannot be sized.
int64_t HqaMxMixerBytes(const MwAuraHqaMxConfig& c, const MwAuraVoiceOutputInterface* out) {
  const int32_t core =
      mwHqaMixer_CalculateWorkSize(c.max_players, c.max_input_channels, c.output_channels);
  if (core < 0) return -1;
  const int64_t packet_bytes =
      mwAuraHqaMx_PacketBytes(c.sound_renderer_type, c.output_sampling_rate, c.server_frequency);
  if (packet_bytes <= 0) return -1;
  const int64_t packets = HqaMxPacketCount(c) * (mwAlignUp(sizeof(MwAuraBlock), 8) +
                                                 int64_t{c.output_channels} * packet_bytes);
  const int64_t table =
      mwAlignUp(sizeof(MwAuraHqaMxVoice*) * static_cast<size_t>(c.max_players), 8);
  return int64_t{core} + 16 + table + packets + HqaMxOutputVoiceWork(c, out);
}

// Sized with the output registered for the mixers' slot now.
int32_t MixerWorkSize(const MwAuraHqaMxConfig& c, const MwAuraVoiceOutputInterface* out = nullptr) {
  if (out == nullptr) out = mwAuraVoiceOutput_Get(HqaMxOutputSlot(c));
  const int64_t bytes = HqaMxMixerBytes(c, out);
  return bytes < 0 || bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes);
}

// ---- One mixer's output ------------------------------------------------------

void HqaMxDestroyMixer(HqaMxMixer* m) {
  for (int32_t s = 0; s < m->max_players && m->players != nullptr; ++s)
    mwAuraHqaMxVoice_LoseMixer(m->players[s]);
  if (m->output != nullptr && m->output_voice != nullptr) {
    m->output->stop(m->output_voice);
    m->output->stop(m->output_voice);
    m->output->destroy_voice(m->output_voice);
  }
  mwAura_Free(m->allocated);
  if (m->core != nullptr) mwHqaMixer_Destroy(m->core);
  *m = HqaMxMixer{};
}

// Builds mixer m in [at, at + size): false after its report, with what was
// made taken down again.
bool HqaMxCreateMixer(const MwAuraHqaMxConfig& c, uint8_t* at, int64_t size, HqaMxMixer* m) {
  uint8_t* const end = at + size;
  *m = HqaMxMixer{};
  if (c.output_channels > kHqaMxMaxChannels) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2010020551:The number of output channels need to be %d and below.",
                       static_cast<uintptr_t>(kHqaMxMaxChannels));
    return false;
  }
  const int32_t core =
      mwHqaMixer_CalculateWorkSize(c.max_players, c.max_input_channels, c.output_channels);
  if (at == nullptr || core < 0 || size < HqaMxMixerBytes(c, nullptr)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010020202", MW_RESULT_NO_MEMORY);
    return false;
  }
  if (mwHqaMixer_Create(c.max_players, c.max_input_channels, c.output_channels, at, core + 8,
                        &m->core) != MW_HQA_OK) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010020205", MW_RESULT_NO_MEMORY);
    return false;
  }
  at = static_cast<uint8_t*>(mwAlignPtr(at + core + 8, 8));
  m->max_players = c.max_players;
  m->output_channels = c.output_channels;
  m->output_rate = c.output_sampling_rate;
  m->players = reinterpret_cast<MwAuraHqaMxVoice**>(at);
  std::fill_n(m->players, c.max_players, nullptr);
  at += mwAlignUp(sizeof(MwAuraHqaMxVoice*) * static_cast<size_t>(c.max_players), 8);
  m->packet_bytes =
      mwAuraHqaMx_PacketBytes(c.sound_renderer_type, c.output_sampling_rate, c.server_frequency);
  m->packets_per_call = mwAuraHqaMx_PacketsPerServerCall(c.max_sampling_rate, c.server_frequency);
  m->packet_count = HqaMxPacketCount(c);
  mwAuraBlockQueue_Init(&m->packets);
  m->packet_records = reinterpret_cast<MwAuraBlock*>(at);
  at += mwAlignUp(sizeof(MwAuraBlock), 8) * static_cast<size_t>(m->packet_count);
  for (int32_t p = 0; p < m->packet_count; ++p) {
    MwAuraBlock* b = &m->packet_records[p];
    mwAuraBlock_Init(b, c.output_channels);
    for (int32_t ch = 0; ch < c.output_channels; ++ch) {
      std::memset(at, 0, static_cast<size_t>(m->packet_bytes));
      mwAuraBlock_SetPointer(b, ch, at);
      at += m->packet_bytes;
    }
    mwAuraBlock_Reset(b, m->packet_bytes);
    mwAuraBlock_SetHome(b, &m->packets, kHqaMxQueueFree);
    mwAuraBlockQueue_Append(&m->packets, kHqaMxQueueFree, b);
  }
  // The output voice, in the rest of the share; in memory of its own when
  // the share was sized without it.
  m->output = mwAuraVoiceOutput_Get(HqaMxOutputSlot(c));
  const MwAuraVoiceConfig voice_config = HqaMxOutputVoiceConfig(c);
  const int32_t voice_size = m->output != nullptr && m->output->calculate_voice_work_size != nullptr
                                 ? m->output->calculate_voice_work_size(&voice_config)
                                 : -1;
  if (voice_size < 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012060401:Invalid parameter to create output voice of HQA-MX.");
    HqaMxDestroyMixer(m);
    return false;
  }
  uint8_t* voice_work = static_cast<uint8_t*>(mwAlignPtr(at, 8));
  if (end - voice_work < voice_size) {
    m->allocated = mwAura_Allocate(int64_t{voice_size} + 8);
    if (m->allocated == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010020202", MW_RESULT_NO_MEMORY);
      HqaMxDestroyMixer(m);
      return false;
    }
    voice_work = static_cast<uint8_t*>(mwAlignPtr(m->allocated, 8));
  }
  m->output_voice = m->output->create_voice(&voice_config, voice_work, voice_size);
  if (m->output_voice == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011042802:Failed to create output voice of HQA-MX.");
    HqaMxDestroyMixer(m);
    return false;
  }
  return true;
}

// Starts the output voice: format, identity matrix, a first packet, then
// every free packet it takes.
void HqaMxStartMixer(HqaMxMixer* m) {
  if (m->output->is_active(m->output_voice)) return;
  if (m->output->set_format(m->output_voice, m->output_channels, m->output_rate, nullptr) == 0)
    return;  // the output reported why
  float rows[kHqaMxMaxChannels][kHqaMxMaxChannels] = {};
  const float* gains[kHqaMxMaxChannels];
  for (int32_t i = 0; i < m->output_channels; ++i) {
    rows[i][i] = 1.0f;
    gains[i] = rows[i];
  }
  m->output->set_level_matrix(m->output_voice, m->output_channels, m->output_channels, gains);
  if (MwAuraBlock* first = mwAuraBlockQueue_Take(&m->packets, kHqaMxQueueFree)) {
    mwAuraBlock_Reset(first, m->packet_bytes);
    if (MwAuraBlock* refused = m->output->put_first_block(m->output_voice, first))
      mwAuraBlockQueue_PutBack(&m->packets, refused);
  }
  m->total = 0;
  m->output->start(m->output_voice);
  // At most one hand-over per packet: an output that uses a packet at once
  // hands it straight back to the free list.
  for (int32_t p = 1; p < m->packet_count; ++p) {
    MwAuraBlock* b = mwAuraBlockQueue_Take(&m->packets, kHqaMxQueueFree);
    if (b == nullptr) break;
    mwAuraBlock_Reset(b, m->packet_bytes);
    if (MwAuraBlock* refused = m->output->put_block(m->output_voice, b)) {
      mwAuraBlockQueue_PutBack(&m->packets, refused);
      break;
    }
  }
}

void HqaMxRenderPacket(HqaMxMixer* m, bool active) {
  MwAuraBlock* b = mwAuraBlockQueue_Take(&m->packets, kHqaMxQueuePartial);
  if (b == nullptr) {
    b = mwAuraBlockQueue_Take(&m->packets, kHqaMxQueueFree);
    if (b == nullptr) return;
    mwAuraBlock_Reset(b, m->packet_bytes);
  }
  float* channels[kHqaMxMaxChannels];
  for (int32_t ch = 0; ch < m->output_channels; ++ch)
    channels[ch] = reinterpret_cast<float*>(b->data[ch]);
  int32_t samples = 0;
  int32_t result = MW_HQA_OK;
  bool mixed = false;
  if (active) {
    result = mwHqaMixer_Decode(m->core, channels, m->output_channels, MW_HQA_SAMPLES_PER_SUBFRAME,
                               &samples);
    if (result == MW_HQA_OK && samples > 0) m->total += samples;
    m->keep_alive = kHqaMxKeepAlive;
    mixed = true;
  } else if (m->keep_alive > 0) {
    result = mwHqaMixer_Decode(m->core, channels, m->output_channels, MW_HQA_SAMPLES_PER_SUBFRAME,
                               &samples);
    --m->keep_alive;
    mixed = true;
  }
  // The core writes nothing when no voice gave a block.
  if (!mixed || result != MW_HQA_OK || samples == 0)
    for (int32_t ch = 0; ch < m->output_channels; ++ch)
      std::memset(channels[ch], 0, static_cast<size_t>(kHqaMxMixBytes));
  mwAuraBlock_Consume(b, kHqaMxMixBytes);
  if (b->remaining > 0) {
    mwAuraBlockQueue_Append(&m->packets, kHqaMxQueuePartial, b);
  } else {
    mwAuraBlock_Reset(b, m->packet_bytes);
    mwAuraBlockQueue_Append(&m->packets, kHqaMxQueueReady, b);
  }
}

void HqaMxExecuteMixer(HqaMxMixer* m) {
  if (m->core == nullptr || m->output_voice == nullptr) return;
  m->output->update(m->output_voice);
  for (int32_t k = 0; k < m->packets_per_call; ++k) {
    int32_t active = 0;
    for (int32_t s = 0; s < m->max_players; ++s) {
      MwAuraHqaMxVoice* v = m->players[s];
      if (v == nullptr) continue;
      mwAuraHqaMxVoice_Step(v);  // pulls its next block into the decoder
      if (mwAuraHqaMxVoice_IsRunning(v) != 0) ++active;
    }
    HqaMxRenderPacket(m, active > 0);
    while (MwAuraBlock* b = mwAuraBlockQueue_Take(&m->packets, kHqaMxQueueReady)) {
      if (MwAuraBlock* refused = m->output->put_block(m->output_voice, b)) {
        mwAuraBlockQueue_PutBack(&m->packets, refused);
        break;
      }
    }
  }
}

HqaMxMixer* HqaMxMixerAt(int32_t mixer);

// The kind's operations.

int32_t KindWorkSize(float server_frequency, const void* config) {
  return mwAuraHqaMx_CalculateMixersWorkSize(server_frequency,
                                             static_cast<const MwAuraHqaMxConfig*>(config));
}

int32_t KindFinalize() {
  if (!g_kind.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011013104:HQA Mixer has been finalized before initialization.");
    return MW_RESULT_NG;
  }
  // The voice layer's slot and codec go first: no new voice reaches a
  // mixer being taken down.
  if (mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_HQA_MX) == mwAuraHqaMx_GetVoiceOutputInterface())
    mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_HQA_MX, nullptr);
  if (mwAura_GetCodec(MW_AURA_FORMAT_HQA_MX) == mwAuraHqaMx_GetCodecInterface())
    mwAura_RegisterCodec(MW_AURA_FORMAT_HQA_MX, nullptr);
  for (int32_t m = 0; m < g_kind.num_mixers; ++m) HqaMxDestroyMixer(&g_kind.outputs[m]);
  g_kind = HqaMxKind{};
  mwHqaMixer_Finalize();
  return MW_RESULT_OK;
}

int32_t KindInitialize(float server_frequency, const void* config, void* work, int32_t work_size) {
  if (g_kind.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011013103:HQA Mixer has been initialized twice.");
    return MW_RESULT_NG;
  }
  const MwAuraHqaMxConfig c = ConfigOrDefault(static_cast<const MwAuraHqaMxConfig*>(config));
  const int32_t needed = mwAuraHqaMx_CalculateMixersWorkSize(server_frequency, &c);
  if (needed < 0) return MW_RESULT_INVALID_PARAMETER;
  mwHqaMixer_Initialize();
  g_kind.initialized = true;
  g_kind.config = c;
  if (c.max_players <= 0) return MW_RESULT_OK;  // no mixer asked for
  if (work == nullptr || work_size < needed) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011042803:Failed to create HQA mixer.");
    KindFinalize();
    return MW_RESULT_NO_MEMORY;
  }
  uint8_t* at = static_cast<uint8_t*>(work);
  const int32_t each = MixerWorkSize(c) + 8;
  for (int32_t m = 0; m < MixerCount(c); ++m, at += each) {
    if (!HqaMxCreateMixer(c, at, each, &g_kind.outputs[m])) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011042803:Failed to create HQA mixer.");
      KindFinalize();
      return MW_RESULT_NG;
    }
    g_kind.mixers[m] = g_kind.outputs[m].core;
    g_kind.num_mixers = m + 1;
  }
  g_kind.frames_per_step = mwAuraHqaMx_FramesPerStep(c.server_frequency, c.output_sampling_rate);
  for (int32_t m = 0; m < g_kind.num_mixers; ++m) HqaMxStartMixer(&g_kind.outputs[m]);
  // From here the voice layer reaches the mixers: voices of slot 3 are
  // HQA-MX voices, and players of that slot find their codec by format.
  mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_HQA_MX, mwAuraHqaMx_GetVoiceOutputInterface());
  mwAura_RegisterCodec(MW_AURA_FORMAT_HQA_MX, mwAuraHqaMx_GetCodecInterface());
  return MW_RESULT_OK;
}

int32_t KindVoiceWorkSize(const void*) {
  MwAuraLockGuard lock;
  if (!g_kind.initialized) return -1;
  return mwAuraHqaMxVoice_CalculateWorkSize(g_kind.config.max_input_channels);
}

void* KindCreateVoice(const void*, void* work, int32_t work_size) {
  MwAuraLockGuard lock;
  const int32_t channels = g_kind.initialized ? g_kind.config.max_input_channels : 1;
  return mwAuraHqaMxVoice_Create(channels, work, work_size);
}

// A voice leaves its mixer slot before its decoder goes.
void KindDestroyVoice(void* voice) {
  mwAuraHqaMxVoice_Destroy(static_cast<MwAuraHqaMxVoice*>(voice));
}

void KindExecuteServer() {
  MwAuraLockGuard lock;
  if (!g_kind.initialized) return;
  for (int32_t m = 0; m < g_kind.num_mixers; ++m) HqaMxExecuteMixer(&g_kind.outputs[m]);
}

const MwAuraVoicePoolOperations kOperations = {
    KindWorkSize,      KindInitialize,  KindFinalize,     KindExecuteServer,
    KindVoiceWorkSize, KindCreateVoice, KindDestroyVoice,
};

HqaMxMixer* HqaMxMixerAt(int32_t mixer) {
  if (!g_kind.initialized || mixer < 0 || mixer >= g_kind.num_mixers) return nullptr;
  return &g_kind.outputs[mixer];
}

}  // namespace

void mwAuraHqaMx_SetDefaultConfig(MwAuraHqaMxConfig* config) {
  if (config == nullptr) return;
  *config = MwAuraHqaMxConfig{60.0f, 1, 16, 2, 48000, 6, 48000, 2};
}

namespace {

int32_t HqaMxMixersWorkSize(float server_frequency, const MwAuraHqaMxConfig* config,
                            const MwAuraVoiceOutputInterface* out) {
  const MwAuraHqaMxConfig c = ConfigOrDefault(config);
  if (c.num_mixers > MW_AURA_HQA_MX_MAX_MIXERS) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011013101:Too many mixers. (num_mixers needs to be 8 or less.)");
    return -1;
  }
  if (c.max_players <= 0 && c.num_mixers >= 0) return 8;
  if (c.output_channels > kHqaMxMaxChannels) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2010020550:The number of output channels need to be %d and below.",
                       static_cast<uintptr_t>(kHqaMxMaxChannels));
    return -1;
  }
  if (c.max_input_channels > kHqaMxMaxChannels) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2012032391:The number of input channels need to be %d and below.",
                       static_cast<uintptr_t>(kHqaMxMaxChannels));
    return -1;
  }
  if (c.num_mixers < 0 || !(server_frequency > 0) || !(c.server_frequency > 0) ||
      c.max_input_channels <= 0 || c.max_input_channels > MW_HQA_MAX_CHANNELS ||
      c.max_sampling_rate <= 0 || c.output_channels <= 0 ||
      c.output_channels > MW_AURA_HQA_MX_MAX_OUTPUTS || c.output_sampling_rate <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021561", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  const int64_t each = int64_t{MixerWorkSize(c, out)} + 8;  // 8: each mixer's alignment
  const int64_t total = each * MixerCount(c);
  if (MixerWorkSize(c, out) < 0 || total > INT32_MAX) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021561", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  return static_cast<int32_t>(total);
}

}  // namespace

int32_t mwAuraHqaMx_CalculateMixersWorkSize(float server_frequency,
                                            const MwAuraHqaMxConfig* config) {
  return HqaMxMixersWorkSize(server_frequency, config, nullptr);
}

int32_t mwAuraHqaMx_CalculateWorkSizeForOutput(const MwAuraHqaMxConfig* config,
                                               const MwAuraVoiceOutputInterface* output) {
  const MwAuraHqaMxConfig c = ConfigOrDefault(config);
  if (c.sound_renderer_type == MWAURA_SOUND_RENDERER_ANY) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014033102:MWAURA_SOUND_RENDERER_ANY is not available.");
    return -1;
  }
  return HqaMxMixersWorkSize(c.server_frequency, &c, output);
}

int32_t mwAuraHqaMx_CalculateWorkSize(const MwAuraHqaMxConfig* config) {
  return mwAuraHqaMx_CalculateWorkSizeForOutput(config, nullptr);
}

int32_t mwAuraHqaMx_Initialize(const MwAuraHqaMxConfig* config, void* work, int32_t work_size) {
  MwAuraLockGuard lock;
  if (!mwAura_IsInitialized()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010061022:Initialize Aura library before initializing HQA-MX.");
    return MW_RESULT_NOT_INITIALIZED;
  }
  const MwAuraHqaMxConfig c = ConfigOrDefault(config);
  // Only the integer parts are compared (NaN never matches).
  if (c.max_players > 0 && !(std::trunc(double{c.server_frequency}) ==
                             std::trunc(double{mwAura_GetServerFrequency()}))) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010061032:Invalid HQA-MX server frequency. Set same frequency as Aura "
                 "library's.");
    return MW_RESULT_INVALID_PARAMETER;
  }
  if (mwAuraVoicePool_IsKindInitialized(MW_AURA_VOICE_POOL_KIND_HQA_MX)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011013103:HQA Mixer has been initialized twice.");
    return MW_RESULT_NG;
  }
  int32_t result = mwAuraVoicePool_SetKindOperations(MW_AURA_VOICE_POOL_KIND_HQA_MX, &kOperations);
  if (result == MW_RESULT_OK)
    result = mwAuraVoicePool_InitializeKind(MW_AURA_VOICE_POOL_KIND_HQA_MX, &c, work, work_size);
  if (result != MW_RESULT_OK)
    mwAuraVoicePool_SetKindOperations(MW_AURA_VOICE_POOL_KIND_HQA_MX, nullptr);
  return result;
}

int32_t mwAuraHqaMx_Finalize() {
  MwAuraLockGuard lock;
  if (!mwAuraVoicePool_IsKindInitialized(MW_AURA_VOICE_POOL_KIND_HQA_MX) ||
      mwAuraVoicePool_GetKindOperations(MW_AURA_VOICE_POOL_KIND_HQA_MX) != &kOperations) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011013104:HQA Mixer has been finalized before initialization.");
    return MW_RESULT_NG;
  }
  const int32_t result = mwAuraVoicePool_FinalizeKind(MW_AURA_VOICE_POOL_KIND_HQA_MX);
  mwAuraVoicePool_SetKindOperations(MW_AURA_VOICE_POOL_KIND_HQA_MX, nullptr);
  return result;
}

const MwAuraVoicePoolOperations* mwAuraHqaMx_GetVoicePoolOperations() { return &kOperations; }

int32_t mwAuraHqaMx_GetNumMixers() {
  MwAuraLockGuard lock;
  return g_kind.num_mixers;
}

MwHqaMixer* mwAuraHqaMx_GetMixer(int32_t index) {
  MwAuraLockGuard lock;
  if (index < 0 || index >= g_kind.num_mixers) return nullptr;
  return g_kind.mixers[index];
}

// ---- Mixer output and the voices' side ----------------------------------------

int32_t mwAuraHqaMx_FramesPerStep(float server_frequency, int32_t mixing_rate) {
  const int64_t f = std::max<int64_t>(static_cast<int64_t>(std::max(server_frequency, 0.0f)), 1);
  const int64_t samples = (int64_t{std::max(mixing_rate, 0)} * 3 + 2 * f - 1) / (2 * f);
  const int64_t frames = (samples + MW_HQA_SAMPLES_PER_BLOCK - 1) / MW_HQA_SAMPLES_PER_BLOCK;
  return static_cast<int32_t>(std::clamp<int64_t>(frames, 1, 4));
}

int32_t mwAuraHqaMx_PacketBytes(int32_t renderer, int32_t output_rate, float server_frequency) {
  if ((renderer & 7) != 2) return kHqaMxMixBytes;
  if (output_rate <= 0 || !(server_frequency > 0.0f)) return -1;
  const double bytes = static_cast<double>(output_rate) * 12.0 / (double{server_frequency} * 8.0);
  const double rounded = std::ceil(bytes / kHqaMxMixBytes) * kHqaMxMixBytes;
  return rounded > 1 << 20 ? -1 : std::max(static_cast<int32_t>(rounded), kHqaMxMixBytes);
}

int32_t mwAuraHqaMx_PacketsPerServerCall(int32_t max_sampling_rate, float server_frequency) {
  const int64_t f = std::max<int64_t>(static_cast<int64_t>(std::max(server_frequency, 0.0f)), 1);
  return static_cast<int32_t>(int64_t{std::max(max_sampling_rate, 0)} * 3 / (f * 256) + 1);
}

void mwAuraHqaMx_SetPlayerBandRange(int32_t mixer, int32_t slot, float low_hz, float high_hz) {
  MwAuraLockGuard lock;
  HqaMxMixer* m = HqaMxMixerAt(mixer);
  if (m == nullptr || !(m->output_rate > 0)) return;
  const double d = 128.0 / (m->output_rate / 2.0);
  // Clamped before the conversion so that hostile values stay defined.
  auto line = [d](float hz) {
    return static_cast<int32_t>(std::clamp(d * hz + 0.5, -1.0e6, 1.0e6));
  };
  const int32_t first = line(low_hz);
  mwHqaMixer_SetBand(m->core, slot, first, line(high_hz) - first);
}

int64_t mwAuraHqaMx_GetPlayedSamples(int32_t mixer) {
  MwAuraLockGuard lock;
  return mwAuraHqaMxFront_PlayedSamples(mixer);
}

void* mwAuraHqaMx_GetOutputVoice(int32_t mixer) {
  MwAuraLockGuard lock;
  HqaMxMixer* m = HqaMxMixerAt(mixer);
  return m != nullptr ? m->output_voice : nullptr;
}

const MwAuraVoiceOutputInterface* mwAuraHqaMx_GetOutputInterface(int32_t mixer) {
  MwAuraLockGuard lock;
  HqaMxMixer* m = HqaMxMixerAt(mixer);
  return m != nullptr ? m->output : nullptr;
}

bool mwAuraHqaMxFront_IsInitialized() { return g_kind.initialized; }
int32_t mwAuraHqaMxFront_MaxInputChannels() { return g_kind.config.max_input_channels; }
int32_t mwAuraHqaMxFront_MixingRate() { return g_kind.config.output_sampling_rate; }
int32_t mwAuraHqaMxFront_OutputChannels() { return g_kind.config.output_channels; }
int32_t mwAuraHqaMxFront_FramesPerStep() { return g_kind.frames_per_step; }

int32_t mwAuraHqaMxFront_Connect(int32_t mixer, MwAuraHqaMxVoice* voice, MwHqaDecoder* decoder) {
  HqaMxMixer* m = HqaMxMixerAt(mixer);
  if (m == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011020410", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  int32_t slot = -1;
  if (mwHqaMixer_AttachVoice(m->core, decoder, &slot) != MW_HQA_OK || slot < 0 ||
      slot >= m->max_players) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010020413:Failed to connect to mixer. (Increase max_players of "
                 "MwAuraHqaMxConfig)");
    return -1;
  }
  m->players[slot] = voice;
  return slot;
}

void mwAuraHqaMxFront_Disconnect(int32_t mixer, int32_t slot) {
  HqaMxMixer* m = HqaMxMixerAt(mixer);
  if (m == nullptr || slot < 0 || slot >= m->max_players) return;
  m->players[slot] = nullptr;
  mwHqaMixer_DetachVoice(m->core, slot);
}

MwHqaMixer* mwAuraHqaMxFront_Core(int32_t mixer) {
  HqaMxMixer* m = HqaMxMixerAt(mixer);
  return m != nullptr ? m->core : nullptr;
}

int64_t mwAuraHqaMxFront_PlayedSamples(int32_t mixer) {
  HqaMxMixer* m = HqaMxMixerAt(mixer);
  if (m == nullptr || m->output_voice == nullptr || m->output->is_active(m->output_voice) == 0)
    return 0;
  return m->total;
}
