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
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/reel/mwreel_stopwatch.h"

namespace {

constexpr int32_t kRsvBlocks = 3;
constexpr int32_t kRsvMaxChannels = 8;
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
  float volume = 1.0f;
  alignas(8) uint8_t watch_work[MWREEL_STOPWATCH_WORK_SIZE]{};
  MwReelStopwatch* watch = nullptr;
  uint64_t clock_count = 0;
  uint64_t clock_unit = 1000;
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

int32_t RsvSlot(int32_t renderer) { return renderer % 4; }

MwAuraVoiceConfig RsvConfig(int32_t channels, int32_t rate, int32_t renderer) {
  MwAuraVoiceConfig c{};
  const float f = mwAura_GetServerFrequency();
  c.server_frequency = static_cast<int32_t>(f > 0.0f ? f : 60.0f);
  c.max_channels = channels;
  c.max_sampling_rate = rate;
  c.kind = renderer / 4;
  return c;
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

void RsvRelease(MwReelSoundVoice* o) {
  if (o->voice != nullptr) {
    MwAuraLockGuard engine;
    mwAuraVoice_RequestStop(o->voice);
    mwAuraVoice_SetSource(o->voice, nullptr);
    mwAuraVoice_Destroy(o->voice);
  }
  mwAura_Free(o->voice_work);
  o->~MwReelSoundVoice();
  mwAura_Free(o);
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
  const MwAuraVoiceConfig c = RsvConfig(channels, rate, 2);
  const int32_t voice = mwAuraVoice_CalculateWorkSize(RsvSlot(2), &c);
  if (voice < 0) return -1;
  const int64_t total = int64_t{voice} +
                        int64_t{12} * mwReelSoundVoice_CalculateBlockSamples(rate) * channels +
                        static_cast<int64_t>(sizeof(MwReelSoundVoice)) + 16;
  return total > 0x7FFFFFFF ? -1 : static_cast<int32_t>(total);
}

MwReelSoundVoice* mwReelSoundVoice_Create(int32_t channels, int32_t rate, int32_t renderer_type) {
  if (channels <= 0 || rate <= 0) return nullptr;
  if (channels > kRsvMaxChannels) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012031601M:Too many sound channels. max channels for this platform is 8");
    return nullptr;
  }
  void* memory = mwAura_Allocate(static_cast<int64_t>(sizeof(MwReelSoundVoice)));
  if (memory == nullptr) return nullptr;
  auto* o = new (memory) MwReelSoundVoice();
  o->channels = channels;
  o->rate = rate;
  o->block = mwReelSoundVoice_CalculateBlockSamples(rate);
  const MwAuraVoiceConfig config = RsvConfig(channels, rate, renderer_type);
  const int32_t slot = RsvSlot(renderer_type);
  {
    MwAuraLockGuard engine;
    const int32_t size = mwAuraVoice_CalculateWorkSize(slot, &config);
    o->voice_work = size > 0 ? mwAura_Allocate(size) : nullptr;
    if (o->voice_work != nullptr) o->voice = mwAuraVoice_Create(slot, &config, o->voice_work, size);
    if (o->voice == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   renderer_type == 2 && size < 0
                       ? "E2016012822:MW Aura MXR must be initialized when sound render type is "
                         "set to MWAURA_SOUND_RENDERER_MXR."
                       : "E2012012701M:Failed to create a sound module for MwReel. Check the "
                         "number of channels or max number of sound resources.");
      RsvRelease(o);
      return nullptr;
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
    if (mwAuraVoice_SetFormat(o->voice, channels, rate, nullptr) != MW_RESULT_OK) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2012012701M:Failed to create a sound module for MwReel. Check the number "
                   "of channels or max number of sound resources.");
      RsvRelease(o);
      return nullptr;
    }
    mwAuraVoice_SetDefaultLevels(o->voice, channels);
    mwAuraVoice_SetVolume(o->voice, o->volume);
  }
  o->watch = mwReelStopwatch_Create(o->watch_work, sizeof o->watch_work);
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
  return o;
}

void mwReelSoundVoice_Destroy(MwReelSoundVoice* o) {
  if (o == nullptr) return;
  RsvList& list = RsvOutputs();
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
  RsvRelease(o);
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
  if (o == nullptr) return;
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
  if (o == nullptr) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  mwAuraVoice_RequestStop(o->voice);
  mwReelStopwatch_Stop(o->watch);
  o->samples_fed = 0;
  o->paused = 0;
  o->started = 0;
}

void mwReelSoundVoice_Pause(MwReelSoundVoice* o, int32_t on) {
  if (o == nullptr || (on != 0) == (o->paused != 0)) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  if (o->started != 0) {
    mwAuraVoice_SetPause(o->voice, on != 0 ? 1 : 0);
    if (on != 0) {
      mwReelStopwatch_Stop(o->watch);
      uint64_t count = 0, unit = 1;
      mwReelStopwatch_GetElapsed(o->watch, &count, &unit);
      o->clock_count += count;
      o->clock_unit = unit;
    } else {
      mwReelStopwatch_Start(o->watch);
    }
  }
  o->paused = on != 0 ? 1 : 0;
}

int32_t mwReelSoundVoice_GetStatus(MwReelSoundVoice* o) {
  if (o == nullptr || o->voice == nullptr) return 0;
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
  }
  if (time != nullptr) *time = t;
  if (unit != nullptr) *unit = u;
}

void mwReelSoundVoice_SetVolume(MwReelSoundVoice* o, float volume) {
  if (o == nullptr) return;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  o->volume = std::clamp(volume, 0.0f, 1.0f);
  mwAuraVoice_SetVolume(o->voice, o->volume);
}

float mwReelSoundVoice_GetVolume(MwReelSoundVoice* o) {
  if (o == nullptr) return 0.0f;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  return o->voice != nullptr ? mwAuraVoice_GetVolume(o->voice) : o->volume;
}

int64_t mwReelSoundVoice_GetSamplesFed(MwReelSoundVoice* o) {
  if (o == nullptr) return 0;
  MwAuraLockGuard engine;
  std::lock_guard<std::mutex> guard(o->lock);
  return o->samples_fed;
}
