#pragma once
// Audio output streams on the system's audio devices (SDL audio underneath).
//
// The audio layer is started and stopped by counted calls; while it runs it
// counts the output devices the system adds and removes. A stream is one
// opened output device fed by queueing interleaved sample frames: the
// device's own thread takes them from the queue at its pace and plays
// silence when the queue runs dry, so a producer never waits on it and the
// device thread never calls back into the caller.
//
// Threads: calls on one stream must not overlap (the caller serialises
// them); the start/stop count and the device-change count may be used from
// any thread.
#include <cstdint>
#include <string>

namespace native {

// Sample kinds of a stream: 16-bit integer, 24 significant bits in a 32-bit
// integer (the low byte zero), 32-bit float; kAny lets the device choose.
enum class AudioSampleKind : int32_t { kAny = 0, kInt16 = 1, kInt24In32 = 2, kFloat = 3 };

struct AudioStreamFormat {
  int32_t rate = 0;      // Hz; 0 lets the device choose
  int32_t channels = 0;  // 0 lets the device choose
  AudioSampleKind sample = AudioSampleKind::kAny;
};

// Bytes of one sample of a kind (0 for kAny).
int32_t AudioSampleBytes(AudioSampleKind kind);

// Starts the audio layer (counted). False, with the system's reason in
// *error, when no audio driver can start.
bool StartAudio(std::string* error);
// Stops it when the last start is undone.
void StopAudio();
// Output devices the system lists now (0 when the layer is not started).
int32_t CountAudioOutputDevices();
// True when an output device of that name is listed.
bool HasAudioOutputDeviceNamed(const char* name);
// Output devices added or removed since the program started (never goes
// back; a change of the count means the device list changed).
uint64_t AudioDeviceChangeCount();

// An open output stream; 0 is none.
using AudioStreamId = uint32_t;

// Opens the named device (null or empty: the system's default device),
// paused and with an empty queue. Values of `wanted` left 0 (kAny) are the
// device's choice; the stream's actual format goes to *got, always with
// 1..8 channels and a sample kind other than kAny. 0 with the reason in
// *error when the device cannot be opened.
AudioStreamId OpenAudioStream(const char* device, const AudioStreamFormat& wanted,
                              AudioStreamFormat* got, std::string* error);
// Closes the stream and drops its queue; 0 does nothing.
void CloseAudioStream(AudioStreamId stream);
// Plays or pauses (a paused stream keeps its queue).
void SetAudioStreamPlaying(AudioStreamId stream, bool playing);
// Appends frames to the queue; false with the reason in *error.
bool QueueAudioStream(AudioStreamId stream, const void* data, uint32_t bytes, std::string* error);
// Bytes in the queue not yet taken by the device.
uint32_t AudioStreamQueuedBytes(AudioStreamId stream);
// Drops the queue.
void ClearAudioStream(AudioStreamId stream);
// True when the stream's device has gone (unplugged, or its driver failed):
// the stream then plays nothing until it is closed.
bool IsAudioStreamLost(AudioStreamId stream);

}  // namespace native
