#include "middleware/mware/aura/lowlevel/mwaura_device_output.h"
#include "native/testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/lowlevel/mwaura_pseudo_output.h"
#include "middleware/mware/aura/mxr/mwmxr_renderer.h"
#include "middleware/mware/aura/testsupport/homedpacket.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace mwaura_device_output_test {

using Clock = std::chrono::steady_clock;
constexpr float kFold = 0.70794576f;
constexpr double kAmplitude = 0.25;

// Source channel c carries a tone of this frequency: whole periods in any
// window of a multiple of 20 ms.
double ToneHz(int32_t c) { return 250.0 + 250.0 * c; }

// Sets an environment variable for the test's lifetime and restores it.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

using native::testsupport::TempFolder;

MwAuraDeviceOutputSettings Settings(int32_t channels, int32_t rate, int32_t sample) {
  MwAuraDeviceOutputSettings s;
  mwAuraDeviceOutput_DefaultSettings(&s);
  s.channels = channels;
  s.sampling_rate = rate;
  s.sample_kind = sample;
  return s;
}

using Packet = mwtest::HomedPacket;

std::vector<std::vector<float>> Tones(int32_t channels, int32_t rate, double seconds) {
  std::vector<std::vector<float>> out(static_cast<size_t>(channels));
  const auto n = static_cast<size_t>(rate * seconds);
  for (int32_t c = 0; c < channels; ++c)
    for (size_t i = 0; i < n; ++i)
      out[static_cast<size_t>(c)].push_back(static_cast<float>(
          kAmplitude * std::sin(2.0 * M_PI * ToneHz(c) * static_cast<double>(i) / rate)));
  return out;
}

// The frames of a raw device file, per channel, as floats.
std::vector<std::vector<float>> ReadDeviceFile(const std::string& path, int32_t channels,
                                               int32_t sample) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t width = sample == MW_AURA_DEVICE_SAMPLE_S16 ? 2 : 4;
  const size_t frames = bytes.size() / (width * static_cast<size_t>(channels));
  std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(frames));
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c) {
      const char* at = bytes.data() + (f * static_cast<size_t>(channels) + c) * width;
      float value = 0.0f;
      if (sample == MW_AURA_DEVICE_SAMPLE_S16) {
        int16_t v;
        std::memcpy(&v, at, 2);
        value = static_cast<float>(v) / 32768.0f;
      } else if (sample == MW_AURA_DEVICE_SAMPLE_S24_IN_32) {
        int32_t v;
        std::memcpy(&v, at, 4);
        EXPECT_EQ(v & 0xFF, 0) << "24 significant bits";
        value = static_cast<float>(v) / 2147483648.0f;
      } else {
        std::memcpy(&value, at, 4);
      }
      out[c][f] = value;
    }
  return out;
}

// Levels of every source tone in every device channel, measured over the
// 100 ms window (stepped by 20 ms) where the reference tone is strongest, so
// a moment a loaded machine let the device run dry does not count.
std::vector<std::vector<double>> MeasureLevels(const std::vector<std::vector<float>>& device,
                                               int32_t rate, int32_t source_channels,
                                               int32_t reference_channel, double reference_hz) {
  const auto window = static_cast<size_t>(rate / 10);
  const auto step = static_cast<size_t>(rate / 50);
  const std::vector<float>& ref = device[static_cast<size_t>(reference_channel)];
  size_t best = 0;
  double best_level = -1;
  for (size_t at = 0; at + window <= ref.size(); at += step) {
    const double level = mwtest::GoertzelLevel(ref.data() + at, window, reference_hz, rate);
    if (level > best_level) {
      best_level = level;
      best = at;
    }
  }
  std::vector<std::vector<double>> levels(device.size());
  for (size_t d = 0; d < device.size(); ++d)
    for (int32_t c = 0; c < source_channels; ++c)
      levels[d].push_back(mwtest::GoertzelLevel(device[d].data() + best, window, ToneHz(c), rate));
  return levels;
}

void WaitFor(const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

class AuraDeviceOutputTest : public ::testing::Test {
 protected:
  void TearDown() override {
    mwAuraDeviceOutput_SetSettings(nullptr);
    mwAuraDeviceOutput_SetDeviceChangeCallback(nullptr, nullptr);
    mwAuraVoiceOutput_SetDefault(nullptr);
    mwAuraVoiceOutput_SetPseudo(mwAuraPseudoOutput_GetInterface());
  }
  const MwAuraVoiceOutputInterface* out_ = mwAuraDeviceOutput_GetInterface();
  TempFolder temp_;
};

// One tone per source channel played straight through the output onto the
// disk driver's file; the file's channels must hold the tones at the levels
// the fold-down, reorder and conversion give.
struct FormatCase {
  const char* name;
  int32_t device_channels;
  int32_t device_rate;
  int32_t sample;
  int32_t source_channels;
  // gains[d][c]: source tone c in device channel d (unlisted: silent).
  std::vector<std::vector<float>> gains;
};

TEST_F(AuraDeviceOutputTest, RendersTonesThroughTheDiskDriverIntoEveryDeviceFormat) {
  const float g = kFold;
  const std::vector<FormatCase> cases = {
      {"float stereo", 2, 48000, MW_AURA_DEVICE_SAMPLE_FLOAT, 2, {{1, 0}, {0, 1}}},
      {"16-bit stereo at 44.1 kHz, resampled",
       2,
       44100,
       MW_AURA_DEVICE_SAMPLE_S16,
       2,
       {{1, 0}, {0, 1}}},
      {"stereo unchanged on 5.1, 24 in 32",
       6,
       48000,
       MW_AURA_DEVICE_SAMPLE_S24_IN_32,
       2,
       {{1, 0}, {0, 1}, {}, {}, {}, {}}},
      {"stereo on mono", 1, 48000, MW_AURA_DEVICE_SAMPLE_FLOAT, 2, {{g, g}}},
      {"mono on both fronts of quad", 4, 48000, MW_AURA_DEVICE_SAMPLE_S16, 1, {{1}, {1}, {}, {}}},
      {"5.1 folded to stereo, LFE dropped",
       2,
       48000,
       MW_AURA_DEVICE_SAMPLE_FLOAT,
       6,
       {{1, 0, g, 0, g, 0}, {0, 1, g, 0, 0, g}}},
      {"7.1 reordered, backs and sides swapped",
       8,
       48000,
       MW_AURA_DEVICE_SAMPLE_S16,
       8,
       {{1, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 0, 0, 0, 0, 0, 0},
        {0, 0, 1, 0, 0, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 1, 0},
        {0, 0, 0, 0, 0, 0, 0, 1},
        {0, 0, 0, 0, 1, 0, 0, 0},
        {0, 0, 0, 0, 0, 1, 0, 0}}},
      {"5.1 on 7.1: surrounds on the sides, backs silent",
       8,
       48000,
       MW_AURA_DEVICE_SAMPLE_FLOAT,
       6,
       {{1, 0, 0, 0, 0, 0},
        {0, 1, 0, 0, 0, 0},
        {0, 0, 1, 0, 0, 0},
        {0, 0, 0, 1, 0, 0},
        {},
        {},
        {0, 0, 0, 0, 1, 0},
        {0, 0, 0, 0, 0, 1}}},
  };
  EnvVar driver("SDL_AUDIODRIVER", "disk");
  for (const FormatCase& fc : cases) {
    SCOPED_TRACE(fc.name);
    const std::string file = temp_ / ("case" + std::to_string(&fc - cases.data()));
    EnvVar disk_file("SDL_DISKAUDIOFILE", file);
    const MwAuraDeviceOutputSettings settings =
        Settings(fc.device_channels, fc.device_rate, fc.sample);
    mwAuraDeviceOutput_SetSettings(&settings);
    const MwAuraVoiceOutputConfig output_config{60, 0};
    ASSERT_EQ(out_->initialize(&output_config, nullptr, 0), 1);
    // A slow server (10 Hz) lets the device queue hold 400 ms, so a loaded
    // machine does not starve the device while the test feeds it.
    const MwAuraVoiceConfig config{10, fc.source_channels, 48000, 0, 0, nullptr};
    std::vector<uint8_t> work(static_cast<size_t>(out_->calculate_voice_work_size(&config)) + 7);
    void* voice =
        out_->create_voice(&config, work.data() + 7, static_cast<int32_t>(work.size()) - 7);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(out_->set_format(voice, fc.source_channels, 48000, nullptr), 1);
    out_->set_frequency(voice, 48000.0f);
    EXPECT_EQ(mwAuraVoice_LayoutChannels(out_->speaker_layout(voice)), fc.device_channels);

    // Blocks of 1024 frames (more than a piece) as fast as they are taken.
    const std::vector<std::vector<float>> signal = Tones(fc.source_channels, 48000, 0.6);
    std::deque<Packet> packets;
    for (size_t from = 0; from + 1024 <= signal[0].size(); from += 1024)
      packets.emplace_back(signal, from, 1024);
    bool started = false;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (Packet& p : packets) {
      while (out_->put_block(voice, &p.block) != nullptr && Clock::now() < deadline) {
        if (!started) {
          out_->start(voice);
          started = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        out_->update(voice);
      }
    }
    if (!started) out_->start(voice);
    out_->end_of_data(voice);
    WaitFor(
        [&] {
          out_->update(voice);
          return out_->is_active(voice) == 0;
        },
        20.0);
    EXPECT_EQ(out_->is_active(voice), 0) << "drained";
    for (const Packet& p : packets) EXPECT_TRUE(p.home_again());
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the device's own buffer
    out_->destroy_voice(voice);
    out_->finalize();

    const std::vector<std::vector<float>> device =
        ReadDeviceFile(file, fc.device_channels, fc.sample);
    ASSERT_GT(device[0].size(), static_cast<size_t>(fc.device_rate / 2));
    const std::vector<std::vector<double>> levels = MeasureLevels(
        device, fc.device_rate, fc.source_channels, 0, ToneHz(fc.gains[0][0] != 0 ? 0 : 1));
    for (int32_t d = 0; d < fc.device_channels; ++d)
      for (int32_t c = 0; c < fc.source_channels; ++c) {
        const std::vector<float>& row = fc.gains[static_cast<size_t>(d)];
        const double expected =
            kAmplitude * (static_cast<size_t>(c) < row.size() ? row[static_cast<size_t>(c)] : 0.0);
        EXPECT_NEAR(levels[static_cast<size_t>(d)][static_cast<size_t>(c)], expected, 0.006)
            << "device channel " << d << ", source tone " << c;
      }
  }
}

// Decoded blocks as a decoder offers them to a voice: queue 0 free, 1 ready.
class BlockSource {
 public:
  explicit BlockSource(const std::vector<std::vector<float>>& signal) {
    mwAuraBlockQueue_Init(&queues_);
    const size_t length = signal[0].size();
    for (size_t from = 0; from < length; from += 1024) {
      const auto n = static_cast<int32_t>(std::min<size_t>(1024, length - from));
      packets_.emplace_back(signal, from, n);
      MwAuraBlock& b = packets_.back().block;
      mwAuraBlock_SetHome(&b, &queues_, 0);
      b.flags = from + 1024 >= length ? MW_AURA_VOICE_BLOCK_END : 0;
      mwAuraBlockQueue_Append(&queues_, 1, &b);
    }
  }
  MwAuraBlockQueue* queues() { return &queues_; }

 private:
  MwAuraBlockQueue queues_{};
  std::deque<Packet> packets_;
};

// The game's road: an MXR rack mixes a voice and renders its master into
// the device output of slot 1, stepped by the voice server.
TEST_F(AuraDeviceOutputTest, MxrRackMixReachesTheDeviceFile) {
  EnvVar driver("SDL_AUDIODRIVER", "disk");
  const std::string file = temp_ / "rack";
  EnvVar disk_file("SDL_DISKAUDIOFILE", file);
  const MwAuraDeviceOutputSettings settings = Settings(2, 48000, MW_AURA_DEVICE_SAMPLE_S16);
  mwAuraDeviceOutput_Install(&settings);
  const MwAuraVoiceLibraryConfig layer{60, 8, 0};
  std::vector<uint8_t> layer_work(
      static_cast<size_t>(mwAuraVoice_CalculateLibraryWorkSize(&layer)));
  ASSERT_EQ(
      mwAuraVoice_Initialize(&layer, layer_work.data(), static_cast<int32_t>(layer_work.size())),
      MW_RESULT_OK);
  EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_DEFAULT), out_);
  const MxrRendererConfig rack{1, 0, 0, MxrRackConfig{60.0f, 8, 2, 48000, 1, 0, 0}};
  std::vector<uint8_t> mxr_work(static_cast<size_t>(mwAuraMxr_CalculateWorkSize(&rack)));
  ASSERT_EQ(mwAuraMxr_Initialize(&rack, mxr_work.data(), static_cast<int32_t>(mxr_work.size())), 1);
  EXPECT_EQ(mwAuraDeviceOutput_IsAudioAvailable(), 1);

  BlockSource source(Tones(2, 48000, 0.8));
  const MwAuraVoiceConfig config{60, 2, 48000, 0, 0, nullptr};
  std::vector<uint8_t> voice_work(
      static_cast<size_t>(mwAuraVoice_CalculateWorkSize(MW_AURA_VOICE_OUTPUT_MXR, &config)));
  MwAuraVoice* voice = mwAuraVoice_Create(MW_AURA_VOICE_OUTPUT_MXR, &config, voice_work.data(),
                                          static_cast<int32_t>(voice_work.size()));
  ASSERT_NE(voice, nullptr);
  mwAuraVoice_SetSource(voice, source.queues());
  mwAuraVoice_SetDefaultLevels(voice, 2);
  ASSERT_EQ(mwAuraVoice_SetFormat(voice, 2, 48000, nullptr), MW_RESULT_OK);
  mwAuraVoice_RequestStart(voice);
  // Steps faster than 60 Hz: the output refuses what its device cannot
  // take yet, so the device sets the pace.
  WaitFor(
      [&] {
        mwAuraVoice_ExecuteServer();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        return mwAuraVoice_GetStatus(voice) == MW_AURA_VOICE_STATUS_PLAY_END;
      },
      20.0);
  EXPECT_EQ(mwAuraVoice_GetStatus(voice), MW_AURA_VOICE_STATUS_PLAY_END);
  for (int i = 0; i < 20; ++i) {  // the tail leaves the device queue
    mwAuraVoice_ExecuteServer();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  mwAuraVoice_Destroy(voice);
  mwAuraMxr_Finalize();
  mwAuraVoice_Finalize();
  for (int32_t s = 1; s <= MW_AURA_VOICE_OUTPUT_SLOTS; ++s) mwAuraVoiceOutput_Register(s, nullptr);

  const std::vector<std::vector<float>> device = ReadDeviceFile(file, 2, MW_AURA_DEVICE_SAMPLE_S16);
  const std::vector<std::vector<double>> levels = MeasureLevels(device, 48000, 2, 0, ToneHz(0));
  EXPECT_NEAR(levels[0][0], kAmplitude, 0.01);
  EXPECT_NEAR(levels[1][1], kAmplitude, 0.01);
  EXPECT_LT(levels[0][1], 0.003);
  EXPECT_LT(levels[1][0], 0.003);
}

// A settings change reopens the device at the next server step; the
// playing voice plays on, now in the new device format and file.
TEST_F(AuraDeviceOutputTest, SettingsChangeReopensTheDeviceAndThePlayingVoicePlaysOn) {
  EnvVar driver("SDL_AUDIODRIVER", "disk");
  EnvVar disk_file("SDL_DISKAUDIOFILE", temp_ / "before");
  const MwAuraDeviceOutputSettings before = Settings(2, 48000, MW_AURA_DEVICE_SAMPLE_FLOAT);
  mwAuraDeviceOutput_SetSettings(&before);
  int32_t changes = 0;
  mwAuraDeviceOutput_SetDeviceChangeCallback([](void* n) { ++*static_cast<int32_t*>(n); },
                                             &changes);
  const MwAuraVoiceOutputConfig output_config{60, 0};
  ASSERT_EQ(out_->initialize(&output_config, nullptr, 0), 1);
  const MwAuraVoiceConfig config{10, 2, 48000, 0, /*device index*/ 0, nullptr};
  std::vector<uint8_t> work(static_cast<size_t>(out_->calculate_voice_work_size(&config)));
  void* voice = out_->create_voice(&config, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(voice, nullptr);
  ASSERT_EQ(out_->set_format(voice, 2, 48000, nullptr), 1);
  EXPECT_EQ(out_->speaker_layout(voice), 1);
  out_->start(voice);

  const std::vector<std::vector<float>> signal = Tones(2, 48000, 1.6);
  std::deque<Packet> packets;
  for (size_t from = 0; from + 1024 <= signal[0].size(); from += 1024)
    packets.emplace_back(signal, from, 1024);
  mwtest::ErrorCapture errors;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (size_t i = 0; i < packets.size(); ++i) {
    if (i == 42) {  // 0.9 s given
      // Half-way: device 0 is named (absent: the default device serves) and
      // the format becomes 5.1 at 44.1 kHz, written to another file.
      EnvVar later_file("SDL_DISKAUDIOFILE", temp_ / "after");
      MwAuraDeviceOutputSettings after = Settings(6, 44100, MW_AURA_DEVICE_SAMPLE_S16);
      std::strcpy(after.device_ids[0], "No Such Device");
      mwAuraDeviceOutput_SetSettings(&after);
      EXPECT_EQ(changes, 0) << "not before the server step";
      out_->begin_server();
      EXPECT_EQ(changes, 1);
      EXPECT_EQ(mwAuraDeviceOutput_GetReopenCount(), 1);
      EXPECT_EQ(out_->speaker_layout(voice), 4);
      EXPECT_EQ(out_->is_active(voice), 1) << "plays on";
      EXPECT_TRUE(
          errors.Has("W2017112799:Specified device not found. Default Device is used "
                     "instead. (No Such Device)"))
          << errors.Dump();
      out_->begin_server();
      EXPECT_EQ(changes, 1) << "nothing changed since";
    }
    while (out_->put_block(voice, &packets[i].block) != nullptr && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      out_->update(voice);
    }
  }
  out_->end_of_data(voice);
  WaitFor(
      [&] {
        out_->update(voice);
        return out_->is_active(voice) == 0;
      },
      20.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  out_->destroy_voice(voice);
  out_->finalize();

  const std::vector<std::vector<double>> first = MeasureLevels(
      ReadDeviceFile(temp_ / "before", 2, MW_AURA_DEVICE_SAMPLE_FLOAT), 48000, 2, 0, ToneHz(0));
  EXPECT_NEAR(first[0][0], kAmplitude, 0.006);
  EXPECT_NEAR(first[1][1], kAmplitude, 0.006);
  const std::vector<std::vector<float>> later =
      ReadDeviceFile(temp_ / "after", 6, MW_AURA_DEVICE_SAMPLE_S16);
  ASSERT_GT(later[0].size(), 44100u / 4);
  const std::vector<std::vector<double>> second = MeasureLevels(later, 44100, 2, 0, ToneHz(0));
  EXPECT_NEAR(second[0][0], kAmplitude, 0.006);
  EXPECT_NEAR(second[1][1], kAmplitude, 0.006);
  EXPECT_LT(second[4][0] + second[5][1], 0.003) << "surrounds stay silent";
}

// Queues stay bounded: four packets held, four server periods on the
// device; a packet refused comes back untouched, and a stop hands back
// every held packet.
TEST_F(AuraDeviceOutputTest, HoldsFourPacketsAtMostAndHandsThemBackOnStop) {
  EnvVar driver("SDL_AUDIODRIVER", "dummy");
  const MwAuraVoiceOutputConfig output_config{60, 0};
  ASSERT_EQ(out_->initialize(&output_config, nullptr, 0), 1);
  const MwAuraVoiceConfig config{60, 2, 48000, 0, 0, nullptr};
  std::vector<uint8_t> work(static_cast<size_t>(out_->calculate_voice_work_size(&config)));
  void* voice = out_->create_voice(&config, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(voice, nullptr);
  ASSERT_EQ(out_->set_format(voice, 2, 48000, nullptr), 1);
  const MwAuraDeviceOutputSettings none = Settings(2, 48000, MW_AURA_DEVICE_SAMPLE_FLOAT);
  mwAuraDeviceOutput_SetSettings(&none);
  out_->begin_server();  // reopened at a known 48 kHz

  // Not started: the device takes nothing, so 3200 frames (four periods at
  // 60 Hz) go to the device queue and four packets wait.
  const std::vector<std::vector<float>> signal = Tones(2, 48000, 0.5);
  std::deque<Packet> packets;
  for (size_t from = 0; from + 1024 <= signal[0].size(); from += 1024)
    packets.emplace_back(signal, from, 1024);
  size_t taken = 0;
  while (taken < packets.size() && out_->put_block(voice, &packets[taken].block) == nullptr)
    ++taken;
  ASSERT_LT(taken, packets.size());
  EXPECT_EQ(taken, 3u + 4u) << "three packets to the device, four held";
  EXPECT_EQ(packets[taken].block.remaining, 1024 * 4) << "refused untouched";
  EXPECT_EQ(out_->buffered_samples(voice), 3200 + (4 * 1024 - 128)) << "queued + held";

  mwtest::ErrorCapture errors;
  out_->set_frequency(voice, std::nanf(""));
  out_->set_frequency(voice, 1e9f);
  EXPECT_EQ(errors.Count("E2017060632:Specified sampling rate is not available."), 2)
      << errors.Dump();

  out_->stop(voice);
  for (size_t i = 0; i < taken; ++i) EXPECT_TRUE(packets[i].home_again()) << i;
  EXPECT_EQ(out_->buffered_samples(voice), 0);

  // At 1 Hz one source frame is more than the device queue ever takes: the
  // excess is dropped and the voice plays on rather than stalling.
  out_->set_frequency(voice, 1.0f);
  out_->start(voice);
  Packet slow(signal, 0, 4);
  EXPECT_EQ(out_->put_block(voice, &slow.block), nullptr);
  WaitFor(
      [&] {
        out_->update(voice);
        return slow.home_again();
      },
      20.0);
  EXPECT_TRUE(slow.home_again());
  out_->stop(voice);
  out_->destroy_voice(voice);
  out_->finalize();
}

// Without SDL audio the pseudo output takes slot 1 and time runs on; a
// device that cannot be opened swallows its data.
TEST_F(AuraDeviceOutputTest, FallsBackToThePseudoOutputWhenAudioCannotStart) {
  {
    EnvVar driver("SDL_AUDIODRIVER", "no-such-driver");
    mwtest::ErrorCapture errors;
    mwAuraDeviceOutput_Install(nullptr);
    const MwAuraVoiceLibraryConfig layer{60, 8, 0};
    std::vector<uint8_t> work(static_cast<size_t>(mwAuraVoice_CalculateLibraryWorkSize(&layer)));
    ASSERT_EQ(mwAuraVoice_Initialize(&layer, work.data(), static_cast<int32_t>(work.size())),
              MW_RESULT_OK);
    EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_DEFAULT),
              mwAuraPseudoOutput_GetInterface());
    EXPECT_TRUE(errors.Has("E2017060724:Failed to create instance of DeviceEnumerator. ("))
        << errors.Dump();
    EXPECT_TRUE(errors.Has(
        "W2017060601:WASAPI is not available. Aura library operates without sound output."));
    EXPECT_EQ(mwAuraDeviceOutput_IsInitialized(), 0);
    EXPECT_EQ(mwAuraDeviceOutput_IsAudioAvailable(), 0);
    mwAuraVoice_Finalize();
  }
  {
    EnvVar driver("SDL_AUDIODRIVER", "disk");
    EnvVar disk_file("SDL_DISKAUDIOFILE", temp_ / "missing/folder/file");
    mwtest::ErrorCapture errors;
    const MwAuraVoiceOutputConfig output_config{60, 0};
    ASSERT_EQ(out_->initialize(&output_config, nullptr, 0), 1);
    const MwAuraVoiceConfig config{60, 2, 48000, 0, 0, nullptr};
    std::vector<uint8_t> work(static_cast<size_t>(out_->calculate_voice_work_size(&config)));
    void* voice = out_->create_voice(&config, work.data(), static_cast<int32_t>(work.size()));
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(
        errors.Has("W2017060605:Audio device not found. Aura library operates "
                   "without sound output. ("))
        << errors.Dump();
    EXPECT_EQ(mwAuraDeviceOutput_IsAudioAvailable(), 0);
    out_->start(voice);
    const std::vector<std::vector<float>> signal = Tones(2, 48000, 0.1);
    Packet p(signal, 0, 4096);
    EXPECT_EQ(out_->put_block(voice, &p.block), nullptr);
    EXPECT_TRUE(p.home_again()) << "swallowed at once";
    out_->destroy_voice(voice);
    out_->finalize();
  }
}

TEST_F(AuraDeviceOutputTest, ReadsTheAudioSectionOfTheSettingsFile) {
  const std::string path = temp_ / "config.ini";
  MwAuraDeviceOutputSettings s;
  EXPECT_EQ(mwAuraDeviceOutput_ReadSettings(path.c_str(), &s), 0) << "no file: the defaults";
  EXPECT_EQ(s.channels, 0);
  {
    std::ofstream ini(path);
    ini << "[Window]\nx=10\n[Audio]\ndevice0=Built-in Audio Analog Stereo\ndevice3= USB DAC \n"
           "channels=6\nrate=44100\nsample=24\n";
  }
  ASSERT_EQ(mwAuraDeviceOutput_ReadSettings(path.c_str(), &s), 1);
  EXPECT_STREQ(s.device_ids[0], "Built-in Audio Analog Stereo");
  EXPECT_STREQ(s.device_ids[1], "");
  EXPECT_STREQ(s.device_ids[3], "USB DAC");
  EXPECT_EQ(s.channels, 6);
  EXPECT_EQ(s.sampling_rate, 44100);
  EXPECT_EQ(s.sample_kind, MW_AURA_DEVICE_SAMPLE_S24_IN_32);

  {
    std::ofstream ini(path);
    ini << "[Audio]\ndevice1=" << std::string(300, 'x') << "\nchannels=7\nrate=48k\nsample=8\n"
        << "[Other]\nchannels=2\n";
  }
  mwtest::ErrorCapture errors;
  ASSERT_EQ(mwAuraDeviceOutput_ReadSettings(path.c_str(), &s), 1);
  EXPECT_STREQ(s.device_ids[1], "") << "too long for a device name";
  EXPECT_EQ(s.channels, 0);
  EXPECT_EQ(s.sampling_rate, 0);
  EXPECT_EQ(s.sample_kind, MW_AURA_DEVICE_SAMPLE_DEFAULT);
  EXPECT_TRUE(errors.Has("W2017060640:Audio setting channels=7 is not valid and is ignored."));
  EXPECT_TRUE(errors.Has("W2017060640:Audio setting rate=48k is not valid and is ignored."));
  EXPECT_TRUE(errors.Has("W2017060640:Audio setting sample=8 is not valid and is ignored."));
}

}  // namespace mwaura_device_output_test
