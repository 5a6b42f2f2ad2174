#include "middleware/mware/aura/lowlevel/mwaura_pseudo_output.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_timer.h"

const char* const MW_AURA_PSEUDO_OUTPUT_VERSION_LINE =
    "\nMW NcVoice Pseudo/PCx86 Ver.1.02.00 Build:Feb 26 2019 16:49:03\n";

struct MwAuraPseudoVoice {
  int32_t channels;
  int32_t sampling_rate;
  int32_t server_frequency;
  int32_t ring_size;  // bytes
  int32_t drain_stop;
  int32_t started;
  int32_t paused;
  int32_t has_data;
  int32_t read;  // ring positions in bytes
  int32_t write;
  uint64_t last_counter;
  uint64_t counter_remainder;  // rate x counts not yet a whole sample
  int64_t written;             // samples
  int64_t played;              // samples
};

namespace {

std::atomic<int32_t> g_pseudo_voices{-1};
std::atomic<int32_t> g_pseudo_references{0};

constexpr int32_t kPseudoDefaultChannels = 8;
constexpr int32_t kPseudoDefaultRate = 48000;
constexpr int32_t kPseudoVoiceWorkSize = static_cast<int32_t>(sizeof(MwAuraPseudoVoice) + 7);

MwAuraPseudoVoice* PseudoVoiceOf(void* voice, const char* id) {
  if (voice == nullptr) mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, id, MW_RESULT_INVALID_PARAMETER);
  return static_cast<MwAuraPseudoVoice*>(voice);
}

int32_t PseudoFrameBytes(const MwAuraPseudoVoice* v) {
  return std::max(v->channels, 1) * static_cast<int32_t>(sizeof(float));
}

int32_t PseudoQueuedBytes(const MwAuraPseudoVoice* v);

// Sizes the ring for the voice's channels, rate and frequency. The samples
// the ring held stay queued as far as the new ring holds them (a rate change
// in mid-play must not throw away what real time has not played yet); those
// that no longer fit count as played. A new channel count starts empty.
void PseudoComputeRing(MwAuraPseudoVoice* v, bool keep_queued) {
  if (v == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010120814", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  const int64_t queued = keep_queued ? PseudoQueuedBytes(v) : 0;
  const int64_t frequency = std::max(v->server_frequency, 1);
  const int64_t bytes = static_cast<int64_t>(std::max(v->sampling_rate, 0)) *
                        std::max(v->channels, 1) * 8 / frequency;
  // Whole frames, at least one, so a packet always fits in the end.
  const int64_t frame = PseudoFrameBytes(v);
  v->ring_size = static_cast<int32_t>(std::max(bytes / frame, int64_t{1}) * frame);
  const int64_t kept = std::min<int64_t>(queued, v->ring_size);
  v->played += (queued - kept) / frame;
  v->read = 0;
  v->write = static_cast<int32_t>(kept % v->ring_size);
  v->has_data = kept > 0 ? 1 : 0;
}

int32_t PseudoQueuedBytes(const MwAuraPseudoVoice* v) {
  if (v->has_data == 0) return 0;
  if (v->write == v->read) return v->ring_size;
  return (v->write - v->read + v->ring_size) % v->ring_size;
}

void PseudoResetPositions(MwAuraPseudoVoice* v) {
  v->last_counter = mwTimer_GetCounter();
  v->counter_remainder = 0;
  v->read = v->write = 0;
  v->has_data = 0;
}

// Moves the play position by the samples real time has played since the
// last call, but never past the data written.
void PseudoAdvance(MwAuraPseudoVoice* v) {
  if (v == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012040500", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  if (v->started == 0 || v->paused != 0) return;
  const uint64_t now = mwTimer_GetCounter();
  const uint64_t frequency = mwTimer_GetFrequency();
  // elapsed x rate / frequency in two parts, so that a long gap (hours of a
  // nanosecond counter at a high rate) cannot overflow the product.
  const uint64_t elapsed = mwTimer_Elapsed(v->last_counter, now);
  const uint64_t rate = static_cast<uint64_t>(std::max(v->sampling_rate, 0));
  const uint64_t whole = elapsed / frequency;
  const uint64_t part = (elapsed % frequency) * rate + v->counter_remainder;
  const uint64_t n = whole > static_cast<uint64_t>(INT32_MAX)
                         ? static_cast<uint64_t>(INT32_MAX) * rate
                         : whole * rate + part / frequency;
  v->last_counter = now;
  v->counter_remainder = part % frequency;
  if (n == 0) return;
  const int32_t frame = PseudoFrameBytes(v);
  const int64_t queued = PseudoQueuedBytes(v) / frame;
  const int64_t samples = std::min(static_cast<int64_t>(std::min<uint64_t>(n, INT32_MAX)), queued);
  v->read = static_cast<int32_t>((v->read + samples * frame) % v->ring_size);
  v->played += samples;
  if (v->read == v->write) v->has_data = 0;
}

int32_t PseudoWorkSize(const void*) { return 0; }
int32_t PseudoInitialize(const void*, void*, int32_t) {
  mwBase_RecordVersion(MW_AURA_PSEUDO_OUTPUT_VERSION_LINE);
  g_pseudo_references.fetch_add(1);
  g_pseudo_voices.store(0);
  return 1;
}
void PseudoFinalize() {
  g_pseudo_voices.store(-1);
  if (g_pseudo_references.load() > 0) g_pseudo_references.fetch_sub(1);
}
int32_t PseudoVoiceWorkSize(const MwAuraVoiceConfig*) { return kPseudoVoiceWorkSize; }

void* PseudoCreate(const MwAuraVoiceConfig* config, void* work, int32_t work_size) {
  if (work == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010120811", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  if (work_size < kPseudoVoiceWorkSize) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010120822", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  auto* v = static_cast<MwAuraPseudoVoice*>(mwAlignPtr(work, 8));
  *v = MwAuraPseudoVoice{};
  v->channels = kPseudoDefaultChannels;
  v->sampling_rate = kPseudoDefaultRate;
  v->server_frequency = config != nullptr ? config->server_frequency : 60;
  PseudoComputeRing(v, false);
  v->last_counter = mwTimer_GetCounter();
  g_pseudo_voices.fetch_add(1);
  return v;
}

void PseudoDestroy(void* voice) {
  if (voice != nullptr) g_pseudo_voices.fetch_sub(1);
}

int32_t PseudoSetFormat(void* voice, int32_t channels, int32_t, const void*) {
  MwAuraPseudoVoice* v = PseudoVoiceOf(voice, "E2010120828");
  if (v == nullptr) return 0;
  v->channels = std::clamp(channels, 1, MW_AURA_VOICE_MAX_CHANNELS);
  v->played = 0;
  PseudoComputeRing(v, false);
  return 1;
}

// The voice layer gives the first block (and may signal the end of the
// data) before it starts the voice, so a start keeps what was written and
// only sets the clock going; the first block of a new playback clears.
void PseudoStart(void* voice) {
  MwAuraPseudoVoice* v = PseudoVoiceOf(voice, "E2010120829");
  if (v == nullptr) return;
  v->started = 1;
  v->last_counter = mwTimer_GetCounter();
  v->counter_remainder = 0;
}

void PseudoStop(void* voice) {
  MwAuraPseudoVoice* v = PseudoVoiceOf(voice, "E2010120830");
  if (v == nullptr) return;
  v->started = 0;
  v->drain_stop = 0;
  v->played = v->written;
  PseudoResetPositions(v);
}

void PseudoEndOfData(void* voice) {
  MwAuraPseudoVoice* v = PseudoVoiceOf(voice, "E2010120831");
  if (v != nullptr) v->drain_stop = 1;
}

// The per-step update: time moves on; a voice asked to stop once drained
// stops when everything written has played. Always healthy.
int32_t PseudoUpdate(void* voice) {
  MwAuraPseudoVoice* v = PseudoVoiceOf(voice, "E2010120832");
  if (v == nullptr) return 0;
  PseudoAdvance(v);
  if (v->drain_stop != 0 && v->started != 0 && v->has_data == 0) v->started = 0;
  return 1;
}

MwAuraBlock* PseudoWrite(MwAuraPseudoVoice* v, MwAuraBlock* block) {
  PseudoAdvance(v);
  const int32_t frame = PseudoFrameBytes(v);
  while (block->remaining > 0) {
    const int32_t room = v->ring_size - PseudoQueuedBytes(v);
    // Whole frames of the packet: remaining bytes per channel, 4 a sample.
    const int32_t samples =
        std::min(block->remaining / static_cast<int32_t>(sizeof(float)), room / frame);
    if (samples <= 0) {
      if (block->remaining < static_cast<int32_t>(sizeof(float))) break;  // a torn tail
      return block;  // full: the caller offers it again later
    }
    v->write = (v->write + samples * frame) % v->ring_size;
    v->written += samples;
    v->has_data = 1;
    mwAuraBlock_Consume(block, samples * static_cast<int32_t>(sizeof(float)));
  }
  mwAuraBlock_HandBack(block);
  return nullptr;
}

MwAuraBlock* PseudoPutFirst(void* voice, MwAuraBlock* block) {
  MwAuraPseudoVoice* v = PseudoVoiceOf(voice, "E2010120833");
  if (v == nullptr || block == nullptr) return block;
  if (v->started == 0) {
    PseudoResetPositions(v);
    v->drain_stop = 0;
    v->written = v->played = 0;
  }
  return PseudoWrite(v, block);
}

MwAuraBlock* PseudoPut(void* voice, MwAuraBlock* block) {
  MwAuraPseudoVoice* v = PseudoVoiceOf(voice, "E2010120833");
  if (v == nullptr || block == nullptr) return block;
  return PseudoWrite(v, block);
}

void PseudoPause(void* voice, int32_t on) {
  MwAuraPseudoVoice* v = PseudoVoiceOf(voice, "E2010120808");
  if (v == nullptr) return;
  PseudoAdvance(v);
  v->paused = on != 0 ? 1 : 0;
  v->last_counter = mwTimer_GetCounter();
  v->counter_remainder = 0;
}

int32_t PseudoIsActive(void* voice) {
  MwAuraPseudoVoice* v = PseudoVoiceOf(voice, "E2010120809");
  return v != nullptr ? v->started : 0;
}

void PseudoPlayed(void* voice, int64_t* samples, int32_t* rate) {
  MwAuraPseudoVoice* v = PseudoVoiceOf(voice, "E2010120810");
  *samples = v != nullptr ? v->played : 0;
  *rate = v != nullptr ? v->sampling_rate : 0;
}

void PseudoSetFrequency(void* voice, float frequency) {
  auto* v = static_cast<MwAuraPseudoVoice*>(voice);
  if (v == nullptr) return;
  // Not a number, or out of range, is refused (a cast would be undefined).
  if (!(frequency >= 1.0f && frequency <= 384000.0f)) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017060632:Specified sampling rate is not available.");
    return;
  }
  PseudoAdvance(v);
  v->sampling_rate = static_cast<int32_t>(frequency + 0.5f);
  PseudoComputeRing(v, true);
}

int32_t PseudoLayout(void*) { return 5; }

const MwAuraVoiceOutputInterface& PseudoTable() {
  static const MwAuraVoiceOutputInterface table = [] {
    MwAuraVoiceOutputInterface t{};
    t.calculate_work_size = PseudoWorkSize;
    t.initialize = PseudoInitialize;
    t.finalize = PseudoFinalize;
    t.calculate_voice_work_size = PseudoVoiceWorkSize;
    t.create_voice = PseudoCreate;
    t.destroy_voice = PseudoDestroy;
    t.set_format = PseudoSetFormat;
    t.start = PseudoStart;
    t.stop = PseudoStop;
    t.end_of_data = PseudoEndOfData;
    t.update = PseudoUpdate;
    t.put_first_block = PseudoPutFirst;
    t.put_block = PseudoPut;
    t.pause = PseudoPause;
    t.is_active = PseudoIsActive;
    t.get_played_samples = PseudoPlayed;
    t.set_frequency = PseudoSetFrequency;
    t.speaker_layout = PseudoLayout;
    mwAuraVoiceOutput_FillNoOperations(&t);
    return t;
  }();
  return table;
}

}  // namespace

const MwAuraVoiceOutputInterface* mwAuraPseudoOutput_GetInterface() { return &PseudoTable(); }
int32_t mwAuraPseudoOutput_GetVoiceCount() { return g_pseudo_voices.load(); }
int32_t mwAuraPseudoOutput_GetReferenceCount() { return g_pseudo_references.load(); }
int32_t mwAuraPseudoOutput_GetRingSize(const void* voice) {
  return voice != nullptr ? static_cast<const MwAuraPseudoVoice*>(voice)->ring_size : 0;
}
