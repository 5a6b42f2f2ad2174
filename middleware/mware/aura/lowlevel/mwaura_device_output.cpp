#include "middleware/mware/aura/lowlevel/mwaura_device_output.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/lowlevel/mwaura_pcm.h"
#include "middleware/mware/aura/lowlevel/mwaura_pseudo_output.h"
#include "middleware/mware/base/mw_error.h"
#include "native/audiooutput.h"
#include "native/inifile.h"

const char* const MW_AURA_DEVICE_OUTPUT_VERSION_LINE =
    "\nMW NcVoice WASAPI/PCx86 Ver.2.28.00 Build:Feb 26 2019 16:49:08\n";

namespace {

constexpr int32_t kDevicePieceFrames = 256;  // source frames rendered at a time
// Device frames one piece may become: 256 source frames at up to 5 x the
// rate; a wider ratio renders smaller pieces.
constexpr int32_t kDeviceScratchFrames = 1280;
constexpr int32_t kDeviceHeldPackets = 4;
constexpr int32_t kDeviceQueuedPeriods = 4;
constexpr int32_t kDeviceMaxVoices = 128;
constexpr int32_t kDevicePlanes = MW_AURA_VOICE_MAX_CHANNELS;
constexpr float kDeviceFoldGain = 0.70794576f;  // -3 dB

// Speakers, in the engine's plane order.
enum DeviceSpeaker : int8_t { kSpkFL, kSpkFR, kSpkFC, kSpkLFE, kSpkSL, kSpkSR, kSpkBL, kSpkBR };

// Source planes of a layout (0 mono, 1 stereo, 3 quad, 4 5.1, 5 7.1) and
// the device slot of each speaker on a device of that layout. A 7.1 device
// takes its side pair last (the engine's surrounds), its back pair in 4, 5.
constexpr DeviceSpeaker kDeviceSourceSpeakers[6][8] = {
    {kSpkFC},
    {kSpkFL, kSpkFR},
    {},
    {kSpkFL, kSpkFR, kSpkSL, kSpkSR},
    {kSpkFL, kSpkFR, kSpkFC, kSpkLFE, kSpkSL, kSpkSR},
    {kSpkFL, kSpkFR, kSpkFC, kSpkLFE, kSpkSL, kSpkSR, kSpkBL, kSpkBR}};
constexpr int8_t kDeviceSlotOfSpeaker[6][8] = {
    // FL FR  FC LFE SL SR  BL  BR
    {-1, -1, 0, -1, -1, -1, -1, -1},  {0, 1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1}, {0, 1, -1, -1, 2, 3, -1, -1},
    {0, 1, 2, 3, 4, 5, -1, -1},       {0, 1, 2, 3, 6, 7, 4, 5}};

int32_t DeviceLayoutOfChannels(int32_t channels) {
  switch (channels) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 3;
    case 6:
      return 4;
    case 8:
      return 5;
    default:
      return -1;
  }
}

// The layout a source of any channel count is played as: its planes in the
// engine's order, the missing ones silent (3 and 5 channels as 5.1, 7 as
// 7.1).
int32_t DeviceSourceLayout(int32_t channels) {
  if (channels <= 1) return 0;
  if (channels == 2) return 1;
  if (channels == 4) return 3;
  if (channels <= 6) return 4;
  return 5;
}

}  // namespace

struct MwAuraDeviceVoice {
  int32_t state;  // 0 stopped, 1 started, 2 stopped after draining
  int32_t drain_requested;
  int32_t paused;
  int32_t no_device;
  int32_t device_index;  // 0 .. 3, or -1 for the default device
  int32_t server_frequency;
  int32_t source_channels;
  int32_t source_rate;  // 0: the device rate
  native::AudioStreamId stream;
  int32_t device_channels;
  int32_t device_rate;
  int32_t device_kind;  // MW_AURA_DEVICE_SAMPLE_S16 .. FLOAT
  int32_t device_layout;
  int32_t on_default;  // opened the default device in place of a configured one
  MwAuraResampler* resampler;
  MwAuraBlock* held[kDeviceHeldPackets];  // a ring, oldest at held_first
  int32_t held_first;
  int32_t held_count;
  float* planes[kDevicePlanes];  // scratch planes of kDeviceScratchFrames
  float* silence;                // kDeviceScratchFrames zeros
  uint8_t* interleaved;          // kDeviceScratchFrames frames of 8 x 4 bytes
};

namespace {

struct DeviceOutputState {
  // Innermost: taken inside the library lock, never around it. Recursive,
  // because a packet handed back may notify its owner, who may call in.
  std::recursive_mutex mutex;
  bool initialized = false;
  int32_t server_frequency = 60;
  MwAuraDeviceOutputSettings settings{};
  bool settings_changed = false;
  bool device_lost = false;  // a voice found its device gone
  uint64_t device_changes_seen = 0;
  MwAuraDeviceVoice* voices[kDeviceMaxVoices] = {};
  int32_t voice_count = 0;
  MwAuraDeviceChangeFunc change_func = nullptr;
  void* change_user = nullptr;
  int32_t reopen_count = 0;
};

DeviceOutputState& DeviceState() {
  static DeviceOutputState state;
  return state;
}

// Reports a message whose "%s" takes text from outside (a device name, the
// audio layer's reason), which must never be read as a format itself.
void DeviceReport(int32_t level, const char* format, const std::string& text) {
  mwErr_NotifyFormat(level, format, reinterpret_cast<uintptr_t>(text.c_str()));
}

int32_t DeviceVoiceWorkSize() {
  return static_cast<int32_t>(sizeof(MwAuraDeviceVoice)) + 16 +
         mwAuraResampler_CalculateWorkSize(kDevicePlanes) + 16 +
         (kDevicePlanes + 1) * kDeviceScratchFrames * static_cast<int32_t>(sizeof(float)) +
         kDeviceScratchFrames * kDevicePlanes * 4;
}

int32_t DeviceFrameBytes(const MwAuraDeviceVoice* v) {
  return v->device_channels *
         native::AudioSampleBytes(static_cast<native::AudioSampleKind>(v->device_kind));
}

int32_t DeviceSourceRate(const MwAuraDeviceVoice* v) {
  return v->source_rate > 0 ? v->source_rate : v->device_rate;
}

void DeviceRetune(MwAuraDeviceVoice* v) {
  if (v->device_rate > 0)
    mwAuraResampler_SetRatio(v->resampler, DeviceSourceRate(v), v->device_rate);
}

// Hands every held packet back to its owner, used up.
void DeviceReleaseHeld(MwAuraDeviceVoice* v) {
  while (v->held_count > 0) {
    MwAuraBlock* block = v->held[v->held_first];
    v->held_first = (v->held_first + 1) % kDeviceHeldPackets;
    --v->held_count;
    mwAuraBlock_Consume(block, block->remaining);
    mwAuraBlock_HandBack(block);
  }
}

void DeviceClose(MwAuraDeviceVoice* v) {
  if (v->stream != 0) {
    native::CloseAudioStream(v->stream);
    v->stream = 0;
  }
  v->no_device = 1;
}

// Opens the voice's device with the settings' format: the configured device
// of its index when one is listed, else the default device.
void DeviceOpen(MwAuraDeviceVoice* v, const MwAuraDeviceOutputSettings& settings) {
  DeviceClose(v);
  const char* name = nullptr;
  v->on_default = 0;
  if (v->device_index >= 0 && v->device_index < MW_AURA_DEVICE_OUTPUT_DEVICE_IDS &&
      settings.device_ids[v->device_index][0] != '\0') {
    name = settings.device_ids[v->device_index];
    if (!native::HasAudioOutputDeviceNamed(name)) {
      DeviceReport(MW_ERR_LEVEL_WARNING,
                   "W2017112799:Specified device not found. Default Device is used instead. (%s)",
                   name);
      name = nullptr;
      v->on_default = 1;
    }
  }
  native::AudioStreamFormat wanted;
  wanted.rate = settings.sampling_rate;
  wanted.channels = settings.channels;
  wanted.sample = static_cast<native::AudioSampleKind>(settings.sample_kind);
  native::AudioStreamFormat got;
  std::string error;
  native::AudioStreamId stream = native::OpenAudioStream(name, wanted, &got, &error);
  if (stream != 0 && DeviceLayoutOfChannels(got.channels) < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2017060633:Unsupported number of channels (%d).Please configure audio "
                       "device to mono, stereo, 5.1ch, or 7.1ch.",
                       static_cast<uintptr_t>(got.channels));
    native::CloseAudioStream(stream);
    wanted.channels = 2;  // the device converts from stereo
    stream = native::OpenAudioStream(name, wanted, &got, &error);
  }
  if (stream == 0) {
    DeviceReport(MW_ERR_LEVEL_WARNING,
                 "W2017060605:Audio device not found. Aura library operates without sound "
                 "output. (%s) ",
                 error);
    return;
  }
  v->stream = stream;
  v->no_device = 0;
  v->device_channels = got.channels;
  v->device_rate = got.rate;
  v->device_kind = static_cast<int32_t>(got.sample);
  v->device_layout = DeviceLayoutOfChannels(got.channels);
  DeviceRetune(v);
  if (v->state == 1 && v->paused == 0) native::SetAudioStreamPlaying(stream, true);
}

// Source frames of the block still to play.
int32_t DeviceBlockFrames(const MwAuraBlock* block) {
  return block->remaining / static_cast<int32_t>(sizeof(float));
}

// Device frames the queue holds at most: four server periods.
int32_t DeviceQueueLimit(const MwAuraDeviceVoice* v) {
  return v->device_rate * kDeviceQueuedPeriods / std::max(v->server_frequency, 1);
}

// Device frames the queue may still take.
int32_t DeviceRoom(const MwAuraDeviceVoice* v) {
  const int32_t limit = DeviceQueueLimit(v);
  const int32_t queued =
      static_cast<int32_t>(native::AudioStreamQueuedBytes(v->stream) /
                           static_cast<uint32_t>(std::max(DeviceFrameBytes(v), 1)));
  return std::max(limit - queued, 0);
}

// Folds planes[0, layout) one layout step down at a time to the device's.
int32_t DeviceFoldDown(float** p, int32_t layout, int32_t device_layout, int32_t n) {
  const float g = kDeviceFoldGain;
  while (layout > device_layout) {
    switch (layout) {
      case 5:  // 7.1 -> 5.1: the backs into the surrounds
        for (int32_t i = 0; i < n; ++i) {
          p[kSpkSL][i] += g * p[kSpkBL][i];
          p[kSpkSR][i] += g * p[kSpkBR][i];
        }
        layout = 4;
        break;
      case 4:  // 5.1 -> quad: centre into both fronts; the surrounds move up
        for (int32_t i = 0; i < n; ++i) {
          p[kSpkFL][i] += g * p[kSpkFC][i];
          p[kSpkFR][i] += g * p[kSpkFC][i];
        }
        std::swap(p[2], p[4]);
        std::swap(p[3], p[5]);
        layout = 3;
        break;
      case 3:  // quad -> stereo
        for (int32_t i = 0; i < n; ++i) {
          p[0][i] += g * p[2][i];
          p[1][i] += g * p[3][i];
        }
        layout = 1;
        break;
      default:  // stereo -> mono
        for (int32_t i = 0; i < n; ++i) p[0][i] = (p[0][i] + p[1][i]) * g;
        layout = 0;
        break;
    }
  }
  return layout;
}

// Renders up to `n` source frames of the block onto the device; the source
// frames used (0 when nothing fits).
int32_t DeviceRenderPiece(MwAuraDeviceVoice* v, MwAuraBlock* block, int32_t n, int32_t room) {
  const int32_t layout = DeviceSourceLayout(v->source_channels);
  const int32_t source_planes = mwAuraVoice_LayoutChannels(layout);
  const float* inputs[kDevicePlanes];
  for (int32_t c = 0; c < kDevicePlanes; ++c)
    inputs[c] =
        c < std::min(v->source_channels, block->num_pointers) && c < std::max(source_planes, 1)
            ? reinterpret_cast<const float*>(block->data[c])
            : v->silence;
  const int32_t cap = std::min(room, kDeviceScratchFrames);
  const bool converting = mwAuraResampler_IsConverting(v->resampler) != 0;
  if (converting) {
    while (n > 1 && mwAuraResampler_GetOutputCount(v->resampler, n) > cap) {
      const int32_t out = mwAuraResampler_GetOutputCount(v->resampler, n);
      n = std::max(1, std::min(n - 1, n * cap / out));
    }
    if (mwAuraResampler_GetOutputCount(v->resampler, n) > cap) {
      const int32_t most = std::min(DeviceQueueLimit(v), kDeviceScratchFrames);
      if (mwAuraResampler_GetOutputCount(v->resampler, 1) <= most) return 0;  // room will come
      // One input makes more than the queue can ever take (a rate of a few
      // Hz): its outputs past the room are dropped, the ratio holds, and the
      // voice plays on instead of stalling.
      n = 1;
    }
  } else {
    n = std::min(n, cap);
  }
  if (n <= 0) return 0;
  float* p[kDevicePlanes];
  std::copy(v->planes, v->planes + kDevicePlanes, p);
  int32_t frames = n;
  if (converting) {
    frames = mwAuraResampler_Process(v->resampler, inputs, n, p, cap);
  } else {
    for (int32_t c = 0; c < source_planes; ++c)
      std::memcpy(p[c], inputs[c], static_cast<size_t>(n) * sizeof(float));
  }
  if (frames > 0) {
    const int32_t folded = DeviceFoldDown(p, layout, v->device_layout, frames);
    // Place the folded planes on the device's slots; the rest stay silent.
    const float* slots[kDevicePlanes];
    for (int32_t d = 0; d < kDevicePlanes; ++d) slots[d] = v->silence;
    for (int32_t c = 0; c < mwAuraVoice_LayoutChannels(folded); ++c) {
      const DeviceSpeaker speaker = kDeviceSourceSpeakers[folded][c];
      if (folded == 0 && v->device_layout > 0) {
        slots[kDeviceSlotOfSpeaker[v->device_layout][kSpkFL]] = p[c];  // mono on both fronts
        slots[kDeviceSlotOfSpeaker[v->device_layout][kSpkFR]] = p[c];
        continue;
      }
      const int8_t slot = kDeviceSlotOfSpeaker[v->device_layout][speaker];
      if (slot >= 0) slots[slot] = p[c];
    }
    const int32_t bytes = frames * DeviceFrameBytes(v);
    const int32_t capacity = kDeviceScratchFrames * kDevicePlanes * 4;
    switch (v->device_kind) {
      case MW_AURA_DEVICE_SAMPLE_S16:
        mwAuraPcm_FloatToInt16(slots, v->device_channels, frames,
                               reinterpret_cast<int16_t*>(v->interleaved), v->device_channels,
                               capacity);
        break;
      case MW_AURA_DEVICE_SAMPLE_S24_IN_32:
        mwAuraPcm_FloatToInt24In32(slots, v->device_channels, frames,
                                   reinterpret_cast<int32_t*>(v->interleaved), v->device_channels,
                                   capacity);
        break;
      default:
        mwAuraPcm_FloatToFloat(slots, v->device_channels, frames,
                               reinterpret_cast<float*>(v->interleaved), v->device_channels,
                               capacity);
        break;
    }
    std::string error;
    if (!native::QueueAudioStream(v->stream, v->interleaved, static_cast<uint32_t>(bytes),
                                  &error)) {
      DeviceReport(MW_ERR_LEVEL_ERROR, "E2017060616:Failed to get buffer. (%s).", error);
      v->no_device = 1;  // swallow until the devices are reopened
    }
  }
  mwAuraBlock_Consume(block, n * static_cast<int32_t>(sizeof(float)));
  return n;
}

// Moves held packets onto the device as far as its queue has room; a voice
// without a device, or whose device was lost, swallows them.
void DevicePump(MwAuraDeviceVoice* v) {
  if (v->no_device == 0 && native::IsAudioStreamLost(v->stream)) {
    DeviceClose(v);
    DeviceState().device_lost = true;  // try the devices again next step
  }
  if (v->no_device != 0 || v->stream == 0) {
    DeviceReleaseHeld(v);
    return;
  }
  while (v->held_count > 0 && v->no_device == 0) {
    MwAuraBlock* block = v->held[v->held_first];
    const int32_t frames = DeviceBlockFrames(block);
    if (frames > 0) {
      const int32_t room = DeviceRoom(v);
      if (room <= 0) break;
      if (DeviceRenderPiece(v, block, std::min(frames, kDevicePieceFrames), room) == 0) break;
      if (DeviceBlockFrames(block) > 0) continue;
    }
    v->held_first = (v->held_first + 1) % kDeviceHeldPackets;
    --v->held_count;
    mwAuraBlock_Consume(block, block->remaining);  // a torn tail is dropped
    mwAuraBlock_HandBack(block);
  }
  if (v->no_device != 0) DeviceReleaseHeld(v);
}

// ---- Operations ---------------------------------------------------------------

int32_t DeviceInitialize(const void* config, void*, int32_t) {
  DeviceOutputState& s = DeviceState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (s.initialized) return 1;
  mwBase_RecordVersion(MW_AURA_DEVICE_OUTPUT_VERSION_LINE);
  std::string error;
  if (!native::StartAudio(&error)) {
    DeviceReport(MW_ERR_LEVEL_ERROR,
                 "E2017060724:Failed to create instance of DeviceEnumerator. (%s) ", error);
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2017060601:WASAPI is not available. Aura library operates without sound "
                 "output.");
    return 0;
  }
  const auto* c = static_cast<const MwAuraVoiceOutputConfig*>(config);
  s.server_frequency = c != nullptr && c->server_frequency > 0 ? c->server_frequency : 60;
  s.device_changes_seen = native::AudioDeviceChangeCount();
  s.settings_changed = false;
  s.voice_count = 0;
  s.reopen_count = 0;
  s.initialized = true;
  return 1;
}

void DeviceFinalize() {
  DeviceOutputState& s = DeviceState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.initialized) return;
  if (s.voice_count > 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2017060722:WASAPI has been finalized though some handles are still active.");
    for (int32_t i = 0; i < s.voice_count; ++i) {
      DeviceReleaseHeld(s.voices[i]);
      DeviceClose(s.voices[i]);
    }
    s.voice_count = 0;
  }
  native::StopAudio();
  s.initialized = false;
}

// The start of each voice server step: reopens the devices after a device
// was added or removed, or the settings changed.
void DeviceBeginServer() {
  DeviceOutputState& s = DeviceState();
  MwAuraDeviceChangeFunc func = nullptr;
  void* user = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.initialized) return;
    const uint64_t changes = native::AudioDeviceChangeCount();
    const bool devices_changed = changes != s.device_changes_seen;
    if (!devices_changed && !s.settings_changed && !s.device_lost) return;
    const bool all = s.settings_changed;
    s.device_changes_seen = changes;
    s.settings_changed = false;
    s.device_lost = false;
    bool reopened = false;
    for (int32_t i = 0; i < s.voice_count; ++i) {
      MwAuraDeviceVoice* v = s.voices[i];
      // The default device follows the system by itself; a voice is
      // reopened when its device is gone, it waits for its configured
      // device, or the settings changed.
      if (!all && v->no_device == 0 && v->on_default == 0) continue;
      if (v->stream != 0) native::ClearAudioStream(v->stream);
      DeviceOpen(v, s.settings);
      reopened = true;
    }
    if (!reopened && !all) return;
    ++s.reopen_count;
    func = s.change_func;
    user = s.change_user;
  }
  if (func != nullptr) func(user);
}

int32_t DeviceVoiceWork(const MwAuraVoiceConfig*) { return DeviceVoiceWorkSize(); }

void* DeviceCreate(const MwAuraVoiceConfig* config, void* work, int32_t work_size) {
  if (work == nullptr || work_size < DeviceVoiceWorkSize()) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017060620", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  DeviceOutputState& s = DeviceState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.initialized) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017060621", MW_RESULT_NOT_INITIALIZED);
    return nullptr;
  }
  if (s.voice_count >= kDeviceMaxVoices) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2017060622", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  auto* base = static_cast<uint8_t*>(mwAlignPtr(work, 16));
  auto* v = reinterpret_cast<MwAuraDeviceVoice*>(base);
  *v = MwAuraDeviceVoice{};
  uint8_t* at = base + ((sizeof(MwAuraDeviceVoice) + 15) & ~size_t{15});
  const int32_t resampler_size = mwAuraResampler_CalculateWorkSize(kDevicePlanes);
  v->resampler = mwAuraResampler_Create(kDevicePlanes, at, resampler_size);
  if (v->resampler == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017061202:Failed to create resampler.");
    return nullptr;
  }
  at += resampler_size;
  at = static_cast<uint8_t*>(mwAlignPtr(at, 16));
  for (int32_t c = 0; c < kDevicePlanes; ++c) {
    v->planes[c] = reinterpret_cast<float*>(at);
    at += kDeviceScratchFrames * sizeof(float);
  }
  v->silence = reinterpret_cast<float*>(at);
  std::fill(v->silence, v->silence + kDeviceScratchFrames, 0.0f);
  at += kDeviceScratchFrames * sizeof(float);
  v->interleaved = at;
  const int32_t word = config != nullptr ? config->output_word : -1;
  v->device_index = word >= 0 && word < MW_AURA_DEVICE_OUTPUT_DEVICE_IDS ? word : -1;
  v->server_frequency = config != nullptr && config->server_frequency > 0 ? config->server_frequency
                                                                          : s.server_frequency;
  v->source_channels =
      config != nullptr ? std::clamp(config->max_channels, 1, MW_AURA_VOICE_MAX_CHANNELS) : 2;
  v->no_device = 1;
  v->device_channels = 2;  // stereo float until a device says otherwise
  v->device_kind = MW_AURA_DEVICE_SAMPLE_FLOAT;
  v->device_layout = 1;
  DeviceOpen(v, s.settings);
  s.voices[s.voice_count++] = v;
  return v;
}

void DeviceDestroy(void* voice) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return;
  DeviceOutputState& s = DeviceState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  DeviceReleaseHeld(v);
  DeviceClose(v);
  for (int32_t i = 0; i < s.voice_count; ++i)
    if (s.voices[i] == v) {
      s.voices[i] = s.voices[--s.voice_count];
      s.voices[s.voice_count] = nullptr;
      break;
    }
}

void DeviceStopLocked(MwAuraDeviceVoice* v) {
  v->state = 0;
  v->drain_requested = 0;
  native::SetAudioStreamPlaying(v->stream, false);
  native::ClearAudioStream(v->stream);
  DeviceReleaseHeld(v);
  mwAuraResampler_Reset(v->resampler);
}

int32_t DeviceSetFormat(void* voice, int32_t channels, int32_t sampling_rate, const void*) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  DeviceStopLocked(v);
  v->source_channels = std::clamp(channels, 1, MW_AURA_VOICE_MAX_CHANNELS);
  if (sampling_rate > 0 && sampling_rate <= 384000) {
    v->source_rate = sampling_rate;
    DeviceRetune(v);
  }
  return 1;
}

void DeviceStart(void* voice) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  v->state = 1;
  if (v->paused == 0) native::SetAudioStreamPlaying(v->stream, true);
}

void DeviceStop(void* voice) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  DeviceStopLocked(v);
}

void DeviceEndOfData(void* voice) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  v->drain_requested = 1;
}

int32_t DeviceUpdate(void* voice) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  DevicePump(v);
  if (v->state == 1 && v->drain_requested != 0 && v->held_count == 0 &&
      native::AudioStreamQueuedBytes(v->stream) == 0) {
    native::SetAudioStreamPlaying(v->stream, false);
    v->state = 2;
  }
  return 1;
}

MwAuraBlock* DevicePut(void* voice, MwAuraBlock* block) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr || block == nullptr) return block;
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  DevicePump(v);
  if (v->held_count >= kDeviceHeldPackets) return block;  // offered again later
  v->held[(v->held_first + v->held_count) % kDeviceHeldPackets] = block;
  ++v->held_count;
  DevicePump(v);
  return nullptr;
}

void DevicePause(void* voice, int32_t on) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  v->paused = on != 0 ? 1 : 0;
  if (v->state == 1) native::SetAudioStreamPlaying(v->stream, v->paused == 0);
}

int32_t DeviceIsActive(void* voice) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  return v->state == 1 ? 1 : 0;
}

void DevicePlayed(void*, int64_t* samples, int32_t* rate) {
  *samples = 0;
  *rate = -1;
}

void DeviceSetFrequency(void* voice, float frequency) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return;
  if (!(frequency >= 1.0f && frequency <= 384000.0f)) {  // NaN fails both
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017060632:Specified sampling rate is not available.");
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  v->source_rate = static_cast<int32_t>(std::lround(frequency));
  DeviceRetune(v);
}

int32_t DeviceLayout(void* voice) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return 1;
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  return v->device_layout;
}

// Held source frames plus the device's queue, in source frames.
int32_t DeviceBuffered(void* voice) {
  auto* v = static_cast<MwAuraDeviceVoice*>(voice);
  if (v == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> lock(DeviceState().mutex);
  int64_t frames = 0;
  for (int32_t i = 0; i < v->held_count; ++i)
    frames += DeviceBlockFrames(v->held[(v->held_first + i) % kDeviceHeldPackets]);
  if (v->stream != 0 && v->device_rate > 0) {
    const int64_t queued =
        native::AudioStreamQueuedBytes(v->stream) / std::max(DeviceFrameBytes(v), 1);
    frames += queued * DeviceSourceRate(v) / v->device_rate;
  }
  return static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
}

const MwAuraVoiceOutputInterface& DeviceTable() {
  static const MwAuraVoiceOutputInterface table = [] {
    MwAuraVoiceOutputInterface t{};
    t.initialize = DeviceInitialize;
    t.finalize = DeviceFinalize;
    t.begin_server = DeviceBeginServer;
    t.calculate_voice_work_size = DeviceVoiceWork;
    t.create_voice = DeviceCreate;
    t.destroy_voice = DeviceDestroy;
    t.set_format = DeviceSetFormat;
    t.start = DeviceStart;
    t.stop = DeviceStop;
    t.end_of_data = DeviceEndOfData;
    t.update = DeviceUpdate;
    t.put_first_block = DevicePut;
    t.put_block = DevicePut;
    t.pause = DevicePause;
    t.is_active = DeviceIsActive;
    t.get_played_samples = DevicePlayed;
    t.set_frequency = DeviceSetFrequency;
    t.speaker_layout = DeviceLayout;
    t.buffered_samples = DeviceBuffered;
    mwAuraVoiceOutput_FillNoOperations(&t);
    return t;
  }();
  return table;
}

bool DeviceSameSettings(const MwAuraDeviceOutputSettings& a, const MwAuraDeviceOutputSettings& b) {
  for (int32_t i = 0; i < MW_AURA_DEVICE_OUTPUT_DEVICE_IDS; ++i)
    if (std::strcmp(a.device_ids[i], b.device_ids[i]) != 0) return false;
  return a.channels == b.channels && a.sampling_rate == b.sampling_rate &&
         a.sample_kind == b.sample_kind;
}

// A whole decimal number, or -1.
int32_t DeviceParseNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return -1;
  for (char ch : text)
    if (ch < '0' || ch > '9') return -1;
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

void DeviceWarnSetting(const char* key, const std::string& value) {
  mwErr_NotifyFormat2(MW_ERR_LEVEL_WARNING,
                      "W2017060640:Audio setting %s=%s is not valid and is ignored.",
                      reinterpret_cast<uintptr_t>(key), reinterpret_cast<uintptr_t>(value.c_str()));
}

}  // namespace

void mwAuraDeviceOutput_DefaultSettings(MwAuraDeviceOutputSettings* settings) {
  if (settings != nullptr) *settings = MwAuraDeviceOutputSettings{};
}

int32_t mwAuraDeviceOutput_ReadSettings(const char* ini_path,
                                        MwAuraDeviceOutputSettings* settings) {
  if (settings == nullptr) return 0;
  mwAuraDeviceOutput_DefaultSettings(settings);
  if (ini_path == nullptr) return 0;
  if (FILE* probe = std::fopen(ini_path, "rb")) {
    std::fclose(probe);
  } else {
    return 0;
  }
  const native::IniFile ini(ini_path);
  constexpr const char* kSection = "Audio";
  for (int32_t i = 0; i < MW_AURA_DEVICE_OUTPUT_DEVICE_IDS; ++i) {
    const std::string key = "device" + std::to_string(i);
    const std::string id = ini.GetString(kSection, key.c_str(), "");
    if (id.size() >= MW_AURA_DEVICE_OUTPUT_ID_BYTES) {
      DeviceWarnSetting(key.c_str(), id);
      continue;
    }
    std::memcpy(settings->device_ids[i], id.c_str(), id.size() + 1);
  }
  const std::string channels = ini.GetString(kSection, "channels", "");
  if (!channels.empty()) {
    const int32_t n = DeviceParseNumber(channels);
    if (DeviceLayoutOfChannels(n) >= 0)
      settings->channels = n;
    else
      DeviceWarnSetting("channels", channels);
  }
  const std::string rate = ini.GetString(kSection, "rate", "");
  if (!rate.empty()) {
    const int32_t n = DeviceParseNumber(rate);
    if (n >= 8000 && n <= 384000)
      settings->sampling_rate = n;
    else
      DeviceWarnSetting("rate", rate);
  }
  const std::string sample = ini.GetString(kSection, "sample", "");
  if (sample == "16")
    settings->sample_kind = MW_AURA_DEVICE_SAMPLE_S16;
  else if (sample == "24")
    settings->sample_kind = MW_AURA_DEVICE_SAMPLE_S24_IN_32;
  else if (sample == "float")
    settings->sample_kind = MW_AURA_DEVICE_SAMPLE_FLOAT;
  else if (!sample.empty())
    DeviceWarnSetting("sample", sample);
  return 1;
}

void mwAuraDeviceOutput_SetSettings(const MwAuraDeviceOutputSettings* settings) {
  MwAuraDeviceOutputSettings next{};
  if (settings != nullptr) {
    next = *settings;
    for (auto& id : next.device_ids) id[MW_AURA_DEVICE_OUTPUT_ID_BYTES - 1] = '\0';
    if (DeviceLayoutOfChannels(next.channels) < 0) next.channels = 0;
    if (next.sampling_rate < 8000 || next.sampling_rate > 384000) next.sampling_rate = 0;
    if (next.sample_kind < MW_AURA_DEVICE_SAMPLE_DEFAULT ||
        next.sample_kind > MW_AURA_DEVICE_SAMPLE_FLOAT)
      next.sample_kind = MW_AURA_DEVICE_SAMPLE_DEFAULT;
  }
  DeviceOutputState& s = DeviceState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (DeviceSameSettings(s.settings, next)) return;
  s.settings = next;
  if (s.initialized) s.settings_changed = true;
}

void mwAuraDeviceOutput_GetSettings(MwAuraDeviceOutputSettings* settings) {
  if (settings == nullptr) return;
  DeviceOutputState& s = DeviceState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  *settings = s.settings;
}

const MwAuraVoiceOutputInterface* mwAuraDeviceOutput_GetInterface() { return &DeviceTable(); }

void mwAuraDeviceOutput_Install(const MwAuraDeviceOutputSettings* settings) {
  mwAuraDeviceOutput_SetSettings(settings);
  mwAuraVoiceOutput_SetDefault(&DeviceTable());
  mwAuraVoiceOutput_SetPseudo(mwAuraPseudoOutput_GetInterface());
}

void mwAuraDeviceOutput_SetDeviceChangeCallback(MwAuraDeviceChangeFunc func, void* user) {
  DeviceOutputState& s = DeviceState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.change_func = func;
  s.change_user = user;
}

int32_t mwAuraDeviceOutput_IsInitialized() {
  DeviceOutputState& s = DeviceState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.initialized ? 1 : 0;
}

int32_t mwAuraDeviceOutput_IsAudioAvailable() {
  DeviceOutputState& s = DeviceState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.initialized) return 0;
  if (s.voice_count > 0) return s.voices[0]->no_device == 0 ? 1 : 0;
  return native::CountAudioOutputDevices() > 0 ? 1 : 0;
}

int32_t mwAuraDeviceOutput_GetReopenCount() {
  DeviceOutputState& s = DeviceState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.reopen_count;
}
