#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"

#include <cmath>
#include <cstring>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/sound/mwaurasound_pan.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_types.h"

const char* const MW_AURA_SOUND_VERSION_LINE =
    "\nMW Aura Sound/PCx86 Ver.1.61.00 Build:Feb 26 2019 16:49:05\n";

struct MwAuraSoundVirtualVoice {
  int32_t group;                       // -1: none (and free)
  MwAuraSoundVoiceLimitGroup* groups;  // the table the group index counts in
  MwAuraSoundVoiceEntry* entry;        // the real voice's pool entry, null while virtual
  int32_t source_kind;
  MwAuraSoundSourceArgs source;
  int32_t pool_identifier;
  int32_t priority;
  int32_t format;
  uint32_t spec;
  MwAuraStreamingCache* streaming_cache;
  uint16_t request_counter;
  uint8_t params_prepared;
  uint8_t params_valid;
  uint8_t scf;
  MwAuraExParameterSetHn parameters;
  void* user;
  float audibility;
  int32_t start_time_limit;  // ms, -1 none
  uint8_t bus_map_index;
  uint8_t byte_setting;
  uint8_t retry;
  uint8_t in_use;
  uint8_t limit_type;
  uint8_t silence_virtualised;
  uint8_t silence_mode;
  uint8_t channel_count;
  uint8_t started;  // the current real voice was started for this record
  uint8_t three_d;  // the owner has a 3-D source or listener
  MwAuraExPlaybackInfo* playback_info;
  uint32_t playback_id;
  struct {
    int16_t bus;  // the mapped bus, -1: no send in this slot
    float level;
    int16_t source_bus;  // the bus number of the parameters
  } bus_sends[8];
  int32_t voice_control;
  uint8_t raw_pcm_loop;
  int32_t loop_value;
  uint16_t serial;
  uint32_t age;  // the allocation serial
  float volume;
  // Pan settings and send matrix of the last parameter preparation, and
  // the matrix the real voice was last given (valid when matrix_sent).
  MwAuraSoundPositioning positioning;
  uint8_t matrix_sent;
  float sent_matrix[MW_AURA_PAN_SPEAKERS * MW_AURA_PAN_SPEAKERS];
};

struct MwAuraSoundElement {
  MwAuraSoundElement* self;
  MwAuraSoundElement* next;
  uint8_t stop_requested;
  int16_t index;
  uint8_t extra_byte;
  int32_t extra_value;
  MwAuraSoundVirtualVoice* voice;
  int32_t stop_reason;
};

namespace {

struct SoundLayer {
  bool initialized = false;
  const char* version = nullptr;
  MwAuraSoundVirtualVoice* records = nullptr;
  int32_t count = 0;
  int32_t in_use = 0;
  int32_t search_start = 0;
  MwAuraSoundVoiceLimitGroup* groups = nullptr;
  int32_t num_groups = 0;
  uint32_t serial = 0;
  float max_ratio = 1.0f;
  MwAuraExParameterSetHn scratch = nullptr;
  bool started_library = false;
  bool registry_held = false;
  // Elements.
  MwAuraSoundElement* elements = nullptr;
  MwAuraSoundElement* free_elements = nullptr;
  int32_t num_elements = 0;
  int32_t elements_taken = 0;
  bool elements_ready = false;
};
SoundLayer g_sound;
const MwAuraSoundSwbOperations* g_sound_swb = nullptr;
const MwAuraSoundPlayerPoolOperations* g_sound_player_pools = nullptr;
MwAuraSoundBusMapFunc g_sound_bus_map = nullptr;

constexpr float kSoundSilence = 1.0f / 65536.0f;
constexpr int32_t kSoundStoppedPriority = -32768;

int64_t SoundAlign(int64_t v) { return (v + 7) & ~int64_t{7}; }

// ---- Records -----------------------------------------------------------------

MwAuraPlayer* SoundVoiceOf(const MwAuraSoundVirtualVoice* v) {
  return v->entry != nullptr ? mwAuraSoundVoiceEntry_GetVoice(v->entry) : nullptr;
}

// The release callback of the voice pools: the record lost its voice.
void SoundVoiceLost(void* owner, MwAuraSoundVoiceEntry* entry) {
  auto* v = static_cast<MwAuraSoundVirtualVoice*>(owner);
  if (v == nullptr || v->entry != entry) return;
  v->entry = nullptr;
  v->started = 0;
  if (v->group >= 0 && v->groups != nullptr && v->groups[v->group].current > 0) {
    --v->groups[v->group].current;
  }
}

void SoundReleaseVoice(MwAuraSoundVirtualVoice* v, int32_t reason) {
  if (v->entry != nullptr) mwAuraSoundVoicePool_Release(v->entry, reason);
}

MwAuraSoundVirtualVoice* SoundAllocateRecord() {
  for (int32_t pass = 0; pass < 2; ++pass) {
    const int32_t from = pass == 0 ? g_sound.search_start : 0;
    const int32_t to = pass == 0 ? g_sound.count : g_sound.search_start;
    for (int32_t i = from; i < to; ++i) {
      MwAuraSoundVirtualVoice* v = &g_sound.records[i];
      if (v->in_use != 0) continue;
      g_sound.search_start = (i + 1) % g_sound.count;
      return v;
    }
  }
  return nullptr;
}

void SoundFreeRecord(MwAuraSoundVirtualVoice* v, int32_t reason) {
  SoundReleaseVoice(v, reason);
  v->retry = 0;
  v->silence_virtualised = 0;
  v->group = -1;
  v->in_use = 0;
  --g_sound.in_use;
  g_sound.search_start = static_cast<int32_t>(v - g_sound.records);
  ++v->serial;
}

// ---- Parameters ------------------------------------------------------------------

// Reads what the record needs from its parameter set; the set's values are
// the merged values of the playback.
void SoundPrepare(MwAuraSoundVirtualVoice* v) {
  MwAuraExParameterSetHn s = v->parameters;
  v->params_prepared = 1;
  v->params_valid = s != nullptr ? 1 : 0;
  if (s == nullptr) {
    v->volume = 1.0f;
    v->audibility = 1.0f;
    v->silence_mode = 0;
    return;
  }
  float track = mwAuraExParameter_GetFloat(s, MW_AURAEX_PARAM_TRACK_FACTOR, -1.0f, nullptr);
  if (track < 0.0f)
    track = mwAuraExParameter_GetInt(s, MW_AURAEX_PARAM_TRACK_MUTE, 0) != 0 ? 0.0f : 1.0f;
  // The categories of the playback (volume, fades, mute) scale it too.
  v->volume = mwAuraExParameter_GetVolume(s, nullptr) *
              mwAuraExParameter_GetFloat(s, MW_AURAEX_PARAM_FADE_VOLUME, 1.0f, nullptr) * track *
              mwAuraExParameterSet_GetCategoryLevel(s);
  v->audibility = v->volume;
  // The start-time limit (ms) shares the sound's time-limit value.
  v->start_time_limit = mwAuraExParameter_GetInt(s, MW_AURAEX_PARAM_TIME_LIMIT, -1);
  const int32_t mode = mwAuraExParameter_GetInt(s, MW_AURAEX_PARAM_SILENCE_MODE, 0);
  v->silence_mode = static_cast<uint8_t>(mode >= 0 && mode <= 3 ? mode : 0);
  mwAuraSound_PreparePositioning(s, v->channel_count, &v->positioning);
}

// Hands the send matrix to the real voice, one row of eight speaker gains
// per input channel, when it differs from what the voice was last given.
// The player places its data by the channel count once it has read the
// data's header, so rows sent before the voice plays would be overwritten:
// they wait until it plays.
void SoundSendMatrix(MwAuraSoundVirtualVoice* v, MwAuraPlayer* player, MwAuraVoice* voice,
                     bool force) {
  const MwAuraSoundPositioning& p = v->positioning;
  if (p.matrix_set == 0) return;  // nothing set: the voice keeps its routing
  if (mwAuraPlayer_GetStateStatus(player) != MW_AURA_PLAYER_STATUS_PLAYING) return;
  const size_t bytes = sizeof(v->sent_matrix);
  if (!force && v->matrix_sent != 0 && std::memcmp(v->sent_matrix, p.matrix.levels, bytes) == 0)
    return;
  // The spatial values of the voice (feature kind 29): summed level and pan
  // angle; elevation, orientation and distance stay 0 without 3-D.
  mwAuraVoice_SetFeatureParameter(voice, 29, 26, p.levels[0]);
  mwAuraVoice_SetFeatureParameter(voice, 29, 20, p.pan_on != 0 ? p.pan.angle : 0.0f);
  for (int32_t c = 0; c < p.matrix.inputs; ++c) {
    mwAuraVoice_SetLevels(voice, c, MW_AURA_PAN_SPEAKERS,
                          &p.matrix.levels[c * MW_AURA_PAN_SPEAKERS]);
  }
  std::memcpy(v->sent_matrix, p.matrix.levels, bytes);
  v->matrix_sent = 1;
}

void SoundReadPriority(MwAuraSoundVirtualVoice* v) {
  v->priority = mwAuraExParameter_GetInt(v->parameters, MW_AURAEX_PARAM_PRIORITY, 0);
}

// The silence test: true when the sound is to stay without a voice.
// *ended is set when silence mode 1 ends the sound.
bool SoundSilent(MwAuraSoundVirtualVoice* v, bool* ended) {
  *ended = false;
  if (v->params_prepared == 0) return false;
  if (v->audibility > kSoundSilence) {
    v->silence_virtualised = 0;
    return false;
  }
  if (v->silence_mode == 1) {
    *ended = true;
    return true;
  }
  if (v->silence_mode == 2 || v->silence_mode == 3) {
    SoundReleaseVoice(v, 38);
    v->silence_virtualised = 1;
    return true;
  }
  v->silence_virtualised = 0;
  return false;
}

bool SoundWants3dWithout3d(const MwAuraSoundVirtualVoice* v) {
  if (v->parameters == nullptr || v->three_d != 0) return false;
  if (mwAuraExParameter_GetInt(v->parameters, MW_AURAEX_PARAM_PAN_TYPE, 0) != 2) return false;
  return mwAuraExParameterSet_Get3dSource(v->parameters) == nullptr &&
         mwAuraExParameterSet_Get3dListener(v->parameters) == nullptr;
}

bool SoundAcquire(MwAuraSoundVirtualVoice* v, int32_t limit_type) {
  MwAuraSoundVoiceRequest r{};
  r.identifier = v->pool_identifier;
  r.group_index = v->group;
  r.group_table = v->groups;
  r.group_full = v->group >= 0 && v->groups[v->group].current >= v->groups[v->group].limit;
  r.priority = v->priority;
  r.serial = v->age;
  r.limit_type = limit_type;
  r.format_bit = v->format;
  r.spec = v->spec;
  r.release = SoundVoiceLost;
  r.owner = v;
  MwAuraSoundVoiceEntry* e = mwAuraSoundVoicePool_Acquire(&r);
  if (e == nullptr) return false;
  v->entry = e;
  v->started = 0;
  if (v->group >= 0) ++v->groups[v->group].current;
  return true;
}

float SoundClampRatio(float ratio) {
  if (!(ratio > 0.0f)) return 1.0f;
  return ratio > g_sound.max_ratio ? g_sound.max_ratio : ratio;
}

void SoundApply(MwAuraSoundVirtualVoice* v, int32_t pause, bool force) {
  MwAuraPlayer* player = SoundVoiceOf(v);
  if (player == nullptr) return;
  MwAuraVoice* voice = mwAuraPlayer_GetVoice(player);
  MwAuraExParameterSetHn s = v->parameters;
  SoundPrepare(v);
  mwAuraPlayer_Pause(player, pause);
  mwAuraPlayer_SetVolume(player, v->volume);
  if (voice != nullptr) mwAuraVoice_SetFeatureParameter(voice, 29, 27, v->volume);
  if (s == nullptr) return;
  uint8_t changed = 0;
  // Channel send levels only when written (their default would mute).
  for (int32_t ch = 0; ch < 2; ++ch) {
    const int32_t id = ch == 0 ? MW_AURAEX_PARAM_CHANNEL0_SEND : MW_AURAEX_PARAM_CHANNEL1_SEND;
    if (ch == 1 && v->channel_count <= 1) break;
    if (mwAuraExParameter_GetStoredBits(s, id) == MW_AURAEX_PARAMETER_UNSET) continue;
    mwAuraPlayer_SetSendLevel(player, ch, mwAuraExParameter_GetFloat(s, id, 1.0f, nullptr));
  }
  mwAuraPlayer_SetFrequencyRatio(
      player, SoundClampRatio(mwAuraExParameter_GetFrequencyFactor(s, 0.0f, &changed)));
  SoundReadPriority(v);
  if (mwAuraSoundVoiceEntry_GetPriority(v->entry) != kSoundStoppedPriority) {
    mwAuraSoundVoiceEntry_SetPriority(v->entry, v->priority);
  }
  if (voice == nullptr) return;
  SoundSendMatrix(v, player, voice, force);
  // Bus sends, through the bus map.
  const bool sends_changed = mwAuraExBusSend_IsChanged(s) != 0;
  const int32_t num_sends = mwAuraExBusSend_GetCount(s);
  for (int32_t i = 0; i < num_sends && i < 8; ++i) {
    MwAuraExBusSend send{};
    mwAuraExBusSend_GetAt(s, i, &send);
    if (!force && !sends_changed && v->bus_sends[i].bus >= 0) continue;
    const float level = (send.flags & MW_AURAEX_BUS_SEND_LEVEL_SET) != 0
                            ? send.level
                            : mwAuraExParameter_GetDefault(MW_AURAEX_PARAM_BUS_SEND + send.bus);
    const int32_t bus =
        g_sound_bus_map != nullptr ? g_sound_bus_map(v->bus_map_index, send.bus) : send.bus;
    v->bus_sends[i].bus = static_cast<int16_t>(bus);
    v->bus_sends[i].level = level;
    v->bus_sends[i].source_bus = static_cast<int16_t>(send.bus);
    if (bus >= 0) mwAuraVoice_SetSend(voice, bus, 0, level);
  }
  // Band-pass (feature kind 2) and biquad (kind 1) filters.
  float low = 24.0f;
  float high = 24000.0f;
  uint8_t filter_changed = 0;
  const int32_t band = mwAuraExParameter_GetBandPass(s, &low, &high, &filter_changed);
  if (force || filter_changed != 0) {
    mwAuraVoice_SetFeatureParameter(voice, 2, 0, low);
    mwAuraVoice_SetFeatureParameter(voice, 2, 1, high);
    mwAuraVoice_ApplyFeatureParameters(voice, 2);
    mwAuraVoice_EnableFeature(voice, 2, band);
  }
  int32_t type = 0;
  float frequency = 24000.0f;
  float a = 1.0f;
  float b = 1.0f;
  if (mwAuraExParameter_GetBiquad(s, force ? 1 : 0, &type, &frequency, &a, &b) == 1) {
    // The voice's filter A takes cut-off, Q and gain by index; its section
    // kind is the voice's own (operation 23 has no index for it), so the
    // mapped type only switches the filter on or off.
    const int32_t kind = type >= 2 && type <= 6 ? type - 1 : 0;
    mwAuraVoice_SetFeatureParameter(voice, 1, 0, frequency);
    mwAuraVoice_SetFeatureParameter(voice, 1, 1, a);
    mwAuraVoice_SetFeatureParameter(voice, 1, 2, b);
    mwAuraVoice_ApplyFeatureParameters(voice, 1);
    mwAuraVoice_EnableFeature(voice, 1, kind != 0 ? 1 : 0);
  }
  // The insert effect's eight values (feature kind 18).
  bool insert = false;
  for (int32_t i = 0; i < 8; ++i) {
    uint8_t c = 0;
    const float x = mwAuraExParameter_GetFloat(s, MW_AURAEX_PARAM_INSERT_EFFECT + i, -1.0e30f, &c);
    if (x == -1.0e30f || (!force && c == 0)) continue;
    mwAuraVoice_SetFeatureParameter(voice, 18, i, x);
    insert = true;
  }
  if (insert) mwAuraVoice_ApplyFeatureParameters(voice, 18);
}

// Hands the source to the player. False when it cannot play it (reported).
bool SoundHandSource(MwAuraSoundVirtualVoice* v, MwAuraPlayer* player) {
  const MwAuraSoundSourceArgs& a = v->source;
  if (v->format == MW_AURA_FORMAT_BIT_RAW_PCM_FLOAT) {
    const float* data = nullptr;
    int32_t samples = 0;
    if (v->source_kind == MW_AURA_SOUND_SOURCE_SWB) {
      const int32_t memory = g_sound_swb != nullptr ? g_sound_swb->is_memory(a.swb.swb) : -1;
      if (memory == 0) {
        mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017100200:RawPCM Float can not playback stream data.");
        return false;
      }
      int32_t size = 0;
      if (memory == 1)
        data = static_cast<const float*>(g_sound_swb->waveform_data(a.swb.swb, a.swb.id, &size));
      samples = size / 4;
    } else if (v->source_kind == MW_AURA_SOUND_SOURCE_RAW_PCM_FLOAT) {
      if (a.raw_pcm_float.block != nullptr) {
        data = a.raw_pcm_float.block->data;
        samples = a.raw_pcm_float.block->samples;
      }
    } else {
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                         "E2017100301:This data format(%d) can not get pcm data for RawPCM Float.",
                         static_cast<uintptr_t>(v->source_kind));
      return false;
    }
    if (data == nullptr || samples <= 0) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017100400:RawPCM Float data not found.");
      return false;
    }
    const int32_t channels = v->channel_count > 0 ? v->channel_count : 1;
    mwAuraPlayer_SetRawPcmFormat(player, 1, channels, mwAuraSoundSpec_Rate(v->spec));
    mwAuraPlayer_SetData(player, data, samples * 4);
    if (v->raw_pcm_loop == 1) v->loop_value = v->loop_value == -3 ? -3 : 0;
    return true;
  }
  switch (v->source_kind) {
    case MW_AURA_SOUND_SOURCE_MEMORY:
      mwAuraPlayer_SetData(player, a.memory.data, a.memory.size);
      return true;
    case MW_AURA_SOUND_SOURCE_FILE:
      mwAuraPlayer_SetFile(player, a.file.binder, a.file.path);
      return true;
    case MW_AURA_SOUND_SOURCE_SWB:
    case MW_AURA_SOUND_SOURCE_SWB_PAIR: {
      MwAuraSwbHn swb = a.swb_pair.swb;
      int32_t id = a.swb_pair.id;
      if (v->source_kind == MW_AURA_SOUND_SOURCE_SWB_PAIR &&
          (swb == nullptr || (g_sound_swb != nullptr && g_sound_swb->is_memory(swb) < 0))) {
        mwErr_Notify(MW_ERR_LEVEL_WARNING,
                     "W2015051101:Invalid SWB location. First SWB is skipped.");
        swb = a.swb_pair.second_swb;
        id = a.swb_pair.second_id;
      }
      int32_t size = 0;
      const void* data = nullptr;
      if (g_sound_swb != nullptr && g_sound_swb->is_memory(swb) == 1) {
        data = g_sound_swb->waveform_data(swb, id, &size);
      }
      if (data != nullptr && size > 0) {
        mwAuraPlayer_SetData(player, data, size);
      } else {
        mwAuraPlayer_SetWaveId(player, swb, id);
      }
      return true;
    }
    default:
      // Content ids through a binder, sample blocks and kind 6 have no
      // reader in this build.
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2016020802", MW_RESULT_NOT_IMPLEMENTED);
      return false;
  }
}

// Starts the record's real voice. 1 when started, 0 when the voice could
// not take the source (reported).
bool SoundStart(MwAuraSoundVirtualVoice* v, int64_t elapsed_ms) {
  MwAuraPlayer* player = SoundVoiceOf(v);
  MwAuraVoice* voice = mwAuraPlayer_GetVoice(player);
  if (voice != nullptr) {
    mwAuraVoice_ResetFeatures(voice);
    mwAuraVoice_ClearSends(voice);
  }
  v->scf = 0;  // no SCF is registered in this build
  v->matrix_sent = 0;
  for (auto& b : v->bus_sends) b = {-1, 0.0f, -1};
  SoundPrepare(v);
  MwAuraExParameterSetHn s = v->parameters;
  int64_t start_ms = mwAuraExParameter_GetInt(s, MW_AURAEX_PARAM_START_OFFSET, 0);
  if (start_ms < 0) start_ms = 0;
  mwAuraPlayer_SetStreamingCacheId(player, v->streaming_cache);
  if (!SoundHandSource(v, player)) return false;
  mwAuraPlayer_LimitLoopCount(player, v->loop_value == 0 ? MW_AURA_PLAYER_LOOP_OFF : v->loop_value);
  const float delay = mwAuraExParameter_GetFloat(s, MW_AURAEX_PARAM_START_DELAY, 0.0f, nullptr);
  if (voice != nullptr && delay > 0.0f) mwAuraVoice_SetFeatureParameter(voice, 15, 0, delay);
  // A sound that waited for its voice starts where it would be by now.
  if ((v->retry != 0 || v->silence_mode > 1) && v->silence_mode != 3 && elapsed_ms > 0) {
    start_ms += elapsed_ms;
    if (start_ms >= 0xFFFFFFFFll) start_ms = 0xFFFFFFFFll;
  }
  mwAuraPlayer_SetStartPosition(player, start_ms);
  SoundApply(v, 0, true);
  mwAuraPlayer_Start(player);
  v->started = 1;
  return true;
}

// ---- Elements -------------------------------------------------------------------

int32_t SoundExecuteVoiced(MwAuraSoundElement* el, MwAuraSoundVirtualVoice* v, int32_t request,
                           int32_t pause, int64_t elapsed_ms, int32_t* error) {
  MwAuraPlayer* player = SoundVoiceOf(v);
  const int32_t status = mwAuraPlayer_GetStateStatus(player);
  if (v->started != 0) {
    if (status == MW_AURA_PLAYER_STATUS_PLAYEND) return 7;
    if (status == MW_AURA_PLAYER_STATUS_ERROR) {
      if (error != nullptr) *error = 1;
      return 8;
    }
  }
  switch (request) {
    case MW_AURA_SOUND_REQUEST_PREPARE:
      // A voice that ended for an earlier owner is as good as stopped.
      if (v->started == 0 && status == MW_AURA_PLAYER_STATUS_PLAYEND) return 0;
      return status != MW_AURA_PLAYER_STATUS_STOP ? 1 : 0;
    case MW_AURA_SOUND_REQUEST_START:
    case MW_AURA_SOUND_REQUEST_RESUME:
      if (v->started == 0) {
        // A voice taken from another sound may still be stopping.
        if (status != MW_AURA_PLAYER_STATUS_STOP && status != MW_AURA_PLAYER_STATUS_PLAYEND)
          return 1;
        if (!SoundStart(v, elapsed_ms)) {
          if (error != nullptr) *error = 1;
          return 8;
        }
        return 1;
      }
      if (request == MW_AURA_SOUND_REQUEST_START && status == MW_AURA_PLAYER_STATUS_PREP) return 1;
      if (status == MW_AURA_PLAYER_STATUS_PLAYING) {
        MwAuraPlayerFormatInfo info{};
        if (mwAuraPlayer_GetFormatInfo(player, &info) == 1 && info.channels > 0) {
          v->channel_count = static_cast<uint8_t>(info.channels);
        }
      }
      SoundApply(v, pause, false);
      return 0;
    case MW_AURA_SOUND_REQUEST_UPDATE:
      if (v->started == 0) {
        if (status != MW_AURA_PLAYER_STATUS_STOP && status != MW_AURA_PLAYER_STATUS_PLAYEND)
          return 0;
        if (!SoundStart(v, elapsed_ms)) {
          if (error != nullptr) *error = 1;
          return 8;
        }
        return 0;
      }
      SoundApply(v, pause, false);
      return status == MW_AURA_PLAYER_STATUS_STOP ? 10 : 0;
    default:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011051899:Invalid server request.");
      (void)el;
      return 11;
  }
}

bool SoundPastLimit(const MwAuraSoundVirtualVoice* v, int64_t elapsed_ms) {
  return v->start_time_limit >= 0 && v->start_time_limit < elapsed_ms;
}

int64_t SoundModuleWorkSize(const MwAuraExConfig* c) {
  MwAuraSoundConfig config{c->max_virtual_voices, c->max_voice_limit_groups, c->max_pitch, nullptr,
                           static_cast<int32_t>(c->max_aisacs & 0xFF)};
  return mwAuraSound_CalculateWorkSize(&config);
}
// Set while the AuraEx start-up initialises this layer: it has brought the
// low-level library up as the layer's ground itself (and warned there if the
// library was up before), so the layer does not warn a second time.
bool g_sound_on_auraex_ground = false;

int32_t SoundModuleInitialize(const MwAuraExConfig* c, void* work, int64_t size) {
  MwAuraSoundConfig config{c->max_virtual_voices, c->max_voice_limit_groups, c->max_pitch, nullptr,
                           static_cast<int32_t>(c->max_aisacs & 0xFF)};
  g_sound_on_auraex_ground = true;
  const int32_t result = mwAuraSound_Initialize(&config, work, size);
  g_sound_on_auraex_ground = false;
  return result;
}
constexpr MwAuraExModuleOperations kSoundModule = {SoundModuleWorkSize, SoundModuleInitialize,
                                                   mwAuraSound_Finalize};

// The work layout of the library.
struct SoundLayout {
  int64_t lib = 0;
  int64_t player_pools = 0;
  int64_t elements = 0;
  int64_t records = 0;
  int64_t groups = 0;
  int64_t scratch = 0;
  int64_t total = 0;
};
bool SoundPlan(const MwAuraSoundConfig* c, SoundLayout* l) {
  if (c == nullptr || c->max_virtual_voices <= 0 || c->max_virtual_voices > 0x7FFF ||
      c->max_voice_limit_groups < 0 || c->num_parameters < 0) {
    return false;
  }
  *l = SoundLayout{};
  if (c->aura != nullptr && mwAuraLib_IsInitialized() == 0) {
    const int32_t lib = mwAuraLib_CalculateWorkSize(c->aura);
    if (lib < 0) return false;
    l->lib = SoundAlign(lib);
  }
  if (g_sound_player_pools != nullptr) {
    const int64_t p = g_sound_player_pools->calculate_work_size(c->max_virtual_voices);
    if (p < 0) return false;
    l->player_pools = SoundAlign(p);
  }
  l->elements = SoundAlign(mwAuraSoundElement_CalculateWorkSize(c->max_virtual_voices));
  l->records =
      SoundAlign(static_cast<int64_t>(sizeof(MwAuraSoundVirtualVoice)) * c->max_virtual_voices);
  l->groups = SoundAlign(static_cast<int64_t>(sizeof(MwAuraSoundVoiceLimitGroup)) *
                         c->max_voice_limit_groups);
  l->scratch = SoundAlign(mwAuraExParameterSet_CalculateWorkSize(c->num_parameters, 0));
  l->total = 8 + l->lib + l->player_pools + l->elements + l->records + l->groups + l->scratch;
  return true;
}

}  // namespace

// ---- Library ------------------------------------------------------------------------

const char* mwAuraSound_GetVersionLine() { return g_sound.version; }

void mwAuraSound_SetSwbOperations(const MwAuraSoundSwbOperations* operations) {
  g_sound_swb = operations;
}
int32_t mwAuraSound_IsSwbInMemory(MwAuraSwbHn swb) {
  return g_sound_swb != nullptr && g_sound_swb->is_memory(swb) == 1 ? 1 : 0;
}
void mwAuraSound_SetPlayerPoolOperations(const MwAuraSoundPlayerPoolOperations* operations) {
  g_sound_player_pools = operations;
}
void mwAuraSound_SetBusMap(MwAuraSoundBusMapFunc map) { g_sound_bus_map = map; }

const MwAuraExModuleOperations* mwAuraSound_GetModuleOperations() { return &kSoundModule; }

int64_t mwAuraSound_CalculateWorkSize(const MwAuraSoundConfig* config) {
  SoundLayout l;
  if (!SoundPlan(config, &l)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009120601", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  return l.total;
}

int32_t mwAuraSound_Initialize(const MwAuraSoundConfig* config, void* work, int64_t size) {
  if (g_sound.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009120602:MW Aura Sound library has been initialized twice.");
    return 0;
  }
  SoundLayout l;
  if (!SoundPlan(config, &l)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009120603", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (work == nullptr || size < l.total) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009120604", MW_RESULT_NO_MEMORY);
    return 0;
  }
  g_sound.version = MW_AURA_SOUND_VERSION_LINE;
  auto* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work) + 7) & ~uintptr_t{7});
  if (mwAuraLib_IsInitialized() != 0) {
    if (!g_sound_on_auraex_ground)
      mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2010062701:Aura library has already been initialized.");
  } else if (config->aura != nullptr) {
    if (mwAuraLib_Initialize(config->aura, 0, p, static_cast<int32_t>(l.lib)) != MW_RESULT_OK)
      return 0;
    g_sound.started_library = true;
  }
  p += l.lib;
  auto undo = [](bool pools) {
    if (pools && g_sound_player_pools != nullptr) g_sound_player_pools->finalize();
    if (g_sound.started_library) mwAuraLib_Finalize();
    g_sound.started_library = false;
  };
  if (g_sound_player_pools != nullptr) {
    if (g_sound_player_pools->initialize(config->max_virtual_voices, p, l.player_pools) != 1) {
      undo(false);
      return 0;
    }
  }
  p += l.player_pools;
  if (mwAuraSoundElement_Initialize(config->max_virtual_voices, p, l.elements) != 1) {
    undo(true);
    return 0;
  }
  p += l.elements;
  g_sound.records = reinterpret_cast<MwAuraSoundVirtualVoice*>(p);
  g_sound.count = config->max_virtual_voices;
  for (int32_t i = 0; i < g_sound.count; ++i) {
    auto* v = new (&g_sound.records[i]) MwAuraSoundVirtualVoice{};
    v->group = -1;
  }
  p += l.records;
  g_sound.groups = reinterpret_cast<MwAuraSoundVoiceLimitGroup*>(p);
  g_sound.num_groups = config->max_voice_limit_groups;
  for (int32_t i = 0; i < g_sound.num_groups; ++i) g_sound.groups[i] = {0, 0};
  p += l.groups;
  g_sound.scratch = mwAuraExParameterSet_Create(config->num_parameters, 0, 0, p, l.scratch);
  g_sound.in_use = 0;
  g_sound.search_start = 0;
  g_sound.serial = 0;
  mwAuraSoundVoicePool_InitializeRegistry();
  g_sound.registry_held = true;
  g_sound.initialized = true;
  g_sound.max_ratio = 1.0f;
  mwAuraSound_SetMaxPitch(config->max_pitch);
  mwAuraPan_ResetSpeakerAngles();
  return 1;
}

void mwAuraSound_Finalize() {
  if (!g_sound.initialized) return;
  // Pools may outlive the library: none of their entries may keep naming a
  // record.
  for (int32_t i = 0; i < g_sound.count; ++i) SoundReleaseVoice(&g_sound.records[i], 12);
  mwAuraExParameterSet_Destroy(g_sound.scratch);
  if (g_sound.registry_held) mwAuraSoundVoicePool_FinalizeRegistry();
  // Elements still taken are reported; the layer's work goes away all the
  // same, so the element pool is dropped afterwards.
  mwAuraSoundElement_Finalize();
  if (g_sound_player_pools != nullptr) g_sound_player_pools->finalize();
  const bool lib = g_sound.started_library;
  g_sound = SoundLayer{};
  if (lib) mwAuraLib_Finalize();
}

int32_t mwAuraSound_IsInitialized() { return g_sound.initialized ? 1 : 0; }

void mwAuraSound_SetVoiceLimitGroups(int32_t count, const int32_t* limits) {
  if (!g_sound.initialized) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010022710:Need to initialize library before setting group info.");
    return;
  }
  if (count > g_sound.num_groups) {
    mwErr_Notify(
        MW_ERR_LEVEL_ERROR,
        "E2010022701:Too many groups. (Increase max_voice_limit_groups of MwAuraExConfig.)");
    return;
  }
  if (count > 0 && limits == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010022702", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  for (int32_t i = 0; i < g_sound.num_groups; ++i) {
    g_sound.groups[i].limit = i < count ? limits[i] : 0;
  }
}

const MwAuraSoundVoiceLimitGroup* mwAuraSound_GetVoiceLimitGroup(int32_t index) {
  if (!g_sound.initialized || index < 0 || index >= g_sound.num_groups) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010022740:Invalid group number.");
    return nullptr;
  }
  return &g_sound.groups[index];
}

void mwAuraSound_SetMaxPitch(float cents) {
  if (cents < 0.0f || std::isnan(cents)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011051101", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  g_sound.max_ratio = std::exp2(cents / 1200.0f);
}

float mwAuraSound_GetMaxFrequencyRatio() { return g_sound.max_ratio; }
int32_t mwAuraSound_GetNumVirtualVoicesInUse() { return g_sound.in_use; }

int32_t mwAuraSound_GetNumVoiceLimitGroups() {
  return g_sound.initialized ? g_sound.num_groups : 0;
}

void mwAuraSound_StopVoicesOfSwb(MwAuraSwbHn swb, int32_t reason) {
  for (int32_t i = 0; i < g_sound.count; ++i) {
    MwAuraSoundVirtualVoice* v = &g_sound.records[i];
    if (v->in_use == 0 || v->entry == nullptr) continue;
    const bool uses = (v->source_kind == MW_AURA_SOUND_SOURCE_SWB && v->source.swb.swb == swb) ||
                      (v->source_kind == MW_AURA_SOUND_SOURCE_SWB_PAIR &&
                       (v->source.swb_pair.swb == swb || v->source.swb_pair.second_swb == swb));
    if (uses) SoundReleaseVoice(v, reason);
  }
}

void mwAuraSound_RefreshBusSends() {
  for (int32_t i = 0; i < g_sound.count; ++i) {
    MwAuraSoundVirtualVoice* v = &g_sound.records[i];
    MwAuraVoice* voice = mwAuraPlayer_GetVoice(SoundVoiceOf(v));
    if (v->in_use == 0 || voice == nullptr) continue;
    mwAuraVoice_ClearSends(voice);
    for (int32_t s = 0; s < 8; ++s) {
      if (v->bus_sends[s].bus < 0) continue;
      const int32_t source = v->bus_sends[s].source_bus;
      const int32_t bus =
          g_sound_bus_map != nullptr ? g_sound_bus_map(v->bus_map_index, source) : source;
      v->bus_sends[s].bus = static_cast<int16_t>(bus);
      if (bus >= 0) mwAuraVoice_SetSend(voice, bus, 0, v->bus_sends[s].level);
    }
  }
}

// ---- Elements -----------------------------------------------------------------------

int64_t mwAuraSoundElement_CalculateWorkSize(int32_t count) {
  return count < 0 ? -1 : static_cast<int64_t>(sizeof(MwAuraSoundElement)) * count + 8;
}

int32_t mwAuraSoundElement_Initialize(int32_t count, void* work, int64_t size) {
  if (g_sound.elements_ready) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009121461:MW Aura Sound Element library has been initialized twice.");
    return 0;
  }
  if (count < 0 || work == nullptr || size < mwAuraSoundElement_CalculateWorkSize(count)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009121462", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  auto* e = reinterpret_cast<MwAuraSoundElement*>((reinterpret_cast<uintptr_t>(work) + 7) &
                                                  ~uintptr_t{7});
  g_sound.elements = e;
  g_sound.num_elements = count;
  g_sound.free_elements = nullptr;
  for (int32_t i = count; i-- > 0;) {
    new (&e[i]) MwAuraSoundElement{};
    e[i].self = &e[i];
    e[i].next = g_sound.free_elements;
    g_sound.free_elements = &e[i];
  }
  g_sound.elements_taken = 0;
  g_sound.elements_ready = true;
  return 1;
}

void mwAuraSoundElement_Finalize() {
  if (!g_sound.elements_ready) return;
  if (g_sound.elements_taken > 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010031604:Remove all players before finalizing library.");
    return;
  }
  g_sound.elements = nullptr;
  g_sound.free_elements = nullptr;
  g_sound.num_elements = 0;
  g_sound.elements_ready = false;
}

MwAuraSoundElementHn mwAuraSoundElement_Create(const MwAuraSoundOwner* owner,
                                               const MwAuraSoundWaveform* w,
                                               MwAuraExParameterSetHn parameters, void* user) {
  if (!g_sound.initialized || w == nullptr) {
    mwErr_NotifyCode(
        MW_ERR_LEVEL_ERROR, "E2009120901",
        !g_sound.initialized ? MW_RESULT_NOT_INITIALIZED : MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  MwAuraSoundVoiceLimitGroup* groups =
      owner != nullptr && owner->group_table != nullptr ? owner->group_table : g_sound.groups;
  if (w->group >= 0) {
    if (w->group >= g_sound.num_groups) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009120702:Invalid group number.");
      return nullptr;
    }
    if (groups[w->group].limit < 1) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING,
                   "W2011012702:Specified group is limiting the number of voices to 0.");
      return nullptr;
    }
  }
  MwAuraSoundElement* el = g_sound.free_elements;
  if (el == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2009120901:Can not allocate element info. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    return nullptr;
  }
  MwAuraSoundVirtualVoice* v = SoundAllocateRecord();
  if (v == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2009120901:Can not allocate element info. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    return nullptr;
  }
  g_sound.free_elements = el->next;
  ++g_sound.elements_taken;
  *el = MwAuraSoundElement{};
  el->self = el;
  el->voice = v;
  el->stop_reason = MW_AURA_SOUND_NO_REASON;
  el->extra_byte = w->extra_byte;
  el->extra_value = w->extra_value;

  const uint16_t serial = v->serial;
  *v = MwAuraSoundVirtualVoice{};
  v->serial = serial;
  v->in_use = 1;
  ++g_sound.in_use;
  v->group = w->group;
  v->groups = groups;
  v->source_kind = w->source_kind;
  v->source = w->source;
  v->format = w->format;
  v->spec = w->spec;
  v->limit_type = w->limit_type;
  v->channel_count = static_cast<uint8_t>(w->channel_byte & 0x3F);
  v->voice_control = w->voice_control;
  if (owner != nullptr) {
    v->streaming_cache = owner->streaming_cache;
    v->retry = owner->retry;
    v->raw_pcm_loop = owner->raw_pcm_loop;
    v->playback_info = owner->playback_info;
    v->playback_id = owner->playback_id;
    v->three_d = static_cast<uint8_t>(owner->has_3d_source != 0 || owner->has_3d_listener != 0);
  }
  v->parameters = w->parameters != nullptr ? w->parameters : parameters;
  v->user = user;
  v->priority = 0;
  v->start_time_limit = -1;
  v->loop_value = -1;
  for (auto& b : v->bus_sends) b = {-1, 0.0f, -1};
  v->age = g_sound.serial++;

  SoundPrepare(v);
  SoundReadPriority(v);
  bool ended = false;
  bool silent = SoundSilent(v, &ended);
  if (ended) {
    SoundFreeRecord(v, 12);
    el->next = g_sound.free_elements;
    g_sound.free_elements = el;
    --g_sound.elements_taken;
    return nullptr;
  }
  if (!silent && SoundWants3dWithout3d(v)) {
    mwErr_NotifyFormat(
        MW_ERR_LEVEL_ERROR,
        "E2015012302:Canceled the allocation of voice, because the 3D source handle and "
        "listener handle are not set to the MwAuraExPlayerHn. (PlaybackId:0x%08X)",
        static_cast<uintptr_t>(v->playback_id));
    silent = true;
  }
  if (v->parameters != nullptr) {
    v->bus_map_index =
        static_cast<uint8_t>(mwAuraExParameter_GetInt(v->parameters, MW_AURAEX_PARAM_MXR_RACK, 0));
    v->pool_identifier = mwAuraExParameter_GetInt(v->parameters, MW_AURAEX_PARAM_VOICE_POOL, 0);
    const int32_t renderer =
        mwAuraExParameter_GetInt(v->parameters, MW_AURAEX_PARAM_SOUND_RENDERER, -1);
    if (renderer >= 0)
      v->spec = (v->spec & ~(0xFu << 20)) | ((static_cast<uint32_t>(renderer) & 0xFu) << 20);
  }
  if (silent) return el;
  if (!SoundAcquire(v, v->limit_type) && v->retry == 0) {
    SoundFreeRecord(v, 36);
    el->next = g_sound.free_elements;
    g_sound.free_elements = el;
    --g_sound.elements_taken;
    return nullptr;
  }
  return el;
}

void mwAuraSoundElement_Release(MwAuraSoundElementHn el, int32_t reason) {
  if (el == nullptr || el->self != el || el->voice == nullptr) return;
  SoundFreeRecord(el->voice, reason);
  el->voice = nullptr;
  el->next = g_sound.free_elements;
  g_sound.free_elements = el;
  --g_sound.elements_taken;
}

void mwAuraSoundElement_RequestStop(MwAuraSoundElementHn el, int32_t reason) {
  if (el == nullptr || el->voice == nullptr) return;
  el->stop_requested = 1;
  el->stop_reason = reason;
  if (el->voice->entry != nullptr)
    mwAuraSoundVoiceEntry_SetPriority(el->voice->entry, kSoundStoppedPriority);
}

int32_t mwAuraSoundElement_Execute(MwAuraSoundElementHn el, int32_t request, int32_t stop_flag,
                                   int32_t pause, int64_t elapsed_ms, int32_t unused,
                                   int32_t* error) {
  (void)unused;
  if (el == nullptr || el->voice == nullptr) return 17;
  MwAuraSoundVirtualVoice* v = el->voice;
  v->request_counter = 0;
  if (el->stop_requested != 0) {
    if (request == MW_AURA_SOUND_REQUEST_RESUME) request = MW_AURA_SOUND_REQUEST_UPDATE;
    if (request == MW_AURA_SOUND_REQUEST_PREPARE || request == MW_AURA_SOUND_REQUEST_START)
      return 16;
  }
  if (v->entry == nullptr && v->retry == 0 && v->silence_virtualised == 0) return 17;
  if (v->entry == nullptr) {
    if (stop_flag != 0 || request == MW_AURA_SOUND_REQUEST_UPDATE) return 4;
    bool audible_again = false;
    if (v->silence_virtualised != 0) {
      SoundPrepare(v);
      bool ended = false;
      if (SoundSilent(v, &ended)) return ended ? 12 : (SoundPastLimit(v, elapsed_ms) ? 2 : 0);
      audible_again = true;
    }
    if (!audible_again && v->retry == 0) return 5;
    SoundPrepare(v);
    SoundReadPriority(v);
    if (!SoundAcquire(v, 1)) return SoundPastLimit(v, elapsed_ms) ? 6 : 0;
  }
  return SoundExecuteVoiced(el, v, request, pause, elapsed_ms, error);
}

// ---- Accessors ------------------------------------------------------------------------

MwAuraPlayer* mwAuraSoundElement_GetVoice(MwAuraSoundElementHn el) {
  return el != nullptr && el->voice != nullptr ? SoundVoiceOf(el->voice) : nullptr;
}
int32_t mwAuraSoundElement_CanSound(MwAuraSoundElementHn el) {
  if (el == nullptr || el->voice == nullptr) return 0;
  const MwAuraSoundVirtualVoice* v = el->voice;
  return v->entry != nullptr || v->retry != 0 || v->silence_virtualised != 0 ? 1 : 0;
}
int32_t mwAuraSoundElement_GetStopReason(MwAuraSoundElementHn el) {
  return el != nullptr ? el->stop_reason : MW_AURA_SOUND_NO_REASON;
}
int32_t mwAuraSoundElement_IsStopRequested(MwAuraSoundElementHn el) {
  return el != nullptr ? el->stop_requested : 0;
}
void* mwAuraSoundElement_GetUserData(MwAuraSoundElementHn el) {
  return el != nullptr && el->voice != nullptr ? el->voice->user : nullptr;
}
int32_t mwAuraSoundElement_GetVoiceControl(MwAuraSoundElementHn el) {
  return el != nullptr && el->voice != nullptr ? el->voice->voice_control : 0;
}
uint8_t mwAuraSoundElement_GetExtraByte(MwAuraSoundElementHn el) {
  return el != nullptr ? el->extra_byte : 0;
}
int32_t mwAuraSoundElement_GetExtraValue(MwAuraSoundElementHn el) {
  return el != nullptr ? el->extra_value : 0;
}
void mwAuraSoundElement_SetIndex(MwAuraSoundElementHn el, int16_t index) {
  if (el != nullptr) el->index = index;
}
int16_t mwAuraSoundElement_GetIndex(MwAuraSoundElementHn el) {
  return el != nullptr ? el->index : -1;
}
MwAuraSoundElementHn mwAuraSoundElement_GetNext(MwAuraSoundElementHn el) {
  return el != nullptr ? el->next : nullptr;
}
void mwAuraSoundElement_SetNext(MwAuraSoundElementHn el, MwAuraSoundElementHn next) {
  if (el != nullptr) el->next = next;
}
void mwAuraSoundElement_SetStatusChangeCallback(MwAuraSoundElementHn el,
                                                MwAuraPlayerStatusChangeCallback callback,
                                                void* owner) {
  MwAuraPlayer* p = mwAuraSoundElement_GetVoice(el);
  if (p != nullptr) mwAuraPlayer_SetStatusChangeCallback(p, callback, owner);
}
void mwAuraSoundElement_SetFilterCallback(MwAuraSoundElementHn el,
                                          MwAuraPlayerFilterCallback callback, void* owner) {
  MwAuraPlayer* p = mwAuraSoundElement_GetVoice(el);
  if (p != nullptr) mwAuraPlayer_SetFilterCallback(p, callback, owner);
}
void mwAuraSoundElement_SetDataRequestCallback(MwAuraSoundElementHn el,
                                               MwAuraPlayerDataRequestCallback callback,
                                               void* owner) {
  MwAuraPlayer* p = mwAuraSoundElement_GetVoice(el);
  if (p != nullptr) mwAuraPlayer_SetDataRequestCallback(p, callback, owner);
}
