#include "native/audiooutput.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace native {
namespace {

std::mutex g_audio_start_mutex;
int32_t g_audio_starts = 0;  // under g_audio_start_mutex
std::atomic<uint64_t> g_audio_device_changes{0};

// Runs on whichever thread pushes the event (SDL's device detection or the
// event pump), under SDL's watcher lock: it only counts.
int SDLCALL CountAudioDeviceEvent(void*, SDL_Event* event) {
  if ((event->type == SDL_AUDIODEVICEADDED || event->type == SDL_AUDIODEVICEREMOVED) &&
      event->adevice.iscapture == 0)
    g_audio_device_changes.fetch_add(1);
  return 1;
}

SDL_AudioFormat SdlFormatOf(AudioSampleKind kind) {
  switch (kind) {
    case AudioSampleKind::kInt16:
      return AUDIO_S16SYS;
    case AudioSampleKind::kInt24In32:
      return AUDIO_S32SYS;
    default:
      return AUDIO_F32SYS;
  }
}

AudioSampleKind SampleKindOf(SDL_AudioFormat format) {
  if (format == AUDIO_S16SYS) return AudioSampleKind::kInt16;
  if (format == AUDIO_S32SYS) return AudioSampleKind::kInt24In32;
  if (format == AUDIO_F32SYS) return AudioSampleKind::kFloat;
  return AudioSampleKind::kAny;
}

// A device buffer of about 10 ms, a power of two.
Uint16 DeviceBufferFrames(int32_t rate) {
  Uint16 frames = 64;
  while (frames < 4096 && frames * 100 < rate) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

}  // namespace

int32_t AudioSampleBytes(AudioSampleKind kind) {
  switch (kind) {
    case AudioSampleKind::kInt16:
      return 2;
    case AudioSampleKind::kInt24In32:
    case AudioSampleKind::kFloat:
      return 4;
    default:
      return 0;
  }
}

bool StartAudio(std::string* error) {
  std::lock_guard<std::mutex> lock(g_audio_start_mutex);
  if (g_audio_starts == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error != nullptr) *error = SDL_GetError();
      return false;
    }
    SDL_AddEventWatch(CountAudioDeviceEvent, nullptr);
  }
  ++g_audio_starts;
  return true;
}

void StopAudio() {
  std::lock_guard<std::mutex> lock(g_audio_start_mutex);
  if (g_audio_starts == 0) return;
  if (--g_audio_starts > 0) return;
  SDL_DelEventWatch(CountAudioDeviceEvent, nullptr);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int32_t CountAudioOutputDevices() {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return 0;
  const int count = SDL_GetNumAudioDevices(0);
  return count > 0 ? count : 0;
}

bool HasAudioOutputDeviceNamed(const char* name) {
  if (name == nullptr || SDL_WasInit(SDL_INIT_AUDIO) == 0) return false;
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* listed = SDL_GetAudioDeviceName(i, 0);
    if (listed != nullptr && std::strcmp(listed, name) == 0) return true;
  }
  return false;
}

uint64_t AudioDeviceChangeCount() { return g_audio_device_changes.load(); }

AudioStreamId OpenAudioStream(const char* device, const AudioStreamFormat& wanted,
                              AudioStreamFormat* got, std::string* error) {
  SDL_AudioSpec want{};
  want.freq = wanted.rate > 0 ? wanted.rate : 48000;
  want.channels = static_cast<Uint8>(wanted.channels > 0 ? wanted.channels : 2);
  want.format = SdlFormatOf(wanted.sample);
  want.samples = DeviceBufferFrames(want.freq);
  int allowed = 0;
  if (wanted.rate <= 0) allowed |= SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
  if (wanted.channels <= 0) allowed |= SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
  if (wanted.sample == AudioSampleKind::kAny) allowed |= SDL_AUDIO_ALLOW_FORMAT_CHANGE;
  const char* name = device != nullptr && device[0] != '\0' ? device : nullptr;
  // A device whose own choice is a format this layer does not write (or
  // more than eight channels) is opened again with SDL converting from ours.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, &want, &have, allowed);
    if (id == 0) {
      if (error != nullptr) *error = SDL_GetError();
      return 0;
    }
    const AudioSampleKind kind = SampleKindOf(have.format);
    if (kind != AudioSampleKind::kAny && have.channels >= 1 && have.channels <= 8 &&
        have.freq > 0) {
      if (got != nullptr) *got = AudioStreamFormat{have.freq, have.channels, kind};
      return id;
    }
    SDL_CloseAudioDevice(id);
    allowed &= ~(SDL_AUDIO_ALLOW_FORMAT_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  }
  if (error != nullptr) *error = "the device offers no format this program can write";
  return 0;
}

void CloseAudioStream(AudioStreamId stream) {
  if (stream != 0) SDL_CloseAudioDevice(stream);
}

void SetAudioStreamPlaying(AudioStreamId stream, bool playing) {
  if (stream != 0) SDL_PauseAudioDevice(stream, playing ? 0 : 1);
}

bool QueueAudioStream(AudioStreamId stream, const void* data, uint32_t bytes, std::string* error) {
  if (stream == 0) return false;
  if (SDL_QueueAudio(stream, data, bytes) == 0) return true;
  if (error != nullptr) *error = SDL_GetError();
  return false;
}

uint32_t AudioStreamQueuedBytes(AudioStreamId stream) {
  return stream != 0 ? SDL_GetQueuedAudioSize(stream) : 0;
}

void ClearAudioStream(AudioStreamId stream) {
  if (stream != 0) SDL_ClearQueuedAudio(stream);
}

bool IsAudioStreamLost(AudioStreamId stream) {
  return stream != 0 && SDL_GetAudioDeviceStatus(stream) == SDL_AUDIO_STOPPED;
}

}  // namespace native
