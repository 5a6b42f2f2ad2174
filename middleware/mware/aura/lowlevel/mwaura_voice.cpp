#include "middleware/mware/aura/lowlevel/mwaura_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_list.h"
#include "middleware/mware/aura/lowlevel/mwaura_pseudo_output.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_workarea.h"

// One input channel's level record: the channel level, then its 8 gains.
inline constexpr int32_t MW_AURA_VOICE_LEVEL_WORDS = 1 + MW_AURA_VOICE_SPEAKERS;

enum : uint32_t {
  MW_AURA_VOICE_DIRTY_LEVELS = 1,
  MW_AURA_VOICE_DIRTY_FREQUENCY = 2,
  MW_AURA_VOICE_DIRTY_PAUSE = 4,
  MW_AURA_VOICE_DIRTY_ALL = 7,
};

struct MwAuraVoiceTriple {
  int32_t pause;
  float frequency_ratio;
  float volume;
};

struct MwAuraVoice {
  const MwAuraVoiceOutputInterface* output;
  void* instance;
  MwAuraBlockQueue* source;
  float* requested_levels;  // MW_AURA_VOICE_LEVEL_WORDS per channel
  float* applied_levels;
  void* user;
  int32_t state;
  int32_t start_request;
  int32_t channels;       // of the configuration, at most 8
  int32_t data_channels;  // of the current data (0 until a format is set)
  float master_volume;
  float base_frequency;
  MwAuraVoiceTriple requested;
  MwAuraVoiceTriple applied;
  uint32_t dirty;
  int32_t slot;
};
static_assert(sizeof(MwAuraVoice) % 8 == 0, "output voices start 8-aligned behind the levels");

namespace {

const char* const kVoiceOutputNotReady =
    "It is necessary to initialize voice before creating player. (call mwAuraMxr_Initialize "
    "and/or mwAuraHqaMx_Initialize.)";

struct VoiceLayer {
  const MwAuraVoiceOutputInterface* slots[MW_AURA_VOICE_OUTPUT_SLOTS] = {};
  const MwAuraVoiceOutputInterface* default_output = nullptr;
  const MwAuraVoiceOutputInterface* pseudo_output = mwAuraPseudoOutput_GetInterface();
  MwAuraPtrList* voices = nullptr;
  bool initialized = false;
  bool slot1_initialized = false;
};

VoiceLayer& VoiceLayerState() {
  static VoiceLayer layer;
  return layer;
}

bool ValidVoiceSlot(int32_t slot) { return slot >= 1 && slot <= MW_AURA_VOICE_OUTPUT_SLOTS; }

int32_t ClampVoiceChannels(int32_t channels) {
  return std::clamp(channels, 0, MW_AURA_VOICE_MAX_CHANNELS);
}

int32_t VoiceLevelArrayBytes(int32_t channels) {
  return channels * MW_AURA_VOICE_LEVEL_WORDS * static_cast<int32_t>(sizeof(float));
}

void ResetVoiceLevelRecords(float* levels, int32_t channels) {
  for (int32_t c = 0; c < channels; ++c) {
    float* record = levels + c * MW_AURA_VOICE_LEVEL_WORDS;
    record[0] = 1.0f;
    for (int32_t s = 1; s < MW_AURA_VOICE_LEVEL_WORDS; ++s) record[s] = 0.0f;
  }
}

float* RequestedVoiceRecord(MwAuraVoice* voice, int32_t channel) {
  return voice->requested_levels + channel * MW_AURA_VOICE_LEVEL_WORDS;
}

// Operation 5 of the effective slot; slot 1 takes the larger of it and the
// pseudo output's, since slot 1 may have fallen back to the pseudo output.
int32_t SlotVoiceWorkSize(int32_t slot, const MwAuraVoiceConfig* config) {
  const VoiceLayer& layer = VoiceLayerState();
  int32_t size = layer.slots[slot - 1]->calculate_voice_work_size(config);
  if (slot == MW_AURA_VOICE_OUTPUT_DEFAULT && layer.pseudo_output != nullptr &&
      layer.pseudo_output != layer.slots[0]) {
    const int32_t pseudo = layer.pseudo_output->calculate_voice_work_size(config);
    if (size >= 0 && pseudo > size) size = pseudo;
  }
  return size;
}

void ApplyVoiceParameters(MwAuraVoice* voice) {
  if (voice->dirty == 0) return;
  voice->applied = voice->requested;
  std::memcpy(voice->applied_levels, voice->requested_levels,
              static_cast<size_t>(VoiceLevelArrayBytes(voice->channels)));
  const MwAuraVoiceOutputInterface* output = voice->output;
  if ((voice->dirty & MW_AURA_VOICE_DIRTY_PAUSE) != 0)
    output->pause(voice->instance, voice->applied.pause);
  if ((voice->dirty & MW_AURA_VOICE_DIRTY_LEVELS) != 0 && voice->data_channels > 0) {
    // The matrix folded to the output's layout; an output that reports no
    // known layout gets the eight speaker gains unfolded.
    const int32_t layout = output->speaker_layout(voice->instance);
    int32_t out_channels = mwAuraVoice_LayoutChannels(layout);
    if (out_channels < 0) out_channels = MW_AURA_VOICE_SPEAKERS;
    float matrix[MW_AURA_VOICE_MAX_CHANNELS][MW_AURA_VOICE_SPEAKERS];
    const float* rows[MW_AURA_VOICE_MAX_CHANNELS];
    for (int32_t c = 0; c < voice->data_channels; ++c) {
      const float* record = voice->applied_levels + c * MW_AURA_VOICE_LEVEL_WORDS;
      const float g = voice->applied.volume * voice->master_volume * record[0];
      for (int32_t s = 0; s < MW_AURA_VOICE_SPEAKERS; ++s) matrix[c][s] = record[1 + s] * g;
      mwAuraVoice_Downmix(layout, matrix[c]);
      rows[c] = matrix[c];
    }
    output->set_level_matrix(voice->instance, voice->data_channels, out_channels, rows);
  }
  if ((voice->dirty & MW_AURA_VOICE_DIRTY_FREQUENCY) != 0)
    output->set_frequency(voice->instance, voice->base_frequency * voice->applied.frequency_ratio);
  voice->dirty = 0;
}

// Hands every ready block to operation 14 until one is refused.
void FeedVoiceBlocks(MwAuraVoice* voice) {
  if (voice->source == nullptr) return;
  const MwAuraVoiceOutputInterface* output = voice->output;
  while (MwAuraBlock* block = mwAuraBlockQueue_Take(voice->source, 1)) {
    const bool end = (block->flags & MW_AURA_VOICE_BLOCK_END) != 0;
    if (block->remaining <= 0) {
      // Nothing to play; an empty end marker still ends the data.
      mwAuraBlock_HandBack(block);
    } else if (MwAuraBlock* refused = output->put_block(voice->instance, block)) {
      mwAuraBlockQueue_PutBack(voice->source, refused);
      return;
    }
    if (end) output->end_of_data(voice->instance);
  }
}

void StepStartingVoice(MwAuraVoice* voice) {
  if (voice->start_request == 0) {
    voice->state = MW_AURA_VOICE_STATE_STOPPING;
    return;
  }
  if (voice->source == nullptr) return;
  MwAuraBlock* block = mwAuraBlockQueue_Take(voice->source, 1);
  if (block == nullptr) return;
  const MwAuraVoiceOutputInterface* output = voice->output;
  ApplyVoiceParameters(voice);
  const bool end = (block->flags & MW_AURA_VOICE_BLOCK_END) != 0;
  bool taken = true;
  if (block->remaining <= 0) {
    mwAuraBlock_HandBack(block);
  } else if (MwAuraBlock* refused = output->put_first_block(voice->instance, block)) {
    // The output takes it later through operation 14; the end of the data
    // is signalled when it does.
    mwAuraBlockQueue_PutBack(voice->source, refused);
    taken = false;
  }
  if (taken && end) output->end_of_data(voice->instance);
  output->start(voice->instance);
  voice->state = MW_AURA_VOICE_STATE_PLAYING;
}

void StepPlayingVoice(MwAuraVoice* voice) {
  const MwAuraVoiceOutputInterface* output = voice->output;
  if (output->update(voice->instance) == 0) {
    voice->state = MW_AURA_VOICE_STATE_ERROR;
    return;
  }
  if (voice->start_request == 0 && voice->state != MW_AURA_VOICE_STATE_STOPPING) {
    output->stop(voice->instance);
    voice->state = MW_AURA_VOICE_STATE_STOPPING;
  }
  if (output->is_active(voice->instance) != 0) {
    ApplyVoiceParameters(voice);
    FeedVoiceBlocks(voice);
  } else {
    voice->state = voice->state == MW_AURA_VOICE_STATE_PLAYING ? MW_AURA_VOICE_STATE_DATA_ENDED
                                                               : MW_AURA_VOICE_STATE_STOPPED;
  }
}

void StepVoice(void* /*user*/, void* item) {
  MwAuraVoice* voice = static_cast<MwAuraVoice*>(item);
  switch (voice->state) {
    case MW_AURA_VOICE_STATE_STOPPED:
      if (voice->start_request != 0) voice->state = MW_AURA_VOICE_STATE_STARTING;
      break;
    case MW_AURA_VOICE_STATE_STARTING:
      StepStartingVoice(voice);
      break;
    case MW_AURA_VOICE_STATE_PLAYING:
    case MW_AURA_VOICE_STATE_STOPPING:
      StepPlayingVoice(voice);
      break;
    default:
      break;
  }
}

void DestroyListedVoice(void* /*user*/, void* item) {
  MwAuraVoice* voice = static_cast<MwAuraVoice*>(item);
  voice->output->destroy_voice(voice->instance);
}

}  // namespace

// ---- Layouts and downmix -----------------------------------------------------

int32_t mwAuraVoice_LayoutChannels(int32_t layout) {
  static constexpr int32_t kChannels[MW_AURA_SPEAKER_LAYOUTS] = {1, 2, 4, 4, 6, 8};
  if (layout < 0 || layout >= MW_AURA_SPEAKER_LAYOUTS) return -1;
  return kChannels[layout];
}

void mwAuraVoice_Downmix(int32_t layout, float g[MW_AURA_VOICE_SPEAKERS]) {
  constexpr float m3 = 0.70794576f;
  constexpr float m6 = 0.5011872f;
  constexpr float m9 = 0.35481337f;
  enum { FL, FR, C, LFE, SL, SR, BL, BR };
  switch (layout) {
    case 0:
      g[FL] = (g[FL] + g[FR]) * m3 + (g[C] + g[SL] + g[SR]) * m6 + (g[BL] + g[BR]) * m9;
      for (int32_t s = FR; s <= BR; ++s) g[s] = 0.0f;
      break;
    case 1:
      g[FL] += g[C] * m3 + g[SL] * m3 + g[BL] * m6;
      g[FR] += g[C] * m3 + g[SR] * m3 + g[BR] * m6;
      for (int32_t s = C; s <= BR; ++s) g[s] = 0.0f;
      break;
    case 2:
      g[FL] += g[SL] * m3 + g[BL] * m6;
      g[FR] += g[SR] * m3 + g[BR] * m6;
      for (int32_t s = SL; s <= BR; ++s) g[s] = 0.0f;
      break;
    case 3:
      g[FL] += g[C] * m3;
      g[FR] += g[C] * m3;
      g[C] = g[SL] + g[BL] * m3;
      g[LFE] = g[SR] + g[BR] * m3;
      for (int32_t s = SL; s <= BR; ++s) g[s] = 0.0f;
      break;
    case 4:
      g[SL] += g[BL] * m3;
      g[SR] += g[BR] * m3;
      g[BL] = 0.0f;
      g[BR] = 0.0f;
      break;
    default:
      break;
  }
}

// ---- Output slots ----------------------------------------------------------

void* mwAuraVoiceOutput_NoSpatializer(void* /*voice*/) {
  mwErr_Notify(MW_ERR_LEVEL_WARNING,
               "W2017010600:This voice not support spatializer. Please use APX or HQA voice.");
  return nullptr;
}

namespace {
int32_t OutputNoOpOutputWork(const void*) { return 0; }
void OutputNoOpOutputStep() {}
void OutputNoOpVoiceStep(void*) {}
void OutputNoOpLevelMatrix(void*, int32_t, int32_t, const float* const*) {}
void OutputNoOpFeature(void*, int32_t, int32_t) {}
void OutputNoOpFeatureParameter(void*, int32_t, int32_t, float) {}
void OutputNoOpFeatureKind(void*, int32_t) {}
int32_t OutputNoOpSend(void*, int32_t, int32_t, float) { return -1; }
int32_t OutputNoOpCount(void*) { return 0; }
void* OutputNoOpVoice(void*) { return nullptr; }
void OutputNoOpObject(void*, void*) {}
}  // namespace

void mwAuraVoiceOutput_FillNoOperations(MwAuraVoiceOutputInterface* table) {
  MwAuraVoiceOutputInterface& t = *table;
  if (t.calculate_work_size == nullptr) t.calculate_work_size = OutputNoOpOutputWork;
  if (t.begin_server == nullptr) t.begin_server = OutputNoOpOutputStep;
  if (t.end_server == nullptr) t.end_server = OutputNoOpOutputStep;
  if (t.set_level_matrix == nullptr) t.set_level_matrix = OutputNoOpLevelMatrix;
  for (void (**step)(void*) : {&t.reserved20, &t.reserved21, &t.reset_features, &t.clear_sends,
                               &t.reserved29, &t.reserved32, &t.reserved33})
    if (*step == nullptr) *step = OutputNoOpVoiceStep;
  if (t.enable_feature == nullptr) t.enable_feature = OutputNoOpFeature;
  if (t.set_feature_parameter == nullptr) t.set_feature_parameter = OutputNoOpFeatureParameter;
  if (t.apply_feature_parameters == nullptr) t.apply_feature_parameters = OutputNoOpFeatureKind;
  if (t.set_send == nullptr) t.set_send = OutputNoOpSend;
  if (t.count_sends == nullptr) t.count_sends = OutputNoOpCount;
  if (t.buffered_samples == nullptr) t.buffered_samples = OutputNoOpCount;
  if (t.output_voice == nullptr) t.output_voice = OutputNoOpVoice;
  if (t.set_insert_effect == nullptr) t.set_insert_effect = OutputNoOpObject;
  if (t.set_spatializer == nullptr) t.set_spatializer = OutputNoOpObject;
  if (t.get_spatializer == nullptr) t.get_spatializer = mwAuraVoiceOutput_NoSpatializer;
}

int32_t mwAuraVoiceOutput_Register(int32_t slot, const MwAuraVoiceOutputInterface* output) {
  if (!ValidVoiceSlot(slot)) return MW_RESULT_INVALID_PARAMETER;
  MwAuraLockGuard guard;
  VoiceLayerState().slots[slot - 1] = output;
  return MW_RESULT_OK;
}

const MwAuraVoiceOutputInterface* mwAuraVoiceOutput_Get(int32_t slot) {
  if (!ValidVoiceSlot(slot)) return nullptr;
  MwAuraLockGuard guard;
  return VoiceLayerState().slots[slot - 1];
}

int32_t mwAuraVoiceOutput_IsRegistered(int32_t slot) {
  if (mwAuraVoiceOutput_Get(slot) != nullptr) return 1;
  if (slot == MW_AURA_VOICE_OUTPUT_MXR)
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010092710:MXR is not initialized.");
  else if (slot == MW_AURA_VOICE_OUTPUT_HQA_MX)
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010092711:HQA-MX is not initialized.");
  else
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010092712:The library is not initialized. (Voice interface is not "
                 "registered.)");
  return 0;
}

void mwAuraVoiceOutput_SetDefault(const MwAuraVoiceOutputInterface* output) {
  MwAuraLockGuard guard;
  VoiceLayerState().default_output = output;
}
const MwAuraVoiceOutputInterface* mwAuraVoiceOutput_GetDefault() {
  MwAuraLockGuard guard;
  return VoiceLayerState().default_output;
}
void mwAuraVoiceOutput_SetPseudo(const MwAuraVoiceOutputInterface* output) {
  MwAuraLockGuard guard;
  VoiceLayerState().pseudo_output = output;
}
const MwAuraVoiceOutputInterface* mwAuraVoiceOutput_GetPseudo() {
  MwAuraLockGuard guard;
  return VoiceLayerState().pseudo_output;
}

int32_t mwAuraVoiceOutput_CalculateWorkSize(int32_t slot, const void* config) {
  MwAuraLockGuard guard;
  const VoiceLayer& layer = VoiceLayerState();
  if (!ValidVoiceSlot(slot) || layer.slots[slot - 1] == nullptr) return -1;
  int32_t size = layer.slots[slot - 1]->calculate_work_size(config);
  if (slot == MW_AURA_VOICE_OUTPUT_DEFAULT && layer.pseudo_output != nullptr && size >= 0)
    size = std::max(size, layer.pseudo_output->calculate_work_size(config));
  return size;
}

int32_t mwAuraVoiceOutput_Initialize(int32_t slot, const void* config, void* work,
                                     int32_t work_size) {
  MwAuraLockGuard guard;
  VoiceLayer& layer = VoiceLayerState();
  if (!ValidVoiceSlot(slot) || layer.slots[slot - 1] == nullptr) return 0;
  if (layer.slots[slot - 1]->initialize(config, work, work_size) != 0) return 1;
  if (slot != MW_AURA_VOICE_OUTPUT_DEFAULT || layer.pseudo_output == nullptr ||
      layer.pseudo_output == layer.slots[0])
    return 0;
  // No device: the engine runs on through the pseudo output.
  layer.slots[0] = layer.pseudo_output;
  return layer.pseudo_output->initialize(config, work, work_size) != 0 ? 1 : 0;
}

void mwAuraVoiceOutput_Finalize(int32_t slot) {
  MwAuraLockGuard guard;
  if (ValidVoiceSlot(slot) && VoiceLayerState().slots[slot - 1] != nullptr)
    VoiceLayerState().slots[slot - 1]->finalize();
}

// ---- The voice layer -------------------------------------------------------

int32_t mwAuraVoice_CalculateLibraryWorkSize(const MwAuraVoiceLibraryConfig* config) {
  if (config == nullptr || config->voice_count < 0 || config->server_frequency <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009062510", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  const int32_t list = mwAuraPtrList_CalculateWorkSize(config->voice_count + 4);
  int32_t output = 0;
  MwAuraLockGuard guard;
  if (VoiceLayerState().default_output != nullptr) {
    const MwAuraVoiceOutputConfig output_config{config->server_frequency, config->output_setting};
    output = VoiceLayerState().default_output->calculate_work_size(&output_config);
    if (VoiceLayerState().pseudo_output != nullptr && output >= 0)
      output =
          std::max(output, VoiceLayerState().pseudo_output->calculate_work_size(&output_config));
    if (output < 0) return -1;
  }
  return list + output;
}

int32_t mwAuraVoice_Initialize(const MwAuraVoiceLibraryConfig* config, void* work,
                               int32_t work_size) {
  const int32_t needed = mwAuraVoice_CalculateLibraryWorkSize(config);
  if (needed < 0) return MW_RESULT_INVALID_PARAMETER;
  if (work == nullptr || work_size < needed) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009062511", MW_RESULT_NO_MEMORY);
    return MW_RESULT_NO_MEMORY;
  }
  MwAuraLockGuard guard;
  VoiceLayer& layer = VoiceLayerState();
  if (layer.initialized) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009062512", MW_RESULT_BUSY);
    return MW_RESULT_BUSY;
  }
  MwWorkArea area;
  mwWorkArea_Init(work, static_cast<size_t>(work_size), &area);
  layer.voices = mwAuraPtrList_Create(config->voice_count + 4, &area);
  if (layer.voices == nullptr) return MW_RESULT_NO_MEMORY;
  layer.initialized = true;
  layer.slot1_initialized = false;
  mwAura_SetServerStage(MW_AURA_STAGE_VOICES, mwAuraVoice_ExecuteServer);
  if (layer.default_output != nullptr) {
    layer.slots[0] = layer.default_output;
    const MwAuraVoiceOutputConfig output_config{config->server_frequency, config->output_setting};
    const size_t used = mwWorkArea_GetUsedSize(&area);
    if (mwAuraVoiceOutput_Initialize(MW_AURA_VOICE_OUTPUT_DEFAULT, &output_config, area.current,
                                     work_size - static_cast<int32_t>(used)) != 0)
      layer.slot1_initialized = true;
    else
      layer.slots[0] = nullptr;
  }
  return MW_RESULT_OK;
}

void mwAuraVoice_Finalize() {
  MwAuraLockGuard guard;
  VoiceLayer& layer = VoiceLayerState();
  if (!layer.initialized) return;
  mwAura_SetServerStage(MW_AURA_STAGE_VOICES, nullptr);
  if (layer.slot1_initialized) {
    // Voices of slot 1 go before their output does.
    mwAuraPtrList_Destroy(layer.voices, DestroyListedVoice, nullptr);
    mwAuraVoiceOutput_Finalize(MW_AURA_VOICE_OUTPUT_DEFAULT);
    layer.slots[0] = nullptr;
  } else {
    mwAuraPtrList_Destroy(layer.voices, DestroyListedVoice, nullptr);
  }
  layer.voices = nullptr;
  layer.initialized = false;
  layer.slot1_initialized = false;
}

int32_t mwAuraVoice_IsInitialized() {
  MwAuraLockGuard guard;
  return VoiceLayerState().initialized ? 1 : 0;
}

int32_t mwAuraVoice_GetCount() {
  MwAuraLockGuard guard;
  return VoiceLayerState().initialized ? mwAuraPtrList_GetCount(VoiceLayerState().voices) : 0;
}

// ---- Voices ----------------------------------------------------------------

int32_t mwAuraVoice_EffectiveSlot(int32_t slot, const MwAuraVoiceConfig* config) {
  if (config != nullptr && config->kind == MW_AURA_VOICE_KIND_HQA_MX)
    return MW_AURA_VOICE_OUTPUT_HQA_MX;
  return slot;
}

int32_t mwAuraVoice_CalculateWorkSize(int32_t slot, const MwAuraVoiceConfig* config) {
  if (config == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017061902", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  slot = mwAuraVoice_EffectiveSlot(slot, config);
  MwAuraLockGuard guard;
  if (!ValidVoiceSlot(slot) || VoiceLayerState().slots[slot - 1] == nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2010030310:%s",
                       reinterpret_cast<uintptr_t>(kVoiceOutputNotReady));
    return -1;
  }
  const int32_t output = SlotVoiceWorkSize(slot, config);
  if (output < 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017061901:Failed to calculate voice work size. ");
    return -1;
  }
  const int32_t channels = std::min(std::max(config->max_channels, 1), MW_AURA_VOICE_MAX_CHANNELS);
  return output + 8 + 2 * VoiceLevelArrayBytes(channels) +
         static_cast<int32_t>(sizeof(MwAuraVoice));
}

MwAuraVoice* mwAuraVoice_Create(int32_t slot, const MwAuraVoiceConfig* config, void* work,
                                int32_t work_size) {
  if (config == nullptr || work == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017061903", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  slot = mwAuraVoice_EffectiveSlot(slot, config);
  MwAuraLockGuard guard;
  VoiceLayer& layer = VoiceLayerState();
  if (!ValidVoiceSlot(slot) || layer.slots[slot - 1] == nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2010030311:%s",
                       reinterpret_cast<uintptr_t>(kVoiceOutputNotReady));
    return nullptr;
  }
  if (!layer.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010092712:The library is not initialized. (Voice interface is not "
                 "registered.)");
    return nullptr;
  }
  const int32_t needed = mwAuraVoice_CalculateWorkSize(slot, config);
  if (needed < 0) return nullptr;
  if (work_size < needed) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017061904", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  const int32_t channels = std::min(std::max(config->max_channels, 1), MW_AURA_VOICE_MAX_CHANNELS);
  MwWorkArea area;
  mwWorkArea_Init(work, static_cast<size_t>(work_size), &area);
  auto* voice = static_cast<MwAuraVoice*>(mwWorkArea_Alloc(&area, sizeof(MwAuraVoice), 8));
  auto* levels = static_cast<float*>(
      mwWorkArea_Alloc(&area, static_cast<size_t>(2 * VoiceLevelArrayBytes(channels)), 4));
  const int32_t rest = work_size - static_cast<int32_t>(mwWorkArea_GetUsedSize(&area));
  *voice = MwAuraVoice{};
  voice->output = layer.slots[slot - 1];
  voice->requested_levels = levels;
  voice->applied_levels = levels + channels * MW_AURA_VOICE_LEVEL_WORDS;
  voice->user = config->user;
  voice->state = MW_AURA_VOICE_STATE_STOPPED;
  voice->channels = channels;
  voice->master_volume = 1.0f;
  voice->base_frequency = static_cast<float>(config->max_sampling_rate);
  voice->requested = MwAuraVoiceTriple{0, 1.0f, 1.0f};
  voice->applied = voice->requested;
  voice->slot = slot;
  ResetVoiceLevelRecords(voice->requested_levels, channels);
  ResetVoiceLevelRecords(voice->applied_levels, channels);
  voice->instance = voice->output->create_voice(config, area.current, rest);
  // An output that refuses reports its own reason; the player reports the
  // failed creation.
  if (voice->instance == nullptr) return nullptr;
  if (mwAuraPtrList_Append(layer.voices, voice) != MW_RESULT_OK) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009062503:Failed to register auravoice. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    voice->output->destroy_voice(voice->instance);
    return nullptr;
  }
  return voice;
}

void mwAuraVoice_Destroy(MwAuraVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  // A voice no longer listed was destroyed with the layer's finalisation.
  MwAuraPtrList* voices = VoiceLayerState().voices;
  if (voices == nullptr || mwAuraPtrList_Contains(voices, voice) == 0) return;
  voice->output->destroy_voice(voice->instance);
  mwAuraPtrList_Remove(voices, voice);
  voice->instance = nullptr;
}

void mwAuraVoice_SetSource(MwAuraVoice* voice, MwAuraBlockQueue* queue_set) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->source = queue_set;
}

void mwAuraVoice_RequestStart(MwAuraVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->start_request = 1;
}

void mwAuraVoice_RequestStop(MwAuraVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->start_request = 0;
  if (voice->state == MW_AURA_VOICE_STATE_DATA_ENDED || voice->state == MW_AURA_VOICE_STATE_ERROR)
    voice->state = MW_AURA_VOICE_STATE_STOPPED;
}

int32_t mwAuraVoice_SetFormat(MwAuraVoice* voice, int32_t channels, int32_t sampling_rate,
                              const void* format) {
  if (voice == nullptr) return MW_RESULT_INVALID_PARAMETER;
  MwAuraLockGuard guard;
  if (voice->output->set_format(voice->instance, channels, sampling_rate, format) == 0) {
    voice->state = MW_AURA_VOICE_STATE_ERROR;
    return MW_RESULT_NG;
  }
  voice->data_channels = std::min(ClampVoiceChannels(channels), voice->channels);
  voice->base_frequency = static_cast<float>(sampling_rate);
  // The matrix size and the playback frequency depend on the format.
  voice->dirty |= MW_AURA_VOICE_DIRTY_LEVELS | MW_AURA_VOICE_DIRTY_FREQUENCY;
  return MW_RESULT_OK;
}

void mwAuraVoice_SetMasterVolume(MwAuraVoice* voice, float volume) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->master_volume = volume;
  voice->dirty |= MW_AURA_VOICE_DIRTY_LEVELS;
}

void mwAuraVoice_SetVolume(MwAuraVoice* voice, float volume) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->requested.volume = volume;
  voice->dirty |= MW_AURA_VOICE_DIRTY_LEVELS;
}

float mwAuraVoice_GetVolume(const MwAuraVoice* voice) {
  if (voice == nullptr) return 0.0f;
  MwAuraLockGuard guard;
  return voice->requested.volume;
}

void mwAuraVoice_SetFrequencyRatio(MwAuraVoice* voice, float ratio) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->requested.frequency_ratio = ratio;
  voice->dirty |= MW_AURA_VOICE_DIRTY_FREQUENCY;
}

void mwAuraVoice_SetPause(MwAuraVoice* voice, int32_t on) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->requested.pause = on != 0 ? 1 : 0;
  voice->dirty |= MW_AURA_VOICE_DIRTY_PAUSE;
}

void mwAuraVoice_SetChannelLevel(MwAuraVoice* voice, int32_t channel, float level) {
  if (voice == nullptr || channel < 0) return;
  MwAuraLockGuard guard;
  if (channel >= voice->channels) return;
  RequestedVoiceRecord(voice, channel)[0] = level;
  voice->dirty |= MW_AURA_VOICE_DIRTY_LEVELS;
}

void mwAuraVoice_SetLevel(MwAuraVoice* voice, int32_t channel, int32_t speaker, float gain) {
  if (voice == nullptr || channel < 0 || speaker < 0 || speaker >= MW_AURA_VOICE_SPEAKERS) return;
  MwAuraLockGuard guard;
  if (channel >= voice->channels) return;
  RequestedVoiceRecord(voice, channel)[1 + speaker] = gain;
  voice->dirty |= MW_AURA_VOICE_DIRTY_LEVELS;
}

void mwAuraVoice_SetLevels(MwAuraVoice* voice, int32_t channel, int32_t count, const float* gains) {
  if (voice == nullptr || gains == nullptr || channel < 0 || count <= 0) return;
  MwAuraLockGuard guard;
  if (channel >= voice->channels) return;
  float* record = RequestedVoiceRecord(voice, channel);
  if (count == 4) {
    static constexpr int32_t kQuad[4] = {MW_AURA_SPEAKER_FRONT_LEFT, MW_AURA_SPEAKER_FRONT_RIGHT,
                                         MW_AURA_SPEAKER_SURROUND_LEFT,
                                         MW_AURA_SPEAKER_SURROUND_RIGHT};
    for (int32_t i = 0; i < 4; ++i) record[1 + kQuad[i]] = gains[i];
  } else {
    for (int32_t i = 0; i < std::min(count, MW_AURA_VOICE_SPEAKERS); ++i) record[1 + i] = gains[i];
  }
  voice->dirty |= MW_AURA_VOICE_DIRTY_LEVELS;
}

void mwAuraVoice_SetPan(MwAuraVoice* voice, int32_t channel, float pan) {
  if (voice == nullptr || channel < 0) return;
  MwAuraLockGuard guard;
  if (channel >= voice->channels) return;
  constexpr float kQuarterPi = 0.7853982f;
  float* record = RequestedVoiceRecord(voice, channel);
  record[1 + MW_AURA_SPEAKER_FRONT_LEFT] = std::sin((1.0f - pan) * kQuarterPi);
  record[1 + MW_AURA_SPEAKER_FRONT_RIGHT] = std::sin((pan + 1.0f) * kQuarterPi);
  voice->dirty |= MW_AURA_VOICE_DIRTY_LEVELS;
}

void mwAuraVoice_SetDefaultLevels(MwAuraVoice* voice, int32_t channels) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  channels = std::min(ClampVoiceChannels(channels), voice->channels);
  for (int32_t c = 0; c < channels; ++c) {
    float* record = RequestedVoiceRecord(voice, c);
    for (int32_t s = 1; s < MW_AURA_VOICE_LEVEL_WORDS; ++s) record[s] = 0.0f;
  }
  if (channels == 1) {
    mwAuraVoice_SetPan(voice, 0, 0.0f);
  } else if (channels == 2) {
    mwAuraVoice_SetPan(voice, 0, -1.0f);
    mwAuraVoice_SetPan(voice, 1, 1.0f);
  } else {
    for (int32_t c = 0; c < channels; ++c) RequestedVoiceRecord(voice, c)[1 + c] = 1.0f;
  }
  voice->dirty |= MW_AURA_VOICE_DIRTY_LEVELS;
}

void mwAuraVoice_ResetLevels(MwAuraVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->master_volume = 1.0f;
  voice->requested = MwAuraVoiceTriple{0, 1.0f, 1.0f};
  ResetVoiceLevelRecords(voice->requested_levels, voice->channels);
  voice->dirty |= MW_AURA_VOICE_DIRTY_ALL;
}

int32_t mwAuraVoice_GetState(const MwAuraVoice* voice) {
  if (voice == nullptr) return MW_AURA_VOICE_STATE_STOPPED;
  MwAuraLockGuard guard;
  return voice->state;
}

int32_t mwAuraVoice_GetStatus(const MwAuraVoice* voice) {
  switch (mwAuraVoice_GetState(voice)) {
    case MW_AURA_VOICE_STATE_STARTING:
      return MW_AURA_VOICE_STATUS_PREPARING;
    case MW_AURA_VOICE_STATE_PLAYING:
    case MW_AURA_VOICE_STATE_STOPPING:
      return MW_AURA_VOICE_STATUS_PLAYING;
    case MW_AURA_VOICE_STATE_DATA_ENDED:
      return MW_AURA_VOICE_STATUS_PLAY_END;
    case MW_AURA_VOICE_STATE_ERROR:
      return MW_AURA_VOICE_STATUS_ERROR;
    default:
      return MW_AURA_VOICE_STATUS_STOP;
  }
}

void mwAuraVoice_GetPlayedSamples(MwAuraVoice* voice, int64_t* samples, int32_t* rate) {
  int64_t s = 0;
  int32_t r = 0;
  if (voice != nullptr) {
    MwAuraLockGuard guard;
    voice->output->get_played_samples(voice->instance, &s, &r);
  }
  if (samples != nullptr) *samples = s;
  if (rate != nullptr) *rate = r;
}

void mwAuraVoice_EnableFeature(MwAuraVoice* voice, int32_t kind, int32_t on) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->output->enable_feature(voice->instance, kind, on);
}

void mwAuraVoice_SetFeatureParameter(MwAuraVoice* voice, int32_t kind, int32_t index, float value) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->output->set_feature_parameter(voice->instance, kind, index, value);
}

void mwAuraVoice_ResetFeatures(MwAuraVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->output->reset_features(voice->instance);
}

void mwAuraVoice_ApplyFeatureParameters(MwAuraVoice* voice, int32_t kind) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->output->apply_feature_parameters(voice->instance, kind);
}

int32_t mwAuraVoice_SetSend(MwAuraVoice* voice, int32_t bus, int32_t type, float level) {
  if (voice == nullptr) return -1;
  MwAuraLockGuard guard;
  return voice->output->set_send(voice->instance, bus, type, level);
}

void mwAuraVoice_ClearSends(MwAuraVoice* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard guard;
  voice->output->clear_sends(voice->instance);
}

const MwAuraVoiceOutputInterface* mwAuraVoice_GetOutput(const MwAuraVoice* voice) {
  return voice != nullptr ? voice->output : nullptr;
}
void* mwAuraVoice_GetOutputVoice(const MwAuraVoice* voice) {
  return voice != nullptr ? voice->instance : nullptr;
}
void* mwAuraVoice_GetUser(const MwAuraVoice* voice) {
  return voice != nullptr ? voice->user : nullptr;
}

void mwAuraVoice_ExecuteServer() {
  MwAuraLockGuard guard;
  VoiceLayer& layer = VoiceLayerState();
  for (int32_t s = 0; s < MW_AURA_VOICE_OUTPUT_SLOTS; ++s)
    if (layer.slots[s] != nullptr) layer.slots[s]->begin_server();
  if (layer.voices != nullptr) mwAuraPtrList_ForEach(layer.voices, StepVoice, nullptr);
  for (int32_t s = MW_AURA_VOICE_OUTPUT_SLOTS - 1; s >= 0; --s)
    if (layer.slots[s] != nullptr) layer.slots[s]->end_server();
}
