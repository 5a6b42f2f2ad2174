#include "middleware/mware/aura/lowlevel/mwaura_voice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/lowlevel/mwaura_decoder.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_pseudo_output.h"
#include "middleware/mware/aura/testsupport/capturevoice.h"
#include "middleware/mware/aura/testsupport/fakeaura.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace mwaura_voice_test {

static_assert(MW_AURA_VOICE_BLOCK_END == MW_AURA_BLOCK_FLAG_END, "voices end where decoders do");

constexpr float kM3 = 0.70794576f;
constexpr float kM6 = 0.5011872f;
constexpr float kM9 = 0.35481337f;

// Declared behind the outputs and work of a test (so it runs first), leaves
// the voice layer's globals as it found them: no slots, no default output,
// the built-in pseudo output, the layer finalised.
struct VoiceGlobalsGuard {
  ~VoiceGlobalsGuard() {
    mwAuraVoice_Finalize();
    for (int32_t s = 1; s <= MW_AURA_VOICE_OUTPUT_SLOTS; ++s)
      mwAuraVoiceOutput_Register(s, nullptr);
    mwAuraVoiceOutput_SetDefault(nullptr);
    mwAuraVoiceOutput_SetPseudo(mwAuraPseudoOutput_GetInterface());
  }
};

// Brings the voice layer up with a capture as the default output.
int32_t StartLayer(const mwtest::CaptureVoiceOutput& output, std::vector<uint8_t>& work,
                   int32_t voice_count = 4) {
  mwAuraVoiceOutput_SetDefault(output.Interface());
  const MwAuraVoiceLibraryConfig config{60, voice_count, 7};
  const int32_t size = mwAuraVoice_CalculateLibraryWorkSize(&config);
  if (size < 0) return size;
  work.assign(static_cast<size_t>(size), 0);
  return mwAuraVoice_Initialize(&config, work.data(), size);
}

// What a decoder's output side looks like to a voice: a queue set whose
// queue 0 holds the free blocks and queue 1 the ready ones, each block over
// its own float planes.
class BlockSource {
 public:
  BlockSource(int32_t channels, int32_t blocks, int32_t samples)
      : channels_(channels), samples_(samples) {
    mwAuraBlockQueue_Init(&queues_);
    planes_.assign(static_cast<size_t>(blocks * channels * samples), 0.0f);
    blocks_.resize(static_cast<size_t>(blocks));
    for (int32_t b = 0; b < blocks; ++b) {
      MwAuraBlock* block = &blocks_[static_cast<size_t>(b)];
      mwAuraBlock_Init(block, channels);
      mwAuraBlock_SetHome(block, &queues_, 0);
      mwAuraBlockQueue_Append(&queues_, 0, block);
    }
  }
  MwAuraBlockQueue* queues() { return &queues_; }
  int32_t free_blocks() const { return mwAuraBlockQueue_GetCount(&queues_, 0); }
  int32_t ready_blocks() const { return mwAuraBlockQueue_GetCount(&queues_, 1); }

  // Makes a free block ready with `count` samples per channel from the
  // signals (one per channel), starting at `from`; flags as given.
  bool Deliver(const std::vector<std::vector<float>>& signal, size_t from, int32_t count,
               uint32_t flags = 0) {
    MwAuraBlock* block = mwAuraBlockQueue_Take(&queues_, 0);
    if (block == nullptr) return false;
    const auto index = static_cast<size_t>(block - blocks_.data());
    for (int32_t c = 0; c < channels_; ++c) {
      float* plane = &planes_[(index * static_cast<size_t>(channels_) + static_cast<size_t>(c)) *
                              static_cast<size_t>(samples_)];
      for (int32_t i = 0; i < count; ++i)
        plane[i] = signal[static_cast<size_t>(c)][from + static_cast<size_t>(i)];
      mwAuraBlock_SetPointer(block, c, plane);
    }
    mwAuraBlock_Reset(block, count * static_cast<int32_t>(sizeof(float)));
    block->flags = flags;
    return mwAuraBlockQueue_Append(&queues_, 1, block) == MW_RESULT_OK;
  }

 private:
  int32_t channels_;
  int32_t samples_;
  MwAuraBlockQueue queues_{};
  std::vector<MwAuraBlock> blocks_;
  std::vector<float> planes_;
};

std::vector<float> Tone(double frequency, double amplitude, int32_t length, int32_t rate) {
  std::vector<float> out(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i)
    out[static_cast<size_t>(i)] =
        static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * i / rate));
  return out;
}

// Amplitude of the tone of `frequency` in x (Goertzel over whole periods).
double ToneLevel(const std::vector<float>& x, double frequency, int32_t rate) {
  return mwtest::GoertzelLevel(x.data(), x.size(), frequency, rate);
}

MwAuraVoiceConfig VoiceConfig(int32_t channels, int32_t kind = 0) {
  return MwAuraVoiceConfig{60, channels, 48000, kind, 0, nullptr};
}

// A voice of a slot in a work vector sized by the layer.
MwAuraVoice* MakeVoice(int32_t slot, const MwAuraVoiceConfig& config, std::vector<uint8_t>& work) {
  const int32_t size = mwAuraVoice_CalculateWorkSize(slot, &config);
  if (size < 0) return nullptr;
  work.assign(static_cast<size_t>(size), 0);
  return mwAuraVoice_Create(slot, &config, work.data(), size);
}

TEST(AuraVoiceDownmixTest, FoldsEightGainsToEveryLayout) {
  struct Case {
    int32_t layout;
    int32_t channels;
    std::vector<float> folded;
  };
  const std::vector<Case> cases = {
      {0, 1, {3 * kM3 + 14 * kM6 + 15 * kM9, 0, 0, 0, 0, 0, 0, 0}},
      {1, 2, {1 + 8 * kM3 + 7 * kM6, 2 + 9 * kM3 + 8 * kM6, 0, 0, 0, 0, 0, 0}},
      {2, 4, {1 + 5 * kM3 + 7 * kM6, 2 + 6 * kM3 + 8 * kM6, 3, 4, 0, 0, 0, 0}},
      {3, 4, {1 + 3 * kM3, 2 + 3 * kM3, 5 + 7 * kM3, 6 + 8 * kM3, 0, 0, 0, 0}},
      {4, 6, {1, 2, 3, 4, 5 + 7 * kM3, 6 + 8 * kM3, 0, 0}},
      {5, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {6, -1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {-1, -1, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    float g[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    mwAuraVoice_Downmix(c.layout, g);
    for (int32_t s = 0; s < 8; ++s) EXPECT_NEAR(g[s], c.folded[static_cast<size_t>(s)], 1e-5) << s;
    EXPECT_EQ(mwAuraVoice_LayoutChannels(c.layout), c.channels);
  }
}

TEST(AuraVoiceTest, LevelSettersReachTheOutputMatrixFoldedToItsLayout) {
  mwtest::CaptureVoiceOutput stereo(1);
  std::vector<uint8_t> layer_work, voice_work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(stereo, layer_work), MW_RESULT_OK);
  MwAuraVoice* voice = MakeVoice(1, VoiceConfig(2), voice_work);
  ASSERT_NE(voice, nullptr);
  mwtest::CapturedVoice& out = stereo.voice(0);
  ASSERT_EQ(mwAuraVoice_SetFormat(voice, 2, 44100, nullptr), MW_RESULT_OK);
  mwAuraVoice_RequestStart(voice);
  BlockSource source(2, 4, 64);
  mwAuraVoice_SetSource(voice, source.queues());
  const std::vector<std::vector<float>> silence(2, std::vector<float>(64, 0.0f));

  // Each step a change is requested, a block is delivered and the matrix
  // the output received is checked.
  struct Step {
    const char* what;
    void (*change)(MwAuraVoice*);
    float expected[2][2];  // [input][output]
  };
  const Step steps[] = {
      {"pan -1 and +1",
       [](MwAuraVoice* v) {
         mwAuraVoice_SetPan(v, 0, -1.0f);
         mwAuraVoice_SetPan(v, 1, 1.0f);
       },
       {{1.0f, 0.0f}, {0.0f, 1.0f}}},
      {"centre pan, volume, master volume and channel level multiply",
       [](MwAuraVoice* v) {
         mwAuraVoice_SetPan(v, 0, 0.0f);
         mwAuraVoice_SetVolume(v, 0.5f);
         mwAuraVoice_SetMasterVolume(v, 0.8f);
         mwAuraVoice_SetChannelLevel(v, 1, 0.25f);
       },
       {{0.7071068f * 0.4f, 0.7071068f * 0.4f}, {0.0f, 0.25f * 0.4f}}},
      {"all eight gains of a channel fold onto the stereo pair",
       [](MwAuraVoice* v) {
         mwAuraVoice_ResetLevels(v);
         const float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
         mwAuraVoice_SetLevels(v, 0, 8, ones);
         mwAuraVoice_SetLevel(v, 1, MW_AURA_SPEAKER_CENTER, 1.0f);
         mwAuraVoice_SetLevel(v, 1, 8, 5.0f);  // no such speaker: ignored
         mwAuraVoice_SetPan(v, 2, 1.0f);       // no such channel: ignored
         mwAuraVoice_SetLevel(v, 2, 0, 5.0f);  // ignored
       },
       {{1 + kM3 + kM3 + kM6, 1 + kM3 + kM3 + kM6}, {kM3, kM3}}},
      {"four gains go to the front and surround pairs",
       [](MwAuraVoice* v) {
         mwAuraVoice_ResetLevels(v);
         const float quad[4] = {0.5f, 0.0f, 0.0f, 1.0f};
         mwAuraVoice_SetLevels(v, 0, 4, quad);
         mwAuraVoice_SetPan(v, 1, 0.0f);
       },
       {{0.5f, kM3}, {0.7071068f, 0.7071068f}}},
  };
  size_t at = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(voice);
    ASSERT_TRUE(source.Deliver(silence, 0, 64));
    const int32_t calls = out.matrix_calls;
    mwAuraVoice_ExecuteServer();
    mwAuraVoice_ExecuteServer();
    EXPECT_EQ(out.matrix_calls, calls + 1) << "one matrix per change";
    ASSERT_EQ(out.matrix_in, 2);
    ASSERT_EQ(out.matrix_out, 2);
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t o = 0; o < 2; ++o) EXPECT_NEAR(out.matrix[i][o], step.expected[i][o], 1e-6);
    ++at;
  }
  EXPECT_EQ(out.blocks, static_cast<int32_t>(at));
  EXPECT_EQ(source.free_blocks(), 4) << "every used block went home";
}

TEST(AuraVoiceTest, DecodedBlocksReachTheCaptureWithExactLevelsAndFrequency) {
  mwtest::CaptureVoiceOutput stereo(1);
  std::vector<uint8_t> layer_work, voice_work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(stereo, layer_work), MW_RESULT_OK);
  int user_data = 0;
  MwAuraVoiceConfig config = VoiceConfig(2);
  config.user = &user_data;
  MwAuraVoice* voice = MakeVoice(1, config, voice_work);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(mwAuraVoice_GetUser(voice), &user_data);
  mwtest::CapturedVoice* out = stereo.Find(mwAuraVoice_GetOutputVoice(voice));
  ASSERT_NE(out, nullptr);

  constexpr int32_t kRate = 48000, kBlock = 480, kBlocks = 5;
  const std::vector<std::vector<float>> tones = {Tone(1000.0, 0.5, kBlock * kBlocks, kRate),
                                                 Tone(3000.0, 0.25, kBlock * kBlocks, kRate)};
  BlockSource source(2, 3, kBlock);
  mwAuraVoice_SetSource(voice, source.queues());
  ASSERT_EQ(mwAuraVoice_SetFormat(voice, 2, kRate, nullptr), MW_RESULT_OK);
  mwAuraVoice_SetDefaultLevels(voice, 2);
  mwAuraVoice_SetVolume(voice, 0.5f);
  mwAuraVoice_SetMasterVolume(voice, 0.8f);
  mwAuraVoice_SetFrequencyRatio(voice, 1.5f);

  EXPECT_EQ(mwAuraVoice_GetStatus(voice), MW_AURA_VOICE_STATUS_STOP);
  mwAuraVoice_RequestStart(voice);
  mwAuraVoice_ExecuteServer();
  EXPECT_EQ(mwAuraVoice_GetStatus(voice), MW_AURA_VOICE_STATUS_PREPARING);
  mwAuraVoice_ExecuteServer();  // no block ready: keeps waiting
  EXPECT_EQ(mwAuraVoice_GetStatus(voice), MW_AURA_VOICE_STATUS_PREPARING);
  EXPECT_FALSE(out->started);

  // The decoder delivers as blocks come free; the voice plays them in order.
  int32_t delivered = 0, steps = 0;
  while (mwAuraVoice_GetState(voice) != MW_AURA_VOICE_STATE_DATA_ENDED && steps < 50) {
    while (delivered < kBlocks &&
           source.Deliver(tones, static_cast<size_t>(delivered * kBlock), kBlock,
                          delivered == kBlocks - 1 ? MW_AURA_VOICE_BLOCK_END : 0))
      ++delivered;
    mwAuraVoice_ExecuteServer();
    ++steps;
    if (delivered > 0 && mwAuraVoice_GetState(voice) != MW_AURA_VOICE_STATE_DATA_ENDED) {
      EXPECT_EQ(mwAuraVoice_GetStatus(voice), MW_AURA_VOICE_STATUS_PLAYING);
    }
  }
  ASSERT_EQ(mwAuraVoice_GetStatus(voice), MW_AURA_VOICE_STATUS_PLAY_END);
  EXPECT_EQ(out->first_blocks, 1);
  EXPECT_EQ(out->blocks, kBlocks);
  EXPECT_EQ(out->start_calls, 1);
  EXPECT_TRUE(out->end_of_data);
  EXPECT_EQ(source.free_blocks(), 3);

  ASSERT_EQ(out->input.size(), 2u);
  EXPECT_EQ(out->input[0], tones[0]);
  EXPECT_EQ(out->input[1], tones[1]);
  const float gain = 0.5f * 0.8f;
  for (size_t i = 0; i < tones[0].size(); ++i) {
    ASSERT_EQ(out->output[0][i], tones[0][i] * gain) << i;
    ASSERT_EQ(out->output[1][i], tones[1][i] * gain) << i;
  }
  EXPECT_NEAR(ToneLevel(out->output[0], 1000.0, kRate), 0.5 * gain, 1e-4);
  EXPECT_NEAR(ToneLevel(out->output[1], 3000.0, kRate), 0.25 * gain, 1e-4);
  EXPECT_NEAR(ToneLevel(out->output[0], 3000.0, kRate), 0.0, 1e-4);
  EXPECT_EQ(out->frequencies, std::vector<float>{72000.0f});

  int64_t played = 0;
  int32_t rate = 0;
  mwAuraVoice_GetPlayedSamples(voice, &played, &rate);
  EXPECT_EQ(played, kBlock * kBlocks);
  EXPECT_EQ(rate, kRate);

  // A stop request takes a finished voice back to stopped.
  mwAuraVoice_RequestStop(voice);
  EXPECT_EQ(mwAuraVoice_GetStatus(voice), MW_AURA_VOICE_STATUS_STOP);
  mwAuraVoice_Destroy(voice);
  EXPECT_TRUE(out->destroyed);
  EXPECT_EQ(mwAuraVoice_GetCount(), 0);
}

TEST(AuraVoiceTest, PlayingVoiceFollowsRatioPauseAndRefusedBlocksKeepTheirOrder) {
  mwtest::CaptureVoiceOutput mono(0);
  std::vector<uint8_t> layer_work, voice_work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(mono, layer_work), MW_RESULT_OK);
  MwAuraVoice* voice = MakeVoice(1, VoiceConfig(1), voice_work);
  ASSERT_NE(voice, nullptr);
  mwtest::CapturedVoice& out = mono.voice(0);
  out.blocks_per_step = 1;
  BlockSource source(1, 4, 100);
  mwAuraVoice_SetSource(voice, source.queues());
  ASSERT_EQ(mwAuraVoice_SetFormat(voice, 1, 32000, nullptr), MW_RESULT_OK);
  const std::vector<std::vector<float>> ramp = {Tone(50.0, 1.0, 400, 32000)};
  for (int32_t b = 0; b < 4; ++b)
    ASSERT_TRUE(source.Deliver(ramp, static_cast<size_t>(b * 100), 100,
                               b == 3 ? MW_AURA_VOICE_BLOCK_END : 0));
  mwAuraVoice_RequestStart(voice);
  mwAuraVoice_ExecuteServer();  // 0 -> starting
  mwAuraVoice_ExecuteServer();  // first block, start
  EXPECT_EQ(out.blocks, 1);
  EXPECT_EQ(out.frequencies, std::vector<float>{32000.0f});

  mwAuraVoice_SetFrequencyRatio(voice, 0.5f);
  mwAuraVoice_SetPause(voice, 1);
  mwAuraVoice_ExecuteServer();
  EXPECT_EQ(out.frequencies, (std::vector<float>{32000.0f, 16000.0f}));
  EXPECT_TRUE(out.paused);
  EXPECT_EQ(out.blocks, 2);
  EXPECT_EQ(source.ready_blocks(), 2) << "the refused block went back";
  EXPECT_FALSE(out.end_of_data);
  mwAuraVoice_SetPause(voice, 0);
  mwAuraVoice_ExecuteServer();
  EXPECT_FALSE(out.paused);
  EXPECT_FALSE(out.end_of_data) << "the end block has not been taken yet";
  mwAuraVoice_ExecuteServer();
  EXPECT_TRUE(out.end_of_data);
  EXPECT_EQ(out.input[0], ramp[0]) << "refused blocks kept their order";
  EXPECT_EQ(out.frequencies.size(), 2u) << "unchanged settings are not sent again";
  mwAuraVoice_ExecuteServer();
  EXPECT_EQ(mwAuraVoice_GetState(voice), MW_AURA_VOICE_STATE_DATA_ENDED);
}

TEST(AuraVoiceTest, StopsErrorsAndEmptyEndBlocksEndTheVoice) {
  mwtest::CaptureVoiceOutput stereo(1);
  std::vector<uint8_t> layer_work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(stereo, layer_work), MW_RESULT_OK);
  const std::vector<std::vector<float>> tone(2, Tone(440.0, 0.5, 200, 48000));

  struct Case {
    const char* what;
    // Runs the case on a voice that is playing one block; returns the state
    // it should end in after two further steps.
    int32_t (*run)(MwAuraVoice*, mwtest::CapturedVoice&, BlockSource&,
                   const std::vector<std::vector<float>>&);
    int32_t stop_calls;
  };
  const Case cases[] = {
      {"stop request stops the output and the voice",
       [](MwAuraVoice* v, mwtest::CapturedVoice&, BlockSource&,
          const std::vector<std::vector<float>>&) {
         mwAuraVoice_RequestStop(v);
         return static_cast<int32_t>(MW_AURA_VOICE_STATE_STOPPED);
       },
       1},
      {"an output voice that fails is an error",
       [](MwAuraVoice*, mwtest::CapturedVoice& out, BlockSource&,
          const std::vector<std::vector<float>>&) {
         out.fail = true;
         return static_cast<int32_t>(MW_AURA_VOICE_STATE_ERROR);
       },
       0},
      {"an empty block marked as the end ends the data",
       [](MwAuraVoice*, mwtest::CapturedVoice&, BlockSource& source,
          const std::vector<std::vector<float>>& signal) {
         source.Deliver(signal, 0, 0, MW_AURA_VOICE_BLOCK_END);
         return static_cast<int32_t>(MW_AURA_VOICE_STATE_DATA_ENDED);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> work;
    MwAuraVoice* voice = MakeVoice(1, VoiceConfig(2), work);
    ASSERT_NE(voice, nullptr);
    mwtest::CapturedVoice* out = stereo.Find(mwAuraVoice_GetOutputVoice(voice));
    BlockSource source(2, 2, 200);
    mwAuraVoice_SetSource(voice, source.queues());
    ASSERT_EQ(mwAuraVoice_SetFormat(voice, 2, 48000, nullptr), MW_RESULT_OK);
    ASSERT_TRUE(source.Deliver(tone, 0, 200));
    mwAuraVoice_RequestStart(voice);
    mwAuraVoice_ExecuteServer();
    mwAuraVoice_ExecuteServer();
    ASSERT_EQ(mwAuraVoice_GetState(voice), MW_AURA_VOICE_STATE_PLAYING);
    const int32_t expected = c.run(voice, *out, source, tone);
    mwAuraVoice_ExecuteServer();
    mwAuraVoice_ExecuteServer();
    EXPECT_EQ(mwAuraVoice_GetState(voice), expected);
    EXPECT_EQ(out->stop_calls, c.stop_calls);
    EXPECT_EQ(source.free_blocks(), 2);
    mwAuraVoice_RequestStop(voice);
    EXPECT_EQ(mwAuraVoice_GetState(voice), MW_AURA_VOICE_STATE_STOPPED);
    mwAuraVoice_Destroy(voice);
  }

  // A start withdrawn before the first block never starts the output.
  std::vector<uint8_t> work;
  MwAuraVoice* voice = MakeVoice(1, VoiceConfig(2), work);
  mwAuraVoice_RequestStart(voice);
  mwAuraVoice_ExecuteServer();
  mwAuraVoice_RequestStop(voice);
  mwAuraVoice_ExecuteServer();
  EXPECT_EQ(mwAuraVoice_GetState(voice), MW_AURA_VOICE_STATE_STOPPING);
  mwAuraVoice_ExecuteServer();
  EXPECT_EQ(mwAuraVoice_GetState(voice), MW_AURA_VOICE_STATE_STOPPED);
  EXPECT_EQ(stereo.Find(mwAuraVoice_GetOutputVoice(voice))->start_calls, 0);

  // A format the output refuses is an error the player sees.
  stereo.set_refuse_format(true);
  EXPECT_EQ(mwAuraVoice_SetFormat(voice, 2, 48000, nullptr), MW_RESULT_NG);
  EXPECT_EQ(mwAuraVoice_GetStatus(voice), MW_AURA_VOICE_STATUS_ERROR);
  mwAuraVoice_Destroy(voice);
}

// Data whose first block already carries the end (an empty end marker, or
// data that fits one block) gives the output its end before its start: the
// voice still ends, and the same voice plays its next data to that data's end.
TEST(AuraVoiceTest, DataThatEndsInItsFirstBlockEndsTheVoice) {
  mwtest::CaptureVoiceOutput stereo(1);
  std::vector<uint8_t> layer_work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(stereo, layer_work), MW_RESULT_OK);
  const std::vector<std::vector<float>> tone(2, Tone(440.0, 0.5, 200, 48000));
  std::vector<uint8_t> work;
  MwAuraVoice* voice = MakeVoice(1, VoiceConfig(2), work);
  ASSERT_NE(voice, nullptr);
  mwtest::CapturedVoice* out = stereo.Find(mwAuraVoice_GetOutputVoice(voice));
  BlockSource source(2, 2, 200);
  mwAuraVoice_SetSource(voice, source.queues());
  ASSERT_EQ(mwAuraVoice_SetFormat(voice, 2, 48000, nullptr), MW_RESULT_OK);
  for (const int32_t samples : {0, 200, 0}) {
    SCOPED_TRACE(samples);
    ASSERT_TRUE(source.Deliver(tone, 0, samples, MW_AURA_VOICE_BLOCK_END));
    mwAuraVoice_RequestStart(voice);
    for (int32_t step = 0; step < 4; ++step) mwAuraVoice_ExecuteServer();
    EXPECT_EQ(mwAuraVoice_GetState(voice), MW_AURA_VOICE_STATE_DATA_ENDED);
    EXPECT_EQ(source.free_blocks(), 2);
    mwAuraVoice_RequestStop(voice);
    ASSERT_EQ(mwAuraVoice_GetState(voice), MW_AURA_VOICE_STATE_STOPPED);
  }
  // Data of two blocks on the same voice plays on after its first block.
  ASSERT_TRUE(source.Deliver(tone, 0, 200));
  mwAuraVoice_RequestStart(voice);
  for (int32_t step = 0; step < 4; ++step) mwAuraVoice_ExecuteServer();
  EXPECT_EQ(mwAuraVoice_GetState(voice), MW_AURA_VOICE_STATE_PLAYING);
  ASSERT_TRUE(source.Deliver(tone, 0, 200, MW_AURA_VOICE_BLOCK_END));
  for (int32_t step = 0; step < 2; ++step) mwAuraVoice_ExecuteServer();
  EXPECT_EQ(mwAuraVoice_GetState(voice), MW_AURA_VOICE_STATE_DATA_ENDED);
  EXPECT_EQ(out->played(), 600);
  mwAuraVoice_RequestStop(voice);
  mwAuraVoice_Destroy(voice);
}

TEST(AuraVoiceTest, SlotsReportWhatIsMissingAndKindFourUsesHqaMx) {
  mwtest::ErrorCapture errors;
  mwtest::CaptureVoiceOutput device(1), hqa(5);
  std::vector<uint8_t> layer_work, work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(device, layer_work), MW_RESULT_OK);

  EXPECT_EQ(mwAuraVoiceOutput_IsRegistered(1), 1);
  EXPECT_EQ(mwAuraVoiceOutput_IsRegistered(2), 0);
  EXPECT_EQ(mwAuraVoiceOutput_IsRegistered(3), 0);
  EXPECT_EQ(mwAuraVoiceOutput_IsRegistered(9), 0);
  EXPECT_EQ(mwAuraVoiceOutput_Register(0, device.Interface()), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(mwAuraVoiceOutput_Register(13, device.Interface()), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(mwAuraVoiceOutput_CalculateWorkSize(2, nullptr), -1);
  const MwAuraVoiceConfig mxr_kind = VoiceConfig(2, 0);
  EXPECT_EQ(mwAuraVoice_CalculateWorkSize(2, &mxr_kind), -1);
  EXPECT_EQ(MakeVoice(2, mxr_kind, work), nullptr);
  work.assign(4096, 0);
  EXPECT_EQ(mwAuraVoice_Create(2, &mxr_kind, work.data(), 4096), nullptr);
  const MwAuraVoiceConfig hqa_kind = VoiceConfig(2, MW_AURA_VOICE_KIND_HQA_MX);
  EXPECT_EQ(mwAuraVoice_Create(1, &hqa_kind, work.data(), 4096), nullptr);
  const std::string not_ready =
      ":It is necessary to initialize voice before creating player. (call mwAuraMxr_Initialize "
      "and/or mwAuraHqaMx_Initialize.)";
  EXPECT_EQ(errors.Messages(),
            (std::vector<std::string>{
                "E2010092710:MXR is not initialized.",
                "E2010092711:HQA-MX is not initialized.",
                "E2010092712:The library is not initialized. (Voice interface is not "
                "registered.)",
                "E2010030310" + not_ready,
                "E2010030310" + not_ready,
                "E2010030311" + not_ready,
                "E2010030311" + not_ready,
            }));
  errors.Clear();

  ASSERT_EQ(mwAuraVoiceOutput_Register(3, hqa.Interface()), MW_RESULT_OK);
  // The output's voice work plus two level records (9 floats) per channel.
  const int32_t base = mwAuraVoice_CalculateWorkSize(1, &hqa_kind);
  hqa.set_work_size(164);
  EXPECT_EQ(mwAuraVoice_CalculateWorkSize(1, &hqa_kind), base + 100);
  const MwAuraVoiceConfig hqa_three = VoiceConfig(3, MW_AURA_VOICE_KIND_HQA_MX);
  EXPECT_EQ(mwAuraVoice_CalculateWorkSize(1, &hqa_three), base + 100 + 2 * 9 * 4);
  MwAuraVoice* voice = MakeVoice(1, hqa_kind, work);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(mwAuraVoice_GetOutput(voice), hqa.Interface());
  EXPECT_EQ(hqa.voice_count(), 1);
  EXPECT_EQ(device.voice_count(), 0);
  // The HQA-MX mixer plays eight channels: the matrix is not folded.
  ASSERT_EQ(mwAuraVoice_SetFormat(voice, 1, 48000, nullptr), MW_RESULT_OK);
  const float gains[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  mwAuraVoice_SetLevels(voice, 0, 8, gains);
  mwAuraVoice_RequestStart(voice);
  BlockSource source(1, 1, 16);
  mwAuraVoice_SetSource(voice, source.queues());
  ASSERT_TRUE(source.Deliver({std::vector<float>(16, 1.0f)}, 0, 16));
  mwAuraVoice_ExecuteServer();
  mwAuraVoice_ExecuteServer();
  ASSERT_EQ(hqa.voice(0).matrix_out, 8);
  for (int32_t s = 0; s < 8; ++s) EXPECT_EQ(hqa.voice(0).matrix[0][s], gains[s]);
  EXPECT_EQ(hqa.voice(0).output[7][0], 8.0f);
  // A spatializer is not offered by these outputs.
  EXPECT_EQ(mwAuraVoice_GetOutput(voice)->get_spatializer(mwAuraVoice_GetOutputVoice(voice)),
            nullptr);
  EXPECT_EQ(errors.Messages(),
            std::vector<std::string>{
                "W2017010600:This voice not support spatializer. Please use APX or HQA voice."});
  mwAuraVoice_Destroy(voice);
}

TEST(AuraVoiceTest, VoiceWorkIsExactAtAnyAlignmentAndTheListHoldsCountPlusFour) {
  mwtest::ErrorCapture errors;
  mwtest::CaptureVoiceOutput device(1);
  device.set_work_size(24);
  std::vector<uint8_t> layer_work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(device, layer_work, 2), MW_RESULT_OK);
  for (int32_t channels : {1, 3, 8}) {
    const MwAuraVoiceConfig config = VoiceConfig(channels);
    const int32_t size = mwAuraVoice_CalculateWorkSize(1, &config);
    for (size_t offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(testing::Message() << channels << " channels at offset " << offset);
      // The voice and its levels must fit exactly: the vector ends where the
      // work does, so a write past it is caught.
      std::vector<uint8_t> buffer(offset + static_cast<size_t>(size));
      MwAuraVoice* voice = mwAuraVoice_Create(1, &config, buffer.data() + offset, size);
      ASSERT_NE(voice, nullptr);
      mwAuraVoice_SetFormat(voice, channels, 48000, nullptr);
      for (int32_t c = 0; c < channels; ++c) {
        const float all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        mwAuraVoice_SetLevels(voice, c, 8, all);
      }
      mwAuraVoice_RequestStart(voice);
      mwAuraVoice_ExecuteServer();
      mwAuraVoice_Destroy(voice);
    }
    std::vector<uint8_t> small(static_cast<size_t>(size - 1));
    EXPECT_EQ(mwAuraVoice_Create(1, &config, small.data(), size - 1), nullptr);
  }
  errors.Clear();

  // Two voices were asked for; four more fit, the seventh does not.
  std::vector<std::vector<uint8_t>> works(7);
  std::vector<MwAuraVoice*> voices;
  for (int32_t i = 0; i < 6; ++i) {
    voices.push_back(MakeVoice(1, VoiceConfig(2), works[static_cast<size_t>(i)]));
    ASSERT_NE(voices.back(), nullptr);
  }
  EXPECT_EQ(MakeVoice(1, VoiceConfig(2), works[6]), nullptr);
  EXPECT_EQ(errors.Messages(),
            (std::vector<std::string>{
                "E2014062604:Registration of node item failed. (Increase max_virtual_voices of "
                "MwAuraExConfig.)",
                "E2009062503:Failed to register auravoice. (Increase max_virtual_voices of "
                "MwAuraExConfig.)"}));
  EXPECT_TRUE(device.voice(device.voice_count() - 1).destroyed) << "the refused voice is undone";
  EXPECT_EQ(mwAuraVoice_GetCount(), 6);
  mwAuraVoice_Destroy(voices[0]);
  EXPECT_EQ(mwAuraVoice_GetCount(), 5);

  // Finalising destroys the voices left and the default output with them.
  mwAuraVoice_Finalize();
  EXPECT_EQ(mwAuraVoice_GetCount(), 0);
  for (int32_t i = 0; i < device.voice_count(); ++i) EXPECT_TRUE(device.voice(i).destroyed) << i;
  EXPECT_EQ(device.finalize_calls(), 1);
  EXPECT_EQ(mwAuraVoiceOutput_Get(1), nullptr);
  mwAuraVoice_Destroy(voices[1]);  // already gone with the layer: nothing happens
}

TEST(AuraVoiceTest, DefaultOutputThatFailsLeavesThePseudoOutputInSlotOne) {
  mwtest::CaptureVoiceOutput device(1), pseudo(5);
  device.set_initialize_result(0);
  pseudo.set_work_size(40);
  mwAuraVoiceOutput_SetPseudo(pseudo.Interface());
  std::vector<uint8_t> layer_work, work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(device, layer_work), MW_RESULT_OK);
  EXPECT_EQ(device.initialize_calls(), 1);
  EXPECT_EQ(pseudo.initialize_calls(), 1);
  EXPECT_EQ(pseudo.initialize_config().server_frequency, 60);
  EXPECT_EQ(pseudo.initialize_config().setting, 7);
  EXPECT_EQ(mwAuraVoiceOutput_Get(1), pseudo.Interface());
  MwAuraVoice* voice = MakeVoice(1, VoiceConfig(2), work);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(pseudo.voice_count(), 1);
  mwAuraVoice_Finalize();
  EXPECT_EQ(pseudo.finalize_calls(), 1);
  EXPECT_EQ(device.finalize_calls(), 0);

  // Without a pseudo output the layer runs on with slot 1 empty.
  mwAuraVoiceOutput_SetPseudo(nullptr);
  ASSERT_EQ(StartLayer(device, layer_work), MW_RESULT_OK);
  EXPECT_EQ(mwAuraVoiceOutput_Get(1), nullptr);
  mwAuraVoice_ExecuteServer();
}

TEST(AuraVoiceTest, ServerStepRunsOutputsAroundTheVoicesAndForwardsFeatures) {
  mwtest::CaptureVoiceOutput device(1), mxr(1), other(1);
  std::vector<uint8_t> layer_work, work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(device, layer_work), MW_RESULT_OK);
  ASSERT_EQ(mwAuraVoiceOutput_Register(2, mxr.Interface()), MW_RESULT_OK);
  ASSERT_EQ(mwAuraVoiceOutput_Register(12, other.Interface()), MW_RESULT_OK);
  mwtest::CaptureVoiceOutput::StepTrace().clear();
  mwAuraVoice_ExecuteServer();
  EXPECT_EQ(mwtest::CaptureVoiceOutput::StepTrace(),
            (std::vector<int32_t>{device.trace_id(), mxr.trace_id(), other.trace_id(),
                                  -other.trace_id(), -mxr.trace_id(), -device.trace_id()}));
  mwtest::CaptureVoiceOutput::StepTrace().clear();

  MwAuraVoice* voice = MakeVoice(2, VoiceConfig(2), work);
  ASSERT_NE(voice, nullptr);
  mwAuraVoice_EnableFeature(voice, 14, 1);
  mwAuraVoice_SetFeatureParameter(voice, 1, 2, 0.25f);
  mwAuraVoice_ResetFeatures(voice);
  mwAuraVoice_ApplyFeatureParameters(voice, 2);
  EXPECT_EQ(mwAuraVoice_SetSend(voice, 3, 1, 0.5f), 0);
  mwAuraVoice_ClearSends(voice);
  const std::vector<mwtest::CapturedVoice::Call>& calls = mxr.voice(0).calls;
  ASSERT_EQ(calls.size(), 6u);
  const int32_t expected[6][3] = {{22, 14, 1}, {23, 1, 2}, {24, 0, 0},
                                  {25, 2, 0},  {26, 3, 1}, {27, 0, 0}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(calls[i].operation, expected[i][0]);
    EXPECT_EQ(calls[i].a, expected[i][1]);
    EXPECT_EQ(calls[i].b, expected[i][2]);
  }
  EXPECT_EQ(calls[1].value, 0.25f);
  EXPECT_EQ(calls[4].value, 0.5f);
  mwAuraVoice_Destroy(voice);
}

TEST(AuraVoiceTest, RawPcmDecodedByTheServerPassReachesTheCaptureOutput) {
  mwtest::FakeAuraEngine engine;
  ASSERT_TRUE(engine.ok());
  mwtest::CaptureVoiceOutput stereo(1);
  // Mono 16-bit PCM, handed to the decoder in input blocks of 1000 bytes.
  constexpr int32_t kRate = 32000, kSamples = 6400;
  const std::vector<float> tone = Tone(800.0, 0.5, kSamples, kRate);
  std::vector<uint8_t> pcm;
  for (float v : tone) {
    const auto q = static_cast<int16_t>(std::lround(v * 32767.0f));
    pcm.push_back(static_cast<uint8_t>(q & 0xFF));
    pcm.push_back(static_cast<uint8_t>((q >> 8) & 0xFF));
  }
  MwAuraBlockQueue input;
  mwAuraBlockQueue_Init(&input);
  MwAuraBlock input_blocks[2];
  for (MwAuraBlock& b : input_blocks) {
    mwAuraBlock_Init(&b, 1);
    mwAuraBlock_SetHome(&b, &input, 0);
    mwAuraBlockQueue_Append(&input, 0, &b);
  }
  size_t fed = 0;
  auto feed = [&] {
    while (fed < pcm.size()) {
      MwAuraBlock* b = mwAuraBlockQueue_Take(&input, 0);
      if (b == nullptr) return;
      const size_t n = std::min<size_t>(1000, pcm.size() - fed);
      b->flags = fed + n == pcm.size() ? MW_AURA_BLOCK_FLAG_END : 0;
      mwAuraBlock_SetPointer(b, 0, pcm.data() + fed);
      mwAuraBlock_Reset(b, static_cast<int32_t>(n));
      mwAuraBlockQueue_Append(&input, MW_AURA_DECODER_QUEUE_READY, b);
      fed += n;
    }
  };

  const MwCodecInterface* raw = nullptr;
  mwRawPcmCodec_GetInterface(&raw);
  MwAuraCodecSlots codecs{};
  std::vector<uint8_t> codec_work(static_cast<size_t>(mwAuraCodec_CalculateWorkSize(raw, 1)));
  ASSERT_EQ(mwAuraCodecSlots_Attach(&codecs, 0, raw, 1, codec_work.data(),
                                    static_cast<int32_t>(codec_work.size())),
            1);
  MwCodec* codec = mwAuraCodecSlots_Instance(&codecs, 0);
  mwRawPcmCodec_SetFormat(codec->handle, 0, 1, kRate);
  const MwAuraDecoderConfig decoder_config{60, 1, 48000, 1, 0};
  std::vector<uint8_t> decoder_work(
      static_cast<size_t>(mwAuraDecoder_CalculateWorkSize(&decoder_config)));
  MwAuraDecoder* decoder = mwAuraDecoder_Create(&decoder_config, decoder_work.data(),
                                                static_cast<int32_t>(decoder_work.size()));
  ASSERT_NE(decoder, nullptr);
  MwAuraBlockQueue output;
  mwAuraBlockQueue_Init(&output);
  ASSERT_EQ(mwAuraDecoder_SetCodec(decoder, codec, 1), 0);
  mwAuraDecoder_SetInputQueue(decoder, &input);
  mwAuraDecoder_SetOutputQueue(decoder, &output);
  mwAuraDecoder_SetSourceFormat(decoder, 60, 1, kRate, 1.25f);
  mwAuraDecoder_SetActive(decoder, 1);

  std::vector<uint8_t> layer_work, voice_work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(stereo, layer_work), MW_RESULT_OK);
  MwAuraVoice* voice = MakeVoice(1, VoiceConfig(1), voice_work);
  ASSERT_NE(voice, nullptr);
  mwAuraVoice_SetSource(voice, &output);
  ASSERT_EQ(mwAuraVoice_SetFormat(voice, 1, kRate, nullptr), MW_RESULT_OK);
  mwAuraVoice_SetPan(voice, 0, 0.5f);
  mwAuraVoice_SetFrequencyRatio(voice, 1.25f);
  mwAuraVoice_RequestStart(voice);
  for (int32_t pass = 0;
       pass < 2000 && mwAuraVoice_GetState(voice) != MW_AURA_VOICE_STATE_DATA_ENDED; ++pass) {
    feed();
    ASSERT_TRUE(engine.RunServerPasses(1));
  }
  ASSERT_EQ(mwAuraVoice_GetStatus(voice), MW_AURA_VOICE_STATUS_PLAY_END);

  const mwtest::CapturedVoice& out = stereo.voice(0);
  ASSERT_EQ(out.input.size(), 1u);
  ASSERT_EQ(out.input[0].size(), static_cast<size_t>(kSamples));
  const float left = std::sin(0.5f * 0.7853982f), right = std::sin(1.5f * 0.7853982f);
  for (size_t i = 0; i < tone.size(); ++i) {
    const float decoded = static_cast<float>(std::lround(tone[i] * 32767.0f)) / 32768.0f;
    ASSERT_EQ(out.input[0][i], decoded) << i;
    ASSERT_EQ(out.output[0][i], decoded * left) << i;
    ASSERT_EQ(out.output[1][i], decoded * right) << i;
  }
  EXPECT_NEAR(ToneLevel(out.output[0], 800.0, kRate), 0.5 * left, 1e-3);
  EXPECT_NEAR(ToneLevel(out.output[1], 800.0, kRate), 0.5 * right, 1e-3);
  EXPECT_EQ(out.frequencies, std::vector<float>{40000.0f});
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&output, MW_AURA_DECODER_QUEUE_FREE), 4);

  mwAuraVoice_Destroy(voice);
  mwAuraVoice_Finalize();
  mwAuraDecoder_Destroy(decoder);
  mwAuraCodecSlots_DetachAll(&codecs, 0);
}

// Players change their voices from their own threads while the server pass
// steps them: every setter takes the library lock, so the matrix the output
// gets is always one that some sequence of whole setter calls produced.
TEST(AuraVoiceTest, SettersFromAnotherThreadMeetTheServerStepUnderTheLock) {
  mwtest::CaptureVoiceOutput stereo(1);
  std::vector<uint8_t> layer_work, voice_work;
  VoiceGlobalsGuard globals;
  ASSERT_EQ(StartLayer(stereo, layer_work), MW_RESULT_OK);
  MwAuraVoice* voice = MakeVoice(1, VoiceConfig(1), voice_work);
  ASSERT_NE(voice, nullptr);
  ASSERT_EQ(mwAuraVoice_SetFormat(voice, 1, 48000, nullptr), MW_RESULT_OK);
  BlockSource source(1, 4, 32);
  mwAuraVoice_SetSource(voice, source.queues());
  const std::vector<std::vector<float>> ones(1, std::vector<float>(32, 1.0f));
  mwAuraVoice_RequestStart(voice);
  std::atomic<bool> done{false};
  std::thread player([&] {
    for (int32_t i = 0; i < 2000; ++i) {
      mwAuraVoice_SetPan(voice, 0, (i % 2) != 0 ? 1.0f : -1.0f);
      mwAuraVoice_SetVolume(voice, (i % 2) != 0 ? 0.5f : 0.25f);
      mwAuraVoice_SetFrequencyRatio(voice, (i % 2) != 0 ? 2.0f : 1.0f);
    }
    done = true;
  });
  // Bounded: the thread needs a few milliseconds; a hang fails here.
  for (int32_t step = 0; step < 1000000 && (!done || step < 3); ++step) {
    source.Deliver(ones, 0, 32);
    mwAuraVoice_ExecuteServer();
  }
  player.join();
  mwAuraVoice_ExecuteServer();
  const mwtest::CapturedVoice& out = stereo.voice(0);
  // The last calls were pan 1, volume 0.5, ratio 2.
  EXPECT_NEAR(out.matrix[0][0], 0.0f, 1e-6);
  EXPECT_NEAR(out.matrix[0][1], 0.5f, 1e-6);
  EXPECT_EQ(out.frequencies.back(), 96000.0f);
  mwAuraVoice_Destroy(voice);
}

}  // namespace mwaura_voice_test
