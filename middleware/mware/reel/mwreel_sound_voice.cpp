#include "middleware/mware/reel/mwreel_sound_voice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mxr/mwmxr_bussetting.h"
#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/reel/mwreel_stopwatch.h"

namespace {

constexpr int32_t kRsvBlocks = 3;
constexpr int32_t kRsvMaxChannels = 8;
constexpr int32_t kRsvBusSends = 8;
// The callback's channel i is written to output channel kRsvOrder[i].
constexpr int32_t kRsvOrder[kRsvMaxChannels] = {0, 1, 4, 5, 2, 3, 6, 7};
// The clock may run this far ahead of the played samples (seconds).
constexpr double kRsvLead = 0.032;

}  // namespace

struct MwReelSoundVoice {
  std::mutex lock;  // taken after the engine's lock
  int32_t channels = 0;
  int32_t rate = 0;
  int32_t block = 0;  // samples per channel in one block
  void* voice_work = nullptr;
  MwAuraVoice* voice = nullptr;
  MwAuraBlockQueue queue{};  // 0: blocks to fill, 1: blocks to play
  MwAuraBlock blocks[kRsvBlocks]{};
  std::vector<float> pcm;
  MwReelSoundPcmCallback callback = nullptr;
  void* user = nullptr;
  int32_t started = 0;
  int32_t voice_running = 0;  // the voice has taken up the start (a pass has run)
  int32_t paused = 0;
  int32_t ran_dry = 0;      // the callback gave nothing at its last request
  int64_t samples_fed = 0;  // from the callback since the start
  alignas(8) uint8_t watch_work[MWREEL_STOPWATCH_WORK_SIZE]{};
  MwReelStopwatch* watch = nullptr;
  uint64_t clock_count = 0;
  uint64_t clock_unit = 1000;
  // Settings, kept across builds.
  float volume = 1.0f;
  int32_t speed_numerator = 1;
  int32_t speed_denominator = 1;
  float pan[2] = {0.0f, 0.0f};
  int32_t pan_set[2] = {0, 0};
  int32_t renderer_type = 2;
  int32_t renderer_bit = 0;
  int32_t rack_id = 0;
  int32_t ambisonics = 0;
  int32_t sends_unset = 1;
  float sends[kRsvMaxChannels][kRsvMaxChannels] = {};  // [channel][speaker]
  MwReelSoundVoiceBusSend bus_sends[kRsvBusSends] = {{1, 0, 1.0f}};
};

namespace {

// The outputs the server pass refills, and the one server callback that
// serves them (installed while the list is not empty).
struct RsvList {
  std::mutex registration;  // orders list changes with the callback's install
  std::mutex lock;
  std::vector<MwReelSoundVoice*> outputs;
  std::atomic<int32_t> busy{0};
};

RsvList& RsvOutputs() {
  static RsvList list;
  return list;
}

// The engine's output slot of a renderer type (2: the MXR).
int32_t RsvSlot(int32_t renderer) { return renderer >= 4 ? 8 : renderer % 4; }

// Above a double speed the voice reads ahead faster than the data's rate.
int32_t RsvMaxRate(const MwReelSoundVoice* o, int32_t rate) {
  if (o->speed_denominator > 0 && o->speed_numerator / o->speed_denominator >= 2)
    return static_cast<int32_t>(
        std::min<int64_t>(int64_t{rate} * o->speed_numerator / o->speed_denominator, 0x7FFFFFFF));
  return rate;
}

MwAuraVoiceConfig RsvConfig(const MwReelSoundVoice* o, int32_t channels, int32_t rate) {
  MwAuraVoiceConfig c{};
  const float f = mwAura_GetServerFrequency();
  c.server_frequency = static_cast<int32_t>(f > 0.0f ? f : 60.0f);
  c.max_channels = channels;
  c.max_sampling_rate = RsvMaxRate(o, rate);
  c.kind = 0;
  c.output_word = o->renderer_bit;
  return c;
}

float RsvRatio(const MwReelSoundVoice* o) {
  return static_cast<float>(o->speed_numerator) / static_cast<float>(o->speed_denominator);
}

// The speaker layout (engine lock held, voice built): the default placement
// with the pans set, or the stored send levels once any was set.
void RsvApplyLayout(MwReelSoundVoice* o) {
  static constexpr float kZero[kRsvMaxChannels] = {};
  for (int32_t c = 0; c < o->channels; ++c) mwAuraVoice_SetLevels(o->voice, c, 8, kZero);
  if (o->sends_unset == 0) {
    for (int32_t c = 0; c < o->channels; ++c)
      for (int32_t s = 0; s < kRsvMaxChannels; ++s)
        mwAuraVoice_SetLevel(o->voice, c, s, o->sends[c][s]);
    return;
  }
  switch (o->channels) {
    case 1:
      mwAuraVoice_SetPan(o->voice, 0, o->pan_set[0] != 0 ? o->pan[0] : 0.0f);
      break;
    case 2:
      mwAuraVoice_SetPan(o->voice, 0, o->pan_set[0] != 0 ? o->pan[0] : -1.0f);
      mwAuraVoice_SetPan(o->voice, 1, o->pan_set[1] != 0 ? o->pan[1] : 1.0f);
      break;
    case 4: {
      static constexpr int32_t kQuad[4] = {0, 1, 4, 5};
      for (int32_t c = 0; c < 4; ++c) mwAuraVoice_SetLevel(o->voice, c, kQuad[c], 1.0f);
      break;
    }
    default:
      for (int32_t c = 0; c < o->channels; ++c) mwAuraVoice_SetLevel(o->voice, c, c, 1.0f);
      break;
  }
}

void RsvApplyBusSends(MwReelSoundVoice* o) {
  mwAuraVoice_ClearSends(o->voice);
  for (const MwReelSoundVoiceBusSend& e : o->bus_sends)
    if (e.in_use != 0) mwAuraVoice_SetSend(o->voice, e.bus, 0, e.level);
}

// Refills one played block (engine lock and output lock held): false when
// there is none to fill or the callback had nothing.
bool RsvFeedBlock(MwReelSoundVoice* o) {
  MwAuraBlock* b = mwAuraBlockQueue_Take(&o->queue, 0);
  if (b == nullptr) return false;
  const auto index = static_cast<size_t>(b - o->blocks);
  float* base = o->pcm.data() + index * static_cast<size_t>(o->block * o->channels);
  float* channels[kRsvMaxChannels] = {};
  for (int32_t i = 0; i < o->channels; ++i)
    channels[i] =
        base + static_cast<ptrdiff_t>(kRsvOrder[i] < o->channels ? kRsvOrder[i] : i) * o->block;
  const int32_t n =
      o->callback != nullptr
          ? std::clamp(o->callback(o->user, o->channels, channels, o->block), 0, o->block)
          : 0;
  if (n == 0) {
    o->ran_dry = 1;
    mwAuraBlockQueue_PutBack(&o->queue, b);
    return false;
  }
  o->ran_dry = 0;
  o->samples_fed += n;
  mwAuraBlock_Reset(b, n * 4);
  mwAuraBlockQueue_Append(&o->queue, 1, b);
  return true;
}

// The server pass (engine lock held): every playing output refills what
// its voice has played.
void RsvServe(void*) {
  RsvList& list = RsvOutputs();
  if (list.busy.exchange(1) == 1) return;
  {
    std::lock_guard<std::mutex> guard(list.lock);
    for (MwReelSoundVoice* o : list.outputs) {
      std::lock_guard<std::mutex> output(o->lock);
      if (o->started == 0 || o->paused != 0) continue;
      const int32_t s = mwAuraVoice_GetStatus(o->voice);
      if (s == MW_AURA_VOICE_STATUS_PREPARING || s == MW_AURA_VOICE_STATUS_PLAYING)
        o->voice_running = 1;
      for (int32_t i = 0; i < kRsvBlocks && RsvFeedBlock(o); ++i) {
      }
    }
  }
  list.busy.store(0);
}

// Frees the voice and its buffers (not on the server's list any more).
void RsvReleaseVoice(MwReelSoundVoice* o) {
  if (o->voice != nullptr) {
    MwAuraLockGuard engine;
    mwAuraVoice_RequestStop(o->voice);
    mwAuraVoice_SetSource(o->voice, nullptr);
    mwAuraVoice_Destroy(o->voice);
  }
  o->voice = nullptr;
  mwAura_Free(o->voice_work);
  o->voice_work = nullptr;
  o->pcm.clear();
  o->pcm.shrink_to_fit();
  o->watch = nullptr;
  o->started = 0;
  o->paused = 0;
  o->samples_fed = 0;
}

void RsvReportBuildFailure() {
  mwErr_Notify(MW_ERR_LEVEL_ERROR,
               "E2012012701M:Failed to create a sound module for MwReel. Check the number of "
               "channels or max number of sound resources.");
}

}  // namespace

int32_t mwReelSoundVoice_CalculateBlockSamples(int32_t rate) {
  const float f = mwAura_GetServerFrequency();
  const float frequency = f > 0.0f ? f : 60.0f;
  const auto two_passes = static_cast<uint32_t>(static_cast<float>(rate) / frequency * 2.0f);
  return static_cast<int32_t>((two_passes / 3 + 7) & ~7u);
}

int32_t mwReelSoundVoice_CalculateWorkSize(int32_t channels, int32_t rate) {
  if (channels <= 0 || channels > kRsvMaxChannels || rate <= 0) return -1;
  const MwReelSoundVoice defaults;
  const MwAuraVoiceConfig c = RsvConfig(&defaults, channels, rate);
  const int32_t voice = mwAuraVoice_CalculateWorkSize(RsvSlot(defaults.renderer_type), &c);
  if (voice < 0) return -1;
  const int64_t total = int64_t{voice} +
                        int64_t{12} * mwReelSoundVoice_CalculateBlockSamples(rate) * channels +
                        static_cast<int64_t>(sizeof(MwReelSoundVoice)) + 16;
  return total > 0x7FFFFFFF ? -1 : static_cast<int32_t>(total);
}

MwReelSoundVoice* mwReelSoundVoice_New() {
  void* memory = mwAura_Allocate(static_cast<int64_t>(sizeof(MwReelSoundVoice)));
  return memory != nullptr ? new (memory) MwReelSoundVoice() : nullptr;
}

int32_t mwReelSoundVoice_Build(MwReelSoundVoice* o, int32_t channels, int32_t rate) {
  if (o == nullptr || channels <= 0 || rate <= 0) return 0;
  mwReelSoundVoice_Release(o);
  if (channels > kRsvMaxChannels) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012031601M:Too many sound channels. max channels for this platform is 8");
    return 0;
  }
  const int32_t slot = RsvSlot(o->renderer_type);
  if (o->renderer_type == 2 && mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR) == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2016012822:MW Aura MXR must be initialized when sound render type is set to "
                 "MWAURA_SOUND_RENDERER_MXR. NOTE: For PC, since Ver.2.08.00, the default "
                 "renderer type changed to MWAURA_SOUND_RENDERER_MXR");
    return 0;
  }
  o->channels = channels;
  o->rate = rate;
  o->block = mwReelSoundVoice_CalculateBlockSamples(rate);
  const MwAuraVoiceConfig config = RsvConfig(o, channels, rate);
  {
    MwAuraLockGuard engine;
    const int32_t size = mwAuraVoice_CalculateWorkSize(slot, &config);
    o->voice_work = size > 0 ? mwAura_Allocate(size) : nullptr;
    if (o->voice_work != nullptr) o->voice = mwAuraVoice_Create(slot, &config, o->voice_work, size);
    if (o->voice == nullptr) {
      RsvReportBuildFailure();
      RsvReleaseVoice(o);
      return 0;
    }
    // Three blocks of silence to start with; played blocks come back to
    // queue 0 for the server pass to refill.
    o->pcm.assign(static_cast<size_t>(kRsvBlocks) * static_cast<size_t>(o->block * channels), 0.0f);
    mwAuraBlockQueue_Init(&o->queue);
    for (int32_t i = 0; i < kRsvBlocks; ++i) {
      MwAuraBlock* b = &o->blocks[i];
      mwAuraBlock_Init(b, channels);
      float* base =
          o->pcm.data() + static_cast<size_t>(i) * static_cast<size_t>(o->block * channels);
      for (int32_t p = 0; p < b->num_pointers; ++p)
        mwAuraBlock_SetPointer(b, p,
                               base + static_cast<ptrdiff_t>(std::min(p, channels - 1)) * o->block);
      mwAuraBlock_SetHome(b, &o->queue, 0);
      mwAuraBlock_Reset(b, o->block * 4);
      mwAuraBlockQueue_Append(&o->queue, 1, b);
    }
    mwAuraVoice_SetSource(o->voice, &o->queue);
    // The MXR takes the rack the voice plays on with the format.
    const int32_t rack = o->rack_id;
    if (mwAuraVoice_SetFormat(o->voice, channels, rate, o->renderer_type == 2 ? &rack : nullptr) !=
        MW_RESULT_OK) {
      RsvReportBuildFailure();
      RsvReleaseVoice(o);
      return 0;
    }
    mwAuraVoice_SetFrequencyRatio(o->voice, RsvRatio(o));
    RsvApplyLayout(o);
    RsvApplyBusSends(o);
    mwAuraVoice_SetVolume(o->voice, o->volume);
  }
  o->watch = mwReelStopwatch_Create(o->watch_work, sizeof o->watch_work);
  o->clock_count = 0;
  o->clock_unit = 1000;
  RsvList& list = RsvOutputs();
  std::lock_guard<std::mutex> registration(list.registration);
  bool first = false;
  {
    MwAuraLockGuard engine;
    std::lock_guard<std::mutex> guard(list.lock);
    first = list.outputs.empty();
    list.outputs.push_back(o);
  }
  if (first) mwAura_SetServerCallback(RsvServe, nullptr);
  return 1;
}

void mwReelSoundVoice_Release(MwReelSoundVoice* o) {
  if (o == nullptr || o->voice == nullptr) return;
  RsvList& list = RsvOutputs();
  {
    std::lock_guard<std::mutex> registration(list.registration);
    bool last = false;
    {
      MwAuraLockGuard engine;  // no server pass runs meanwhile
      std::lock_guard<std::mutex> guard(list.lock);
      list.outputs.erase(std::remove(list.outputs.begin(), list.outputs.end(), o),
                         list.outputs.end());
      last = list.outputs.empty();
    }
    if (last) mwAura_SetServerCallback(nullptr, nullptr);
  }
  RsvReleaseVoice(o);
}

void mwReelSoundVoice_Destroy(MwReelSoundVoice* o) {
  if (o == nullptr) return;
  mwReelSoundVoice_Release(o);
  o->~MwReelSoundVoice();
  mwAura_Free(o);
}

MwReelSoundVoice* mwReelSoundVoice_Create(int32_t channels, int32_t rate, int32_t renderer_type) {
  if (channels <= 0 || rate <= 0) return nullptr;
  MwReelSoundVoice* o = mwReelSoundVoice_New();
  if (o == nullptr) return nullptr;
  mwReelSoundVoice_SetSoundRendererType(o, renderer_type);
  if (mwReelSoundVoice_Build(o, channels, rate) == 1) return o;
  mwReelSoundVoice_Destroy(o);
  return nullptr;
}

void mwReelSoundVoice_SetFloatCallback(MwReelSoundVoice* o, MwReelSoundPcmCallback callback,
                                       void* user) {
  if (o == nullptr) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  o->callback = callback;
  o->user = user;
}

void mwReelSoundVoice_Start(MwReelSoundVoice* o) {
  if (o == nullptr || o->voice == nullptr) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  if (o->paused != 0) mwAuraVoice_SetPause(o->voice, 1);
  mwAuraVoice_RequestStart(o->voice);
  mwReelStopwatch_Start(o->watch);
  o->clock_count = 0;
  o->clock_unit = 1000;
  o->samples_fed = 0;
  o->ran_dry = 0;
  o->voice_running = 0;
  o->started = 1;
}

void mwReelSoundVoice_Stop(MwReelSoundVoice* o) {
  if (o == nullptr || o->voice == nullptr) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  mwAuraVoice_RequestStop(o->voice);
  mwReelStopwatch_Stop(o->watch);
  o->samples_fed = 0;
  o->paused = 0;
  o->started = 0;
}

void mwReelSoundVoice_Pause(MwReelSoundVoice* o, int32_t on) {
  if (o == nullptr || o->voice == nullptr || (on != 0) == (o->paused != 0)) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  if (o->started != 0) {
    mwAuraVoice_SetPause(o->voice, on != 0 ? 1 : 0);
    if (on != 0) {
      mwReelStopwatch_Stop(o->watch);
      uint64_t count = 0, unit = 1;
      mwReelStopwatch_GetElapsed(o->watch, &count, &unit);
      o->clock_count = o->clock_count * unit / std::max<uint64_t>(o->clock_unit, 1) + count;
      o->clock_unit = unit;
    } else {
      mwReelStopwatch_Start(o->watch);
    }
  }
  o->paused = on != 0 ? 1 : 0;
}

int32_t mwReelSoundVoice_GetStatus(MwReelSoundVoice* o) {
  if (o == nullptr) return 0;
  if (o->ambisonics != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017062790:Ambisonics audio playback is not supported.");
    return 2;
  }
  if (o->voice == nullptr) return 0;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  const int32_t s = mwAuraVoice_GetStatus(o->voice);
  if (s == MW_AURA_VOICE_STATUS_ERROR) return 2;
  if (o->started == 0) return 0;
  // Until a server pass has taken up the start the voice still reads
  // stopped.
  if (o->voice_running == 0) return 1;
  if (s == MW_AURA_VOICE_STATUS_STOP || s == MW_AURA_VOICE_STATUS_PLAY_END) return 0;
  // Played out: the callback has nothing more and the voice has handed
  // every block back.
  if (o->ran_dry != 0 && mwAuraBlockQueue_GetCount(&o->queue, 0) == kRsvBlocks) return 0;
  return 1;
}

void mwReelSoundVoice_GetTime(MwReelSoundVoice* o, int64_t* time, int64_t* unit) {
  int64_t t = 0, u = 1000;
  if (o != nullptr && o->voice != nullptr) {
    MwAuraLockGuard engine;
    std::lock_guard<std::mutex> guard(o->lock);
    if (o->samples_fed == 0) {
      // Nothing of the movie's sound has been fed yet.
    } else if (o->paused != 0) {
      t = static_cast<int64_t>(o->clock_count);
      u = static_cast<int64_t>(o->clock_unit);
    } else {
      int64_t played = 0;
      int32_t rate = 0;
      mwAuraVoice_GetPlayedSamples(o->voice, &played, &rate);
      mwReelStopwatch_Stop(o->watch);
      uint64_t count = 0, frequency = 1;
      mwReelStopwatch_GetElapsed(o->watch, &count, &frequency);
      o->clock_count = o->clock_count * frequency / std::max<uint64_t>(o->clock_unit, 1) + count;
      o->clock_unit = frequency;
      const double audio = rate > 0 ? static_cast<double>(played) / rate : 0.0;
      const double clock = static_cast<double>(o->clock_count) / static_cast<double>(frequency);
      if (rate > 0 && clock < audio) {
        t = played;
        u = rate;
        o->clock_count = static_cast<uint64_t>(played) * frequency / static_cast<uint64_t>(rate);
      } else {
        // The clock waits for the sound once it is 32 ms ahead of it.
        if (clock - audio >= kRsvLead) o->clock_count -= count;
        t = static_cast<int64_t>(o->clock_count);
        u = static_cast<int64_t>(frequency);
      }
      mwReelStopwatch_Start(o->watch);
    }
    // The sound plays at the speed; the movie's time runs that much faster.
    t = t / o->speed_denominator * o->speed_numerator;
  }
  if (time != nullptr) *time = t;
  if (unit != nullptr) *unit = u;
}

int64_t mwReelSoundVoice_GetSamplesFed(MwReelSoundVoice* o) {
  if (o == nullptr) return 0;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  return o->samples_fed;
}

void mwReelSoundVoice_SetVolume(MwReelSoundVoice* o, float volume) {
  if (o == nullptr) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  o->volume = std::clamp(volume, 0.0f, 1.0f);
  if (o->voice != nullptr) mwAuraVoice_SetVolume(o->voice, o->volume);
}

float mwReelSoundVoice_GetVolume(MwReelSoundVoice* o) {
  if (o == nullptr) return 0.0f;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  return o->voice != nullptr ? mwAuraVoice_GetVolume(o->voice) : o->volume;
}

void mwReelSoundVoice_SetSpeed(MwReelSoundVoice* o, int32_t numerator, int32_t denominator) {
  if (o == nullptr) return;
  if (numerator <= 0 || denominator <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2018121405", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  o->speed_numerator = numerator;
  o->speed_denominator = denominator;
  if (o->voice != nullptr) mwAuraVoice_SetFrequencyRatio(o->voice, RsvRatio(o));
}

void mwReelSoundVoice_SetPan(MwReelSoundVoice* o, int32_t channel, float pan) {
  if (o == nullptr || channel < 0 || channel > 1) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  o->pan[channel] = std::clamp(pan, -1.0f, 1.0f);
  o->pan_set[channel] = 1;
  if (o->voice != nullptr) mwAuraVoice_SetPan(o->voice, channel, o->pan[channel]);
}

float mwReelSoundVoice_GetPan(MwReelSoundVoice* o, int32_t channel) {
  if (o == nullptr || channel < 0 || channel > 1) return 0.0f;
  std::lock_guard<std::mutex> guard(o->lock);
  return o->pan[channel];
}

void mwReelSoundVoice_ResetSendLevels(MwReelSoundVoice* o) {
  if (o == nullptr) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  std::memset(o->sends, 0, sizeof o->sends);
  o->sends_unset = 1;
  if (o->voice != nullptr) RsvApplyLayout(o);
}

void mwReelSoundVoice_SetSendLevel(MwReelSoundVoice* o, int32_t channel, int32_t speaker,
                                   float level) {
  if (o == nullptr || channel < 0 || channel >= kRsvMaxChannels || speaker < 0 ||
      speaker >= kRsvMaxChannels)
    return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  o->sends[channel][speaker] = level;
  if (o->sends_unset != 0) {
    // The first level set replaces the whole default layout.
    o->sends_unset = 0;
    if (o->voice != nullptr) RsvApplyLayout(o);
  } else if (o->voice != nullptr) {
    mwAuraVoice_SetLevel(o->voice, channel, speaker, level);
  }
}

void mwReelSoundVoice_SetBusSendLevel(MwReelSoundVoice* o, int32_t bus, float level) {
  if (o == nullptr) return;
  if (bus < 0 || bus >= kRsvBusSends) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2018121403:bus index(%d) is out of range",
                       static_cast<uintptr_t>(static_cast<uint32_t>(bus)));
    return;
  }
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  o->bus_sends[bus] = {1, bus, level};
  if (o->voice != nullptr) mwAuraVoice_SetSend(o->voice, bus, 0, level);
}

void mwReelSoundVoice_SetBusSendLevelByName(MwReelSoundVoice* o, const char* name, float level) {
  if (o == nullptr) return;
  MwAuraLockGuard engine;
  const uint16_t scf_bus = mwAuraExParameterCommand_BusIndex(name);
  const uint16_t bus =
      scf_bus == 0xFFFF ? scf_bus : mwMxrBusSetting_GetBusNumber(o->rack_id, scf_bus);
  if (bus == 0xFFFF) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2016011222:Bus name(%s) is not found.",
                       reinterpret_cast<uintptr_t>(name));
    return;
  }
  std::lock_guard<std::mutex> guard(o->lock);
  MwReelSoundVoiceBusSend* entry = nullptr;
  for (MwReelSoundVoiceBusSend& e : o->bus_sends)
    if (e.in_use != 0 && e.bus == bus) entry = &e;
  for (MwReelSoundVoiceBusSend& e : o->bus_sends)
    if (entry == nullptr && e.in_use == 0) entry = &e;
  if (entry == nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2018121404:Can not set BusSendLevel more than %d per player. Reset the "
                       "BusSendLevel",
                       kRsvBusSends);
    return;
  }
  *entry = {1, bus, level};
  if (o->voice != nullptr) mwAuraVoice_SetSend(o->voice, bus, 0, level);
}

void mwReelSoundVoice_ResetBusSendLevels(MwReelSoundVoice* o) {
  if (o == nullptr) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  for (MwReelSoundVoiceBusSend& e : o->bus_sends) e = {0, 0, 0.0f};
  o->bus_sends[0] = {1, 0, 1.0f};
  if (o->voice != nullptr) RsvApplyBusSends(o);
}

void mwReelSoundVoice_SetSoundRendererType(MwReelSoundVoice* o, int32_t value) {
  if (o == nullptr) return;
  std::lock_guard<std::mutex> guard(o->lock);
  o->renderer_type = value & 7;
  o->renderer_bit = (value >> 3) & 1;
}

void mwReelSoundVoice_SetMxrRackId(MwReelSoundVoice* o, int32_t rack) {
  if (o == nullptr) return;
  std::lock_guard<std::mutex> guard(o->lock);
  o->rack_id = rack;
}

void mwReelSoundVoice_SetAmbisonics(MwReelSoundVoice* o, int32_t on) {
  if (o == nullptr) return;
  std::lock_guard<std::mutex> guard(o->lock);
  o->ambisonics = on != 0 ? 1 : 0;
}

bool mwReelSoundVoice_GetBusSend(MwReelSoundVoice* o, int32_t index,
                                 MwReelSoundVoiceBusSend* send) {
  if (o == nullptr || send == nullptr || index < 0 || index >= kRsvBusSends) return false;
  std::lock_guard<std::mutex> guard(o->lock);
  *send = o->bus_sends[index];
  return true;
}
