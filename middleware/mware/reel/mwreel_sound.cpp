#include "middleware/mware/reel/mwreel_sound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/auraex/mwauraex_scf.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mxr/mwmxr_bussetting.h"
#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"
#include "middleware/mware/aura/sound/mwaurasound_voicepool.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"

namespace {

constexpr int32_t kRsMaxChannels = 8;
constexpr int32_t kRsSpeakers = 8;
constexpr int32_t kRsFirstPool = 0x10000000;
constexpr int32_t kRsLastPool = 0x11111111;
// The decoder's channel i lands in plane kRsOrder[i] (centre and LFE after
// the surrounds); a target past the channel count keeps the channel where
// it is, so the mapping stays a permutation for every count.
constexpr int32_t kRsOrder[kRsMaxChannels] = {0, 1, 4, 5, 2, 3, 6, 7};
constexpr int32_t kRsRendererDefault = 2;

std::atomic<int32_t> g_rs_pool_counter{0};

}  // namespace

struct MwReelSoundResource {
  MwAuraExPlayerHn player = nullptr;
  alignas(8) uint8_t lock_work[MW_CS_WORK_SIZE]{};
  MwCs* lock = nullptr;
  MwReelSoundOutput* head = nullptr;
  MwReelSoundOutput* tail = nullptr;
  int32_t count = 0;
};

struct MwReelSoundOutput {
  MwReelSoundResource* resource = nullptr;
  MwReelSoundOutput* next = nullptr;
  float volume = 1.0f;
  bool volume_dirty = false;
  int32_t speed_num = 1;
  int32_t speed_den = 1;
  bool speed_dirty = false;
  float pans[2]{};
  bool pan_dirty[2]{};
  int32_t rack = 0;
  bool rack_dirty = false;
  int32_t renderer = kRsRendererDefault;
  bool renderer_dirty = false;
  float sends[kRsMaxChannels][kRsSpeakers]{};
  bool sends_dirty = false;
  bool sends_unset = true;
  int32_t bus = 0;
  float bus_level = 1.0f;
  bool bus_dirty = false;
  int32_t rate = 0;
  int32_t channels = 0;
  bool ambisonics = false;
  // Two PCM buffers of interleaved floats, the next one to fill, and the
  // planes the callback writes into.
  float* pcm[2]{};
  int32_t next_buffer = 0;
  int32_t pcm_floats = 0;
  float* planes = nullptr;
  int32_t chunk = 0;
  MwAuraExPlaybackId id = MW_AURAEX_PLAYBACK_ID_NONE;
  MwAuraPlayer* pool_player = nullptr;
  MwAuraSoundVoicePoolHn pool = nullptr;
  void* pool_work = nullptr;
  int32_t pool_work_size = -1;
  MwAuraSoundRawPcmPoolConfig pool_config{};
  MwReelSoundPcmCallback callback = nullptr;
  void* callback_user = nullptr;
  int32_t status = 0;
  int64_t last_time = 0;
  // The category the next start counts its playback in (by name, checked
  // when set).
  char category[64]{};
  bool category_set = false;
};

namespace {

int32_t RsMaxRate(const MwReelSoundOutput* o, int32_t rate) {
  if (o->speed_den > 0 && o->speed_num / o->speed_den >= 2)
    return static_cast<int32_t>(static_cast<int64_t>(rate) * o->speed_num / o->speed_den);
  return rate;
}

// Fills the next PCM buffer with two rounds of the callback and gives the
// filled bytes (under the resource lock).
int32_t RsFill(MwReelSoundOutput* o, float** buffer) {
  float* out = o->pcm[o->next_buffer];
  *buffer = out;
  const int32_t c = o->channels;
  int32_t written = 0;
  float* channel[kRsMaxChannels]{};
  for (int32_t i = 0; i < c; ++i) {
    const int32_t plane = o->ambisonics || kRsOrder[i] >= c ? i : kRsOrder[i];
    channel[i] = o->planes + static_cast<ptrdiff_t>(plane) * o->chunk;
  }
  for (int32_t round = 0; round < 2 && o->callback != nullptr; ++round) {
    const int32_t n = std::clamp(o->callback(o->callback_user, c, channel, o->chunk), 0, o->chunk);
    for (int32_t s = 0; s < n; ++s)
      for (int32_t j = 0; j < c; ++j)
        out[static_cast<ptrdiff_t>(written + s) * c + j] =
            o->planes[static_cast<ptrdiff_t>(j) * o->chunk + s];
    written += n;
    if (n < o->chunk) break;
  }
  o->next_buffer ^= 1;
  return written * c * static_cast<int32_t>(sizeof(float));
}

// The player's data request: the output whose voice asks fills its next
// buffer. Runs under the low-level library lock; only the resource lock is
// taken here.
void RsOnData(void* user, MwAuraExPlaybackId, MwAuraPlayer* voice) {
  auto* r = static_cast<MwReelSoundResource*>(user);
  MwCsLock lock(r->lock);
  for (MwReelSoundOutput* o = r->head; o != nullptr; o = o->next) {
    if (o->pool_player != voice) continue;
    float* buffer = nullptr;
    const int32_t bytes = RsFill(o, &buffer);
    if (bytes > 0) mwAuraPlayer_SetData(voice, buffer, bytes);
    return;
  }
}

void RsApplySends(MwReelSoundOutput* o) {
  for (int32_t c = 0; c < std::min(o->channels, kRsMaxChannels); ++c)
    for (int32_t s = 0; s < kRsSpeakers; ++s)
      mwAuraExPlayback_SetSendLevel(o->id, c, s, o->sends[c][s]);
}

}  // namespace

void mwReelSound_InitializeLayer() { g_rs_pool_counter.store(0); }

MwReelSoundResource* mwReelSound_CreateSharedResource(int32_t flag) {
  if (flag == 0) return nullptr;
  void* memory = mwAura_Allocate(static_cast<int64_t>(sizeof(MwReelSoundResource)));
  if (memory == nullptr) return nullptr;
  auto* r = new (memory) MwReelSoundResource();
  const MwAuraExPlayerConfig config{0, 1, 0, 8, 1, 1};
  r->player = mwAuraExPlayer_Create(&config, nullptr, 0);
  r->lock = mwCs_Create(r->lock_work, sizeof(r->lock_work));
  if (r->player == nullptr || r->lock == nullptr) {
    mwReelSound_DestroySharedResource(r);
    return nullptr;
  }
  mwAuraExPlayer_SetFormat(r->player, MW_AURAEX_FORMAT_RAW_PCM);
  mwAuraExPlayer_SetDataRequestCallback(r->player, RsOnData, r);
  return r;
}

void mwReelSound_DestroySharedResource(MwReelSoundResource* resource) {
  if (resource == nullptr) return;
  // Outputs still linked go first: their pools and buffers are theirs.
  while (resource->head != nullptr) mwReelSoundOutput_Destroy(resource->head);
  if (resource->player != nullptr) mwAuraExPlayer_Destroy(resource->player);
  if (resource->lock != nullptr) mwCs_Destroy(resource->lock);
  resource->~MwReelSoundResource();
  mwAura_Free(resource);
}

MwAuraExPlayerHn mwReelSound_GetPlayer(const MwReelSoundResource* resource) {
  return resource != nullptr ? resource->player : nullptr;
}

MwReelSoundOutput* mwReelSound_CreateOutput(MwReelSoundResource* resource) {
  if (resource == nullptr || resource->player == nullptr) return nullptr;
  void* memory = mwAura_Allocate(static_cast<int64_t>(sizeof(MwReelSoundOutput)));
  if (memory == nullptr) return nullptr;
  auto* o = new (memory) MwReelSoundOutput();
  o->resource = resource;
  MwCsLock lock(resource->lock);
  if (resource->tail != nullptr) {
    resource->tail->next = o;
  } else {
    resource->head = o;
  }
  resource->tail = o;
  ++resource->count;
  return o;
}

void mwReelSoundOutput_Destroy(MwReelSoundOutput* output) {
  if (output == nullptr) return;
  if (output->id != MW_AURAEX_PLAYBACK_ID_NONE &&
      mwAuraExPlayback_GetStatus(output->id) != MW_AURAEX_PLAYBACK_STATUS_REMOVED)
    mwAuraExPlayback_StopWithoutReleaseTime(output->id);
  MwReelSoundResource* r = output->resource;
  {
    MwCsLock lock(r->lock);
    MwReelSoundOutput* prev = nullptr;
    for (MwReelSoundOutput* o = r->head; o != nullptr; prev = o, o = o->next) {
      if (o != output) continue;
      if (prev != nullptr) {
        prev->next = o->next;
      } else {
        r->head = o->next;
      }
      if (r->tail == o) r->tail = prev;
      --r->count;
      break;
    }
  }
  mwReelSoundOutput_Release(output);
  output->~MwReelSoundOutput();
  mwAura_Free(output);
}

int32_t mwReelSoundOutput_CalculateWorkSize(MwReelSoundOutput* o, int32_t channels, int32_t rate) {
  if (o == nullptr || channels < 1 || channels > kRsMaxChannels || rate <= 0) return -1;
  o->channels = channels;
  o->rate = rate;
  MwAuraSoundRawPcmPoolConfig& pc = o->pool_config;
  mwAuraSoundVoicePool_SetDefaultRawPcmConfig(&pc);
  pc.num_voices = 1;
  pc.player.pcm_format = 1;
  pc.player.channels = channels;
  pc.player.sampling_rate = RsMaxRate(o, rate);
  pc.player.sound_renderer_type = o->renderer;
  o->pool_work_size = mwAuraSoundVoicePool_CalculateRawPcmWorkSize(&pc);
  if (o->pool_work_size < 0) return -1;
  const auto ticks =
      static_cast<uint32_t>(static_cast<float>(pc.player.sampling_rate) / 60.0f * 2.0f);
  const int32_t d = static_cast<int32_t>((ticks * static_cast<uint32_t>(channels) / 2 + 7) & ~7u);
  o->chunk = d / channels;
  o->pcm_floats = 2 * d;
  return o->pool_work_size + 2 * 8 * d + 4 * d + 176;
}

int32_t mwReelSoundOutput_Create(MwReelSoundOutput* o, int32_t channels, int32_t rate) {
  if (o == nullptr || o->pool_work_size < 0 || channels != o->channels || rate != o->rate) return 0;
  int32_t id = kRsFirstPool + g_rs_pool_counter.fetch_add(1);
  if (id > kRsLastPool) {
    g_rs_pool_counter.store(1);
    id = kRsFirstPool;
  }
  o->pool_config.identifier = id;
  o->pool_work = mwAura_Allocate(o->pool_work_size);
  if (o->pool_work != nullptr)
    o->pool = mwAuraSoundVoicePool_AllocateRawPcm(&o->pool_config, o->pool_work, o->pool_work_size);
  const auto pcm_bytes = static_cast<int64_t>(o->pcm_floats) * 4;
  for (float*& b : o->pcm) b = static_cast<float*>(mwAura_Allocate(pcm_bytes));
  o->planes = static_cast<float*>(mwAura_Allocate(pcm_bytes / 2));
  if (o->pool == nullptr || o->pcm[0] == nullptr || o->pcm[1] == nullptr || o->planes == nullptr) {
    mwReelSoundOutput_Release(o);
    return 0;
  }
  for (float* b : o->pcm) std::memset(b, 0, static_cast<size_t>(pcm_bytes));
  std::memset(o->planes, 0, static_cast<size_t>(pcm_bytes / 2));
  o->pool_player = mwAuraSoundVoicePool_GetVoice(o->pool, 0);
  o->next_buffer = 0;
  return 1;
}

void mwReelSoundOutput_Release(MwReelSoundOutput* o) {
  if (o == nullptr) return;
  // The pool's voice ends with the pool; its playback is over.
  if (o->id != MW_AURAEX_PLAYBACK_ID_NONE &&
      mwAuraExPlayback_GetStatus(o->id) != MW_AURAEX_PLAYBACK_STATUS_REMOVED)
    mwAuraExPlayback_StopWithoutReleaseTime(o->id);
  o->id = MW_AURAEX_PLAYBACK_ID_NONE;
  o->status = 0;
  if (o->pool != nullptr) mwAuraSoundVoicePool_DestroyRawPcm(o->pool);
  o->pool = nullptr;
  mwAura_Free(o->pool_work);
  o->pool_work = nullptr;
  MwCsLock lock(o->resource->lock);
  o->pool_player = nullptr;
  for (float*& b : o->pcm) {
    mwAura_Free(b);
    b = nullptr;
  }
  mwAura_Free(o->planes);
  o->planes = nullptr;
}

void mwReelSoundOutput_SetFloatCallback(MwReelSoundOutput* o, MwReelSoundPcmCallback callback,
                                        void* user) {
  if (o == nullptr) return;
  MwCsLock lock(o->resource->lock);
  o->callback = callback;
  o->callback_user = user;
}

void mwReelSoundOutput_Start(MwReelSoundOutput* o) {
  if (o == nullptr || o->pool == nullptr) return;
  MwAuraExPlayerHn p = o->resource->player;
  float* buffer = nullptr;
  int32_t bytes = 0;
  {
    MwCsLock lock(o->resource->lock);
    o->next_buffer = 0;
    bytes = RsFill(o, &buffer);
  }
  mwAuraExPlayer_SetData(p, buffer, bytes);
  mwAuraExPlayer_SetSamplingRate(p, o->rate);
  mwAuraExPlayer_SetNumChannels(p, o->channels);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, o->pool_config.identifier);
  if (o->renderer_dirty) mwAuraExPlayer_SetSoundRendererType(p, o->renderer);
  if (o->rack_dirty) mwAuraExPlayer_SetMxrRackId(p, o->rack);
  if (o->category_set) mwAuraExPlayer_SetCategoryByName(p, o->category);
  if (o->ambisonics) {
    // No ambisonic rack is ever made, so such audio cannot start.
    o->status = 2;
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017060703:Failed to start audio playback.");
    return;
  }
  o->id = mwAuraExPlayer_Start(p);
  // The category belongs to this playback only, not to the shared player.
  if (o->category_set) mwAuraExPlayer_UnsetCategory(p);
  o->last_time = 0;
  if (o->id == MW_AURAEX_PLAYBACK_ID_NONE) {
    o->status = 2;
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017060705:Failed to start audio playback.");
    return;
  }
  o->status = 1;
  if (o->volume_dirty) mwAuraExPlayback_SetVolume(o->id, o->volume);
  if (o->speed_dirty)
    mwAuraExPlayback_SetPitch(
        o->id, static_cast<float>(1200.0 * std::log2(static_cast<double>(o->speed_num) /
                                                     static_cast<double>(o->speed_den))));
  for (int32_t ch = 0; ch < 2; ++ch)
    if (o->pan_dirty[ch]) mwAuraExPlayback_SetChannelParameter(o->id, ch, o->pans[ch]);
  if (o->sends_dirty) RsApplySends(o);
  if (o->bus_dirty) mwAuraExPlayback_SetBusSendLevel(o->id, o->bus, o->bus_level);
  o->volume_dirty = o->speed_dirty = o->sends_dirty = o->bus_dirty = false;
  o->pan_dirty[0] = o->pan_dirty[1] = false;
}

void mwReelSoundOutput_Stop(MwReelSoundOutput* o) {
  if (o != nullptr && o->id != MW_AURAEX_PLAYBACK_ID_NONE) mwAuraExPlayback_Stop(o->id);
}

int32_t mwReelSoundOutput_GetStatus(MwReelSoundOutput* o) {
  if (o == nullptr) return 0;
  if (o->status == 2) return 2;
  if (mwAuraExPlayer_GetStatus(o->resource->player) == MW_AURAEX_PLAYER_STATUS_ERROR) {
    o->status = 2;
  } else if (o->id == MW_AURAEX_PLAYBACK_ID_NONE ||
             mwAuraExPlayback_GetStatus(o->id) == MW_AURAEX_PLAYBACK_STATUS_REMOVED) {
    o->status = 0;
  } else {
    o->status = 1;
  }
  return o->status;
}

void mwReelSoundOutput_Pause(MwReelSoundOutput* o, int32_t on) {
  if (o == nullptr || o->id == MW_AURAEX_PLAYBACK_ID_NONE) return;
  // A playback still preparing cannot be paused yet; resuming always can.
  if (on != 0 && mwAuraExPlayback_GetStatus(o->id) != MW_AURAEX_PLAYBACK_STATUS_PLAYING) return;
  mwAuraExPlayback_Pause(o->id, on);
}

void mwReelSoundOutput_GetTime(MwReelSoundOutput* o, int64_t* time, int64_t* unit) {
  int64_t t = 0;
  if (o != nullptr && o->id != MW_AURAEX_PLAYBACK_ID_NONE) {
    // The movie's clock never runs back: not when the audio-synced time is
    // corrected by the next server step, nor to -1 when the playback is gone
    // at the end of the audio.
    const int64_t now = mwAuraExPlayback_GetTimeSyncedWithAudio(o->id);
    o->last_time = std::max(o->last_time, now);
    t = o->last_time;
  }
  if (time != nullptr) *time = t;
  if (unit != nullptr) *unit = 1000;
}

void mwReelSoundOutput_SetVolume(MwReelSoundOutput* o, float volume) {
  if (o == nullptr) return;
  o->volume = std::clamp(volume, 0.0f, 1.0f);
  o->volume_dirty = true;
  if (o->id != MW_AURAEX_PLAYBACK_ID_NONE) mwAuraExPlayback_SetVolume(o->id, o->volume);
}

float mwReelSoundOutput_GetVolume(MwReelSoundOutput* o) {
  if (o == nullptr) return 0.0f;
  float v = o->volume;
  if (o->id != MW_AURAEX_PLAYBACK_ID_NONE &&
      mwAuraExPlayback_GetParameterFloat32(o->id, MW_AURAEX_PARAM_VOLUME, &v) == 1)
    return v;
  return o->volume;
}

void mwReelSoundOutput_SetSpeed(MwReelSoundOutput* o, int32_t numerator, int32_t denominator) {
  if (o == nullptr || numerator <= 0 || denominator <= 0) return;
  o->speed_num = numerator;
  o->speed_den = denominator;
  o->speed_dirty = true;
  if (o->id != MW_AURAEX_PLAYBACK_ID_NONE)
    mwAuraExPlayback_SetPitch(
        o->id, static_cast<float>(1200.0 * std::log2(static_cast<double>(numerator) /
                                                     static_cast<double>(denominator))));
}

void mwReelSoundOutput_SetPan(MwReelSoundOutput* o, int32_t channel, float pan) {
  if (o == nullptr) return;
  if (channel != 0 && channel != 1) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017060723:Invalid parameter is set ('ch' is 0 or 1).");
    return;
  }
  o->pans[channel] = pan;
  o->pan_dirty[channel] = true;
  if (o->id != MW_AURAEX_PLAYBACK_ID_NONE)
    mwAuraExPlayback_SetChannelParameter(o->id, channel, pan);
}

float mwReelSoundOutput_GetPan(MwReelSoundOutput* o, int32_t channel) {
  if (o == nullptr) return 0.0f;
  if (channel != 0 && channel != 1) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017060709:Invalid parameter is set ('ch' is 0 or 1).");
    return 0.0f;
  }
  // Read back where SetPan writes it (parameters 1 and 2).
  float v = o->pans[channel];
  if (o->id != MW_AURAEX_PLAYBACK_ID_NONE &&
      mwAuraExPlayback_GetParameterFloat32(o->id, MW_AURAEX_PARAM_CHANNEL0_SEND + channel, &v) == 1)
    return v;
  return o->pans[channel];
}

void mwReelSoundOutput_SetAmbisonics(MwReelSoundOutput* o, int32_t on) {
  if (o != nullptr) o->ambisonics = on != 0;
}

void mwReelSoundOutput_ResetSendLevels(MwReelSoundOutput* o) {
  if (o == nullptr) return;
  for (auto& row : o->sends) std::fill(std::begin(row), std::end(row), 0.0f);
  if (o->id != MW_AURAEX_PLAYBACK_ID_NONE) RsApplySends(o);
  o->sends_unset = true;
}

void mwReelSoundOutput_SetSendLevel(MwReelSoundOutput* o, int32_t channel, int32_t speaker,
                                    float level) {
  if (o == nullptr || channel < 0 || channel >= kRsMaxChannels || speaker < 0 ||
      speaker >= kRsSpeakers)
    return;
  if (o->sends_unset) {
    mwReelSoundOutput_ResetSendLevels(o);
    o->sends_unset = false;
  }
  o->sends[channel][speaker] = level;
  o->sends_dirty = true;
  if (o->id != MW_AURAEX_PLAYBACK_ID_NONE)
    mwAuraExPlayback_SetSendLevel(o->id, channel, speaker, level);
}

void mwReelSoundOutput_SetBusSendLevel(MwReelSoundOutput* o, int32_t bus, float level) {
  if (o == nullptr) return;
  o->bus = bus;
  o->bus_level = level;
  o->bus_dirty = true;
  if (o->id != MW_AURAEX_PLAYBACK_ID_NONE) mwAuraExPlayback_SetBusSendLevel(o->id, bus, level);
}

void mwReelSoundOutput_SetBusSendLevelByName(MwReelSoundOutput* o, const char* name, float level) {
  if (o == nullptr) return;
  const uint16_t scf_bus = mwAuraExParameterCommand_BusIndex(name);
  const uint16_t bus = scf_bus == 0xFFFF ? scf_bus : mwMxrBusSetting_GetBusNumber(o->rack, scf_bus);
  if (bus == 0xFFFF) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2017060522:Bus name(%s) is not found.",
                       reinterpret_cast<uintptr_t>(name));
    return;
  }
  mwReelSoundOutput_SetBusSendLevel(o, bus, level);
}

void mwReelSoundOutput_SetCategoryByName(MwReelSoundOutput* o, const char* name) {
  if (o == nullptr) return;
  MwAuraExScfCategoryInfo info{};
  if (name == nullptr || std::strlen(name) >= sizeof o->category ||
      mwAuraExScf_GetCategoryInfoByName(name, &info) != 1) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2018061350:Specified category is not found.");
    return;
  }
  std::memcpy(o->category, name, std::strlen(name) + 1);
  o->category_set = true;
}

void mwReelSoundOutput_ClearCategory(MwReelSoundOutput* o) {
  if (o != nullptr) o->category_set = false;
}

void mwReelSoundOutput_SetSoundRendererType(MwReelSoundOutput* o, int32_t type) {
  if (o == nullptr) return;
  o->renderer = type;
  o->renderer_dirty = true;
}

void mwReelSoundOutput_SetMxrRackId(MwReelSoundOutput* o, int32_t rack) {
  if (o == nullptr) return;
  if (rack < 0 || rack > 127) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017060701:Failed to SetMxrRackId.");
    return;
  }
  o->rack = rack;
  o->rack_dirty = true;
}

MwAuraExPlaybackId mwReelSoundOutput_GetPlaybackId(const MwReelSoundOutput* o) {
  return o != nullptr ? o->id : MW_AURAEX_PLAYBACK_ID_NONE;
}

int32_t mwReelSoundOutput_GetPoolIdentifier(const MwReelSoundOutput* o) {
  return o != nullptr ? o->pool_config.identifier : 0;
}

MwAuraPlayer* mwReelSoundOutput_GetPoolPlayer(const MwReelSoundOutput* o) {
  return o != nullptr ? o->pool_player : nullptr;
}
