#include "native/audiooutput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace native {
namespace {

// SDL_AUDIODRIVER for one test, restored afterwards.
class AudioDriver {
 public:
  explicit AudioDriver(const char* name) {
    if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old;
    setenv("SDL_AUDIODRIVER", name, 1);
  }
  ~AudioDriver() {
    if (old_)
      setenv("SDL_AUDIODRIVER", old_->c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
  }

 private:
  std::optional<std::string> old_;
};

void PushDeviceEvent(Uint32 type, Uint8 capture) {
  SDL_Event event{};
  event.type = type;
  event.adevice.iscapture = capture;
  SDL_PushEvent(&event);
}

TEST(AudioOutputTest, StartsCountedListsDevicesAndCountsOutputDeviceChanges) {
  AudioDriver driver("dummy");
  std::string error;
  ASSERT_TRUE(StartAudio(&error)) << error;
  ASSERT_TRUE(StartAudio(&error));
  StopAudio();
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "one start still stands";
  ASSERT_GE(CountAudioOutputDevices(), 1);
  EXPECT_TRUE(HasAudioOutputDeviceNamed(SDL_GetAudioDeviceName(0, 0)));
  EXPECT_FALSE(HasAudioOutputDeviceNamed("No Such Device"));
  EXPECT_FALSE(HasAudioOutputDeviceNamed(nullptr));

  const uint64_t before = AudioDeviceChangeCount();
  PushDeviceEvent(SDL_AUDIODEVICEADDED, 0);
  PushDeviceEvent(SDL_AUDIODEVICEADDED, 1);  // a microphone is no output
  PushDeviceEvent(SDL_AUDIODEVICEREMOVED, 0);
  EXPECT_EQ(AudioDeviceChangeCount(), before + 2);
  SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
  StopAudio();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  PushDeviceEvent(SDL_AUDIODEVICEADDED, 0);
  EXPECT_EQ(AudioDeviceChangeCount(), before + 2) << "not counted while stopped";
  SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
  StopAudio();  // one stop too many does nothing
}

TEST(AudioOutputTest, StreamTakesTheFormatAskedForAndQueuesFrames) {
  AudioDriver driver("dummy");
  ASSERT_TRUE(StartAudio(nullptr));
  for (const AudioStreamFormat& wanted : {AudioStreamFormat{44100, 6, AudioSampleKind::kInt16},
                                          AudioStreamFormat{96000, 1, AudioSampleKind::kInt24In32},
                                          AudioStreamFormat{48000, 8, AudioSampleKind::kFloat}}) {
    AudioStreamFormat got;
    std::string error;
    const AudioStreamId stream = OpenAudioStream(nullptr, wanted, &got, &error);
    ASSERT_NE(stream, 0u) << error;
    EXPECT_EQ(got.rate, wanted.rate);
    EXPECT_EQ(got.channels, wanted.channels);
    EXPECT_EQ(got.sample, wanted.sample);
    const std::vector<uint8_t> frames(
        static_cast<size_t>(100 * got.channels * AudioSampleBytes(got.sample)));
    ASSERT_TRUE(
        QueueAudioStream(stream, frames.data(), static_cast<uint32_t>(frames.size()), &error))
        << error;
    EXPECT_EQ(AudioStreamQueuedBytes(stream), frames.size()) << "paused: nothing taken";
    EXPECT_FALSE(IsAudioStreamLost(stream));
    ClearAudioStream(stream);
    EXPECT_EQ(AudioStreamQueuedBytes(stream), 0u);
    CloseAudioStream(stream);
  }
  // The device's own choice is always a format the caller can write.
  AudioStreamFormat got;
  const AudioStreamId stream = OpenAudioStream("", AudioStreamFormat{}, &got, nullptr);
  ASSERT_NE(stream, 0u);
  EXPECT_GE(got.channels, 1);
  EXPECT_LE(got.channels, 8);
  EXPECT_GT(got.rate, 0);
  EXPECT_GT(AudioSampleBytes(got.sample), 0);
  CloseAudioStream(stream);
  CloseAudioStream(0);
  EXPECT_EQ(AudioStreamQueuedBytes(0), 0u);
  EXPECT_FALSE(IsAudioStreamLost(0));
  StopAudio();
}

TEST(AudioOutputTest, ADriverThatCannotStartGivesSdlsReason) {
  AudioDriver driver("no-such-driver");
  std::string error;
  EXPECT_FALSE(StartAudio(&error));
  EXPECT_NE(error.find("no-such-driver"), std::string::npos) << error;
  EXPECT_EQ(CountAudioOutputDevices(), 0);
}

}  // namespace
}  // namespace native
