#include "middleware/mware/aura/mwaura_hqamx.h"

#include <cmath>

#include "middleware/mware/base/mw_error.h"

namespace {

struct HqaMxKind {
  bool initialized = false;
  MwAuraHqaMxConfig config{};
  int32_t num_mixers = 0;
  MwHqaMixer* mixers[MW_AURA_HQA_MX_MAX_MIXERS] = {};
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

int32_t MixerWorkSize(const MwAuraHqaMxConfig& c) {
  return mwHqaMixer_CalculateWorkSize(c.max_players, c.max_input_channels, c.output_channels);
}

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
  for (int32_t m = 0; m < g_kind.num_mixers; ++m) mwHqaMixer_Destroy(g_kind.mixers[m]);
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
    if (mwHqaMixer_Create(c.max_players, c.max_input_channels, c.output_channels, at, each,
                          &g_kind.mixers[m]) != MW_HQA_OK) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011042803:Failed to create HQA mixer.");
      KindFinalize();
      return MW_RESULT_NG;
    }
    g_kind.num_mixers = m + 1;
  }
  return MW_RESULT_OK;
}

int32_t KindVoiceWorkSize(const void*) {
  MwAuraLockGuard lock;
  if (!g_kind.initialized) return -1;
  return mwHqaDec_CalculateWorkSize(g_kind.config.max_input_channels, 1);
}

void* KindCreateVoice(const void*, void* work, int32_t work_size) {
  MwAuraLockGuard lock;
  if (!g_kind.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010042011:Need to initialize HQA-MX.");
    return nullptr;
  }
  MwHqaDecoder* decoder = nullptr;
  if (mwHqaDec_Create(g_kind.config.max_input_channels, 1, work, work_size, &decoder) != MW_HQA_OK)
    return nullptr;
  return decoder;
}

// A voice leaves every mixer slot it holds before its decoder goes.
void KindDestroyVoice(void* voice) {
  if (voice == nullptr) return;
  MwAuraLockGuard lock;
  for (int32_t m = 0; m < g_kind.num_mixers; ++m)
    for (int32_t s = 0; s < mwHqaMixer_GetMaxVoices(g_kind.mixers[m]); ++s)
      if (mwHqaMixer_GetVoice(g_kind.mixers[m], s) == voice)
        mwHqaMixer_DetachVoice(g_kind.mixers[m], s);
  mwHqaDec_Destroy(static_cast<MwHqaDecoder*>(voice));
}

// The server step belongs to the engine's mixer output voices, which come
// with the engine's voices: until then the kind has none.
const MwAuraVoicePoolOperations kOperations = {
    KindWorkSize,      KindInitialize,  KindFinalize,     nullptr,
    KindVoiceWorkSize, KindCreateVoice, KindDestroyVoice,
};

}  // namespace

void mwAuraHqaMx_SetDefaultConfig(MwAuraHqaMxConfig* config) {
  if (config == nullptr) return;
  *config = MwAuraHqaMxConfig{60.0f, 1, 16, 2, 48000, 6, 48000, 2};
}

int32_t mwAuraHqaMx_CalculateMixersWorkSize(float server_frequency,
                                            const MwAuraHqaMxConfig* config) {
  const MwAuraHqaMxConfig c = ConfigOrDefault(config);
  if (c.num_mixers > MW_AURA_HQA_MX_MAX_MIXERS) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011013101:Too many mixers. (num_mixers needs to be 8 or less.)");
    return -1;
  }
  if (c.max_players <= 0 && c.num_mixers >= 0) return 8;
  if (c.num_mixers < 0 || !(server_frequency > 0) || !(c.server_frequency > 0) ||
      c.max_input_channels <= 0 || c.max_input_channels > MW_HQA_MAX_CHANNELS ||
      c.max_sampling_rate <= 0 || c.output_channels <= 0 ||
      c.output_channels > MW_AURA_HQA_MX_MAX_OUTPUTS || c.output_sampling_rate <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021561", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  const int64_t each = int64_t{MixerWorkSize(c)} + 8;  // 8: each mixer's alignment
  const int64_t total = each * MixerCount(c);
  if (MixerWorkSize(c) < 0 || total > INT32_MAX) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010021561", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  return static_cast<int32_t>(total);
}

int32_t mwAuraHqaMx_CalculateWorkSize(const MwAuraHqaMxConfig* config) {
  const MwAuraHqaMxConfig c = ConfigOrDefault(config);
  if (c.sound_renderer_type == MWAURA_SOUND_RENDERER_ANY) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014033102:MWAURA_SOUND_RENDERER_ANY is not available.");
    return -1;
  }
  return mwAuraHqaMx_CalculateMixersWorkSize(c.server_frequency, &c);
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
